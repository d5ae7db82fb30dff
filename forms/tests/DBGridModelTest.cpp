// Random sequences of user actions on a grid, checked after every action against a small
// model of what the user should see and what the table should hold. The sequences are
// fixed by their seeds, so a failure is repeated by running the test again.
#include <random>
#include <sstream>

#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "support/ModalBoxWatcher.h"

namespace {

using data::TDataSetState;
using gridtest::Folder;
using gridtest::GridWindow;

// One text field, so every action is about records. Stored records are in rowid order,
// which is the grid's order; a posted new record goes to the end.
struct Model {
  std::vector<std::string> stored;
  // Index into stored, and 0 when it is empty. During an insert it keeps its old value until
  // Cancel or Settle sets it anew.
  int cur = 0;
  TDataSetState state = TDataSetState::dsBrowse;
  int insertAt = 0;  // insert state: the new record is shown before stored[insertAt]
  std::string pending;
  // Set once editor text has been written to pending. Text still only in the editor counts as
  // editorChanged instead.
  bool modified = false;
  bool editorOpen = false;
  std::string editorText;
  bool editorChanged = false;

  bool Inserting() const { return state == TDataSetState::dsInsert; }
  bool Untouched() const { return Inserting() && !modified && !editorChanged; }
  int Size() const { return static_cast<int>(stored.size()); }
  // What the cell's field holds. Text typed but not yet written is left out, so it can differ from
  // editorText.
  std::string Value() const {
    if (state != TDataSetState::dsBrowse) return pending;
    return stored.empty() ? "" : stored[cur];
  }
  void Write() {
    if (!editorChanged) return;
    pending = editorText, modified = true, editorChanged = false;
  }
  void CloseEditor() { editorOpen = false, editorChanged = false; }
  // Editing an empty table starts a new record, as there is nothing to edit.
  void StartEdit() {
    if (state != TDataSetState::dsBrowse) return;
    if (stored.empty()) StartNew(0);
    else state = TDataSetState::dsEdit, pending = stored[cur], modified = false;
  }
  void StartNew(int at) { state = TDataSetState::dsInsert, insertAt = at, pending.clear(), modified = false; }
  void Cancel() {
    // The record that takes the dropped one's row becomes current. With 6 records, insertAt 2
    // gives 2, and insertAt 6 gives 5, the last.
    if (Inserting() && !stored.empty()) cur = std::min(insertAt, Size() - 1);
    state = TDataSetState::dsBrowse, modified = false;
  }
  void Settle() {  // what the data set does before every move
    if (state == TDataSetState::dsEdit && modified) stored[cur] = pending;
    if (Inserting() && modified) {
      stored.push_back(pending);
      cur = Size() - 1;
      state = TDataSetState::dsBrowse, modified = false;
      return;
    }
    // An edit is already in stored here, so only the state is reset. An unmodified new record is
    // dropped.
    Cancel();
  }
  // Dropping an untouched new record already shifts the rows, so the distance is corrected. With
  // insertAt 2 and a move of 1, Cancel makes record 2 current and 0 remains. At the end of 6
  // records, a move of -1 likewise stops at record 5.
  bool MoveBy(int distance) {  // the grid's move: counts from the row shown
    CloseEditor();
    if (Inserting() && !modified) {
      const bool atEnd = insertAt == Size();
      Cancel();
      if (atEnd && distance < 0) ++distance;
      else if (!atEnd && distance > 0) --distance;
      // True although nothing further moves, or Down would take this for the end of the table and
      // start another record.
      if (distance == 0) return true;
    }
    Settle();
    // std::clamp needs a lower bound no greater than the upper one, which an empty table would
    // break.
    if (stored.empty()) return false;
    const int target = std::clamp(cur + distance, 0, Size() - 1);
    const bool moved = target != cur;
    cur = target;
    return moved;
  }

  // Typing into a closed editor replaces the value, and into an open one adds to its end.
  void Type(char c) {
    if (!editorOpen) editorOpen = true, editorText.clear();
    editorText += c;
    if (!editorChanged) editorChanged = true, StartEdit();
  }
  void Enter() {
    Write();
    if (editorOpen) CloseEditor();
    else editorOpen = true, editorText = Value();
  }
  void F2() {
    if (!editorOpen) editorOpen = true, editorText = Value(), editorChanged = false;
  }
  // Works in two stages: changed text goes back to the field's value with the editor open, and
  // only the next Escape closes it and cancels the record.
  void Escape() {
    if (editorOpen && editorChanged) {
      editorText = Value(), editorChanged = false;
      return;
    }
    CloseEditor();
    Cancel();
  }
  void Up() {
    Write();
    MoveBy(-1);
  }
  void Down() {
    Write();
    // Write has run, so typed text no longer counts as untouched. An empty new record at the end
    // stays as it is, editor included.
    if (Untouched() && insertAt == Size()) return;
    if (MoveBy(1)) return;
    // Reached when no record follows. On the last of 6, the target 6 is clamped to 5, nothing
    // moves, and a new record starts at 6.
    StartNew(Size());
  }
  void Ends(bool last) {
    Write();
    CloseEditor();
    // Must come before Size() is read, since posting a new record lengthens stored.
    Settle();
    cur = last ? std::max(0, Size() - 1) : 0;
  }
  void Insert() {
    Write();
    CloseEditor();
    Settle();
    StartNew(stored.empty() ? 0 : cur);
  }
  void Delete() {
    if (stored.empty() && !Inserting()) return;
    CloseEditor();
    if (Inserting()) {
      Cancel();
      return;
    }
    stored.erase(stored.begin() + cur);
    state = TDataSetState::dsBrowse, modified = false;
    // Deleting the last of 6 leaves 5 records and moves cur from 5 to 4. Deleting the only one
    // gives -1, raised to 0.
    cur = std::max(0, std::min(cur, Size() - 1));
  }
  // An untouched new record vanishes when the focus leaves. Otherwise the text is written to the
  // record, which stays unposted.
  void Leave() {
    if (Untouched()) {
      CloseEditor();
      Cancel();
      return;
    }
    Write();
    CloseEditor();
  }
};

// The order is shared with kNames and with the weights of pick, so a new action needs an entry at
// the same place in each.
enum class Action { Type, Enter, F2, Escape, Up, Down, First, Last, Insert, Delete, Leave };
const char* kNames[] = {"Type", "Enter", "F2", "Esc", "Up", "Down", "Ctrl+Home", "Ctrl+End", "Insert", "Ctrl+Delete", "Leave"};

class GridModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(GridModel, RandomActionsMatchTheModel) {
  Folder folder;
  folder.Create("Grid", "Name TEXT", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}});
  GridWindow w(folder, "Grid");
  forms::testing::ModalBoxWatcher boxes(QMessageBox::Ok);
  Model m;
  m.stored = {"a", "b", "c", "d", "e", "f"};
  std::mt19937 random(GetParam());
  // Typing and moving are the common actions; deleting and leaving are rarer.
  std::discrete_distribution<int> pick({8, 3, 2, 3, 5, 6, 1, 1, 2, 1, 2});
  std::ostringstream trail;
  for (int step = 0; step < 160; ++step) {
    const auto action = static_cast<Action>(pick(random));
    // Noted before the action runs, so a failure's trace ends with the action that caused it.
    trail << kNames[static_cast<int>(action)] << ' ';
    switch (action) {
      case Action::Type: {
        // Gives 'k' to 't', which never occur in the starting records, so typed text can be told
        // from stored text.
        const char c = static_cast<char>('k' + step % 10);
        w.Type(c), m.Type(c);
        break;
      }
      case Action::Enter: w.Key(Qt::Key_Return), m.Enter(); break;
      case Action::F2: w.Key(Qt::Key_F2), m.F2(); break;
      case Action::Escape: w.Key(Qt::Key_Escape), m.Escape(); break;
      case Action::Up: w.Key(Qt::Key_Up), m.Up(); break;
      case Action::Down: w.Key(Qt::Key_Down), m.Down(); break;
      case Action::First: w.Key(Qt::Key_Home, Qt::ControlModifier), m.Ends(false); break;
      case Action::Last: w.Key(Qt::Key_End, Qt::ControlModifier), m.Ends(true); break;
      case Action::Insert: w.Key(Qt::Key_Insert), m.Insert(); break;
      case Action::Delete: w.Key(Qt::Key_Delete, Qt::ControlModifier), m.Delete(); break;
      case Action::Leave:
        w.Click(w.other, QPoint(5, 5));
        m.Leave();
        // Gives the keys of the next step back to the grid.
        w.grid->setFocus();
        break;
    }
    SCOPED_TRACE(trail.str());
    ASSERT_EQ(w.table.State(), m.state);
    // The data set's value and the cell drawn for it are checked apart, as either could lag
    // behind. ASSERT stops at the first difference, because later steps would only repeat it.
    ASSERT_EQ(w.Current("Name"), m.Value());
    ASSERT_EQ(w.grid->CellText(w.Link().ActiveRecord(), 0).toStdString(), m.Value());
    ASSERT_EQ(w.grid->EditorMode(), m.editorOpen);
    if (m.editorOpen) {
      ASSERT_EQ(w.grid->InplaceEditor()->text().toStdString(), m.editorText);
    }
    // Reads the table itself at steps 7, 15 and so on to 159, where only posted records may
    // appear.
    if (step % 8 == 7 || step == 159) {
      ASSERT_EQ(folder.Column("Grid", "Name"), m.stored);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GridModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
