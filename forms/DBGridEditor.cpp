// The grid's cell editor: which keys stay in the text and which go to the grid.
#include "forms/DBGridEditor.h"

#include <QKeyEvent>
#include <algorithm>
#include <functional>

#include "forms/Application.h"
#include "forms/DBGrid.h"

namespace forms {

TDBGridEditor::TDBGridEditor(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  setFrame(false);
  hide();
  // Made before the grid's own connection: the grid sees the text already cut.
  connect(this, &QLineEdit::textEdited, this, [this] { CutToLimit(); });
}

void TDBGridEditor::SetCharacterLimit(int characters) {
  characterLimit_ = characters;
  // QLineEdit counts UTF-16 units, and cuts between the two halves of a pair: its limit is
  // only the outer bound, two units a character; CutToLimit keeps to the characters.
  setMaxLength(characters > 0 ? 2 * characters : 32767);
}

// Drops the characters over the limit, the last typed ones first (those just before the
// caret), as QLineEdit does for its own limit; never half of a surrogate pair.
void TDBGridEditor::CutToLimit() {
  if (characterLimit_ <= 0) return;
  const QString current = text();
  int excess = static_cast<int>(current.toUcs4().size()) - characterLimit_;
  if (excess <= 0) return;
  // The length of the character that ends at `at` in `s`.
  const auto characterBefore = [](const QString& s, qsizetype at) {
    return at >= 2 && s[at - 1].isLowSurrogate() && s[at - 2].isHighSurrogate() ? 2 : 1;
  };
  qsizetype end = cursorPosition();
  qsizetype start = end;
  while (excess > 0 && start > 0) {
    start -= characterBefore(current, start);
    --excess;
  }
  QString cut = current.left(start) + current.mid(end);
  const qsizetype caret = start;
  while (excess > 0) {  // the caret was too near the start: the rest goes from the end
    cut.chop(characterBefore(cut, cut.size()));
    --excess;
  }
  setText(cut);
  setCursorPosition(static_cast<int>(std::min(caret, cut.size())));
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
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Delete:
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
