// ModalBoxWatcher: reads and answers the QMessageBoxes that code under test shows, so a
// test can check them and never hangs on one. While a watcher lives, every message box
// that is shown is read (title, text, icon, buttons, modality), recorded, and answered by
// a real mouse click on the chosen button. A box that does not close after its answer is
// closed by force and fails the test; WaitForBoxes fails the test when the boxes a test
// expects do not come. Use, for code that shows a box and returns when it is closed:
//
//   forms::testing::ModalBoxWatcher boxes;            // answers with the default button
//   Application->HandleException(error);              // shows the box, returns once closed
//   ASSERT_EQ(boxes.Boxes().size(), 1u);
//   EXPECT_EQ(boxes.Boxes()[0].text, "Abc.");
//
// and, for a box that comes later from the event loop, `ASSERT_TRUE(boxes.WaitForBoxes(1))`.
// One watcher at a time; create it after the QApplication and on the GUI thread.
#pragma once
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace forms::testing {

struct ModalBox {
  std::string title;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QMessageBox::StandardButton> buttons;  // in the order the box shows them
  std::vector<std::string> buttonTexts;               // the same order
  Qt::WindowModality modality = Qt::NonModal;
  bool activeModal = false;  // it was the application's active modal widget while up
  QMessageBox::StandardButton pressed = QMessageBox::NoButton;
};

class ModalBoxWatcher : public QObject {
  Q_OBJECT
 public:
  // `answer` is pressed on each box; NoButton presses the box's default button, or its
  // escape button when it has no default, or its first one. `timeout` bounds how long a
  // box may stay up after its answer and how long WaitForBoxes waits.
  explicit ModalBoxWatcher(QMessageBox::StandardButton answer = QMessageBox::NoButton,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~ModalBoxWatcher() override;  // a box still up fails the test and is closed

  void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
  // Called with each box while it is up, before it is answered (extra checks, e.g. focus).
  void SetOnShown(std::function<void(QMessageBox*, const ModalBox&)> onShown) {
    onShown_ = std::move(onShown);
  }

  const std::vector<ModalBox>& Boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); }

  // Runs the event loop until `count` boxes in all have been shown and closed. On timeout
  // it fails the test (ADD_FAILURE) and returns false.
  bool WaitForBoxes(std::size_t count);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pending {
    QPointer<QMessageBox> box;
    std::chrono::steady_clock::time_point answeredAt;
    bool answered = false;
    bool failed = false;  // already reported: closed by force without a second report
  };
  void Answer(QMessageBox* box);
  void Check();
  QAbstractButton* ButtonToPress(QMessageBox* box) const;
  bool AnyUp() const;

  QMessageBox::StandardButton answer_;
  std::chrono::milliseconds timeout_;
  std::function<void(QMessageBox*, const ModalBox&)> onShown_;
  std::vector<ModalBox> boxes_;
  std::vector<Pending> pending_;
  QTimer poll_;
};

}  // namespace forms::testing
