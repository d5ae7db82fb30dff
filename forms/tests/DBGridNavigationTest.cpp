// Finding one's way in a big table: the scroll bar at the current record's place and
// its thumb going there, no bar when everything fits, the find box, and a value far too
// long for its cell (drawn as far as it fits, never opened in the editor, left intact).
#include <QAccessible>
#include <QScrollBar>
#include <algorithm>

#include "forms/ChangeWatch.h"

#include "DBGridFixture.h"

namespace {

using gridtest::Folder;
using gridtest::GridWindow;

// Names n0000..n0999 (the primary key orders them), every tenth spelled in capitals.
std::vector<gridtest::Row> Names(int count) {
  std::vector<gridtest::Row> rows;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, i % 10 == 0 ? "N%04d" : "n%04d", i);
    rows.push_back({name, "i" + std::to_string(i)});
  }
  return rows;
}

TEST(GridNavigation, TheThumbSitsAtTheCurrentRecordsPlaceAndDraggingItGoesThere) {
  Folder folder;
  folder.Create("Big", "Name VARCHAR(10) PRIMARY KEY COLLATE NOCASE, Info VARCHAR(20)", Names(1000));
  GridWindow w(folder, "Big", 10);
  QScrollBar* bar = w.grid->verticalScrollBar();
  ASSERT_TRUE(gridtest::WaitForPlaces(*w.grid));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 999);
  EXPECT_EQ(bar->value(), 0);
  w.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 999);
  w.Key(Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), 989);
  EXPECT_EQ(w.grid->PlaceEstimate()->rank, 989);

  // To the middle of the bar: the record in the middle of the table, within 1 %.
  const int groove = bar->height() - 2 * bar->width();  // less the arrows, about
  gridtest::DragThumb(*bar, bar->height() / 2);
  const int landed = std::stoi(w.Current("Name").substr(1));
  EXPECT_NEAR(landed, 500, 10 + 1000 / std::max(groove, 1)) << "a pixel of the groove is a few records";
  EXPECT_EQ(bar->value(), w.grid->PlaceEstimate()->rank);
  // A middle click on the track jumps there as a drag does (where the style says so).
  QStyleOptionSlider option;
  option.initFrom(bar);
  if (bar->style()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, &option, bar)) {
    QTest::mouseClick(bar, Qt::MiddleButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 3));
    EXPECT_GT(std::stoi(w.Current("Name").substr(1)), 900);
  }
}

// The memory records, whose places (for a table, its key sample) are held back until
// Release: until then the grid cannot tell where a record is.
class HeldBackPlaces : public gridtest::MemoryRecords {
 public:
  void Release() { released_ = true; }
  std::uint64_t PlacesVersion() const override { return released_ ? 1 : 0; }

 protected:
  std::optional<std::int64_t> DoCount() override { return released_ ? std::optional<std::int64_t>(100) : std::nullopt; }

 private:
  bool released_ = false;
};

// Until places can be told the bar has three positions: the top on the first record,
// the bottom on the last, the middle between; dragging to an end goes there, between
// nothing moves. Once they can, the bar shows the record's place at the next tick.
TEST(GridNavigation, WithoutPlacesTheBarTellsOnlyFirstBetweenAndLast) {
  HeldBackPlaces records;
  gridtest::MemoryGridWindow w(records);
  forms::TDBGrid* grid = w.grid;
  QScrollBar* bar = grid->verticalScrollBar();
  auto current = [&] { return records.FieldByName("Name")->AsString(); };
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 2);
  EXPECT_EQ(bar->value(), 0);
  records.MoveBy(1);
  EXPECT_EQ(bar->value(), 1);
  records.Last();
  EXPECT_EQ(bar->value(), 2);
  records.MoveBy(-1);
  EXPECT_EQ(bar->value(), 1);

  gridtest::DragThumb(*bar, 0);
  EXPECT_EQ(current(), "r000");
  EXPECT_EQ(bar->value(), 0);
  gridtest::DragThumb(*bar, bar->height() / 2);
  EXPECT_EQ(current(), "r000") << "between the ends a drag goes nowhere";
  EXPECT_EQ(bar->value(), 0);
  gridtest::DragThumb(*bar, bar->height() - 1);
  EXPECT_EQ(current(), "r099");
  EXPECT_EQ(bar->value(), 2);
  QTest::qWait(2 * forms::TChangeWatch::kIntervalMs);
  EXPECT_EQ(bar->maximum(), 2) << "still held back: the ticks changed nothing";

  records.Release();
  EXPECT_TRUE(gridtest::WaitForPlaces(*grid));
  EXPECT_EQ(bar->maximum(), 99);
  EXPECT_EQ(bar->value(), 99);
  gridtest::DragThumb(*bar, bar->height() / 2);
  EXPECT_NEAR(std::stoi(current().substr(1)), 50, 10);
}

TEST(GridNavigation, NoBarWhenEveryRecordIsShown) {
  Folder folder;
  folder.Create("Few", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(5));
  GridWindow w(folder, "Few", 5);  // exactly full
  gridtest::WaitForPlaces(*w.grid);
  EXPECT_FALSE(w.grid->verticalScrollBar()->isVisible());
  w.SetRows(8);
  EXPECT_FALSE(w.grid->verticalScrollBar()->isVisible());
  w.SetRows(4);
  EXPECT_TRUE(w.grid->verticalScrollBar()->isVisible());
}

// Ctrl+F: typing moves to the first record at or after the text under the index's
// comparison, Enter stays there, Esc goes back to where the user was.
TEST(GridNavigation, TheFindBoxMovesAsYouTypeAndEscGoesBack) {
  Folder folder;
  folder.Create("Big", "Name VARCHAR(10) PRIMARY KEY COLLATE NOCASE, Info VARCHAR(20)", Names(1000));
  GridWindow w(folder, "Big", 10);
  for (int i = 0; i < 3; ++i) w.Key(Qt::Key_Down);
  ASSERT_EQ(w.Current("Name"), "n0003");
  const QRect cells = w.grid->viewport()->geometry();
  w.Key(Qt::Key_F, Qt::ControlModifier);
  QLineEdit* find = w.grid->FindBox();
  ASSERT_TRUE(find->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), find);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find)->text(QAccessible::Name), "Find");
  for (char c : std::string("N05")) w.Type(c);
  EXPECT_EQ(w.Current("Name"), "N0500");
  for (int i = 0; i < 4; ++i) w.Key(Qt::Key_Backspace);
  EXPECT_EQ(w.Current("Name"), "n0003") << "an empty box: where the user was";
  for (char c : std::string("n0505")) w.Type(c);
  EXPECT_EQ(w.Current("Name"), "n0505") << "without regard to case, as the index compares";
  w.Key(Qt::Key_Escape);
  EXPECT_FALSE(find->isVisible());
  EXPECT_TRUE(w.FocusInGrid());
  EXPECT_EQ(w.Current("Name"), "n0003");

  w.Key(Qt::Key_F, Qt::ControlModifier);
  for (char c : std::string("n0989z")) w.Type(c);
  EXPECT_EQ(w.Current("Name"), "N0990") << "the first at or after the text";
  w.Key(Qt::Key_Return);
  EXPECT_FALSE(find->isVisible());
  EXPECT_EQ(w.Current("Name"), "N0990");
  EXPECT_EQ(w.grid->viewport()->geometry(), cells) << "the grid's layout is as it was";
}

// A 1 MB value written by another tool: drawn as far as it fits, not opened in the
// editor, left byte for byte as it is; typing over it replaces it.
TEST(GridNavigation, AValueFarTooLongForItsCellIsShownInPartAndLeftIntact) {
  Folder folder;
  std::string huge(1 << 20, 'x');
  huge[100] = '\n';
  huge += "\xc3\xa9";
  folder.Create("Long", "Name TEXT, Info VARCHAR(20)", {{"short", "a"}, {huge, "b"}, {"after", "c"}});
  GridWindow w(folder, "Long", 4);
  w.Key(Qt::Key_Down);
  w.grid->grab();  // paints
  w.Key(Qt::Key_F2);
  EXPECT_FALSE(w.grid->EditorMode()) << "too long to lay out in the editor";
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Up);
  EXPECT_EQ(folder.Column("Long", "Name")[1], huge);
  EXPECT_LT(w.grid->accessibleDescription().size(), 4000);
  w.Type('z');
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "z");
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.table.State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(folder.Column("Long", "Name")[1], huge);
  w.Type('z');
  w.Key(Qt::Key_Down);
  EXPECT_EQ(folder.Column("Long", "Name")[1], "z") << "the user's own edit replaces it";
}

}  // namespace
