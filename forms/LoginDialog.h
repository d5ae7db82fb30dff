// TLoginDialog: the "Database Login" dialog, shown when opening a table finds that the
// database's server wants a password its client library cannot supply (TApplication
// installs Ask as the data layer's login hook). It shows the database's name, the user
// name prefilled, a masked password field, the server's message about a password it
// refused, and OK and Cancel; it is modal to the whole application, as every box is
// (ExecModalBox). The password leaves the dialog only as Ask's answer: its field is
// emptied as the dialog closes, and nothing else keeps it.
//   shown -> OK: the answer | Cancel, Esc or closed: nothing ("Cannot connect to database '%s'")
#pragma once
#include <QDialog>
#include <optional>

#include "data/Login.h"

class QLabel;
class QLineEdit;

namespace forms {

class TLoginDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TLoginDialog(const data::LoginRequest& request, QWidget* parent = nullptr);
  ~TLoginDialog() override;

  // Shows the dialog modally and returns what was typed; nothing when cancelled.
  static std::optional<data::LoginAnswer> Ask(const data::LoginRequest& request);

  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }

 private:
  QLineEdit* user_;
  QLineEdit* password_;
};

}  // namespace forms
