// The grid's actions: what each key, click and wheel turn does to the current cell and
// the data set. Every move first writes the editor's changed text into its field; the
// data set then posts a modified record or drops an untouched new one as it moves.
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QHeaderView>
#include <algorithm>
#include <functional>

#include "data/DataSet.h"
#include "data/Field.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridEditor.h"
#include "forms/DBGridFind.h"
#include "forms/ModalBox.h"

namespace forms {

using data::TDataSetState;

std::function<void()> TDBGrid::KeyAction(const QKeyEvent* event) {
  // Ctrl+Tab and Ctrl+Shift+Tab leave the grid (bound or not), as they leave any widget
  // that keeps Tab for itself.
  const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  if (tab && (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    return [this, forward] { LeaveGrid(forward); };
  }
  // A grid without an open data set ignores every other key, and keeps Tab and
  // Shift+Tab as one with data does (between its cells), so they do not leave it.
  if (!Bound()) {
    const bool plainTab = tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plainTab && options_.testFlag(dgTabs)) return [] {};
    return {};
  }
  // With the editor open, the editor copies and pastes its own text.
  if (event->matches(QKeySequence::Copy)) return [this] { CopyCell(); };
  if (event->matches(QKeySequence::Paste)) return [this] { PasteCell(); };
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool ctrl = mods == Qt::ControlModifier;
  if (std::function<void()> move = MoveKeyAction(event->key(), ctrl)) return move;
  switch (event->key()) {
    case Qt::Key_Tab:
      if (!options_.testFlag(dgTabs) || (mods & (Qt::ControlModifier | Qt::AltModifier))) return {};
      return [this, mods] { NextCell(!(mods & Qt::ShiftModifier)); };
    case Qt::Key_Backtab:
      if (!options_.testFlag(dgTabs) || (mods & (Qt::ControlModifier | Qt::AltModifier))) return {};
      return [this] { NextCell(false); };
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return [this] { PressEnter(); };
    case Qt::Key_Escape:
      return [this] { PressEscape(); };
    case Qt::Key_F2:
      return [this] { editor_->Open(); };
    case Qt::Key_Insert:
      if (mods != Qt::NoModifier) return {};
      return [this] { InsertRecord(); };
    case Qt::Key_Delete:
      if (!ctrl) return {};
      return [this] { DeleteRecord(); };
    case Qt::Key_F:
      if (!ctrl) break;
      return [this] {
        MoveFromEditor([this] { find_->Open(); });  // the box posts first
        editor_->Close();
      };
    default:
      break;
  }
  const QString text = event->text();
  if (text.isEmpty() || (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return {};
  if (std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint(); })) return {};
  return [this, text] { editor_->Type(text); };
}

// The arrows, the page keys, Home and End: moves of the current record or column.
std::function<void()> TDBGrid::MoveKeyAction(int key, bool ctrl) {
  const bool singleColumn = FieldCount() == 1;
  switch (key) {
    case Qt::Key_Up:
      if (ctrl) return [this] { MoveRecords(-link_.ActiveRecord()); };
      return [this] { MoveUp(); };
    case Qt::Key_Down:
      if (ctrl) return [this] { MoveRecords(link_.RecordCount() - 1 - link_.ActiveRecord()); };
      return [this] { MoveDown(); };
    case Qt::Key_PageUp:
      if (ctrl) return [this] { MoveRecords(-link_.ActiveRecord()); };
      return [this] { MoveRecords(-VisibleRowCount()); };
    case Qt::Key_PageDown:
      if (ctrl) return [this] { MoveRecords(link_.RecordCount() - 1 - link_.ActiveRecord()); };
      return [this] { MoveRecords(VisibleRowCount()); };
    case Qt::Key_Home:
      if (ctrl || singleColumn) return [this] { MoveToFirstRecord(); };
      return [this] { MoveColumn(0); };
    case Qt::Key_End:
      if (ctrl || singleColumn) return [this] { MoveToLastRecord(); };
      return [this] { MoveColumn(FieldCount() - 1); };
    case Qt::Key_Left:
      return [this, ctrl] { MoveColumn(ctrl ? 0 : VisualColumn() - 1); };
    case Qt::Key_Right:
      return [this, ctrl] { MoveColumn(ctrl ? FieldCount() - 1 : VisualColumn() + 1); };
    default:
      return {};
  }
}

void TDBGrid::RunKey(QKeyEvent* event, const std::function<void()>& action) {
  event->accept();  // the key is the grid's even when its action fails
  Guard(action);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  if (std::function<void()> action = KeyAction(event)) RunKey(event, action);
  else event->ignore();  // not the scroll area's scrolling: the grid scrolls by moving records
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  Guard([&] {
    setFocus(Qt::MouseFocusReason);
    if (!Bound() || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int row = at.y() / RowHeight();
    if (at.y() < 0 || row >= link_.RecordCount()) return;
    int field = column_;
    if (CellsArea(IndicatorWidth()).contains(at)) {
      field = header_->logicalIndexAt(at.x() - (isRightToLeft() ? 0 : IndicatorWidth()));
      if (field < 0) return;
    }
    const int distance = row - link_.ActiveRecord();
    if (distance == 0 && field == column_) {
      editor_->Open();  // a click on the current cell opens its editor
      return;
    }
    if (field != column_) MoveColumn(header_->visualIndex(field));
    if (distance != 0) MoveRecords(distance);
  });
  event->accept();
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
  Guard([&] { TurnWheel(event); });
  event->accept();
}

void TDBGrid::TurnWheel(const QWheelEvent* event) {
  if (!Bound()) return;
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0) MoveRecords(-notches);
}

// Text composed by an input method arrives here while the editor is closed: like typing,
// it opens the editor, which then receives the composition and everything after it.
void TDBGrid::inputMethodEvent(QInputMethodEvent* event) {
  Guard([&] {
    if (!CanEdit() || (event->commitString().isEmpty() && event->preeditString().isEmpty())) return;
    editor_->Open();
    if (!editor_->Changed()) editor_->clear();  // the composed text replaces the value
    QCoreApplication::sendEvent(editor_, event);
  });
  event->accept();
}

// ---- record moves

// The editor's text goes into its field first; the move then posts a modified record.
// The editor closes once the move is done: a move that fails with the record still
// pending (a refused post) leaves it open as it was, so the next key goes on from there.
void TDBGrid::MoveFromEditor(const std::function<void()>& move) {
  editor_->Write();
  try {
    move();
  } catch (...) {
    const TDataSetState state = Bound() ? DataSet()->State() : TDataSetState::dsInactive;
    if (editor_->IsOpen() && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert))
      editor_->KeepAfterFailedMove();
    else
      editor_->CloseAfterMove();
    throw;
  }
  editor_->CloseAfterMove();
}

bool TDBGrid::MoveRecords(int distance) {
  if (!Bound() || distance == 0) return false;
  int moved = 0;
  MoveFromEditor([&] { moved = link_.MoveBy(distance); });
  return moved != 0;
}

bool TDBGrid::MoveDown() {
  // Changed editor text makes the record touched; MoveRecords writes it.
  if (UntouchedNewRecord() && DataSet()->Eof()) return false;  // appends once, not again
  if (MoveRecords(1)) return true;
  if (!DataSet()->Eof() || !CanEdit()) return false;
  DataSet()->Append();
  return true;
}

bool TDBGrid::MoveUp() { return MoveRecords(-1); }

void TDBGrid::MoveToFirstRecord() {
  MoveFromEditor([this] { DataSet()->First(); });
}

void TDBGrid::MoveToLastRecord() {
  MoveFromEditor([this] { DataSet()->Last(); });
}

// ---- cell moves

void TDBGrid::MoveColumn(int visualIndex) {
  const int count = FieldCount();
  if (count == 0) return;
  const int field = header_->logicalIndex(std::clamp(visualIndex, 0, count - 1));
  if (field == column_) return;
  editor_->Write();
  const bool keepEditor = editor_->IsOpen() && options_.testFlag(dgAlwaysShowEditor);
  editor_->Close();
  column_ = field;
  EnsureColumnVisible();
  if (keepEditor) editor_->Open();
  Refresh();
}

void TDBGrid::NextCell(bool forward) {
  const int last = FieldCount() - 1;
  const int visual = VisualColumn();
  if (forward ? visual < last : visual > 0) {
    MoveColumn(visual + (forward ? 1 : -1));
    return;
  }
  // Wrapping: the record moves first, the column follows only when it did.
  if (forward ? MoveDown() : MoveUp()) MoveColumn(forward ? 0 : last);
}

// ---- editing

void TDBGrid::PressEnter() {
  editor_->Write();
  if (editor_->IsOpen()) editor_->CloseAfterMove();
  else editor_->Open();
}

void TDBGrid::PressEscape() {
  if (editor_->IsOpen() && editor_->Changed() && !editor_->KeptAfterFailedMove()) {
    editor_->Load();  // the change was never written: the cell shows its value again
    return;
  }
  editor_->Forget();  // an editor that stays open shows the value the record goes back to
  editor_->CloseAfterMove();
  if (DataSet()->State() == TDataSetState::dsEdit || DataSet()->State() == TDataSetState::dsInsert)
    DataSet()->Cancel();
}

void TDBGrid::InsertRecord() {
  if (!CanEdit()) return;
  MoveFromEditor([this] { DataSet()->Insert(); });
}

void TDBGrid::DeleteRecord() {
  if (!CanEdit()) return;
  const bool inserting = DataSet()->State() == TDataSetState::dsInsert;
  if (DataSet()->IsEmpty() && !inserting) return;
  if (options_.testFlag(dgConfirmDelete) && !ConfirmDelete()) return;
  editor_->CloseAfterMove();
  editor_->Forget();
  if (!Bound()) return;  // the box let other events run
  if (DataSet()->State() == TDataSetState::dsInsert) DataSet()->Cancel();
  else DataSet()->Delete();
}

bool TDBGrid::ConfirmDelete() {
  // Not a child of the grid: were the grid destroyed while the box is up, the box must not go too.
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Cancel);
  const QPointer<TDBGrid> self = this;
  const bool ok = ExecModalBox(box) == QMessageBox::Ok;
  return self && ok;
}

// ---- the clipboard and leaving the grid

void TDBGrid::CopyCell() {
  if (CurrentRow() >= 0) QGuiApplication::clipboard()->setText(CurrentCellText());
}

// As typing would: the edit starts and the text replaces the cell's, cut to the field's
// size by the editor. A cell holds one line: a pasted text ends at its first line break.
void TDBGrid::PasteCell() {
  const QString text = QGuiApplication::clipboard()->text();
  const QString line = text.left(text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))));
  if (line.isEmpty() || !CanEdit()) return;
  editor_->Open();
  if (!editor_->IsOpen()) return;  // a value too long to edit
  editor_->selectAll();
  editor_->insert(line);  // through the editor's own cut, then the editor starts the edit
}

void TDBGrid::LeaveGrid(bool forward) {
  QWidget* next = this;
  for (int steps = 0; steps < 1000; ++steps) {  // the chain is a ring; the bound is a guard
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next == this) return;  // nothing else takes the focus
    if (next != nullptr && !isAncestorOf(next) && next->window() == window() && (next->focusPolicy() & Qt::TabFocus) &&
        next->isEnabled() && next->isVisibleTo(window()) && next->focusProxy() == nullptr) {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

}  // namespace forms
