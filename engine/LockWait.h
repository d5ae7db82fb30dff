// LockWait: how a SQLite connection waits for a lock another connection holds. It sleeps
// in short slices up to its limit (OpenOptions::busyTimeoutMs), then gives up (Locked).
// Between slices it calls the lock-wait hook of the thread it runs on, so that a window
// can keep painting; a thread without a hook (a background reader) only sleeps.
//   idle -> waiting [a statement meets a lock; a wait of a few ms calls no hook]
//   waiting -> waiting [hook.waiting() after each slice, once the wait is noticeable]
//   waiting -> idle [the SQLite call that waited returns, with the lock or without:
//     hook.ended(), if waiting() was called]
#pragma once
#include <chrono>
#include <functional>

struct sqlite3;

namespace engine {

// The hook must not throw, nor use the waiting connection (SQLite forbids it from its
// busy handler); a wait on another connection inside it only sleeps.
struct LockWaitHook {
  std::function<void()> waiting;
  std::function<void()> ended;
};

// Installs the hook for waits on the calling thread; an empty hook removes it.
void SetLockWaitHook(LockWaitHook hook);

class LockWait {
 public:
  explicit LockWait(int limitMs) : limitMs_(limitMs) {}
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // Becomes the busy handler of `db`; it must outlive the connection's last call.
  void Attach(sqlite3* db);

  int limitMs() const { return limitMs_; }
  void SetLimit(int ms) { limitMs_ = ms; }

  // Called after every SQLite call that can wait (Statement): tells the hook the wait is over.
  static void Ended();

 private:
  static int Handler(void* self, int count);
  bool WaitOnce(int count);  // whether to try again

  int limitMs_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace engine
