// A write or sync that fails on the disk (full, or an I/O error) fails the insert with
// the engine's status and leaves the file sound and without the record; once the
// fault clears, the same table goes on working.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/SqliteTable.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/FaultVfs.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace engine {
namespace {

using testing::FaultOp;
using testing::FaultVfs;
using testing::ScratchFolder;
using testing::SqlFile;
using testing::StatusOf;

// Each case runs on a new file in two stages: inserts through the engine with a fault armed for
// the middle one, then a check of the closed file through plain SQL.
TEST(Fault, AFailedInsertLeavesTheFileIntact) {
  struct Case {
    const char* what;
    FaultOp op;
    int nth;
    int code;
    bool sticky;
    Status status;
  } cases[] = {
      {"first write, disk full", FaultOp::Write, 1, SQLITE_FULL, true, Status::DiskFull},
      {"first write, I/O error", FaultOp::Write, 1, SQLITE_IOERR_WRITE, false, Status::IoError},
      {"second write, disk full", FaultOp::Write, 2, SQLITE_FULL, true, Status::DiskFull},
      {"sync, I/O error", FaultOp::Sync, 1, SQLITE_IOERR_FSYNC, false, Status::IoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    // The table is created before the fault scope begins, so these writes can't use up the nth
    // call a case counts to.
    SqlFile(scratch / "Main.db").Exec("CREATE TABLE Main(M_Name VARCHAR(30) NOT NULL PRIMARY KEY, Note TEXT)");
    {
      // The scope is declared before the table, so the table is destroyed first, while the scope
      // still exists. Both are gone before the file is reopened below.
      FaultVfs::Scope faults;
      auto table = SqliteTable::Open(scratch / "Main.db", "Main.db");
      table->Insert({"before", "x"});
      // Arming comes after the "before" insert, so that record is already stored when the fault
      // strikes.
      FaultVfs::FailNth(c.op, c.nth, c.code, c.sticky);
      EXPECT_EQ(StatusOf([&] { table->Insert({"failed", std::string(3000, 'y')}); }), c.status);
      // Shows that the fault really fired, so the status above can't come from some other failure.
      EXPECT_GE(FaultVfs::Failures(), 1);
      FaultVfs::Clear();
      // "before" is record 1 of a new table, so the failed insert would have been record 2.
      EXPECT_FALSE(table->Read(2)) << "the failed record is not visible";
      EXPECT_EQ(StatusOf([&] { table->Insert({"after", "z"}); }), Status::Ok);
    }
    SqlFile file(scratch / "Main.db");
    EXPECT_EQ(file.IntegrityCheck(), "ok");
    EXPECT_EQ(file.Rows("SELECT M_Name FROM Main ORDER BY rowid"), (std::vector<testing::Row>{{"before"}, {"after"}}));
  }
}

TEST(Fault, ShimCountsAndFailsOnlyWhatItWasAskedTo) {
  ScratchFolder scratch;
  SqlFile(scratch / "Main.db").Exec("CREATE TABLE Main(M_Name TEXT)");
  FaultVfs::Scope faults;
  auto table = SqliteTable::Open(scratch / "Main.db", "Main.db");
  // One insert comes nowhere near 1000 syncs, so the fault stays armed without firing.
  FaultVfs::FailNth(FaultOp::Sync, 1000, SQLITE_IOERR_FSYNC);
  table->Insert({"a"});
  EXPECT_GT(FaultVfs::Calls(FaultOp::Write), 0);
  EXPECT_GT(FaultVfs::Calls(FaultOp::Sync), 0) << "synchronous=FULL syncs every commit";
  EXPECT_EQ(FaultVfs::Failures(), 0);
}

}  // namespace
}  // namespace engine
