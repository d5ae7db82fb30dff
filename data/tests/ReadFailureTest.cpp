// Reads that fail (as a lock held too long or an I/O error makes them fail) while a
// table switches its range or its order, in a move, after a write went through, and
// while a refused edit is given up: the window and the table's settings still agree
// afterwards, the links hear what changed, and the next call reads what the failed
// read did not.
#include "data/Teardown.h"
#include "data/tests/Fixture.h"
#include "engine/tests/support/DamagedPage.h"

namespace data::testing {
namespace {

using S = TDataSetState;
using Names = std::vector<std::string>;

// A table whose reads fail while `failing` is set; `failAfterWrite` sets it once a write
// has gone through; its closing fails (once closed) while `closeFailing` is set; while
// `ordersOnlyByReading` is set it cannot order records without a read (as a server whose
// collation only it knows), so a post is read around. It counts its reads and writes, and
// the reads made while it was told not to wait for locks.
class FailingTable : public TTable {
 public:
  bool failing = false;
  bool failAfterWrite = false;
  bool closeFailing = false;
  bool ordersOnlyByReading = false;
  int reads = 0, writes = 0, readsWithoutWaiting = 0;
  bool waitsForLocks = true;

 protected:
  void DoWaitForLocks(bool wait) override {
    waitsForLocks = wait;
    TTable::DoWaitForLocks(wait);
  }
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
  Both DoAround(const engine::Record& from, std::size_t before, std::size_t after) override {
    Fail();
    return TTable::DoAround(from, before, after);
  }
  std::optional<engine::Record> DoRefind(const engine::Record& record) override {
    Fail();
    return TTable::DoRefind(record);
  }
  engine::Record DoInsert(const engine::Values& values) override {
    ++writes;
    return Wrote(TTable::DoInsert(values));
  }
  engine::Record DoUpdate(const engine::Record& before, const engine::Values& after) override {
    ++writes;
    return Wrote(TTable::DoUpdate(before, after));
  }
  void DoDelete(const engine::Record& record) override {
    ++writes;
    TTable::DoDelete(record);
    failing = failAfterWrite;
  }
  std::optional<int> DoOrder(const engine::Record& a, const engine::Record& b) override {
    if (ordersOnlyByReading) return std::nullopt;
    return TTable::DoOrder(a, b);
  }

 private:
  void Fail() {
    ++reads;
    if (!waitsForLocks) ++readsWithoutWaiting;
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
// the links hear of it. (The window shrank: c, d and e are held beyond it, and the move
// goes past them.)
TEST_F(ReadFailureTest, AMoveWhoseReadFailsShowsWhereItGotTo) {
  link.SetBufferCount(2);
  link.Forget();
  EXPECT_EQ(FailingReads([&] { table.MoveBy(5); }), "The read failed");
  EXPECT_TRUE(link.Saw("changed"));
  EXPECT_EQ(Shown(), (Names{"a", "b*"})) << "the move within the window stands";
  EXPECT_EQ(table.MoveBy(1), 1);
  EXPECT_EQ(Shown(), (Names{"b", "c*"}));
}

// A write that went through stands when the read after it fails: browse state, the
// links told, and the next check shows the table as it is now. A post whose record the
// window places among those it holds reads nothing: it shows at once.
TEST_F(ReadFailureTest, AWriteThatWentThroughStandsWhenTheReadAfterItFails) {
  struct Case {
    const char* what;
    std::function<void()> change;  // up to the post or the delete
    std::function<void()> write;
    bool placed;  // shown without a read
    Names after;  // what the link shows once the next check has read
  };
  auto insert = [&] {
    table.Append();
    table.FieldByName("M_Name")->SetAsString("f");
  };
  auto update = [&] {
    table.MoveBy(2);
    table.FieldByName("M_Name")->SetAsString("cc");
  };
  const Case cases[] = {
      {"insert", insert, [&] { table.Post(); }, false, {"a", "b", "c", "d", "e*", "f"}},
      {"update", update, [&] { table.Post(); }, false, {"a", "b", "cc*", "d", "e"}},
      {"delete", [&] { table.MoveBy(2); }, [&] { table.Delete(); }, false, {"a", "b", "d*", "e"}},
      {"insert, placed", insert, [&] { table.Post(); }, true, {"a", "b", "c", "d", "e", "f*"}},
      {"update, placed", update, [&] { table.Post(); }, true, {"a", "b", "cc*", "d", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.First();
    c.change();
    link.Forget();
    table.failAfterWrite = true;
    table.ordersOnlyByReading = !c.placed;
    EXPECT_EQ(ErrorOf(c.write), c.placed ? "" : "The read failed");
    table.failAfterWrite = table.failing = table.ordersOnlyByReading = false;
    EXPECT_EQ(table.State(), S::dsBrowse);
    if (std::string(c.what) != "delete") {
      EXPECT_TRUE(link.Saw("browsing")) << "the links hear the change ended";
    }
    EXPECT_TRUE(link.Saw("changed"));
    if (c.placed) {
      EXPECT_EQ(Shown(), c.after) << "shown at once";
      EXPECT_FALSE(table.CheckForChanges()) << "nothing left to read";
    } else {
      EXPECT_TRUE(table.CheckForChanges()) << "the window is read at the next check";
    }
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


// A master and a detail whose reads fail while `tblChild.failing` is set, wired as the
// main window wires them; each grid is a recording link.
class FollowFailureTest : public DataTest {
 public:
  void SetUp() override {
    Exec("Main.db", "CREATE TABLE Main(M_Name VARCHAR(10)); INSERT INTO Main VALUES('a'), ('b'), ('c')");
    Exec("Child.db",
         "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20)); CREATE INDEX indC_Name ON Child(C_Name);"
         "INSERT INTO Child VALUES('a', 'a1'), ('b', 'b1'), ('a', 'a2'), ('c', 'c1'), (NULL, 'blank1')");
    tblMain.SetName("tblMain"), tblChild.SetName("tblChild");
    tblMain.SetDatabaseName("DB"), tblChild.SetDatabaseName("DB");
    tblMain.SetTableName("Main.db"), tblChild.SetTableName("Child.db");
    Wire();
  }
  // Opens the tables, links them and binds new grids (again after the tables closed).
  void Wire() {
    tblMain.Open(), tblChild.Open();
    tblChild.SetMasterSource(&dsMain);
    tblChild.SetMasterFields("M_Name");
    tblChild.SetIndexName("indC_Name");
    dsMain.SetDataSet(&tblMain), dsChild.SetDataSet(&tblChild);
    gridMain = std::make_unique<RecordingLink>(), gridChild = std::make_unique<RecordingLink>();
    gridMain->SetBufferCount(5), gridChild->SetBufferCount(5);
    gridMain->SetDataSource(&dsMain), gridChild->SetDataSource(&dsChild);
  }
  std::string MasterName() { return tblMain.FieldByName("M_Name")->AsString(); }
  Names Lines() const {  // what the detail grid shows, without moving the detail
    Names lines;
    for (int row = 0; row < gridChild->RecordCount(); ++row) lines.push_back(Cell(*gridChild, row, 1));
    return lines;
  }
  std::size_t StoredLines() { return Rows("Child.db", "SELECT * FROM Child").size(); }

  TDataSource dsMain, dsChild;
  TTable tblMain;
  FailingTable tblChild;
  std::unique_ptr<RecordingLink> gridMain, gridChild;
};

// Whatever makes the master's current record change while the detail cannot read, the
// detail shows no lines (never the old master's), an add fails with the read's error and
// stores nothing, and the detail's next change check once the reads work again shows the
// lines of the master as it is then, without waiting for a lock while it retries.
TEST_F(FollowFailureTest, ADetailThatCannotFollowShowsNoLinesAndFollowsByItselfOnceItCan) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string error;  // what the change reports ("" for a check on a timer)
    std::string master;
    Names lines;
  };
  const Case cases[] = {
      {"a move", [&] { tblMain.Next(); }, "The read failed", "b", {"b1"}},
      {"a rename before the post", [&] { tblMain.FieldByName("M_Name")->SetAsString("c"); }, "The read failed", "c",
       {"c1"}},
      {"a new master record", [&] { tblMain.Append(); }, "The read failed", "", {"blank1"}},
      {"another writer deleted the master",
       [&] {
         Exec("Main.db", "DELETE FROM Main WHERE M_Name = 'a'");
         tblMain.CheckForChanges();
       },
       "", "b", {"b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tblMain.Cancel();
    Exec("Main.db", "DELETE FROM Main; INSERT INTO Main VALUES('a'), ('b'), ('c')");
    tblMain.CheckForChanges();
    tblMain.First();
    ASSERT_EQ(Lines(), (Names{"a1", "a2"}));
    const std::size_t stored = StoredLines();

    tblChild.failing = true;
    EXPECT_EQ(ErrorOf(c.change), c.error);
    EXPECT_EQ(MasterName(), c.master);
    EXPECT_EQ(Lines(), Names{}) << "no lines of the master that was current before";
    EXPECT_EQ(ErrorOf([&] { tblChild.Append(); }), "The read failed");
    EXPECT_EQ(tblChild.State(), S::dsBrowse);
    EXPECT_FALSE(tblChild.CheckForChanges());
    EXPECT_EQ(Lines(), Names{});

    tblChild.failing = false;
    tblChild.readsWithoutWaiting = 0;
    EXPECT_TRUE(tblChild.CheckForChanges());
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_GT(tblChild.readsWithoutWaiting, 0) << "the check does not wait for a lock";
    EXPECT_TRUE(tblChild.waitsForLocks) << "and other reads wait again";
    EXPECT_EQ(StoredLines(), stored);
  }
}

// An add meanwhile reads first: once the reads work, it adds under the name shown.
TEST_F(FollowFailureTest, AnAddAfterTheCauseIsGoneShowsTheLinesAndAddsUnderTheNameShown) {
  tblChild.failing = true;
  EXPECT_EQ(ErrorOf([&] { tblMain.Next(); }), "The read failed");
  tblChild.failing = false;
  tblChild.Append();
  EXPECT_EQ(Lines(), (Names{"b1", "<null>"}));
  tblChild.FieldByName("C_Info")->SetAsString("b2");
  tblChild.Post();
  EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'b2'"), (std::vector<Row>{{"b"}}));
}

// A change of the master that the detail would follow while the detail's typed line cannot
// be saved (a trigger refuses it) is refused before anything changes, as a move is: the
// master keeps its name, state and modified flag, the detail its typed line among the lines
// it showed. Once the line can be saved, the same change saves it under the name it was
// typed under, and the detail follows. (A rename given up with Esc saves no line: the line
// stays pending under the name restored.)
TEST_F(FollowFailureTest, AMasterChangeTheDetailCannotFollowIsRefusedBeforeAnythingChanges) {
  auto rename = [&] { tblMain.FieldByName("M_Name")->SetAsString("c"); };
  struct Case {
    const char* what;
    std::function<void()> start;  // where the master is when the line is typed
    std::function<void()> change;
    std::optional<std::string> typedUnder;  // the name the line is saved under (blank: none)
    std::string masterAfter;
    Names linesAfter;
  };
  const Case cases[] = {
      {"a rename while browsing", [] {}, rename, "a", "c", {"c1"}},
      {"a rename while editing", [&] { tblMain.Edit(); }, rename, "a", "c", {"c1"}},
      {"a name typed into a new record", [&] { tblMain.Append(); }, rename, std::nullopt, "c", {"c1"}},
      {"a new record", [] {}, [&] { tblMain.Insert(); }, "a", "", {"blank1"}},
      {"a move", [] {}, [&] { tblMain.Next(); }, "a", "b", {"b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tblChild.Cancel(), tblMain.Cancel();
    Exec("Child.db", "DROP TRIGGER IF EXISTS refuse; DELETE FROM Child WHERE C_Info = 'x'");
    tblChild.CheckForChanges();
    tblMain.First();
    c.start();
    const std::string master = MasterName();
    const S state = tblMain.State();
    const bool modified = tblMain.Modified();
    tblChild.Append();
    tblChild.FieldByName("C_Info")->SetAsString("x");
    const Names typed = Lines();
    Exec("Child.db", "CREATE TRIGGER refuse BEFORE INSERT ON Child BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    EXPECT_NE(ErrorOf(c.change).find("refused"), std::string::npos);
    EXPECT_EQ(MasterName(), master);
    EXPECT_EQ(tblMain.State(), state);
    EXPECT_EQ(tblMain.Modified(), modified);
    EXPECT_EQ(tblChild.State(), S::dsInsert);
    EXPECT_EQ(Lines(), typed) << "the lines shown with the typed one, of the name shown";

    Exec("Child.db", "DROP TRIGGER refuse");
    EXPECT_EQ(ErrorOf(c.change), "");
    EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'x'"), (std::vector<Row>{{c.typedUnder}}));
    EXPECT_EQ(MasterName(), c.masterAfter);
    EXPECT_EQ(Lines(), c.linesAfter);
  }
}

// A line refused because another user deleted or renamed its master stays pending under
// the master current after both are read again, also when that master's lines cannot be
// read: the detail then shows the typed line alone, and saves it once the reads work.
// Dropped instead, it leaves no lines, and the next check reads them.
TEST_F(FollowFailureTest, ALineRefusedForItsMasterStaysPendingWhenTheNextMastersLinesCannotBeRead) {
  struct Case {
    const char* what;
    std::string sql, refusal, master;
    bool saved;  // else dropped
    Names linesAfter;
  };
  const std::string deleted = "The master record was deleted by another user";
  const Case cases[] = {
      {"deleted", "DELETE FROM Main WHERE M_Name = 'a'", deleted, "b", true, {"b1", "x"}},
      {"renamed", "UPDATE Main SET M_Name = 'aa' WHERE M_Name = 'a'", "The master record was changed by another user",
       "aa", true, {"x"}},
      {"deleted, the line dropped", "DELETE FROM Main WHERE M_Name = 'a'", deleted, "b", false, {"b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("Main.db", "DELETE FROM Main; INSERT INTO Main VALUES('a'), ('b'), ('c')");
    tblMain.CheckForChanges();
    tblMain.First();
    ASSERT_EQ(Lines(), (Names{"a1", "a2"}));
    tblChild.Append();
    tblChild.FieldByName("C_Info")->SetAsString("x");
    Exec("Main.db", c.sql);

    tblChild.failing = true;
    EXPECT_EQ(ErrorOf([&] { tblChild.Post(); }).rfind(c.refusal, 0), 0u);
    EXPECT_EQ(MasterName(), c.master);
    EXPECT_EQ(tblChild.State(), S::dsInsert);
    EXPECT_TRUE(tblChild.Modified());
    EXPECT_EQ(tblChild.FieldByName("C_Info")->AsString(), "x");
    EXPECT_EQ(tblChild.FieldByName("C_Name")->AsString(), c.master);
    EXPECT_EQ(Lines(), Names{"x"}) << "the typed line, and none of another master's";

    if (c.saved) {
      tblChild.failing = false;
      tblChild.Post();
      EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'x'"), (std::vector<Row>{{c.master}}));
    } else {
      tblChild.Cancel();
      EXPECT_EQ(Lines(), Names{});
      tblChild.failing = false;
      EXPECT_TRUE(tblChild.CheckForChanges());
    }
    EXPECT_EQ(Lines(), c.linesAfter);
    Exec("Child.db", "DELETE FROM Child WHERE C_Info = 'x'");
    tblChild.CheckForChanges();
  }
}

// A link of more master fields than the detail's order has could range the detail on no
// master: it is refused as it resolves, as a missing field is, so that no follow meets
// it. The detail is then no detail (every line, in its order) and a master move leaves it.
TEST_F(FollowFailureTest, ALinkOfMoreFieldsThanTheDetailsOrderIsRefusedAsItResolves) {
  const Names all{"blank1", "a1", "a2", "b1", "c1"}, inRowidOrder{"a1", "b1", "a2", "c1", "blank1"};
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string error;
    Names lines;
  };
  const Case cases[] = {
      {"master fields", [&] { tblChild.SetMasterFields("M_Name;M_Name"); },
       "tblChild: No index for fields 'M_Name;M_Name'", all},
      {"master source",
       [&] {
         tblChild.SetMasterSource(nullptr);
         tblChild.SetMasterFields("M_Name;M_Name");
         tblChild.SetMasterSource(&dsMain);
       },
       "tblChild: No index for fields 'M_Name;M_Name'", all},
      {"the default order",
       [&] {
         tblChild.SetMasterFields("");
         tblChild.SetIndexName("");
         tblChild.SetMasterFields("M_Name");
       },
       "tblChild: No index for fields 'M_Name'", inRowidOrder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tblChild.SetMasterSource(&dsMain), tblChild.SetIndexName("indC_Name"), tblChild.SetMasterFields("M_Name");
    tblMain.First();
    ASSERT_EQ(Lines(), (Names{"a1", "a2"}));
    EXPECT_EQ(ErrorOf(c.change), c.error);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(ErrorOf([&] { tblMain.Next(); }), "");
    EXPECT_EQ(Lines(), c.lines);
  }
}

// The grids leave (their destructors) and the tables close, as the window ends, after a
// failed follow and after a refused post of the detail while the master was renamed:
// nothing is read or written, nothing throws, and nothing needed swallowing.
TEST_F(FollowFailureTest, EndingTheWindowAfterAFailureReadsAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"a follow whose read failed",
       [&] {
         tblChild.failing = true;
         ErrorOf([&] { tblMain.Next(); });
       }},
      {"a refused post under a master renamed, and a rename refused for it",
       [&] {
         tblMain.FieldByName("M_Name")->SetAsString("c");
         tblChild.Append();
         tblChild.FieldByName("C_Info")->SetAsString("x");
         Exec("Child.db", "CREATE TRIGGER refuse BEFORE INSERT ON Child BEGIN SELECT RAISE(ABORT, 'refused'); END;");
         EXPECT_NE(ErrorOf([&] { tblChild.Post(); }), "");
         EXPECT_NE(ErrorOf([&] { tblMain.FieldByName("M_Name")->SetAsString("b"); }), "");
         ASSERT_EQ(tblMain.State(), S::dsEdit);
         tblChild.failing = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wire();
    c.fail();
    const std::uint64_t swallowed = SwallowedFailures();
    tblChild.reads = tblChild.writes = 0;
    gridChild.reset();
    gridMain.reset();
    tblChild.Close();
    tblMain.Close();
    EXPECT_EQ(tblChild.reads, 0);
    EXPECT_EQ(tblChild.writes, 0);
    EXPECT_EQ(SwallowedFailures(), swallowed);
    Exec("Child.db", "DROP TRIGGER IF EXISTS refuse");
    tblChild.failing = false;
  }
}

// A link whose hook fails as another leaves: the leaving never throws, and the failure
// is counted.
TEST_F(FollowFailureTest, ALinkThatLeavesNeverThrowsAndAFailureBelowItIsCounted) {
  struct FailingLink : RecordingLink {
    void DataSetChanged() override { throw EDatabaseError("The hook failed"); }
  } failingGrid;
  failingGrid.SetDataSource(&dsChild);  // 1 row: the detail grid's 5 are the window's size
  const std::uint64_t swallowed = SwallowedFailures();
  EXPECT_EQ(ErrorOf([&] { gridChild->SetDataSource(nullptr); }), "");
  EXPECT_EQ(SwallowedFailures(), swallowed + 1);
  EXPECT_EQ(tblChild.WindowSize(), 1);
}

// A table file damaged in one page: 300 lines for each of a, b and c, b's first one on the
// damaged page. Once a read has found the damage, every write to the table is refused
// (writing into a damaged file can spread the damage) while browsing goes on, until the
// table is opened again.
class DamagedFileTest : public DataTest {
 public:
  void SetUp() override {
    Exec("Child.db",
         "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(40)); CREATE INDEX indC_Name ON Child(C_Name);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
         "INSERT INTO Child SELECT name, name || ' line ' || i || ' ' || hex(randomblob(10))"
         "  FROM n, (SELECT 'a' AS name UNION ALL SELECT 'b' UNION ALL SELECT 'c') ORDER BY name, i");
    engine::testing::DamagePageHolding(folder / "Child.db", "Child", 301);
    child = MakeTable("tblChild", "Child.db");
    child->SetIndexName("indC_Name");
    grid.SetBufferCount(5);
    source.SetDataSet(child.get());
    grid.SetDataSource(&source);
    child->Open();
  }
  std::size_t Stored() { return Rows("Child.db", "SELECT rowid FROM Child WHERE C_Name <> 'b'").size(); }

  std::unique_ptr<TTable> child;
  TDataSource source;
  RecordingLink grid;
};

TEST_F(DamagedFileTest, OnceAReadFindsTheFileDamagedWritesAreRefusedUntilItIsOpenedAgain) {
  const std::string damaged = "The table's file is damaged\nTable: Child.db";
  const std::string refused = "tblChild: Cannot modify Child.db: its file is damaged (repair it, then open it again)";
  ASSERT_EQ(Cell(grid, 0), "a");
  EXPECT_EQ(ErrorOf([&] { child->SetRange({"b"}, {"b"}); }), damaged);
  struct Case {
    const char* what;
    std::function<void()> change;  // up to the write
    std::function<void()> write;
    S pending;  // the state the refusal leaves
  };
  const Case cases[] = {
      {"insert",
       [&] {
         child->Append();
         child->FieldByName("C_Name")->SetAsString("c");
       },
       [&] { child->Post(); }, S::dsInsert},
      {"update", [&] { child->FieldByName("C_Info")->SetAsString("changed"); }, [&] { child->Post(); }, S::dsEdit},
      {"delete", [] {}, [&] { child->Delete(); }, S::dsBrowse},
  };
  const std::size_t stored = Stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    child->First();
    c.change();
    EXPECT_EQ(ErrorOf(c.write), refused);
    EXPECT_EQ(child->State(), c.pending) << "what was typed stays pending";
    child->Cancel();
    EXPECT_EQ(Stored(), stored);
  }
  child->Last();  // browsing goes on where it can
  EXPECT_EQ(Cell(grid, grid.ActiveRecord()).substr(0, 1), "c");

  child->Close();
  child->Open();
  child->Append();
  child->FieldByName("C_Name")->SetAsString("c");  // c's lines read: the window shown after the post
  child->Post();
  EXPECT_EQ(Stored(), stored + 1);
}

// The master's file damaged where its current record lies (found by the check a detail's
// post makes of its master): the error names the master, and the detail's own writes go on.
TEST_F(FollowFailureTest, AMastersDamagedFileFoundByADetailsPostLeavesTheDetailWritable) {
  Exec("Main.db",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 997)"
       "INSERT INTO Main SELECT printf('m%04d %s', i, hex(randomblob(12))) FROM n");
  const std::string name = *Rows("Main.db", "SELECT M_Name FROM Main WHERE rowid = 900").at(0).at(0);
  Exec("Child.db", "INSERT INTO Child VALUES ('" + name + "', 'theirs')");
  tblMain.CheckForChanges();
  tblMain.MoveBy(899);  // the 900th name, read before the damage
  ASSERT_EQ(Lines(), Names{"theirs"});
  engine::testing::DamagePageHolding(folder / "Main.db", "Main", 900);
  tblChild.Append();
  tblChild.FieldByName("C_Info")->SetAsString("mine");
  EXPECT_EQ(ErrorOf([&] { tblChild.Post(); }), "The table's file is damaged\nTable: Main.db");
  tblChild.Cancel();
  tblChild.FieldByName("C_Info")->SetAsString("edited");
  tblChild.Post();
  EXPECT_EQ(Lines(), Names{"edited"});
}
}  // namespace
}  // namespace data::testing
