// What the grid repaints: only the cells and indicators whose text, highlight or mark
// changed, while the screen always shows what a full repaint draws; a text that several
// cells show, copied from one drawing, looks as drawn in each; a typed character repaints
// the editor once.
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <functional>

#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "data/Field.h"

namespace {

using gridtest::Folder;
using gridtest::GridWindow;
using gridtest::PaintSpy;

struct Screen {
  explicit Screen(GridWindow& window) : w(window), cells(window.grid->viewport()), spy(cells) {}
  QImage Shown() const {
    const QPoint at = cells->mapTo(&w.window, QPoint(0, 0));
    return w.window.screen()->grabWindow(w.window.winId(), at.x(), at.y(), cells->width(), cells->height()).toImage();
  }
  // On screen as a full repaint draws it, the editor over the cells included (grabbing
  // repaints: what it paints is dropped).
  bool AsDrawn() {
    QImage drawn = cells->grab().toImage();
    if (QWidget* editor = w.grid->InplaceEditor(); editor->isVisible()) {
      QPainter painter(&drawn);
      painter.drawImage(editor->pos() - cells->pos(), editor->grab().toImage());
    }
    const bool same = Shown() == drawn;
    spy.Take();
    return same;
  }
  QRegion Cell(int row, int field) const { return w.grid->CellRect(row, field); }
  QRegion Indicator(int row) const {
    const QRect first = w.grid->CellRect(row, 0);
    return QRect(0, first.top(), first.left(), first.height());
  }
  GridWindow& w;
  QWidget* cells;
  PaintSpy spy;
};

class GridDrawing : public ::testing::Test {
 protected:
  void SetUp() override { folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(6)); }
  Folder folder;
};

// An edit, a post, a cancel: the cell that changed and the indicator whose mark changed.
TEST_F(GridDrawing, AChangeRepaintsTheCellsAndMarksItChanges) {
  GridWindow w(folder, "Grid");
  Screen screen(w);
  screen.spy.Take();
  w.table.Edit();
  EXPECT_EQ(screen.spy.Take(), screen.Indicator(0)) << "the edit mark";
  w.table.FieldByName("Info")->SetAsString("changed");
  EXPECT_EQ(screen.spy.Take(), screen.Cell(0, 1));
  w.table.Post();
  EXPECT_EQ(screen.spy.Take(), screen.Indicator(0)) << "the browse mark again";
  EXPECT_TRUE(screen.AsDrawn());
  w.table.Edit();
  w.table.FieldByName("Name")->SetAsString("other");
  screen.spy.Take();
  w.table.Cancel();
  EXPECT_EQ(screen.spy.Take(), screen.Cell(0, 0) | screen.Indicator(0));
  EXPECT_TRUE(screen.AsDrawn());
  w.table.Close();  // the same records again
  w.table.Open();
  screen.spy.Take();
  EXPECT_TRUE(screen.AsDrawn());
  w.table.CheckForChanges();  // another writer changed nothing
  EXPECT_EQ(screen.spy.Take(), QRegion()) << "nothing shows otherwise";
}

// After every kind of change the screen shows what a full repaint draws: nothing is
// left of what a cell or a mark showed before.
TEST_F(GridDrawing, TheScreenAlwaysShowsWhatAFullRepaintDraws) {
  GridWindow w(folder, "Grid");
  Screen screen(w);
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"down", [&] { w.Key(Qt::Key_Down); }},
      {"to the next column", [&] { w.Key(Qt::Key_Tab); }},
      {"ctrl+end", [&] { w.Key(Qt::Key_End, Qt::ControlModifier); }},
      {"ctrl+home", [&] { w.Key(Qt::Key_Home, Qt::ControlModifier); }},
      {"typing", [&] { w.Type('x'); }},
      {"esc twice", [&] { w.Key(Qt::Key_Escape), w.Key(Qt::Key_Escape); }},
      {"focus out", [&] { w.other->setFocus(); }},
      {"focus in", [&] { w.grid->setFocus(); }},
      {"insert", [&] { w.Key(Qt::Key_Insert); }},
      {"cancel the insert", [&] { w.Key(Qt::Key_Escape); }},
      {"delete two records", [&] { w.table.Delete(), w.table.Delete(); }},
      {"delete down to two", [&] { w.table.Delete(), w.table.Delete(); }},
      {"page down", [&] { w.Key(Qt::Key_PageDown); }},
      {"taller", [&] { w.SetRows(6); }},
      {"row select", [&] { w.grid->SetOptions(w.grid->Options() | forms::dgRowSelect); }},
      {"up", [&] { w.Key(Qt::Key_Up); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    QApplication::processEvents();
    EXPECT_TRUE(screen.AsDrawn()) << name;
  }
}

// Cells showing one text alike are drawn from one image: each looks as the same text
// drawn alone in another grid.
TEST(GridDrawingRepeats, ARepeatedTextLooksAsTheTextDrawnOnce) {
  Folder folder;
  folder.Create("Repeats", "Name VARCHAR(10), Info VARCHAR(20)",
                {{"top", "a"}, {"same", "b"}, {"same", "c"}, {"same", "d"}});
  folder.Create("Once", "Name VARCHAR(10), Info VARCHAR(20)", {{"top", "a"}, {"same", "b"}, {"else", "c"}, {"x", "d"}});
  GridWindow repeats(folder, "Repeats"), once(folder, "Once");
  auto cell = [](GridWindow& w, int row) { return w.grid->viewport()->grab(w.grid->CellRect(row, 0)).toImage(); };
  const QImage alone = cell(once, 1);
  for (int row : {1, 2, 3}) EXPECT_TRUE(cell(repeats, row) == alone) << row;
  EXPECT_FALSE(cell(once, 2) == alone) << "another text looks otherwise";
}

}  // namespace

namespace {

// How many paint events a widget has had.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int Take() {
    QApplication::processEvents();
    return std::exchange(count_, 0);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

// A typed character (a key press and its release) repaints the editor once; it types
// its text whatever shortcut the window has for the key, as a line edit does, and keys
// that are not typing still act.
TEST_F(GridDrawing, ATypedCharacterRepaintsTheEditorOnce) {
  GridWindow w(folder, "Grid");
  int fired = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Q), &w.window);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
  w.Key(Qt::Key_F2);
  QLineEdit* editor = w.grid->InplaceEditor();
  ASSERT_TRUE(editor->hasFocus());
  PaintCount paints(editor);
  paints.Take();
  for (char c : std::string("qQ7")) {
    w.Type(c);
    EXPECT_EQ(paints.Take(), 1) << c;
  }
  EXPECT_EQ(editor->text(), "r1qQ7");
  EXPECT_EQ(fired, 0) << "the shortcut took a typed character";
  w.Key(Qt::Key_Backspace);
  w.Key(Qt::Key_Left);
  w.Key(Qt::Key_Z, Qt::ControlModifier);  // undo: the backspace
  EXPECT_EQ(editor->text(), "r1qQ7");
  EXPECT_EQ(editor->cursorPosition(), 5);
}

}  // namespace
