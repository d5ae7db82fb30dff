// The grid's cell editor: which keys stay in the text and which go to the grid.
#include "forms/DBGridEditor.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <functional>

#include "forms/Application.h"
#include "forms/DBGrid.h"

namespace forms {

TDBGridEditor::TDBGridEditor(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  setFrame(false);
  // Opaque: a repaint of the editor (each typed character) repaints none of the grid's cells under it.
  setAutoFillBackground(true);
  hide();
  // Made before the grid's own connection: the grid sees the text already cut.
  connect(this, &QLineEdit::textEdited, this, [this] { CutToLimit(); });
  // textEdited comes before textChanged: CutToLimit sees the text from before the edit.
  connect(this, &QLineEdit::textChanged, this, [this] { before_ = text(); });
}

void TDBGridEditor::SetCharacterLimit(int characters) {
  characterLimit_ = characters;
  // QLineEdit counts UTF-16 units, and cuts between the two halves of a pair: its limit is
  // only the outer bound, two units a character; CutToLimit keeps to the characters.
  setMaxLength(characters > 0 ? 2 * characters : 32767);
}

namespace {

qsizetype Characters(QStringView text) { return text.toUcs4().size(); }

// The last grapheme-cluster boundary of `text` in [from, to] such that [from, at) holds
// at most `budget` characters; `from` when there is none beyond it.
qsizetype LastFittingBoundary(const QString& text, qsizetype from, qsizetype to, qsizetype budget) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(from);
  qsizetype fits = from;
  for (qsizetype at = finder.toNextBoundary(); at != -1 && at <= to; at = finder.toNextBoundary()) {
    budget -= Characters(QStringView(text).mid(fits, at - fits));
    if (budget < 0) break;
    fits = at;
  }
  return fits;
}

}  // namespace

qsizetype TDBGridEditor::FittingStart(const QString& text, int characters) {
  return LastFittingBoundary(text, 0, text.size(), characters);
}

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
  const qsizetype budget = characterLimit_ - Characters(QStringView(now).left(head)) - Characters(tail);
  const qsizetype keep = LastFittingBoundary(now, head, caret, budget);
  QString cut = now.left(keep) + now.mid(caret);
  if (Characters(cut) > characterLimit_) cut.truncate(FittingStart(cut, characterLimit_));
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

bool TDBGridEditor::event(QEvent* event) {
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

void TDBGridEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  Guard([&] { grid_->FocusLeaving(reason); });
}

}  // namespace forms
