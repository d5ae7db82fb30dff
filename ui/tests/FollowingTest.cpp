// The detail grid following the master grid, seen as the user sees it: selecting,
// renaming before the post, equal names, the index's case rule, and closing the window.
#include <QApplication>
#include <QLineEdit>

#include <QTest>
#include <algorithm>
#include <optional>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/tests/support/DamagedPage.h"

namespace program::testing {
namespace {

using data::TDataSetState;

// Seeds both tables so that a detail list tells how it was chosen: the lines of one name are not
// adjacent, one line differs from its master only in case, and Gamma has a line but no master.
class FollowingTest : public ProgramTest {
 public:
  // The rows go in before the window exists, so the first display already holds them. Call it
  // once, at the start of a test.
  void StartWithNames(const std::string& mainSchema, const std::string& childSchema) {
    MakeTables(mainSchema, childSchema);
    Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Beta');");
    Exec("Child.db",
         "INSERT INTO Child VALUES ('Alpha', 'a1'), ('Beta', 'b1'), ('Alpha', 'a2'), ('BETA', 'b2'), ('Gamma', 'g1');");
    StartProgram();
    ASSERT_TRUE(startupBoxes.empty());
  }
  // Column 1 is C_Info, so the result is the notes the detail grid shows, from top to bottom.
  std::vector<std::string> DetailInfos() { return GridColumn(Form1->dbGrdChild, 1); }
};

TEST_F(FollowingTest, TheRoadOfOneEvent) {
  StartWithNames(kMainSchema, kChildSchema);
  ClickCell(Form1->dbGrdMain, 1, 0);  // Beta
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Beta");
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2"}));

  SetEditText(Form1->edtC_Info, "a note");
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddC_Info).empty());

  // The new line takes the master's own spelling, Beta, although the list it joins also holds a
  // line stored as BETA.
  EXPECT_EQ(Rows("Child.db", "SELECT C_Name FROM Child WHERE C_Info = 'a note'"), (std::vector<Row>{{"Beta"}}));
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2", "a note"}));
}

TEST_F(FollowingTest, SelectingAnotherNamePostsTheModifiedDetailFirst) {
  StartWithNames(kMainSchema, kChildSchema);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"a1", "a2"}));
  // Row 0 is a1, so the typed x replaces a1 and leaves a2 alone.
  ClickCell(Form1->dbGrdChild, 0, 1);
  Type(Form1->dbGrdChild, "x");  // starts the editor with "x": the record goes to edit
  ASSERT_EQ(Form1->tblChild->State(), TDataSetState::dsEdit);

  ClickCell(Form1->dbGrdMain, 1, 0);
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2"}));
  // Read from the file, not the grid: x must be stored under Alpha, which shows that the post came
  // before the detail moved to Beta.
  EXPECT_EQ(Rows("Child.db", "SELECT C_Info FROM Child WHERE C_Name = 'Alpha' ORDER BY rowid"),
            (std::vector<Row>{{"x"}, {"a2"}}));
  // Going back up to Alpha reads the posted value into the grid again.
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
  // Return moves the text from the editor into the field without posting. The detail follows the
  // field, so it shows g1 while the file still holds Alpha and Beta.
  Key(editor, Qt::Key_Return);

  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsEdit);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"g1"});
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"), (std::vector<Row>{{"Alpha"}, {"Beta"}}));
}

TEST_F(FollowingTest, TwoMastersWithTheSameNameLeaveTheDetailWhereItIs) {
  // This Main has no key, so it can store Alpha twice.
  MakeTables("CREATE TABLE Main (M_Name VARCHAR(30));", kChildSchema);
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Alpha');");
  Exec("Child.db", "INSERT INTO Child VALUES ('Alpha', 'a1'), ('Alpha', 'a2'), ('Alpha', 'a3');");
  StartProgram();
  // Stands on the third line on purpose: if the move between the two masters restarted the detail,
  // the current line would fall back to a1.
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
  // Master Beta finds the lines stored as Beta and as BETA, in the order they were inserted.
  EXPECT_EQ(DetailInfos(), (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(FollowingTest, ANameDifferingOnlyInCaseStaysHiddenUnderABinaryIndex) {
  // SQLite compares text byte by byte unless a collation is named. Neither the column nor the
  // index names one, so BETA is a different key from Beta and b2 stays out.
  StartWithNames(kMainSchema,
                 "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));"
                 "CREATE INDEX indC_Name ON Child (C_Name);");
  ClickCell(Form1->dbGrdMain, 1, 0);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"b1"});
}

TEST_F(FollowingTest, ANewMasterRecordShowsTheUnnamedLinesUntilItIsNamed) {
  StartWithNames(kMainSchema, kChildSchema);
  // A line without a name belongs to neither Alpha nor Beta, so it can show only once the master's
  // own name is null.
  Exec("Child.db", "INSERT INTO Child VALUES (NULL, 'nobody');");
  Key(Form1->dbGrdMain, Qt::Key_Insert);
  ASSERT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"nobody"});
  Type(Form1->dbGrdMain, "Gamma");
  // Return puts Gamma into the field, and that alone moves the detail from nobody to g1.
  Key(Form1->dbGrdMain, Qt::Key_Return);
  EXPECT_EQ(DetailInfos(), std::vector<std::string>{"g1"});
}

TEST_F(FollowingTest, ClosingTheWindowDropsAnUnpostedRecordWithoutAsking) {
  StartWithNames(kMainSchema, kChildSchema);
  Key(Form1->dbGrdMain, Qt::Key_Insert);
  Type(Form1->dbGrdMain, "Unposted");
  Key(Form1->dbGrdMain, Qt::Key_Return);
  // Makes sure there is a change to lose; otherwise the absence of a box below would prove
  // nothing.
  ASSERT_TRUE(Form1->tblMain->Modified());

  forms::testing::ModalBoxWatcher boxes;
  Form1->close();
  delete Form1;
  // The fixture's destructor deletes Form1 too, so the pointer must be null after this delete.
  Form1 = nullptr;
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"), (std::vector<Row>{{"Alpha"}, {"Beta"}}));
}


// A line typed into a new row of the lower grid (the C_Info cell) and entered; then new
// lines are refused by the table (a trigger, on a server a constraint), until allowed again.
void TypeALineThatCannotBeSaved(ProgramOnBothDrivers& t, bool onServer) {
  t.Key(Form1->dbGrdChild, Qt::Key_Insert);
  t.Key(Form1->dbGrdChild, Qt::Key_Right);  // the C_Info column
  t.Type(Form1->dbGrdChild, "typed");
  t.Key(Form1->dbGrdChild, Qt::Key_Return);
  t.Exec("Child.db", onServer ? "ALTER TABLE \"Child\" ADD CONSTRAINT refuse CHECK (false) NOT VALID"
                              : "CREATE TRIGGER refuse BEFORE INSERT ON Child BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}
void AllowLinesAgain(ProgramOnBothDrivers& t, bool onServer) {
  t.Exec("Child.db", onServer ? "ALTER TABLE \"Child\" DROP CONSTRAINT refuse" : "DROP TRIGGER refuse");
}

// Deliberately the master moves only once its detail's typed line is saved: when the save
// is refused, the upper grid stays on its name and the lower one on its lines with the
// typed one, so that no name is ever shown above another name's lines.
TEST_P(ProgramOnBothDrivers, WhenTheTypedLineCannotBeSavedTheMasterStaysOnItsName) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO \"Main\" VALUES ('Anna'), ('Bernd')");
  Exec("Child.db", "INSERT INTO \"Child\" VALUES ('Anna', 'a1'), ('Bernd', 'b1')");
  StartProgram();
  TypeALineThatCannotBeSaved(*this, server != nullptr);
  {
    forms::testing::ModalBoxWatcher boxes;
    Key(Form1->dbGrdMain, Qt::Key_Down);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
  }
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Anna");
  EXPECT_EQ(Form1->dbGrdMain->CurrentRow(), 0);
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (std::vector<std::string>{"typed", "a1"}));

  AllowLinesAgain(*this, server != nullptr);
  {
    forms::testing::ModalBoxWatcher boxes;
    Key(Form1->dbGrdMain, Qt::Key_Down);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Bernd");
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), std::vector<std::string>{"b1"});
  EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\" FROM \"Child\" WHERE \"C_Info\" = 'typed'"), (std::vector<Row>{{"Anna"}}));
}

// The same rule for a rename in the upper grid: while the typed line cannot be saved, the
// new name is not written into the record (the name, its lines and the typed line stay as
// they were, the box says why) and the cell editor keeps the new name; once the line can
// be saved, the next Enter or Down saves it under the old name and the lower grid follows.
TEST_P(ProgramOnBothDrivers, WhenTheTypedLineCannotBeSavedARenameAboveIsNotWritten) {
  struct Case {
    const char* what;
    int key;
    std::string masterAfter;  // once the line could be saved
    std::vector<std::string> linesAfter;
  };
  const Case cases[] = {
      {"Enter", Qt::Key_Return, "Annabel", {}},
      {"Down", Qt::Key_Down, "Bernd", {"b1"}},
  };
  MakeDemoTables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete Form1;  // each case in a window of its own
    Form1 = nullptr;
    Exec("Main.db", "DELETE FROM \"Main\"; INSERT INTO \"Main\" VALUES ('Anna'), ('Bernd')");
    Exec("Child.db", "DELETE FROM \"Child\"; INSERT INTO \"Child\" VALUES ('Anna', 'a1'), ('Bernd', 'b1')");
    StartProgram();
    TypeALineThatCannotBeSaved(*this, server != nullptr);
    Key(Form1->dbGrdMain, Qt::Key_F2);
    QLineEdit* editor = Form1->dbGrdMain->InplaceEditor();
    editor->selectAll();
    Type(editor, "Annabel");
    {
      forms::testing::ModalBoxWatcher boxes;
      Key(editor, c.key);
      EXPECT_EQ(boxes.Boxes().size(), 1u);
    }
    EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Anna");
    EXPECT_FALSE(Form1->tblMain->Modified());
    EXPECT_EQ(Form1->dbGrdMain->CurrentRow(), 0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "Annabel");
    EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
    EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (std::vector<std::string>{"typed", "a1"}));

    AllowLinesAgain(*this, server != nullptr);
    {
      forms::testing::ModalBoxWatcher boxes;
      Key(editor, c.key);
      EXPECT_TRUE(boxes.Boxes().empty());
    }
    EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\" FROM \"Child\" WHERE \"C_Info\" = 'typed'"), (std::vector<Row>{{"Anna"}}));
    EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), c.masterAfter);
    EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), c.linesAfter);
  }
}

// The lower grid when a name's lines cannot be read: on SQLite a damaged page holds
// Bernd's first line, on the server another session holds the table's lock. The Down
// onto Bernd says why, the lower grid shows no lines (never Anna's), an add says why and
// stores nothing, and once the cause is gone (the page mended, the lock let go) Bernd's
// lines show without a key. Changes to a table whose file was found damaged stay refused
// until it is opened again; on the server the add then works.
TEST_P(ProgramOnBothDrivers, WhenTheLinesCannotBeReadTheLowerGridShowsNoneAndFollowsByItselfLater) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO \"Main\" VALUES ('Anna'), ('Bernd'), ('Clara')");
  for (const char* name : {"Anna", "Bernd", "Clara"})  // 300 lines each, over several pages
    Exec("Child.db", std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) ") +
                         "INSERT INTO \"Child\" (\"C_Name\", \"C_Info\") SELECT '" + name + "', '" + name +
                         " line ' || i || ', with some more words to fill the pages' FROM n");
  StartProgram();
  ASSERT_EQ(GridColumn(Form1->dbGrdChild, 0).at(0), "Anna");
  std::optional<engine::testing::DamagedPage> page;
  if (server) server->Exec("", "BEGIN; LOCK TABLE \"Child\" IN ACCESS EXCLUSIVE MODE");
  else page = engine::testing::DamagePageHolding(folder / "Child.db", "Child", 301);
  const std::string why = server ? "Table is busy: another process holds its lock\nTable: Child.db."
                                 : "The table's file is damaged\nTable: Child.db.";
  {
    forms::testing::ModalBoxWatcher boxes;
    Key(Form1->dbGrdMain, Qt::Key_Down);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, why);
  }
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Bernd");
  EXPECT_EQ(Form1->dbGrdChild->RowCount(), 0) << "none of Anna's lines under Bernd";
  const std::string refused = server ? why : "tblChild: Cannot modify Child.db: its file is damaged (repair it, then open it again)";
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info), std::vector<std::string>{refused});
  Key(Form1->dbGrdChild, Qt::Key_Escape);

  if (server) server->Exec("", "COMMIT");
  else page->Mend();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const std::vector<std::string> names = GridColumn(Form1->dbGrdChild, 0);
    return !names.empty() && std::all_of(names.begin(), names.end(), [](const std::string& n) { return n == "Bernd"; });
  }, 5000)) << "Bernd's lines, without a key";
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info), server ? std::vector<std::string>{} : std::vector<std::string>{refused});
  EXPECT_EQ(Rows("Child.db", "SELECT \"C_Name\" FROM \"Child\" WHERE \"C_Info\" = 'edtC_Info'"),
            server ? std::vector<Row>{{"Bernd"}} : std::vector<Row>{});
}
}  // namespace
}  // namespace program::testing
