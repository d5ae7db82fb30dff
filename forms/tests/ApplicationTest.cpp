// The application object: the error box and its rules, EAbort, the title, the version
// and icon, and what CreateForm promises about the form reference and the main form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QTest>
#include <stdexcept>

#include "data/DatabaseError.h"
#include "forms/Application.h"
#include "forms/Edit.h"
#include "support/ModalBoxWatcher.h"

using forms::Application;
using forms::TApplication;
using forms::testing::ModalBoxWatcher;

// Only the last character decides: '?' (0x3F) is above '.' (0x2E) and gets a full stop, '!' (0x21)
// is below and does not. An empty message stays empty. The 'ß' case would catch a comparison of
// signed chars, in which its UTF-8 bytes are negative and so below '.'.
TEST(ErrorBoxTextTest, AppendsAFullStopAfterCharactersAboveIt) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Abc", "Abc."}, {"Abc?", "Abc?."}, {"Abc.", "Abc."}, {"Abc!", "Abc!"}, {"", ""},
      {"Abc-", "Abc-"},   // '-' is below '.'
      {"Abc/", "Abc/."},  // '/' is the first character above it
      {"Abc\n", "Abc\n"}, {"Größe ß", "Größe ß."},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(TApplication::ErrorBoxText(message), text) << message;
}

// The first letter keeps its case and the rest is lower-cased, beyond ASCII too. A name that
// starts with its dot gives an empty title.
TEST(TitleTest, IsTheExecutablesNameCutAtItsFirstDotWithTheRestLowerCased) {
  // Long enough to push the file name out of reach: "/tmp/" takes 5 of the 255 characters, which
  // leaves 250 of the D's, so the title is one 'D' and 249 'd's.
  const std::string longDirectory(300, 'D');
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/usr/bin/duogrid", "duogrid"},
      {"/opt/x/My.App.x", "My"},
      {"/opt/x/ABC", "Abc"},
      {"/opt/x/aBC", "abc"},
      {"/opt/My.Dir/DuoGrid", "Duogrid"},  // dots of directories do not count
      {"/opt/x/.hidden", ""},
      {"/opt/x/ÄBÇ.bin", "Äbç"},
      // Read through 256 characters: only the first 255 of the path are there.
      {"/tmp/" + longDirectory + "/duogrid", "D" + std::string(249, 'd')},
      {"/" + std::string(240, 'a') + "/DuoGrid.Program", "Duogrid"},  // 255th is the '.'
  };
  for (const auto& [path, title] : cases)
    EXPECT_EQ(TApplication::TitleFromPath(path), title) << path.substr(0, 60);
}

// Depends on the name of the test's own executable; renaming that changes both expected values.
TEST(TitleTest, ThisProcessIsTitledAfterItsExecutable) {
  EXPECT_EQ(Application->Title(), "Applicationtest");
  EXPECT_EQ(QApplication::applicationName().toStdString(), "Applicationtest");
}

TEST(ApplicationTest, CarriesVersionAndIcon) {
  EXPECT_EQ(QApplication::applicationVersion(), "1.0.0.0");
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  // A listed size does not show that the image can be drawn, so one pixmap is rendered below as
  // well.
  for (int size : {16, 32, 48, 64}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
  EXPECT_FALSE(icon.pixmap(32).toImage().isNull());
}

// A shown, active window with two edits, the first holding the focus. The tests compare the focus
// and the mouse capture before, during and after a box against this start.
class ErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 100);
    edit = new forms::TEdit(&window);
    other = new forms::TEdit(&window);
    // Moved off the first edit, so that a click at its centre can only be meant for it.
    other->move(0, 40);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() names a widget only in the active window, so activation is
    // awaited before the focus is set and checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
  }
  QWidget window;
  forms::TEdit* edit = nullptr;
  forms::TEdit* other = nullptr;
};

// The callback runs while HandleException is still inside the box, so it only records what it
// sees, and the checks follow once the call has returned.
TEST_F(ErrorBoxTest, ShowsTheMessageModallyThenRestoresFocusAndCarriesOn) {
  ModalBoxWatcher boxes;
  bool otherWindowBlocked = false;
  QWidget* focusWhileUp = nullptr;
  bool boxBecameActive = false;
  boxes.SetOnShown([&](QMessageBox* box, const forms::testing::ModalBox&) {
    // Not qWaitForWindowActive: a window counts as active while its transient parent is.
    boxBecameActive = QTest::qWaitFor([&] { return QApplication::activeWindow() == box; });
    focusWhileUp = QApplication::focusWidget();
    // A click on the other window while the box is up must not reach it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, other->geometry().center());
    // The click was sent to the window handle, not to the widget, so that it passes Qt's modal
    // filter as a real one would. Blocked here means that the second edit of the same window did
    // not take the focus.
    otherWindowBlocked = QApplication::focusWidget() != other;
  });
  Application->HandleException(std::make_exception_ptr(std::runtime_error("Abc?")));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const auto& box = boxes.Boxes()[0];
  EXPECT_EQ(box.title, Application->Title());
  EXPECT_EQ(box.text, "Abc?.");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, std::vector<QMessageBox::StandardButton>{QMessageBox::Ok});
  EXPECT_EQ(box.modality, Qt::ApplicationModal);
  EXPECT_TRUE(box.activeModal);
  EXPECT_TRUE(boxBecameActive);
  EXPECT_NE(focusWhileUp, edit);
  EXPECT_TRUE(otherWindowBlocked);
  // Checked without processing events first: activation and focus must be back by the time
  // HandleException returns.
  EXPECT_EQ(QApplication::activeWindow(), &window);
  EXPECT_EQ(QApplication::focusWidget(), edit);

  // The application goes on: the next failure gets its own box.
  Application->HandleException(
      std::make_exception_ptr(data::EDatabaseError("tblMain: Field 'X' not found")));
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, "tblMain: Field 'X' not found.");
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

// EAbort is the silent exception, yet it shares the clean-up: a capture left on would keep sending
// mouse events to one widget.
TEST_F(ErrorBoxTest, EAbortShowsNothingButEndsTheMouseCapture) {
  ModalBoxWatcher boxes;
  other->grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), other);
  Application->HandleException(std::make_exception_ptr(data::EAbort()));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(ErrorBoxTest, EndsTheMouseCaptureBeforeTheBox) {
  ModalBoxWatcher boxes;
  // Starts as a widget, not null, so that the last check fails if the callback never runs.
  QWidget* grabberWhileUp = other;
  boxes.SetOnShown([&](QMessageBox*, const auto&) { grabberWhileUp = QWidget::mouseGrabber(); });
  other->grabMouse();
  Application->HandleException(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(grabberWhileUp, nullptr);
}

// An int has no what(), so the text is made from the type's readable name and then gets the usual
// full stop.
TEST_F(ErrorBoxTest, AnExceptionOfNoStandardTypeIsNamedInTheBox) {
  ModalBoxWatcher boxes;
  Application->HandleException(std::make_exception_ptr(42));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Exception of type int.");
}

// Forms that record what CreateForm let them see.
class TSeeingForm;
// Global because the constructor has no other way to reach the reference that CreateForm was
// given.
TSeeingForm* seeingForm = nullptr;
bool referenceSetDuringConstruction = false;

class TSeeingForm : public forms::TForm {
  Q_OBJECT
 public:
  explicit TSeeingForm(data::TComponent* Owner) : forms::TForm(Owner) {
    // True only if CreateForm stored the new form's address before running the constructor.
    referenceSetDuringConstruction = seeingForm == this;
    // Set in the constructor because AfterConstruction, which runs next, looks the slot up by this
    // name.
    setProperty("OnCreate", "FormCreate");
  }
  bool created = false;
 public slots:
  void FormCreate(QObject*) { created = true; }
};

class TFailingForm;
TFailingForm* failingForm = nullptr;

// Fails halfway through construction: the TForm base is complete, the derived part is not. What it
// saw goes into statics, since no object is left to ask afterwards.
class TFailingForm : public forms::TForm {
  Q_OBJECT
 public:
  explicit TFailingForm(data::TComponent* Owner) : forms::TForm(Owner) {
    ownerCountDuringConstruction = static_cast<int>(Owner->Components().size());
    referenceWasThis = failingForm == this;
    throw std::runtime_error("no window today");
  }
  static inline int ownerCountDuringConstruction = 0;
  static inline bool referenceWasThis = false;
};

class TOnCreateFailingForm;
TOnCreateFailingForm* onCreateFailingForm = nullptr;

class TOnCreateFailingForm : public forms::TForm {
  Q_OBJECT
 public:
  explicit TOnCreateFailingForm(data::TComponent* Owner) : forms::TForm(Owner) {
    setProperty("OnCreate", "FormCreate");
    // Gives the form one control, by which the test can tell that the form was kept whole.
    new forms::TEdit(this);
  }
  bool afterThrow = false;
 public slots:
  void FormCreate(QObject*) {
    throw data::EDatabaseError("tblMain: Cannot open table");
    afterThrow = true;
  }
};

// Needs a process without a main form, so each test here that makes a form deletes it again.
TEST(CreateFormTest, SetsTheReferenceBeforeConstructionAndTheFirstFormIsMain) {
  ASSERT_EQ(Application->MainForm(), nullptr) << "this test must create the process's first form";
  Application->CreateForm(seeingForm);
  ASSERT_NE(seeingForm, nullptr);
  EXPECT_TRUE(referenceSetDuringConstruction);
  EXPECT_TRUE(seeingForm->created);
  EXPECT_EQ(Application->MainForm(), seeingForm);
  EXPECT_EQ(seeingForm->Owner(), Application);

  TSeeingForm* second = nullptr;
  TSeeingForm* saved = seeingForm;
  seeingForm = nullptr;  // the second form is seen through its own reference
  Application->CreateForm(second);
  // A later form does not displace the first as main form.
  EXPECT_EQ(Application->MainForm(), saved);
  delete second;
  delete saved;
  EXPECT_EQ(Application->MainForm(), nullptr);  // a destroyed main form is forgotten
}

TEST(CreateFormTest, AFailingConstructionResetsTheReferenceAndPropagates) {
  const std::size_t formsBefore = Application->Components().size();
  // EXPECT_THROW checks only the type, so the inner handler checks the message and rethrows.
  EXPECT_THROW(
      {
        try {
          Application->CreateForm(failingForm);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "no window today");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(TFailingForm::referenceWasThis);
  EXPECT_EQ(failingForm, nullptr);
  // The base constructor had already registered the form with its owner. If there were 0
  // components before, the constructor saw 1, and 0 remain once C++ has destroyed the finished
  // base during the unwinding.
  EXPECT_EQ(TFailingForm::ownerCountDuringConstruction, static_cast<int>(formsBefore) + 1);
  EXPECT_EQ(Application->Components().size(), formsBefore);  // nothing half-built is kept
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// Unlike a throwing constructor, a throwing OnCreate does not leave CreateForm: the error goes to
// a box, and the reference, the control and the main form's role all stay.
TEST(CreateFormTest, AFailureInOnCreateIsShownAndTheFormIsStillCreated) {
  ModalBoxWatcher boxes;
  Application->CreateForm(onCreateFailingForm);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "tblMain: Cannot open table.");
  ASSERT_NE(onCreateFailingForm, nullptr);
  EXPECT_FALSE(onCreateFailingForm->afterThrow);
  EXPECT_EQ(onCreateFailingForm->Controls().size(), 1u);
  EXPECT_EQ(Application->MainForm(), onCreateFailingForm);
  // Also clears the main form, which the other CreateForm tests expect to be null.
  delete onCreateFailingForm;
}

#include "ApplicationTest.moc"
