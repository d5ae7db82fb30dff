#include "forms/Application.h"

#include <cxxabi.h>

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QMessageBox>
#include <QWidget>
#include <fontconfig/fontconfig.h>
#include <cstdio>
#include <memory>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "data/DatabaseError.h"
#include "data/Login.h"
#include "forms/AccessibleFactory.h"
#include "forms/ConnectionView.h"
#include "forms/LockWaitView.h"
#include "forms/LoginDialog.h"
#include "forms/ModalBox.h"
#include "forms/StopSignals.h"
#include "forms/ThrowSite.h"

// The icons are compiled into this static library; nothing else would pull them in.
static void InitFormsResources() { Q_INIT_RESOURCE(forms); }

namespace forms {

TApplication* Application = nullptr;

namespace {

// Qt's application with the last safety net: an exception that an event handler of ours
// failed to catch is handed to the handler here instead of ending the process. Reaching
// it means it already went through Qt's frames, which skip destructors: a fault to fix.
class QtApplication : public QApplication {
 public:
  QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      ++escapedToQt;
      HandleException(std::current_exception());
      return false;
    }
  }
  static inline int escapedToQt = 0;
};

// Without XDG_RUNTIME_DIR (a console login, su, a service) Qt says at start that it made a
// runtime folder of its own: nothing is wrong and nothing is the user's to do, so that one
// notice is dropped; every other message goes where it went.
QtMessageHandler qtMessages = nullptr;
void WithoutRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (qtMessages) qtMessages(type, context, message);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

std::string ExecutablePath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string DemangledName(const char* mangled) {
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : mangled;
  std::free(name);
  return result;
}

// The exception's message: what() for standard exceptions, a plain phrase otherwise.
std::string MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return "Exception of type " + (type != nullptr ? DemangledName(type->name()) : "unknown");
  }
}

bool IsAbort(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const data::EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Ends whatever holds the mouse or the keyboard, so the box gets the input.
void EndCapture() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : qt_(std::make_unique<QtApplication>(argc, argv)), title_(TitleFromPath(ExecutablePath())) {
  QApplication::setApplicationName(QString::fromStdString(title_));
  QApplication::setApplicationVersion(QStringLiteral(DUOGRID_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("duogrid"));
  QApplication::setQuitOnLastWindowClosed(false);  // only the main form's closing ends the loop
  InitFormsResources();
  InstallAccessibleFactory();
  // Read as PNG without looking for its format: that makes Qt load every image format
  // plugin (and libjpeg), which a cold start pays in reads from disk.
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QImageReader reader(QStringLiteral(":/duogrid/duogrid-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  QApplication::setWindowIcon(icon);
  stopSignals_ = std::make_unique<StopSignals>([this] { Stop(); });
  data::SetLoginHook(&TLoginDialog::Ask);  // a server that wants a password asks through the dialog
  LockWaitView::Install();
  ConnectionView::Install();
  Application = this;
}

TApplication::~TApplication() {
  // The forms go before Qt does, the last created first.
  while (!Components().empty()) delete Components().back();
  stopSignals_.reset();
  data::SetLoginHook({});
  LockWaitView::Uninstall();
  ConnectionView::Uninstall();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

int TApplication::ExceptionsPastQt() const { return QtApplication::escapedToQt; }

void TApplication::FormCreated(TForm* form) {
  if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
  running_ = true;
  if (mainForm_ != nullptr && !terminated_) {
    mainForm_->show();
    QApplication::exec();
  }
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  QApplication::quit();
}

// As closing the main window does; a box's own loop would keep the program from ending
// until someone answered it, so each open one is answered as with Esc first.
void TApplication::Stop() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible() && !dialog->close())
      dialog->reject();  // a box without an Esc answer refuses to close
  if (mainForm_ != nullptr) mainForm_->close();
  Terminate();
}

void TApplication::HandleException(std::exception_ptr e) {
  EndCapture();
  if (IsAbort(e)) return;
  // What the user did during the wait that made this call fail acts first: a box would
  // take the keys meant for the window, and keep a window closed at the wait's very end open.
  if (LockWaitView::JustWaited()) LockWaitView::CatchUp();
  if (terminated_ || StopSignals::Arrived()) {  // a failure of a call that stopped waiting as the program ends
    std::cerr << ErrorBoxText(MessageOf(e)) << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                  QString::fromStdString(ErrorBoxText(MessageOf(e))), QMessageBox::Ok);
  ExecModalBox(box);
}

std::string TApplication::ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string TApplication::TitleFromPath(const std::string& fullPath) {
  // What a 256-character buffer holds: 255 characters and the terminator.
  QString path = QString::fromStdString(fullPath).left(255);
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  name = name.left(name.indexOf(QLatin1Char('.')));  // indexOf -1: all of it
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name.toStdString();
}

void HandleException(std::exception_ptr e) {
  if (Application != nullptr) {
    Application->HandleException(e);
  } else {
    std::cerr << TApplication::ErrorBoxText(MessageOf(e)) << std::endl;
  }
}

std::string LastResortText(std::exception_ptr e) {
  std::string className = "unknown";
  try {
    std::rethrow_exception(e);
  } catch (...) {
    if (const std::type_info* type = abi::__cxa_current_exception_type())
      className = DemangledName(type->name());
  }
  const std::string message = MessageOf(e);
  const ThrowSite site = LastThrowSite();
  char head[512];
  std::snprintf(head, sizeof head, "Exception %s in module %s at %p.\n", className.c_str(),
                site.module.c_str(), reinterpret_cast<void*>(site.offset));
  const bool dot = !message.empty() && message.back() != '.';
  return head + message + (dot ? "." : "");
}

// Reading fontconfig's configuration (its XML files, a quarter of the start's work)
// overlaps Qt's own start (the platform plugin); Qt's first font finds it done. Joined
// before any font is asked for: two threads reading it at once would both do the work.
// An application that cannot be made leaves no way to show a box: the last-resort text
// then goes to stderr, with the same exit code.
int RunProgram(int& argc, char** argv, void (*body)()) {
  std::unique_ptr<TApplication> application;
  qtMessages = qInstallMessageHandler(WithoutRuntimeFolderNotice);
  try {
    const std::jthread fonts([] { FcInit(); });  // joined at the end of the block, thrown or not
    application = std::make_unique<TApplication>(argc, argv);
  } catch (...) {
    std::cerr << LastResortText(std::current_exception()) << std::endl;
    return 1;
  }
  try {
    body();
  } catch (...) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QString::fromStdString(LastResortText(std::current_exception())),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return 1;
  }
  return 0;
}

}  // namespace forms
