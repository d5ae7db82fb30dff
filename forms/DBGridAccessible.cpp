#include "forms/DBGridAccessible.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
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
constexpr std::size_t kUnshownCells = 256;  // cells of rows not shown, kept at once
constexpr int kNoRow = INT_MIN;  // a cell asked for outside the table

// A column header (row -1) or a cell of the table, shown or not, or asked for outside
// it; it lives in the accessibility cache until its table drops it (the grid's rows or
// columns changed, the grid went, or it is the oldest of too many cells of rows not shown).
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // Only the place is kept, not the value, so one cell object answers for whichever record now
  // stands at that shown row.
  CellAccessible(TDBGridAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}

  int Row() const { return row_; }
  int Column() const { return column_; }

  bool isValid() const override { return table_->Grid() != nullptr; }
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
  QAccessible::Role role() const override { return row_ == -1 ? QAccessible::ColumnHeader : QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const TDBGrid* grid = table_->Grid();
    if (grid == nullptr || row_ == -1) return s;
    s.focusable = s.selectable = table_->Counted(row_, column_);
    s.selected = table_->IsCurrent(row_, column_);
    s.focused = s.selected && (grid->hasFocus() || grid->FindBox()->hasFocus());
    s.offscreen = table_->ShownRow(row_) < 0 ||
                  !QRect(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size()).intersects(rect());
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TableCellInterface && row_ != -1 ? static_cast<QAccessibleTableCellInterface*>(this)
                                                               : nullptr;
  }

  bool isSelected() const override { return table_->IsCurrent(row_, column_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    if (column_ < 0 || column_ >= table_->columnCount()) return {};
    QAccessibleInterface* header = table_->child(column_);
    return header != nullptr ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_ >= 0 && column_ < table_->columnCount() ? column_ : -1; }
  int rowIndex() const override { return row_ >= 0 ? row_ : -1; }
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
  if (dataSet == nullptr || !dataSet->Active()) return {};
  const int shown = grid->RowCount();
  // Every record shown (the window holds no more than the grid shows): exact, and no read.
  if (dataSet->WindowSize() == shown && dataSet->RecordCount() >= 0) return {0, shown, Known::Exactly};
  if (const std::optional<data::TDataSet::Place> place = grid->PlaceEstimate()) {
    // A count the window could hold is asked of the window: holding every record, it is exact.
    const int all = place->count <= dataSet->WindowSize() ? dataSet->RecordCount() : -1;
    const std::int64_t total = all >= 0 ? all : place->count;
    const std::int64_t first = std::clamp<std::int64_t>(place->rank - std::max(grid->CurrentRow(), 0), 0,
                                                        std::max<std::int64_t>(0, std::min<std::int64_t>(total, INT_MAX) - shown));
    const std::int64_t count = std::clamp<std::int64_t>(total, first + shown, INT_MAX);
    return {static_cast<int>(first), static_cast<int>(count), all >= 0 || place->exact ? Known::Exactly : Known::Estimated};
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

bool TDBGridAccessible::Counted(int row, int column) const {
  return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

int TDBGridAccessible::ShownRow(int row) const {
  if (row < 0) return -1;
  const int shown = row - rows_.first;
  return shown >= 0 && shown < ShownRows() ? shown : -1;
}

// Columns are numbered as shown, fields as the header's logical sections. If field 3 was moved to
// the front, FieldAt(0) is 3, and CurrentColumn is 0 while that field is selected.
int TDBGridAccessible::FieldAt(int column) const { return Grid()->TitleRow()->logicalIndex(column); }

int TDBGridAccessible::CurrentColumn() const { return Grid()->TitleRow()->visualIndex(Grid()->SelectedIndex()); }

int TDBGridAccessible::CurrentRow() const {
  const TDBGrid* grid = Grid();
  return grid != nullptr && grid->CurrentRow() >= 0 ? rows_.first + grid->CurrentRow() : -1;
}

bool TDBGridAccessible::IsCurrent(int row, int column) const {
  return row >= 0 && columnCount() > 0 && row == CurrentRow() && column == CurrentColumn();
}

QString TDBGridAccessible::columnDescription(int column) const {
  if (column < 0 || column >= columnCount()) return {};
  return Grid()->TitleRow()->model()->headerData(FieldAt(column), Qt::Horizontal).toString();
}

QString TDBGridAccessible::rowDescription(int row) const { return QString::number(row + 1); }

QString TDBGridAccessible::CellName(int row, int column) const {
  if (Grid() == nullptr || column < 0 || column >= columnCount()) return {};
  if (row == -1) return columnDescription(column);
  const int shown = ShownRow(row);
  if (shown < 0) return {};
  // A long value is read out as far as a wide cell would show it (a value may be megabytes).
  const std::string* value = Grid()->FieldValue(shown, FieldAt(column));
  return value != nullptr ? TDBGridTextCache::Shown(*value, kSpokenWidth) : QString();
}

QRect TDBGridAccessible::CellRect(int row, int column) const {
  const TDBGrid* grid = Grid();
  if (grid == nullptr || column < 0 || column >= columnCount() || row == kNoRow) return {};
  const int field = FieldAt(column);
  if (row == -1) {
    const QHeaderView* header = grid->TitleRow();
    const QRect section(header->sectionViewportPosition(field), 0, header->sectionSize(field), header->height());
    return QRect(header->mapToGlobal(section.topLeft()), section.size());
  }
  // A row not shown lies just above or below the rows shown, as the grid would scroll to it.
  const int shown = ShownRow(row);
  const int place = shown >= 0 ? shown : row < rows_.first ? -1 : std::max(ShownRows(), grid->VisibleRowCount());
  const QRect cell = grid->CellRect(place, field);
  return QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

// ---- the accessible's texts and children

QString TDBGridAccessible::text(QAccessible::Text t) const {
  if (t != QAccessible::Description || Grid() == nullptr) return QAccessibleWidget::text(t);
  const TDBGrid* grid = Grid();
  const int row = CurrentRow();
  if (row < 0 || columnCount() == 0) return QStringLiteral("no rows");
  const int column = CurrentColumn();
  const QString cell = QStringLiteral("%1: %2").arg(columnDescription(column), CellName(row, column));
  // The grid's own description (what it is for) follows the place, which changes with each move.
  const QString about = grid->accessibleDescription().isEmpty() ? QString() : "; " + grid->accessibleDescription();
  const Rows rows = rows_;
  switch (rows.known) {
    case Known::Exactly:
      return QStringLiteral("%1; row %2 of %3").arg(cell).arg(row + 1).arg(rows.count) + about;
    case Known::Estimated:
      return QStringLiteral("%1; row about %2 of about %3 (estimated)").arg(cell).arg(row + 1).arg(rows.count) + about;
    case Known::ShownOnly:
      break;
  }
  return QStringLiteral("%1; row %2 of the %3 shown, more not counted").arg(cell).arg(row + 1).arg(rows.count) + about;
}

std::vector<QWidget*> TDBGridAccessible::OpenBoxes() const {
  std::vector<QWidget*> boxes;
  if (const TDBGrid* grid = Grid()) {
    for (QWidget* box : {static_cast<QWidget*>(grid->InplaceEditor()), static_cast<QWidget*>(grid->FindBox())})
      if (box->isVisible()) boxes.push_back(box);
  }
  return boxes;
}

int TDBGridAccessible::childCount() const {
  return columnCount() * (1 + ShownRows()) + static_cast<int>(OpenBoxes().size());
}

QAccessibleInterface* TDBGridAccessible::child(int index) const {
  const int columns = columnCount();
  const int cells = columns * (1 + ShownRows());
  if (index < 0 || index >= childCount()) return nullptr;
  if (index >= cells) return QAccessible::queryAccessibleInterface(OpenBoxes()[static_cast<std::size_t>(index - cells)]);
  const int shown = index / columns - 1;
  return Cell(shown < 0 ? -1 : rows_.first + shown, index % columns);
}

int TDBGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr) return -1;
  const int columns = columnCount();
  const auto* cell = dynamic_cast<const CellAccessible*>(child);
  if (cell == nullptr) {
    const std::vector<QWidget*> boxes = OpenBoxes();
    const auto box = std::find(boxes.begin(), boxes.end(), child->object());
    return box == boxes.end() ? -1 : columns * (1 + ShownRows()) + static_cast<int>(box - boxes.begin());
  }
  if (cell->parent() != this || cell->Column() < 0 || cell->Column() >= columns) return -1;
  if (cell->Row() == -1) return cell->Column();
  const int shown = ShownRow(cell->Row());
  return shown < 0 ? -1 : (shown + 1) * columns + cell->Column();
}

QAccessibleInterface* TDBGridAccessible::childAt(int x, int y) const {
  for (QWidget* box : OpenBoxes())
    if (QRect(box->mapToGlobal(QPoint(0, 0)), box->size()).contains(x, y)) return QAccessible::queryAccessibleInterface(box);
  for (int shown = -1; shown < ShownRows(); ++shown) {
    const int row = shown < 0 ? -1 : rows_.first + shown;
    for (int column = 0; column < columnCount(); ++column)
      if (CellRect(row, column).contains(x, y)) return Cell(row, column);
  }
  return nullptr;
}

QAccessibleInterface* TDBGridAccessible::focusChild() const {
  const TDBGrid* grid = Grid();
  if (grid == nullptr) return nullptr;
  for (QWidget* box : OpenBoxes())
    if (box->hasFocus()) return QAccessible::queryAccessibleInterface(box);
  if (!grid->hasFocus() || CurrentRow() < 0 || columnCount() == 0) return nullptr;
  return Cell(CurrentRow(), CurrentColumn());
}

void* TDBGridAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

// Never null: Qt's bridge uses what this returns without asking (IsSelected, the extents).
QAccessibleInterface* TDBGridAccessible::cellAt(int row, int column) const {
  if (!Counted(row, column)) return Cell(kNoRow, column >= 0 && column < columnCount() ? column : -1);
  return Cell(row, column);
}

QAccessibleInterface* TDBGridAccessible::Cell(int row, int column) const {
  const auto key = std::make_pair(row, column);
  if (auto found = cells_.find(key); found != cells_.end()) return QAccessible::accessibleInterface(found->second);
  auto* cell = new CellAccessible(const_cast<TDBGridAccessible*>(this), row, column);
  cells_.emplace(key, QAccessible::registerAccessibleInterface(cell));
  if (row != -1 && ShownRow(row) < 0) {  // the oldest cells of rows not shown go first
    unshown_.push_back(key);
    if (unshown_.size() > kUnshownCells) {
      QAccessible::deleteAccessibleInterface(cells_.at(unshown_.front()));
      cells_.erase(unshown_.front());
      unshown_.pop_front();
    }
  }
  return cell;
}

void TDBGridAccessible::DropCells() {
  for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
  unshown_.clear();
}

// ---- selection: the current cell

int TDBGridAccessible::selectedCellCount() const { return static_cast<int>(selectedCells().size()); }

QList<QAccessibleInterface*> TDBGridAccessible::selectedCells() const {
  if (CurrentRow() < 0 || columnCount() == 0) return {};
  return {Cell(CurrentRow(), CurrentColumn())};
}

int TDBGridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QList<int> TDBGridAccessible::selectedRows() const {
  const TDBGrid* grid = Grid();
  if (grid == nullptr || !grid->Options().testFlag(dgRowSelect) || CurrentRow() < 0) return {};
  return {CurrentRow()};
}

bool TDBGridAccessible::isRowSelected(int row) const { return selectedRows().contains(row); }

// Any row of the table: the grid moves there (a row not shown: as far as the count places it).
bool TDBGridAccessible::selectRow(int row) {
  TDBGrid* grid = Grid();
  if (grid == nullptr || row < 0 || row >= rowCount() || CurrentRow() < 0) return false;
  bool moved = false;  // stays false when the move throws (its error is reported)
  Guard([&] {
    grid->MoveRecords(row - CurrentRow());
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
  const Rows rows = RowsKnown();
  const int columns = columnCount();
  const int shown = ShownRows();
  if (columns != shownColumns_ || shown != shownRows_ || rows.first != rows_.first || rows.count != rows_.count) {
    shownColumns_ = columns;
    shownRows_ = shown;
    rows_ = rows;
    DropCells();
    current_ = {-1, -1};
    QAccessibleTableModelChangeEvent reset(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
  rows_ = rows;
  const std::pair<int, int> current =
      CurrentRow() >= 0 && columns > 0 ? std::make_pair(CurrentRow(), CurrentColumn()) : std::make_pair(-1, -1);
  const QString text = current.first >= 0 ? CellName(current.first, current.second) : QString();
  const bool focus = grid->hasFocus();
  if (current.first >= 0 && focus && (current != current_ || !hadFocus_)) Send(QAccessible::Focus, Cell(current.first, current.second));
  else if (current.first >= 0 && current == current_ && text != currentText_) Send(QAccessible::NameChanged, Cell(current.first, current.second));
  const QString description = this->text(QAccessible::Description);
  if (description != description_) {
    description_ = description;
    QAccessibleEvent changed(grid, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
  current_ = current;
  currentText_ = text;
  hadFocus_ = focus;
}

// Qt tells of the grid's own focus once its focus-in is done, and a screen reader follows
// the focus told last: the current cell's is told after it, from the event loop.
void TDBGridAccessible::GridFocused() {
  hadFocus_ = true;  // nothing told now: it would come before Qt's
  GridChanged();
  QTimer::singleShot(0, Grid(), [grid = QPointer<TDBGrid>(Grid())] {
    if (grid != nullptr && grid->accessible_ != nullptr && grid->hasFocus()) grid->accessible_->TellFocus();
  });
}

void TDBGridAccessible::TellFocus() {
  if (CurrentRow() >= 0 && columnCount() > 0) Send(QAccessible::Focus, Cell(CurrentRow(), CurrentColumn()));
}

void TDBGridAccessible::Send(QAccessible::Event type, QAccessibleInterface* cell) {
  // Built from the interface, since a cell has no QObject to name as the event's source.
  QAccessibleEvent event(cell, type);
  QAccessible::updateAccessibility(&event);
}

}  // namespace forms
