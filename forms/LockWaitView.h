// LockWaitView: what the window does while a call waits noticeably long, on either driver
// (another's lock, a server's slow answer: data/WaitHook.h). The wait cursor shows, and
// between the engine's slices the window paints and answers the window system, sockets
// waiting until the call returns. Keys, clicks and the wheel that reach a window meanwhile
// are kept and delivered in their order once the wait is over, so nothing reaches a data
// set in the middle of its call and nothing typed is lost. A program asked to end stops
// the wait at once (the call fails, a server's statement is cancelled): a stop signal, or
// its window closed, which passes while the input is kept. Work that could use a
// connection (TChangeWatch's tick, the grid's bar and layout) asks Waiting() and skips
// its turn, or runs once the wait is over (AfterWait).
//   idle -> waiting [the engine's first slice: the wait cursor] -> idle [the call
//   returned: the cursor as before; the input kept and the AfterWait work posted to the
//   event loop, input that comes before they are delivered kept behind them]
#pragma once
#include <QObject>
#include <functional>

namespace forms {

class LockWaitView {
 public:
  static void Install();    // on the GUI thread, once the QApplication exists
  static void Uninstall();  // before it goes
  static bool Waiting();
  // A wait ended and the event loop has not been idle since: what the user did meanwhile
  // may not have acted yet.
  static bool JustWaited();
  // What the user did during the wait acts now, in its order (a window closed at its very
  // end included): before a box could take the focus from the window it was meant for.
  static void CatchUp();
  // Runs `work` from the event loop once the wait is over, unless `context` is gone first;
  // what it throws goes to the error box.
  static void AfterWait(QObject* context, std::function<void()> work);
};

}  // namespace forms
