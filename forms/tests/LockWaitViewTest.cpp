// What the user does while a call waits (for a lock, a server's answer): keys, clicks,
// shortcuts and the wheel that reach the window during the wait act only once it is
// over, all of them, in their order, and before the error box of a call that failed.
// The input comes as the window system's does (QTest on the window), between the slices
// of a wait made as a driver makes one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>
#include <QInputMethodEvent>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/DatabaseError.h"
#include "data/WaitHook.h"
#include "forms/Application.h"
#include "forms/LockWaitView.h"
#include "support/ModalBoxWatcher.h"

using forms::LockWaitView;
using Log = std::vector<std::string>;

namespace {

// A pane under an edit, telling of the clicks on it and of the wheel turned over it: a
// QLineEdit ignores the wheel, which then goes to the pane.
class Pane : public QWidget {
 public:
  explicit Pane(QWidget* parent, std::function<void(const char*)> note) : QWidget(parent), note_(std::move(note)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override { note_("press on the pane"); }
  void mouseReleaseEvent(QMouseEvent*) override { note_("release on the pane"); }
  void mouseDoubleClickEvent(QMouseEvent*) override { note_("double click on the pane"); }
  void wheelEvent(QWheelEvent* event) override {
    note_("wheel over the pane");
    event->accept();
  }

 private:
  std::function<void(const char*)> note_;
};

// Waits about 300 ms as a driver does (in slices, telling the waiting notice); `during`
// runs once between two slices of the noticed wait. Whether the wait was stopped.
bool WaitAsADriverDoes(const std::function<void()>& during) {
  engine::Wait wait;
  bool told = false;
  bool stopped = false;
  while (!stopped && wait.ElapsedMs() < 300) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopped = !wait.Slice();
    if (LockWaitView::Waiting() && !told) {
      told = true;
      during();
    }
  }
  engine::Wait::Ended();
  return stopped;
}

class LockWaitViewTest : public ::testing::Test {
 public:
  void SetUp() override {
    window.resize(300, 160);
    a = new QLineEdit(&window);
    a->setGeometry(10, 10, 120, 24);
    b = new QLineEdit(&window);
    b->setGeometry(10, 50, 120, 24);
    pane = new Pane(&window, [this](const char* what) { Note(what); });
    pane->setGeometry(150, 10, 140, 140);
    overPane = new QLineEdit(pane);
    overPane->setGeometry(10, 10, 120, 24);
    for (QLineEdit* edit : {a, b}) {
      QObject::connect(edit, &QLineEdit::textEdited, [this, edit](const QString& text) {
        Note((edit == a ? "a: " : "b: ") + text.toStdString());
      });
    }
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F6), &window);
    QObject::connect(shortcut, &QShortcut::activated, [this] {
      Note("F6");
      b->setFocus(Qt::ShortcutFocusReason);
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    a->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), a);
  }

  void Note(const std::string& what) { log.push_back(what + (LockWaitView::Waiting() ? " (during the wait)" : "")); }
  void Type(const char* text) {
    for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(window.windowHandle(), *key);
  }
  void Click(QWidget* widget) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, widget->rect().center()));
  }
  void TurnWheelOver(QWidget* widget) {
    const QPointF at = widget->mapTo(&window, widget->rect().center());
    QWheelEvent wheel(at, window.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.windowHandle(), &wheel);  // as it comes to the window
  }
  // Runs the event loop until the log has `count` lines, or a second has passed.
  void AwaitLog(std::size_t count) {
    (void)QTest::qWaitFor([&] { return log.size() >= count; }, 1000);
  }

  QWidget window;
  QLineEdit* a = nullptr;
  QLineEdit* b = nullptr;
  Pane* pane = nullptr;
  QLineEdit* overPane = nullptr;
  Log log;
};

TEST_F(LockWaitViewTest, InputDuringAWaitActsOnceItIsOverInItsOrder) {
  struct Case {
    const char* name;
    std::function<void(LockWaitViewTest&)> input;
    Log acted;  // afterwards
    const char* focusAfter;
  };
  const std::vector<Case> cases{
      {"keys into the edit with the focus", [](LockWaitViewTest& t) { t.Type("ab"); }, {"a: a", "a: ab"}, "a"},
      {"a click moves the focus for the keys after it, not those before",
       [](LockWaitViewTest& t) {
         t.Type("x");
         t.Click(t.b);
         t.Type("y");
       },
       {"a: x", "b: y"},
       "b"},
      {"a shortcut runs in its place among the keys",
       [](LockWaitViewTest& t) {
         t.Type("1");
         QTest::keyClick(t.window.windowHandle(), Qt::Key_F6);
         t.Type("2");
       },
       {"a: 1", "F6", "b: 2"},
       "b"},
      {"a double click comes as one, after its first click",
       [](LockWaitViewTest& t) {
         QTest::mouseDClick(t.window.windowHandle(), Qt::LeftButton, {}, t.pane->mapTo(&t.window, QPoint(70, 100)));
       },
       {"press on the pane", "release on the pane", "double click on the pane", "release on the pane"},
       "a"},
      {"the wheel over an edit that ignores it reaches the pane under it",
       [](LockWaitViewTest& t) { t.TurnWheelOver(t.overPane); }, {"wheel over the pane"}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    for (QLineEdit* edit : {a, b}) edit->clear();
    a->setFocus();
    QWidget* focusDuring = nullptr;
    EXPECT_FALSE(WaitAsADriverDoes([&] {
      c.input(*this);
      focusDuring = QApplication::focusWidget();
    }));
    EXPECT_EQ(log, Log{}) << "acted during the wait";
    EXPECT_EQ(focusDuring, a) << "the focus moved during the wait";
    AwaitLog(c.acted.size());
    EXPECT_EQ(log, c.acted);
    EXPECT_EQ(QApplication::focusWidget(), std::string(c.focusAfter) == "a" ? a : b);
  }
}

// Keys typed once the wait is over but before what was typed during it has acted come
// after it, never before.
TEST_F(LockWaitViewTest, KeysTypedAfterTheWaitComeAfterThoseTypedDuringIt) {
  EXPECT_FALSE(WaitAsADriverDoes([&] { Type("ab"); }));
  Type("c");  // the event loop has not run since the wait
  AwaitLog(3);
  EXPECT_EQ(log, (Log{"a: a", "a: ab", "a: abc"}));
}

// The call that waited fails: what was typed during its wait acts before its error box,
// which would otherwise take the keys.
TEST_F(LockWaitViewTest, WhatWasTypedDuringAFailedWaitActsBeforeItsErrorBox) {
  forms::testing::ModalBoxWatcher boxes;
  boxes.SetOnShown([&](QMessageBox*, const forms::testing::ModalBox& box) { Note("box: " + box.text); });
  forms::Guard([&] {  // as a slot that calls the data layer
    EXPECT_FALSE(WaitAsADriverDoes([&] { Type("ab"); }));
    throw data::EDatabaseError("Table is busy: another process holds its lock");
  });
  EXPECT_EQ(log, (Log{"a: a", "a: ab", "box: Table is busy: another process holds its lock."}));
}

// A character composed from a dead key comes from the input context straight to the focus
// object, not through the window (as QComposeInputContext commits it): kept in its place
// all the same.
TEST_F(LockWaitViewTest, ACharacterComposedDuringAWaitKeepsItsPlace) {
  EXPECT_FALSE(WaitAsADriverDoes([&] {
    Type("a");
    QInputMethodEvent composed;  // what QComposeInputContext::commitText sends
    composed.setCommitString(QString::fromUtf8("\u00e9"));
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composed);
    Type("b");
  }));
  AwaitLog(3);
  EXPECT_EQ(log, (Log{"a: a", "a: a\u00e9", "a: a\u00e9b"}));
}

}  // namespace
