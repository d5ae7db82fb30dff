/*
 * Constructs the one-line edit; its editing behaviour is QLineEdit's own.
 */
#include "forms/Edit.h"

namespace forms {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

}  // namespace forms
