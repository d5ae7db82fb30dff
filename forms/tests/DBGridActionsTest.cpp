// The grid's keyboard actions as a table of cases: keys from a grid on the first record
// and column, then the current record, column and state, the editor and what is stored.
#include <QAccessible>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "DBGridFixture.h"
#include "support/ModalBoxWatcher.h"
#include "data/DataSet.h"

namespace {

using data::TDataSetState;
using gridtest::Folder;
using gridtest::GridWindow;

// One step of a case: either a key with its modifiers or, when typed is not 0, a character to
// type. The runner looks at typed first, so key and mods then count for nothing.
struct Stroke {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  char typed = 0;  // a printable character typed instead of a key
};
// K sends a bare key, C one with Ctrl, S one with Shift, and T types a character. They keep each
// key sequence in the table short enough to read at a glance.
Stroke K(Qt::Key key) { return {key, Qt::NoModifier, 0}; }
Stroke C(Qt::Key key) { return {key, Qt::ControlModifier, 0}; }
Stroke S(Qt::Key key) { return {key, Qt::ShiftModifier, 0}; }
Stroke T(char c) { return {Qt::Key_unknown, Qt::NoModifier, c}; }

// OneColumn is there because Home and End move between records, not columns, when the grid has a
// single column.
enum class Fixture { Eight, Empty, OneColumn };  // 8 records "r1".."r8" (Name, Info), none, one field

// The rows of the table fill these fields by position, so a new field belongs at the end with a
// default, as editorText has. The record is compared with the field's present value and stored
// with what the table holds, so an unposted edit shows as "x" in one and "r1" in the other.
struct Case {
  const char* name;
  Fixture fixture;
  std::vector<Stroke> keys;
  std::string record;  // Name of the current record ("" for a new one)
  std::string column;  // the current column's field
  TDataSetState state;
  bool editorOpen;
  std::vector<std::string> stored;  // Name of every stored record, in rowid order
  // Left null, the text is not compared, which suits every case that ends with the editor closed.
  const char* editorText = nullptr;  // when open: its text
};

// The case table copies this list while the globals are initialised, which happens in the order
// they are written. It must therefore stay above kCases, or the cases would copy a vector that is
// not built yet.
const std::vector<std::string> kAll{"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"};
// The eight records followed by one posted later: a new record comes last in rowid order, wherever
// the grid showed it.
std::vector<std::string> AllAnd(const std::string& extra) {
  std::vector<std::string> v = kAll;
  v.push_back(extra);
  return v;
}
// The eight records with the first one renamed. Every case starts on that record, so it is the one
// an edit without a prior move changes.
std::vector<std::string> AllWith(const std::string& first) {
  std::vector<std::string> v = kAll;
  v[0] = first;
  return v;
}
constexpr auto B = TDataSetState::dsBrowse;
constexpr auto E = TDataSetState::dsEdit;
constexpr auto I = TDataSetState::dsInsert;

// The expected records follow from the four rows shown. Page Down from r1 lands on r5 (1 + 4).
// Ctrl+End shows r5 to r8, so Ctrl+Up from there gives r5 and Page Up gives r4 (8 - 4). With an
// untouched new record below r8 the rows are r6, r7, r8 and the new one: Ctrl+Up gives r6, and
// Page Up counts from the ninth place to r5. Insert on r3 shows r1, r2, the new record and r3, so
// Ctrl+Down ends on r3.
const Case kCases[] = {
    // Moving between records (the grid shows 4 rows).
    {"DownMovesToNextRecord", Fixture::Eight, {K(Qt::Key_Down)}, "r2", "Name", B, false, kAll},
    {"UpOnFirstRecordStays", Fixture::Eight, {K(Qt::Key_Up)}, "r1", "Name", B, false, kAll},
    {"UpMovesBack", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Up)}, "r2", "Name", B, false, kAll},
    {"PageDownMovesByTheRowsShown", Fixture::Eight, {K(Qt::Key_PageDown)}, "r5", "Name", B, false, kAll},
    {"PageUpMovesBackByTheRowsShown", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_PageUp)}, "r4", "Name", B, false, kAll},
    {"PageDownNearTheEndStopsOnLastRecord", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_Up), K(Qt::Key_PageDown)}, "r8", "Name", B, false, kAll},
    {"CtrlEndGoesToLastRecord", Fixture::Eight, {C(Qt::Key_End)}, "r8", "Name", B, false, kAll},
    {"CtrlHomeGoesToFirstRecord", Fixture::Eight, {C(Qt::Key_End), C(Qt::Key_Home)}, "r1", "Name", B, false, kAll},
    {"CtrlDownGoesToBottomRowShown", Fixture::Eight, {C(Qt::Key_Down)}, "r4", "Name", B, false, kAll},
    {"CtrlPageDownGoesToBottomRowShown", Fixture::Eight, {K(Qt::Key_Down), C(Qt::Key_PageDown)}, "r4", "Name", B, false, kAll},
    {"CtrlUpGoesToTopRowShown", Fixture::Eight, {C(Qt::Key_End), C(Qt::Key_Up)}, "r5", "Name", B, false, kAll},
    {"CtrlPageUpGoesToTopRowShown", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), C(Qt::Key_PageUp)}, "r1", "Name", B, false, kAll},
    // Moving between columns.
    {"RightMovesToNextColumn", Fixture::Eight, {K(Qt::Key_Right)}, "r1", "Info", B, false, kAll},
    {"RightOnLastColumnStays", Fixture::Eight, {K(Qt::Key_Right), K(Qt::Key_Right)}, "r1", "Info", B, false, kAll},
    {"LeftMovesToPreviousColumn", Fixture::Eight, {K(Qt::Key_Right), K(Qt::Key_Left)}, "r1", "Name", B, false, kAll},
    {"EndGoesToLastColumn", Fixture::Eight, {K(Qt::Key_End)}, "r1", "Info", B, false, kAll},
    {"HomeGoesToFirstColumn", Fixture::Eight, {K(Qt::Key_End), K(Qt::Key_Home)}, "r1", "Name", B, false, kAll},
    {"CtrlRightGoesToLastColumn", Fixture::Eight, {C(Qt::Key_Right)}, "r1", "Info", B, false, kAll},
    {"CtrlLeftGoesToFirstColumn", Fixture::Eight, {C(Qt::Key_Right), C(Qt::Key_Left)}, "r1", "Name", B, false, kAll},
    {"EndWithOneColumnGoesToLastRecord", Fixture::OneColumn, {K(Qt::Key_End)}, "r8", "Name", B, false, kAll},
    {"HomeWithOneColumnGoesToFirstRecord", Fixture::OneColumn, {K(Qt::Key_End), K(Qt::Key_Home)}, "r1", "Name", B, false, kAll},
    // Tab and Shift+Tab.
    {"TabMovesToNextCell", Fixture::Eight, {K(Qt::Key_Tab)}, "r1", "Info", B, false, kAll},
    {"TabWrapsToNextRecord", Fixture::Eight, {K(Qt::Key_Tab), K(Qt::Key_Tab)}, "r2", "Name", B, false, kAll},
    {"ShiftTabWrapsToPreviousRecord", Fixture::Eight, {K(Qt::Key_Down), S(Qt::Key_Tab)}, "r1", "Info", B, false, kAll},
    {"BacktabWrapsToPreviousRecord", Fixture::Eight, {K(Qt::Key_Down), S(Qt::Key_Backtab)}, "r1", "Info", B, false, kAll},
    {"ShiftTabOnFirstCellStays", Fixture::Eight, {S(Qt::Key_Tab)}, "r1", "Name", B, false, kAll},
    {"TabPastLastRecordAppends", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_End), K(Qt::Key_Tab)}, "", "Name", I, false, kAll},
    // Appending with Down, and leaving the new record.
    {"DownOnLastRecordAppends", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_Down)}, "", "Name", I, false, kAll},
    {"SecondDownOnUntouchedNewRecordDoesNothing", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_Down), K(Qt::Key_Down)}, "", "Name", I, false, kAll},
    {"UpFromUntouchedNewRecordDropsIt", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_Down), K(Qt::Key_Up)}, "r8", "Name", B, false, kAll},
    {"DownFromTypedNewRecordPostsAndAppendsAgain", Fixture::Eight,
     {C(Qt::Key_End), K(Qt::Key_Down), T('n'), K(Qt::Key_Down)}, "", "Name", I, false, AllAnd("n")},
    {"UpFromTypedNewRecordPostsIt", Fixture::Eight,
     {C(Qt::Key_End), K(Qt::Key_Down), T('n'), K(Qt::Key_Up)}, "r8", "Name", B, false, AllAnd("n")},
    {"CtrlUpFromUntouchedNewRecordGoesToTopRowShown", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_Down), C(Qt::Key_Up)}, "r6", "Name", B, false, kAll},
    {"PageUpFromUntouchedNewRecordCountsFromItsRow", Fixture::Eight, {C(Qt::Key_End), K(Qt::Key_Down), K(Qt::Key_PageUp)}, "r5", "Name", B, false, kAll},
    {"CtrlUpFromUntouchedInsertedRecordGoesToTopRowShown", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Insert), C(Qt::Key_Up)}, "r1", "Name", B, false, kAll},
    {"CtrlDownFromUntouchedInsertedRecordGoesToBottomRowShown", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Insert), C(Qt::Key_Down)}, "r3", "Name", B, false, kAll},
    {"DownOnEmptyTableAppends", Fixture::Empty, {K(Qt::Key_Down)}, "", "Name", I, false, {}},
    // Insert.
    {"InsertStartsNewRecord", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Insert)}, "", "Name", I, false, kAll},
    {"UpFromUntouchedInsertedRecordGoesAbove", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Insert), K(Qt::Key_Up)}, "r2", "Name", B, false, kAll},
    {"DownFromUntouchedInsertedRecordGoesBelow", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Insert), K(Qt::Key_Down)}, "r3", "Name", B, false, kAll},
    {"UpFromUntouchedNewRecordInEmptyTableDropsIt", Fixture::Empty, {K(Qt::Key_Down), K(Qt::Key_Up)}, "", "Name", B, false, {}},
    {"EscDropsInsertedRecord", Fixture::Eight, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Insert), K(Qt::Key_Escape)}, "r3", "Name", B, false, kAll},
    // Typing, F2, Enter and Esc.
    {"TypingOpensEditorWithTheCharacter", Fixture::Eight, {T('x')}, "r1", "Name", E, true, kAll, "x"},
    {"F2OpensEditorOnTheValue", Fixture::Eight, {K(Qt::Key_F2)}, "r1", "Name", B, true, kAll, "r1"},
    {"F2ThenTypingAddsToTheValue", Fixture::Eight, {K(Qt::Key_F2), T('y')}, "r1", "Name", E, true, kAll, "r1y"},
    {"EnterWritesWithoutPostingAndCloses", Fixture::Eight, {T('x'), K(Qt::Key_Return)}, "x", "Name", E, false, kAll},
    {"EnterOpensClosedEditor", Fixture::Eight, {K(Qt::Key_Return)}, "r1", "Name", B, true, kAll, "r1"},
    {"MovingOffTypedRecordPostsIt", Fixture::Eight, {T('x'), K(Qt::Key_Down)}, "r2", "Name", B, false, AllWith("x")},
    {"AnotherCellWritesWithoutPosting", Fixture::Eight, {T('x'), K(Qt::Key_Tab)}, "x", "Info", E, false, kAll},
    {"F2EditEnterDownPosts", Fixture::Eight, {K(Qt::Key_F2), T('y'), K(Qt::Key_Return), K(Qt::Key_Down)}, "r2", "Name", B, false, AllWith("r1y")},
    {"EscRestoresUnwrittenCell", Fixture::Eight, {T('x'), K(Qt::Key_Escape)}, "r1", "Name", E, true, kAll, "r1"},
    {"SecondEscCancelsRecord", Fixture::Eight, {T('x'), K(Qt::Key_Escape), K(Qt::Key_Escape)}, "r1", "Name", B, false, kAll},
    {"EscAfterEnterCancelsWrittenValue", Fixture::Eight, {T('x'), K(Qt::Key_Return), K(Qt::Key_Escape)}, "r1", "Name", B, false, kAll},
    {"TypingOnEmptyTableAppends", Fixture::Empty, {T('q')}, "", "Name", I, true, {}, "q"},
    {"TypedFirstRecordIsPostedByDown", Fixture::Empty, {T('q'), K(Qt::Key_Down)}, "", "Name", I, false, {"q"}},
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Case. A
// failure then prints the case's name instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GridActions : public ::testing::TestWithParam<Case> {};

TEST_P(GridActions, KeysFromFirstCell) {
  const Case& c = GetParam();
  // Each case gets a folder of its own, so a record posted by one case is not seen by the next.
  // Declared before the window, it is also destroyed after it.
  Folder folder;
  // Each fixture has Name as its first column, because the checks below read that field and column
  // 0 whatever the case.
  switch (c.fixture) {
    case Fixture::Eight: folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(8)); break;
    case Fixture::Empty: folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", {}); break;
    case Fixture::OneColumn: folder.Create("Grid", "Name VARCHAR(10)", gridtest::Numbered(8, false)); break;
  }
  // No row count is given, so the fixture's default applies. The paging and top or bottom row
  // cases depend on that default being four.
  GridWindow w(folder, "Grid");
  for (const Stroke& s : c.keys) {
    if (s.typed) w.Type(s.typed);
    else w.Key(s.key, s.mods);
  }
  EXPECT_EQ(w.table.State(), c.state);
  EXPECT_EQ(w.Current("Name"), c.record);
  // Stops here when there is no field, since the next line dereferences it.
  ASSERT_NE(w.grid->SelectedField(), nullptr);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), c.column);
  // The grid's own flag and the editor widget's visibility are checked apart, so a case fails if
  // the two disagree.
  EXPECT_EQ(w.grid->EditorMode(), c.editorOpen);
  EXPECT_EQ(w.grid->InplaceEditor()->isVisible(), c.editorOpen);
  if (c.editorText) {
    EXPECT_EQ(w.grid->InplaceEditor()->text().toStdString(), c.editorText);
  }
  EXPECT_TRUE(w.FocusInGrid()) << "the keys never move the focus out of the grid";
  // The grid shows the current record on its active row.
  if (w.table.State() != TDataSetState::dsInsert) {
    // The active record is the row within the rows shown, not the place in the table: after
    // Ctrl+End it is 3 for r8. On an empty table in browse state both sides are the empty string.
    EXPECT_EQ(w.grid->CellText(w.Link().ActiveRecord(), 0).toStdString(), c.record);
  }
  // Read through the folder rather than the window's table, so a value written to the field but
  // not posted does not appear. After typing x and Enter the current record is "x", and the stored
  // list still begins with "r1".
  EXPECT_EQ(folder.Column("Grid", "Name"), c.stored);
}

// The case name becomes part of the test's name, so it must be unique in the table and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, GridActions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The folder is a member and each test's window a local variable, so the window is gone before the
// folder is destroyed.
class GridMouseAndFocus : public ::testing::Test {
 protected:
  void SetUp() override { folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(8)); }
  Folder folder;
};

TEST_F(GridMouseAndFocus, ClickSelectsCellAndRecordAndOpensEditorOnCurrentCell) {
  GridWindow w(folder, "Grid");
  // Row and column count from 0, so this is the third record's Info cell. The first click only
  // makes the cell current; the same click again finds it current and opens the editor.
  w.ClickCell(2, 1);
  EXPECT_EQ(w.Current("Name"), "r3");
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Info");
  EXPECT_FALSE(w.grid->EditorMode());
  w.ClickCell(2, 1);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "i3");
  // A click in the indicator column selects the record and keeps the column.
  w.Click(w.grid->viewport(), QPoint(2, w.grid->CellRect(0, 0).center().y()));
  EXPECT_EQ(w.Current("Name"), "r1");
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Info");
}

TEST_F(GridMouseAndFocus, InsertShowsTheNewRecordAboveTheCurrentOne) {
  GridWindow w(folder, "Grid");
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Down);
  // Two Downs from r1 make this row 2, which holds r3. The new record takes over that row and
  // pushes r3 to row 3, still within the four rows shown, so both neighbours can be read.
  const int row = w.Link().ActiveRecord();
  w.Key(Qt::Key_Insert);
  ASSERT_EQ(w.table.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.Link().ActiveRecord(), row);
  EXPECT_EQ(w.grid->CellText(row, 0), "");
  EXPECT_EQ(w.grid->CellText(row - 1, 0), "r2");
  EXPECT_EQ(w.grid->CellText(row + 1, 0), "r3");
  w.Type('z');
  EXPECT_EQ(w.grid->CellText(row, 0), "") << "typed text is not in the field before it is written";
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.grid->CellText(row, 0), "z") << "the row shows the written, unposted value";
  // Enter put the value in the field only; the stored records stay as they were until the new one
  // is posted.
  EXPECT_EQ(folder.Column("Grid", "Name"), kAll);
}

TEST_F(GridMouseAndFocus, KeepsTheCurrentColumnInView) {
  Folder wide;
  // Six columns of 30 characters are meant to be wider than the window; the assertion below stops
  // the test if they are not.
  wide.Create("Wide", "A CHAR(30), B CHAR(30), C CHAR(30), D CHAR(30), E CHAR(30), F CHAR(30)",
              {{"a", "b", "c", "d", "e", "f"}});
  GridWindow w(wide, "Wide");
  // The viewport's rectangle is in its own coordinates, as the cell rectangles are. Scrolling
  // moves the cells and not this area, so it can be taken once.
  const QRect area = w.grid->viewport()->rect();
  ASSERT_FALSE(area.contains(w.grid->CellRect(0, 5))) << "the fixture needs columns beyond the view";
  w.Key(Qt::Key_End);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "F");
  EXPECT_TRUE(area.contains(w.grid->CellRect(0, 5)));
  w.Key(Qt::Key_F2);
  // The editor's geometry is relative to the grid and the cell's rectangle to the viewport, so the
  // viewport's offset is taken off before comparing.
  EXPECT_EQ(w.grid->InplaceEditor()->geometry().left() - w.grid->viewport()->x(), w.grid->CellRect(0, 5).left())
      << "the editor, a child of the grid, lies over the cell";
  w.Key(Qt::Key_Home);  // in the open editor Home moves the caret
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "F");
  // Nothing was typed, so one Esc closes the editor, and the next Home reaches the grid and
  // changes the column.
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Home);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "A");
  EXPECT_TRUE(area.contains(w.grid->CellRect(0, 0)));
}

TEST_F(GridMouseAndFocus, ClickFromUntouchedNewRecordSelectsTheClickedRecord) {
  GridWindow w(folder, "Grid");
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  ASSERT_EQ(w.table.State(), TDataSetState::dsInsert);
  // Read before the click, because dropping the new record may shift the rows. The rows are r6,
  // r7, r8 and the new record, so row 1 holds r7 and that is the record the click must select.
  const std::string clicked = w.grid->CellText(1, 0).toStdString();
  // An empty text would let the comparison below pass on a blank record.
  ASSERT_FALSE(clicked.empty());
  w.ClickCell(1, 0);
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Current("Name"), clicked);
  EXPECT_EQ(folder.Column("Grid", "Name"), kAll);
}

TEST_F(GridMouseAndFocus, WheelMovesTheRecordOneRowPerNotch) {
  GridWindow w(folder, "Grid");
  // Qt counts a wheel turn in eighths of a degree, 120 to a usual notch, with negative values
  // turning towards the user. So -240 is two notches down, from r1 to r3.
  auto wheel = [&](int delta) {
    const QPointF at = w.grid->viewport()->rect().center();
    QWheelEvent event(at, w.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.grid->viewport(), &event);
  };
  wheel(-240);
  EXPECT_EQ(w.Current("Name"), "r3");
  wheel(60);  // half a notch: nothing yet
  EXPECT_EQ(w.Current("Name"), "r3");
  // The first half notch is remembered: 60 + 60 makes 120, one row up from r3 to r2.
  wheel(60);
  EXPECT_EQ(w.Current("Name"), "r2");
}

// A wheel over the bar moves the records as one over the cells does, never as a drag of
// the thumb; the thumb then sits at the current record's place, and dragging it to the
// bottom still goes to the last record.
TEST(GridScrollBar, WheelOverTheBarMovesAsOverTheCells) {
  Folder folder;
  // A hundred records against a few rows shown give the bar a real range to scroll.
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(100));
  GridWindow w(folder, "Grid");
  QScrollBar* bar = w.grid->verticalScrollBar();
  for (int i = 0; i < 10; ++i) w.Key(Qt::Key_Down);
  ASSERT_EQ(w.Current("Name"), "r11");
  ASSERT_TRUE(bar->isVisible());
  // The event goes straight to the bar, which by itself would answer a wheel by moving its thumb.
  auto wheel = [&](int delta) {
    const QPointF at = bar->rect().center();
    QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &event);
  };
  // One notch down goes from r11 to r12, then two notches up go to r10. The bar counts places from
  // 0, so r10 is at value 9.
  wheel(-120);
  EXPECT_EQ(w.Current("Name"), "r12");
  wheel(240);
  EXPECT_EQ(w.Current("Name"), "r10");
  // The thumb's exact value is checked only once the places are known; the record moves above do
  // not wait for them.
  ASSERT_TRUE(gridtest::WaitForPlaces(*w.grid));
  EXPECT_EQ(bar->value(), 9) << "the thumb at the current record's place";
  // The last pixel inside the bar, as far down as the thumb can be dragged.
  gridtest::DragThumb(*bar, bar->height() - 1);
  EXPECT_EQ(w.Current("Name"), "r100");
}

TEST_F(GridMouseAndFocus, LeavingDropsUntouchedNewRecord) {
  GridWindow w(folder, "Grid");
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  ASSERT_EQ(w.table.State(), TDataSetState::dsInsert);
  // The click must really move the focus, which the next line asserts; otherwise the checks after
  // it would say nothing about leaving the grid.
  w.Click(w.other, QPoint(5, 5));
  ASSERT_EQ(QApplication::focusWidget(), w.other);
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Current("Name"), "r8");
  EXPECT_EQ(folder.Column("Grid", "Name"), kAll);
}

TEST_F(GridMouseAndFocus, LeavingWritesTheEditorWithoutPosting) {
  GridWindow w(folder, "Grid");
  w.Type('x');
  w.Click(w.other, QPoint(5, 5));
  ASSERT_EQ(QApplication::focusWidget(), w.other);
  // The record is still in edit state: leaving moved the text into the field and closed the
  // editor, and the post is left for a later move off the record.
  EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
  EXPECT_EQ(w.Current("Name"), "x");
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(folder.Column("Grid", "Name"), kAll);
  // A typed new record is kept, not dropped, when the focus leaves.
  w.grid->setFocus();
  // Ctrl+End moves off the edited first record and so posts its "x". That is why the last check
  // expects "x" in the stored list, but not the "n" of the new record.
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  w.Type('n');
  w.Click(w.other, QPoint(5, 5));
  EXPECT_EQ(w.table.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.Current("Name"), "n");
  EXPECT_EQ(folder.Column("Grid", "Name"), AllWith("x"));
}

// Records the Tab presses that reach the window, past the grid.
class TabsReachingWindow : public QObject {
 public:
  int count = 0;

 protected:
  // A key press the grid does not accept is passed by Qt to its parent, so seeing one here means
  // the grid let it go. Returning false lets the event carry on as if unwatched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Shift+Tab can come as either key, so both are counted.
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) ++count;
    }
    return false;
  }
};

// Ctrl+Tab and Ctrl+Shift+Tab (as Qt's widgets that keep Tab do) leave the grid for the
// next or previous control, from the editor too, which leaving writes into the field;
// Alt+Tab goes on to the window; a plain Tab is still the grid's.
TEST_F(GridMouseAndFocus, CtrlTabLeavesTheGridAndAltTabGoesOnToTheWindow) {
  GridWindow w(folder, "Grid");
  auto* previous = new QLineEdit(&w.window);
  // The cast relies on the window's layout being a box layout. The new edit goes above the grid.
  static_cast<QBoxLayout*>(w.window.layout())->insertWidget(0, previous);
  // The edit was created last and would by default come last in the tab order. The two calls fix
  // it as previous, grid, other.
  QWidget::setTabOrder(previous, w.grid);
  QWidget::setTabOrder(w.grid, w.other);
  struct LeaveCase {
    const char* what;
    bool typeInEditor;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QWidget* expected;
  };
  // The cases share one window, and the order counts: once x is written the field keeps it, so the
  // cases that expect "r1" must come before those that type. Going back is tried with both Tab
  // plus Shift and Backtab.
  const LeaveCase cases[] = {
      {"Ctrl+Tab", false, Qt::Key_Tab, Qt::ControlModifier, w.other},
      {"Ctrl+Shift+Tab", false, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, previous},
      {"Ctrl+Backtab", false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, previous},
      {"Ctrl+Tab from the editor", true, Qt::Key_Tab, Qt::ControlModifier, w.other},
      {"Ctrl+Shift+Tab from the editor", true, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, previous},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left the focus on another control, so the grid needs it back before the next
    // key.
    w.grid->setFocus();
    if (c.typeInEditor) w.Type('x');
    w.Key(c.key, c.mods);
    EXPECT_EQ(QApplication::focusWidget(), c.expected);
    EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Name");
    EXPECT_EQ(w.Current("Name"), c.typeInEditor ? "x" : "r1") << "leaving writes the editor's text";
    EXPECT_FALSE(w.grid->EditorMode());
  }
  w.grid->setFocus();
  TabsReachingWindow tabs;
  // Installed only now, so the count starts at 0 for the Alt+Tab below.
  w.window.installEventFilter(&tabs);
  w.Key(Qt::Key_Tab, Qt::AltModifier);
  EXPECT_EQ(tabs.count, 1);
  EXPECT_TRUE(w.FocusInGrid());
  // The count stays at 1 because the grid used this Tab itself, to move from Name to Info.
  w.Key(Qt::Key_Tab);
  EXPECT_EQ(tabs.count, 1);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Info");
  EXPECT_TRUE(w.FocusInGrid());
}

// Ctrl+C copies the current cell's text while the editor is closed; Ctrl+V pastes into
// the current cell as typing would: the edit starts, the text replaces the cell's, cut to
// the field's size at a letter's boundary, only its first line; nothing when the grid
// cannot edit.
TEST_F(GridMouseAndFocus, CopyAndPasteACell) {
  GridWindow w(folder, "Grid");
  QClipboard* clipboard = QApplication::clipboard();
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Right);
  w.Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), "i2");
  EXPECT_FALSE(w.grid->EditorMode());
  // The text put on the clipboard and what must be left of it. In the third case 19 characters are
  // followed by an e and a combining accent, characters 20 and 21. Cutting at 20 would part the
  // letter from its accent, so both go and 19 remain. In the last case 25 letters are cut to 20.
  struct PasteCase {
    QString pasted;
    std::string stored;
  };
  // Info is VARCHAR(20).
  const PasteCase cases[] = {
      {"pasted", "pasted"},
      {"first line\nsecond line", "first line"},
      {"a 20-character text\u0065\u0301", "a 20-character text"},
      {QString(25, 'z'), std::string(20, 'z')},
  };
  // All cases paste into the same cell without posting between them, so each must replace the text
  // the one before left there.
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.stored);
    clipboard->setText(c.pasted);
    w.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(w.grid->EditorMode());
    EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(w.grid->InplaceEditor()->text().toStdString(), c.stored);
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.Current("Info"), c.stored);
    // The clipboard still holds the full pasted text, so in the shortened cases finding the stored
    // text there proves that the copy took the cell's value.
    w.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdString(), c.stored);
  }
  w.Key(Qt::Key_Up);  // posts
  // Index 1 is r2, the record the pastes went into; only the last case's value reaches the table.
  EXPECT_EQ(folder.Column("Grid", "Info")[1], std::string(20, 'z'));
  // Up has posted the edit and the table is back in browse state, so the last check can tell
  // whether the paste started a new one.
  w.grid->SetReadOnly(true);
  clipboard->setText("refused");
  w.Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
}

TEST_F(GridMouseAndFocus, UnboundGridIgnoresKeys) {
  // Neither a grid without a data source nor one over a closed table does anything.
  for (bool withClosedTable : {false, true}) {
    SCOPED_TRACE(withClosedTable ? "closed table" : "no data source");
    GridWindow w(folder, "Grid");
    // The source is taken away first in both passes; the second closes the table while the grid is
    // unbound and only then binds it again.
    w.grid->SetDataSource(nullptr);
    if (withClosedTable) {
      w.table.Close();
      w.grid->SetDataSource(&w.source);
    }
    // Set up before the first key, so that an error box raised by any of them is recorded.
    forms::testing::ModalBoxWatcher boxes;
    // Tab and Shift+Tab are the grid's even without data: they do not leave it.
    const std::vector<Stroke> keys{K(Qt::Key_Down),   K(Qt::Key_F2),  K(Qt::Key_Return), K(Qt::Key_Insert),
                                   K(Qt::Key_End),    C(Qt::Key_Delete), T('x'),         K(Qt::Key_Tab),
                                   S(Qt::Key_Backtab), K(Qt::Key_Tab)};
    for (const Stroke& s : keys) {
      // Checked before each key: once the focus had left, the remaining keys would go elsewhere
      // and the checks on the grid would pass without testing it.
      ASSERT_TRUE(w.FocusInGrid()) << "every key must reach the grid";
      if (s.typed) w.Type(s.typed);
      else w.Key(s.key, s.mods);
    }
    EXPECT_TRUE(w.FocusInGrid()) << "Tab left a grid without data";
    w.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.other) << "Ctrl+Tab leaves it";
    // The other edit would show the typed x if the grid had passed it on or lost the focus before
    // it.
    EXPECT_EQ(w.other->text(), "") << "no key went past the grid";
    EXPECT_FALSE(w.grid->EditorMode());
    EXPECT_EQ(w.grid->SelectedField(), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    // The keys neither close the open table nor open the closed one.
    EXPECT_EQ(w.table.Active(), !withClosedTable);
    EXPECT_EQ(folder.Column("Grid", "Name"), kAll);
  }
}

}  // namespace
