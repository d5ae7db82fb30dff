// A move from a cell being typed posts the record; when the post fails (refused, or
// another process holds the table's lock) the error box shows and the editor stays open
// with every character typed and the caret where it was: the next key goes on from there,
// and Esc undoes the whole edit.
#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "support/ModalBoxWatcher.h"

namespace {

using data::TDataSetState;
using gridtest::Folder;
using gridtest::GridWindow;

struct Move {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};

void PrintTo(const Move& m, std::ostream* os) { *os << m.name; }

// Five records "r1".."r5" (Name, Info); an update that makes Info hold an X is refused.
class GridFailedPost : public ::testing::TestWithParam<Move> {
 protected:
  void SetUp() override {
    folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(5));
    Exec("CREATE TRIGGER refuse BEFORE UPDATE ON Grid WHEN NEW.Info GLOB '*X*' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder.Path() + "/Grid.db").c_str(), &db), SQLITE_OK);
    gridtest::Exec(db, sql);
    sqlite3_close(db);
  }
  // On r3's Info: F2, End, X.
  static void TypeIntoThird(GridWindow& w) {
    w.Key(Qt::Key_Down);
    w.Key(Qt::Key_Down);
    w.Key(Qt::Key_Right);
    w.Key(Qt::Key_F2);
    w.Key(Qt::Key_End);
    w.Type('X');
    ASSERT_EQ(w.grid->InplaceEditor()->text(), "i3X");
  }
  static void ExpectKeptAsTyped(GridWindow& w, const QString& text) {
    QLineEdit* editor = w.grid->InplaceEditor();
    EXPECT_TRUE(w.grid->EditorMode());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), text);
    EXPECT_EQ(editor->cursorPosition(), text.size());
    EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(w.Current("Name"), "r3");
  }

  Folder folder;
};

TEST_P(GridFailedPost, TheEditorKeepsTheTypingAndEscUndoesTheWholeEdit) {
  GridWindow w(folder, "Grid");
  TypeIntoThird(w);
  forms::testing::ModalBoxWatcher boxes;
  w.Key(GetParam().key, GetParam().mods);
  ASSERT_EQ(boxes.Boxes().size(), 1u) << "the post did not fail";
  ExpectKeptAsTyped(w, "i3X");
  EXPECT_EQ(w.Current("Info"), "i3X") << "the record keeps the typing";
  w.Type('Y');
  ExpectKeptAsTyped(w, "i3XY");
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.Current("Info"), "i3");
  EXPECT_EQ(w.grid->CellText(w.Link().ActiveRecord(), 1), "i3");
  EXPECT_EQ(folder.Column("Grid", "Info"), (std::vector<std::string>{"i1", "i2", "i3", "i4", "i5"}));
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Every move that posts: the record moves, Insert, the find box, Tab past the last column.
INSTANTIATE_TEST_SUITE_P(Moves, GridFailedPost,
                         ::testing::Values(Move{"Down", Qt::Key_Down, Qt::NoModifier},
                                           Move{"Up", Qt::Key_Up, Qt::NoModifier},
                                           Move{"PageDown", Qt::Key_PageDown, Qt::NoModifier},
                                           Move{"CtrlHome", Qt::Key_Home, Qt::ControlModifier},
                                           Move{"CtrlEnd", Qt::Key_End, Qt::ControlModifier},
                                           Move{"Insert", Qt::Key_Insert, Qt::NoModifier},
                                           Move{"Find", Qt::Key_F, Qt::ControlModifier},
                                           Move{"TabPastTheLastColumn", Qt::Key_Tab, Qt::NoModifier}),
                         [](const ::testing::TestParamInfo<Move>& p) { return std::string(p.param.name); });

// Another process holds the table's lock: Down waits, says so, and once the lock is gone
// the typing goes on where it was and the next Down stores all of it.
TEST_F(GridFailedPost, AfterALockTheTypingGoesOnAndIsStoredWhole) {
  Exec("DROP TRIGGER refuse");
  GridWindow w(folder, "Grid");
  TypeIntoThird(w);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((folder.Path() + "/Grid.db").c_str(), &holder), SQLITE_OK);
  gridtest::Exec(holder, "BEGIN EXCLUSIVE");
  forms::testing::ModalBoxWatcher boxes;
  w.Key(Qt::Key_Down);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("Table is busy", 0), 0u) << boxes.Boxes()[0].text;
  gridtest::Exec(holder, "COMMIT");
  sqlite3_close(holder);
  ExpectKeptAsTyped(w, "i3X");
  w.Type('Y');
  w.Key(Qt::Key_Down);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(w.Current("Name"), "r4");
  EXPECT_EQ(folder.Column("Grid", "Info")[2], "i3XY");
}

}  // namespace
