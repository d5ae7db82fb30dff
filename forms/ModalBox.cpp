#include "forms/ModalBox.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "forms/Application.h"
#include "forms/Form.h"

namespace forms {

namespace {

// Shows the box again at once when it is minimised (a window manager may offer that
// whatever the box's hints say). A click on, or activation of, a window the box blocks
// needs nothing here: Qt hands the activation on to the modal box.
class KeepShown : public QObject {
 public:
  explicit KeepShown(QDialog* box) : box_(box) { box->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == box_ && event->type() == QEvent::WindowStateChange && box_->isMinimized()) {
      // Not within the window system's own event, which would undo it straight after.
      QTimer::singleShot(0, box_, [box = box_] {
        if (box == nullptr || !box->isVisible()) return;
        box->showNormal();
        box->raise();
        box->activateWindow();
      });
    }
    return false;
  }

 private:
  QPointer<QDialog> box_;
};

QWidget* BlockedWindow(QWidget* active) {
  if (active != nullptr) return active->window();
  TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  return main != nullptr && main->isVisible() ? main : nullptr;
}

}  // namespace

int ExecModalBox(QDialog& box) {
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlags((box.windowFlags() & ~Qt::WindowMinMaxButtonsHint) | Qt::CustomizeWindowHint);
  const QPointer<QWidget> window = QApplication::activeWindow();
  const QPointer<QWidget> focus = QApplication::focusWidget();
  // Made transient before it is shown: the window system reads that only when mapping it.
  if (QWidget* blocked = BlockedWindow(window); blocked != nullptr && blocked->windowHandle() != nullptr) {
    box.setAttribute(Qt::WA_NativeWindow);
    box.windowHandle()->setTransientParent(blocked->windowHandle());
  }
  int result = 0;
  {
    KeepShown keep(&box);
    result = box.exec();
  }
  if (window) QApplication::setActiveWindow(window);
  // Coming back from another window: a grid does not take this for the focus leaving it.
  if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
  return result;
}

}  // namespace forms
