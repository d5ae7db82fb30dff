// Reads that fail (as a lock held too long or an I/O error makes them fail) while a
// table switches its range or its order, in a move, after a write went through, and
// while a refused edit is given up: the window and the table's settings still agree
// afterwards, the links hear what changed, and the next call reads what the failed
// read did not.
#include "data/tests/Fixture.h"

namespace data::testing {
namespace {

using S = TDataSetState;
using Names = std::vector<std::string>;

// A table whose reads fail while `failing` is set; `failAfterWrite` sets it once a write
// has gone through; its closing fails (once closed) while `closeFailing` is set.
class FailingTable : public TTable {
 public:
  bool failing = false;
  bool failAfterWrite = false;
  bool closeFailing = false;

 protected:
  void DoClose() override {
    TTable::DoClose();
    if (closeFailing) throw EDatabaseError("The close failed");
  }
  std::vector<engine::Record> DoFirst(std::size_t n) override {
    Fail();
    return TTable::DoFirst(n);
  }
  std::vector<engine::Record> DoLast(std::size_t n) override {
    Fail();
    return TTable::DoLast(n);
  }
  std::vector<engine::Record> DoAfter(const engine::Record& from, std::size_t n) override {
    Fail();
    return TTable::DoAfter(from, n);
  }
  std::vector<engine::Record> DoBefore(const engine::Record& from, std::size_t n) override {
    Fail();
    return TTable::DoBefore(from, n);
  }
  std::optional<engine::Record> DoRefind(const engine::Record& record) override {
    Fail();
    return TTable::DoRefind(record);
  }
  engine::Record DoInsert(const engine::Values& values) override { return Wrote(TTable::DoInsert(values)); }
  engine::Record DoUpdate(const engine::Record& before, const engine::Values& after) override {
    return Wrote(TTable::DoUpdate(before, after));
  }
  void DoDelete(const engine::Record& record) override {
    TTable::DoDelete(record);
    failing = failAfterWrite;
  }

 private:
  void Fail() const {
    if (failing) throw EDatabaseError("The read failed");
  }
  engine::Record Wrote(engine::Record record) {
    failing = failAfterWrite;
    return record;
  }
};

class ReadFailureTest : public DataTest {
 public:
  void SetUp() override {
    Exec("Main.db",
         "CREATE TABLE Main(M_Name VARCHAR(10), Note VARCHAR(20)); CREATE INDEX byName ON Main(M_Name);"
         "CREATE INDEX byNote ON Main(Note);"
         "INSERT INTO Main VALUES('a', '5'), ('b', '4'), ('c', '3'), ('d', '2'), ('e', '1')");
    table.SetName("tblMain");
    table.SetDatabaseName("DB");
    table.SetTableName("Main.db");
    table.SetIndexName("byName");
    source.SetDataSet(&table);
    link.SetBufferCount(10);
    link.SetDataSource(&source);
    table.Open();
  }
  Names Shown() const { return testing::Shown(link); }
  // Runs `action` with the reads failing: its error.
  std::string FailingReads(const std::function<void()>& action) {
    table.failing = true;
    std::string error = ErrorOf(action);
    table.failing = false;
    return error;
  }

  FailingTable table;
  TDataSource source;
  RecordingLink link;
};

// The old range is put back: the rows shown are the range's in force, and the same
// range asked again reads (it is not taken as in force already).
TEST_F(ReadFailureTest, ARangeWhoseReadFailsIsNotInForce) {
  EXPECT_EQ(FailingReads([&] { table.SetRange({"b"}, {"c"}); }), "The read failed");
  EXPECT_EQ(Shown(), (Names{"a*", "b", "c", "d", "e"}));
  table.SetRange({"b"}, {"c"});
  EXPECT_EQ(Shown(), (Names{"b*", "c"}));

  EXPECT_EQ(FailingReads([&] { table.CancelRange(); }), "The read failed");
  EXPECT_EQ(Column(table, "M_Name"), (Names{"b", "c"})) << "the range stays in force";
  table.CancelRange();
  EXPECT_EQ(Shown(), (Names{"a*", "b", "c", "d", "e"}));
}

// The old order is kept, with the index named for it.
TEST_F(ReadFailureTest, AnOrderWhoseReadFailsIsNotSwitchedTo) {
  table.MoveBy(2);
  EXPECT_EQ(FailingReads([&] { table.SetIndexName("byNote"); }), "The read failed");
  EXPECT_EQ(table.IndexName(), "byName");
  EXPECT_EQ(Shown(), (Names{"a", "b", "c*", "d", "e"}));
  EXPECT_EQ(Column(table, "M_Name"), (Names{"a", "b", "c", "d", "e"}));
  table.SetIndexName("byNote");
  EXPECT_EQ(Column(table, "M_Name"), (Names{"e", "d", "c", "b", "a"}));
}

// A move whose read fails part of the way stays where the reads before it got to, and
// the links hear of it.
TEST_F(ReadFailureTest, AMoveWhoseReadFailsShowsWhereItGotTo) {
  link.SetBufferCount(2);
  link.Forget();
  EXPECT_EQ(FailingReads([&] { table.MoveBy(3); }), "The read failed");
  EXPECT_TRUE(link.Saw("changed"));
  EXPECT_EQ(Shown(), (Names{"a", "b*"})) << "the move within the window stands";
  EXPECT_EQ(table.MoveBy(1), 1);
  EXPECT_EQ(Shown(), (Names{"b", "c*"}));
}

// A write that went through stands when the read after it fails: browse state, the
// links told, and the next check shows the table as it is now.
TEST_F(ReadFailureTest, AWriteThatWentThroughStandsWhenTheReadAfterItFails) {
  struct Case {
    const char* what;
    std::function<void()> change;  // up to the post or the delete
    std::function<void()> write;
    Names after;  // what the link shows once the next check has read
  };
  const Case cases[] = {
      {"insert",
       [&] {
         table.Append();
         table.FieldByName("M_Name")->SetAsString("f");
       },
       [&] { table.Post(); }, {"a", "b", "c", "d", "e*", "f"}},
      {"update",
       [&] {
         table.MoveBy(2);
         table.FieldByName("M_Name")->SetAsString("cc");
       },
       [&] { table.Post(); }, {"a", "b", "cc*", "d", "e"}},
      {"delete", [&] { table.MoveBy(2); }, [&] { table.Delete(); }, {"a", "b", "d*", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.First();
    c.change();
    link.Forget();
    table.failAfterWrite = true;
    EXPECT_EQ(ErrorOf(c.write), "The read failed");
    table.failAfterWrite = table.failing = false;
    EXPECT_EQ(table.State(), S::dsBrowse);
    if (std::string(c.what) != "delete") {
      EXPECT_TRUE(link.Saw("browsing")) << "the links hear the change ended";
    }
    EXPECT_TRUE(link.Saw("changed"));
    EXPECT_TRUE(table.CheckForChanges()) << "the window is read at the next check";
    EXPECT_EQ(Shown(), c.after);
    // The next case starts from the five records again.
    Exec("Main.db", "DELETE FROM Main; INSERT INTO Main VALUES('a', '5'), ('b', '4'), ('c', '3'), ('d', '2'), ('e', '1')");
    table.CheckForChanges();
  }
}

// Giving up an edit the table refused (another writer changed the record) ends the edit
// even when reading the record again fails; the next check reads it.
TEST_F(ReadFailureTest, CancellingARefusedEditEndsItWhenTheRecordCannotBeReadAgain) {
  table.MoveBy(2);
  Exec("Main.db", "UPDATE Main SET Note = 'theirs' WHERE M_Name = 'c'");
  table.FieldByName("Note")->SetAsString("mine");
  EXPECT_EQ(ErrorOf([&] { table.Post(); }).rfind("The record was changed by another user", 0), 0u);
  ASSERT_EQ(table.State(), S::dsEdit);
  link.Forget();
  EXPECT_EQ(FailingReads([&] { table.Cancel(); }), "");
  EXPECT_EQ(table.State(), S::dsBrowse);
  EXPECT_TRUE(link.Saw("browsing"));
  EXPECT_TRUE(table.CheckForChanges());
  EXPECT_EQ(table.FieldByName("Note")->AsString(), "theirs");
  EXPECT_EQ(Shown(), (Names{"a", "b", "c*", "d", "e"}));
}

// An opening that fails closes what it opened; when that closing fails too, the error
// reported is still the one that stopped the opening.
TEST_F(ReadFailureTest, AFailedOpeningReportsItsOwnErrorWhenTheCloseAfterItFails) {
  struct Case {
    const char* what;
    std::function<void()> breakIt, mendIt;
  };
  const Case cases[] = {
      {"a read", [&] { table.failing = true; }, [&] { table.failing = false; }},
      {"a missing table", [&] { table.SetTableName("NoSuch.db"); }, [&] { table.SetTableName("Main.db"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.Close();
    c.breakIt();
    const std::string expected = ErrorOf([&] { table.Open(); });  // the close does not fail
    ASSERT_NE(expected, "");
    ASSERT_NE(expected, "The close failed");
    table.closeFailing = true;
    EXPECT_EQ(ErrorOf([&] { table.Open(); }), expected);
    table.closeFailing = false;
    EXPECT_FALSE(table.Active());
    c.mendIt();
    table.Open();
    EXPECT_EQ(Shown(), (Names{"a*", "b", "c", "d", "e"}));
  }
}

// A detail whose master link cannot be changed (the new master lacks the field) drops
// the old master's range; when reading for that fails too, the error reported is still
// why the change failed.
TEST_F(ReadFailureTest, AFailedMasterChangeReportsItsOwnErrorWhenDroppingTheRangeFails) {
  Exec("Names.db", "CREATE TABLE Names(M_Name VARCHAR(10)); INSERT INTO Names VALUES('c')");
  Exec("Other.db", "CREATE TABLE Other(O_Name VARCHAR(10)); INSERT INTO Other VALUES('x')");
  std::unique_ptr<TTable> names = MakeTable("tblNames", "Names.db"), other = MakeTable("tblOther", "Other.db");
  names->Open(), other->Open();
  TDataSource namesSource, otherSource;
  namesSource.SetDataSet(names.get()), otherSource.SetDataSet(other.get());
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string error;
  };
  const Case cases[] = {
      {"master fields", [&] { table.SetMasterFields("NoSuch"); }, "tblNames: Field 'NoSuch' not found"},
      {"master source", [&] { table.SetMasterSource(&otherSource); }, "tblOther: Field 'M_Name' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.SetMasterSource(&namesSource);
    table.SetMasterFields("M_Name");
    ASSERT_EQ(Shown(), (Names{"c*"})) << "the detail follows the master";
    EXPECT_EQ(FailingReads(c.change), c.error);
  }
}

}  // namespace
}  // namespace data::testing
