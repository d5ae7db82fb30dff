// A tiny program on the application shell, for ProgramTest. Its first argument picks
// how its one form behaves; every message box it shows is read by a watcher, printed to
// stdout as "box: <title> | <text>" (line breaks as \n) and answered, so it never waits
// (but in "box-then-signal", whose box waits for the signal the test sends). In
// "wait-then-signal" and "wait-then-close" it waits as a driver does for a lock (in
// slices, telling the waiting notice), and is asked to end meanwhile. In "login" it shows
// the "Database Login" dialog and says whether it was answered.
#include <sys/syscall.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "data/DatabaseError.h"
#include "data/WaitHook.h"
#include "forms/Application.h"
#include "forms/LoginDialog.h"
#include "forms/ModalBox.h"
#include "support/ModalBoxWatcher.h"

namespace shell {

class EWindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* mode = "";

class TShellForm : public forms::TForm {
  Q_OBJECT
 public:
  explicit TShellForm(data::TComponent* Owner) : forms::TForm(Owner) {
    if (std::strcmp(mode, "throw-in-constructor") == 0) throw EWindowError("Cannot build the window");
    if (std::strcmp(mode, "throw-with-full-stop") == 0) throw EWindowError("Cannot build the window.");
    setProperty("OnCreate", "FormCreate");
  }

 public slots:
  void FormCreate(QObject*) {
    std::cout << "create" << std::endl;
    if (std::strcmp(mode, "fail-in-create") == 0) throw data::EDatabaseError("tblMain: Cannot open");
    if (std::strcmp(mode, "terminate-in-create") == 0) forms::Application->Terminate();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    forms::TForm::showEvent(event);
    std::cout << "shown" << std::endl;
    if (std::strcmp(mode, "wait-for-signal") == 0) return;  // the test sends one
    if (std::strcmp(mode, "login") == 0) {  // the login dialog, for a screen reader's test
      QTimer::singleShot(0, this, [this] {
        const auto answer = forms::TLoginDialog::Ask({"DB", "anna", ""});
        std::cout << (answer ? "login answered" : "login cancelled") << std::endl;
        close();
      });
      return;
    }
    if (std::strcmp(mode, "box-then-signal") == 0) {
      QTimer::singleShot(0, this, [] {  // a box nobody answers; the test sends a signal
        QMessageBox box(QMessageBox::Question, "Shell", "Waiting", QMessageBox::Ok | QMessageBox::Cancel);
        QTimer::singleShot(0, [] { std::cout << "box up" << std::endl; });
        const int result = forms::ExecModalBox(box);
        std::cout << "box closed: " << (result == QMessageBox::Cancel ? "cancel" : "other") << std::endl;
      });
      return;
    }
    if (std::strcmp(mode, "wait-then-signal") == 0 || std::strcmp(mode, "wait-then-close") == 0) {
      if (std::strcmp(mode, "wait-then-close") == 0) QTimer::singleShot(200, this, [this] { close(); });
      QTimer::singleShot(0, this, [] { forms::Guard(WaitAsADriverDoes); });
      return;
    }
    QTimer::singleShot(0, this, [this] { close(); });  // as the close box would
  }

  // A lock that never clears within the test's time: only the program's end stops the wait.
  static void WaitAsADriverDoes() {
    std::cout << "waiting" << std::endl;
    engine::Wait wait;
    bool stopped = false;
    while (!stopped && wait.ElapsedMs() < 30000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stopped = !wait.Slice();
    }
    engine::Wait::Ended();
    std::cout << (stopped ? "wait stopped" : "wait ran out") << std::endl;
    throw data::EDatabaseError("Table is busy: another process holds its lock");  // as the call that waited fails
  }
};

TShellForm* ShellForm = nullptr;

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Lives to the end of the process: the last-resort box comes after Body has left.
forms::testing::ModalBoxWatcher* boxes = nullptr;

void Body() {
  if (std::strcmp(mode, "box-then-signal") != 0) boxes = new forms::testing::ModalBoxWatcher;
  if (boxes) {
    boxes->SetOnShown([](QMessageBox*, const forms::testing::ModalBox& box) {
      std::cout << "box: " << box.title << " | " << Escaped(box.text) << std::endl;
    });
  }
  forms::Application->Initialize();
  try {
    forms::Application->CreateForm(ShellForm);
  } catch (...) {
    std::cout << (ShellForm == nullptr ? "reference reset" : "reference kept") << std::endl;
    throw;
  }
  forms::Application->Run();
  std::cout << "loop left" << std::endl;
}

}  // namespace shell

// In "no-signal-pipe" the process cannot make pipes (as when it has no file descriptor
// left), so the application, which needs one for the stop signals, cannot be made.
extern "C" int pipe2(int fds[2], int flags) noexcept {
  if (std::strcmp(shell::mode, "no-signal-pipe") == 0) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_pipe2, fds, flags));
}

int main(int argc, char** argv) {
  if (argc > 1) shell::mode = argv[1];
  const int code = forms::RunProgram(argc, argv, shell::Body);
  std::cout << "exit " << code << std::endl;
  return code;
}

#include "ShellProgram.moc"
