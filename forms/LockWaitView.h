// LockWaitView: what the window does while a call waits noticeably long, on either driver
// (another's lock, a server's slow answer: data/WaitHook.h). The wait cursor shows, and
// between the engine's slices the window paints and answers the window system; user
// input and sockets wait until the call returns, so nothing reaches a data set in the
// middle of its call. A program asked to end meanwhile stops the wait: a stop signal at
// once (the call fails, a server's statement is cancelled); a closed window, which the
// window system queues with the input, once the wait is over and before any error box. Work that could use a
// connection (TChangeWatch's tick, the grid's bar and layout) asks Waiting() and skips
// its turn, or runs once the wait is over (AfterWait).
//   idle -> waiting [the engine's first slice: the wait cursor] -> idle [the call
//   returned: the cursor as before, the AfterWait work posted to the event loop]
#pragma once
#include <QObject>
#include <functional>

namespace forms {

class LockWaitView {
 public:
  static void Install();    // on the GUI thread, once the QApplication exists
  static void Uninstall();  // before it goes
  static bool Waiting();
  // A wait ended and the event loop has not been idle since: what the user asked meanwhile
  // (keys, clicks, closing the window) is still queued.
  static bool JustWaited();
  // Runs `work` from the event loop once the wait is over, unless `context` is gone first;
  // what it throws goes to the error box.
  static void AfterWait(QObject* context, std::function<void()> work);
};

}  // namespace forms
