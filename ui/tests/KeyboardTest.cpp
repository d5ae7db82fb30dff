// The window's keys that are the window's, not one control's: F6 and Shift+F6 between
// the two grids, from wherever the focus is.
#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <ostream>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"

namespace program::testing {
namespace {

struct GridKeyCase {
  const char* name;
  const char* from;  // the control that has the focus
  Qt::KeyboardModifiers modifiers;
  const char* to;    // the grid that has it after the key
};
std::ostream& operator<<(std::ostream& out, const GridKeyCase& c) { return out << c.name; }

QWidget* Focused() {
  QWidget* focus = QApplication::focusWidget();
  for (QWidget* w = focus; w != nullptr; w = w->parentWidget())
    if (qobject_cast<forms::TDBGrid*>(w) != nullptr) return w;  // a grid's editor counts as its grid
  return focus;
}

class GridKey : public ProgramTest, public ::testing::WithParamInterface<GridKeyCase> {};

// The tab order is dbGrdMain, dbGrdChild, edtM_Name, btnAddM_Name, edtC_Info, btnAddC_Info.
TEST_P(GridKey, F6GoesToTheNextGridInTheTabOrderAndShiftF6ToThePrevious) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha'), ('Beta');");
  StartProgram();
  QWidget* from = Form1->FindControl(GetParam().from);
  ASSERT_NE(from, nullptr);
  from->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), from);
  Key(nullptr, Qt::Key_F6, GetParam().modifiers);
  EXPECT_EQ(Focused(), Form1->FindControl(GetParam().to)) << Focused()->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, GridKey, ::testing::Values(
    GridKeyCase{"MasterToDetail", "dbGrdMain", Qt::NoModifier, "dbGrdChild"},
    GridKeyCase{"DetailWrapsToMaster", "dbGrdChild", Qt::NoModifier, "dbGrdMain"},
    GridKeyCase{"ShiftFromMasterWrapsToDetail", "dbGrdMain", Qt::ShiftModifier, "dbGrdChild"},
    GridKeyCase{"ShiftFromDetailToMaster", "dbGrdChild", Qt::ShiftModifier, "dbGrdMain"},
    GridKeyCase{"FromAnEditToTheNextGrid", "edtM_Name", Qt::NoModifier, "dbGrdMain"},
    GridKeyCase{"ShiftFromAnEditToThePreviousGrid", "edtM_Name", Qt::ShiftModifier, "dbGrdChild"},
    GridKeyCase{"ShiftFromAButton", "btnAddC_Info", Qt::ShiftModifier, "dbGrdChild"}),
    [](const ::testing::TestParamInfo<GridKeyCase>& c) { return std::string(c.param.name); });

// Leaving a grid by F6 is leaving it: the text typed into its cell is written into the
// field, and the record stays pending, not lost.
TEST_F(ProgramTest, F6FromACellBeingTypedKeepsTheTypedText) {
  MakeDemoTables();
  Exec("Main.db", "INSERT INTO Main VALUES ('Alpha');");
  StartProgram();
  Type(Form1->dbGrdMain, "Zed");
  ASSERT_TRUE(Form1->dbGrdMain->EditorMode());
  Key(nullptr, Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), Form1->dbGrdChild);
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Zed");
  EXPECT_FALSE(Form1->dbGrdMain->EditorMode());
}

// With Child.db missing the start stops before the grids get their data: a grid without
// data keeps Tab and Shift+Tab (they do not leave it), while Ctrl+Tab and F6 leave it.
TEST_F(ProgramTest, AGridWithoutDataKeepsTabButCtrlTabAndF6LeaveIt) {
  MakeTables(kMainSchema, "");
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* to;
  } cases[] = {{Qt::Key_Tab, Qt::NoModifier, "dbGrdMain"},
               {Qt::Key_Backtab, Qt::ShiftModifier, "dbGrdMain"},
               {Qt::Key_Tab, Qt::ControlModifier, "dbGrdChild"},
               {Qt::Key_F6, Qt::NoModifier, "dbGrdChild"}};
  StartProgram();
  ASSERT_EQ(startupBoxes.size(), 1u);
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    Form1->dbGrdMain->setFocus(Qt::OtherFocusReason);
    Key(nullptr, c.key, c.modifiers);
    EXPECT_EQ(Focused(), Form1->FindControl(c.to)) << Focused()->objectName().toStdString();
  }
}

// What a screen reader says of each control: a name and a description in words, while
// the window shows the component names it always showed.
TEST_F(ProgramTest, EachControlHasANameAndADescriptionInWords) {
  MakeDemoTables();
  StartProgram();
  const struct {
    const char* control;
    const char* name;
    const char* shown;  // the text on screen; nullptr: none
  } cases[] = {{"dbGrdMain", "Names", nullptr},           {"dbGrdChild", "Lines", nullptr},
               {"edtM_Name", "New name", "edtM_Name"},    {"btnAddM_Name", "Add name", "btnAddM_Name"},
               {"edtC_Info", "New line", "edtC_Info"},    {"btnAddC_Info", "Add line", "btnAddC_Info"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* control = Form1->FindControl(c.control);
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
    if (c.shown) {
      const QVariant text = control->property("text");
      EXPECT_EQ(text.toString(), c.shown);
    }
  }
}

}  // namespace
}  // namespace program::testing
