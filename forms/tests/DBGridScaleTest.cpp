// The grid holds no more records than it shows: its link's buffers follow its height,
// and on a large table the ends are reached by First/Last, not by walking.
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <utility>

#include <QPainter>

#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "support/ModalBoxWatcher.h"

namespace {

using gridtest::Folder;
using gridtest::GridWindow;
using gridtest::PaintSpy;

TEST(GridScale, BufferCountFollowsTheHeight) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(30));
  GridWindow w(folder, "Grid");
  const int rowHeight = w.grid->CellRect(0, 0).height();
  for (int rows : {1, 3, 7, 12, 40}) {
    SCOPED_TRACE(rows);
    w.SetRows(rows);
    const int viewport = w.grid->viewport()->height();
    EXPECT_LE(w.grid->VisibleRowCount() * rowHeight, viewport);
    EXPECT_GT((w.grid->VisibleRowCount() + 1) * rowHeight, viewport);
    EXPECT_EQ(w.Link().BufferCount(), rows);
    EXPECT_EQ(w.grid->RowCount(), std::min(rows, 30));  // every row shown holds a record
    EXPECT_LE(w.table.WindowSize(), rows);                  // and the data set holds no more
    EXPECT_EQ(w.grid->CellText(0, 0).toStdString(), "r1");
    EXPECT_EQ(w.grid->CellText(std::min(rows, 30) - 1, 1).toStdString(),
              "i" + std::to_string(std::min(rows, 30)));
  }
}

// A move whose place the data set then fails to tell (the count's read lost the
// connection) is reported, and still repaints the cells and indicators the current
// record left and entered: the grid never shows the current record where it was.
TEST(GridScale, AMoveWhosePlaceFailsStillRepaintsItsRows) {
  gridtest::CountFailsOnce records;
  gridtest::MemoryGridWindow w(records);
  QWidget* cells = w.grid->viewport();
  PaintSpy painted(cells);
  const int height = w.grid->CellRect(0, 0).height();
  auto current = [&](int r) { return QRegion(0, r * height, w.grid->CellRect(r, 0).right() + 1, height); };
  w.grid->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(w.grid->VisibleRowCount(), w.grid->RowCount());
  painted.Take();
  records.Break();

  forms::testing::ModalBoxWatcher boxes;
  QTest::keyClick(w.grid, Qt::Key_Down);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Connection lost.");
  EXPECT_EQ(records.FieldByName("Name")->AsString(), "r001");
  EXPECT_EQ(painted.Take() & (current(0) | current(1)), current(0) | current(1));
}

class GridLargeTable : public ::testing::Test {
 protected:
  static constexpr int kRows = 50000;
  static void SetUpTestSuite() {
    folder = new Folder;
    std::vector<gridtest::Row> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i) rows.push_back({Key(i), "info " + std::to_string(i)});
    folder->Create("Big", "Name VARCHAR(10), Info VARCHAR(20)", rows);
  }
  static void TearDownTestSuite() { delete folder; }
  static std::string Key(int i) {
    std::string digits = std::to_string(i);
    return "k" + std::string(6 - digits.size(), '0') + digits;
  }
  static Folder* folder;
};
Folder* GridLargeTable::folder = nullptr;

TEST_F(GridLargeTable, CtrlEndShowsTheTrueLastRowWithoutWalking) {
  GridWindow w(*folder, "Big", 10);
  const auto fetchedBefore = w.table.FetchedRecords();
  w.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(w.Current("Name"), Key(kRows));
  EXPECT_EQ(w.Link().ActiveRecord(), 9);  // the bottom row
  for (int row = 0; row < 10; ++row)
    EXPECT_EQ(w.grid->CellText(row, 0).toStdString(), Key(kRows - 9 + row));
  EXPECT_LT(w.table.FetchedRecords() - fetchedBefore, 100u) << "Ctrl+End walked the table";
  EXPECT_EQ(w.grid->verticalScrollBar()->value(), w.grid->verticalScrollBar()->maximum());

  w.Key(Qt::Key_Down);  // appends after the true last record
  EXPECT_EQ(w.table.State(), data::TDataSetState::dsInsert);
  w.Key(Qt::Key_Up);
  EXPECT_EQ(w.Current("Name"), Key(kRows));

  w.Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(w.Current("Name"), Key(1));
  EXPECT_EQ(w.grid->CellText(0, 0).toStdString(), Key(1));
  EXPECT_EQ(w.grid->verticalScrollBar()->value(), w.grid->verticalScrollBar()->minimum());
}

TEST_F(GridLargeTable, DrawingReadsNothing) {
  GridWindow w(*folder, "Big", 10);
  w.Key(Qt::Key_PageDown);
  w.Type('x');
  const auto fetched = w.table.FetchedRecords();
  for (int i = 0; i < 3; ++i) w.grid->viewport()->repaint();
  w.grid->grab();
  EXPECT_EQ(w.table.FetchedRecords(), fetched);
}

// A move repaints the cells and indicators it changed, those of the rows the current
// record left and entered (the others scroll as pixels), and a typed character repaints
// the editor only: on screen the grid still shows what a full repaint draws.
TEST_F(GridLargeTable, AMoveRepaintsTheCellsItChangesAndATypedCharacterOnlyTheEditor) {
  GridWindow w(*folder, "Big", 10);
  QWidget* cells = w.grid->viewport();
  PaintSpy grid(cells), editor(w.grid->InplaceEditor());
  const int height = w.grid->CellRect(0, 0).height();
  auto row = [&](int r) { return QRegion(0, r * height, cells->width(), height); };
  // A row's indicator and its cell in the current column (the first).
  auto currentCell = [&](int r) { return QRegion(0, r * height, w.grid->CellRect(r, 0).right() + 1, height); };
  auto onScreen = [&] {
    const QPoint at = cells->mapTo(&w.window, QPoint(0, 0));
    return w.window.screen()->grabWindow(w.window.winId(), at.x(), at.y(), cells->width(), 10 * height).toImage();
  };
  // The cells, and the editor (the grid's child) laid over them where it is.
  auto drawn = [&] {
    QImage image = cells->grab(QRect(0, 0, cells->width(), 10 * height)).toImage();
    QWidget* open = w.grid->InplaceEditor();
    if (open->isVisible()) {
      QPainter painter(&image);
      painter.drawImage(open->pos() - cells->pos(), open->grab().toImage());
    }
    return image;
  };
  auto sameAsDrawn = [&] {
    const bool same = onScreen() == drawn();
    grid.Take();  // grabbing paints too
    return same;
  };
  grid.Take();

  w.Key(Qt::Key_Down);
  EXPECT_EQ(grid.Take(), currentCell(0) | currentCell(1));
  for (int i = 0; i < 8; ++i) w.Key(Qt::Key_Down);
  ASSERT_EQ(w.Link().ActiveRecord(), 9);
  grid.Take();
  w.Key(Qt::Key_Down);  // the rows scroll up by one, uncovering the last, painted whole
  EXPECT_EQ(w.Current("Name"), Key(11));
  EXPECT_EQ(grid.Take(), currentCell(8) | row(9));
  EXPECT_TRUE(sameAsDrawn());
  // The bar repaints only when its thumb moves by a pixel, and then it does.
  QScrollBar* bar = w.grid->verticalScrollBar();
  auto barOnScreen = [&] {
    const QPoint at = bar->mapTo(&w.window, QPoint(0, 0));
    return w.window.screen()->grabWindow(w.window.winId(), at.x(), at.y(), bar->width(), bar->height()).toImage();
  };
  auto barShown = [&] {  // a repaint of the whole bar changes nothing on screen
    const QImage shown = barOnScreen();
    bar->repaint();
    return barOnScreen() == shown;
  };
  w.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(barShown()) << "at the end";
  w.Key(Qt::Key_PageUp);
  EXPECT_TRUE(barShown());
  w.Key(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 10; ++i) w.Key(Qt::Key_Down);
  EXPECT_TRUE(barShown()) << "at the start";
  grid.Take();
  w.Key(Qt::Key_Up);
  EXPECT_EQ(grid.Take(), currentCell(8) | currentCell(9));
  w.Key(Qt::Key_Up);
  EXPECT_EQ(grid.Take(), currentCell(7) | currentCell(8));

  w.Key(Qt::Key_F2);
  EXPECT_EQ(grid.Take(), QRegion()) << "the editor opens over the cell: nothing under it changes";
  w.Type('x');
  ASSERT_EQ(w.table.State(), data::TDataSetState::dsEdit);
  const int current = w.Link().ActiveRecord();
  EXPECT_EQ(grid.Take(), QRegion(0, current * height, w.grid->CellRect(0, 0).left(), height))
      << "the first character: the indicator's edit mark";
  editor.Take();
  w.Type('y');
  EXPECT_EQ(grid.Take(), QRegion()) << "the next ones: the editor alone";
  EXPECT_FALSE(editor.Take().isEmpty());
  EXPECT_EQ(w.grid->InplaceEditor()->text().right(2), "xy");
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  EXPECT_TRUE(sameAsDrawn());

  // An editor that stays open moves with the current record while the rows move under it.
  w.grid->SetOptions(w.grid->Options() | forms::dgAlwaysShowEditor);
  w.Key(Qt::Key_F2);
  w.Key(Qt::Key_End, Qt::ControlModifier);  // the grid's Ctrl+End: to the last record
  w.Key(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 11; ++i) w.Key(Qt::Key_Down);
  ASSERT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->InplaceEditor()->text().toStdString(), Key(12));
  EXPECT_TRUE(sameAsDrawn());
}

TEST_F(GridLargeTable, ScrollBarPagesAndJumpsToTheEnds) {
  GridWindow w(*folder, "Big", 10);
  QScrollBar* bar = w.grid->verticalScrollBar();
  ASSERT_GT(bar->maximum(), bar->minimum());
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(w.Current("Name"), Key(11));
  EXPECT_GT(bar->value(), bar->minimum());
  EXPECT_LT(bar->value(), bar->maximum());
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w.Current("Name"), Key(12));
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(w.Current("Name"), Key(2));
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(w.Current("Name"), Key(kRows));
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(w.Current("Name"), Key(1));
  EXPECT_EQ(bar->value(), bar->minimum());
  // Dragging the slider to the bottom goes to the last record.
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->maximum());
  bar->setSliderDown(false);
  EXPECT_EQ(w.Current("Name"), Key(kRows));
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
