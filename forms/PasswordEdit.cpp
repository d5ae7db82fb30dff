/*
 * Masks the typed text and tells input methods to treat it as sensitive, without prediction.
 */
#include "forms/PasswordEdit.h"

namespace forms {

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  setAccessibleName(QStringLiteral("Password"));
}

}  // namespace forms
