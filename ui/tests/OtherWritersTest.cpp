// The window beside other writers: another process's posts show without a user action,
// an edit never overwrites a value the user did not see, a lock makes a post wait about a
// second (the window painting under the wait cursor) and leaves the record pending, and
// tables in a folder the program may not write browse normally. The other process is the sqlite3 tool.
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/tests/support/Unwritable.h"

namespace program::testing {
namespace {

using data::TDataSetState;
using Texts = std::vector<std::string>;

constexpr int kGenerous = 10000;  // ms a test waits for what must come within about one

class OtherWritersTest : public ProgramTest {
 public:
  void SetUp() override {
    MakeDemoTables();
    Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Beta'), ('Gamma')");
    Exec("Child.db", "INSERT INTO Child VALUES ('Alpha', 'Likes green tea'), ('Beta', 'b1')");
    StartProgram();
  }
  // sqlite3 in a process of its own, as another program on the same tables.
  void OtherProcess(const std::string& file, const std::string& sql) {
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString((folder / file).string()), QString::fromStdString(sql)});
    ASSERT_TRUE(sqlite.waitForFinished(kGenerous));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
  }
  bool GridShows(forms::TDBGrid* grid, int field, const Texts& texts) {
    return QTest::qWaitFor([&] { return GridColumn(grid, field) == texts; }, kGenerous);
  }
  std::string StoredInfo() { return *Rows("Child.db", "SELECT C_Info FROM Child WHERE C_Name = 'Alpha'")[0][0]; }
  QLineEdit* OpenEditorOnFirstLine() {
    Key(Form1->dbGrdChild, Qt::Key_Right);  // the C_Info column
    Key(Form1->dbGrdChild, Qt::Key_F2);
    return Form1->dbGrdChild->InplaceEditor();
  }
};

TEST_F(OtherWritersTest, AnotherProcessesPostsShowInBothGridsWithoutAUserAction) {
  ASSERT_EQ(GridColumn(Form1->dbGrdMain, 0), (Texts{"Alpha", "Beta", "Gamma"}));
  OtherProcess("Main.db", "INSERT INTO Main VALUES ('Aaron')");
  EXPECT_TRUE(GridShows(Form1->dbGrdMain, 0, {"Aaron", "Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Alpha") << "the current record stays";

  OtherProcess("Child.db", "INSERT INTO Child VALUES ('alpha', 'theirs'); UPDATE Child SET C_Info = 'tea' WHERE C_Info = 'Likes green tea'");
  EXPECT_TRUE(GridShows(Form1->dbGrdChild, 1, {"tea", "theirs"}));

  // The current master gone: its neighbour is current and the detail follows it.
  OtherProcess("Main.db", "DELETE FROM Main WHERE M_Name = 'Alpha'");
  EXPECT_TRUE(GridShows(Form1->dbGrdMain, 0, {"Aaron", "Beta", "Gamma"}));
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Beta");
  EXPECT_TRUE(GridShows(Form1->dbGrdChild, 1, {"b1"}));
}

TEST_F(OtherWritersTest, ARecordBeingTypedIsLeftAloneUntilTheUserIsDone) {
  QLineEdit* editor = OpenEditorOnFirstLine();
  Type(editor, " mine");
  ASSERT_EQ(Form1->tblChild->State(), TDataSetState::dsEdit);
  OtherProcess("Child.db", "INSERT INTO Child VALUES ('Alpha', 'theirs')");
  QTest::qWait(4 * 250);  // several ticks of the watch
  EXPECT_EQ(editor->text(), "Likes green tea mine");
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (Texts{"Likes green tea"})) << "the cell under the open editor";
  Key(editor, Qt::Key_Escape);
  Key(Form1->dbGrdChild, Qt::Key_Escape);
  EXPECT_TRUE(GridShows(Form1->dbGrdChild, 1, {"Likes green tea", "theirs"}));
}

// The lost update as a user meets it: the grid shows a value, another process stores
// another one, the user presses F2, End, types and posts. Whether the watch read the new
// value into the cell first or not, the other process's value is never lost unseen.
TEST_F(OtherWritersTest, TextTypedOnAValueChangedSinceNeverOverwritesIt) {
  OtherProcess("Child.db", "UPDATE Child SET C_Info = 'CHANGED BY OTHER' WHERE C_Name = 'Alpha'");
  QLineEdit* editor = OpenEditorOnFirstLine();
  const bool sawTheNewValue = editor->text() == "CHANGED BY OTHER";
  Key(editor, Qt::Key_End);
  Type(editor, "ZZ");
  forms::testing::ModalBoxWatcher boxes;
  Key(editor, Qt::Key_Return);
  Key(Form1->dbGrdChild, Qt::Key_Up);
  if (sawTheNewValue) {
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(StoredInfo(), "CHANGED BY OTHERZZ");
  } else {
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The record was changed by another user\nTable: Child.db.");
    EXPECT_EQ(StoredInfo(), "CHANGED BY OTHER");
  }
}

// Changed while the user types: the post is refused, the typing stays, and Esc shows
// what the table holds.
TEST_F(OtherWritersTest, AnEditRefusedAsChangedByAnotherUserShowsTheStoredValueAfterEsc) {
  const struct {
    const char* sql;
    const char* message;
    Texts afterEsc;
  } cases[] = {
      {"UPDATE Child SET C_Info = 'CHANGED BY OTHER' WHERE C_Name = 'Alpha'",
       "The record was changed by another user\nTable: Child.db.", {"CHANGED BY OTHER"}},
      {"DELETE FROM Child WHERE C_Name = 'Alpha'", "The record was deleted by another user\nTable: Child.db.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    OtherProcess("Child.db", "DELETE FROM Child WHERE C_Name = 'Alpha'; INSERT INTO Child VALUES ('Alpha', 'fresh')");
    ASSERT_TRUE(GridShows(Form1->dbGrdChild, 1, {"fresh"}));
    QLineEdit* editor = OpenEditorOnFirstLine();
    Key(editor, Qt::Key_End);
    Type(editor, "ZZ");
    OtherProcess("Child.db", c.sql);
    forms::testing::ModalBoxWatcher boxes;
    Key(editor, Qt::Key_Return);
    Key(Form1->dbGrdChild, Qt::Key_Down);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.message);
    EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsEdit);
    EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (Texts{"freshZZ"})) << "the typing stays";
    Key(Form1->dbGrdChild, Qt::Key_Escape);
    EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), c.afterEsc);
    EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsBrowse);
  }
}

// Another process holds the table's lock: the post fails after about a second with the
// engine's message and the record stays pending; once the lock is gone it goes through.
TEST_F(OtherWritersTest, APostMeetingAnotherProcesssLockFailsAndStaysPending) {
  engine::testing::SqlFile holder(folder / "Main.db");
  holder.Exec("BEGIN EXCLUSIVE; INSERT INTO Main VALUES ('Held')");
  SetEditText(Form1->edtM_Name, "Delta");
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name),
            Texts{"Table is busy: another process holds its lock\nTable: Main.db."});
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Delta");
  holder.Exec("COMMIT");
  SetEditText(Form1->edtM_Name, "Epsilon");
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());
  EXPECT_EQ(Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"),
            (std::vector<Row>{{"Alpha"}, {"Beta"}, {"Delta"}, {"Epsilon"}, {"Gamma"}, {"Held"}}));
}

bool WaitCursorShows() {
  return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Counts the paints a widget gets while the wait cursor shows.
class PaintsWhileWaiting : public QObject {
 public:
  explicit PaintsWhileWaiting(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && WaitCursorShows()) ++count;
    return false;
  }
};

// While the post waits for the lock the window paints under the wait cursor, and nothing
// that could reach a data set runs: the master grid's change check does not pick up
// another process's record, and a resize changes its rows only once the wait is over.
TEST_F(OtherWritersTest, WhileAPostWaitsForALockTheWindowPaintsAndNoChangeCheckRuns) {
  OtherProcess("Main.db", "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                          " INSERT INTO Main SELECT 'm' || i FROM n");
  forms::TDBGrid* master = Form1->dbGrdMain;
  ASSERT_TRUE(QTest::qWaitFor([&] { return master->RowCount() == master->VisibleRowCount(); }, kGenerous));
  const int rows = master->RowCount();
  engine::testing::SqlFile holder(folder / "Child.db");
  holder.Exec("BEGIN EXCLUSIVE; INSERT INTO Child VALUES ('Alpha', 'Held')");
  SetEditText(Form1->edtC_Info, "Delta");
  OtherProcess("Main.db", "INSERT INTO Main VALUES ('Bob')");  // shown between Beta and Gamma

  PaintsWhileWaiting paints(master->viewport());
  const int rowHeight = master->CellRect(1, 0).top() - master->CellRect(0, 0).top();
  const auto showsBob = [&] {
    const Texts names = GridColumn(master, 0);
    return std::find(names.begin(), names.end(), "Bob") != names.end();
  };
  int probes = 0, rowsWhileWaiting = rows;
  bool sawBob = false;
  QTimer probe;  // a timer of the test's own: it runs between the engine's slices
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!WaitCursorShows()) return;
    if (++probes == 1) master->resize(master->width(), master->height() + 5 * rowHeight);
    rowsWhileWaiting = std::max(rowsWhileWaiting, master->RowCount());
    sawBob = sawBob || showsBob();
    master->viewport()->update();
  });
  probe.start(0);
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info),
            Texts{"Table is busy: another process holds its lock\nTable: Child.db."});
  probe.stop();
  EXPECT_FALSE(WaitCursorShows());
  EXPECT_GT(probes, 1);
  EXPECT_GT(paints.count, 0) << "no paint reached the grid during the wait";
  EXPECT_FALSE(sawBob) << "a change check ran during the wait";
  EXPECT_EQ(rowsWhileWaiting, rows) << "the rows changed during the wait";
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Form1->tblChild->FieldByName("C_Info")->AsString(), "Delta");

  EXPECT_TRUE(QTest::qWaitFor([&] { return master->RowCount() == rows + 5; }, kGenerous)) << "the resize, after";
  EXPECT_TRUE(QTest::qWaitFor(showsBob, kGenerous)) << "the check, after";
  EXPECT_EQ(Form1->tblChild->State(), TDataSetState::dsInsert);
}

class ReadOnlyFolderTest : public ProgramTest {};

TEST_F(ReadOnlyFolderTest, TablesInAFolderTheProgramMayNotWriteBrowseAndRefuseChanges) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Beta')");
  Exec("Child.db", "INSERT INTO Child VALUES ('Beta', 'b1'), ('Beta', 'b2')");
  if (!engine::testing::MakeUnwritable(folder)) GTEST_SKIP() << "cannot make a folder unwritable here";
  StartProgram();
  EXPECT_TRUE(startupBoxes.empty());
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), (Texts{"Alpha", "Beta"}));
  Key(Form1->dbGrdMain, Qt::Key_Down);
  EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (Texts{"b1", "b2"}));
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name), Texts{"tblMain: Cannot modify a read-only dataset."});
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddC_Info), Texts{"tblChild: Cannot modify a read-only dataset."});
  Type(Form1->dbGrdMain, "x");
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsBrowse) << "typing in a grid that cannot change does nothing";
  delete Form1;
  Form1 = nullptr;
  engine::testing::MakeWritable(folder);
  EXPECT_EQ(Rows("Main.db", "SELECT count(*) FROM Main"), (std::vector<Row>{{"2"}}));
}

}  // namespace
}  // namespace program::testing
