// The grid's properties, layout, data-link notices and focus. Drawing is in
// DBGridDrawing.cpp, keys and mouse actions in DBGridActions.cpp.
#include "forms/DBGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "forms/Application.h"
#include "forms/DBGridAccessible.h"
#include "forms/DBGridColumns.h"
#include "forms/DBGridEditor.h"
#include "forms/DBGridFind.h"
#include "forms/DBGridPlaceBar.h"
#include "forms/DBGridTextCache.h"
#include "forms/LockWaitView.h"

namespace forms {

namespace {
constexpr int kMinColumnChars = 4;
constexpr int kMaxColumnChars = 32;  // wider fields start clipped; the user can widen them

}  // namespace

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      link_(this),
      options_(DefaultGridOptions()),
      columns_(new TDBGridColumns(this)),
      header_(new QHeaderView(Qt::Horizontal, this)),
      editor_(new TDBGridEditor(this)),  // a child of the grid, not its viewport: so it is in the accessible table
      find_(new TDBGridFind(this, this)),
      bar_(new TDBGridPlaceBar(this)),
      texts_(std::make_unique<TDBGridTextCache>()) {
  setVerticalScrollBar(bar_);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);

  header_->setModel(columns_);
  header_->setFocusPolicy(Qt::NoFocus);
  header_->setHighlightSections(false);
  header_->setStretchLastSection(false);
  header_->setSectionsClickable(false);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    Guard([&] {
      UpdateLayout();
      viewport()->update();
    });
  });
  connect(header_, &QHeaderView::sectionMoved, this, [this] {
    Guard([&] {
      editor_->Place();
      viewport()->update();
    });
  });
  // Screen readers tell grids apart by the component's name.
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) { setAccessibleName(name); });

  SetOptions(options_);
}

TDBGrid::~TDBGrid() {
  link_.Detach();
  link_.SetDataSource(nullptr);
}

data::TDataSource* TDBGrid::DataSource() const { return link_.DataSource(); }

void TDBGrid::SetDataSource(data::TDataSource* source) {
  if (source == link_.DataSource()) return;
  link_.SetDataSource(source);
  if (!link_.Active()) LinkActiveChanged();  // an active link has been told already
}

void TDBGrid::SetOptions(TDBGridOptions options) {
  options_ = options;
  header_->setVisible(options_.testFlag(dgTitles));
  const bool resizable = options_.testFlag(dgColumnResize);
  header_->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
  header_->setSectionsMovable(resizable);
  if (!CanEdit()) StopEditing();
  UpdateLayout();
  ForgetPainted();  // lines and the indicator may come or go
  Refresh();
}

bool TDBGrid::ReadOnly() const { return link_.ReadOnly(); }

void TDBGrid::SetReadOnly(bool readOnly) {
  link_.SetReadOnly(readOnly);
  if (!CanEdit()) StopEditing();
}

// Typed text is kept as a move keeps it: written into the field, not posted.
void TDBGrid::StopEditing() {
  editor_->Write();
  editor_->Close();
}

void TDBGrid::SetSelectedIndex(int fieldIndex) {
  if (fieldIndex < 0 || fieldIndex >= FieldCount()) return;
  MoveColumn(header_->visualIndex(fieldIndex));
}

data::TField* TDBGrid::SelectedField() const {
  if (!Bound() || column_ < 0 || column_ >= FieldCount()) return nullptr;
  return DataSet()->Fields()[static_cast<std::size_t>(column_)].get();
}

bool TDBGrid::EditorMode() const { return editor_->IsOpen(); }
QLineEdit* TDBGrid::InplaceEditor() const { return editor_; }
QLineEdit* TDBGrid::FindBox() const { return find_; }

std::optional<data::TDataSet::Place> TDBGrid::PlaceEstimate() const {
  if (!Bound()) return std::nullopt;
  return DataSet()->CurrentPlace();
}

int TDBGrid::VisibleRowCount() const { return std::max(1, viewport()->height() / RowHeight()); }

int TDBGrid::RowCount() const { return Bound() ? link_.RecordCount() : 0; }

int TDBGrid::CurrentRow() const { return RowCount() > 0 ? link_.ActiveRecord() : -1; }

QRect TDBGrid::CellRect(int row, int fieldIndex) const {
  return CellRect(row, fieldIndex, RowHeight(), IndicatorWidth());
}

QRect TDBGrid::CellRect(int row, int fieldIndex, int rowHeight, int indicatorWidth) const {
  if (fieldIndex < 0 || fieldIndex >= header_->count()) return {};
  const int x = (isRightToLeft() ? 0 : indicatorWidth) + header_->sectionViewportPosition(fieldIndex);
  return QRect(x, row * rowHeight, header_->sectionSize(fieldIndex), rowHeight);
}

QString TDBGrid::CellText(int row, int fieldIndex) const {
  if (!Bound() || row < 0 || row >= link_.RecordCount()) return {};
  return FieldText(row, fieldIndex);
}

// ---- helpers

data::TDataSet* TDBGrid::DataSet() const { return link_.DataSet(); }

bool TDBGrid::Bound() const { return link_.Active(); }

bool TDBGrid::CanEdit() const {
  return Bound() && options_.testFlag(dgEditing) && !link_.ReadOnly() && DataSet()->CanModify();
}

bool TDBGrid::UntouchedNewRecord() const {
  return Bound() && DataSet()->State() == data::TDataSetState::dsInsert &&
         !DataSet()->Modified() && !editor_->Changed();
}

int TDBGrid::FieldCount() const { return Bound() ? DataSet()->FieldCount() : 0; }

int TDBGrid::VisualColumn() const { return header_->visualIndex(column_); }

int TDBGrid::RowHeight() const { return fontMetrics().height() + 4; }

int TDBGrid::IndicatorWidth() const {
  return options_.testFlag(dgIndicator) ? std::max(11, fontMetrics().height() * 3 / 4) : 0;
}

// The indicator is at the leading edge: the left, the right in a mirrored layout.
int TDBGrid::IndicatorLeft(int indicatorWidth) const {
  return isRightToLeft() ? viewport()->width() - indicatorWidth : 0;
}

QRect TDBGrid::CellsArea(int indicatorWidth) const {
  return viewport()->rect().adjusted(isRightToLeft() ? 0 : indicatorWidth, 0, isRightToLeft() ? -indicatorWidth : 0, 0);
}

const std::string* TDBGrid::FieldValue(int row, int fieldIndex) const {
  const engine::Values& values = link_.RowValues(row);
  if (fieldIndex < 0 || static_cast<std::size_t>(fieldIndex) >= values.size()) return nullptr;
  const engine::Value& value = values[static_cast<std::size_t>(fieldIndex)];
  return value ? &*value : nullptr;
}

QString TDBGrid::FieldText(int row, int fieldIndex) const {
  const std::string* value = FieldValue(row, fieldIndex);
  return value ? QString::fromStdString(*value) : QString();
}

bool TDBGrid::TooLongToEdit() const {
  if (!Bound() || link_.ActiveRecord() < 0 || link_.ActiveRecord() >= link_.RecordCount()) return false;
  const std::string* value = FieldValue(link_.ActiveRecord(), column_);
  return value && value->size() > kLongestEditable;
}

bool TDBGrid::TakesTabs() const { return options_.testFlag(dgTabs); }

// ---- data link notices

void TDBGrid::LinkActiveChanged() {
  editor_->Forget();
  editor_->Close();
  RebuildColumns();
  UpdateLayout();
  ForgetPainted();
  Refresh();
}

void TDBGrid::LinkDataChanged(Changed changed, int shift) { Refresh(changed, shift); }

void TDBGrid::LinkUpdateData() {
  if (!editor_->StartingEdit()) editor_->Write();
}

void TDBGrid::LinkFocusControl(data::TField* field) {
  if (!Bound() || !field || field->DataSet() != DataSet()) return;
  SetSelectedIndex(field->Index());
  setFocus(Qt::OtherFocusReason);
  if (CanEdit()) editor_->Open();
}

QString TDBGrid::CurrentCellText() const {
  const int row = link_.ActiveRecord();
  return Bound() && row >= 0 && row < link_.RecordCount() ? FieldText(row, column_) : QString();
}

// ---- layout and drawing

void TDBGrid::RebuildColumns() {
  QStringList titles;
  if (Bound())
    for (const auto& field : DataSet()->Fields()) titles << QString::fromStdString(field->FieldName());
  columns_->SetTitles(titles);
  titleHeight_ = -1;
  const QFontMetrics metrics = fontMetrics();
  const int charWidth = metrics.averageCharWidth();
  // Not a layout for each column: the caller lays the grid out once, after all of them.
  const QSignalBlocker quiet(header_);
  for (int i = 0; i < titles.size(); ++i) {
    const data::TField* field = DataSet()->Fields()[static_cast<std::size_t>(i)].get();
    const int chars = field->Size() == 0
                          ? kMaxColumnChars
                          : std::clamp(static_cast<int>(field->Size()), kMinColumnChars, kMaxColumnChars);
    const int width = std::max(chars * charWidth, metrics.horizontalAdvance(titles[i])) + 2 * kCellPadding;
    header_->resizeSection(i, width);
  }
  column_ = std::clamp(column_, 0, std::max(0, static_cast<int>(titles.size()) - 1));
}

// The header measures every title for its size hint: measured once per titles and font.
int TDBGrid::TitleHeight() {
  if (titleHeight_ < 0) titleHeight_ = header_->sizeHint().height();
  return titleHeight_;
}

void TDBGrid::UpdateLayout() {
  // A resize while a statement waits: the buffers change once the data set's call is done.
  if (LockWaitView::Waiting()) return LockWaitView::AfterWait(this, [this] { UpdateLayout(); });
  const int titleHeight = options_.testFlag(dgTitles) ? TitleHeight() : 0;
  setViewportMargins(0, titleHeight, 0, 0);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left() + (isRightToLeft() ? 0 : IndicatorWidth()), area.top() - titleHeight,
                       std::max(0, area.width() - IndicatorWidth()), titleHeight);
  const int rows = VisibleRowCount();
  if (link_.BufferCount() != rows) link_.SetBufferCount(rows);
  UpdateScrollBars();
  editor_->Place();
}

void TDBGrid::UpdateScrollBars() {
  QScrollBar* horizontal = horizontalScrollBar();
  const int cellsWidth = std::max(0, viewport()->width() - IndicatorWidth());
  horizontal->setRange(0, std::max(0, header_->length() - cellsWidth));
  horizontal->setPageStep(std::max(1, cellsWidth));
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 4));

  bar_->Update();
}

// Only the horizontal bar scrolls pixels: the vertical one's value is a record's place,
// and a move repaints what it changed itself.
void TDBGrid::scrollContentsBy(int dx, int) {
  if (dx == 0) return;
  Guard([&] {
    header_->setOffset(horizontalScrollBar()->value());
    editor_->Place();
    viewport()->update();
  });
}

void TDBGrid::EnsureColumnVisible() {
  if (column_ < 0 || column_ >= header_->count()) return;
  const int left = header_->sectionPosition(column_);
  const int right = left + header_->sectionSize(column_);
  const int width = std::max(0, viewport()->width() - IndicatorWidth());
  QScrollBar* horizontal = horizontalScrollBar();
  if (left < horizontal->value()) horizontal->setValue(left);
  else if (right > horizontal->value() + width) horizontal->setValue(std::min(left, right - width));
}

// Repaints only what the change touched: the rows a move of the current record left and
// entered (the other rows scroll as pixels), the current row, or its indicator alone.
// Only a move or a change of the rows moves the bar. The repaint is asked for first: the
// bar and the accessible table ask the data set for the record's place, which may fail
// (a lost connection), and the rows must still show where the current record is.
void TDBGrid::Refresh(Changed changed, int shift) {
  if (!Bound()) editor_->Close();
  // A refresh that leaves the cell's text as it was (another writer changed another
  // record) leaves the caret where the user put it.
  if (editor_->IsOpen() && !editor_->Changed() && editor_->text() != CurrentCellText()) editor_->Load();
  editor_->Place();
  RepaintChanged(changed, shift);
  if (changed == Changed::All) UpdateScrollBars();
  else if (changed == Changed::CurrentMoved) bar_->Update();
  if (accessible_ != nullptr) accessible_->GridChanged();
}

void TDBGrid::RepaintChanged(Changed changed, int shift) {
  if (changed == Changed::CurrentMoved) ScrollRows(shift);
  viewport()->update(ChangedRegion());
}

void TDBGrid::RepaintCurrentRow() { viewport()->update(ChangedRegion()); }

// Rows that show other records now: Qt moves the rows' pixels (and what was still to be
// painted) and repaints only what they uncover. The editor is not moved with them.
void TDBGrid::ScrollRows(int shift) {
  if (shift == 0) return;
  const int rows = link_.BufferCount();
  if (std::abs(shift) >= rows) {
    ForgetPainted();
    viewport()->update();
    return;
  }
  const int rowHeight = RowHeight();
  viewport()->scroll(0, -shift * rowHeight, QRect(0, 0, viewport()->width(), rows * rowHeight));
  ShiftPainted(rows, shift);
}

void TDBGrid::resizeEvent(QResizeEvent*) {
  Guard([&] {
    UpdateLayout();
    if (find_->isVisible()) find_->Place();
  });
}

void TDBGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  Guard([&] {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) titleHeight_ = -1;
    if (event->type() == QEvent::FontChange) {
      header_->setFont(font());
      editor_->setFont(font());
      find_->setFont(font());
      texts_->Clear();
      UpdateLayout();
      ForgetPainted();
    }
  });
}

bool TDBGrid::event(QEvent* event) {
  bool handled = false;
  Guard([&] {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Tab stays in the grid: without this QWidget would move the focus on. Ctrl+Tab
      // leaves it (KeyAction); Alt+Tab has no action here and goes on to the window.
      if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && TakesTabs()) {
        if (std::function<void()> action = KeyAction(key)) {
          RunKey(key, action);
          handled = true;
        }
      }
    }
  });
  return handled || QAbstractScrollArea::event(event);
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  Guard([&] {
    if (options_.testFlag(dgAlwaysShowEditor) && CanEdit()) editor_->Open();
    else if (editor_->IsOpen()) editor_->setFocus(Qt::OtherFocusReason);
    RepaintCurrentRow();  // its selection shows the focus
    if (accessible_ != nullptr) accessible_->GridFocused();  // the current cell has the focus
  });
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  Guard([&] {
    FocusLeaving(reason);
    if (accessible_ != nullptr) accessible_->GridChanged();  // no cell has the focus
  });
}

void TDBGrid::FocusLeaving(Qt::FocusReason reason) {
  RepaintCurrentRow();
  // Another window (a message box, a menu) taking the focus is not leaving the grid.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
      reason == Qt::MenuBarFocusReason)
    return;
  QWidget* next = QApplication::focusWidget();
  if (next && (next == this || isAncestorOf(next))) return;
  if (!Bound()) return;
  if (options_.testFlag(dgCancelOnExit) && UntouchedNewRecord()) {
    editor_->Close();
    DataSet()->Cancel();
    return;
  }
  editor_->Write();
  editor_->CloseAfterMove();
}

}  // namespace forms
