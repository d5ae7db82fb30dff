// The grid as an accessible table, read as a screen reader reads it through Qt's
// accessibility interfaces: role, column headers, the shown rows' cells, the current cell
// as the focused child, the row count and place as the data set knows
// them, the editor named after its column, and no read of a record the grid does not show.
#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <utility>

#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "forms/DBGridAccessible.h"
#include "support/ModalBoxWatcher.h"

namespace {

using gridtest::Folder;
using gridtest::GridWindow;

class GridAccessible : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(3));
  }
  Folder folder;
};

TEST_F(GridAccessible, ATableOfHeadersAndTheShownCells) {
  GridWindow w(folder, "Grid", 5);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  ASSERT_NE(accessible, nullptr);
  QAccessibleTableInterface* table = accessible->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Table);
  EXPECT_EQ(accessible->text(QAccessible::Name), "dbGrdTest");
  EXPECT_EQ(table->columnCount(), 2);
  EXPECT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->columnDescription(0), "Name");
  EXPECT_EQ(table->columnDescription(1), "Info");
  ASSERT_EQ(accessible->childCount(), 2 * (1 + 3));
  for (int i = 0; i < accessible->childCount(); ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* child = accessible->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(accessible->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), accessible);
    EXPECT_EQ(child->role(), i < 2 ? QAccessible::ColumnHeader : QAccessible::Cell);
  }
  EXPECT_EQ(accessible->child(1)->text(QAccessible::Name), "Info");
  QAccessibleInterface* cell = table->cellAt(2, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), "i3");
  QAccessibleTableCellInterface* place = cell->tableCellInterface();
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->rowIndex(), 2);
  EXPECT_EQ(place->columnIndex(), 1);
  ASSERT_EQ(place->columnHeaderCells().size(), 1);
  EXPECT_EQ(place->columnHeaderCells()[0]->text(QAccessible::Name), "Info");
  EXPECT_EQ(place->table(), accessible);
  EXPECT_TRUE(w.grid->viewport()->rect().translated(w.grid->viewport()->mapToGlobal(QPoint(0, 0))).contains(cell->rect()));
  EXPECT_EQ(accessible->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
  // Outside the table: a cell of no row, read as nothing, never null (Qt's bridge uses it unasked).
  for (const auto& [row, column] : {std::pair{3, 0}, std::pair{0, 2}, std::pair{-1, 0}}) {
    SCOPED_TRACE(testing::Message() << row << "," << column);
    QAccessibleInterface* outside = table->cellAt(row, column);
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(outside->tableCellInterface(), nullptr);
    EXPECT_EQ(outside->text(QAccessible::Name), "");
    EXPECT_EQ(outside->tableCellInterface()->rowIndex(), -1);
    EXPECT_FALSE(outside->tableCellInterface()->isSelected());
    EXPECT_EQ(accessible->indexOfChild(outside), -1);
  }

  // Moving a column moves its cells: columns are in the order shown.
  w.grid->TitleRow()->moveSection(1, 0);
  EXPECT_EQ(table->columnDescription(0), "Info");
  EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), "i1");
}

// (The events that tell of it reach only an active bridge, which the offscreen platform
// has not: the end-to-end test under AT-SPI sees them.)
TEST_F(GridAccessible, TheCurrentCellIsTheFocusedChild) {
  GridWindow w(folder, "Grid", 5);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  QAccessibleTableInterface* table = accessible->tableInterface();
  ASSERT_NE(accessible->focusChild(), nullptr);
  EXPECT_EQ(accessible->focusChild(), table->cellAt(0, 0));
  EXPECT_TRUE(table->cellAt(0, 0)->state().focused);
  EXPECT_TRUE(table->cellAt(0, 0)->state().selected);

  w.Key(Qt::Key_Down);
  EXPECT_EQ(accessible->focusChild(), table->cellAt(1, 0));
  EXPECT_TRUE(table->cellAt(1, 0)->state().focused);
  EXPECT_FALSE(table->cellAt(0, 0)->state().focused);
  w.Key(Qt::Key_Right);
  EXPECT_EQ(table->selectedCells(), QList<QAccessibleInterface*>{table->cellAt(1, 1)});
  EXPECT_EQ(accessible->text(QAccessible::Description), "Info: i2; row 2 of 3");

  // The editor is named after its column; the written value is the cell's new name.
  w.Key(Qt::Key_F2);
  QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(w.grid->InplaceEditor());
  EXPECT_EQ(editor->text(QAccessible::Name), "Info");
  EXPECT_EQ(accessible->focusChild(), editor);
  w.grid->InplaceEditor()->selectAll();
  w.Type('z');
  w.Key(Qt::Key_Return);
  EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Name), "z");
  w.Key(Qt::Key_Left);
  w.Key(Qt::Key_F2);
  EXPECT_EQ(editor->text(QAccessible::Name), "Name");
  w.Key(Qt::Key_Escape);

  // A row chosen through the table moves the grid there.
  EXPECT_TRUE(table->selectRow(2));
  EXPECT_EQ(w.Current("Name"), "r3");
  EXPECT_FALSE(table->selectRow(3));
  // Leaving the grid: no focused cell.
  w.other->setFocus();
  EXPECT_EQ(accessible->focusChild(), nullptr);
  EXPECT_FALSE(table->cellAt(2, 0)->state().focused);
}

// Eight records, five shown: every row and column the table counts answers every
// question, at the top and at the end, the rows not shown with cells that read nothing
// (no record is read for them); the headers stay after the grid scrolled.
TEST(GridAccessibleScrolled, EveryCountedRowAndColumnAnswers) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(8));
  GridWindow w(folder, "Grid", 5);
  ASSERT_TRUE(gridtest::WaitForPlaces(*w.grid));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  QAccessibleTableInterface* table = accessible->tableInterface();
  EXPECT_EQ(accessible->text(QAccessible::Description), "Name: r1; row 1 of 8") << "all 8 are counted";
  for (const bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "after Ctrl+End" : "at the top");
    if (atTheEnd) w.Key(Qt::Key_End, Qt::ControlModifier);
    const int first = atTheEnd ? 3 : 0;  // the table's row the grid's first row shows
    const int current = atTheEnd ? 7 : 0;
    const auto reads = w.table.Reads();
    ASSERT_EQ(table->rowCount(), 8);
    ASSERT_EQ(table->columnCount(), 2);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 2; ++column) {
        SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
        const bool shown = row >= first && row < first + 5;
        QAccessibleInterface* cell = table->cellAt(row, column);
        ASSERT_NE(cell, nullptr);
        QAccessibleTableCellInterface* place = cell->tableCellInterface();
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->rowIndex(), row);
        EXPECT_EQ(place->columnIndex(), column);
        EXPECT_EQ(place->rowExtent(), 1);
        EXPECT_EQ(place->columnExtent(), 1);
        EXPECT_EQ(place->table(), accessible);
        EXPECT_EQ(place->isSelected(), row == current && column == 0);
        ASSERT_EQ(place->columnHeaderCells().size(), 1);
        EXPECT_EQ(place->columnHeaderCells()[0]->text(QAccessible::Name), column == 0 ? "Name" : "Info");
        EXPECT_TRUE(place->rowHeaderCells().isEmpty());
        const std::string name = (column == 0 ? "r" : "i") + std::to_string(row + 1);
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), shown ? name : "");
        EXPECT_EQ(cell->state().offscreen, !shown);
        const int index = accessible->indexOfChild(cell);
        EXPECT_EQ(index, shown ? (row - first + 1) * 2 + column : -1);
        if (shown) {
          EXPECT_EQ(accessible->child(index), cell);
        }
        EXPECT_EQ(table->isRowSelected(row), false);
        EXPECT_EQ(table->rowDescription(row), QString::number(row + 1));
      }
    }
    EXPECT_EQ(table->selectedCells(), QList<QAccessibleInterface*>{table->cellAt(current, 0)});
    EXPECT_EQ(w.table.Reads(), reads) << "no record read for the rows not shown";
  }
  // A row not shown chosen through the table: the grid goes there.
  EXPECT_TRUE(table->selectRow(1));
  EXPECT_EQ(w.Current("Name"), "r2");
}

// Seven records, five shown: the row is told exactly, without "about"; after an add the
// count holds the new record at once, and the wording is exact again once the table's
// places are read anew (the sample's reader sees the post as another connection's).
TEST(GridAccessibleScrolled, TheRowIsToldExactlyAndAnAddIsCounted) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10) PRIMARY KEY", gridtest::Numbered(7, false));
  GridWindow w(folder, "Grid", 5);
  ASSERT_TRUE(gridtest::WaitForPlaces(*w.grid));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(accessible->text(QAccessible::Description), "Name: r2; row 2 of 7");
  w.table.Append();
  w.table.FieldByName("Name")->SetAsString("r8");
  w.table.Post();
  EXPECT_EQ(accessible->tableInterface()->rowCount(), 8) << "the new record is counted at once";
  EXPECT_TRUE(QTest::qWaitFor([&] { return accessible->text(QAccessible::Description) == "Name: r8; row 8 of 8"; }, 10000))
      << accessible->text(QAccessible::Description).toStdString();
}

// Cells of rows not shown are kept for a bounded number of questions: a reader walking a
// big table does not fill the memory with them.
TEST(GridAccessibleScrolled, CellsOfRowsNotShownAreKeptForAWhileOnly) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(600));
  GridWindow w(folder, "Grid", 5);
  ASSERT_TRUE(gridtest::WaitForPlaces(*w.grid));
  QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(w.grid)->tableInterface();
  ASSERT_GE(table->rowCount(), 550);
  const QAccessible::Id early = QAccessible::uniqueId(table->cellAt(100, 0));
  const QAccessible::Id shown = QAccessible::uniqueId(table->cellAt(0, 0));
  EXPECT_EQ(QAccessible::uniqueId(table->cellAt(100, 0)), early) << "asked again: the same cell";
  for (int row = 101; row < 550; ++row) table->cellAt(row, 0);
  EXPECT_EQ(QAccessible::accessibleInterface(early), nullptr) << "the oldest went";
  EXPECT_NE(QAccessible::accessibleInterface(shown), nullptr) << "a shown row's cell stays";
}

// A link on the grid's source that refuses every changed value while `refusing` is set,
// as a check on the value would.
class RefusingLink : public data::TDataLink {
 public:
  bool refusing = false;

 protected:
  void RecordChanged(data::TField*) override {
    if (refusing) throw data::EDatabaseError("The value is refused");
  }
};

// Choosing a row or a column through the table writes the open editor first; when that
// fails, the error is shown, the grid stays where it was and the choice is answered as
// not made. Once the value is taken, the same choice is made.
TEST_F(GridAccessible, ARowOrColumnThatCannotBeChosenIsAnsweredAsNotChosen) {
  struct Case {
    const char* what;
    std::function<bool(QAccessibleTableInterface*)> choose;
  };
  const Case cases[] = {
      {"row", [](QAccessibleTableInterface* table) { return table->selectRow(2); }},
      {"column", [](QAccessibleTableInterface* table) { return table->selectColumn(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridWindow w(folder, "Grid", 5);
    RefusingLink link;
    link.SetDataSource(&w.source);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(w.grid)->tableInterface();
    const std::string before = w.Current("Info");  // names the record (Name is being edited)
    w.Key(Qt::Key_F2);
    w.Type('z');
    link.refusing = true;
    {
      forms::testing::ModalBoxWatcher boxes;
      EXPECT_FALSE(c.choose(table));
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, "The value is refused.");
    }
    EXPECT_EQ(w.Current("Info"), before);
    EXPECT_EQ(w.grid->SelectedIndex(), 0);
    link.refusing = false;
    EXPECT_TRUE(c.choose(table));
  }
}

TEST_F(GridAccessible, AnEmptyOrUnboundGridIsAnEmptyTable) {
  Folder empty;
  empty.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", {});
  GridWindow w(empty, "Grid", 5);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  QAccessibleTableInterface* table = accessible->tableInterface();
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->columnCount(), 2);
  EXPECT_EQ(accessible->childCount(), 2) << "the column headers";
  EXPECT_EQ(table->columnDescription(1), "Info");
  // No row, but a column's header is still found through a cell, as Qt's bridge looks for it.
  QAccessibleInterface* none = table->cellAt(0, 1);
  ASSERT_NE(none, nullptr);
  ASSERT_EQ(none->tableCellInterface()->columnHeaderCells().size(), 1);
  EXPECT_EQ(none->tableCellInterface()->columnHeaderCells()[0]->text(QAccessible::Name), "Info");
  EXPECT_EQ(accessible->text(QAccessible::Description), "no rows");
  w.grid->SetDataSource(nullptr);
  EXPECT_EQ(table->columnCount(), 0);
  EXPECT_EQ(accessible->childCount(), 0);
}

// On a table bigger than the grid, rows and places are the scroll bar's estimate, and
// reading the whole accessible table reads no record.
TEST(GridAccessibleLarge, TheEstimateAndNoReadOfUnshownRecords) {
  constexpr int kRows = 20000;
  Folder folder;
  std::vector<gridtest::Row> rows;
  for (int i = 1; i <= kRows; ++i) rows.push_back({"k" + std::to_string(100000 + i), "info"});
  folder.Create("Big", "Name VARCHAR(10), Info VARCHAR(20)", rows);
  GridWindow w(folder, "Big", 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.grid->PlaceEstimate().has_value(); }, 10000));
  w.Key(Qt::Key_PageDown);
  w.Key(Qt::Key_PageDown);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.grid);
  QAccessibleTableInterface* table = accessible->tableInterface();
  const auto fetched = w.table.FetchedRecords();
  const auto reads = w.table.Reads();
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_NEAR(table->rowCount(), kRows, kRows / 100);
    for (int i = 0; i < accessible->childCount(); ++i) accessible->child(i)->text(QAccessible::Name);
    for (int row = 0; row < table->rowCount(); row += 997) table->cellAt(row, 0);
    accessible->text(QAccessible::Description);
  }
  EXPECT_EQ(w.table.FetchedRecords(), fetched);
  EXPECT_EQ(w.table.Reads(), reads);
  EXPECT_EQ(accessible->childCount(), 2 * 11);
  QAccessibleInterface* current = accessible->focusChild();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(QAccessible::Name).toStdString(), w.Current("Name"));
  EXPECT_NEAR(current->tableCellInterface()->rowIndex(), 20, kRows / 100);
  EXPECT_TRUE(accessible->text(QAccessible::Description).contains("(estimated)"))
      << accessible->text(QAccessible::Description).toStdString();
}

// Qt makes the accessible table inside its own frames: while it shows the grid, or when
// a screen reader asks after Qt dropped the one it had. A data set failing then does not
// travel through those frames, but is reported in the error box from the event loop,
// and the table still comes.
TEST(GridAccessibleFailing, AFailureWhileQtMakesTheTableIsReported) {
  gridtest::CountFailsOnce records;
  gridtest::MemoryGridWindow w(records);
  forms::TDBGrid* grid = w.grid;
  ASSERT_LT(grid->RowCount(), 100);
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(grid)));
  records.Break();

  forms::testing::ModalBoxWatcher boxes;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->tableInterface(), nullptr);
  EXPECT_EQ(accessible->tableInterface()->rowCount(), grid->RowCount()) << "the rows shown, more not counted";
  ASSERT_TRUE(boxes.WaitForBoxes(1));
  EXPECT_EQ(boxes.Boxes()[0].text, "Connection lost.");
  EXPECT_EQ(records.FieldByName("Name")->AsString(), "r000");
}

}  // namespace
