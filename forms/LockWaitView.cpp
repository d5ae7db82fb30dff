#include "forms/LockWaitView.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "data/WaitHook.h"
#include "forms/Application.h"
#include "forms/StopSignals.h"

namespace forms {

namespace {

struct Later {
  QPointer<QObject> context;
  std::function<void()> work;
};

struct Kept {
  QPointer<QObject> receiver;  // a window, or the focus object a composed character goes to
  std::unique_ptr<QEvent> event;
};

bool waiting = false;
bool justWaited = false;
std::vector<Later> later;
std::deque<Kept> kept;
bool deliveryPosted = false;
int delivering = 0;          // depth of Deliver: input then goes where Qt sends it
bool spreadingWheel = false;  // a kept wheel event is being delivered

bool Ending() { return StopSignals::Arrived() || (Application != nullptr && Application->Terminated()); }

// What the window system delivers to a window that makes a control act; Qt sends it to
// the window (QWindow) first, which hands it to its widgets. Touch and tablet input that
// no control takes comes again as mouse input.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

void Deliver();

void PostDelivery() {
  if (deliveryPosted) return;
  deliveryPosted = true;
  QTimer::singleShot(0, qApp, [] {
    deliveryPosted = false;
    Deliver();
  });
}

// A wheel event that Qt sends again reaches only the widget under the pointer, where the
// window system's own goes on to its parents while they ignore it (a cell editor's to its
// grid): the parents are tried here.
void SpreadWheel(QWidget* widget, QWheelEvent* wheel) {
  QPointF position = wheel->position();
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    QWheelEvent copy(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                     wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    copy.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(w, &copy);
    if (copy.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) break;
    position += w->pos();
  }
}

// Keeps the input that reaches a window (and a character composed from a dead key, which
// the input context sends to the focus object) while a call waits, and after it until what was
// kept has been delivered; lets everything else through (a window's close among it).
class InputKeeper : public QObject {
 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (spreadingWheel && event->type() == QEvent::Wheel && receiver->isWidgetType()) {
      spreadingWheel = false;
      SpreadWheel(static_cast<QWidget*>(receiver), static_cast<QWheelEvent*>(event));
      return true;
    }
    if (!waiting && (kept.empty() || delivering > 0)) return false;
    // A composed character (a dead key's) comes from the input context straight to the focus object.
    const bool composed = event->type() == QEvent::InputMethod && receiver->isWidgetType();
    if (!receiver->isWindowType() && !composed) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // As if the focus took the key: it comes as a key press, kept, and a shortcut it
      // makes runs when that is delivered.
      event->accept();
      return true;
    }
    if (!composed && !IsInput(event->type())) return false;
    kept.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    if (!waiting) PostDelivery();
    return true;
  }
};

InputKeeper* keeper = nullptr;

// What was kept, in its order, through the window it came to, as Qt would have sent it
// (a key's shortcut, a click's focus and mouse grab). Not during a wait, nor while ending.
void Deliver() {
  if (waiting) return;  // the wait's end delivers
  ++delivering;
  while (!kept.empty() && !Ending()) {
    Kept next = std::move(kept.front());
    kept.pop_front();
    if (next.receiver.isNull()) continue;
    spreadingWheel = next.event->type() == QEvent::Wheel;
    QCoreApplication::sendEvent(next.receiver, next.event.get());
    spreadingWheel = false;
  }
  --delivering;
  if (Ending()) kept.clear();
}

// Whether to go on waiting.
bool Slice() {
  if (!waiting) {
    waiting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Paint, expose, the window manager's pings and close, timers, the input (kept); no sockets.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  return !Ending();
}

void End() {
  if (!waiting) return;
  waiting = false;
  QApplication::restoreOverrideCursor();
  justWaited = true;
  QTimer::singleShot(0, [] { justWaited = false; });
  if (!kept.empty()) PostDelivery();
  for (Later& item : std::exchange(later, {}))
    if (item.context) QTimer::singleShot(0, item.context, [work = std::move(item.work)] { Guard(work); });
}

}  // namespace

void LockWaitView::Install() {
  keeper = new InputKeeper;
  qApp->installEventFilter(keeper);
  data::SetWaitHook({Slice, End});
}

void LockWaitView::Uninstall() {
  data::SetWaitHook({});
  later.clear();
  kept.clear();
  delete keeper;  // leaves the application's filters
  keeper = nullptr;
}

bool LockWaitView::Waiting() { return waiting; }
bool LockWaitView::JustWaited() { return justWaited; }

void LockWaitView::CatchUp() {
  QCoreApplication::processEvents();
  Deliver();
}

// Work queued while no wait is on stays until the next one ends, so callers ask Waiting() first.
void LockWaitView::AfterWait(QObject* context, std::function<void()> work) {
  later.push_back({context, std::move(work)});
}

}  // namespace forms
