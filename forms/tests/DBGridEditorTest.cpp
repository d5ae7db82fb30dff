// The cell editor: its length limit is the field's size in characters (a character
// outside the BMP is one, never cut in half), text outside ASCII is typed and stored whole, and a required field left blank brings the grid to
// that field's column with the editor open.
#include <QClipboard>
#include <QInputMethodEvent>
#include <functional>
#include <utility>

#include "DBGridFixture.h"
#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "support/ModalBoxWatcher.h"

namespace {

using data::TDataSetState;
using gridtest::Folder;
using gridtest::GridWindow;

// One key a character: a character outside the BMP is one key with both halves of its pair.
void TypeText(GridWindow& w, const QString& text) {
  // toUcs4 joins each surrogate pair into one code point, so an emoji goes out as one key event; a
  // loop over the QString itself would send its two halves as two keys.
  for (const char32_t c : text.toUcs4())
    QTest::sendKeyEvent(QTest::Click, w.Handle(), Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

// `maxLength` counts UTF-16 units, while `stored` is UTF-8 and is expected three times: in the
// editor, in the field, and in the table read back.
struct LengthCase {
  const char* field;
  QString typed;
  int maxLength;
  std::string stored;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LengthCase; a failed case then shows its field and typed text.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.field << " <- " << c.typed.toStdString(); }

class GridEditorLength : public ::testing::TestWithParam<LengthCase> {};

// Takes one value through its stages: the keys fill the editor, Return writes the text to the
// field, Up posts the record, and the file is then read through a separate SQLite connection.
TEST_P(GridEditorLength, EditorKeepsToTheFieldSize) {
  const LengthCase& c = GetParam();
  Folder folder;
  folder.Create("Sizes", "Short VARCHAR(5), Wide CHAR(3), Free TEXT", {{"a", "b", "c"}});
  GridWindow w(folder, "Sizes");
  w.grid->SetSelectedIndex(w.table.FieldByName(c.field)->Index());
  w.Key(Qt::Key_F2);
  // The record already holds one character in each field; left in place, it would use up part of
  // the limit being measured.
  w.grid->InplaceEditor()->clear();
  TypeText(w, c.typed);
  EXPECT_EQ(w.grid->InplaceEditor()->maxLength(), c.maxLength);
  EXPECT_EQ(w.grid->InplaceEditor()->text().toStdString(), c.stored);
  // The field is checked before the post, so a wrong cut by the editor is told apart from one made
  // when storing.
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.Current(c.field), c.stored);
  // The table has a single record, so there is nothing above to move to; the key posts the edit
  // all the same.
  w.Key(Qt::Key_Up);  // posts
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(folder.Column("Sizes", c.field), std::vector<std::string>{c.stored});
}

// The unit limit alone does not cut these texts rightly. "abcdefg" is 7 units, within 10, yet it
// must stop at 5 characters. "a😀😀b" is 1 + 2 + 2 + 1 = 6 units and would just fit, but its b is a
// fourth character in a CHAR(3) and is dropped.
INSTANTIATE_TEST_SUITE_P(Sizes, GridEditorLength,
                         // The editor's own limit is in UTF-16 units, two a character.
                         ::testing::Values(LengthCase{"Short", "abcdefg", 10, "abcde"},
                                           LengthCase{"Wide", "日本語です", 6, "日本語"},
                                           LengthCase{"Wide", "éü", 6, "éü"},
                                           LengthCase{"Wide", "😀😀😀😀", 6, "😀😀😀"},
                                           LengthCase{"Wide", "a😀😀b", 6, "a😀😀"},
                                           LengthCase{"Wide", "ab😀c", 6, "ab😀"},
                                           LengthCase{"Free", "long text that is not cut", 32767,
                                                      "long text that is not cut"}));

// With "b" already there, two emoji fill the three characters. The third emoji must be refused,
// rather than let in at the caret with "b" pushed off the end.
TEST(GridEditor, AtTheLimitTheCharacterTypedLastIsDroppedNotTheEnd) {
  Folder folder;
  folder.Create("Sizes", "Wide CHAR(3)", {{"b"}});
  GridWindow w(folder, "Sizes");
  w.Key(Qt::Key_F2);
  QLineEdit* editor = w.grid->InplaceEditor();
  // F2 leaves the caret after the text; typing has to start before "b" for the two outcomes to
  // differ.
  editor->setCursorPosition(0);
  TypeText(w, QStringLiteral("😀😀😀"));
  EXPECT_EQ(editor->text(), QStringLiteral("😀😀b"));
  EXPECT_EQ(editor->cursorPosition(), 4) << "after the second, in UTF-16 units";
}

// What reaches the editor at once (a key's text, or a paste) is cut at the last
// grapheme-cluster boundary that fits, as the field cuts: never half a letter, and what
// was typed before stays.
struct ClusterCase {
  const char* what;
  std::vector<QString> keys;  // each one key event's text; "paste:" + text is Ctrl+V
  std::string stored;
};

// Prints the description in place of the keys, since lone combining marks are hard to read in a
// failure message.
void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.what; }

class GridEditorClusters : public ::testing::TestWithParam<ClusterCase> {};

// Keys and pastes run in the order given, each into what the earlier ones left, so a case can tell
// text that was already there from text that arrives cut.
TEST_P(GridEditorClusters, EditorNeverKeepsPartOfALetter) {
  const ClusterCase& c = GetParam();
  Folder folder;
  folder.Create("Sizes", "Wide CHAR(3)", {{"b"}});
  GridWindow w(folder, "Sizes");
  w.Key(Qt::Key_F2);
  w.grid->InplaceEditor()->clear();
  for (const QString& key : c.keys) {
    if (key.startsWith(QStringLiteral("paste:"))) {
      // The clipboard is shared by the whole process, so each paste sets its own text first;
      // mid(6) skips the six characters of "paste:".
      QApplication::clipboard()->setText(key.mid(6));
      w.Key(Qt::Key_V, Qt::ControlModifier);
    } else {
      // The whole string travels in one event, so the two code points of a flag arrive together
      // and are kept or dropped together.
      QTest::sendKeyEvent(QTest::Click, w.Handle(), Qt::Key_unknown, key, Qt::NoModifier);
    }
  }
  EXPECT_EQ(w.grid->InplaceEditor()->text().toStdString(), c.stored);
  w.Key(Qt::Key_Return);
  w.Key(Qt::Key_Up);  // posts
  EXPECT_EQ(folder.Column("Sizes", "Wide"), std::vector<std::string>{c.stored});
}

// The size is 3 code points, but the cut falls between clusters. Typed singly, "a", "b", "e" fill
// it and the late accent alone is refused: "abe". Pasted at once, "abe" plus the accent is 4, and
// the accented e goes whole: "ab". Likewise "a" plus three jamo of one syllable is 4, leaving "a",
// while the three jamo alone fit and just the z after them is lost.
INSTANTIATE_TEST_SUITE_P(
    Clusters, GridEditorClusters,
    ::testing::Values(
        ClusterCase{"an accent typed on the last letter is dropped", {"a", "b", "e", "\u0301"}, "abe"},
        ClusterCase{"an accent typed within the size stays", {"a", "e", "\u0301"}, "ae\u0301"},
        ClusterCase{"a flag from one key", {"a", "b", "\U0001F1E9\U0001F1EA"}, "ab"},
        ClusterCase{"a pasted flag across the limit", {"paste:ab\U0001F1E9\U0001F1EAc"}, "ab"},
        ClusterCase{"a pasted accent across the limit", {"paste:abe\u0301"}, "ab"},
        ClusterCase{"pasted jamo across the limit", {"paste:a\u1112\u1161\u11AB"}, "a"},
        ClusterCase{"a mark of a newer script (Kawi) across the limit", {"paste:abc\U00011F00"}, "ab"},
        ClusterCase{"a mark of a newer script (Nag Mundari) across the limit", {"paste:abc\U0001E4EC"}, "ab"},
        ClusterCase{"pasted jamo that fit", {"paste:\u1112\u1161\u11ABz"}, "\u1112\u1161\u11AB"},
        ClusterCase{"a paste after typed text keeps that text", {"x", "paste:y\u0301z"}, "xy\u0301"}));

TEST(GridEditor, NonAsciiCharacterStartsTheEditor) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(3));
  GridWindow w(folder, "Grid");
  // The grid has the focus and no editor is open: this one key must both open the editor and
  // become its text, replacing "r1".
  QTest::sendKeyEvent(QTest::Click, w.Handle(), Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->InplaceEditor()->text(), QStringLiteral("é"));
  EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
  // These keys go to the editor that the first one opened, so they add to "é"; Down then posts
  // "étê".
  TypeText(w, QStringLiteral("tê"));
  w.Key(Qt::Key_Down);
  EXPECT_EQ(folder.Column("Grid", "Name"), (std::vector<std::string>{"étê", "r2", "r3"}));
}

TEST(GridEditor, AlwaysShownEditorFollowsTheCurrentCell) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(3));
  GridWindow w(folder, "Grid");
  w.grid->SetOptions(w.grid->Options() | forms::dgAlwaysShowEditor);
  // The focus leaves and returns so that the checks below see the grid as entered anew, with no F2
  // or typing to open the editor.
  w.other->setFocus();
  w.grid->setFocus();
  ASSERT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(QApplication::focusWidget(), w.grid->InplaceEditor());
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "r1");
  w.Type('x');  // replaces the value, as typing into a closed editor does
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "x");
  EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
  // Down posts "x" to the first record and moves on; the editor stays open and must reload with
  // the second record's value.
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "r2");
  w.Key(Qt::Key_Tab);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "i2");
  w.Key(Qt::Key_Return);  // Enter writes but keeps the editor open
  EXPECT_TRUE(w.grid->EditorMode());
  // The "x" was stored by the Down above; Return left the second record's name as it was.
  EXPECT_EQ(folder.Column("Grid", "Name"), (std::vector<std::string>{"x", "r2", "r3"}));
}

TEST(GridEditor, LeftAndRightLeaveTheTextOnlyAtItsEnds) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(2));
  GridWindow w(folder, "Grid");
  w.Key(Qt::Key_F2);
  QLineEdit* editor = w.grid->InplaceEditor();
  // F2 puts the caret after "r1", so one Left stays within the text and one Right brings it back
  // to the end.
  ASSERT_EQ(editor->cursorPosition(), 2);
  w.Key(Qt::Key_Left);
  EXPECT_EQ(editor->cursorPosition(), 1);
  w.Key(Qt::Key_Right);
  EXPECT_EQ(editor->cursorPosition(), 2);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Name");
  w.Key(Qt::Key_Right);  // past the end of the text: the next column
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Info");
  w.Key(Qt::Key_F2);
  // The same editor object now serves Info, so the pointer taken above is still good. From
  // position 1 in "i1" the first Left reaches 0 and stays in the cell; the second leaves it.
  editor->setCursorPosition(1);
  w.Key(Qt::Key_Left);
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Info");
  w.Key(Qt::Key_Left);  // before the start: the previous column
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "Name");
}

TEST(GridEditor, APostFromElsewhereTakesTheEditorText) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(2));
  GridWindow w(folder, "Grid");
  w.Type('x');
  ASSERT_EQ(QApplication::focusWidget(), w.grid->InplaceEditor());
  // The typed text is still in the editor and not yet in the field, so the post has to collect it
  // first or "r1" would be stored again.
  w.table.Post();  // as a button reached by a shortcut would, with the focus still in the grid
  EXPECT_EQ(folder.Column("Grid", "Name"), (std::vector<std::string>{"x", "r2"}));
  EXPECT_EQ(w.grid->InplaceEditor()->text(), "x");
}

TEST(GridEditor, TurningEditingOffKeepsTheTypedText) {
  const std::vector<std::pair<const char*, std::function<void(forms::TDBGrid*)>>> ways{
      {"read-only", [](forms::TDBGrid* grid) { grid->SetReadOnly(true); }},
      {"without dgEditing", [](forms::TDBGrid* grid) { grid->SetOptions(grid->Options() & ~forms::dgEditing); }},
  };
  // Each way gets its own folder and window, so the edit left unposted by one cannot affect the
  // other.
  for (const auto& [name, turnOff] : ways) {
    SCOPED_TRACE(name);
    Folder folder;
    folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(2));
    GridWindow w(folder, "Grid");
    w.Type('x');
    ASSERT_TRUE(w.grid->EditorMode());
    ASSERT_EQ(w.Current("Name"), "r1") << "typed text is not in the field yet";
    // Closing the editor must first write its text to the field: the record stays in dsEdit with
    // "x" in the field and the cell, while the file still holds "r1".
    turnOff(w.grid);
    EXPECT_FALSE(w.grid->EditorMode());
    EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(w.Current("Name"), "x");
    EXPECT_EQ(w.grid->CellText(0, 0), "x");
    EXPECT_EQ(folder.Column("Grid", "Name"), (std::vector<std::string>{"r1", "r2"})) << "written, not posted";
  }
}

TEST(GridEditor, ComposedTextOpensTheEditor) {
  Folder folder;
  folder.Create("Grid", "Name VARCHAR(10), Info VARCHAR(20)", gridtest::Numbered(2));
  GridWindow w(folder, "Grid");
  ASSERT_EQ(QApplication::focusWidget(), w.grid);
  // A preedit string with no commit, as an input method sends at the start of a composition; no
  // ordinary key press comes before it.
  QInputMethodEvent composing(QStringLiteral("ㅎ"), {});
  QApplication::sendEvent(QApplication::focusObject(), &composing);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(QApplication::focusWidget(), w.grid->InplaceEditor());
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("한"));
  // focusObject is asked for again, because the first event moved the focus from the grid to the
  // editor. The commit replaces the preedit, so the text is "한" alone.
  QApplication::sendEvent(QApplication::focusObject(), &committed);
  EXPECT_EQ(w.grid->InplaceEditor()->text(), QStringLiteral("한"));
  EXPECT_EQ(w.table.State(), TDataSetState::dsEdit);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(folder.Column("Grid", "Name"), (std::vector<std::string>{"한", "r2"}));
}

// One complete record is stored beforehand, so the tests can tell whether a second one was added;
// C_Name is the field they leave blank.
class GridRequiredField : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Create("Child", "C_Name VARCHAR(10) NOT NULL, C_Info VARCHAR(20)", {{"m1", "c1"}});
  }
  Folder folder;
};

TEST_F(GridRequiredField, FailedPostMovesToTheFieldAndOpensTheEditor) {
  GridWindow w(folder, "Child");
  w.table.Append();
  w.table.FieldByName("C_Info")->SetAsString("info");
  // Starting on the other column, with the focus outside the grid, means the failed post itself
  // has to change the column, open the editor and take the focus.
  w.grid->SetSelectedIndex(1);
  w.other->setFocus();
  ASSERT_FALSE(w.grid->EditorMode());
  // Caught by hand rather than with EXPECT_THROW, so that the message can be checked too.
  try {
    w.table.Post();
    ADD_FAILURE() << "Post succeeded with a blank required field";
  } catch (const data::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'C_Name' must have a value");
  }
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "C_Name");
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(QApplication::focusWidget(), w.grid->InplaceEditor());
  // The failed post leaves the new record in insert state with its C_Info, which is why typing the
  // name is enough to store both fields below.
  EXPECT_EQ(w.table.State(), TDataSetState::dsInsert);
  // The user can now type the name and post the record from the grid.
  TypeText(w, "m2");
  w.Key(Qt::Key_Up);
  EXPECT_EQ(w.table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(folder.Column("Child", "C_Name"), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(folder.Column("Child", "C_Info"), (std::vector<std::string>{"c1", "info"}));
}

TEST_F(GridRequiredField, MovingOffFromTheGridShowsTheErrorAndKeepsTheRecord) {
  GridWindow w(folder, "Child");
  // Set up before the key that fails, since the box appears while that key is still being handled.
  forms::testing::ModalBoxWatcher boxes;
  w.Key(Qt::Key_Down);   // appends
  w.Key(Qt::Key_Right);  // C_Info
  w.Type('i');
  w.Key(Qt::Key_Up);     // posting fails: C_Name is blank
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // The box ends the message with a full stop, which the exception's own text in the test above
  // does not have.
  EXPECT_EQ(boxes.Boxes()[0].text, "Field 'C_Name' must have a value.");
  EXPECT_EQ(w.table.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.Current("C_Info"), "i");
  EXPECT_EQ(w.grid->SelectedField()->FieldName(), "C_Name");
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(QApplication::focusWidget(), w.grid->InplaceEditor());
  // Read from the file: the refused record is still held by the data set and nothing of it was
  // stored.
  EXPECT_EQ(folder.Column("Child", "C_Name"), std::vector<std::string>{"m1"});
}

}  // namespace
