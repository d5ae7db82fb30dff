#include "engine/LockWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <thread>
#include <utility>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The first retries come soon (most locks are held for a commit's few ms), then every
// 20 ms: how often a waiting window paints.
constexpr int kSlicesMs[] = {1, 2, 5, 10, 15, 20};
constexpr milliseconds kQuiet{50};  // a wait shorter than this shows nothing

thread_local LockWaitHook tHook;
thread_local bool tHookWaiting = false;  // waiting() was called and ended() is still owed
thread_local bool tInHook = false;

// SQLite's frames are below: an exception must not unwind through them.
void Call(const std::function<void()>& f) noexcept { f(); }

}  // namespace

void SetLockWaitHook(LockWaitHook hook) { tHook = std::move(hook); }

void LockWait::Attach(sqlite3* db) { sqlite3_busy_handler(db, &Handler, this); }

int LockWait::Handler(void* self, int count) { return static_cast<LockWait*>(self)->WaitOnce(count) ? 1 : 0; }

bool LockWait::WaitOnce(int count) {
  if (count == 0) start_ = Clock::now();
  const milliseconds left = milliseconds(limitMs_) - std::chrono::duration_cast<milliseconds>(Clock::now() - start_);
  if (left <= milliseconds(0)) return false;
  const int slice = kSlicesMs[std::min<std::size_t>(count, std::size(kSlicesMs) - 1)];
  std::this_thread::sleep_for(std::min(left, milliseconds(slice)));
  if (tHook.waiting && !tInHook && Clock::now() - start_ >= kQuiet) {
    tHookWaiting = true;
    tInHook = true;
    Call(tHook.waiting);
    tInHook = false;
  }
  return true;
}

void LockWait::Ended() {
  if (!tHookWaiting || tInHook) return;
  tHookWaiting = false;
  if (tHook.ended) Call(tHook.ended);
}

}  // namespace engine
