// Making a connection again in the background: attempts follow each other with pauses
// until one succeeds; TryNow makes one at once and waits for it; the connection is
// released unless kept, and a destructor never waits for an attempt under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/PgReconnect.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

struct Attempts {
  std::atomic<int> count{0};
  std::atomic<int> succeedAt{0};  // the attempt that makes it; 0: none
  std::atomic<int> released{0};
  std::atomic<int> slowMs{0};     // how long each attempt takes
  PgReconnect::Attempt attempt() {
    return [this]() -> std::optional<std::string> {
      if (slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
      const int n = ++count;
      if (succeedAt && n >= succeedAt) return std::nullopt;
      return "refused " + std::to_string(n);
    };
  }
  std::function<void()> release() {
    return [this] { ++released; };
  }
};

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(PgReconnect, AttemptsFollowEachOtherWithPausesUntilOneMakesIt) {
  Attempts a;
  a.succeedAt = 3;
  {
    PgReconnect reconnect(a.attempt(), a.release());
    ASSERT_TRUE(WaitFor([&] { return reconnect.Failures() == 1; }, 5000)) << "the first attempt comes at once";
    EXPECT_EQ(reconnect.LastError(), "refused 1");
    EXPECT_FALSE(reconnect.Made());
    std::this_thread::sleep_for(std::chrono::milliseconds(PgReconnect::kPausesMs[0] / 2));
    EXPECT_EQ(a.count, 1) << "the second waits for its pause";
    ASSERT_TRUE(WaitFor([&] { return reconnect.Made(); }, 10000));
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(reconnect.Failures(), 2);
    reconnect.Keep();
  }
  EXPECT_EQ(a.released, 0) << "a kept connection is the owner's";
}

TEST(PgReconnect, TryNowAttemptsAtOnceAndSaysWhetherItMadeIt) {
  Attempts a;
  PgReconnect reconnect(a.attempt(), a.release());
  ASSERT_TRUE(WaitFor([&] { return reconnect.Failures() == 2; }, 5000));  // now in the longer pause
  const auto start = Clock::now();
  EXPECT_FALSE(reconnect.TryNow());
  EXPECT_EQ(a.count, 3);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(PgReconnect::kPausesMs[1])) << "not after the pause";
  a.succeedAt = 4;
  EXPECT_TRUE(reconnect.TryNow());
  EXPECT_TRUE(reconnect.Made());
}

TEST(PgReconnect, AnAbandonedConnectionIsReleasedWithoutWaitingForTheAttemptUnderWay) {
  Attempts a;
  {
    PgReconnect reconnect(a.attempt(), a.release());
    ASSERT_TRUE(WaitFor([&] { return reconnect.Failures() == 1; }, 5000));
  }
  EXPECT_EQ(a.released, 1) << "released in the destructor, during a pause";

  Attempts slow;
  slow.slowMs = 2000;
  const auto start = Clock::now();
  {
    PgReconnect reconnect(slow.attempt(), slow.release());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first attempt is under way
  }
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << "the destructor waited for the attempt";
  EXPECT_EQ(slow.released, 0);
  EXPECT_TRUE(WaitFor([&] { return slow.released == 1; }, 5000)) << "released on the thread once the attempt ended";
  EXPECT_EQ(slow.count, 1);
}

}  // namespace
}  // namespace engine
