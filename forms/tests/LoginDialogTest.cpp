// The "Database Login" dialog as opening a table on the server shows it: modal, the
// database named, the user prefilled, the password masked; a refused password shows the
// server's message and asks again; Cancel ends in "Cannot connect to database 'DB'".
// Typed into with real key events; runs on the test server (skipped without one).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/tests/support/TestDatabase.h"
#include "forms/LoginDialog.h"

namespace {

using Step = std::function<void(forms::TLoginDialog&)>;

// Holds copies, because the dialog may be gone by the time the test looks. The defaults for echo,
// modality and focus are the opposite of what the test expects, so a value that was not recorded
// fails the check.
struct Seen {
  QString title, database, user, error;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  Qt::WindowModality modality = Qt::NonModal;
  bool passwordHasFocus = false;
};

// Answers each login dialog that comes with the next step, recording what it showed.
class LoginAnswerer {
 public:
  // Opening the table blocks inside the dialog's own event loop. A timer still fires there, which
  // lets the answers come from the same thread.
  explicit LoginAnswerer(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  void Poll() {
    // The cast gives null both when no modal widget is up and when it is some other kind. Once the
    // steps have run out, a further dialog is left waiting, so a test must supply one step for
    // each dialog it expects.
    auto* dialog = qobject_cast<forms::TLoginDialog*>(QApplication::activeModalWidget());
    // Each dialog once (the next may be made where the last one was, so not by address).
    if (!dialog || dialog->property("answered").toBool() || steps_.empty()) return;
    // Marked before the step runs, because the step's input events can let the timer fire again
    // while this dialog is still up.
    dialog->setProperty("answered", true);
    Seen s;
    s.title = dialog->windowTitle();
    s.database = dialog->findChild<QLabel*>("database")->text();
    s.user = dialog->UserEdit()->text();
    if (auto* error = dialog->findChild<QLabel*>("error")) s.error = error->text();
    s.echo = dialog->PasswordEdit()->echoMode();
    s.modality = dialog->windowModality();
    // Asks the dialog for its own focus child, which does not depend on the window being active.
    s.passwordHasFocus = dialog->focusWidget() == dialog->PasswordEdit();
    seen_.push_back(s);
    // The step is copied and taken off the list before it runs: it closes the dialog, and a Poll
    // for the next one must already find the next step in front.
    Step step = steps_.front();
    steps_.erase(steps_.begin());
    step(*dialog);
  }
  std::vector<Step> steps_;
  std::vector<Seen> seen_;
  QTimer timer_;
};

// The password is captured by value, since the step runs long after this function has returned.
Step Type(const std::string& password) {
  return [password](forms::TLoginDialog& dialog) {
    QTest::keyClicks(dialog.PasswordEdit(), QString::fromStdString(password));
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
  };
}

Step Cancel() {
  return [](forms::TLoginDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  };
}

class LoginDialogTest : public engine::testing::OnServer {
 protected:
  void SetUp() override {
    OnServer::SetUp();
    // A skip in the base SetUp returns only from that function, so without a database this one has
    // to stop as well.
    if (!db) return;
    // The stream operator reads a single word, so the line end in the file does not become part of
    // the password.
    std::ifstream(std::string(std::getenv("DUOGRID_TEST_PGHOST")) + "/login-password") >> password;
    // The login role does not own the schema or the table, so it needs these grants before it can
    // open Main.
    db->Exec("", "GRANT USAGE ON SCHEMA \"" + db->schema() + "\" TO duogrid_login;"
                 "CREATE TABLE \"Main\" (\"M_Name\" varchar(30) PRIMARY KEY); INSERT INTO \"Main\" VALUES ('Ann');"
                 "GRANT SELECT, INSERT, UPDATE, DELETE ON \"Main\" TO duogrid_login");
    ::setenv("PGPASSFILE", (scratch / "no-pgpass").c_str(), 1);
    std::string alias = db->AliasSection("DB");
    // The 14 characters of "USER = duogrid" give way to the login role, and the rest of the alias
    // stays. If that text were not found, replace would throw and the test would fail here.
    alias.replace(alias.find("USER = duogrid"), 14, "USER = duogrid_login");
    std::ofstream(scratch.configFile()) << alias;
    table.SetName("tblMain");
    table.SetDatabaseName("DB");
    table.SetTableName("Main.db");
  }
  // Runs after a skipped SetUp too, where removing a variable that was not set is harmless.
  void TearDown() override { ::unsetenv("PGPASSFILE"); }
  // Turns the outcome into text: empty when the table opened, otherwise the message. Exceptions of
  // other types pass through and fail the test.
  std::string Opening() {
    try {
      table.Open();
    } catch (const data::EDatabaseError& e) {
      return e.what();
    }
    return "";
  }
  std::string password;
  data::TTable table;
};

TEST_F(LoginDialogTest, AWrongPasswordShowsTheServersMessageAndTheRightOneOpensTheTable) {
  // Must be in place before Opening(), which does not return until the dialogs have been answered.
  LoginAnswerer answers({Type("not it"), Type(password)});
  EXPECT_EQ(Opening(), "");
  // Fatal, because the checks below index both entries.
  ASSERT_EQ(answers.seen().size(), 2u);
  for (const Seen& s : answers.seen()) {
    EXPECT_EQ(s.title, "Database Login");
    EXPECT_EQ(s.database, "DB");
    EXPECT_EQ(s.user, "duogrid_login");
    EXPECT_EQ(s.echo, QLineEdit::Password);
    EXPECT_EQ(s.modality, Qt::ApplicationModal);
    EXPECT_TRUE(s.passwordHasFocus) << "the user is filled in: the password is next";
  }
  EXPECT_EQ(answers.seen()[0].error, "");
  EXPECT_TRUE(answers.seen()[1].error.contains("password authentication failed for user \"duogrid_login\""));
  // The message may name the user but must not repeat the password that was typed.
  EXPECT_FALSE(answers.seen()[1].error.contains("not it"));
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.FieldByName("M_Name")->AsString(), "Ann");
}

TEST_F(LoginDialogTest, CancelEndsInCannotConnect) {
  // The wrong password comes first, so this also shows that Cancel on the second dialog replaces
  // the server's refusal as the final error.
  LoginAnswerer answers({Type("not it"), Cancel()});
  const std::string error = Opening();
  EXPECT_EQ(error, "Cannot connect to database 'DB'");
  EXPECT_EQ(answers.seen().size(), 2u);
  EXPECT_FALSE(table.Active());
}

}  // namespace

namespace {

// What assistive technology may read of the password field: that it is one and its name,
// never what was typed (no text interface: Qt's bridge then sends no text, change or
// caret event for it either); the user name field reads as usual.
TEST(LoginDialogAccessible, ThePasswordFieldTellsNothingOfWhatIsTyped) {
  forms::TLoginDialog dialog({"DB", "anna", ""});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.PasswordEdit()->setFocus();
  QTest::keyClicks(dialog.PasswordEdit(), "s3cret");
  ASSERT_EQ(dialog.PasswordEdit()->text(), "s3cret");
  QAccessibleInterface* password = QAccessible::queryAccessibleInterface(dialog.PasswordEdit());
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->text(QAccessible::Name), "Password");
  EXPECT_EQ(password->role(), QAccessible::EditableText);
  EXPECT_TRUE(password->state().passwordEdit);
  EXPECT_EQ(password->textInterface(), nullptr);
  EXPECT_EQ(password->editableTextInterface(), nullptr);
  for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
    EXPECT_FALSE(password->text(t).contains('3')) << t;
  QAccessibleInterface* user = QAccessible::queryAccessibleInterface(dialog.UserEdit());
  ASSERT_NE(user->textInterface(), nullptr);
  EXPECT_EQ(user->textInterface()->text(0, user->textInterface()->characterCount()), "anna");
}

}  // namespace
