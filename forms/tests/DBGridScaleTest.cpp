// The grid holds no more records than it shows: its link's buffers follow its height,
// and on a large table the ends are reached by First/Last, not by walking.
#include <QScrollBar>

#include "DBGridFixture.h"
#include "data/DataSet.h"

namespace {

using gridtest::Folder;
using gridtest::GridWindow;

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
