// Starting the program: the window's wiring on good tables, and what each failing step
// of it leaves the user with (one error box before the window, then what each add
// button does).
#include <QApplication>
#include <functional>
#include <ostream>

#include "ProgramFixture.h"
#include "data/Table.h"
#include "forms/Application.h"

namespace program::testing {
namespace {

// The rows tell the filter's cases apart: two lines for 'Alpha', one whose 'beta' differs in case
// from the master's 'Beta', and one with a NULL name that belongs to no master.
const char* kDemoRows =
    "INSERT INTO Child VALUES ('Alpha', 'first'), ('Alpha', 'second'), ('beta', 'lower'), (NULL, 'nobody');";

TEST_F(ProgramTest, StartsOnTheFirstNameWithItsLinesAndNoBox) {
  MakeDemoTables();
  // Inserted out of order, so the grid's "Alpha", "Beta" below can only come from ordering by
  // name.
  Exec("Main.db", "INSERT INTO Main VALUES ('Beta'), ('Alpha');");
  Exec("Child.db", kDemoRows);
  StartProgram();

  EXPECT_TRUE(startupBoxes.empty());
  EXPECT_EQ(Form1->windowTitle(), "Form1");
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), (std::vector<std::string>{"Alpha", "Beta"}));
  // Field 1 is C_Info. With Alpha current, 'lower' and 'nobody' must stay out.
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(QApplication::focusWidget(), Form1->dbGrdMain);
  EXPECT_EQ(Form1->tblMain->State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(Form1->tblChild->State(), data::TDataSetState::dsBrowse);
}

// WorksUnlinked means the detail table is open but not tied to the master, so an added record is
// stored with a NULL C_Name.
enum class DetailAdd { Fails, WorksUnlinked };

struct StartFailure {
  const char* name;
  // Runs before StartProgram, since the tables and the alias must be in their broken state when
  // the window is created.
  std::function<void(ProgramTest&)> setUp;
  // Compared as a prefix, so the box may go on after this text; the add errors below must match in
  // full.
  std::string startupBox;        // the text the one box at start-up shows
  std::string masterAddError;    // "" when adding a master record works
  DetailAdd detailAdd;
  // Read only when detailAdd is Fails.
  std::string detailAddError;
};

// Names the case in test output rather than dumping its bytes.
void PrintTo(const StartFailure& c, std::ostream* out) { *out << c.name; }

class StartFailureTest : public ProgramTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, ShowsOneBoxBeforeTheWindowThenEmptyGrids) {
  const StartFailure& c = GetParam();
  c.setUp(*this);
  StartProgram();

  // Asserted rather than expected, because the lines below index startupBoxes[0].
  ASSERT_EQ(startupBoxes.size(), 1u);
  EXPECT_EQ(startupBoxes[0].text.substr(0, c.startupBox.size()), c.startupBox);
  EXPECT_EQ(startupBoxes[0].title, forms::Application->Title());
  EXPECT_EQ(startupBoxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(visibleAtStartupBox, std::vector<bool>{false});
  EXPECT_EQ(Form1->dbGrdMain->RowCount(), 0);
  EXPECT_EQ(Form1->dbGrdChild->RowCount(), 0);

  // The master add goes first on purpose: where it succeeds, a master record exists by the time
  // the detail is added, and a NULL C_Name then shows that the link is really absent.
  const std::vector<std::string> masterErrors = ClickAndCollectErrors(Form1->btnAddM_Name);
  if (c.masterAddError.empty()) {
    EXPECT_TRUE(masterErrors.empty());
    // Nothing is typed before the click, so the stored name is the text the edit starts with.
    EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main"), (std::vector<Row>{{"edtM_Name"}}));
  } else {
    EXPECT_EQ(masterErrors, std::vector<std::string>{c.masterAddError});
  }

  const std::vector<std::string> detailErrors = ClickAndCollectErrors(Form1->btnAddC_Info);
  if (c.detailAdd == DetailAdd::Fails) {
    EXPECT_EQ(detailErrors, std::vector<std::string>{c.detailAddError});
  } else {
    EXPECT_TRUE(detailErrors.empty());
    EXPECT_EQ(Rows("Child.db", "SELECT C_Name, C_Info FROM Child"),
              (std::vector<Row>{{std::nullopt, "edtC_Info"}}));
  }
}

const std::string kMainClosed = "tblMain: Cannot perform this operation on a closed dataset.";
const std::string kChildClosed = "tblChild: Cannot perform this operation on a closed dataset.";

// The cases stop start-up at successive points. A missing master leaves tblChild closed too,
// although Child.db exists, while a missing detail leaves the master usable. From the index cases
// on, both tables are open and only the link fails.
INSTANTIATE_TEST_SUITE_P(
    EachFailingStep, StartFailureTest,
    ::testing::Values(
        StartFailure{"AliasMissing",
                     [](ProgramTest& fixture) {
                       // Both tables are good here, leaving the alias as the only possible cause.
                       fixture.MakeTables(kMainSchema, kChildSchema);
                       fixture.PointAliasElsewhere();
                     },
                     "Unknown alias: DB", kMainClosed, DetailAdd::Fails, kChildClosed},
        StartFailure{"MasterMissing",
                     [](ProgramTest& fixture) { fixture.MakeTables("", kChildSchema); },
                     "Table does not exist\nTable: Main.db", kMainClosed, DetailAdd::Fails, kChildClosed},
        StartFailure{"DetailMissing",
                     [](ProgramTest& fixture) { fixture.MakeTables(kMainSchema, ""); },
                     "Table does not exist\nTable: Child.db", "", DetailAdd::Fails, kChildClosed},
        StartFailure{"NoIndexNamedIndC_Name",
                     [](ProgramTest& fixture) {
                       fixture.MakeTables(
                           kMainSchema, "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));");
                     },
                     "Index does not exist\nTable: Child.db\nIndex: indC_Name", "", DetailAdd::WorksUnlinked, ""},
        StartFailure{"IndexOverC_NameUnderAnotherNameOnly",
                     [](ProgramTest& fixture) {
                       // The index covers the right column, yet the error is the same as with no
                       // index: it is looked up by name.
                       fixture.MakeTables(
                           kMainSchema,
                           "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));"
                           "CREATE INDEX byName ON Child (C_Name COLLATE NOCASE);");
                     },
                     "Index does not exist\nTable: Child.db\nIndex: indC_Name", "", DetailAdd::WorksUnlinked, ""},
        StartFailure{"NoIndexOverC_Name",
                     [](ProgramTest& fixture) {
                       // The reverse case: the name is found, but the index covers C_Info, so the
                       // failure comes later, when C_Name is needed for the link.
                       fixture.MakeTables(
                           kMainSchema,
                           "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));"
                           "CREATE INDEX indC_Name ON Child (C_Info);");
                     },
                     "tblChild: No index for fields 'C_Name'", "", DetailAdd::WorksUnlinked, ""},
        StartFailure{"NoFieldM_NameInMaster",
                     [](ProgramTest& fixture) {
                       // The table opens without M_Name, so the same field error appears twice: at
                       // start-up and again on the master add.
                       fixture.MakeTables("CREATE TABLE Main (Title VARCHAR(30));",
                                                                       kChildSchema);
                     },
                     "tblMain: Field 'M_Name' not found.", "tblMain: Field 'M_Name' not found.",
                     DetailAdd::WorksUnlinked, ""}),
    [](const ::testing::TestParamInfo<StartFailure>& param) { return std::string(param.param.name); });

// The add enters insert state before it looks up M_Name, so the error strikes with the record
// begun but no value assigned: dsInsert, yet not Modified.
TEST_F(ProgramTest, AMasterAddThatFailsAtTheFieldLookupLeavesTheNewRecordPending) {
  MakeTables("CREATE TABLE Main (Title VARCHAR(30));", kChildSchema);
  StartProgram();
  ASSERT_EQ(startupBoxes.size(), 1u);

  ClickAndCollectErrors(Form1->btnAddM_Name);
  EXPECT_EQ(Form1->tblMain->State(), data::TDataSetState::dsInsert);
  EXPECT_FALSE(Form1->tblMain->Modified());
  // Reads the table file rather than the grid, so a pending record would not count as a row.
  EXPECT_TRUE(Rows("Main.db", "SELECT * FROM Main").empty());
}

}  // namespace
}  // namespace program::testing
