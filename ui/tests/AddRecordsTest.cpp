// The two add buttons: what each click writes, and what each failure shows and leaves
// (the shared ones on both drivers).
#include <QApplication>
#include <algorithm>
#include <QLineEdit>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/tests/support/DamagedPage.h"

namespace program::testing {
namespace {

using data::TDataSetState;

// No text is typed first: each edit starts out holding its own component name, which is why
// "edtM_Name" and "edtC_Info" are the expected values. The master has to be added first, as the
// detail takes its name from the current master record.
TEST_P(ProgramOnBothDrivers, ButtonsRightAfterStartAddTheEditsInitialTexts) {
  MakeDemoTables();
  StartProgram();

  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());

  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\""), (std::vector<Row>{{"edtM_Name"}}));
  // The new master record is current, so the line belongs to it.
  EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\", \"C_Info\" FROM \"Child\""), (std::vector<Row>{{"edtM_Name", "edtC_Info"}}));
  // Column 0 of the detail grid is C_Name and column 1 is C_Info.
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"edtC_Info"});
  // The edits keep their text.
  EXPECT_EQ(Form1->edtM_Name->Text(), "edtM_Name");
  EXPECT_EQ(Form1->edtC_Info->Text(), "edtC_Info");
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsBrowse);
}

// The first click stores "edtM_Name"; the edit keeps its text, so the second click tries the same
// key and fails. The failed record stays in the table's insert state, and the grid shows it beside
// the stored one.
TEST_P(ProgramOnBothDrivers, ADuplicateKeyKeepsTheRecordPendingAndTheNextClickRetriesIt) {
  MakeDemoTables();
  StartProgram();
  ASSERT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());

  const std::string keyViolation = "Key violation\nTable: Main.db\nKey: M_Name.";
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name), std::vector<std::string>{keyViolation});
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), (std::vector<std::string>{"edtM_Name", "edtM_Name"}));

  // The next click posts the pending record again before it starts another one.
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name), std::vector<std::string>{keyViolation});
  // Still two rows, the stored one and the pending one: a third would mean that the click had
  // started another record despite the failed post.
  EXPECT_EQ(Form1->dbGrdMain->RowCount(), 2);
  EXPECT_EQ(Rows("Main.db", "SELECT count(*) FROM \"Main\""), (std::vector<Row>{{"1"}}));

  // The user corrects the pending row in the grid; the next click posts it, then adds.
  Key(Form1->dbGrdMain, Qt::Key_F2);
  QLineEdit* editor = Form1->dbGrdMain->InplaceEditor();
  ASSERT_TRUE(editor != nullptr && editor->isVisible());
  // With the old text selected, typing replaces "edtM_Name" instead of adding to it.
  editor->selectAll();
  Type(editor, "Fixed");
  Key(editor, Qt::Key_Return);
  SetEditText(Form1->edtM_Name, "Third");
  // One click writes two records here: it posts the corrected "Fixed", then appends and posts
  // "Third" from the edit.
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());
  std::vector<Row> names = Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\"");
  std::sort(names.begin(), names.end());  // each driver orders by its own collation
  EXPECT_EQ(names, (std::vector<Row>{{"Fixed"}, {"Third"}, {"edtM_Name"}}));
}

TEST_P(ProgramOnBothDrivers, EscInTheGridDropsThePendingRecordAfterAFailedPost) {
  MakeDemoTables();
  StartProgram();
  ClickAndCollectErrors(Form1->btnAddM_Name);
  // Exactly one error proves that a failed record is pending; without it Esc would have nothing to
  // drop and the checks below would pass for the wrong reason.
  ASSERT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name).size(), 1u);

  Key(Form1->dbGrdMain, Qt::Key_Escape);
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), std::vector<std::string>{"edtM_Name"});
}

// An empty text counts as no value for the required key. The post fails, the record stays pending,
// and the grid moves to the field that caused the error, column 0, with its editor open, so that
// the user can type the name at once.
TEST_P(ProgramOnBothDrivers, AnEmptyNameFailsAsRequiredAndTheGridOpensItsEditorOnTheField) {
  MakeDemoTables();
  StartProgram();
  SetEditText(Form1->edtM_Name, "");

  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name), std::vector<std::string>{"Field 'M_Name' must have a value."});
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Form1->dbGrdMain->SelectedIndex(), 0);
  EXPECT_TRUE(Form1->dbGrdMain->EditorMode());
  // The focus may be on the grid itself or on the editor inside it; either is accepted.
  EXPECT_TRUE(Form1->dbGrdMain->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == Form1->dbGrdMain);
  EXPECT_TRUE(Rows("Main.db", "SELECT * FROM \"Main\"").empty());
}

// The cut counts characters, not bytes. The name has 29 + 3 = 32 characters and the field holds
// 30, so 29 N and the "ä" remain, which is 31 bytes in UTF-8. The info goes from 100 characters to
// 80.
TEST_P(ProgramOnBothDrivers, TextsLongerThanTheFieldAreStoredCutWithoutAMessage) {
  MakeDemoTables();
  StartProgram();
  const QString longName = QString("N").repeated(29) + QString::fromUtf8("äöü");
  SetEditText(Form1->edtM_Name, longName);
  SetEditText(Form1->edtC_Info, QString("i").repeated(100));

  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());
  const std::string cutName = std::string(29, 'N') + "ä";
  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\""), (std::vector<Row>{{cutName}}));
  // The detail carries the name as it was stored, already cut, and not the longer text still in
  // the edit; otherwise it would not match its master.
  EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\", \"C_Info\" FROM \"Child\""),
            (std::vector<Row>{{cutName, std::string(80, 'i')}}));
}

// A name holding a NUL (pasted): SQLite stores it as it is; a server cannot hold it, and
// both clicks name the table the name is for, not the detail that follows it.
TEST_P(ProgramOnBothDrivers, ANameWithANulIsStoredOrRefusedNamingTheMasterTable) {
  MakeDemoTables();
  StartProgram();
  Form1->edtM_Name->SetText(std::string("a\0b", 3));
  const bool onServer = GetParam() == engine::testing::Driver::Postgres;
  const std::vector<std::string> refused = {
      "Database server error\nTable: Main.db\nA text holding a NUL character cannot be stored on the database server\n"
      "SQLSTATE: 22021."};
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click);
    EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name), onServer ? refused : std::vector<std::string>{});
    if (!onServer) break;
  }
  EXPECT_EQ(Rows("Main.db", "SELECT count(*) FROM \"Main\""), (std::vector<Row>{{onServer ? "0" : "1"}}));
}

// A line is written only under the master record it was typed under, as the window shows
// it: another user deleted or renamed that master before the live view showed it, so the
// post is refused, both grids show the tables as they are, and the line stays pending
// under the master now current, where the next click posts it (and adds another).
TEST_P(ProgramOnBothDrivers, ALineWhoseMasterWasChangedByAnotherUserStaysPendingUnderTheMasterShownNow) {
  struct Case {
    const char* what;
    int row;                  // of the master selected
    const char* otherWriter;  // on Main, after the line was typed
    std::string refusal;      // on the server the name is the key: a renamed record is another record
    std::string masterAfter;
    std::vector<std::string> mastersAfter;
    bool inGrid;              // typed as a new line in the detail grid and posted by Down
  };
  const std::string deleted = "The master record was deleted by another user\nTable: Child.db\nMaster: Main.db.";
  const std::string changed = "The master record was changed by another user\nTable: Child.db\nMaster: Main.db.";
  const Case cases[] = {
      {"deleted", 1, "DELETE FROM \"Main\" WHERE \"M_Name\" = 'Bernd'", deleted, "Clara", {"Anna", "Clara"}, false},
      {"renamed", 1, "UPDATE \"Main\" SET \"M_Name\" = 'Bernhard' WHERE \"M_Name\" = 'Bernd'",
       server ? deleted : changed, "Bernhard", {"Anna", "Bernhard", "Clara"}, false},
      {"deleted, the line typed in the grid", 1, "DELETE FROM \"Main\" WHERE \"M_Name\" = 'Bernd'", deleted, "Clara",
       {"Anna", "Clara"}, true},
  };
  MakeDemoTables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete Form1;  // each case in a window of its own
    Form1 = nullptr;
    Exec("Main.db", "DELETE FROM \"Main\"; INSERT INTO \"Main\" VALUES ('Anna'), ('Bernd'), ('Clara')");
    Exec("Child.db", "DELETE FROM \"Child\"");
    StartProgram();
    ClickCell(Form1->dbGrdMain, c.row, 0);
    SetEditText(Form1->edtC_Info, "a line");
    std::vector<std::string> errors;
    if (c.inGrid) {
      Key(Form1->dbGrdChild, Qt::Key_Insert);
      Key(Form1->dbGrdChild, Qt::Key_Right);  // the C_Info column
      Type(Form1->dbGrdChild, "a line");
      Key(Form1->dbGrdChild, Qt::Key_Return);
      Exec("Main.db", c.otherWriter);
      forms::testing::ModalBoxWatcher boxes;
      Key(Form1->dbGrdChild, Qt::Key_Down);
      for (const auto& box : boxes.Boxes()) errors.push_back(box.text);
    } else {
      Exec("Main.db", c.otherWriter);
      errors = ClickAndCollectErrors(Form1->btnAddC_Info);
    }
    EXPECT_EQ(errors, std::vector<std::string>{c.refusal});
    EXPECT_TRUE(Rows("Child.db", "SELECT * FROM \"Child\"").empty()) << "no line under a name that is gone";
    EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), c.mastersAfter);
    EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), c.masterAfter);
    EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
    EXPECT_EQ(GridColumn(Form1->dbGrdChild, 0), std::vector<std::string>{c.masterAfter});
    EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"a line"});

    EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());
    EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\", \"C_Info\" FROM \"Child\""),
              (std::vector<Row>{{c.masterAfter, "a line"}, {c.masterAfter, "a line"}}));
  }
}

// The same refusal when the lines of the name selected after it cannot be read (a damaged
// page holds Clara's lines, far from Bernd's): the line stays pending under Clara, the
// lower grid shows it alone (none of Bernd's lines), and the next click says why it
// cannot save it yet.
TEST_F(ProgramTest, ALineWhoseMasterWasDeletedStaysPendingWhenTheNextNamesLinesCannotBeRead) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Anna'), ('Bernd'), ('Clara')");
  for (const auto& [name, count] : {std::pair{"Anna", 300}, std::pair{"Bernd", 300}, std::pair{"Dora", 400}, std::pair{"Clara", 3}})
    Exec("Child.db", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
                         ") INSERT INTO Child SELECT '" + name + "', '" + name + " line ' || i FROM n");
  StartProgram();
  ClickCell(Form1->dbGrdMain, 1, 0);
  ASSERT_EQ(GridColumn(Form1->dbGrdChild, 0).at(0), "Bernd");
  SetEditText(Form1->edtC_Info, "a line");
  Exec("Main.db", "DELETE FROM Main WHERE M_Name = 'Bernd'");
  const engine::testing::DamagedPage page = engine::testing::DamagePageHolding(folder / "Child.db", "Child", 1002);  // Clara's

  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info),
            std::vector<std::string>{"The master record was deleted by another user\nTable: Child.db\nMaster: Main.db."});
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Clara");
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 0), std::vector<std::string>{"Clara"});
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"a line"});

  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info),
            std::vector<std::string>{"tblChild: Cannot modify Child.db: its file is damaged (repair it, then open it again)"});
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"a line"});
  page.Mend();
  EXPECT_TRUE(Rows("Child.db", "SELECT * FROM Child WHERE C_Info = 'a line'").empty());
}

// Runs each TEST_P above once for each driver, with the driver's name in the test's name. The
// tests below use the plain fixture and run once.
INSTANTIATE_TEST_SUITE_P(, ProgramOnBothDrivers, engine::testing::BothDrivers(), engine::testing::DriverName);

TEST_F(ProgramTest, ReadOnlyTablesOpenWithoutABoxAndRefuseEveryAdd) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha');");
  // The order matters: the tables and the row must be written before the files are locked, and the
  // files locked before the program opens them.
  if (!MakeReadOnly("Main.db") || !MakeReadOnly("Child.db")) GTEST_SKIP() << "cannot make a file read-only here";
  StartProgram();

  EXPECT_TRUE(startupBoxes.empty());
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), std::vector<std::string>{"Alpha"});
  // The refusal comes when the record is to be started, so nothing is left pending: the table is
  // still browsing afterwards and its one row is unchanged.
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name),
            std::vector<std::string>{"tblMain: Cannot modify a read-only dataset."});
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info),
            std::vector<std::string>{"tblChild: Cannot modify a read-only dataset."});
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\""), (std::vector<Row>{{"Alpha"}}));
}

// With no master record there is no name to take over, so C_Name is stored as NULL, which the
// expected row writes as nullopt.
TEST_F(ProgramTest, OnAnEmptyMasterADetailIsAddedWithABlankNameAndShown) {
  MakeDemoTables();
  StartProgram();
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());
  EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\", \"C_Info\" FROM \"Child\""), (std::vector<Row>{{std::nullopt, "edtC_Info"}}));
  // A blank range shows the detail records whose name is blank.
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"edtC_Info"});
}

TEST_F(ProgramTest, OnAnEmptyMasterARequiredDetailNameFailsAtThePost) {
  // The usual master table, but a detail table whose C_Name is NOT NULL. The index is still
  // created, because FormCreate selects indC_Name by its name.
  MakeTables(kMainSchema,
             "CREATE TABLE Child (C_Name VARCHAR(30) NOT NULL, C_Info VARCHAR(80));"
             "CREATE INDEX indC_Name ON Child (C_Name COLLATE NOCASE);");
  StartProgram();
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info), std::vector<std::string>{"Field 'C_Name' must have a value."});
  // The insert state shows that the record was started and that it was the post that failed. As
  // with the master, the grid then opens its editor on the field at fault, here column 0.
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Form1->dbGrdChild->SelectedIndex(), 0);
  EXPECT_TRUE(Form1->dbGrdChild->EditorMode());
}

TEST_F(ProgramTest, AMasterTypedInTheGridIsPostedByTheButtonBeforeTheNewOne) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha');");
  StartProgram();
  Key(Form1->dbGrdMain, Qt::Key_Down);  // past the last record: a new one
  ASSERT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  Type(Form1->dbGrdMain, "Typed");
  // Return ends the typing in the cell but does not post the record: the master is still pending
  // when the detail is added.
  Key(Form1->dbGrdMain, Qt::Key_Return);

  // A detail added now takes the name the pending master has at that moment.
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());
  EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child"), (std::vector<Row>{{"Typed"}}));

  SetEditText(Form1->edtM_Name, "Button");
  // Again one click with two writes: the pending "Typed" is posted first, then "Button" is added,
  // which with "Alpha" makes the three rows below.
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"),
            (std::vector<Row>{{"Alpha"}, {"Button"}, {"Typed"}}));
}

TEST_F(ProgramTest, WhenThePendingMasterCannotBePostedNoNewRecordIsStarted) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha');");
  StartProgram();
  Key(Form1->dbGrdMain, Qt::Key_Down);
  Type(Form1->dbGrdMain, "Alpha");  // the key exists
  Key(Form1->dbGrdMain, Qt::Key_Return);

  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name),
            std::vector<std::string>{"Key violation\nTable: Main.db\nKey: M_Name."});
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), (std::vector<std::string>{"Alpha", "Alpha"}));
  // Had the click gone on after the failed post, the edit's "edtM_Name" would have overwritten the
  // typed text. The field still reads "Alpha", so the handler stopped at its first step and the
  // user's entry is kept for correction.
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Alpha");
  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\""), (std::vector<Row>{{"Alpha"}}));
}

}  // namespace
}  // namespace program::testing
