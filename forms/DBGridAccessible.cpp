/*
 * Answers a screen reader's questions about a grid from the grid's live state and announces what
 * changed. Two row numberings run through it: a shown row counts from the top of the grid, with -1
 * for the headers, and a table row adds rows_.first to that. Cells hold only their place and pass
 * questions about names, rectangles and currency back to the table, which makes them on demand in
 * Cell and keeps their ids in cells_. GridChanged compares the grid with the picture stored last
 * time, drops the cells when the table's shape differs, then sends the events.
 */
#include "forms/DBGridAccessible.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridTextCache.h"

namespace forms {

namespace {

constexpr int kSpokenWidth = 4000;  // pixels: about 2000 characters

// A column header (row -1) or a cell of a shown row; it lives in the accessibility cache
// until its table drops it (the grid's rows or columns changed, or the grid went).
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // Only the place is kept, not the value, so one cell object answers for whichever record now
  // stands at that shown row.
  CellAccessible(TDBGridAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}

  int Row() const { return row_; }
  int Column() const { return column_; }

  // Tells only that the grid still exists. A cell whose row or column has gone stays valid until
  // dropped, which is why the table's methods check ranges themselves.
  bool isValid() const override { return table_->Grid() != nullptr; }
  // With no QObject behind a cell, Qt cannot drop its interface along with an object; DropCells
  // must delete it by id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return table_->window(); }
  QAccessibleInterface* parent() const override { return table_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? table_->CellName(row_, column_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return table_->CellRect(row_, column_); }
  QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const TDBGrid* grid = table_->Grid();
    if (grid == nullptr || row_ < 0) return s;
    s.focusable = s.selectable = true;
    s.selected = table_->IsCurrent(row_, column_);
    s.focused = s.selected && grid->hasFocus();
    // Both rectangles are in screen coordinates. A cell that is partly visible still counts as on
    // screen.
    s.offscreen = !QRect(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size()).intersects(rect());
    return s;
  }
  // The cast picks the second base, whose address differs from that of the object, before the type
  // is lost in void*. A header gets null here, as it has no row index within the table.
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TableCellInterface && row_ >= 0 ? static_cast<QAccessibleTableCellInterface*>(this)
                                                              : nullptr;
  }

  bool isSelected() const override { return table_->IsCurrent(row_, column_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // The first columnCount() children are the headers, so a column's number is also its header's
    // child index.
    QAccessibleInterface* header = table_->child(column_);
    return header != nullptr ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  // With the first shown row at 496, shown row 4 is table row 500.
  int rowIndex() const override { return table_->FirstRow() + row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return table_; }

 private:
  TDBGridAccessible* table_;
  int row_;
  int column_;
};

}  // namespace

// Qt makes this inside its own frames (showing the grid, answering a screen reader), so
// a data set that fails to tell its place must not throw out of here: the failure is
// reported from the event loop, and the table holds the rows shown until the next change.
TDBGridAccessible::TDBGridAccessible(TDBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {
  grid->accessible_ = this;
  // Set before the data set is asked: if RowsKnown throws, the assignment below never happens and
  // these values stay.
  rows_ = {0, grid->RowCount(), Known::ShownOnly};
  try {
    rows_ = RowsKnown();
  } catch (...) {
    // The grid is the timer's context, so the report is dropped if the grid goes first.
    QTimer::singleShot(0, grid, [error = std::current_exception()] { HandleException(error); });
  }
}

TDBGridAccessible::~TDBGridAccessible() {
  // The grid may already point to another accessible, whose registration must stay.
  if (TDBGrid* grid = Grid(); grid != nullptr && grid->accessible_ == this) grid->accessible_ = nullptr;
  // Cells hold a bare pointer to this table and must not outlive it.
  DropCells();
}

// Null once the grid is being destroyed: object() is a guarded pointer, and while the
// QWidget part is destroyed (the accessible may go then) the object is no TDBGrid any more.
TDBGrid* TDBGridAccessible::Grid() const { return qobject_cast<TDBGrid*>(object()); }

// ---- rows and columns, as the grid and the data set know them

TDBGridAccessible::Rows TDBGridAccessible::RowsKnown() const {
  TDBGrid* grid = Grid();
  data::TDataSet* dataSet = grid != nullptr && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
  // The default Rows says zero rows, known exactly.
  if (dataSet == nullptr || !dataSet->Active()) return {};
  const int shown = grid->RowCount();
  // Every record shown (the window holds no more than the grid shows): exact, and no read.
  if (dataSet->WindowSize() == shown && dataSet->RecordCount() >= 0) return {0, shown, Known::Exactly};
  if (const std::optional<data::TDataSet::Place> place = grid->PlaceEstimate()) {
    // The place is that of the current record, so the rows shown above it are taken off: rank 500
    // with current row 4 gives first 496. The upper bound keeps first + shown within an int.
    const std::int64_t first = std::clamp<std::int64_t>(place->rank - std::max(grid->CurrentRow(), 0), 0, INT_MAX - shown);
    // An estimate may fall short of what is on the screen. With first 496 and 20 rows shown, a
    // count of 510 is raised to 516, so that every shown row's index lies below the count.
    const std::int64_t count = std::clamp<std::int64_t>(place->count, first + shown, INT_MAX);
    return {static_cast<int>(first), static_cast<int>(count), Known::Estimated};
  }
  return {0, shown, Known::ShownOnly};
}

int TDBGridAccessible::ShownRows() const { return Grid() != nullptr ? Grid()->RowCount() : 0; }

int TDBGridAccessible::columnCount() const {
  // Zero without a grid or a selected field. The range checks built on this also keep FieldAt from
  // running without a grid.
  const TDBGrid* grid = Grid();
  return grid != nullptr && grid->SelectedField() != nullptr ? grid->TitleRow()->count() : 0;
}

int TDBGridAccessible::rowCount() const { return rows_.count; }

// Columns are numbered as shown, fields as the header's logical sections. If field 3 was moved to
// the front, FieldAt(0) is 3, and CurrentColumn is 0 while that field is selected.
int TDBGridAccessible::FieldAt(int column) const { return Grid()->TitleRow()->logicalIndex(column); }

int TDBGridAccessible::CurrentColumn() const { return Grid()->TitleRow()->visualIndex(Grid()->SelectedIndex()); }

bool TDBGridAccessible::IsCurrent(int shownRow, int column) const {
  const TDBGrid* grid = Grid();
  // Without the test for a negative row, a header (row -1) could match a grid whose current row is
  // -1.
  return grid != nullptr && shownRow >= 0 && shownRow == grid->CurrentRow() && column == CurrentColumn();
}

QString TDBGridAccessible::columnDescription(int column) const {
  if (column < 0 || column >= columnCount()) return {};
  return Grid()->TitleRow()->model()->headerData(FieldAt(column), Qt::Horizontal).toString();
}

QString TDBGridAccessible::rowDescription(int row) const { return QString::number(row + 1); }

QString TDBGridAccessible::CellName(int shownRow, int column) const {
  if (Grid() == nullptr || column < 0 || column >= columnCount()) return {};
  if (shownRow < 0) return columnDescription(column);
  // A cell made before the rows shrank may still be asked for its name until GridChanged drops it.
  if (shownRow >= ShownRows()) return {};
  // A long value is read out as far as a wide cell would show it (a value may be megabytes).
  const std::string* value = Grid()->FieldValue(shownRow, FieldAt(column));
  return value != nullptr ? TDBGridTextCache::Shown(*value, kSpokenWidth) : QString();
}

QRect TDBGridAccessible::CellRect(int shownRow, int column) const {
  const TDBGrid* grid = Grid();
  if (grid == nullptr || column < 0 || column >= columnCount()) return {};
  const int field = FieldAt(column);
  if (shownRow < 0) {
    const QHeaderView* header = grid->TitleRow();
    // The header's section calls take the logical index, hence the field and not the column.
    const QRect section(header->sectionViewportPosition(field), 0, header->sectionSize(field), header->height());
    return QRect(header->mapToGlobal(section.topLeft()), section.size());
  }
  const QRect cell = grid->CellRect(shownRow, field);
  return QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

// ---- the accessible's texts and children

QString TDBGridAccessible::text(QAccessible::Text t) const {
  if (t != QAccessible::Description || Grid() == nullptr) return QAccessibleWidget::text(t);
  const TDBGrid* grid = Grid();
  const int row = grid->CurrentRow();
  if (row < 0 || columnCount() == 0) return QStringLiteral("no rows");
  const int column = CurrentColumn();
  const QString cell = QStringLiteral("%1: %2").arg(columnDescription(column), CellName(row, column));
  const Rows rows = rows_;
  switch (rows.known) {
    case Known::Exactly:
      return QStringLiteral("%1; row %2 of %3").arg(cell).arg(rows.first + row + 1).arg(rows.count);
    case Known::Estimated:
      return QStringLiteral("%1; row about %2 of about %3 (estimated)").arg(cell).arg(rows.first + row + 1).arg(rows.count);
    case Known::ShownOnly:
      break;
  }
  // The place in the data set is unknown here, so the row number counts from the top of the grid.
  return QStringLiteral("%1; row %2 of the %3 shown, more not counted").arg(cell).arg(row + 1).arg(rows.count);
}

int TDBGridAccessible::childCount() const { return columnCount() * (1 + ShownRows()); }

QAccessibleInterface* TDBGridAccessible::child(int index) const {
  const int columns = columnCount();
  // This check also guards the division: with no columns childCount() is 0 and every index is
  // turned away.
  if (index < 0 || index >= childCount()) return nullptr;
  // With 4 columns, child 13 is shown row 13 / 4 - 1 = 2, column 13 % 4 = 1; children 0 to 3 are
  // the headers.
  return Cell(index / columns - 1, index % columns);
}

int TDBGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* cell = dynamic_cast<const CellAccessible*>(child);
  // Another grid's cells have the same class, so the parent is compared too.
  if (cell == nullptr || cell->parent() != this) return -1;
  const int index = (cell->Row() + 1) * columnCount() + cell->Column();
  // A cell left over from a larger table may compute an index past the end.
  return index < childCount() ? index : -1;
}

QAccessibleInterface* TDBGridAccessible::childAt(int x, int y) const {
  for (int row = -1; row < ShownRows(); ++row)
    for (int column = 0; column < columnCount(); ++column)
      if (CellRect(row, column).contains(x, y)) return Cell(row, column);
  return nullptr;
}

QAccessibleInterface* TDBGridAccessible::focusChild() const {
  const TDBGrid* grid = Grid();
  if (grid == nullptr) return nullptr;
  // While the editor has the focus the grid itself does not, so this must come before the grid's
  // own focus test.
  if (grid->InplaceEditor()->hasFocus()) return QAccessible::queryAccessibleInterface(grid->InplaceEditor());
  if (!grid->hasFocus() || grid->CurrentRow() < 0 || columnCount() == 0) return nullptr;
  return Cell(grid->CurrentRow(), CurrentColumn());
}

void* TDBGridAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* TDBGridAccessible::cellAt(int row, int column) const {
  // Table rows outside those shown get no cell: with first 496 and 20 rows shown, only 496 to 515
  // do.
  const int shownRow = row - rows_.first;
  if (shownRow < 0 || shownRow >= ShownRows() || column < 0 || column >= columnCount()) return nullptr;
  return Cell(shownRow, column);
}

QAccessibleInterface* TDBGridAccessible::Cell(int shownRow, int column) const {
  const auto key = std::make_pair(shownRow, column);
  // The same place yields the same object until DropCells, so a client sees a stable identity.
  // Callers check the ranges first.
  if (auto found = cells_.find(key); found != cells_.end()) return QAccessible::accessibleInterface(found->second);
  auto* cell = new CellAccessible(const_cast<TDBGridAccessible*>(this), shownRow, column);
  // Qt's cache owns the cell from here on; the table keeps only the id.
  cells_.emplace(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

void TDBGridAccessible::DropCells() {
  // Pointers handed out by Cell die here, so none may be kept across this call.
  for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}

// ---- selection: the current cell

int TDBGridAccessible::selectedCellCount() const { return static_cast<int>(selectedCells().size()); }

QList<QAccessibleInterface*> TDBGridAccessible::selectedCells() const {
  const TDBGrid* grid = Grid();
  if (grid == nullptr || grid->CurrentRow() < 0 || columnCount() == 0) return {};
  return {Cell(grid->CurrentRow(), CurrentColumn())};
}

int TDBGridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QList<int> TDBGridAccessible::selectedRows() const {
  const TDBGrid* grid = Grid();
  // Without dgRowSelect only the current cell counts as selected, never its row.
  if (grid == nullptr || !grid->Options().testFlag(dgRowSelect) || grid->CurrentRow() < 0) return {};
  return {rows_.first + grid->CurrentRow()};
}

bool TDBGridAccessible::isRowSelected(int row) const { return selectedRows().contains(row); }

bool TDBGridAccessible::selectRow(int row) {
  TDBGrid* grid = Grid();
  const int shownRow = row - rows_.first;
  if (grid == nullptr || shownRow < 0 || shownRow >= ShownRows()) return false;
  bool moved = false;  // stays false when the move throws (its error is reported)
  Guard([&] {
    // A relative move: from current row 4 to shown row 7 is 3. The result is not looked at, so
    // choosing the row that is already current also returns true.
    grid->MoveRecords(shownRow - grid->CurrentRow());
    moved = true;
  });
  return moved;
}

bool TDBGridAccessible::selectColumn(int column) {
  TDBGrid* grid = Grid();
  if (grid == nullptr || column < 0 || column >= columnCount()) return false;
  bool moved = false;  // stays false when the move throws (its error is reported)
  Guard([&] {
    grid->SetSelectedIndex(FieldAt(column));
    moved = true;
  });
  return moved;
}

// Qt hands table model change events to this method, the reset sent by GridChanged included; the
// map is already empty then.
void TDBGridAccessible::modelChange(QAccessibleTableModelChangeEvent*) { DropCells(); }

// ---- telling assistive technology what changed

void TDBGridAccessible::GridChanged() {
  TDBGrid* grid = Grid();
  if (grid == nullptr) return;
  // Asked before any member changes, so a throw leaves the stored picture whole.
  const Rows rows = RowsKnown();
  const int columns = columnCount();
  const int shown = ShownRows();
  // The stored column and row counts start at -1, so the first call always resets. A change in how
  // the rows are known is not a change of shape and only alters the description.
  if (columns != shownColumns_ || shown != shownRows_ || rows.first != rows_.first || rows.count != rows_.count) {
    shownColumns_ = columns;
    shownRows_ = shown;
    rows_ = rows;
    // The new shape is stored and the old cells are gone before the event goes out, since a
    // listener may ask for cells at once.
    DropCells();
    // Forgetting the current cell makes a focused grid announce its focus again below, on the
    // newly made cell.
    current_ = {-1, -1};
    QAccessibleTableModelChangeEvent reset(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
  // Needed without a reset too: the description below is built from rows_, and its wording depends
  // on how the rows are known.
  rows_ = rows;
  const std::pair<int, int> current =
      grid->CurrentRow() >= 0 && columns > 0 ? std::make_pair(grid->CurrentRow(), CurrentColumn()) : std::make_pair(-1, -1);
  const QString text = current.first >= 0 ? CellName(current.first, current.second) : QString();
  const bool focus = grid->hasFocus();
  // A focus event goes out when the current cell moved or the grid has just gained the focus. A
  // name change is sent only for an unmoved cell with new text, as when its value is edited.
  if (current.first >= 0 && focus && (current != current_ || !hadFocus_)) Send(QAccessible::Focus, Cell(current.first, current.second));
  else if (current.first >= 0 && current == current_ && text != currentText_) Send(QAccessible::NameChanged, Cell(current.first, current.second));
  // The local variable text hides the method, hence the explicit this.
  const QString description = this->text(QAccessible::Description);
  if (description != description_) {
    description_ = description;
    QAccessibleEvent changed(grid, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
  // Stored last, because the comparisons above need the previous values.
  current_ = current;
  currentText_ = text;
  hadFocus_ = focus;
}

void TDBGridAccessible::Send(QAccessible::Event type, QAccessibleInterface* cell) {
  // Built from the interface, since a cell has no QObject to name as the event's source.
  QAccessibleEvent event(cell, type);
  QAccessible::updateAccessibility(&event);
}

}  // namespace forms
