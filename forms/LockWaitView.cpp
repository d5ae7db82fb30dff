/*
 * Bridges the engine's lock-wait hook and the Qt event loop: Slice pumps a restricted set of
 * events during a wait, End closes it, and both share one flag and one queue with the public
 * calls.
 */
#include "forms/LockWaitView.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <vector>

#include "engine/LockWait.h"
#include "forms/Application.h"

namespace forms {

namespace {

struct Later {
  QPointer<QObject> context;
  std::function<void()> work;
};

bool waiting = false;
std::vector<Later> later;

void Slice() {
  // Override cursors stack, so only the first slice of a wait pushes one; End pops exactly that
  // one.
  if (!waiting) {
    waiting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Paint, expose, the window manager's pings and timers; no keys, clicks or sockets.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

void End() {
  if (!waiting) return;
  waiting = false;
  QApplication::restoreOverrideCursor();
  for (Later& item : std::exchange(later, {}))
    if (item.context) QTimer::singleShot(0, item.context, [work = std::move(item.work)] { Guard(work); });
}

}  // namespace

void LockWaitView::Install() { engine::SetLockWaitHook({Slice, End}); }

void LockWaitView::Uninstall() {
  engine::SetLockWaitHook({});
  later.clear();
}

bool LockWaitView::Waiting() { return waiting; }

// Work queued while no wait is on stays until the next one ends, so callers ask Waiting() first.
void LockWaitView::AfterWait(QObject* context, std::function<void()> work) {
  later.push_back({context, std::move(work)});
}

}  // namespace forms
