// TTable on its own: opening, moving, the states and every pending-change rule, the
// failures and the state each one leaves, field values, and the window of records.
#include <sqlite3.h>

#include "data/tests/Fixture.h"
#include "engine/tests/support/FaultVfs.h"
#include "engine/tests/support/Unwritable.h"

namespace data::testing {
namespace {

using S = TDataSetState;

// Every test works on its own table files: it fills them with plain SQL, drives a TTable over
// them, and then compares what the table shows with what the file holds. The stored state is read
// by SQL, apart from the table's window, so a record that is shown but was not written, or the
// reverse, makes the test fail.
class TableTest : public DataTest {
 protected:
  // Main(M_Name VARCHAR(10) UNIQUE) with the given names, in rowid order.
  void MakeMain(const std::vector<std::string>& names) {
    // The names go into the SQL text as they are, so they must hold no single quote. Each has its
    // own INSERT, which makes the rowids follow the list, and an empty list leaves a table without
    // records. UNIQUE is what the key violation test relies on to have a second "a" refused.
    std::string sql = "CREATE TABLE Main(M_Name VARCHAR(10) UNIQUE);";
    for (const auto& name : names) sql += "INSERT INTO Main VALUES('" + name + "');";
    Exec("Main.db", sql);
  }
  // Main with the names n001 .. n500.
  void MakeMain500() {
    // The number is padded to three digits, so the order by text and the order by rowid agree:
    // record 7 is n007 and record 500 is n500. Tests can therefore work out the name they should
    // land on from the distance moved.
    Exec("Main.db",
         "CREATE TABLE Main(M_Name VARCHAR(10) UNIQUE); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
         "SELECT i + 1 FROM n WHERE i < 500) INSERT INTO Main SELECT printf('n%03d', i) FROM n;");
  }
  // Ordering by rowid gives the names as they were inserted, so a newly posted record is expected
  // at the end of the list whatever place it had on the screen.
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const Row& row : Rows("Main.db", "SELECT M_Name FROM Main ORDER BY rowid")) names.push_back(Text(row[0]));
    return names;
  }
  // On an empty table this gives the empty string, and while a change is pending it gives the
  // pending value, not the stored one.
  std::string Name(TTable& table) { return table.FieldByName("M_Name")->AsString(); }
};

TEST_F(TableTest, OpensOnTheFirstRecordAndMovesWithinTheTable) {
  MakeMain({"a", "b", "c"});
  auto table = MakeTable("tblMain", "Main.db");
  EXPECT_EQ(table->State(), S::dsInactive);
  table->Open();
  EXPECT_EQ(table->State(), S::dsBrowse);
  EXPECT_EQ(Name(*table), "a");
  EXPECT_TRUE(table->Bof());
  EXPECT_FALSE(table->Eof());
  table->Next();
  EXPECT_EQ(Name(*table), "b");
  EXPECT_FALSE(table->Bof());
  EXPECT_FALSE(table->Eof());
  // The result is the distance really moved, not the one asked for: from b, five down can reach
  // just c, so 1 comes back. Further on, seven up from c stops at a and gives -2.
  EXPECT_EQ(table->MoveBy(5), 1);
  EXPECT_EQ(Name(*table), "c");
  EXPECT_TRUE(table->Eof());
  // A step past the last record is no error; the table stays where it is.
  table->Next();
  EXPECT_EQ(Name(*table), "c");
  EXPECT_EQ(table->MoveBy(-7), -2);
  EXPECT_EQ(Name(*table), "a");
  table->Last();
  EXPECT_EQ(Name(*table), "c");
  table->Prior();
  EXPECT_EQ(Name(*table), "b");
  table->First();
  EXPECT_EQ(Name(*table), "a");
  table->Close();
  EXPECT_EQ(table->State(), S::dsInactive);
  // The fields exist only while the table is open, so code that keeps a field must look it up
  // again after a close.
  EXPECT_EQ(table->FieldCount(), 0);
}

TEST_F(TableTest, AnEmptyTableIsBothAtItsBeginningAndItsEnd) {
  MakeMain({});
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Bof());
  EXPECT_TRUE(table->Eof());
  // Moving on an empty table is allowed and reports a distance of 0, and the fields are there and
  // read as null. Delete is the one that fails, because it needs a record to work on.
  EXPECT_EQ(table->MoveBy(1), 0);
  EXPECT_TRUE(table->FieldByName("M_Name")->IsNull());
  EXPECT_EQ(ErrorOf([&] { table->Delete(); }), "tblMain: Cannot perform this operation on an empty dataset");
}

TEST_F(TableTest, EveryOperationOnAClosedTableFailsAfterItsName) {
  MakeMain({"a"});
  auto table = MakeTable("tblMain", "Main.db");
  // The operations run one after the other on the same closed table, so one that opened it or left
  // a state behind would show in the check after it. Post is in the list too: with no change
  // pending it still has to report the closed table first.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"First", [&] { table->First(); }},   {"Last", [&] { table->Last(); }},
      {"Next", [&] { table->Next(); }},     {"MoveBy", [&] { table->MoveBy(1); }},
      {"Append", [&] { table->Append(); }}, {"Insert", [&] { table->Insert(); }},
      {"Edit", [&] { table->Edit(); }},     {"Post", [&] { table->Post(); }},
      {"Delete", [&] { table->Delete(); }}, {"SetRange", [&] { table->SetRange({"a"}, {"a"}); }},
  };
  for (const auto& [what, operation] : operations) {
    EXPECT_EQ(ErrorOf(operation), "tblMain: Cannot perform this operation on a closed dataset") << what;
    EXPECT_EQ(table->State(), S::dsInactive) << what;
  }
  // A closed table has no fields, so the lookup fails with the message for a missing field, not
  // with the one for a closed data set.
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("M_Name"); }), "tblMain: Field 'M_Name' not found");
  // Without a component name the message starts at once, with no leading colon or blank.
  table->SetName("");
  EXPECT_EQ(ErrorOf([&] { table->Append(); }), "Cannot perform this operation on a closed dataset");
}

TEST_F(TableTest, NamesCanBeSetOnlyWhileClosed) {
  MakeMain({"a"});
  Exec("Other.db", "CREATE TABLE Other(x TEXT)");
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  EXPECT_EQ(ErrorOf([&] { table->SetTableName("Other.db"); }),
            "tblMain: Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { table->SetDatabaseName("Elsewhere"); }),
            "tblMain: Cannot perform this operation on an open dataset");
  // A refused setter must leave the old name in place; otherwise the open table would report a
  // name other than that of the file it reads.
  EXPECT_EQ(table->TableName(), "Main.db");
  EXPECT_EQ(table->DatabaseName(), "DB");
  table->Close();
  table->SetTableName("Other.db");
  table->Open();
  EXPECT_NE(table->FindField("x"), nullptr);
}

TEST_F(TableTest, OpeningFailuresGiveTheEnginesMessageAndLeaveTheTableClosed) {
  MakeMain({"a"});
  struct Case {
    std::string database, table;
  };
  // Main.db exists under the alias DB, so the first case can fail by its alias alone and the
  // second by its file name. The third has a path in the table name that leads out of the
  // database's folder.
  const Case cases[] = {{"NoSuchAlias", "Main.db"}, {"DB", "Missing.db"}, {"DB", "../Main.db"}};
  for (const Case& c : cases) {
    TTable table;
    table.SetName("tblMain");
    table.SetDatabaseName(c.database);
    table.SetTableName(c.table);
    try {
      table.Open();
      // A case that opens by mistake is recorded without ending the test, so the remaining cases
      // still run. An exception of another type is not caught here and fails the test, which pins
      // the type as well as the text.
      ADD_FAILURE() << c.database << " " << c.table << " opened";
    } catch (const EDBEngineError& e) {
      // The position 0 is what counts: messages raised by the data set itself begin with "tblMain:
      // ", while the engine's are passed on without that prefix.
      EXPECT_NE(std::string(e.what()).find("tblMain:"), 0u) << "an engine error carries no component name";
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_FALSE(table.Active());
  }
}

TEST_F(TableTest, ADatabaseNameWithASlashIsAFolder) {
  MakeMain({"a"});
  TTable table;
  // The folder's path stands where an alias name usually does, so no alias takes part in finding
  // the file. The table is set up by hand because MakeTable gives its tables the alias DB.
  table.SetDatabaseName(folder.string());
  table.SetTableName("Main.db");
  table.Open();
  EXPECT_EQ(table.FieldByName("M_Name")->AsString(), "a");
}

TEST_F(TableTest, AppendAssignPostWritesOneRecordAndReturnsToBrowse) {
  MakeMain({"a"});
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  table->Append();
  EXPECT_EQ(table->State(), S::dsInsert);
  // Modified decides what happens when the record is left: an unmodified one is dropped and a
  // modified one is posted. Append must therefore not set it, even though the state is already
  // dsInsert.
  EXPECT_FALSE(table->Modified()) << "a new record is unchanged until a value is assigned";
  EXPECT_TRUE(table->FieldByName("M_Name")->IsNull());
  table->FieldByName("M_Name")->SetAsString("b");
  EXPECT_TRUE(table->Modified());
  table->Post();
  EXPECT_EQ(table->State(), S::dsBrowse);
  EXPECT_FALSE(table->Modified());
  EXPECT_EQ(Name(*table), "b") << "the posted record stays current";
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TableTest, InsertPutsTheNewRecordBeforeTheCurrentOneUntilItIsPosted) {
  MakeMain({"a", "c"});
  auto table = MakeTable("tblMain", "Main.db");
  RecordingLink grid;
  grid.SetBufferCount(5);
  TDataSource source;
  source.SetDataSet(table.get());
  grid.SetDataSource(&source);
  table->Open();
  table->Next();
  table->Insert();
  // The rows are now a, the new record, c. The new one took row 1, where c was current, and pushed
  // c down to row 2. The count of the link's rows includes the record that is not posted yet.
  ASSERT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(grid.ActiveRecord(), 1);
  EXPECT_EQ(Cell(grid, 2), "c");
  table->FieldByName("M_Name")->SetAsString("b");
  table->Post();
  EXPECT_EQ(Name(*table), "b");
  // Row 1 was just its place on the screen. The write gives b the highest rowid, so in the default
  // order it comes after c.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "c", "b"})) << "the default order is the rowid";
}

// Leaving an untouched new record drops it; a move then ends where the rows around the
// new record put it, as a user moving off the new row in a grid expects.
TEST_F(TableTest, MovingOffAnUntouchedNewRecordCountsFromTheRowsAroundIt) {
  using Names = std::vector<std::string>;
  const Names abcd{"a", "b", "c", "d"};
  struct Case {
    const char* what;
    Names stored;
    bool append;        // else Insert before "c"
    int distance;
    std::string lands;  // the current record afterwards ("" on an empty table)
    int moved;          // what MoveBy returns
  };
  // With a, b, c, d an appended row stands after d, so one up lands on d and two up on c, and one
  // down finds nothing and stays on d with 0. An inserted row stands between b and c, so one down
  // lands on c, two down on d and one up on b. The new row counts as the starting point although
  // the move drops it.
  const Case cases[] = {
      {"appended, up one", abcd, true, -1, "d", -1},   {"appended, up two", abcd, true, -2, "c", -2},
      {"appended, down", abcd, true, 1, "d", 0},       {"inserted, down one", abcd, false, 1, "c", 1},
      {"inserted, down two", abcd, false, 2, "d", 2},  {"inserted, up one", abcd, false, -1, "b", -1},
      {"appended to an empty table, up", {}, true, -1, "", 0},
  };
  for (const Case& c : cases) {
    // MakeMain creates the table, which would fail if it existed, so the file of the previous case
    // has to go first. That case's TTable was destroyed at the end of its pass through the loop.
    std::filesystem::remove(folder / "Main.db");
    MakeMain(c.stored);
    auto table = MakeTable("tblMain", "Main.db");
    table->Open();
    if (c.append) {
      table->Append();
    } else {
      // Two down from a makes c the current record, which is the one Insert puts the new row
      // before.
      table->MoveBy(2);
      table->Insert();
    }
    EXPECT_EQ(table->MoveBy(c.distance), c.moved) << c.what;
    EXPECT_EQ(table->State(), S::dsBrowse) << c.what;
    EXPECT_EQ(table->IsEmpty(), c.stored.empty()) << c.what;
    EXPECT_EQ(Name(*table), c.lands) << c.what;
    EXPECT_EQ(StoredNames(), c.stored) << c.what;
  }
}

TEST_F(TableTest, EndingAPendingChangePostsAModifiedRecordAndDropsAnUnmodifiedOne) {
  struct Case {
    const char* what;
    std::function<void(TTable&)> end;
  };
  const Case cases[] = {
      {"Append", [](TTable& t) { t.Append(); }}, {"Insert", [](TTable& t) { t.Insert(); }},
      {"Next", [](TTable& t) { t.Next(); }},     {"Prior", [](TTable& t) { t.Prior(); }},
      {"First", [](TTable& t) { t.First(); }},   {"Last", [](TTable& t) { t.Last(); }},
      {"CheckBrowseMode", [](TTable& t) { t.CheckBrowseMode(); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder / "Main.db");
    MakeMain({"a"});
    auto table = MakeTable("tblMain", "Main.db");
    table->Open();
    table->Append();
    c.end(*table);  // untouched: dropped
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a"})) << c.what;
    // Append and Insert drop the untouched record and then start one of their own, so the state is
    // dsInsert again. After the moves and CheckBrowseMode the table is already browsing and there
    // is nothing to cancel.
    if (table->State() == S::dsInsert) table->Cancel();
    table->Append();
    table->FieldByName("M_Name")->SetAsString("new");
    c.end(*table);  // modified: posted
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "new"})) << c.what;
    // Append and Insert have again left a new record open, and cancelling drops it. For the others
    // the table is browsing by now, and Cancel must then do no harm.
    table->Cancel();
    table->First();
    // Assigning while browsing starts the edit by itself. The current record is the stored "a", so
    // ending the change must update it in place, and the count stays at two.
    table->FieldByName("M_Name")->SetAsString("edited");
    EXPECT_EQ(table->State(), S::dsEdit) << c.what;
    c.end(*table);
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"edited", "new"})) << c.what;
  }
}

TEST_F(TableTest, AssigningToABrowsedRecordEditsItAndCancelRestoresIt) {
  MakeMain({"a", "b"});
  auto table = MakeTable("tblMain", "Main.db");
  RecordingLink grid;
  TDataSource source;
  source.SetDataSet(table.get());
  grid.SetDataSource(&source);
  table->Open();
  grid.Forget();
  table->FieldByName("M_Name")->SetAsString("x");
  EXPECT_EQ(table->State(), S::dsEdit);
  EXPECT_TRUE(table->Modified());
  // The order matters to a grid: it learns that the record is being edited before it is asked to
  // draw the changed field. Opening sent events of its own, which Forget cleared away beforehand.
  EXPECT_EQ(grid.events, (std::vector<std::string>{"editing", "record:M_Name"}));
  EXPECT_EQ(Cell(grid, grid.ActiveRecord()), "x") << "the current row shows its pending edit";
  table->Cancel();
  EXPECT_EQ(table->State(), S::dsBrowse);
  EXPECT_EQ(Name(*table), "a");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TableTest, EditOnAnEmptyTableStartsANewRecord) {
  MakeMain({});
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  table->Edit();
  // There is no record to edit, so Edit begins a new one, and like an appended one it is
  // unmodified until a value is assigned.
  EXPECT_EQ(table->State(), S::dsInsert);
  EXPECT_FALSE(table->Modified());
  table->Cancel();
  // After Cancel the table is empty and browsing again. An assignment goes the same way as Edit,
  // so it too ends in dsInsert and the later Post writes an insert, not an update.
  table->FieldByName("M_Name")->SetAsString("first");  // as a grid's first keystroke would
  EXPECT_EQ(table->State(), S::dsInsert);
  table->Post();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"first"}));
}

TEST_F(TableTest, DeleteRemovesTheCurrentRecordAndDropsANewOne) {
  MakeMain({"a", "b", "c"});
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  table->Next();
  // From a, b, c the deletion of b makes c current. Deleting c leaves no next record, so the table
  // falls back to a.
  table->Delete();
  EXPECT_EQ(Name(*table), "c") << "the next record becomes current";
  table->Delete();
  EXPECT_EQ(Name(*table), "a") << "after the last one, the one before it";
  table->Append();
  table->FieldByName("M_Name")->SetAsString("z");
  // In dsInsert there is nothing stored to delete: the pending record is dropped even though it
  // has a value, and neither "z" is written nor "a" removed.
  table->Delete();
  EXPECT_EQ(table->State(), S::dsBrowse);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a"}));
}

TEST_F(TableTest, TextIsCutToTheFieldSizeInCharactersAndEmptyTextIsBlank) {
  Exec("Cut.db", "CREATE TABLE Cut(two VARCHAR(2), free TEXT)");
  auto table = MakeTable("tblCut", "Cut.db");
  table->Open();
  struct Case {
    std::string given, stored;
  };
  // The size counts characters, not bytes: "äöü" takes six bytes in UTF-8 and keeps its first
  // four. Cutting at two bytes would leave just "ä", and would split "€", which takes three. The
  // emoji show that UTF-16 units are not counted either, since each takes two of those and two
  // emoji still fit.
  const Case cases[] = {
      {"abc", "ab"}, {"a", "a"}, {"äöü", "äö"}, {"aé", "aé"}, {"€uro", "€u"}, {"😀😀😀", "😀😀"}, {"ab", "ab"},
  };
  for (const Case& c : cases) {
    table->Append();
    table->FieldByName("two")->SetAsString(c.given);
    table->FieldByName("free")->SetAsString(c.given);
    // The text is cut when it is assigned, so the user sees the shortened value before the record
    // is posted.
    EXPECT_EQ(table->FieldByName("two")->AsString(), c.stored) << c.given;
    table->Post();
  }
  table->Append();
  table->FieldByName("two")->SetAsString("");
  // Blanking a field that was blank already still counts as a change. Without that, Post or a move
  // would treat the record as untouched, and the row expected below would be lacking.
  EXPECT_TRUE(table->Modified());
  EXPECT_TRUE(table->FieldByName("two")->IsNull());
  table->Post();
  const auto rows = Rows("Cut.db", "SELECT two, free FROM Cut ORDER BY rowid");
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Text(rows[i][0]), cases[i].stored);
    EXPECT_EQ(Text(rows[i][1]), cases[i].given) << "TEXT has no size";
  }
  EXPECT_FALSE(rows.back()[0].has_value()) << "empty text is stored as blank";
}

TEST_F(TableTest, ABlankRequiredFieldFailsBeforeTheEngineAndAsksForTheFocus) {
  // Both b and c are NOT NULL, but c has a default the database can fill in. Just b is therefore
  // demanded of the user.
  Exec("Req.db", "CREATE TABLE Req(a VARCHAR(5), b VARCHAR(5) NOT NULL, c VARCHAR(5) NOT NULL DEFAULT 'd')");
  auto table = MakeTable("tblReq", "Req.db");
  RecordingLink grid;
  TDataSource source;
  source.SetDataSet(table.get());
  grid.SetDataSource(&source);
  table->Open();
  table->Append();
  table->FieldByName("a")->SetAsString("kept");
  grid.Forget();
  // The check runs before anything is written. The message names the field but has no component
  // name in front, unlike the other errors of the data set.
  EXPECT_EQ(ErrorOf([&] { table->Post(); }), "Field 'b' must have a value");
  EXPECT_TRUE(grid.Saw("focus:b"));
  EXPECT_FALSE(grid.Saw("focus:c")) << "a field with a default is not required";
  // A failed check must cost the user nothing: the record stays open with the value of a, so
  // filling in b is enough for the next Post to succeed.
  EXPECT_EQ(table->State(), S::dsInsert);
  EXPECT_EQ(table->FieldByName("a")->AsString(), "kept");
  EXPECT_TRUE(Rows("Req.db", "SELECT * FROM Req").empty());
  table->FieldByName("b")->SetAsString("b");
  table->Post();
  const auto rows = Rows("Req.db", "SELECT a, b, c FROM Req");
  ASSERT_EQ(rows.size(), 1u);
  // Nothing was assigned to c, and the stored row holds the column's default.
  EXPECT_EQ(rows[0], (Row{"kept", "b", "d"}));
}

TEST_F(TableTest, AGridsPendingCellEditIsWrittenBeforeThePost) {
  MakeMain({});
  auto table = MakeTable("tblMain", "Main.db");
  RecordingLink grid;
  TDataSource source;
  source.SetDataSet(table.get());
  grid.SetDataSource(&source);
  table->Open();
  table->Append();
  // The link's hook plays a cell editor whose text has not reached the field yet. The table must
  // call it before it asks whether the record is modified: until then the record is untouched, and
  // Next would drop it instead of posting "typed".
  grid.onUpdateData = [&] { table->FieldByName("M_Name")->SetAsString("typed"); };
  table->Next();  // moving off: the cell's text reaches the field, then the record is posted
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"typed"}));
}

TEST_F(TableTest, AKeyViolationKeepsTheRecordPendingAndTheNextAppendTriesAgain) {
  MakeMain({"a"});
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  table->Append();
  table->FieldByName("M_Name")->SetAsString("a");
  std::string first;
  // The exception is caught by hand because its code is checked as well as its text. The text is
  // kept to compare with the errors of the later attempts.
  try {
    table->Post();
  } catch (const EDBEngineError& e) {
    first = e.what();
    EXPECT_EQ(e.ErrorCode(), 0x2401);
  }
  // The checks that follow compare with this text. If it were empty they would also accept
  // attempts that raised no error, so the test stops here.
  ASSERT_FALSE(first.empty()) << "the post should fail with the engine's error";
  EXPECT_EQ(first.find("tblMain"), std::string::npos);
  EXPECT_EQ(table->State(), S::dsInsert);
  EXPECT_TRUE(table->Modified());
  EXPECT_EQ(Name(*table), "a");
  // The next append posts the pending record first, fails the same way and starts nothing.
  EXPECT_EQ(ErrorOf([&] { table->Append(); }), first);
  EXPECT_EQ(table->State(), S::dsInsert);
  EXPECT_EQ(Name(*table), "a");
  EXPECT_EQ(ErrorOf([&] { table->Next(); }), first) << "nor does a move leave it";
  // With a free name the pending record can be written. The Append that follows posts it first and
  // then starts a fresh, unmodified record.
  table->FieldByName("M_Name")->SetAsString("b");
  table->Append();
  EXPECT_EQ(table->State(), S::dsInsert);
  EXPECT_FALSE(table->Modified());
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TableTest, APostFailingOnTheDiskKeepsTheRecordPendingAndTheFileIntact) {
  MakeMain({"a"});
  // The scope comes before the table because SQLite fixes the VFS of a connection when it is
  // opened; a connection opened earlier would write past the faults.
  engine::testing::FaultVfs::Scope faults;
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  table->Append();
  table->FieldByName("M_Name")->SetAsString("b");
  engine::testing::FaultVfs::FailNth(engine::testing::FaultOp::Write, 1, SQLITE_FULL, true);
  EXPECT_THROW(table->Post(), EDBEngineError);
  // This proves that a write was really made to fail, so the exception did not come from something
  // else.
  EXPECT_GT(engine::testing::FaultVfs::Failures(), 0);
  EXPECT_EQ(table->State(), S::dsInsert);
  EXPECT_EQ(Name(*table), "b");
  // The faults are cleared before the file is looked at, because the integrity check and the
  // second Post need a disk that works.
  engine::testing::FaultVfs::Clear();
  EXPECT_EQ(engine::testing::SqlFile(folder / "Main.db").IntegrityCheck(), "ok");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a"}));
  // The record is still pending with its value, so posting again is enough and nothing has to be
  // typed anew.
  table->Post();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TableTest, ATableTheEngineOpensReadOnlyCannotBeChanged) {
  MakeMain({"a"});
  // The file is filled first and made unwritable before the table opens it, since the table has to
  // find it read-only on opening. Where the system does not allow this, the test is skipped, not
  // failed.
  if (!engine::testing::MakeUnwritable(folder / "Main.db")) GTEST_SKIP() << "cannot make a file read-only here";
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  EXPECT_FALSE(table->CanModify());
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"Append", [&] { table->Append(); }},
      {"Insert", [&] { table->Insert(); }},
      {"Edit", [&] { table->Edit(); }},
      {"Delete", [&] { table->Delete(); }},
      {"assignment", [&] { table->FieldByName("M_Name")->SetAsString("x"); }},
  };
  for (const auto& [what, change] : changes) {
    // The refusal comes when a change is started, not at Post. The state therefore stays dsBrowse
    // and the user cannot type into a record that could not be saved.
    EXPECT_EQ(ErrorOf(change), "tblMain: Cannot modify a read-only dataset") << what;
    EXPECT_EQ(table->State(), S::dsBrowse) << what;
    EXPECT_EQ(Name(*table), "a") << what;
  }
}

TEST_F(TableTest, FieldLookupIsWithoutRegardToCaseAndAMissingFieldNamesTheTable) {
  MakeMain({"a"});
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  // Comparing the pointers shows that both spellings find the same field object, not merely one of
  // the same name.
  EXPECT_EQ(table->FieldByName("m_name"), table->FindField("M_NAME"));
  EXPECT_EQ(table->FindField("C_Info"), nullptr);
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("C_Info"); }), "tblMain: Field 'C_Info' not found");
  table->Append();
  EXPECT_THROW(table->FieldByName("C_Info"), EDatabaseError);
  EXPECT_EQ(table->State(), S::dsInsert) << "the new record stays, still without changes";
  EXPECT_FALSE(table->Modified());
  // The failed lookup changed nothing in the new record, so moving off drops it and the file still
  // holds just "a".
  table->Next();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a"}));
}

// A text column, as SQLite decides it from the declared type, gets a string field.
TEST_F(TableTest, TextColumnsGetStringFields) {
  // SQLite goes by parts of the declared type without regard to case: INT makes a number column,
  // and failing that CHAR, CLOB or TEXT makes a text column. So nchar(3) is text, CHARINT is not
  // although it contains CHAR, and a column without a type is not text either.
  Exec("Main.db", "CREATE TABLE Main(Name VARCHAR(10), Code nchar(3), Notes CLOB, Body TEXT, Count INTEGER,"
                  " Price REAL, Data BLOB, Anything, Mixed CHARINT)");
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  const std::vector<std::pair<std::string, bool>> expected{
      {"Name", true},  {"Code", true},  {"Notes", true},     {"Body", true},
      {"Count", false}, {"Price", false}, {"Data", false}, {"Anything", false},
      {"Mixed", false},  // INT comes first in SQLite's rule
  };
  ASSERT_EQ(table->FieldCount(), static_cast<int>(expected.size()));
  for (const auto& [name, text] : expected)
    EXPECT_EQ(dynamic_cast<TStringField*>(table->FieldByName(name)) != nullptr, text) << name;
}

TEST_F(TableTest, IndexNameAndIndexFieldNamesAreOneSettingTheLastOneWins) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10));"
       "CREATE INDEX byInfo ON Child(C_Info); CREATE INDEX byName ON Child(C_Name);"
       "CREATE INDEX downName ON Child(C_Name DESC);"
       "INSERT INTO Child VALUES('b','1'),('c','3'),('a','2')");
  auto table = MakeTable("tblChild", "Child.db");
  table->Open();
  EXPECT_EQ(Column(*table, "C_Name"), (std::vector<std::string>{"b", "c", "a"}));
  table->SetIndexName("byInfo");
  EXPECT_EQ(Column(*table, "C_Info"), (std::vector<std::string>{"1", "2", "3"}));
  // Two indexes lead with C_Name, and the result shows that the ascending one is taken. The
  // descending one is reached by its name, as done next.
  table->SetIndexFieldNames("c_name");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(Column(*table, "C_Name"), (std::vector<std::string>{"a", "b", "c"}));
  table->SetIndexName("downName");
  EXPECT_EQ(table->IndexFieldNames(), "");
  EXPECT_EQ(Column(*table, "C_Name"), (std::vector<std::string>{"c", "b", "a"}));
  // Failures name what is missing and leave the order as it was.
  const std::string missing = ErrorOf([&] { table->SetIndexName("indC_Name"); });
  EXPECT_NE(missing.find("indC_Name"), std::string::npos) << missing;
  // There is an index on each of the two fields but none on the pair, and single indexes do not
  // stand in for it.
  EXPECT_EQ(ErrorOf([&] { table->SetIndexFieldNames("C_Info;C_Name"); }),
            "tblChild: No index for fields 'C_Info;C_Name'");
  EXPECT_EQ(table->IndexName(), "downName");
  EXPECT_EQ(Column(*table, "C_Name"), (std::vector<std::string>{"c", "b", "a"}));
  // Set while closed, the setting is used when the table opens.
  table->Close();
  table->SetIndexFieldNames("C_Info");
  table->Open();
  EXPECT_EQ(Column(*table, "C_Info"), (std::vector<std::string>{"1", "2", "3"}));
}

// A missing index fails before a pending change is settled: it stays pending, unposted.
TEST_F(TableTest, AMissingIndexFailsBeforeThePendingChangeIsPosted) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10)); CREATE INDEX byName ON Child(C_Name);"
       "INSERT INTO Child VALUES('b','1')");
  const std::pair<const char*, std::function<void(TTable&)>> settings[] = {
      {"IndexName", [](TTable& t) { t.SetIndexName("noSuchIndex"); }},
      {"IndexFieldNames", [](TTable& t) { t.SetIndexFieldNames("C_Info"); }},
  };
  // The loop uses the same file for both settings. The first table goes away with its record still
  // pending, which must not write it, or the second pass would count two records.
  for (const auto& [what, set] : settings) {
    SCOPED_TRACE(what);
    auto table = MakeTable("tblChild", "Child.db");
    table->Open();
    table->Append();
    table->FieldByName("C_Name")->SetAsString("new");
    // The order of steps inside the setter is what is tested: looking for the index has to come
    // before settling the pending change. The other way round, "new" would be stored by a call
    // that then fails.
    EXPECT_NE(ErrorOf([&] { set(*table); }), "");
    EXPECT_EQ(table->State(), S::dsInsert);
    EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "new");
    EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child").size(), 1u) << "nothing posted";
  }
}

// A field list is read as the engine reads one: split on ';', blanks around each name
// and empty parts ignored, names without regard to case. Set while open and set
// before opening, it selects the same index.
TEST_F(TableTest, AFieldListIgnoresBlanksEmptyPartsAndCase) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10)); CREATE INDEX byName ON Child(C_Name);"
       "INSERT INTO Child VALUES('b','1'),('c','3'),('a','2')");
  using Names = std::vector<std::string>;
  // The second list is the order of the rowids, which is what a table without a chosen index
  // shows. A list made of nothing but blanks and semicolons counts as no setting at all.
  const Names byName{"a", "b", "c"}, unordered{"b", "c", "a"};
  struct Case {
    const char* fields;
    Names order;  // empty: no index for them
  };
  const Case cases[] = {
      {"C_Name", byName},   {"C_Name;", byName},   {" c_name ", byName}, {";\tC_NAME ; ", byName},
      {"", unordered},      {" ; ", unordered},    {"C_Info", {}},       {"C_Name;C_Info", {}},
  };
  for (const Case& c : cases) {
    for (const bool whileOpen : {true, false}) {
      auto table = MakeTable("tblChild", "Child.db");
      if (whileOpen) table->Open();
      // One call covers both ways. On an open table the setter itself must fail; on a closed one
      // it has nothing to look in, so Open reports the same message. When the setter succeeds on
      // an open table, the second Open must do nothing.
      const std::string error = ErrorOf([&] {
        table->SetIndexFieldNames(c.fields);
        table->Open();
      });
      const std::string where = std::string("'") + c.fields + (whileOpen ? "' while open" : "' before opening");
      if (c.order.empty()) {
        EXPECT_EQ(error, "tblChild: No index for fields '" + std::string(c.fields) + "'") << where;
      } else {
        EXPECT_EQ(error, "") << where;
        if (error.empty()) {
          EXPECT_EQ(Column(*table, "C_Name"), c.order) << where;
        }
      }
    }
  }
}

TEST_F(TableTest, SwitchingTheIndexKeepsTheCurrentRecord) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10)); CREATE INDEX byName ON Child(C_Name);"
       "INSERT INTO Child VALUES('b','1'),('c','2'),('a','3')");
  auto table = MakeTable("tblChild", "Child.db");
  table->Open();
  table->Next();
  // The record c is second by rowid and last by name. It has to stay current while the records
  // around it are arranged anew, and the step up then follows the order of the index.
  table->SetIndexName("byName");
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "c");
  table->Prior();
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "b");
}

TEST_F(TableTest, APostedRecordIsFoundAgainWhereTheOrderPutsIt) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10)); CREATE INDEX byName ON Child(C_Name);"
       "INSERT INTO Child VALUES('a','1'),('c','2'),('e','3')");
  auto table = MakeTable("tblChild", "Child.db");
  table->SetIndexName("byName");
  table->Open();
  table->Append();
  table->FieldByName("C_Name")->SetAsString("b");
  // Append showed the new record at the end, but by name it belongs between a and c. After the
  // post the table has to stand there, so that Next gives c.
  table->Post();
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "b");
  table->Next();
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "c");
  table->FieldByName("C_Name")->SetAsString("z");
  // Renaming c to z moves it behind e, giving a, b, e, z. The table follows the record to its new
  // place, which is now the end, and does not stay at the old one.
  table->Post();
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "z");
  EXPECT_TRUE(table->Eof());
  table->Prior();
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "e");
}

// The write returns the record as stored, and Post shows it without reading it back:
// placed among the records the window holds where it falls between two of them (or
// after the last, which the window knows), else read around (its neighbour current when
// it left the range).
TEST_F(TableTest, PostShowsTheRecordTheWriteReturnedReadingOnlyWhereItCannotBePlaced) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10)); CREATE INDEX byName ON Child(C_Name);"
       "INSERT INTO Child VALUES('a','0'),('b','1'),('b','2'),('b','3'),('b','4'),('b','5'),('b','6'),('c','7')");
  auto table = MakeTable("tblChild", "Child.db");
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  table->SetIndexName("byName");
  table->Open();
  // The range holds the records 1 to 6. They share one name, and SQLite orders equal index entries
  // by rowid, so they keep the order they were inserted in. Two down from the first makes "3"
  // current, the record the first case edits.
  table->SetRange({"b"}, {"b"});
  table->MoveBy(2);
  struct Case {
    const char* what;
    std::function<void(TTable&)> change;
    std::string current;  // C_Info afterwards
    std::uint64_t reads;  // by Post
  };
  // The cases build on one another. The first leaves "3x" current. The second inserts before it,
  // but the new record has the highest rowid and so lands after "6". The third renames that same
  // record to z, which takes it out of the range; nothing follows it there, so the one before it,
  // "6", becomes current.
  const Case cases[] = {
      {"an edit that stays in the range", [](TTable& t) { t.FieldByName("C_Info")->SetAsString("3x"); }, "3x", 0},
      {"a new record, placed after the others of its name",
       [](TTable& t) {
         t.Insert();
         t.FieldByName("C_Name")->SetAsString("b");
         t.FieldByName("C_Info")->SetAsString("new");
       },
       "new", 0},  // at the range's end, which the window knows: filled up from the records before it
      {"an edit that leaves the range: its neighbour is current",
       [](TTable& t) { t.FieldByName("C_Name")->SetAsString("z"); }, "6", 2},
  };
  for (const Case& c : cases) {
    c.change(*table);
    // The count is taken after the change, so just the reads made by Post are compared.
    const std::uint64_t before = table->Reads();
    table->Post();
    EXPECT_EQ(table->Reads() - before, c.reads) << c.what;
    EXPECT_EQ(table->FieldByName("C_Info")->AsString(), c.current) << c.what;
  }
  EXPECT_EQ(Column(*table, "C_Info"), (std::vector<std::string>{"1", "2", "3x", "4", "5", "6"}));
}

TEST_F(TableTest, ARangeSelectsTheLeadingIndexFieldAndAnEqualRangeKeepsThePosition) {
  Exec("Child.db",
       "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(10)); CREATE INDEX byName ON Child(C_Name);"
       "INSERT INTO Child VALUES('a','1'),('b','2'),('b','3'),('c','4'),(NULL,'5')");
  auto table = MakeTable("tblChild", "Child.db");
  table->SetIndexName("byName");
  table->Open();
  table->SetRange({"b"}, {"b"});
  EXPECT_EQ(Column(*table, "C_Info"), (std::vector<std::string>{"2", "3"}));
  // Column has walked to the end and left the table on "3". Setting the range anew would put it
  // back on "2", so an equal range must be recognized and left alone.
  table->SetRange({"b"}, {"b"});
  EXPECT_EQ(table->FieldByName("C_Info")->AsString(), "3") << "the same range again changes nothing";
  // No value means blank here, not an open end: the range holds the one record whose name is NULL
  // and not the whole table.
  table->SetRange({std::nullopt}, {std::nullopt});
  EXPECT_EQ(Column(*table, "C_Info"), (std::vector<std::string>{"5"})) << "a blank range selects blank fields";
  table->CancelRange();
  EXPECT_EQ(Column(*table, "C_Info").size(), 5u);
}

TEST_F(TableTest, RecordCountIsGivenOnlyWhenTheWindowHoldsEveryRecord) {
  MakeMain({"a", "b", "c"});
  auto table = MakeTable("tblMain", "Main.db");
  RecordingLink grid;
  TDataSource source;
  source.SetDataSet(table.get());
  grid.SetDataSource(&source);
  grid.SetBufferCount(2);
  table->Open();
  // The window has two rows and the table three records, so the number is not known without
  // counting, and -1 says so. Ten rows hold them all, and then the count is 3.
  EXPECT_EQ(table->RecordCount(), -1);
  grid.SetBufferCount(10);
  EXPECT_EQ(table->RecordCount(), 3);
  table->Append();
  EXPECT_EQ(table->RecordCount(), 3) << "a record not yet posted is not counted";
}

// A grid asks Bof and Eof after every move. The reads that filled the window tell
// them: a read from the first or the last record (which reads two more windows' rows
// and keeps them beyond it), a read that came back short, and a move past the window's
// edge (which reads ahead as much); the records that leave the window are held beyond
// it with what was known beyond them.
TEST_F(TableTest, BofAndEofAreKnownFromTheReadsThatFilledTheWindow) {
  struct Step {
    const char* what;
    std::function<void(TTable&)> act;
    std::string current;
    bool bof, eof;
    std::uint64_t reads;  // by the action, Bof and Eof together
  };
  // The distance is captured by value because the returned function runs long after this call has
  // ended.
  auto moveBy = [](int distance) { return [distance](TTable& t) { t.MoveBy(distance); }; };
  // Opening reads enough for the four rows and eight more beyond them, so the moves to n005 and
  // n006 cost nothing. On the way back n002 and n001 are still held, along with the knowledge that
  // nothing comes before n001. Last and First each read once, since the records at the far end are
  // not held. A move against an end also costs one read, to ask whether something was added.
  const Step steps[] = {
      {"open", [](TTable& t) { t.Open(); }, "n001", true, false, 1},
      {"within the window", moveBy(2), "n003", false, false, 0},
      {"past its end", moveBy(2), "n005", false, false, 0},
      {"past its end again", moveBy(1), "n006", false, false, 0},
      {"back to its first row", moveBy(-3), "n003", false, false, 0},
      {"onto the row dropped last", moveBy(-1), "n002", false, false, 0},
      {"onto the first record", moveBy(-1), "n001", true, false, 0},
      {"before the first record", moveBy(-1), "n001", true, false, 1},  // records added since?
      {"last", [](TTable& t) { t.Last(); }, "n500", false, true, 1},
      {"after the last record", moveBy(1), "n500", false, true, 1},
      {"past the window's start", moveBy(-4), "n496", false, false, 0},
      {"first", [](TTable& t) { t.First(); }, "n001", true, false, 1},
  };
  MakeMain500();
  auto table = MakeTable("tblMain", "Main.db");
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  for (const Step& step : steps) {
    const std::uint64_t before = table->Reads();
    step.act(*table);
    EXPECT_EQ(Name(*table), step.current) << step.what;
    EXPECT_EQ(table->Bof(), step.bof) << step.what;
    EXPECT_EQ(table->Eof(), step.eof) << step.what;
    EXPECT_EQ(table->Reads() - before, step.reads) << step.what;
  }
  // A move past an end known already still asks: another program may have added a record.
  table->Last();
  Exec("Main.db", "INSERT INTO Main VALUES('n501')");
  EXPECT_TRUE(table->Eof()) << "as the last read found it";
  EXPECT_EQ(table->MoveBy(1), 1);
  EXPECT_EQ(Name(*table), "n501");

  // A table smaller than the window: the first read came back short, so both ends are known.
  for (const std::vector<std::string>& names : {std::vector<std::string>{}, {"a"}, {"a", "b", "c"}}) {
    std::filesystem::remove(folder / "Main.db");
    MakeMain(names);
    table->Close();
    table->Open();
    // Taken after the open, so its reads are left out. What remains is the price of the move and
    // of Last together, which leaves nothing over for Bof, Eof and RecordCount.
    const std::uint64_t opened = table->Reads();
    EXPECT_TRUE(table->Bof()) << names.size();
    // With no record or just one, the first record is also the last, so both ends hold at once.
    // With three the table opens at its beginning, and the end is reached by moving.
    EXPECT_EQ(table->Eof(), names.size() <= 1) << names.size();
    EXPECT_EQ(table->RecordCount(), static_cast<int>(names.size()));
    table->MoveBy(5);
    EXPECT_TRUE(table->Eof()) << names.size();
    EXPECT_EQ(table->Bof(), names.size() <= 1) << names.size();
    table->Last();
    EXPECT_TRUE(table->Eof()) << names.size();
    EXPECT_EQ(table->Bof(), names.size() <= 1) << names.size();
    EXPECT_EQ(table->Reads() - opened, names.empty() ? 1u : 2u) << names.size() << " records: the move and Last read";
  }
}

TEST_F(TableTest, TheWindowHoldsAsManyRecordsAsTheLargestLinkAsksFor) {
  MakeMain500();
  auto table = MakeTable("tblMain", "Main.db");
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  table->Open();
  EXPECT_EQ(table->WindowSize(), 4);
  EXPECT_LE(table->FetchedRecords(), 4u + 8u + 1u) << "the window, two more of its rows held, one to know the end";
  ASSERT_EQ(grid.RecordCount(), 4);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Cell(grid, row), "n00" + std::to_string(row + 1));

  // Within the window only the current row moves; past its edge the window scrolls.
  grid.Forget();
  table->MoveBy(3);
  // Three down from n001 is n004, the last row of the window. The rows stay as they are, so the
  // link is told of a scroll by 0 and just its current row changes.
  EXPECT_EQ(grid.events, (std::vector<std::string>{"check", "scrolled:0"}));
  EXPECT_EQ(grid.ActiveRecord(), 3);
  grid.Forget();
  table->Next();
  // From n004 to n005 the window slides by one record to n002 up to n005. The current record stays
  // in row 3 while the rows move under it.
  EXPECT_EQ(grid.events.back(), "scrolled:1");
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(Cell(grid, 0), "n002");
  EXPECT_EQ(Cell(grid, 3), "n005");

  // A second, larger link widens the window; the first one keeps its rows.
  RecordingLink wide;
  wide.SetBufferCount(9);
  wide.SetDataSource(&source);
  EXPECT_EQ(table->WindowSize(), 9);
  EXPECT_EQ(grid.RecordCount(), 4);
  EXPECT_EQ(Cell(grid, grid.ActiveRecord()), "n005");
  EXPECT_EQ(Cell(wide, wide.ActiveRecord()), "n005");
  const auto beforeLeaving = table->FetchedRecords();
  // The window shrinks to the four rows of the link that is left. It must be cut around n005,
  // which would otherwise no longer be in it.
  wide.SetDataSource(nullptr);
  EXPECT_EQ(table->WindowSize(), 4);
  EXPECT_EQ(table->FetchedRecords(), beforeLeaving) << "a smaller window needs no read";
  EXPECT_EQ(Cell(grid, grid.ActiveRecord()), "n005");
  table->Next();
  EXPECT_EQ(Cell(grid, grid.ActiveRecord()), "n006");

  // Jumps read only what they pass, and the window stays its size.
  const auto before = table->FetchedRecords();
  table->Last();
  EXPECT_EQ(Cell(grid, grid.ActiveRecord()), "n500");
  // The bound is that of the first read, 4 + 8 + 1 = 13 records. The nearly 500 records between
  // the old place and the end are not fetched.
  EXPECT_LE(table->FetchedRecords() - before, 4u + 8u + 1u);
  // From n500, 300 up is n200. Unlike a move against an end, the whole distance is covered.
  EXPECT_EQ(table->MoveBy(-300), -300);
  EXPECT_EQ(table->FieldByName("M_Name")->AsString(), "n200");
  EXPECT_EQ(table->WindowSize(), 4);
}

// A link's hook may move the data set (a notification inside a notification) and
// make other links leave or go away; the rest of the links are told as before.
TEST_F(TableTest, LinksThatLeaveWhileTheLinksAreToldAreToldNoMore) {
  struct ActingLink : RecordingLink {
    std::function<void()> onChanged;  // once
    void DataSetChanged() override {
      RecordingLink::DataSetChanged();
      // The function is taken out before it is called, so a change that it sets off itself cannot
      // run it a second time.
      if (auto act = std::exchange(onChanged, nullptr)) act();
    }
  };
  MakeMain({"a", "b", "c"});
  auto table = MakeTable("tblMain", "Main.db");
  TDataSource source, other;
  source.SetDataSet(table.get());
  // Two data sources share one table, so the links to be told are spread over both. The action of
  // one link then removes a link from each source while the telling is under way.
  other.SetDataSet(table.get());
  ActingLink acting;
  RecordingLink told, leaving;
  auto destroyed = std::make_unique<RecordingLink>();
  acting.SetDataSource(&source);
  told.SetDataSource(&other);
  leaving.SetDataSource(&source);
  destroyed->SetDataSource(&other);
  acting.SetBufferCount(3);
  table->Open();
  acting.onChanged = [&] {
    table->MoveBy(1);
    leaving.SetDataSource(nullptr);
    // Here a link is destroyed, not just unbound. Whoever goes through the links must not touch it
    // afterwards, although it was still bound when the telling began.
    destroyed.reset();
  };
  // The cast gives the list one element type; an ActingLink pointer among RecordingLink pointers
  // could not be deduced.
  for (RecordingLink* link : {static_cast<RecordingLink*>(&acting), &told, &leaving}) link->Forget();
  table->First();
  // First asks the links to check and then tells this one of the change. Its action moves the
  // table, which brings the second check and the scroll. The scroll is 0 here, as this link has
  // three rows and the move stays within them.
  EXPECT_EQ(acting.events, (std::vector<std::string>{"check", "changed", "check", "scrolled:0"}));
  // A link of one row sees its row move by the record the data set moved.
  EXPECT_EQ(told.events, (std::vector<std::string>{"check", "check", "scrolled:1", "changed"}))
      << "told of the nested move, then of the outer change";
  EXPECT_EQ(leaving.events, (std::vector<std::string>{"check", "check", "scrolled:1"}))
      << "left before its turn came: not told";
  table->Next();
  EXPECT_EQ(told.events.back(), "scrolled:1") << "still told";
  EXPECT_EQ(leaving.events.size(), 3u);
}

TEST_F(TableTest, ALinkBoundToAnOpenTableSeesItsStateAtOnce) {
  MakeMain({"a", "b", "c"});
  auto table = MakeTable("tblMain", "Main.db");
  TDataSource source;
  source.SetDataSet(table.get());
  table->Open();
  table->Next();
  table->FieldByName("M_Name")->SetAsString("pending");
  RecordingLink late;
  // The size is set before binding, so the window has to grow from its old size to three rows
  // while an edit is pending. The pending value must survive that and stay in the row of the
  // second record.
  late.SetBufferCount(3);
  late.SetDataSource(&source);
  EXPECT_TRUE(late.Saw("active"));
  EXPECT_TRUE(late.Editing());
  ASSERT_EQ(late.RecordCount(), 3);
  EXPECT_EQ(late.ActiveRecord(), 1);
  EXPECT_EQ(Cell(late, 1), "pending");

  // Bound through a data source that gets its data set later: told when it does.
  TDataSource later;
  RecordingLink waiting;
  waiting.SetDataSource(&later);
  EXPECT_FALSE(waiting.Active());
  later.SetDataSet(table.get());
  // A link that joins later gets just this one event, although an edit is going on. It finds the
  // pending value by reading its current row.
  EXPECT_EQ(waiting.events, (std::vector<std::string>{"active"}));
  EXPECT_EQ(Cell(waiting, waiting.ActiveRecord()), "pending");
}

TEST_F(TableTest, ClosingAndDestroyingTellTheLinks) {
  MakeMain({"a"});
  TDataSource source;
  RecordingLink grid;
  grid.SetDataSource(&source);
  {
    // The table lives in an inner block so that it is destroyed while the data source and the link
    // still exist.
    auto table = MakeTable("tblMain", "Main.db");
    source.SetDataSet(table.get());
    table->Open();
    grid.Forget();
    table->Close();
    EXPECT_EQ(grid.events, (std::vector<std::string>{"inactive"}));
    EXPECT_EQ(grid.RecordCount(), 0);
  }
  // The data source keeps a pointer to its data set. The table has to clear it when it is
  // destroyed, or the source and its links would go on using freed memory.
  EXPECT_EQ(source.DataSet(), nullptr) << "a destroyed table leaves its data sources";
}

}  // namespace
}  // namespace data::testing
