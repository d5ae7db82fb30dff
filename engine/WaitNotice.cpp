#include "engine/WaitNotice.h"

#include <utility>

namespace engine {

namespace {

thread_local WaitNotice tNotice;
thread_local bool tOwed = false;  // waiting() was called and ended() is still owed
thread_local bool tInside = false;

// Driver frames (SQLite's, libpq's) may be below: nothing may unwind through them.
bool Call(const std::function<bool()>& f) noexcept { return f(); }
void Call(const std::function<void()>& f) noexcept { f(); }

}  // namespace

void SetWaitNotice(WaitNotice notice) { tNotice = std::move(notice); }

int Wait::ElapsedMs() const {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

bool Wait::Slice() {
  if (!tNotice.waiting || tInside || ElapsedMs() < kQuietMs) return true;
  tOwed = true;
  tInside = true;
  const bool goOn = Call(tNotice.waiting);
  tInside = false;
  return goOn;
}

void Wait::Ended() {
  if (!tOwed || tInside) return;
  tOwed = false;
  if (tNotice.ended) Call(tNotice.ended);
}

}  // namespace engine
