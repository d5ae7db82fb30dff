// TButton: what clicks it, and an exception thrown from its handler, which must reach
// the error box without passing through Qt and without leaking.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/Edit.h"
#include "support/ModalBoxWatcher.h"
#include "support/QtFrameCheck.h"

using forms::Application;
using forms::testing::ModalBoxWatcher;

#if defined(__SANITIZE_ADDRESS__)
// The safety-net test leaks on purpose (scripts/lsan.supp names it): the allocation's
// stack must be walked through Qt's frames, which have no frame pointers, to reach it.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 100);
    button = new forms::TButton(&window);
    button->setGeometry(10, 10, 97, 25);
    button->SetCaption("btnAdd");
    edit = new forms::TEdit(&window);
    edit->setGeometry(10, 50, 121, 21);
    button->SetOnClick([this](QObject* sender) {
      ++clicks;
      lastSender = sender;
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void Click() {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
  }
  QWidget window;
  forms::TButton* button = nullptr;
  forms::TEdit* edit = nullptr;
  int clicks = 0;
  QObject* lastSender = nullptr;
};

TEST_F(ButtonTest, AMouseClickRunsOnClickWithTheButtonAsSender) {
  Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(lastSender, button);
  EXPECT_EQ(button->Caption(), "btnAdd");
  // Pressed on the button, released outside: no click.
  QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
  QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, edit->geometry().center());
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, KeysClickOnlyWhileTheButtonHasTheFocus) {
  struct Case {
    Qt::Key key;
    const char* name;
    bool focused;
    int clicks;
  };
  const std::vector<Case> cases{
      {Qt::Key_Space, "Space", true, 1},   {Qt::Key_Return, "Return", true, 1},
      {Qt::Key_Enter, "Enter", true, 1},   {Qt::Key_A, "A", true, 0},
      {Qt::Key_Space, "Space", false, 0},  {Qt::Key_Return, "Return", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.focused ? "focused" : "not focused");
    clicks = 0;
    (c.focused ? static_cast<QWidget*>(button) : edit)->setFocus();
    QTest::keyClick(window.windowHandle(), c.key);
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST_F(ButtonTest, ADisabledButtonDoesNotClick) {
  button->setEnabled(false);
  Click();
  button->setFocus();
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
}

// Counts live instances: an exception object the handler kept would stay alive.
struct Tracked {
  static inline int alive = 0;
  Tracked() { ++alive; }
  Tracked(const Tracked&) { ++alive; }
  ~Tracked() { --alive; }
};

class ThrowingError : public std::runtime_error {
 public:
  ThrowingError() : std::runtime_error("Cannot add the record?") {}
  Tracked tracked;
};

// The handler runs inside the button's own guarded event code, so the exception must be
// caught there, before any of Qt's frames (which skip destructors): ExceptionsPastQt shows
// whether it got past them. Tracked shows that the error box does not keep the exception.
TEST_F(ButtonTest, AnExceptionFromOnClickReachesTheErrorBoxWithoutPassingQt) {
  button->SetOnClick([](QObject*) { throw ThrowingError(); });
  button->setFocus();
  ModalBoxWatcher boxes;
  const int pastQtBefore = Application->ExceptionsPastQt();
  for (int i = 0; i < 3; ++i) Click();
  QTest::keyClick(window.windowHandle(), Qt::Key_Space);
  ASSERT_EQ(boxes.Boxes().size(), 4u);
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.text, "Cannot add the record?.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
  }
  EXPECT_EQ(Application->ExceptionsPastQt(), pastQtBefore);
  EXPECT_EQ(Tracked::alive, 0);
  // The application carries on: the button still works.
  button->SetOnClick([this](QObject*) { ++clicks; });
  Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(QApplication::focusWidget(), button);
}

// An event override without its Guard: the exception crosses Qt and is caught only by
// the last safety net, which still shows it and counts it.
class TUnguarded : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("unguarded"); }
};

TEST_F(ButtonTest, TheLastSafetyNetCatchesAnUnguardedException) {
  auto* unguarded = new TUnguarded(&window);
  unguarded->setGeometry(150, 10, 40, 40);
  unguarded->show();
  ModalBoxWatcher boxes;
  forms::testing::ExpectExceptionsPastQt(1);
  const int pastQtBefore = Application->ExceptionsPastQt();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, unguarded->geometry().center());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "unguarded.");
  EXPECT_EQ(Application->ExceptionsPastQt(), pastQtBefore + 1);
}
