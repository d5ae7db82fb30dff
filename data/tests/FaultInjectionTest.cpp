// Faults injected around every kind of post, through the data layer: the VFS shim fails
// the Nth write, sync or truncate of the post with a full disk (which stays full) or an
// I/O error, for N = 1, 2, ... until the post no longer meets the fault. Each failed
// post gives the engine's message, keeps the change pending with its values (a delete:
// the record still current), and leaves the file as it was; once the fault is gone the
// same post goes through. Prints what it injected. (A post in WAL mode truncates no
// file, so the truncate faults find nothing to fail: their count shows it.)
#include <sqlite3.h>

#include <iostream>
#include <map>

#include "data/tests/Fixture.h"
#include "engine/tests/support/FaultVfs.h"

namespace data::testing {
namespace {

using engine::testing::FaultOp;
using engine::testing::FaultVfs;
using S = TDataSetState;

const std::string kLongNote(3000, 'n');  // over a page: the post writes several

struct Action {
  const char* name;
  std::function<void(TTable&)> start;   // the change, up to the post
  std::function<void(TTable&)> finish;  // the post (or the delete)
  S pendingState;
  std::vector<Row> after;               // the table once it went through
};

struct Fault {
  const char* name;
  FaultOp op;
  int code;
  bool sticky;
  const char* message;
};

class FaultInjectionTest : public DataTest {
 public:
  void MakeFile() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(folder / (std::string("Main.db") + suffix));
    Exec("Main.db",
         "CREATE TABLE Main(M_Name VARCHAR(30) NOT NULL PRIMARY KEY, Note VARCHAR(8000));"
         "INSERT INTO Main VALUES('a', 'first'), ('b', '" + kLongNote + "'), ('c', 'third')");
  }
  std::vector<Row> Stored() { return Rows("Main.db", "SELECT M_Name, Note FROM Main ORDER BY rowid"); }
  std::string Integrity() { return engine::testing::SqlFile(folder / "Main.db").IntegrityCheck(); }
};

void GoToB(TTable& t) {
  t.First();
  t.MoveBy(1);
}

TEST_F(FaultInjectionTest, EveryFailingWriteSyncAndTruncateOfAPostLeavesItPendingAndTheFileAsItWas) {
  const std::vector<Row> before = {{"a", "first"}, {"b", kLongNote}, {"c", "third"}};
  const std::string newNote(5000, 'u');
  const Action actions[] = {
      {"insert",
       [&](TTable& t) {
         t.Append();
         t.FieldByName("M_Name")->SetAsString("d");
         t.FieldByName("Note")->SetAsString(newNote);
       },
       [](TTable& t) { t.Post(); }, S::dsInsert, {{"a", "first"}, {"b", kLongNote}, {"c", "third"}, {"d", newNote}}},
      {"update",
       [&](TTable& t) {
         GoToB(t);
         t.FieldByName("Note")->SetAsString(newNote);
       },
       [](TTable& t) { t.Post(); }, S::dsEdit, {{"a", "first"}, {"b", newNote}, {"c", "third"}}},
      {"delete", GoToB, [](TTable& t) { t.Delete(); }, S::dsBrowse, {{"a", "first"}, {"c", "third"}}},
  };
  const Fault faults[] = {
      {"write, disk full", FaultOp::Write, SQLITE_FULL, true, "The disk is full"},
      {"write, I/O error", FaultOp::Write, SQLITE_IOERR_WRITE, false, "Cannot read or write the table's file"},
      {"sync, disk full", FaultOp::Sync, SQLITE_FULL, true, "The disk is full"},
      {"sync, I/O error", FaultOp::Sync, SQLITE_IOERR_FSYNC, false, "Cannot read or write the table's file"},
      {"truncate, disk full", FaultOp::Truncate, SQLITE_FULL, true, "The disk is full"},
      {"truncate, I/O error", FaultOp::Truncate, SQLITE_IOERR_TRUNCATE, false, "Cannot read or write the table's file"},
  };
  int posts = 0, refused = 0, absorbed = 0;
  std::map<std::string, int> failedBy;  // the failed posts by the kind of call that failed
  for (const Action& action : actions) {
    for (const Fault& fault : faults) {
      for (int n = 1; n <= 100; ++n) {
        SCOPED_TRACE(std::string(action.name) + ", " + fault.name + ", call " + std::to_string(n));
        MakeFile();
        bool fired = false;
        {
          FaultVfs::Scope shim;
          auto table = MakeTable("tblMain", "Main.db");
          table->Open();
          action.start(*table);
          const std::string pendingNote = table->FieldByName("Note")->AsString();
          FaultVfs::FailNth(fault.op, n, fault.code, fault.sticky);
          const std::string error = ErrorOf([&] { action.finish(*table); });
          fired = FaultVfs::Failures() > 0;
          FaultVfs::Clear();
          ++posts;
          if (!error.empty()) {
            ++refused;
            ++failedBy[std::string(fault.name).substr(0, std::string(fault.name).find(','))];
            ASSERT_TRUE(fired) << error;
            EXPECT_EQ(error.rfind(fault.message, 0), 0u) << error;
            EXPECT_EQ(table->State(), action.pendingState);
            EXPECT_EQ(table->FieldByName("Note")->AsString(), pendingNote) << "the values stay pending";
            EXPECT_EQ(Stored(), before) << "the file is as it was before the post";
            EXPECT_EQ(Integrity(), "ok");
            EXPECT_EQ(ErrorOf([&] { action.finish(*table); }), "") << "the same post once the fault is gone";
          } else if (fired) {
            ++absorbed;  // SQLite got over it (a failed truncate of a log, say): the post is whole
          }
        }
        EXPECT_EQ(Stored(), action.after);
        EXPECT_EQ(Integrity(), "ok");
        if (!fired || HasFailure()) break;  // no Nth call any more: every one has been tried
      }
    }
  }
  std::cout << "fault injection: " << posts << " posts, " << refused << " failed with the engine's message ("
            << failedBy["write"] << " at a write, " << failedBy["sync"] << " at a sync, " << failedBy["truncate"]
            << " at a truncate), " << absorbed << " got over a fault; 0 crashes, 0 records lost or damaged" << std::endl;
  EXPECT_GT(refused, 20);
}

}  // namespace
}  // namespace data::testing
