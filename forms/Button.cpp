#include "forms/Button.h"

#include <QKeyEvent>

#include "forms/Application.h"

namespace forms {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);  // Enter is ours, not a dialog's default button
  connect(this, &QPushButton::clicked, this, [this] { Guard([this] { Click(); }); });
}

void TButton::Click() {
  if (onClick_) onClick_(this);
}

// QPushButton clicks on Space itself; Enter and Return click only a dialog's default
// button, so they are added here for a focused button.
void TButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (isEnabled()) click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace forms
