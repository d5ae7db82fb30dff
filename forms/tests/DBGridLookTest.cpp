// What the grid shows and tells: titles in field order, columns resized and moved by
// dragging their titles, distinct indicator marks, default options, accessibility.
#include <QAccessible>
#include <QHeaderView>
#include <QImage>

#include "DBGridFixture.h"
#include "data/DataSet.h"

namespace {

using data::TDataSetState;
using gridtest::Folder;
using gridtest::GridWindow;

// Checks the grid from outside, through its title row, cell rectangles, grabbed pixels and
// accessible text, rather than its internals. The fixture tests share a two-record table, and each
// opens its own window on it, so option changes and dragged columns don't carry over. Input goes
// in as mouse and key events, and the result is read back from the grid or the data set's state.
// The mirrored test builds its own one-column table and runs the same pixel checks in both layout
// directions.
TEST(GridOptions, DefaultsAddAlwaysShowEditorOnlyForKorean) {
  using namespace forms;
  // Compared for equality below, so an extra default flag fails the test just as a missing one
  // does.
  const TDBGridOptions common = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                                dgTabs | dgConfirmDelete | dgCancelOnExit;
  EXPECT_EQ(DefaultGridOptionsFor(QLocale::English), common);
  EXPECT_EQ(DefaultGridOptionsFor(QLocale::German), common);
  EXPECT_EQ(DefaultGridOptionsFor(QLocale::Japanese), common);
  EXPECT_EQ(DefaultGridOptionsFor(QLocale::Korean), common | dgAlwaysShowEditor);
  // Uses the machine's own locale, so the expectation holds on a Korean system as well.
  EXPECT_EQ(TDBGrid().Options(), DefaultGridOptionsFor(QLocale::system().language()));
}

class GridLook : public ::testing::Test {
 protected:
  void SetUp() override {
    // The declaration order fixes the logical columns used below: Name is 0, Info 1, Extra 2.
    folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20), Extra CHAR(4)", {{"r1", "i1", "x1"}, {"r2", "i2", "x2"}});
  }
  Folder folder;
};

TEST_F(GridLook, TitlesAreTheFieldNamesInFieldOrder) {
  GridWindow w(folder, "Grid");
  QHeaderView* titles = w.grid->TitleRow();
  ASSERT_EQ(titles->count(), 3);
  EXPECT_TRUE(titles->isVisible());
  std::vector<std::string> names;
  // i is a visual position, while headerData wants a logical index; converting it yields the names
  // in the order shown on screen.
  for (int i = 0; i < titles->count(); ++i)
    names.push_back(titles->model()->headerData(titles->logicalIndex(i), Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Info", "Extra"}));
}

TEST_F(GridLook, DraggingTitlesResizesAndMovesColumns) {
  GridWindow w(folder, "Grid");
  QHeaderView* titles = w.grid->TitleRow();
  const int width = titles->sectionSize(0);
  // The last pixel inside the first title: at position 0 and width 100 this is 99. Pressing on the
  // border starts a resize instead of a move.
  const int edge = titles->sectionViewportPosition(0) + width - 1;
  const int y = titles->height() / 2;
  // The events go to the window's handle, so title coordinates must first be mapped to the window.
  QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, titles->mapTo(&w.window, QPoint(edge, y)));
  QTest::mouseMove(w.Handle(), titles->mapTo(&w.window, QPoint(edge + 15, y)));
  QTest::mouseMove(w.Handle(), titles->mapTo(&w.window, QPoint(edge + 30, y)));
  QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, titles->mapTo(&w.window, QPoint(edge + 30, y)));
  EXPECT_EQ(titles->sectionSize(0), width + 30);
  // QRect::right() is the last pixel inside the rectangle, so an adjoining column starts one
  // further.
  EXPECT_EQ(w.grid->CellRect(0, 1).left(), w.grid->CellRect(0, 0).right() + 1);

  // Drag "Extra" to the front: Home then goes to it, and Right to "Name".
  const QPoint from = titles->mapTo(&w.window, QPoint(titles->sectionViewportPosition(2) + 10, y));
  const QPoint to = titles->mapTo(&w.window, QPoint(3, y));
  QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, from);
  // Ten steps make this a gradual drag; step 10 lands exactly on the release point.
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(w.Handle(), from + (to - from) * step / 10);
  QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, to);
  ASSERT_EQ(titles->logicalIndex(0), 2);
  w.Key(Qt::Key_Home);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Extra");
  w.Key(Qt::Key_Right);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Name");
  // CellRect still takes the logical column: 2 means Extra even though it is now displayed first.
  EXPECT_LT(w.grid->CellRect(0, 2).left(), w.grid->CellRect(0, 0).left());
}

TEST_F(GridLook, IndicatorMarksCurrentRecordAndItsState) {
  GridWindow w(folder, "Grid");
  // The strip runs from x = 0 up to the pixel before the first cell, so cell text can't affect the
  // comparison.
  auto indicator = [&](int row) {
    const QRect cell = w.grid->CellRect(row, 0);
    return w.grid->viewport()->grab(QRect(0, cell.top(), cell.left(), cell.height())).toImage();
  };
  ASSERT_GT(w.grid->CellRect(0, 0).left(), 4) << "the indicator column is shown";
  const QImage browse = indicator(0), unmarked = indicator(1);
  w.Type('x');
  ASSERT_EQ(w.table.State(), TDataSetState::dsEdit);
  const QImage edit = indicator(0);
  // The typed edit is abandoned before Insert, so the insert mark is captured without a pending
  // change to r1.
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Insert);
  ASSERT_EQ(w.table.State(), TDataSetState::dsInsert);
  // The new record takes row 0, which is why row 1 can still be compared with the unmarked image
  // at the end.
  const QImage insert = indicator(0);
  EXPECT_NE(browse, unmarked);
  EXPECT_NE(edit, unmarked);
  EXPECT_NE(insert, unmarked);
  EXPECT_NE(browse, edit);
  EXPECT_NE(browse, insert);
  EXPECT_NE(edit, insert);
  EXPECT_EQ(indicator(1), unmarked) << "rows other than the current one carry no mark";
}

TEST_F(GridLook, AccessibleNameAndCurrentCell) {
  GridWindow w(folder, "Grid");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), "dbGrdTest");
  // The row number counts from 1, and the text names the current column's field and value.
  EXPECT_EQ(accessible->text(QAccessible::Description), "Name: r1; row 1 of 2");
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Right);
  // The same interface object is asked again, so its text must follow the current cell.
  EXPECT_EQ(accessible->text(QAccessible::Description), "Info: i2; row 2 of 2");
  w.grid->setObjectName("dbGrdOther");
  EXPECT_EQ(accessible->text(QAccessible::Name), "dbGrdOther");
}

TEST_F(GridLook, OptionsHideTitlesAndIndicator) {
  GridWindow w(folder, "Grid");
  const int withTitles = w.grid->viewport()->geometry().top();
  // Clears just these two flags and keeps the others, dgEditing among them, which is removed
  // separately below.
  w.grid->SetOptions(w.grid->Options() & ~forms::TDBGridOptions(forms::dgTitles | forms::dgIndicator));
  EXPECT_FALSE(w.grid->TitleRow()->isVisible());
  EXPECT_LT(w.grid->viewport()->geometry().top(), withTitles);
  EXPECT_EQ(w.grid->CellRect(0, 0).left(), 0);
  // Without dgEditing, neither typing nor F2 opens the editor.
  w.grid->SetOptions(w.grid->Options() & ~forms::TDBGridOptions(forms::dgEditing));
  w.Type('x');
  w.Key(Qt::Key_F2);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
}

}  // namespace

namespace {

// In a mirrored layout the indicator is at the right, the cells to its left under their
// mirrored titles, each row's line under the cells (not under the empty part), and a
// click on a cell still selects that cell.
TEST(GridMirrored, TheIndicatorAndTheRowLinesMirrorWithTheTitles) {
  // One narrow column leaves an empty area beyond the cells, which the checks at farX depend on.
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(6)", {{"r1"}, {"r2"}, {"r3"}});
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    GridWindow w(folder, "Grid");
    w.window.setLayoutDirection(direction);
    // Lets the pending layout change take effect before the viewport is grabbed.
    QApplication::processEvents();
    QWidget* cells = w.grid->viewport();
    const QImage image = cells->grab().toImage();
    const QRgb button = w.grid->palette().color(QPalette::Button).rgb(), line = w.grid->palette().color(QPalette::Mid).rgb();
    const QRect cell = w.grid->CellRect(1, 0);
    const bool mirrored = direction == Qt::RightToLeft;
    // The cell lies next to the indicator, on the cells' side of it.
    EXPECT_EQ(image.pixel(mirrored ? cell.right() + 2 : cell.left() - 2, cell.center().y()), button);
    // Both sides are probed two pixels in from the edge: for a width of 200 these are x = 197 and
    // x = 2.
    const int indicatorX = mirrored ? cells->width() - 3 : 2;
    const int farX = mirrored ? 2 : cells->width() - 3;
    EXPECT_EQ(image.pixel(indicatorX, cell.center().y()), button) << "the indicator at the leading edge";
    EXPECT_NE(image.pixel(farX, cell.center().y()), button);
    EXPECT_EQ(image.pixel(cell.center().x(), cell.bottom()), line) << "the row line under the cell";
    EXPECT_NE(image.pixel(farX, cell.bottom()), line) << "no line where no cell is";
    EXPECT_EQ(mirrored, cell.center().x() > cells->width() / 2);
    // A new window starts on the first record, so reaching r3 shows that the click was mapped to
    // the right row.
    w.ClickCell(2, 0);
    EXPECT_EQ(w.Current("Name"), "r3");
  }
}

}  // namespace
