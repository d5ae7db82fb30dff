// A form built from a window description: the order its parts are made and destroyed,
// its published fields, layout, font, colour, tab order, first focus and accessible
// names, and the descriptions that cannot be built.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <memory>

#include "Probes.h"
#include "data/Field.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/ComponentError.h"
#include "forms/Edit.h"
#include "forms/FramePlacement.h"
#include "ui_NestedForm.h"
#include "ui_OrderForm.h"

using forms::testing::ProbeGrid;
using forms::testing::ProbeLog;

// Forms are built here from their generated descriptions and then observed from outside. The
// description's parts are bound to the pointers that each form class publishes as properties, and
// its events to slots found by name. The fixture makes a new TOrderForm for each of its tests, and
// most tests read its geometry, focus, accessible names or click counts. Creation and destruction
// are followed through the shared ProbeLog, which must be emptied before the step under test. The
// last cases set a description by hand and run AfterConstruction themselves, so that the error
// comes out in the test.
class TOrderForm : public forms::TForm {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* dsMain MEMBER dsMain)
  Q_PROPERTY(data::TDataSource* dsChild MEMBER dsChild)
  Q_PROPERTY(forms::testing::ProbeGrid* dbGrdMain MEMBER dbGrdMain)
  Q_PROPERTY(forms::testing::ProbeGrid* dbGrdChild MEMBER dbGrdChild)
  Q_PROPERTY(data::TTable* tblMain MEMBER tblMain)
  Q_PROPERTY(data::TTable* tblChild MEMBER tblChild)
  Q_PROPERTY(forms::TEdit* edtM_Name MEMBER edtM_Name)
  Q_PROPERTY(forms::TButton* btnAddM_Name MEMBER btnAddM_Name)
  Q_PROPERTY(forms::TEdit* edtC_Info MEMBER edtC_Info)
  Q_PROPERTY(forms::TButton* btnAddC_Info MEMBER btnAddC_Info)
 public:
  // The pointers start null, so the "bound" entry of FormCreate can only come from the building of
  // the form. Each is found by its property name, which must equal the name of the part in the
  // description.
  data::TDataSource* dsMain = nullptr;
  data::TDataSource* dsChild = nullptr;
  ProbeGrid* dbGrdMain = nullptr;
  ProbeGrid* dbGrdChild = nullptr;
  data::TTable* tblMain = nullptr;
  data::TTable* tblChild = nullptr;
  forms::TEdit* edtM_Name = nullptr;
  forms::TButton* btnAddM_Name = nullptr;
  forms::TEdit* edtC_Info = nullptr;
  forms::TButton* btnAddC_Info = nullptr;

  explicit TOrderForm(data::TComponent* Owner) : forms::TForm(Owner) {
    Ui::OrderForm().setupUi(this);
  }

  // What OnCreate saw of the form: it must run after every part is built and bound.
  std::vector<std::string> seenAtCreate;

 public slots:
  // Leaves twelve entries: the sender, six controls, four components and the binding. A part made
  // or bound after OnCreate would be missing here, or turn the last entry into "unbound".
  void FormCreate(QObject* Sender) {
    seenAtCreate.push_back(Sender == this ? "sender=form" : "sender=other");
    for (QWidget* control : Controls()) seenAtCreate.push_back(control->objectName().toStdString());
    for (data::TComponent* component : Components()) seenAtCreate.push_back(component->Name());
    const bool allBound = dsMain && dsChild && dbGrdMain && dbGrdChild && tblMain && tblChild &&
                          edtM_Name && btnAddM_Name && edtC_Info && btnAddC_Info;
    seenAtCreate.push_back(allBound ? "bound" : "unbound");
  }
  // Separate counters, so that a click wired to the other button's slot shows as a wrong pair of
  // counts.
  void btnAddM_NameClick(QObject*) { ++clicksM; }
  void btnAddC_InfoClick(QObject*) { ++clicksC; }

 public:
  int clicksM = 0;
  int clicksC = 0;
};

class FormTest : public ::testing::Test {
 protected:
  // The log is emptied before the form is made, so it then holds this form's construction alone.
  // If the assertion fails the test body is skipped, but TearDown still runs and deletes a null
  // pointer, which does nothing.
  void SetUp() override {
    forms::testing::RegisterProbes();
    ProbeLog().clear();
    forms::Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override { delete form; }

  // Focus and key tests need an active window. The assertion leaves only this helper: the test is
  // marked failed, yet the caller's next lines still run.
  void ShowAndActivate() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }

  // Owned by the fixture. A test that deletes the form itself must set this to null, or TearDown
  // deletes it a second time.
  TOrderForm* form = nullptr;
};

// The log tells only the kind of each part, controls before data components; the order within a
// kind comes from the names FormCreate saw.
TEST_F(FormTest, PartsAreMadeInDescriptionOrderAndOnCreateRunsLast) {
  EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"+grid", "+grid", "+datasource", "+datasource",
                                                  "+table", "+table"}));
  EXPECT_EQ(form->seenAtCreate,
            (std::vector<std::string>{"sender=form", "dbGrdMain", "dbGrdChild", "edtM_Name",
                                      "btnAddM_Name", "edtC_Info", "btnAddC_Info", "dsMain",
                                      "dsChild", "tblMain", "tblChild", "bound"}));
}

TEST_F(FormTest, DestroysControlsThenComponentsEachLastCreatedFirst) {
  // The name is copied into the handler beforehand, as destroyed is emitted from within the
  // control's destructor. Only the controls need this: the data components write their own "-"
  // entries, as the next test shows without connecting anything.
  for (QWidget* control : form->Controls())
    QObject::connect(control, &QObject::destroyed, [name = control->objectName().toStdString()] {
      ProbeLog().push_back("-" + name);
    });
  ProbeLog().clear();
  delete form;
  form = nullptr;
  // Creation order reversed within each group, controls first. The tables therefore go before the
  // data sources, which were made before them.
  EXPECT_EQ(ProbeLog(), (std::vector<std::string>{
                            "-btnAddC_Info", "-edtC_Info", "-btnAddM_Name", "-edtM_Name",
                            "-dbGrdChild", "-dbGrdMain", "-tblChild", "-tblMain", "-dsChild",
                            "-dsMain"}));
}

// Covers both kinds of pending change, an edited row and an appended one. The form is deleted in
// the body rather than left to TearDown, so that the files can be read back afterwards.
TEST_F(FormTest, DestroyingTheFormClosesItsTablesAndDropsTheirUnpostedChanges) {
  engine::testing::ScratchFolder scratch;
  engine::testing::SqlFile(scratch / "Main.db")
      .Exec("CREATE TABLE Main(M_Name VARCHAR(10)); INSERT INTO Main VALUES('Alpha');");
  // Made without rows, so any row found at the end could only be the pending one.
  engine::testing::SqlFile(scratch / "Child.db")
      .Exec("CREATE TABLE Child(C_Name VARCHAR(10), C_Info VARCHAR(20));");
  for (auto [table, name] : {std::pair{form->tblMain, "Main.db"}, std::pair{form->tblChild, "Child.db"}}) {
    table->SetDatabaseName(scratch.path().string());
    table->SetTableName(name);
    table->Open();
  }
  form->tblMain->Edit();
  form->tblMain->FieldByName("M_Name")->SetAsString("Changed");
  form->tblChild->Append();
  form->tblChild->FieldByName("C_Info")->SetAsString("pending");
  // Makes sure the insert is still unposted when the form goes; otherwise the empty result below
  // would prove nothing.
  ASSERT_EQ(form->tblChild->State(), data::TDataSetState::dsInsert);
  ProbeLog().clear();
  delete form;
  form = nullptr;
  EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"-tblChild", "-tblMain", "-dsChild", "-dsMain"}));
  using Row = engine::testing::Row;
  EXPECT_EQ(engine::testing::SqlFile(scratch / "Main.db").Rows("SELECT M_Name FROM Main"),
            (std::vector<Row>{{"Alpha"}}));
  EXPECT_TRUE(engine::testing::SqlFile(scratch / "Child.db").Rows("SELECT * FROM Child").empty());
}

TEST_F(FormTest, PublishedFieldsReferToTheirNamedPartsOwnedByTheForm) {
  // Listed by their common base class, so that data sources and tables share one loop. Components
  // are checked by Name and Owner, the controls further down by Qt's object name and parent
  // widget.
  const std::vector<std::pair<const char*, data::TComponent*>> components{
      {"dsMain", form->dsMain}, {"dsChild", form->dsChild},
      {"tblMain", form->tblMain}, {"tblChild", form->tblChild}};
  for (const auto& [name, component] : components) {
    SCOPED_TRACE(name);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->Name(), name);
    EXPECT_EQ(component->Owner(), form);
  }
  const std::vector<std::pair<const char*, QWidget*>> controls{
      {"dbGrdMain", form->dbGrdMain},   {"dbGrdChild", form->dbGrdChild},
      {"edtM_Name", form->edtM_Name},   {"btnAddM_Name", form->btnAddM_Name},
      {"edtC_Info", form->edtC_Info},   {"btnAddC_Info", form->btnAddC_Info}};
  for (const auto& [name, control] : controls) {
    SCOPED_TRACE(name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->objectName(), name);
    EXPECT_EQ(control->parentWidget(), form);
  }
  // The data components start unconnected and closed: the description sets no data.
  EXPECT_EQ(form->dsMain->DataSet(), nullptr);
  EXPECT_EQ(form->tblMain->TableName(), "");
  EXPECT_EQ(form->edtM_Name->Text(), "edtM_Name");
  EXPECT_EQ(form->btnAddC_Info->Caption(), "btnAddC_Info");
}

TEST_F(FormTest, LayoutFontAndColourAreTheDescriptions) {
  ShowAndActivate();
  const std::vector<std::pair<QWidget*, QRect>> layout{
      {form->dbGrdMain, {0, 80, 320, 120}},  {form->dbGrdChild, {0, 216, 320, 120}},
      {form->edtM_Name, {328, 80, 121, 21}}, {form->btnAddM_Name, {328, 112, 97, 25}},
      {form->edtC_Info, {328, 216, 121, 21}}, {form->btnAddC_Info, {328, 256, 97, 25}}};
  for (const auto& [control, rect] : layout) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(control->geometry(), rect);
    EXPECT_EQ(control->font().family(), "Sans Serif");
    EXPECT_EQ(control->font().pointSize(), 8);
  }
  // As designed where it fits; Qt's offscreen screen (800x800) is too narrow for x 192.
  const QRect available = form->screen()->availableGeometry();
  // The expected position depends on this screen: 192 + 696 = 888 passes its right edge at 800, so
  // x becomes 800 - 696 = 104. The height fits, 114 + 480 = 594, so y stays 114.
  ASSERT_EQ(available, QRect(0, 0, 800, 800));
  EXPECT_EQ(form->frameGeometry(), QRect(104, 114, 696, 480));
  // clBtnFace and clWindowText: the desktop's button face and window text.
  EXPECT_EQ(form->backgroundRole(), QPalette::Button);
  EXPECT_EQ(form->foregroundRole(), QPalette::WindowText);
  EXPECT_TRUE(form->autoFillBackground());
  // The point (10, 10) is bare form, since the topmost controls begin at y 80.
  EXPECT_EQ(form->grab().toImage().pixelColor(10, 10), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(form->Caption(), "OrderForm");
}

// The description is for the desktop's default font (9 pt): a larger desktop font scales
// the form's font, its controls and its window by the same ratio, the designed position
// staying; a smaller one leaves the description as it is.
TEST(FormFontTest, ALargerDesktopFontScalesTheWindowAndItsControls) {
  // The factor is the desktop size over 9 but at least 1: 13.5 / 9 = 1.5, while 7 gives 1.
  struct Case {
    double desktop;
    double factor;
  };
  // The font is shared by the whole application, so it is put back at the end for the tests that
  // follow.
  const QFont before = QApplication::font();
  for (const Case& c : {Case{9, 1}, Case{18, 2}, Case{13.5, 1.5}, Case{7, 1}}) {
    SCOPED_TRACE(c.desktop);
    QFont desktop = before;
    desktop.setPointSizeF(c.desktop);
    // Must come before CreateForm, as it is the building of the form that is expected to scale.
    QApplication::setFont(desktop);
    forms::testing::RegisterProbes();
    TOrderForm* form = nullptr;
    forms::Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_DOUBLE_EQ(form->font().pointSizeF(), 8 * c.factor);
    EXPECT_DOUBLE_EQ(form->btnAddM_Name->font().pointSizeF(), 8 * c.factor) << "the controls take the form's font";
    // Each number is scaled and rounded by itself, halves upwards: at 1.5 the button is at (492,
    // 384), and its size of 145.5 by 37.5 becomes 146 by 38.
    EXPECT_EQ(form->btnAddC_Info->geometry(),
              QRect(qRound(328 * c.factor), qRound(256 * c.factor), qRound(97 * c.factor), qRound(25 * c.factor)));
    EXPECT_EQ(form->dbGrdChild->geometry().topLeft(), QPoint(0, qRound(216 * c.factor)));
    EXPECT_EQ(form->size(), QSize(qRound(696 * c.factor), qRound(480 * c.factor)));
    // Only the size is scaled here; 192 and 114 stay as designed for every factor.
    EXPECT_EQ(form->property("outerGeometry").toRect(),
              QRect(192, 114, qRound(696 * c.factor), qRound(480 * c.factor)));
    delete form;
  }
  QApplication::setFont(before);
}

TEST(FramePlacementTest, TheDesignedPlaceWhereItFitsElseOntoTheAvailableAreaAndNoLarger) {
  struct Case {
    const char* what;
    QRect available;
    QRect expected;
  };
  const QRect outer(192, 114, 696, 480);
  // The size is first cut to the area, then the frame is moved back from the far edges, but never
  // past the near ones. In an area of 853x533, x is 853 - 696 = 157 and y is 533 - 480 = 53. With
  // a panel up to x 200, 192 moves right to 200.
  const Case cases[] = {
      {"fits", {0, 0, 1280, 1024}, {192, 114, 696, 480}},
      {"fits exactly", {192, 114, 696, 480}, {192, 114, 696, 480}},
      {"a panel on the left", {200, 0, 1080, 1024}, {200, 114, 696, 480}},
      {"a panel at the top", {0, 150, 1280, 874}, {192, 150, 696, 480}},
      {"too far right and down", {0, 0, 800, 560}, {104, 80, 696, 480}},
      {"scaled by 1.5 on 1280x800: the bottom would be off", {0, 0, 853, 533}, {157, 53, 696, 480}},
      {"scaled twice: wider than the area, made as wide", {0, 0, 640, 512}, {0, 32, 640, 480}},
      {"scaled twice on 1280x800: as large as the area", {0, 0, 640, 400}, {0, 0, 640, 400}},
      {"narrower than the frame, with an offset", {100, 30, 500, 400}, {100, 30, 500, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(forms::FramePlacement::FitToArea(outer, c.available), c.expected);
  }
}

TEST_F(FormTest, FirstControlInTabOrderGetsTheFocusAndTabFollowsTheDescription) {
  ShowAndActivate();
  // Seven entries for six controls: the first comes again at the end, which shows that Tab wraps
  // around.
  const std::vector<std::string> tabOrder{"edtC_Info", "dbGrdMain",  "btnAddM_Name",
                                          "dbGrdChild", "edtM_Name", "btnAddC_Info",
                                          "edtC_Info"};
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < tabOrder.size(); ++i) {
    // Read before the key is pressed, so the first entry is the focus the form got on activation,
    // without any Tab.
    QWidget* focus = QApplication::focusWidget();
    seen.push_back(focus != nullptr ? focus->objectName().toStdString() : "(none)");
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  }
  EXPECT_EQ(seen, tabOrder);
}

TEST_F(FormTest, EveryControlIsNamedForScreenReaders) {
  ShowAndActivate();
  // The window is a frame named by its caption.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "OrderForm");
  // The same interface is asked again, so the name must follow the caption rather than be a copy
  // from when the form was built.
  form->SetCaption("Orders of today");
  EXPECT_EQ(window->text(QAccessible::Name), "Orders of today");
  for (QWidget* control : form->Controls()) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(control->accessibleName(), control->objectName());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), control->objectName());
  }
}

TEST_F(FormTest, ButtonsCallTheSlotsTheDescriptionNames) {
  ShowAndActivate();
  // The clicks go to the window, in its coordinates. A button's geometry serves as it is because
  // these buttons are direct children of the form.
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->btnAddC_Info->geometry().center());
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->btnAddC_Info->geometry().center());
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->btnAddM_Name->geometry().center());
  EXPECT_EQ(form->clicksC, 2);
  EXPECT_EQ(form->clicksM, 1);
}

// Controls inside a container get their events and their accessible names as the
// form's own controls do.
class TNestedForm : public forms::TForm {
  Q_OBJECT
  Q_PROPERTY(forms::TButton* btnInner MEMBER btnInner)
 public:
  forms::TButton* btnInner = nullptr;
  explicit TNestedForm(data::TComponent* Owner) : forms::TForm(Owner) { Ui::NestedForm().setupUi(this); }
  int clicks = 0;
 public slots:
  void btnInnerClick(QObject*) { ++clicks; }
};

TEST(NestedFormTest, ControlsInAContainerGetTheirEventsAndNames) {
  TNestedForm* form = nullptr;
  forms::Application->CreateForm(form);
  ASSERT_NE(form, nullptr);
  // Takes over the form at once, so that a failing assertion below still frees it.
  std::unique_ptr<TNestedForm> owned(form);
  ASSERT_NE(form->btnInner, nullptr);
  // With the button directly on the form, the rest would pass without testing containers at all.
  ASSERT_NE(form->btnInner->parentWidget(), form) << "the fixture needs a nested button";
  for (const char* name : {"grpOrder", "edtInner", "btnInner"}) {
    SCOPED_TRACE(name);
    QWidget* control = form->FindControl(name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->accessibleName(), name);
  }
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  // Sent to the button itself, as its geometry is relative to the container and not to the window.
  QTest::mouseClick(form->btnInner, Qt::LeftButton);
  EXPECT_EQ(form->clicks, 1);
}

// A bare form whose description is set by each case before it is built.
class TBareForm : public forms::TForm {
  Q_OBJECT
  Q_PROPERTY(data::TTable* tblMain MEMBER tblMain)
 public:
  // The one published field: every description below must supply a TTable of this name or fail for
  // lack of it.
  data::TTable* tblMain = nullptr;
  explicit TBareForm(data::TComponent* Owner) : forms::TForm(Owner) {}
 public slots:
  // Does nothing, but must exist: the button and edit cases name it as their handler, so their
  // error is about the event and not about a missing method.
  void FormCreate(QObject*) {}
};

struct BadDescription {
  const char* what;
  QStringList components;
  const char* onCreate;
  const char* buttonEvent;  // a dynamic property set on a child edit or button
  // Chooses the child that gets the event; without a buttonEvent no child is made and this is not
  // read.
  bool onButton;
  const char* message;
};

TEST(FormDescriptionTest, DescriptionsNamingWhatDoesNotExistFailConstruction) {
  // Each case spoils one thing and keeps the rest valid. The entry without a name also leaves
  // tblMain without a component, yet the entry is what must be reported, so entries are checked
  // before fields.
  const std::vector<BadDescription> cases{
      {"unknown class", {"TTable tblMain", "TNoSuch x"}, "", nullptr, false,
       "Class TNoSuch not found"},
      {"entry without a name", {"TTable"}, "", nullptr, false,
       "Invalid component entry 'TTable': expected 'TClass name'"},
      {"field without a component", {"TDataSource tblOther"}, "", nullptr, false,
       "Field tblMain has no component of that name"},
      {"field of another type", {"TDataSource tblMain"}, "", nullptr, false,
       "Field tblMain cannot refer to a data::TTable*"},
      {"missing OnCreate method", {"TTable tblMain"}, "FormCreated", nullptr, false,
       "Method FormCreated not found"},
      {"click on an edit", {"TTable tblMain"}, "", "OnClick", false,
       "edtX has no event OnClick"},
      {"unknown event of a button", {"TTable tblMain"}, "", "OnDblClick", true,
       "btnX has no event OnDblClick"},
  };
  for (const BadDescription& c : cases) {
    SCOPED_TRACE(c.what);
    // Made directly and not by CreateForm, which leaves room to set the description between the
    // constructor and AfterConstruction. A new form for each case keeps properties and children
    // from carrying over.
    TBareForm form(forms::Application);
    form.setProperty("components", c.components);
    form.setProperty("OnCreate", QString::fromUtf8(c.onCreate));
    if (c.buttonEvent != nullptr) {
      // The casts give both branches one type, which the conditional operator needs for two
      // unrelated pointer classes.
      QWidget* child = c.onButton ? static_cast<QWidget*>(new forms::TButton(&form))
                                  : static_cast<QWidget*>(new forms::TEdit(&form));
      child->setObjectName(c.onButton ? "btnX" : "edtX");
      // The property's name is the event and its value the slot, the way a description wires a
      // control.
      child->setProperty(c.buttonEvent, "FormCreate");
    }
    try {
      form.AfterConstruction();
      // Reached only when nothing was thrown; without it a description wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "built without complaint";
    } catch (const forms::EComponentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

#include "FormTest.moc"
