#include "forms/LockWaitView.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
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

bool waiting = false;
bool justWaited = false;
std::vector<Later> later;

bool Ending() { return StopSignals::Arrived() || (Application != nullptr && Application->Terminated()); }

// Whether to go on waiting.
bool Slice() {
  if (!waiting) {
    waiting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Paint, expose, the window manager's pings and close, timers; no keys, clicks or sockets.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  return !Ending();
}

void End() {
  if (!waiting) return;
  waiting = false;
  QApplication::restoreOverrideCursor();
  justWaited = true;
  QTimer::singleShot(0, [] { justWaited = false; });
  for (Later& item : std::exchange(later, {}))
    if (item.context) QTimer::singleShot(0, item.context, [work = std::move(item.work)] { Guard(work); });
}

}  // namespace

void LockWaitView::Install() { data::SetWaitHook({Slice, End}); }

void LockWaitView::Uninstall() {
  data::SetWaitHook({});
  later.clear();
}

bool LockWaitView::Waiting() { return waiting; }
bool LockWaitView::JustWaited() { return justWaited; }

void LockWaitView::AfterWait(QObject* context, std::function<void()> work) {
  later.push_back({context, std::move(work)});
}

}  // namespace forms
