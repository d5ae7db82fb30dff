// PgReconnect: makes a broken server connection again on a thread of its own, attempt
// after attempt with growing pauses (kPausesMs), while the thread that owns the
// connection goes on without touching it: the window browses what it holds meanwhile.
// The owner asks Made() (then takes the connection back with Keep) or TryNow (an attempt
// at once, waited for in slices that tell the waiting notice).
//   trying -> made [an attempt succeeded: the thread ends] -> kept [Keep]
//   trying -> trying [an attempt failed: the next after a pause, or at once on TryNow]
//   trying|made -> released [destroyed without Keep: `release` runs in the destructor, or
//     on the thread once the attempt under way has finished, which the program does not wait for]
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class PgReconnect {
 public:
  static constexpr int kPausesMs[] = {250, 500, 1000, 2000};  // then 2000 each time

  // One attempt, blocking: nothing when it made the connection, else why not. `release`
  // frees the connection unless it was kept; neither may use what the owner frees.
  using Attempt = std::function<std::optional<std::string>()>;
  PgReconnect(Attempt attempt, std::function<void()> release);
  ~PgReconnect();
  PgReconnect(const PgReconnect&) = delete;
  PgReconnect& operator=(const PgReconnect&) = delete;

  bool Made() const;
  void Keep();  // once made: the connection is the owner's again
  int Failures() const;           // attempts that failed so far
  std::string LastError() const;  // why the last one failed
  // An attempt now (or the one under way), waited for; whether the connection is made.
  // A waiting notice that says stop ends the wait early: false.
  bool TryNow();

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& shared);  // the thread
  std::shared_ptr<State> state_;
};

}  // namespace engine
