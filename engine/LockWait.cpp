#include "engine/LockWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <thread>

namespace engine {

namespace {

// The first retries come soon (most locks are held for a commit's few ms), then every
// 20 ms: how often a waiting window paints.
constexpr int kSlicesMs[] = {1, 2, 5, 10, 15, 20};

}  // namespace

void LockWait::Attach(sqlite3* db) { sqlite3_busy_handler(db, &Handler, this); }

int LockWait::Handler(void* self, int count) { return static_cast<LockWait*>(self)->WaitOnce(count) ? 1 : 0; }

bool LockWait::WaitOnce(int count) {
  if (count == 0) wait_.Restart();
  const int left = limitMs_ - wait_.ElapsedMs();
  if (left <= 0) return false;
  const int slice = kSlicesMs[std::min<std::size_t>(count, std::size(kSlicesMs) - 1)];
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, slice)));
  return wait_.Slice();
}

}  // namespace engine
