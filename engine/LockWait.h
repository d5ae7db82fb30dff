// LockWait: how a SQLite connection waits for a lock another connection holds. It sleeps
// in short slices up to its limit (OpenOptions::busyTimeoutMs), then gives up (Locked).
// Between slices it tells the waiting notice (WaitNotice.h), so that a window can keep
// painting; when the notice says to stop, it gives up at once.
//   idle -> waiting [a statement meets a lock] -> idle [the SQLite call that waited
//   returns, with the lock or without: Statement calls Wait::Ended]
#pragma once
#include "engine/WaitNotice.h"

struct sqlite3;

namespace engine {

class LockWait {
 public:
  explicit LockWait(int limitMs) : limitMs_(limitMs) {}
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // Becomes the busy handler of `db`; it must outlive the connection's last call.
  void Attach(sqlite3* db);

  int limitMs() const { return limitMs_; }
  void SetLimit(int ms) { limitMs_ = ms; }

 private:
  static int Handler(void* self, int count);
  bool WaitOnce(int count);  // whether to try again

  int limitMs_;
  Wait wait_;
};

}  // namespace engine
