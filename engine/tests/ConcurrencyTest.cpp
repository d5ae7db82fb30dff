// Two processes on one table: another process writes while this one holds a cursor
// (which keeps no read open between calls, so the writer even checkpoints the WAL
// back into the file), and records acknowledged by a writer killed at random moments
// are all there afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "engine/Cursor.h"
#include "engine/SqliteTable.h"
#include "engine/tests/support/ChildProcess.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "engine/tests/support/RowIds.h"

namespace engine {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using testing::RunInChild;
using testing::ScratchFolder;
using testing::SqlFile;

TEST(Concurrency, AnotherProcessWritesWhileACursorIsHeld) {
  ScratchFolder scratch;
  SqlFile(scratch / "Child.db")
      .Exec("CREATE TABLE Child(C_Name VARCHAR(30), C_Info VARCHAR(80));"
            "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
            " INSERT INTO Child SELECT 'm', 'line ' || i FROM n");
  auto table = SqliteTable::Open(scratch / "Child.db", "Child.db");
  auto cursor = table->OpenCursor("indC_Name");
  cursor->SetRange(Range{{"M"}, {"M"}});
  auto page = cursor->First(10);
  ASSERT_EQ(page.size(), 10u);
  // A read that ends at a range's end, before SQLite ran out of rows, must be closed too.
  SqlFile(scratch / "Child.db").Exec("INSERT INTO Child VALUES ('a', 'before m'), ('z', 'after m')");
  auto ranged = table->OpenCursor("indC_Name");
  ranged->SetRange(Range{{"a"}, {"b"}});
  ASSERT_EQ(ranged->Last(5).size(), 1u);
  ASSERT_EQ(ranged->First(5).size(), 1u);
  Record mine = table->Insert({"m", "mine"});

  // The writer's check, run first against a read deliberately left open to show it can fail.
  auto checkpointed = [&] {
    SqlFile raw(scratch / "Child.db");
    raw.Exec("PRAGMA busy_timeout = 0");
    return raw.Rows("PRAGMA wal_checkpoint(TRUNCATE)")[0][0] == "0";
  };
  {
    SqlFile reader(scratch / "Child.db");
    reader.Exec("BEGIN; SELECT count(*) FROM Child;");
    EXPECT_EQ(RunInChild([&] { return checkpointed() ? 0 : 2; }), 2);
  }

  int status = RunInChild([&] {
    auto other = SqliteTable::Open(scratch / "Child.db", "Child.db");
    for (int i = 0; i < 20; ++i) other->Insert({"M", "theirs " + std::to_string(i)});
    auto record = other->Read(NumberOf(page[3]));
    if (!record) return 1;
    other->Delete(*record);
    return checkpointed() ? 0 : 2;
  });
  ASSERT_EQ(status, 0) << "1: record not found, 2: a read was left open, >=99: the child failed";

  auto rest = cursor->After(page.back(), 100);
  EXPECT_EQ(rest.size(), 40u + 1 + 20);
  EXPECT_EQ(rest.back().values[1], "theirs 19");
  EXPECT_FALSE(cursor->Refind(page[3]));
  EXPECT_EQ(cursor->Refind(mine), mine);
  EXPECT_EQ(cursor->First(10).size(), 10u);
  EXPECT_EQ(NumberOf(cursor->First(10)[3]), NumberOf(page[4]));
}

TEST(Concurrency, TheChangeCounterMovesForAnotherConnectionsCommitsOnly) {
  ScratchFolder scratch;
  SqlFile other(scratch / "Main.db");
  other.Exec("CREATE TABLE Main(M_Name TEXT)");
  auto table = SqliteTable::Open(scratch / "Main.db", "Main.db");
  const std::int64_t start = table->ChangeCounter();
  table->Insert({"mine"});
  EXPECT_EQ(table->ChangeCounter(), start) << "the table's own write";
  other.Exec("BEGIN; INSERT INTO Main VALUES('theirs')");
  EXPECT_EQ(table->ChangeCounter(), start) << "not committed yet";
  other.Exec("COMMIT");
  const std::int64_t committed = table->ChangeCounter();
  EXPECT_NE(committed, start);
  EXPECT_EQ(table->ChangeCounter(), committed) << "nothing since";
}

// A file in rollback mode (one the engine opened read-only stays so) locked exclusively
// blocks every reader. Asking must not wait for it: the lock is held by this very thread,
// so a wait would never end.
TEST(Concurrency, AskingTheChangeCounterNeverWaitsForALock) {
  ScratchFolder scratch;
  SqlFile holder(scratch / "Main.db");
  holder.Exec("CREATE TABLE Main(M_Name TEXT)");
  auto table = SqliteTable::Open(scratch / "Main.db", "Main.db", {.readOnly = true, .busyTimeoutMs = 24 * 3600 * 1000});
  const std::int64_t start = table->ChangeCounter();
  holder.Exec("BEGIN EXCLUSIVE; INSERT INTO Main VALUES('held')");
  EXPECT_EQ(table->ChangeCounter(), start) << "the number last read while locked";
  holder.Exec("COMMIT");
  EXPECT_NE(table->ChangeCounter(), start);
}

TEST(Concurrency, EveryAcknowledgedInsertSurvivesAKill) {
  ScratchFolder scratch;
  SqlFile(scratch / "Main.db").Exec("CREATE TABLE Main(M_Name VARCHAR(30) NOT NULL PRIMARY KEY, Note TEXT)");
  std::mt19937 random(7);
  std::set<std::int64_t> acknowledged;
  for (int round = 0; round < 5; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      try {
        auto table = SqliteTable::Open(scratch / "Main.db", "Main.db");
        for (int i = 0;; ++i) {
          Record r = table->Insert({"r" + std::to_string(round) + "-" + std::to_string(i), std::string(200, 'x')});
          const std::int64_t id = NumberOf(r);
          if (::write(fds[1], &id, sizeof id) != sizeof id) ::_exit(2);
        }
      } catch (...) {
        ::_exit(1);
      }
    }
    ::close(fds[1]);
    // Wait for a random number of acknowledgements, then kill the writer mid-flight.
    std::int64_t rowid = 0;
    int wanted = 20 + static_cast<int>(random() % 200);
    for (int got = 0; got < wanted && ::read(fds[0], &rowid, sizeof rowid) == sizeof rowid; ++got)
      acknowledged.insert(rowid);
    ::kill(child, SIGKILL);
    while (::read(fds[0], &rowid, sizeof rowid) == sizeof rowid) acknowledged.insert(rowid);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
  }
  SqlFile file(scratch / "Main.db");
  EXPECT_EQ(file.IntegrityCheck(), "ok");
  std::set<std::int64_t> present;
  for (const auto& row : file.Rows("SELECT rowid FROM Main")) present.insert(std::stoll(*row[0]));
  ASSERT_GE(acknowledged.size(), 100u);
  for (auto id : acknowledged) EXPECT_TRUE(present.count(id)) << "acknowledged record " << id << " lost";
}

}  // namespace
}  // namespace engine
