// The master-detail link as the main window builds and uses it: the eleven wiring
// steps in order, what each failing step leaves, and how the detail follows the master
// (on both drivers).
#include <algorithm>

#include "data/tests/Fixture.h"
#include "engine/tests/support/TestDatabase.h"

namespace data::testing {
namespace {

using S = TDataSetState;
using Names = std::vector<std::string>;

// The window's components, destroyed as the window destroys them: the grids, then
// tblChild, tblMain, dsChild, dsMain.
struct Form {
  // Members are destroyed in reverse order of declaration, so this order alone produces the
  // teardown described above; moving a line changes what the destruction test exercises.
  TDataSource dsMain, dsChild;
  TTable tblMain, tblChild;
  RecordingLink dbGrdMain, dbGrdChild;
  Form() {
    dsMain.SetName("dsMain"), dsChild.SetName("dsChild");
    tblMain.SetName("tblMain"), tblChild.SetName("tblChild");
    // Five rows per grid is what the read-cost test counts on: the master's window and the
    // detail's window each hold five records there.
    dbGrdMain.SetBufferCount(5), dbGrdChild.SetBufferCount(5);
  }
  // The steps capture this, so they must run while the form is alive and at the same address.
  // Create numbers them from 1: the element at index 8, which gives dsMain its data set, is step
  // 9.
  std::vector<std::function<void()>> CreateSteps() {
    return {
        [this] { tblMain.SetDatabaseName("DB"), tblChild.SetDatabaseName("DB"); },
        [this] { tblMain.SetTableName("Main.db"), tblChild.SetTableName("Child.db"); },
        [this] { tblMain.SetActive(true); },
        [this] { tblChild.SetActive(true); },
        [this] { tblChild.SetMasterSource(&dsMain); },
        [this] { tblChild.SetMasterFields("M_Name"); },
        [this] { tblChild.SetIndexName("indC_Name"); },
        [this] { tblChild.SetIndexFieldNames("C_Name"); },
        [this] { dsMain.SetDataSet(&tblMain); },
        [this] { dsChild.SetDataSet(&tblChild); },
        [this] { dbGrdMain.SetDataSource(&dsMain), dbGrdChild.SetDataSource(&dsChild); },
    };
  }
  // Runs the steps until one throws: its number (0 when none did) and its text.
  std::pair<int, std::string> Create() {
    auto steps = CreateSteps();
    // A throwing step ends the run and nothing is undone, so the steps before it stay in effect.
    // When opening tblMain throws at index 2, the result is 3 with that step's text.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::string error = ErrorOf(steps[i]);
      if (!error.empty()) return {static_cast<int>(i) + 1, error};
    }
    return {0, ""};
  }
  // Reads the current record as the data set holds it, so a name typed but not yet posted is
  // returned too.
  std::string MasterName() { return tblMain.FieldByName("M_Name")->AsString(); }
  std::string Info() { return tblChild.FieldByName("C_Info")->AsString(); }
  // What the detail grid shows, without moving the detail.
  Names ChildRows() {
    Names rows;
    // Column 1 is C_Info, the second column of Child. The rows come from the link's window, so at
    // most its buffer count of them is seen; Column would walk the whole range but leave the
    // detail on its last record.
    for (int row = 0; row < dbGrdChild.RecordCount(); ++row) rows.push_back(Cell(dbGrdChild, row, 1));
    return rows;
  }
  // Append already makes the new record the master's current one, so a linked detail follows it
  // before the name is set.
  void AddMaster(const std::string& name) {
    tblMain.Append();
    tblMain.FieldByName("M_Name")->SetAsString(name);
    tblMain.Post();
  }
  // C_Name is left alone on purpose: whether it ends up blank or holds the master's name shows
  // whether the link was active.
  void AddChild(const std::string& info) {
    tblChild.Append();
    tblChild.FieldByName("C_Info")->SetAsString(info);
    tblChild.Post();
  }
};

const char* kMain = "CREATE TABLE Main(M_Name VARCHAR(10)); INSERT INTO Main VALUES('Alpha'),('Beta'),('Gamma');";
// The rows are stored out of name order so that the default order and the index order differ.
// Under the index the NULL name comes first, then a1, a2 and a3 as equal names in rowid order,
// then b1. The lower-case 'alpha' shows whether the comparison ignores case.
const char* kChild =
    "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20));"
    "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
    "INSERT INTO Child VALUES('Beta','b1'),('Alpha','a1'),(NULL,'blank1'),('alpha','a2'),('Alpha','a3');";

class MasterDetailTest : public DataTest {
 public:
  // The scripts create tables, so a test that calls this again has to remove the old files first.
  void MakeTables(const std::string& main = kMain, const std::string& child = kChild) {
    Exec("Main.db", main);
    Exec("Child.db", child);
  }
  // Reads the file itself, past the data set, so a pending record does not show. In rowid order a
  // newly inserted line is the last one.
  std::vector<Row> ChildFile() { return Rows("Child.db", "SELECT C_Name, C_Info FROM Child ORDER BY rowid"); }
};

TEST_F(MasterDetailTest, FormCreateStepByStep) {
  MakeTables();
  Form f;
  auto steps = f.CreateSteps();
  const Names everything = {"b1", "a1", "blank1", "a2", "a3"};
  const Names byName = {"blank1", "a1", "a2", "a3", "b1"};
  steps[0](), steps[1]();
  EXPECT_FALSE(f.tblMain.Active());
  EXPECT_FALSE(f.tblChild.Active());
  steps[2]();
  EXPECT_EQ(f.tblMain.State(), S::dsBrowse);
  EXPECT_EQ(f.MasterName(), "Alpha");
  steps[3]();
  EXPECT_EQ(Column(f.tblChild, "C_Info"), everything) << "open in its default order, no range";
  // The link needs the master source, the master fields and an open data set behind dsMain. Until
  // the last of these arrives at index 8, setting the other two must leave the detail showing
  // everything.
  steps[4]();
  EXPECT_EQ(f.tblChild.MasterSource(), &f.dsMain);
  EXPECT_EQ(Column(f.tblChild, "C_Info"), everything) << "dsMain has no data set: the link is inactive";
  steps[5]();
  EXPECT_EQ(Column(f.tblChild, "C_Info"), everything) << "still inactive";
  steps[6]();
  EXPECT_EQ(f.tblChild.IndexName(), "indC_Name");
  EXPECT_EQ(Column(f.tblChild, "C_Info"), byName);
  steps[7]();
  // Choosing an index by its fields clears the name set the step before: the two properties
  // replace each other, and the order by name stays the same.
  EXPECT_EQ(f.tblChild.IndexName(), "");
  EXPECT_EQ(f.tblChild.IndexFieldNames(), "C_Name");
  EXPECT_EQ(Column(f.tblChild, "C_Info"), byName);
  steps[8]();
  // Has to come before the next Column call, which moves the detail. The Column call before this
  // step left it on its last record, b1, so a1 here shows that the new range positioned it.
  EXPECT_EQ(f.Info(), "a1") << "on the first record of the range";
  EXPECT_EQ(Column(f.tblChild, "C_Info"), (Names{"a1", "a2", "a3"})) << "ranged on the master's M_Name";
  steps[9]();
  steps[10]();
  ASSERT_EQ(f.dbGrdMain.RecordCount(), 3);
  EXPECT_EQ(Cell(f.dbGrdMain, f.dbGrdMain.ActiveRecord()), "Alpha");
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"}));
  // Compared with Info rather than a fixed text, because Column has just walked the detail to the
  // end of its range.
  EXPECT_EQ(Cell(f.dbGrdChild, f.dbGrdChild.ActiveRecord(), 1), f.Info());
  EXPECT_EQ(f.tblMain.State(), S::dsBrowse);
  EXPECT_EQ(f.tblChild.State(), S::dsBrowse);
}

// Each failing step: its text, then what the user has left, as the add buttons use it.
TEST_F(MasterDetailTest, AFailingStepLeavesTheStateTheCompletedStepsMade) {
  struct Case {
    const char* what;
    std::function<void(MasterDetailTest&)> prepare;
    // Counted from 1, as Create returns it.
    int step;
    std::string text;  // "" for the engine's own message, which is only checked to be there
    std::function<void(Form&, MasterDetailTest&)> check;
  };
  // Fits the steps that fail after both tables are open but before dsMain has a data set: the link
  // is inactive, so the line gets no name from the master, and the master can still be added to.
  auto addingDetailIsUnlinked = [](Form& f, MasterDetailTest& t) {
    f.AddChild("free");
    const auto rows = t.ChildFile();
    EXPECT_EQ(rows.back(), (Row{std::nullopt, "free"})) << "C_Name stays blank";
    f.AddMaster("Delta");
    EXPECT_EQ(f.MasterName(), "Delta");
  };
  const Case cases[] = {
      {"alias not configured",
       [](MasterDetailTest& t) {
         t.MakeTables();
         // Replaces the settings the loop has just written, so that no alias DB exists. The first
         // two steps only store names and pass; the third is the first to open a table, and there
         // the alias is missed.
         std::ofstream(t.scratch.configFile()) << "[Other]\nDRIVER = SQLITE\nPATH = /nowhere\n";
       },
       3, "",
       [](Form& f, MasterDetailTest&) {
         EXPECT_FALSE(f.tblMain.Active());
         EXPECT_EQ(ErrorOf([&] { f.tblMain.Append(); }), "tblMain: Cannot perform this operation on a closed dataset");
         EXPECT_EQ(ErrorOf([&] { f.tblChild.Append(); }),
                   "tblChild: Cannot perform this operation on a closed dataset");
       }},
      {"alias file unreadable as settings: the engine cannot start",
       [](MasterDetailTest& t) {
         t.MakeTables();
         std::ofstream(t.scratch.configFile()) << "[DB]\nthis is not a setting\n";
       },
       3, "An error occurred while attempting to initialize the database engine (error $2101)",
       [](Form& f, MasterDetailTest&) {
         EXPECT_EQ(ErrorOf([&] { f.tblMain.Append(); }), "tblMain: Cannot perform this operation on a closed dataset");
       }},
      {"detail table missing", [](MasterDetailTest& t) { t.Exec("Main.db", kMain); }, 4, "",
       [](Form& f, MasterDetailTest&) {
         // The master was opened by step 3 and stays usable although the detail could not be
         // opened.
         f.AddMaster("Delta");
         EXPECT_EQ(f.MasterName(), "Delta");
         EXPECT_EQ(ErrorOf([&] { f.tblChild.Append(); }),
                   "tblChild: Cannot perform this operation on a closed dataset");
       }},
      {"no index named indC_Name, though another is over C_Name",
       [](MasterDetailTest& t) {
         // The index is asked for by name, so one over the right field under another name does not
         // do. The table is empty, which makes the line added by the check the only one.
         t.MakeTables(kMain, "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20));"
                             "CREATE INDEX byName ON Child(C_Name);");
       },
       7, "", addingDetailIsUnlinked},
      {"indC_Name is descending: no index for the field list",
       [](MasterDetailTest& t) {
         // Step 7 takes this index by its name, descending or not. Step 8 looks for an index by
         // field list and refuses it, so the failure comes one step later than in the case before.
         t.MakeTables(kMain, "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20));"
                             "CREATE INDEX indC_Name ON Child(C_Name DESC);");
       },
       8, "tblChild: No index for fields 'C_Name'", addingDetailIsUnlinked},
      {"master without M_Name",
       [](MasterDetailTest& t) { t.MakeTables("CREATE TABLE Main(Name VARCHAR(10)); INSERT INTO Main VALUES('x')"); },
       9, "tblMain: Field 'M_Name' not found",
       [](Form& f, MasterDetailTest& t) {
         EXPECT_EQ(Column(f.tblChild, "C_Info").size(), 5u) << "the detail has no range";
         f.tblMain.Append();
         // The lookup throws before a value is set, so the appended record stays pending and
         // unmodified.
         EXPECT_EQ(ErrorOf([&] { f.tblMain.FieldByName("M_Name"); }), "tblMain: Field 'M_Name' not found");
         EXPECT_EQ(f.tblMain.State(), S::dsInsert);
         EXPECT_FALSE(f.tblMain.Modified());
         f.AddChild("free");
         EXPECT_EQ(t.ChildFile().back(), (Row{std::nullopt, "free"}));
         EXPECT_EQ(f.tblMain.State(), S::dsInsert) << "the detail's append does not touch the master";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder and fresh settings: the first two cases overwrite the
    // settings, and the missing detail table depends on no Child.db being left from an earlier
    // case.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(scratch.configFile()) << "[DB]\nDRIVER = SQLITE\nPATH = " << folder.string() << "\n";
    c.prepare(*this);
    Form f;
    const auto [step, text] = f.Create();
    EXPECT_EQ(step, c.step);
    if (c.text.empty()) {
      EXPECT_FALSE(text.empty());
      // rfind with position 0 matches at the start of the text or not at all, so this tests for a
      // prefix: the data layer's own messages begin with the component's name.
      EXPECT_NE(text.rfind("tbl", 0), 0u) << "the engine's message carries no component name: " << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
    c.check(f, *this);
  }
}

// The detail following its master, on each driver: the same tables, made with each
// driver's own client (a server's name column compares under the case-blind collation,
// as SQLite's index does).
class FollowingTest : public engine::testing::OnBothDrivers {
 protected:
  void SetUp() override {
    RecordWindow::SetChecks(true);
    OnBothDrivers::SetUp();
    // Without a database there is nothing to fill, and the form stays unwired.
    if (!db) return;
    const std::string caseBlind = db->server() ? " COLLATE nocase" : "";
    db->CreateTable("Main", "\"M_Name\" VARCHAR(10)");
    db->Exec("Main.db", "INSERT INTO \"Main\" VALUES ('Alpha'), ('Beta'), ('Gamma')");
    db->CreateTable("Child", "\"C_Name\" VARCHAR(10)" + caseBlind + ", \"C_Info\" VARCHAR(20)");
    db->Exec("Child.db", "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\" COLLATE NOCASE);"
                         "INSERT INTO \"Child\" VALUES ('Beta', 'b1'), ('Alpha', 'a1'), (NULL, 'blank1'), ('alpha', 'a2'),"
                         " ('Alpha', 'a3')");
    // Every test of this suite therefore begins with the master on Alpha and the detail on a1, the
    // first line of its range.
    ASSERT_EQ(f.Create().first, 0);
  }
  // These three take the place of the helpers in DataTest, going through the driver's own client,
  // so that the tests read the same for both drivers.
  void Exec(const std::string& file, const std::string& sql) { db->Exec(file, sql); }
  std::vector<Row> Rows(const std::string& file, const std::string& sql) { return db->Rows(file, sql); }
  std::vector<Row> ChildFile() { return Rows("Child.db", "SELECT \"C_Name\", \"C_Info\" FROM \"Child\" ORDER BY rowid"); }
  // Belongs to the derived class, so it is destroyed before the members of the base class.
  Form f;
};

TEST_P(FollowingTest, MovingTheMasterRangesTheDetailOnItsFirstRecord) {
  // Leaves the first line on purpose: ending on a1 after the master has gone away and come back
  // shows that a new range starts at its first record.
  f.tblChild.Next();
  EXPECT_EQ(f.Info(), "a2");
  f.tblMain.Next();
  EXPECT_EQ(f.ChildRows(), (Names{"b1"}));
  f.tblMain.Next();
  EXPECT_TRUE(f.tblChild.IsEmpty()) << "Gamma has no lines";
  f.tblMain.First();
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"}));
  EXPECT_EQ(f.Info(), "a1");
}

TEST_P(FollowingTest, TheDetailSettlesItsPendingChangeWhenTheMasterMoves) {
  f.tblChild.Append();  // untouched: dropped
  f.tblMain.Next();
  EXPECT_EQ(f.tblChild.State(), S::dsBrowse);
  EXPECT_EQ(ChildFile().size(), 5u);
  // Setting a value on a record being browsed starts an edit by itself. The line is the first in
  // the file, so its new text is looked for at index 0 below.
  f.tblChild.FieldByName("C_Info")->SetAsString("b1 edited");  // modified: posted
  f.tblMain.Next();
  EXPECT_EQ(ChildFile()[0], (Row{"Beta", "b1 edited"}));
  f.tblMain.Prior();
  // The master is back on Beta, so the new line takes that name, and it is posted under it before
  // the move to Alpha changes the range.
  f.tblChild.Append();
  f.tblChild.FieldByName("C_Info")->SetAsString("b2");
  f.tblMain.Prior();
  EXPECT_EQ(ChildFile().back(), (Row{"Beta", "b2"}));
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"}));
}

TEST_P(FollowingTest, WhenTheDetailsPostFailsTheMasterStaysWhereItIs) {
  f.tblChild.Append();
  f.tblChild.FieldByName("C_Info")->SetAsString("x");
  // Put in place only after the line is pending, so that the post triggered by the move is what
  // fails. NOT VALID lets the server add the constraint without checking the stored lines, which
  // would fail it as well.
  Exec("Child.db", db->server() ? "ALTER TABLE \"Child\" ADD CONSTRAINT refuse CHECK (false) NOT VALID"
                                 : "CREATE TRIGGER refuse BEFORE INSERT ON Child BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The detail settles before the master leaves its record. Were it the other way round, the line
  // would be left pending under a master that is no longer current.
  EXPECT_THROW(f.tblMain.Next(), EDBEngineError);
  EXPECT_EQ(f.MasterName(), "Alpha");
  EXPECT_EQ(f.tblChild.State(), S::dsInsert);
  EXPECT_EQ(f.Info(), "x");
}

TEST_P(FollowingTest, ARefillOfTheMastersWindowLeavesTheDetailAlone) {
  f.tblChild.Append();
  f.tblChild.FieldByName("C_Info")->SetAsString("typing");
  // The refill brings no new name for the range, so it must not settle the detail's pending line
  // as a move would.
  f.dbGrdMain.SetBufferCount(8);  // the master grid grew: its window is read again
  // This is a field event, yet the value is unchanged and the range with it; the line being typed
  // would otherwise be posted and the file would hold six.
  f.tblMain.FieldByName("M_Name")->SetAsString("Alpha");  // the same name, another field event
  EXPECT_EQ(f.tblChild.State(), S::dsInsert);
  EXPECT_EQ(f.Info(), "typing");
  EXPECT_EQ(ChildFile().size(), 5u);
}

TEST_P(FollowingTest, ANewMasterRecordRangesTheDetailOnABlankNameThenOnTheNameAsItIsTyped) {
  f.tblMain.Append();
  EXPECT_EQ(f.ChildRows(), (Names{"blank1"})) << "a blank name selects the lines whose name is blank";
  // Typed in lower case, it still finds the stored 'Beta', because the range compares as the
  // case-blind index does.
  f.tblMain.FieldByName("M_Name")->SetAsString("beta");
  EXPECT_EQ(f.tblMain.State(), S::dsInsert);
  EXPECT_EQ(f.ChildRows(), (Names{"b1"})) << "followed before the master is posted";
  f.tblMain.Post();
  EXPECT_EQ(f.ChildRows(), (Names{"b1"}));
}

TEST_P(FollowingTest, ChangingTheMastersNameFollowsAtOnceAndCancelFollowsBack) {
  f.tblChild.Append();
  f.tblChild.FieldByName("C_Info")->SetAsString("a4");
  // The pending line a4 belongs to Alpha, so it has to be posted before the range turns to Beta;
  // posted later, it would be missing from the new range or stored under the wrong name.
  f.tblMain.FieldByName("M_Name")->SetAsString("Beta");
  EXPECT_EQ(f.tblMain.State(), S::dsEdit);
  EXPECT_EQ(f.tblChild.State(), S::dsBrowse);
  EXPECT_EQ(ChildFile().back(), (Row{"Alpha", "a4"})) << "the detail's pending record was posted first";
  EXPECT_EQ(f.ChildRows(), (Names{"b1"}));
  f.tblMain.Cancel();
  // Cancel restores the old name, which ranges the detail back, now with a4 among its lines.
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3", "a4"}));
}

TEST_P(FollowingTest, AnEqualRangeKeepsTheDetailsCurrentRecord) {
  // Written past the open data set; First then brings the new rows into the master's window.
  Exec("Main.db", "DELETE FROM \"Main\"; INSERT INTO \"Main\" VALUES ('Alpha'), ('ALPHA'), ('Alpha'), ('Beta')");
  f.tblMain.First();
  f.tblChild.Last();
  EXPECT_EQ(f.Info(), "a3");
  // The range values are compared exactly, while the index ignores case: the same three lines
  // show, but the detail goes to the first of them.
  f.tblMain.Next();  // "ALPHA": a different value, so a new range even under NOCASE
  EXPECT_EQ(f.Info(), "a1");
  f.tblChild.Next();
  f.tblMain.Prior();  // "Alpha" again: another range, first record
  EXPECT_EQ(f.Info(), "a1");
  f.tblChild.Next();
  // Goes from the first row over 'ALPHA' to the third. The row passed over must not range the
  // detail, or it would stand on a1 afterwards instead of a2.
  f.tblMain.MoveBy(2);  // a second master named "Alpha": the same range
  EXPECT_EQ(f.MasterName(), "Alpha");
  EXPECT_EQ(f.Info(), "a2") << "two masters with the same name keep the detail where it is";
  f.tblMain.FieldByName("M_Name")->SetAsString("Alpha");  // the same value assigned
  EXPECT_EQ(f.Info(), "a2");
}

TEST_P(FollowingTest, ANewDetailRecordTakesItsNameFromTheMastersCurrentRecord) {
  f.tblChild.Append();
  EXPECT_EQ(f.tblChild.FieldByName("C_Name")->AsString(), "Alpha");
  // Were the filled-in name counted as a change, an append left untouched would be posted when the
  // master moves, rather than dropped.
  EXPECT_FALSE(f.tblChild.Modified()) << "the link field does not count as a change";
  f.tblChild.Cancel();
  // Insert has to fill in the name just as Append does.
  f.tblChild.Insert();
  EXPECT_EQ(f.tblChild.FieldByName("C_Name")->AsString(), "Alpha");
  f.tblChild.Cancel();
  // The master's pending new record gives the name it has at that moment.
  f.tblMain.Append();
  f.tblMain.FieldByName("M_Name")->SetAsString("Delta");
  // The line is stored while its master is still pending: adding a detail takes the name as typed
  // and does not post the master.
  f.AddChild("d1");
  EXPECT_EQ(ChildFile().back(), (Row{"Delta", "d1"}));
  EXPECT_EQ(f.tblMain.State(), S::dsInsert);
  EXPECT_EQ(f.ChildRows(), (Names{"d1"}));
  // A new master record without a name gives a blank one.
  f.tblMain.Append();
  f.AddChild("nameless");
  EXPECT_EQ(ChildFile().back(), (Row{std::nullopt, "nameless"}));
  // The second Append posted Delta, since that record was modified. The nameless one after it is
  // still pending, so Delta is the last row in the file.
  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\" ORDER BY rowid").back(), (Row{"Delta"}));
}

TEST_P(FollowingTest, ADetailRecordRenamedOutOfTheRangeLeavesIt) {
  // The detail is on a2, the middle line, so that the range has a line after the one that leaves.
  f.tblChild.Next();
  f.tblChild.FieldByName("C_Name")->SetAsString("Beta");
  f.tblChild.Post();
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a3"}));
  EXPECT_EQ(f.Info(), "a3") << "the record after the one that left";
  f.tblMain.Next();
  // The renamed line now follows b1 in Beta's range: equal names come in stored order, and b1 was
  // stored first.
  EXPECT_EQ(f.ChildRows(), (Names{"b1", "a2"}));
}

TEST_P(FollowingTest, SwitchingTheDetailsIndexKeepsTheMastersRangeAndTheRecord) {
  f.tblChild.Next();
  // Replaces the field list set by step 8. The range has to be applied anew under the other index,
  // and a2 found again in it, without a move of the master.
  f.tblChild.SetIndexName("indC_Name");
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"}));
  EXPECT_EQ(f.Info(), "a2");
  f.tblMain.Next();
  EXPECT_EQ(f.ChildRows(), (Names{"b1"}));
}

TEST_P(FollowingTest, DeletingTheMastersRecordFollowsTheNextOne) {
  f.tblMain.Delete();
  EXPECT_EQ(f.MasterName(), "Beta");
  // The detail has to follow the record that took the deleted one's place, though no move was
  // asked for.
  EXPECT_EQ(f.ChildRows(), (Names{"b1"}));
}

// The tests above are run through this line, once for each driver; DriverName makes the name of
// each run.
INSTANTIATE_TEST_SUITE_P(, FollowingTest, engine::testing::BothDrivers(), engine::testing::DriverName);

TEST_F(MasterDetailTest, DestroyingTheFormWritesNoPendingRecord) {
  MakeTables();
  // Held by a pointer so that the form can be destroyed in mid-test and the files read afterwards.
  auto f = std::make_unique<Form>();
  ASSERT_EQ(f->Create().first, 0);
  f->tblChild.Append();
  f->tblChild.FieldByName("C_Info")->SetAsString("unposted");
  f.reset();  // grids first, then tblChild, tblMain, dsChild, dsMain
  EXPECT_EQ(ChildFile().size(), 5u);

  f = std::make_unique<Form>();
  ASSERT_EQ(f->Create().first, 0);
  f->tblMain.FieldByName("M_Name")->SetAsString("Renamed");
  // No line is named Renamed, so the detail's range is empty by now. A record written for this
  // text would make the count below six.
  f->tblChild.FieldByName("C_Info")->SetAsString("edited");
  f.reset();
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY rowid")[0], (Row{"Alpha"}));
  EXPECT_EQ(ChildFile().size(), 5u);
}

TEST_F(MasterDetailTest, AnEmptyMasterRangesTheDetailOnABlankName) {
  MakeTables("CREATE TABLE Main(M_Name VARCHAR(10))");
  Form f;
  ASSERT_EQ(f.Create().first, 0);
  // With no record the master has no name to give, which counts as a blank name and not as an
  // inactive link: one line shows, not all five.
  EXPECT_EQ(f.ChildRows(), (Names{"blank1"}));
  f.AddChild("more");
  EXPECT_EQ(ChildFile().back(), (Row{std::nullopt, "more"}));
  EXPECT_EQ(f.ChildRows(), (Names{"blank1", "more"}));
}

TEST_F(MasterDetailTest, TheIndexsComparisonDecidesWhetherANameDifferingInCaseBelongs) {
  struct Case {
    const char* index;
    Names shown;
  };
  const Case cases[] = {
      {"CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE)", {"a1", "a2", "a3"}},
      {"CREATE INDEX indC_Name ON Child(C_Name)", {"a1", "a3"}},
  };
  for (const Case& c : cases) {
    // Both files go first, because creating a table that exists would fail in the second round.
    std::filesystem::remove(folder / "Main.db");
    std::filesystem::remove(folder / "Child.db");
    MakeTables(kMain, std::string("CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20));") + c.index +
                          ";INSERT INTO Child VALUES('Beta','b1'),('Alpha','a1'),('alpha','a2'),('Alpha','a3');");
    Form f;
    ASSERT_EQ(f.Create().first, 0);
    EXPECT_EQ(f.ChildRows(), c.shown) << c.index;
  }
}

TEST_F(MasterDetailTest, MasterFieldsResolveInTheMasterWhenTheLinkBecomesActive) {
  MakeTables();
  Form f;
  ASSERT_EQ(f.Create().first, 0);
  // The link is active here, so the name is resolved at once and the setter itself throws, unlike
  // step 6 of Create, where the same setter has no master to ask.
  EXPECT_EQ(ErrorOf([&] { f.tblChild.SetMasterFields("M_Nom"); }), "tblMain: Field 'M_Nom' not found");
  EXPECT_EQ(Column(f.tblChild, "C_Info").size(), 5u) << "an unresolved link ranges nothing";
  f.tblChild.SetMasterFields("m_name");
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"}));
  // Empty entries, blanks, a tab and letter case around the one name must all come to the same
  // field.
  for (const char* fields : {"M_Name;", " m_name ", ";\tM_NAME ; "}) {
    // Unresolved in between (the detail shows every record), so that each list ranges it anew.
    EXPECT_NE(ErrorOf([&] { f.tblChild.SetMasterFields("M_Nom"); }), "");
    EXPECT_EQ(f.ChildRows().size(), 5u);
    EXPECT_EQ(ErrorOf([&] { f.tblChild.SetMasterFields(fields); }), "") << fields;
    EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"})) << fields;
  }
  f.tblChild.SetMasterSource(nullptr);
  EXPECT_EQ(Column(f.tblChild, "C_Info").size(), 5u) << "leaving the master drops its range";
  // dsChild shows tblChild itself, so the table would be its own master.
  EXPECT_EQ(ErrorOf([&] { f.tblChild.SetMasterSource(&f.dsChild); }),
            "tblChild: Circular datalinks are not allowed");
  // Through a master's master: each move would range the other table again, without end.
  f.tblChild.SetMasterSource(&f.dsMain);
  // The loop has two links here: tblMain would follow dsChild, whose tblChild already follows
  // dsMain and so tblMain. The check has to go up the chain of masters, not just look at the
  // first.
  EXPECT_EQ(ErrorOf([&] { f.tblMain.SetMasterSource(&f.dsChild); }),
            "tblMain: Circular datalinks are not allowed");
  EXPECT_EQ(f.tblMain.MasterSource(), nullptr);
  EXPECT_EQ(f.ChildRows(), (Names{"a1", "a2", "a3"})) << "the refused link changed nothing";
}

TEST_F(MasterDetailTest, ADetailOpenedUnderAnOpenMasterStartsRanged) {
  MakeTables();
  Form f;
  f.tblMain.SetDatabaseName("DB"), f.tblChild.SetDatabaseName("DB");
  f.tblMain.SetTableName("Main.db"), f.tblChild.SetTableName("Child.db");
  // Unlike in Create, the index and the link are set while both tables are closed, so nothing can
  // be ranged before the detail opens.
  f.tblChild.SetIndexFieldNames("C_Name");
  f.tblChild.SetMasterSource(&f.dsMain);
  f.tblChild.SetMasterFields("M_Name");
  f.dsMain.SetDataSet(&f.tblMain);
  f.tblMain.Open();
  f.tblMain.Next();
  // The master already stands on Beta, so opening has to apply its range; no event from the master
  // will come to do it later.
  f.tblChild.Open();
  EXPECT_EQ(Column(f.tblChild, "C_Info"), (Names{"b1"}));
}

// Moving the master reads one window of the detail, whatever the tables hold. After
// every move both grids ask Bof and Eof, as they do to place their scroll bars; what
// the move's reads told the window answers them without another read.
TEST_F(MasterDetailTest, MovingTheMasterReadsOnlyTheDetailsWindowWhateverItsSize) {
  struct Cost {
    std::uint64_t masterRecords = 0, childRecords = 0;  // fetched by one Next past the master's window
    std::vector<std::uint64_t> masterReads, childReads;  // statements run by each move of the walk
    // Compares all four members, the reads move by move, so two measurements are equal only if no
    // single move cost more in one of them.
    bool operator==(const Cost&) const = default;
  };
  auto measure = [this](int masters, int linesEach) {
    std::filesystem::remove(folder / "Main.db");
    std::filesystem::remove(folder / "Child.db");
    const std::string n = std::to_string(masters), k = std::to_string(linesEach);
    MakeTables("CREATE TABLE Main(M_Name VARCHAR(10));"
               "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < " + n + ")"
               "INSERT INTO Main SELECT printf('m%06d', x) FROM i;",
               "CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20));"
               "WITH RECURSIVE i(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM i WHERE x < " + n + " * " + k + " - 1)"
               "INSERT INTO Child SELECT printf('m%06d', x / " + k + " + 1), x FROM i;"
               "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);");
    Form f;
    EXPECT_EQ(f.Create().first, 0);
    auto lookAtEnds = [&f] {
      for (TTable* table : {&f.tblMain, &f.tblChild}) {
        const bool first = table->Bof(), last = table->Eof();
        // Each range here has at least ten records, so Bof and Eof together could be true only if
        // the window misjudged one of its ends.
        EXPECT_FALSE(first && last && !table->IsEmpty()) << table->Name() << " holds more than one record";
        table->RecordCount();  // as a grid asks it: whether more records follow is known from the window's read
      }
    };
    // The master's window is full, its current record on its last row. Walked, not
    // jumped: a long move's reads depend on when the background key sample is ready.
    for (int left = masters / 2; left > 0; left -= 1000) f.tblMain.MoveBy(std::min(left, 1000));
    // Asked before the counters are taken, so that anything this look might read is not charged to
    // the Next below.
    lookAtEnds();
    Cost cost;
    const auto masterBefore = f.tblMain.FetchedRecords(), childBefore = f.tblChild.FetchedRecords();
    f.tblMain.Next();
    // Five of the master's ten lines: the detail's window is full, so its cost does not depend on
    // how many more lines there are.
    EXPECT_EQ(f.ChildRows().size(), 5u);
    cost.masterRecords = f.tblMain.FetchedRecords() - masterBefore;
    cost.childRecords = f.tblChild.FetchedRecords() - childBefore;
    lookAtEnds();
    // Past the window's end twice, up through it to its first row, past its start twice.
    for (int distance : {1, 1, -1, -1, -1, -1, -1, -1, 1}) {
      // The difference is taken after lookAtEnds, so a read needed only to answer Bof, Eof or
      // RecordCount counts against the move. With 10 masters the walk goes from the seventh to the
      // ninth, down to the third and back to the fourth, never meeting either end of the table.
      const auto masterReads = f.tblMain.Reads(), childReads = f.tblChild.Reads();
      EXPECT_EQ(f.tblMain.MoveBy(distance), distance);
      lookAtEnds();
      EXPECT_EQ(f.ChildRows().size(), 5u);
      cost.masterReads.push_back(f.tblMain.Reads() - masterReads);
      cost.childReads.push_back(f.tblChild.Reads() - childReads);
    }
    return cost;
  };
  const Cost small = measure(10, 10);
  const Cost large = measure(5000, 10);
  // The large table has 500 times the masters and lines, so a cost that grew with the table would
  // differ here.
  EXPECT_EQ(small, large);
  EXPECT_LE(large.childRecords, 5u + 10u + 1u) << "one window of the detail, two more held, one to know the end";
  EXPECT_LE(large.masterRecords, 1u) << "one record of the master";
  for (std::size_t move = 0; move < large.childReads.size(); ++move) {
    // Exactly one: none would mean the detail did not follow, and two would mean that the ends or
    // the count needed a read of their own.
    EXPECT_EQ(large.childReads[move], 1u) << "move " << move << ": the detail's first window, nothing more";
    EXPECT_LE(large.masterReads[move], 1u) << "move " << move << ": at most one read past the master's window";
  }
}

// Esc on a name not yet written (a rename entered in the upper grid, or a new name) while
// a line typed under it is pending: the line is not stored under the name that is never
// stored; it stays pending, with its text, under the name now current, whose lines show.
TEST_F(MasterDetailTest, EscOnANameNotWrittenKeepsTheLineTypedUnderItPending) {
  struct Case {
    const char* what;
    bool newName;
  };
  MakeTables();
  for (const Case c : {Case{"a rename", false}, Case{"a new name", true}}) {
    SCOPED_TRACE(c.what);
    Form f;
    ASSERT_EQ(f.Create().first, 0);
    // Read again for each case, since the first one leaves its posted line in the file.
    const std::vector<Row> childBefore = ChildFile();
    if (c.newName) f.tblMain.Append();
    f.tblMain.FieldByName("M_Name")->SetAsString("Zeta");
    ASSERT_EQ(f.ChildRows(), Names{}) << "the lower grid follows the name typed";
    f.tblChild.Append();
    f.tblChild.FieldByName("C_Info")->SetAsString("under Zeta");
    // The pending line was begun under Zeta. Settling it as for any other change of range would
    // post it under a name no master has, so here the range changes and the line is kept.
    f.tblMain.Cancel();
    EXPECT_EQ(ChildFile(), childBefore) << "nothing stored";
    EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main WHERE M_Name = 'Zeta'"), std::vector<Row>{});
    // Taken from the form rather than written out, because the two cases need not end on the same
    // master.
    const std::string master = f.MasterName();
    EXPECT_EQ(f.tblChild.State(), S::dsInsert);
    EXPECT_EQ(f.tblChild.FieldByName("C_Info")->AsString(), "under Zeta");
    EXPECT_EQ(f.tblChild.FieldByName("C_Name")->AsString(), master) << "under the name now current";
    // The line must still be a whole, postable record, and what is stored has to carry the
    // replaced name, not Zeta.
    f.tblChild.Post();
    const std::vector<Row> child = ChildFile();
    // The first case stores its line under Alpha, the name its cancelled rename goes back to. One
    // match in the second case therefore also shows that it ended on another master.
    EXPECT_EQ(std::count(child.begin(), child.end(), Row{master, "under Zeta"}), 1);
  }
}

// A move from a name not yet written (a rename, a new name) with a line typed under it
// posts the name first: when the name is refused, the move is refused and the line waits,
// never stored under a name that is not; once the name can be written, the move stores both.
TEST_F(MasterDetailTest, AMoveWritesTheNameBeforeTheLineTypedUnderIt) {
  MakeTables();
  for (const bool newName : {false, true}) {
    SCOPED_TRACE(newName ? "a new name" : "a rename");
    Form f;
    ASSERT_EQ(f.Create().first, 0);
    if (newName) f.tblMain.Append();
    f.tblMain.FieldByName("M_Name")->SetAsString("Zeta");
    f.tblChild.Append();
    f.tblChild.FieldByName("C_Info")->SetAsString("under Zeta");
    // One trigger for each round: a rename is written as an update, a new name as an insert. They
    // are made after both records are pending, so the move is the first to meet them.
    Exec("Main.db", "CREATE TRIGGER refuse BEFORE UPDATE ON Main BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                    "CREATE TRIGGER refuseNew BEFORE INSERT ON Main BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The name is posted first, so its refusal ends the move before the line is tried. In the
    // other order Child would already hold a line under Zeta.
    EXPECT_THROW(f.tblMain.Next(), EDatabaseError);
    EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'under Zeta'"), std::vector<Row>{});
    // Still the typed name: the refused post keeps the master's change pending and its record
    // current.
    EXPECT_EQ(f.MasterName(), "Zeta");
    EXPECT_EQ(f.tblChild.State(), S::dsInsert);
    EXPECT_EQ(f.tblChild.FieldByName("C_Info")->AsString(), "under Zeta");
    Exec("Main.db", "DROP TRIGGER refuse; DROP TRIGGER refuseNew");
    // The same move as before, with nothing typed again: it writes the name, then the line, then
    // leaves the record.
    f.tblMain.Next();
    EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main WHERE M_Name = 'Zeta'"), (std::vector<Row>{{"Zeta"}}));
    EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'under Zeta'"), (std::vector<Row>{{"Zeta"}}));
    Exec("Main.db", "DELETE FROM Main WHERE M_Name = 'Zeta'; UPDATE Main SET M_Name = 'Alpha' WHERE rowid = 1");
    // The next round expects no such line after its refused move and exactly one at its end, so
    // this round's line has to go.
    Exec("Child.db", "DELETE FROM Child WHERE C_Info = 'under Zeta'");
  }
}

}  // namespace
}  // namespace data::testing
