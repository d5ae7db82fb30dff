/*
 * The owner and the thread meet in one State, whose mutex guards the flags, the failure count and
 * the error text. One condition variable wakes both ways: the owner cuts a pause short, and the
 * thread tells TryNow that an attempt ended. Run drops the mutex while an attempt blocks, so Made,
 * Failures and LastError need not wait for it. The destructor reads `attempting` under the same
 * mutex to settle which side calls `release`.
 */
#include "engine/PgReconnect.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/WaitNotice.h"

namespace engine {

// Shared with the thread, which may outlive the object by one attempt.
struct PgReconnect::State {
  Attempt attempt;
  std::function<void()> release;
  std::mutex mutex;
  std::condition_variable changed;
  bool made = false, kept = false, attempting = false, now = false, abandoned = false;
  int failures = 0;
  std::string error;
  std::thread thread;
};

PgReconnect::PgReconnect(Attempt attempt, std::function<void()> release) : state_(std::make_shared<State>()) {
  state_->attempt = std::move(attempt);
  state_->release = std::move(release);
  // Started last, since Run calls `attempt` at once and both callbacks must be in place.
  state_->thread = std::thread([shared = state_] { Run(shared); });
}

PgReconnect::~PgReconnect() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->abandoned = true;
  if (state_->attempting) {  // a connect may take its whole timeout: the program does not wait for it
    state_->thread.detach();
    return;
  }
  state_->changed.notify_all();
  // Run needs the mutex to leave its pause, so joining with it held would never end.
  lock.unlock();
  state_->thread.join();
  if (!state_->kept) state_->release();
}

void PgReconnect::Keep() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Called before an attempt succeeded, this leaves `kept` false and the destructor still
  // releases.
  state_->kept = state_->made;
}

bool PgReconnect::Made() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->made;
}

int PgReconnect::Failures() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->failures;
}

std::string PgReconnect::LastError() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->error;
}

bool PgReconnect::TryNow() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const int before = state_->failures;
  state_->now = true;
  state_->changed.notify_all();
  Wait wait;
  // An attempt that ends either sets `made` or raises `failures` above `before`, so one finished
  // attempt ends the loop.
  while (!state_->made && state_->failures == before) {
    state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    // Slice runs without the mutex, so the thread can record its result meanwhile.
    lock.unlock();
    const bool goOn = wait.Slice();
    lock.lock();
    if (!goOn) break;
  }
  Wait::Ended();
  return state_->made;
}

void PgReconnect::Run(const std::shared_ptr<State>& shared) {
  State& s = *shared;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    if (s.abandoned) return;  // the destructor joins and releases
    s.attempting = true;
    s.now = false;
    lock.unlock();
    std::optional<std::string> error = s.attempt();
    lock.lock();
    s.attempting = false;
    if (!error) s.made = true;
    else {
      ++s.failures;
      s.error = std::move(*error);
    }
    s.changed.notify_all();
    if (s.abandoned) {  // detached by the destructor during the attempt
      lock.unlock();
      s.release();
      return;
    }
    if (s.made) return;
    // The first failure gives index 0, 250 ms; the fourth and later ones stay at index 3, 2000 ms.
    const int pause =
        kPausesMs[std::min<std::size_t>(static_cast<std::size_t>(s.failures) - 1, std::size(kPausesMs) - 1)];
    s.changed.wait_for(lock, std::chrono::milliseconds(pause), [&s] { return s.now || s.abandoned; });
  }
}

}  // namespace engine
