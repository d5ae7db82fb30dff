// The waiting notice: what a call that waits noticeably long (another connection's lock,
// a server's slow answer) tells the thread it runs on, the same on every driver, so that
// a window can keep painting and a program asked to end can stop the wait. A driver
// waits in short slices and calls Wait::Slice between them, and Wait::Ended once its call
// has returned. A thread without a notice (a background reader) only waits.
//   idle -> waiting [a wait passes kQuietMs: notice.waiting() after each slice]
//   waiting -> idle [the call returned, with or without what it waited for: notice.ended()]
//   waiting -> giving up [notice.waiting() returned false: the driver stops the call (a
//     lock is given up, a server's statement cancelled) and the call fails]
#pragma once
#include <chrono>
#include <functional>

namespace engine {

// Neither function may throw nor use the waiting connection; a wait on another
// connection inside waiting() only waits.
struct WaitNotice {
  std::function<bool()> waiting;  // false: stop waiting
  std::function<void()> ended;
};

// Installs the notice for waits on the calling thread; an empty notice removes it.
void SetWaitNotice(WaitNotice notice);

// One wait of one call.
class Wait {
 public:
  static constexpr int kQuietMs = 50;  // a wait shorter than this tells nothing

  Wait() : start_(std::chrono::steady_clock::now()) {}
  void Restart() { start_ = std::chrono::steady_clock::now(); }
  int ElapsedMs() const;
  // After each slice: tells the notice once the wait is noticeable; whether to go on.
  bool Slice();
  // After every call that may have waited: tells the notice the wait is over, if it was told of one.
  static void Ended();

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace engine
