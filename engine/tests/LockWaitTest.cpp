// A statement that meets another connection's lock: it waits telling the thread's waiting
// notice between slices and ends it once, gives up with the same message as ever (at once
// when the notice says to stop), and goes through once the lock clears during the wait.
// Waits on a thread without a notice, and a wait inside the notice itself, only sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "engine/EngineError.h"
#include "engine/LockWait.h"
#include "engine/SqliteTable.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace engine {
namespace {

using testing::ScratchFolder;
using testing::SqlFile;
using testing::StatusOf;

constexpr int kForEver = 24 * 3600 * 1000;  // ms: a limit no test reaches

class LockWaitTest : public ::testing::Test {
 protected:
  LockWaitTest() {
    holder.Exec("CREATE TABLE Main(M_Name TEXT)");
    table = SqliteTable::Open(scratch / "Main.db", "Main.db");  // waiting as long as a table does
    holder.Exec("BEGIN EXCLUSIVE; INSERT INTO Main VALUES ('held')");
    SetWaitNotice({[this] { return Waiting(); }, [this] { ++ended; }});
  }
  ~LockWaitTest() override { SetWaitNotice({}); }

  bool Waiting() {
    ++waiting;
    if (onWaiting) onWaiting();
    return !stop;
  }

  ScratchFolder scratch;
  SqlFile holder{scratch / "Main.db"};
  std::unique_ptr<SqliteTable> table;
  int waiting = 0;
  int ended = 0;
  std::function<void()> onWaiting;
  bool stop = false;
};

TEST_F(LockWaitTest, AWaitCallsTheHookBetweenSlicesThenGivesUpWithTheEnginesMessage) {
  try {
    table->Insert({"Bob"});
    FAIL() << "the insert went through a held lock";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.status(), Status::Locked);
    EXPECT_EQ(e.message(), "Table is busy: another process holds its lock");
  }
  EXPECT_GT(waiting, 1) << "the hook runs between slices, not once";
  EXPECT_EQ(ended, 1) << "told once that the wait is over";
  holder.Exec("COMMIT");
  EXPECT_EQ(holder.Rows("SELECT M_Name FROM Main"), std::vector<testing::Row>{{"held"}}) << "nothing written";
}

TEST_F(LockWaitTest, ALockClearedDuringTheWaitLetsTheStatementThrough) {
  table = SqliteTable::Open(scratch / "Main.db", "Main.db", {.busyTimeoutMs = kForEver});
  onWaiting = [&] {
    if (waiting == 3) holder.Exec("COMMIT");  // another connection: the hook may use it
  };
  EXPECT_EQ(table->Insert({"Bob"}).values, Values{"Bob"});
  EXPECT_EQ(waiting, 3);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(holder.Rows("SELECT M_Name FROM Main ORDER BY M_Name"), (std::vector<testing::Row>{{"Bob"}, {"held"}}));
}

TEST_F(LockWaitTest, ANoticeThatSaysStopEndsTheWaitAtOnce) {
  table = SqliteTable::Open(scratch / "Main.db", "Main.db", {.busyTimeoutMs = kForEver});
  onWaiting = [&] { stop = waiting == 2; };
  EXPECT_EQ(StatusOf([&] { table->Insert({"Bob"}); }), Status::Locked);
  EXPECT_EQ(waiting, 2) << "no slice after the notice said stop";
  EXPECT_EQ(ended, 1);
}

TEST_F(LockWaitTest, AWaitOnAThreadWithoutAHookOrInsideTheHookOnlySleeps) {
  Status inThread = Status::Ok;
  std::thread([&] {
    auto other = SqliteTable::Open(scratch / "Main.db", "Main.db", {.busyTimeoutMs = 100});
    inThread = StatusOf([&] { other->Insert({"Bob"}); });
  }).join();
  EXPECT_EQ(inThread, Status::Locked);
  EXPECT_EQ(waiting, 0) << "a background connection called the window's hook";

  // Inside the hook, on a connection of its own: no second hook call, no end told early.
  auto inner = SqliteTable::Open(scratch / "Main.db", "Main.db", {.busyTimeoutMs = 100});
  int depth = 0, deepest = 0, endedInside = -1;
  Status innerStatus = Status::Ok;
  onWaiting = [&] {
    deepest = std::max(deepest, ++depth);
    if (waiting == 2) {
      innerStatus = StatusOf([&] { inner->Insert({"Carl"}); });
      endedInside = ended;
    }
    --depth;
  };
  EXPECT_EQ(StatusOf([&] { table->Insert({"Bob"}); }), Status::Locked);
  EXPECT_EQ(innerStatus, Status::Locked);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(endedInside, 0);
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace engine
