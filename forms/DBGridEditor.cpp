// The grid's cell editor: the edit it holds, how typed text is cut to the field's size,
// and which keys stay in the text and which go to the grid.
#include "forms/DBGridEditor.h"

#include <QApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <algorithm>
#include <functional>
#include <string_view>

#include "data/Field.h"
#include "forms/Application.h"
#include "forms/AccessibleFactory.h"
#include "forms/DBGrid.h"
#include "forms/DBGridColumns.h"
#include "forms/DBGridOptions.h"

namespace forms {

TDBGridEditor::TDBGridEditor(TDBGrid* grid) : QLineEdit(grid), grid_(grid) {
  setFrame(false);
  // Opaque: a repaint of the editor (each typed character) repaints none of the grid's cells under it.
  setAutoFillBackground(true);
  hide();
  // Made before the grid's own connection: the grid sees the text already cut.
  connect(this, &QLineEdit::textEdited, this, [this] { CutToLimit(); });
  // textEdited comes before textChanged: CutToLimit sees the text from before the edit.
  connect(this, &QLineEdit::textChanged, this, [this] { before_ = text(); });
  connect(this, &QLineEdit::textEdited, this, [this] { Guard([&] { Edited(); }); });
}

void TDBGridEditor::SetCharacterLimit(int characters) {
  characterLimit_ = characters;
  // QLineEdit counts UTF-16 units, and cuts between the two halves of a pair: its limit is
  // only the outer bound, two units a character; CutToLimit keeps to the characters.
  setMaxLength(characters > 0 ? 2 * characters : 32767);
}

// ---- the edit

void TDBGridEditor::Open() {
  if (!grid_->CanEdit()) return;
  if (!open_ && grid_->TooLongToEdit()) return;
  if (!open_) {
    open_ = true;
    QuietTextChange(this, [this] { Load(); });  // told as the focus comes, not before
  }
  Place();
  show();
  if (grid_->hasFocus() || grid_->window()->focusWidget() == grid_) setFocus(Qt::OtherFocusReason);
}

// The editor opens on the typed text alone, so a long value is never laid out for it.
void TDBGridEditor::Type(const QString& typed) {
  if (!grid_->CanEdit()) return;
  if (!open_) {
    open_ = true;
    const data::TField* field = grid_->SelectedField();
    SetCharacterLimit(field ? static_cast<int>(field->Size()) : 0);
    setAccessibleName(grid_->columns_->Titles().value(grid_->column_));
    changed_ = false;
  }
  QuietTextChange(this, [&] { setText(typed); });
  Open();
  Edited();
}

void TDBGridEditor::Write() {
  if (!changed_ || !grid_->Bound()) return;
  data::TField* field = grid_->SelectedField();
  if (!field) return;
  field->SetAsString(text().toStdString());
  changed_ = false;
  // The field may have cut the text; else the caret stays where the user left it.
  if (open_ && text() != grid_->CurrentCellText()) Load();
}

void TDBGridEditor::Load() {
  if (grid_->TooLongToEdit()) {  // an editor that stays open (dgAlwaysShowEditor) moved onto such a value
    Close();
    return;
  }
  const data::TField* field = grid_->SelectedField();
  SetCharacterLimit(field ? static_cast<int>(field->Size()) : 0);
  setAccessibleName(grid_->columns_->Titles().value(grid_->column_));  // a screen reader names it
  setText(grid_->CurrentCellText());
  // An editor that is always open behaves as a closed one does: typing replaces the value.
  if (grid_->Options().testFlag(dgAlwaysShowEditor)) selectAll();
  changed_ = false;
  keptAfterFailedMove_ = false;
}

void TDBGridEditor::Close() {
  changed_ = false;
  keptAfterFailedMove_ = false;
  if (!open_) return;
  open_ = false;
  if (hasFocus() || grid_->window()->focusWidget() == this)
    grid_->setFocus(Qt::OtherFocusReason);  // keep the focus in the grid
  hide();  // Qt repaints what it covered
  grid_->RepaintCurrentRow();
}

void TDBGridEditor::CloseAfterMove() {
  if (!grid_->Options().testFlag(dgAlwaysShowEditor)) Close();
}

void TDBGridEditor::Place() {
  if (!open_) return;
  const int row = grid_->Bound() ? std::max(0, grid_->link_.ActiveRecord()) : 0;
  QRect cell = grid_->CellRect(row, grid_->column_);
  const TDBGridOptions options = grid_->Options();
  cell.adjust(0, 0, options.testFlag(dgColLines) ? -1 : 0, options.testFlag(dgRowLines) ? -1 : 0);
  const QRect cells = grid_->CellsArea(grid_->IndicatorWidth());
  setGeometry(cell.intersected(cells).translated(grid_->viewport()->pos()));
}

void TDBGridEditor::Edited() {
  if (changed_ || !grid_->Bound()) return;
  changed_ = true;
  startingEdit_ = true;
  bool editing = false;
  try {
    editing = grid_->link_.Edit();  // on an empty data set this appends
  } catch (...) {
    startingEdit_ = false;
    Load();
    throw;
  }
  startingEdit_ = false;
  // Editing, the data set has told the grid (the indicator shows it); else the cell keeps its value.
  if (!editing) Load();
}

// ---- the cut to the field's size

namespace {

qsizetype Characters(QStringView text) { return text.toUcs4().size(); }

// The field's cut (data::FittingCut) over UTF-16 indexes: the last grapheme-cluster
// boundary of `text` in [from, to] such that [from, at) holds at most `budget` characters.
qsizetype LastFittingBoundary(const QString& text, qsizetype from, qsizetype to, qsizetype budget) {
  if (budget < 0) return from;
  const QByteArray utf8 = text.toUtf8();
  const auto bytes = [&](qsizetype units) { return static_cast<std::size_t>(QStringView(text).left(units).toUtf8().size()); };
  const std::size_t cut = data::FittingCut(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                           bytes(from), bytes(to), static_cast<std::size_t>(budget));
  return QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(cut)).size();
}

}  // namespace

// Of what an edit inserted (between what it kept of the text before and the caret), the
// longest start that ends on a grapheme-cluster boundary and fits stays, as QLineEdit
// keeps the start of what is typed over its own limit: the last typed is dropped, never
// half a letter, and never what was there before.
void TDBGridEditor::CutToLimit() {
  if (characterLimit_ <= 0) return;
  const QString now = text();
  if (Characters(now) <= characterLimit_) return;
  qsizetype caret = cursorPosition();
  // Not an insertion before the caret (the text after it is new too): the end is cut.
  if (!QStringView(before_).endsWith(QStringView(now).mid(caret))) caret = now.size();
  const QStringView tail = QStringView(now).mid(caret);
  const qsizetype limit = std::min(caret, before_.size() - tail.size());
  qsizetype head = 0;
  while (head < limit && now[head] == before_[head]) ++head;
  if (head > 0 && head < now.size() && now[head].isLowSurrogate()) --head;  // never between the two halves of a pair
  const qsizetype budget = characterLimit_ - Characters(QStringView(now).left(head)) - Characters(tail);
  const qsizetype keep = LastFittingBoundary(now, head, caret, budget);
  QString cut = now.left(keep) + now.mid(caret);
  if (Characters(cut) > characterLimit_) cut.truncate(LastFittingBoundary(cut, 0, cut.size(), characterLimit_));
  setText(cut);
  setCursorPosition(static_cast<int>(std::min(keep, cut.size())));
}

bool TDBGridEditor::IsGridKey(const QKeyEvent* event) const {
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool plain = mods == Qt::NoModifier;
  const bool ctrl = mods == Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Escape: case Qt::Key_F2:
      return true;
    case Qt::Key_Insert:  // Shift+Insert pastes and Ctrl+Insert copies
      return plain;
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Delete: case Qt::Key_F:
      return ctrl;
    case Qt::Key_Left:
      return plain && cursorPosition() == 0 && !hasSelectedText();
    case Qt::Key_Right:
      return plain && cursorPosition() == text().size() && !hasSelectedText();
    default:
      return false;
  }
}

namespace {

// A key that types its text: a character key, alone or with Shift, of printable text. No
// standard key sequence (copy, undo, a move...) is such a key, so QLineEdit inserts it.
bool TypesText(const QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  return (mods == Qt::NoModifier || mods == Qt::ShiftModifier) && key->key() < Qt::Key_Escape &&
         !key->text().isEmpty() && key->text().at(0).isPrint();
}

}  // namespace

bool TDBGridEditor::event(QEvent* event) {
  // A typed character overrides every shortcut, as QLineEdit decides after comparing the
  // key with some twenty key sequences it cannot be.
  if (event->type() == QEvent::ShortcutOverride && !isReadOnly() && TypesText(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  // Tab would otherwise move the focus before keyPressEvent sees it.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && grid_->TakesTabs()) {
      if (std::function<void()> action = grid_->KeyAction(key)) {
        grid_->RunKey(key, action);
        return true;
      }
    }
  }
  return QLineEdit::event(event);
}

void TDBGridEditor::keyPressEvent(QKeyEvent* event) {
  if (IsGridKey(event)) {
    if (std::function<void()> action = grid_->KeyAction(event)) {
      grid_->RunKey(event, action);
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

// QLineEdit restarts the caret's blinking on the release of a key too, which its press
// has done: a second repaint of the whole editor for each typed character. Only that is
// left out.
void TDBGridEditor::keyReleaseEvent(QKeyEvent* event) {
  if (!TypesText(event)) return QLineEdit::keyReleaseEvent(event);
  if (!isReadOnly() && qApp->autoSipEnabled()) QGuiApplication::inputMethod()->show();
  QWidget::keyReleaseEvent(event);
}

void TDBGridEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  Guard([&] { grid_->FocusLeaving(reason); });
}

}  // namespace forms
