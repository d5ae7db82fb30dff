/*
 * Asks for a database user name and password in a modal box. Ask builds the dialog from the
 * request, runs it through ExecModalBox and makes an answer from the two fields only if it was
 * accepted.
 */
#include "forms/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/ModalBox.h"
#include "forms/PasswordEdit.h"

namespace forms {

namespace {

QLabel* Label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

// The focus starts in the first field still to fill: with a prefilled user name that is the
// password, with an empty one the user name.
TLoginDialog::TLoginDialog(const data::LoginRequest& request, QWidget* parent)
    : QDialog(parent), user_(new QLineEdit(this)), password_(new TPasswordEdit(this)) {
  setWindowTitle("Database Login");
  setObjectName("LoginDialog");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  QLabel* database = Label(QString::fromStdString(request.database), this);
  database->setObjectName("database");
  form->addRow("Database:", database);
  user_->setObjectName("user");
  user_->setText(QString::fromStdString(request.user));
  // addRow makes the field its label's buddy, so Alt+U moves the focus here.
  form->addRow("&User Name:", user_);
  password_->setObjectName("password");
  form->addRow("&Password:", password_);
  layout->addLayout(form);
  if (!request.error.empty()) {  // a refused password: the server's own words, to try again
    QLabel* error = Label(QString::fromStdString(request.error), this);
    error->setObjectName("error");
    error->setWordWrap(true);
    layout->addWidget(error);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  (request.user.empty() ? user_ : password_)->setFocus(Qt::OtherFocusReason);
}

// Empties the field even when Ask is left by an exception before its own clear.
TLoginDialog::~TLoginDialog() { password_->clear(); }

std::optional<data::LoginAnswer> TLoginDialog::Ask(const data::LoginRequest& request) {
  TLoginDialog dialog(request);
  const bool ok = ExecModalBox(dialog) == QDialog::Accepted;
  QString password = dialog.password_->text();
  dialog.password_->clear();
  std::optional<data::LoginAnswer> answer;
  // OK with empty fields still gives an answer, of empty strings; only a dialog that was not
  // accepted gives nullopt.
  if (ok) answer = data::LoginAnswer{dialog.user_->text().toStdString(), password.toStdString()};
  password.fill(QChar(0));  // our copy of the text goes blank before it is freed
  return answer;
}

}  // namespace forms
