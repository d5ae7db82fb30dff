// Ctrl+Delete: asked with "Delete record?" and OK/Cancel where the table can be changed
// and is not empty; OK deletes the current record or drops a new unposted one.
#include <QMessageBox>

#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "support/ModalBoxWatcher.h"

namespace {

using data::TDataSetState;
using gridtest::Folder;
using gridtest::GridWindow;

// Presses Ctrl+Delete in a shown grid window over a newly made table, once for each row of a case
// list. A run makes the table, applies the grid's settings, moves down, and then starts the box
// watcher before pressing the key. Afterwards it checks the box, the names read back from the
// database file, and the record the grid stands on.
struct DeleteCase {
  const char* name;
  int records;              // "r1".."rN"
  int downs;                // Down presses before Ctrl+Delete (past the last: a new record)
  bool readOnly;
  bool confirm;             // dgConfirmDelete
  // Handed to the watcher in every case, but it has an effect only where a box is asked.
  QMessageBox::StandardButton answer;
  bool asked;
  std::vector<std::string> stored;
  std::string current;      // Name of the current record afterwards
};

const DeleteCase kDeletes[] = {
    {"OkDeletesCurrentRecord", 4, 2, false, true, QMessageBox::Ok, true, {"r1", "r2", "r4"}, "r4"},
    {"OkOnLastRecordDeletesIt", 4, 3, false, true, QMessageBox::Ok, true, {"r1", "r2", "r3"}, "r3"},
    {"CancelKeepsRecord", 4, 2, false, true, QMessageBox::Cancel, true, {"r1", "r2", "r3", "r4"}, "r3"},
    {"OkDropsUnpostedNewRecord", 4, 4, false, true, QMessageBox::Ok, true, {"r1", "r2", "r3", "r4"}, "r4"},
    {"EmptyTableAsksNothing", 0, 0, false, true, QMessageBox::Ok, false, {}, ""},
    {"ReadOnlyGridAsksNothing", 4, 1, true, true, QMessageBox::Ok, false, {"r1", "r2", "r3", "r4"}, "r2"},
    {"WithoutConfirmDeletesAtOnce", 4, 0, false, false, QMessageBox::Ok, false, {"r2", "r3", "r4"}, "r2"},
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class GridDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(GridDelete, CtrlDelete) {
  const DeleteCase& c = GetParam();
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(c.records));
  GridWindow w(folder, "Grid");
  if (c.readOnly) w.grid->SetReadOnly(true);
  if (!c.confirm) w.grid->SetOptions(w.grid->Options() & ~forms::TDBGridOptions(forms::dgConfirmDelete));
  // With 4 records the cursor starts on r1, so 3 presses reach r4 and a 4th starts the new record
  // that OkDropsUnpostedNewRecord drops.
  for (int i = 0; i < c.downs; ++i) w.Key(Qt::Key_Down);
  // Must exist before the key is pressed, since a modal box would hold up the key press until it
  // is answered.
  forms::testing::ModalBoxWatcher boxes(c.answer);
  w.Key(Qt::Key_Delete, Qt::ControlModifier);
  // Stops the test on a wrong count, so Boxes()[0] below is never read from an empty list.
  ASSERT_EQ(boxes.Boxes().size(), c.asked ? 1u : 0u);
  if (c.asked) {
    const forms::testing::ModalBox& box = boxes.Boxes()[0];
    EXPECT_EQ(box.text, "Delete record?");
    EXPECT_EQ(box.buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Ok, QMessageBox::Cancel}));
    EXPECT_TRUE(box.activeModal);
  }
  EXPECT_EQ(folder.Column("Grid", "Name"), c.stored);
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Current("Name"), c.current);
  EXPECT_TRUE(w.FocusInGrid());
}

INSTANTIATE_TEST_SUITE_P(Table, GridDelete, ::testing::ValuesIn(kDeletes),
                         [](const ::testing::TestParamInfo<DeleteCase>& p) { return std::string(p.param.name); });

}  // namespace
