// The watcher the other tests rely on: it reads boxes and answers them with the chosen
// button, and it fails the test, rather than hang, when a box does not come or go.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>

#include "support/ModalBoxWatcher.h"

using forms::testing::ModalBoxWatcher;
using namespace std::chrono_literals;

// exec() blocks until the watcher answers, so a result at all shows that the box was pressed.
// NoButton means the box's default: the first case passes NoButton and expects Ok.
TEST(ModalBoxWatcherTest, ReadsEachBoxAndPressesTheChosenButton) {
  struct Case {
    QMessageBox::StandardButton answer;
    QMessageBox::StandardButton pressed;
  };
  for (const Case& c : {Case{QMessageBox::NoButton, QMessageBox::Ok},  // the default button
                        Case{QMessageBox::Cancel, QMessageBox::Cancel},
                        Case{QMessageBox::Ok, QMessageBox::Ok}}) {
    // A new watcher for each case, so the count of boxes below is 1 every time and not a running
    // total.
    ModalBoxWatcher boxes(c.answer);
    QMessageBox box(QMessageBox::Question, "Confirm", "Delete record?",
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    const int result = box.exec();
    EXPECT_EQ(result, c.pressed);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const auto& seen = boxes.Boxes()[0];
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(seen.text, "Delete record?");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons.size(), 2u);
    EXPECT_EQ(seen.pressed, c.pressed);
    EXPECT_TRUE(seen.activeModal);
  }
}

// The box opens only once the loop inside WaitForBoxes runs the timer, and information() then
// blocks within that callback until it is answered.
TEST(ModalBoxWatcherTest, WaitsForABoxThatComesFromTheEventLoop) {
  ModalBoxWatcher boxes;
  QTimer::singleShot(0, [] { QMessageBox::information(nullptr, "Later", "Shown from a timer"); });
  ASSERT_TRUE(boxes.WaitForBoxes(1));
  EXPECT_EQ(boxes.Boxes()[0].text, "Shown from a timer");
}

// EXPECT_NONFATAL_FAILURE wants exactly one failure with this text. The inner EXPECT_FALSE must
// therefore hold, as its own failure would make a second. The 100 ms limit keeps the wait for a
// box that does not come short.
TEST(ModalBoxWatcherTest, FailsWhenTheBoxDoesNotCome) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalBoxWatcher boxes(QMessageBox::NoButton, 100ms);
        EXPECT_FALSE(boxes.WaitForBoxes(1));
      },
      "expected 1 message boxes to come and go, saw 0");
}

TEST(ModalBoxWatcherTest, FailsAndClosesTheBoxWhenItDoesNotGo) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalBoxWatcher boxes(QMessageBox::NoButton, 100ms);
        QMessageBox box(QMessageBox::Critical, "Stuck", "Will not close", QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setEnabled(false);  // the click does nothing
        box.exec();  // returns only because the watcher hides it
        EXPECT_FALSE(box.isVisible());
      },
      "did not close after its answer");
}

// Cancel is asked for on a box that has only Ok. The watcher has to report that and also end the
// box, or exec() would not return.
TEST(ModalBoxWatcherTest, FailsWhenTheChosenButtonIsNotThere) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalBoxWatcher boxes(QMessageBox::Cancel, 100ms);
        QMessageBox box(QMessageBox::Critical, "Error", "Only OK", QMessageBox::Ok);
        box.exec();
      },
      "has no button to press");
}
