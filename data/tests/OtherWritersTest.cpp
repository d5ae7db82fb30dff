// Other writers on the same tables (here another connection of this process, which
// SQLite counts as another writer as it counts another process): what CheckForChanges
// shows of their inserts, changes and deletes, what it leaves alone, and that an edit
// never overwrites a value stored since the record was shown.
#include "data/tests/Fixture.h"
#include "engine/Status.h"

namespace data::testing {
namespace {

using S = TDataSetState;
using Names = std::vector<std::string>;

// The table is watched through a data source and a recording link with a window of four rows,
// while Other writes to the same database file without going through the table. A test puts the
// table on a record, lets Other write, and then either calls CheckForChanges or tries to post or
// delete. It compares three things that may differ: the window, the current record (starred in
// Shown) and the row as stored.
class OtherWritersTest : public DataTest {
 public:
  // Also called by hand between the cases of the lost update test, so Main must not exist on
  // entry. The source and the link are members that outlive the table, and here they are attached
  // to the new one.
  void SetUp() override {
    Exec("Main.db",
         "CREATE TABLE Main(M_Name VARCHAR(30) NOT NULL PRIMARY KEY, Note VARCHAR(80));"
         "INSERT INTO Main VALUES('a', 'n-a'), ('b', 'n-b'), ('c', 'Likes green tea'), ('d', 'n-d'), ('e', 'n-e')");
    table = MakeTable("tblMain", "Main.db");
    source.SetDataSet(table.get());
    // One row fewer than the five records, so 'e' lies below the window at first and a delete
    // above it can bring it in.
    link.SetBufferCount(4);
    link.SetDataSource(&source);
    table->Open();
  }
  void Other(const std::string& sql) { Exec("Main.db", sql); }
  std::string Name() { return table->FieldByName("M_Name")->AsString(); }
  std::string Note() { return table->FieldByName("Note")->AsString(); }
  Names Shown() const { return testing::Shown(link); }
  // Reads the file instead of the table, so what was written can be told from what is shown. A
  // missing row gives "<gone>".
  std::string StoredNote(const std::string& name) {
    auto rows = Rows("Main.db", "SELECT Note FROM Main WHERE M_Name = '" + name + "'");
    return rows.empty() ? "<gone>" : Text(rows[0][0]);
  }
  // Walks from the first record. MoveBy returns how far it moved, so anything but 1 means the end,
  // and an unknown name fails the assertion instead of looping for ever.
  void GoTo(const std::string& name) {
    table->First();
    while (Name() != name && table->MoveBy(1) == 1) {
    }
    ASSERT_EQ(Name(), name);
  }

  TDataSource source;
  RecordingLink link;
  std::unique_ptr<TTable> table;
};

TEST_F(OtherWritersTest, AnotherWritersInsertsChangesAndDeletesShowAroundTheSameCurrentRecord) {
  GoTo("c");
  ASSERT_EQ(Shown(), (Names{"a", "b", "c*", "d"}));
  // Drops the events of opening and moving, so that those seen below come from the check alone.
  link.Forget();
  EXPECT_FALSE(table->CheckForChanges()) << "nothing changed yet";
  EXPECT_TRUE(link.events.empty());

  // One record comes in above 'c' and one goes, so 'c' can stay on the third row while the window
  // slides from a, b, c, d to b, bb, c, d.
  Other("INSERT INTO Main VALUES('bb', 'new'); UPDATE Main SET Note = 'theirs' WHERE M_Name = 'c';"
        "DELETE FROM Main WHERE M_Name = 'a'");
  EXPECT_TRUE(table->CheckForChanges());
  EXPECT_EQ(Shown(), (Names{"b", "bb", "c*", "d"})) << "the current record keeps its row";
  EXPECT_EQ(Note(), "theirs");
  EXPECT_TRUE(link.Saw("changed"));
  EXPECT_EQ(table->State(), S::dsBrowse);

  link.Forget();
  const std::uint64_t reads = table->Reads();
  EXPECT_FALSE(table->CheckForChanges());
  EXPECT_EQ(table->Reads(), reads) << "an unchanged table costs no read of records";
  EXPECT_TRUE(link.events.empty());

  // A change that does not touch what is shown tells the links nothing.
  Other("INSERT INTO Main VALUES('zz', 'far away')");
  // 'zz' sorts after 'd', the window's last row. The result therefore tells whether the shown
  // records changed, not whether the table did.
  EXPECT_FALSE(table->CheckForChanges());
  EXPECT_TRUE(link.events.empty());
}

TEST_F(OtherWritersTest, ACurrentRecordDeletedByAnotherWriterGivesWayToTheNextOne) {
  GoTo("c");
  Other("DELETE FROM Main WHERE M_Name = 'c'");
  EXPECT_TRUE(table->CheckForChanges());
  EXPECT_EQ(Name(), "d");
  EXPECT_EQ(Shown(), (Names{"a", "b", "d*", "e"}));
  // No neighbour is left to take over, so the table must become empty, and the next insert must
  // become current without a move.
  Other("DELETE FROM Main");
  EXPECT_TRUE(table->CheckForChanges());
  EXPECT_TRUE(table->IsEmpty());
  Other("INSERT INTO Main VALUES('first', NULL)");
  EXPECT_TRUE(table->CheckForChanges());
  EXPECT_EQ(Shown(), (Names{"first*"}));
}

// A record being edited or inserted is the user's: nothing of the window moves under
// it, and the refresh comes once the change has ended.
TEST_F(OtherWritersTest, APendingChangeHoldsTheRefreshUntilItEnds) {
  // The edit has no call of Edit(): assigning to a field starts it. The insert stays blank, and
  // the append has a key typed in.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"edit", [&] { table->FieldByName("Note")->SetAsString("mine"); }},
      {"insert", [&] { table->Insert(); }},
      {"append", [&] { table->Append(), table->FieldByName("M_Name")->SetAsString("new"); }},
  };
  int round = 0;
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    GoTo("c");
    change();
    // Taken after the change began, because a new record itself alters the rows shown.
    const Names before = Shown();
    // The counter gives b1, b2 and b3, as these rows stay in the table and a repeated name would
    // break the primary key.
    Other("INSERT INTO Main VALUES('b" + std::to_string(++round) + "', NULL); DELETE FROM Main WHERE M_Name = 'a'");
    link.Forget();
    EXPECT_FALSE(table->CheckForChanges());
    EXPECT_EQ(Shown(), before);
    EXPECT_TRUE(link.events.empty());
    table->Cancel();
    const std::string current = Name();
    EXPECT_TRUE(table->CheckForChanges()) << "the change seen meanwhile is read once the change ended";
    EXPECT_EQ(Name(), current);
    // An append works at the table's end, from where four rows no longer reach up to 'b'.
    if (std::string(what) != "append") {
      EXPECT_EQ(Shown().front(), "b");
    }
    // Gives the next round an 'a' to delete again. The check takes it in, so that round starts
    // with no change outstanding.
    Other("INSERT INTO Main VALUES('a', 'n-a')");
    table->CheckForChanges();
  }
}

TEST_F(OtherWritersTest, AnotherWritersTransactionShowsOnceItIsCommitted) {
  GoTo("c");
  engine::testing::SqlFile holder(folder / "Main.db");
  holder.Exec("BEGIN EXCLUSIVE; UPDATE Main SET Note = 'held' WHERE M_Name = 'c'");
  // The update is not committed, so the check must neither show it nor fail on the lock.
  EXPECT_FALSE(table->CheckForChanges());
  EXPECT_EQ(Note(), "Likes green tea");
  holder.Exec("COMMIT");
  // Holds only if the check made during the transaction did not already count the change as seen.
  EXPECT_TRUE(table->CheckForChanges());
  EXPECT_EQ(Note(), "held");
}

// The lost update: the window shows a value, another writer stores another one, and
// the user's text built on the value shown must not be written over it.
TEST_F(OtherWritersTest, AnEditBuiltOnAValueChangedSinceIsRefusedAndCancelShowsTheStoredRecord) {
  struct Case {
    const char* what;
    const char* other;
    std::function<void(TTable&)> edit;
    const char* message;
    Names afterCancel;  // what the link shows once the user gives up the edit
    const char* note;   // the current record's note then
  };
  const auto appendText = [](TTable& t) {
    t.Edit();
    t.FieldByName("Note")->SetAsString(t.FieldByName("Note")->AsString() + "ZZ");
  };
  const auto assignInCode = [](TTable& t) { t.FieldByName("Note")->SetAsString("set in code"); };
  // A renamed key must be reported as changed, not deleted, and the record is found again as 'cc'
  // after the cancel. So finding it cannot rest on the shown M_Name alone.
  const Case cases[] = {
      {"the edited field", "UPDATE Main SET Note = 'CHANGED BY OTHER' WHERE M_Name = 'c'", appendText,
       "The record was changed by another user", {"a", "b", "c*", "d"}, "CHANGED BY OTHER"},
      {"assigned in code", "UPDATE Main SET Note = 'CHANGED BY OTHER' WHERE M_Name = 'c'", assignInCode,
       "The record was changed by another user", {"a", "b", "c*", "d"}, "CHANGED BY OTHER"},
      {"the record's key", "UPDATE Main SET M_Name = 'cc' WHERE M_Name = 'c'", appendText,
       "The record was changed by another user", {"a", "b", "cc*", "d"}, "Likes green tea"},
      {"deleted", "DELETE FROM Main WHERE M_Name = 'c'", appendText, "The record was deleted by another user",
       {"a", "b", "d*", "e"}, "n-d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is closed before Main is dropped, and SetUp then builds both anew, so no case sees
    // the writes of the one before.
    table.reset();
    Exec("Main.db", "DROP TABLE Main");
    SetUp();
    GoTo("c");
    // No CheckForChanges follows, so the edit starts from the old values still shown.
    Other(c.other);
    c.edit(*table);
    const std::string pending = Note();
    // Already "<gone>" in the key and delete cases, as no row is named 'c' any more.
    const std::string stored = StoredNote("c");
    // rfind from position 0 is a test for how the message starts; the rest of its text is left
    // open.
    EXPECT_EQ(ErrorOf([&] { table->Post(); }).rfind(c.message, 0), 0u);
    EXPECT_EQ(table->State(), S::dsEdit) << "the user's change stays pending";
    EXPECT_EQ(Note(), pending);
    EXPECT_EQ(StoredNote("c"), stored) << "nothing was written";
    EXPECT_EQ(ErrorOf([&] { table->MoveBy(1); }).rfind(c.message, 0), 0u) << "nor by moving off it";
    table->Cancel();
    EXPECT_EQ(Shown(), c.afterCancel);
    EXPECT_EQ(Note(), c.note);
  }
}

TEST_F(OtherWritersTest, ADeleteOfARecordChangedSinceIsRefusedAndTheWindowShowsItAsStored) {
  GoTo("c");
  Other("UPDATE Main SET Note = 'CHANGED BY OTHER' WHERE M_Name = 'c'");
  EXPECT_EQ(ErrorOf([&] { table->Delete(); }).rfind("The record was changed by another user", 0), 0u);
  EXPECT_EQ(Note(), "CHANGED BY OTHER") << "read again at once";
  EXPECT_EQ(StoredNote("c"), "CHANGED BY OTHER");
  Other("DELETE FROM Main WHERE M_Name = 'c'");
  // The refusal above read the record again, so shown and stored agreed until this second write.
  // What is refused here is the deletion alone.
  EXPECT_EQ(ErrorOf([&] { table->Delete(); }).rfind("The record was deleted by another user", 0), 0u);
  EXPECT_EQ(Shown(), (Names{"a", "b", "d*", "e"})) << "a deleted record leaves the window";
  table->Delete();  // the record now shown can be deleted
  EXPECT_EQ(StoredNote("d"), "<gone>");
}

TEST_F(OtherWritersTest, AnEditOfTheRecordAsShownIsWrittenAndTheNextCheckSeesNoChangeOfItsOwn) {
  GoTo("c");
  Other("UPDATE Main SET Note = 'fresh' WHERE M_Name = 'c'");
  // Brings the shown note up to 'fresh', so the post finds the stored value its edit was built on
  // and may write.
  ASSERT_TRUE(table->CheckForChanges());
  table->Edit();
  table->FieldByName("Note")->SetAsString(Note() + "ZZ");
  table->Post();
  EXPECT_EQ(StoredNote("c"), "freshZZ");
  EXPECT_FALSE(table->CheckForChanges()) << "the table's own write is not another's";
}

// A detail's pending record holds its master's refresh: the master moving under it
// would post or drop the record the user is typing.
TEST_F(OtherWritersTest, ADetailsPendingRecordHoldsItsMastersRefresh) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(30), C_Info VARCHAR(80));"
       "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
       "INSERT INTO Child VALUES('c', 'line of c'), ('d', 'line of d')");
  TTable child;
  child.SetName("tblChild");
  child.SetDatabaseName("DB");
  child.SetTableName("Child.db");
  child.Open();
  child.SetIndexFieldNames("C_Name");
  child.SetMasterSource(&source);
  child.SetMasterFields("M_Name");
  GoTo("c");
  ASSERT_EQ(child.FieldByName("C_Info")->AsString(), "line of c");
  // Only the detail goes into edit. The master is still browsing, so its own state gives no reason
  // to hold the refresh.
  child.FieldByName("C_Info")->SetAsString("typing");
  Other("DELETE FROM Main WHERE M_Name = 'c'");
  EXPECT_FALSE(table->CheckForChanges());
  EXPECT_EQ(Name(), "c");
  EXPECT_EQ(child.State(), S::dsEdit);
  EXPECT_EQ(child.FieldByName("C_Info")->AsString(), "typing");
  child.Cancel();
  // The delete held back above is still reported, without another write to prompt it.
  EXPECT_TRUE(table->CheckForChanges());
  EXPECT_EQ(Name(), "d");
  EXPECT_EQ(child.FieldByName("C_Info")->AsString(), "line of d") << "the detail follows the new current record";
}

}  // namespace
}  // namespace data::testing
