// The detail grid following the master grid, seen as the user sees it: selecting,
// renaming before the post, equal names, the index's case rule, and closing the window.
#include <QApplication>
#include <QLineEdit>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"

namespace program::testing {
namespace {

using data::TDataSetState;

class FollowingTest : public ProgramTest {
 public:
  void StartWithNames(const std::string& mainSchema, const std::string& childSchema) {
    MakeTables(mainSchema, childSchema);
    Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Beta');");
    Exec("Child.db",
         "INSERT INTO Child VALUES ('Alpha', 'a1'), ('Beta', 'b1'), ('Alpha', 'a2'), ('BETA', 'b2'), ('Gamma', 'g1');");
    StartProgram();
    ASSERT_TRUE(startupBoxes.empty());
  }
  std::vector<std::string> DetailInfos() { return GridColumn(Form1->dbGrdChild, 1); }
};

TEST_F(FollowingTest, TheRoadOfOneEvent) {
  StartWithNames(kMainSchema, kChildSchema);
  ClickCell(Form1->dbGrdMain, 1, 0);  // Beta
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Beta");
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2"}));

  SetEditText(Form1->edtC_Info, "a note");
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());

  EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'a note'"), (std::vector<Row>{{"Beta"}}));
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2", "a note"}));
}

TEST_F(FollowingTest, SelectingAnotherNamePostsTheModifiedDetailFirst) {
  StartWithNames(kMainSchema, kChildSchema);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"a1", "a2"}));
  ClickCell(Form1->dbGrdChild, 0, 1);
  Type(Form1->dbGrdChild, "x");  // starts the editor with "x": the record goes to edit
  ASSERT_EQ(Form1->tblChild->State(), TDataSetState::dsEdit);

  ClickCell(Form1->dbGrdMain, 1, 0);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(Rows("Child.db", "SELECT C_Info FROM Child WHERE C_Name = 'Alpha' ORDER BY rowid"),
            (std::vector<Row>{{"x"}, {"a2"}}));
  Key(Form1->dbGrdMain, Qt::Key_Up);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"x", "a2"}));
}

TEST_F(FollowingTest, RenamingTheMasterInItsGridFollowsBeforeThePost) {
  StartWithNames(kMainSchema, kChildSchema);
  Key(Form1->dbGrdMain, Qt::Key_F2);
  QLineEdit* editor = Form1->dbGrdMain->InplaceEditor();
  ASSERT_TRUE(editor != nullptr && editor->isVisible());
  editor->selectAll();
  Type(editor, "Gamma");
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"a1", "a2"}));  // not yet written into the field
  Key(editor, Qt::Key_Return);

  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsEdit);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"g1"});
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"), (std::vector<Row>{{"Alpha"}, {"Beta"}}));
}

TEST_F(FollowingTest, TwoMastersWithTheSameNameLeaveTheDetailWhereItIs) {
  MakeTables("CREATE TABLE Main (M_Name VARCHAR(30));", kChildSchema);
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Alpha');");
  Exec("Child.db", "INSERT INTO Child VALUES ('Alpha', 'a1'), ('Alpha', 'a2'), ('Alpha', 'a3');");
  StartProgram();
  ClickCell(Form1->dbGrdChild, 2, 1);
  ASSERT_EQ(Form1->tblChild->FieldByName("C_Info")->AsString(), "a3");

  ClickCell(Form1->dbGrdMain, 1, 0);
  EXPECT_EQ(Form1->tblChild->FieldByName("C_Info")->AsString(), "a3");

  // A line added under either of them belongs to both.
  SetEditText(Form1->edtC_Info, "shared");
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());
  Key(Form1->dbGrdMain, Qt::Key_Up);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"a1", "a2", "a3", "shared"}));
}

TEST_F(FollowingTest, ANameDifferingOnlyInCaseShowsUnderACaseInsensitiveIndexOnly) {
  StartWithNames(kMainSchema, kChildSchema);
  ClickCell(Form1->dbGrdMain, 1, 0);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(FollowingTest, ANameDifferingOnlyInCaseStaysHiddenUnderABinaryIndex) {
  StartWithNames(kMainSchema,
                 "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));"
                 "CREATE INDEX indC_Name ON Child (C_Name);");
  ClickCell(Form1->dbGrdMain, 1, 0);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"b1"});
}

TEST_F(FollowingTest, ANewMasterRecordShowsTheUnnamedLinesUntilItIsNamed) {
  StartWithNames(kMainSchema, kChildSchema);
  Exec("Child.db", "INSERT INTO Child VALUES (NULL, 'nobody');");
  Key(Form1->dbGrdMain, Qt::Key_Insert);
  ASSERT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"nobody"});
  Type(Form1->dbGrdMain, "Gamma");
  Key(Form1->dbGrdMain, Qt::Key_Return);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"g1"});
}

TEST_F(FollowingTest, ClosingTheWindowDropsAnUnpostedRecordWithoutAsking) {
  StartWithNames(kMainSchema, kChildSchema);
  Key(Form1->dbGrdMain, Qt::Key_Insert);
  Type(Form1->dbGrdMain, "Unposted");
  Key(Form1->dbGrdMain, Qt::Key_Return);
  ASSERT_TRUE(Form1->tblMain->Modified());

  forms::testing::ModalBoxWatcher boxes;
  Form1->close();
  delete Form1;
  Form1 = nullptr;
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"), (std::vector<Row>{{"Alpha"}, {"Beta"}}));
}


// Deliberately the master moves only once its detail's typed line is saved: when the save
// is refused, the upper grid stays on its name and the lower one on its lines with the
// typed one, so that no name is ever shown above another name's lines.
TEST_P(ProgramOnBothDrivers, WhenTheTypedLineCannotBeSavedTheMasterStaysOnItsName) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO \"Main\" VALUES ('Anna'), ('Bernd')");
  Exec("Child.db", "INSERT INTO \"Child\" VALUES ('Anna', 'a1'), ('Bernd', 'b1')");
  StartProgram();
  Key(Form1->dbGrdChild, Qt::Key_Insert);
  Key(Form1->dbGrdChild, Qt::Key_Right);  // the C_Info column
  Type(Form1->dbGrdChild, "typed");
  Key(Form1->dbGrdChild, Qt::Key_Return);
  Exec("Child.db", server ? "ALTER TABLE \"Child\" ADD CONSTRAINT refuse CHECK (false) NOT VALID"
                          : "CREATE TRIGGER refuse BEFORE INSERT ON Child BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  {
    forms::testing::ModalBoxWatcher boxes;
    Key(Form1->dbGrdMain, Qt::Key_Down);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
  }
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Anna");
  EXPECT_EQ(Form1->dbGrdMain->CurrentRow(), 0);
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (std::vector<std::string>{"typed", "a1"}));

  Exec("Child.db", server ? "ALTER TABLE \"Child\" DROP CONSTRAINT refuse" : "DROP TRIGGER refuse");
  {
    forms::testing::ModalBoxWatcher boxes;
    Key(Form1->dbGrdMain, Qt::Key_Down);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Bernd");
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"b1"});
  EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\" FROM \"Child\" WHERE \"C_Info\" = 'typed'"), (std::vector<Row>{{"Anna"}}));
}
}  // namespace
}  // namespace program::testing
