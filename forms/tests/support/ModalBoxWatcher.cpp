/*
 * Catches each QMessageBox as it is shown, through an event filter on the application, and answers
 * it from a zero-delay timer. eventFilter queues the box in pending_, Answer copies what it shows
 * into boxes_ and clicks a button, and Check, run by a repeating timer, drops boxes that have
 * closed and hides those that outstay the timeout after their answer. All of this needs a running
 * event loop: the box's own, or the one WaitForBoxes spins.
 */
#include "ModalBoxWatcher.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWindow>
#include <algorithm>

namespace forms::testing {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
}

ModalBoxWatcher::ModalBoxWatcher(QMessageBox::StandardButton answer,
                                 std::chrono::milliseconds timeout)
    : answer_(answer), timeout_(timeout) {
  // A filter on qApp sees the events of all objects in the GUI thread, so the code under test need
  // not hand over its boxes.
  qApp->installEventFilter(this);
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, &ModalBoxWatcher::Check);
  poll_.start();
}

ModalBoxWatcher::~ModalBoxWatcher() {
  qApp->removeEventFilter(this);
  // box is a QPointer: one deleted in the meantime reads as null and is passed over.
  for (Pending& p : pending_) {
    if (p.box && p.box->isVisible()) {
      ADD_FAILURE() << "a message box is still up: " << p.box->text().toStdString();
      p.box->hide();  // ends its exec() whatever its buttons do
    }
  }
}

bool ModalBoxWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (auto* box = qobject_cast<QMessageBox*>(watched)) {
      // A box shown twice gets a second entry; Answer picks the one not yet answered.
      pending_.push_back({box, {}, false, false});
      // Answered from the box's own loop, once it runs.
      QTimer::singleShot(0, this, [this, guarded = QPointer<QMessageBox>(box)] {
        if (guarded) Answer(guarded);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

QAbstractButton* ModalBoxWatcher::ButtonToPress(QMessageBox* box) const {
  // A fixed answer has no fallback: button() gives null when the box lacks it, and Answer reports
  // that as a failure.
  if (answer_ != QMessageBox::NoButton) return box->button(answer_);
  if (box->defaultButton() != nullptr) return box->defaultButton();
  if (box->escapeButton() != nullptr) return box->escapeButton();
  return box->buttons().isEmpty() ? nullptr : box->buttons().first();
}

void ModalBoxWatcher::Answer(QMessageBox* box) {
  // By index: onShown_ or the click may show another box and grow pending_.
  std::size_t index = 0;
  while (index < pending_.size() && !(pending_[index].box == box && !pending_[index].answered))
    ++index;
  if (index == pending_.size()) return;
  ModalBox record;
  record.title = box->windowTitle().toStdString();
  record.text = box->text().toStdString();
  record.icon = box->icon();
  record.modality = box->windowModality();
  record.activeModal = QApplication::activeModalWidget() == box;
  QList<QAbstractButton*> buttons = box->buttons();
  // buttons() need not follow the layout, which varies with the platform's style, so the x
  // position on screen gives the order.
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  for (QAbstractButton* button : buttons) {
    record.buttons.push_back(box->standardButton(button));
    record.buttonTexts.push_back(button->text().toStdString());
  }
  // Runs before the button is chosen, so the callback can still change the choice with SetAnswer;
  // pressed is not filled in yet.
  if (onShown_) onShown_(box, record);
  QAbstractButton* button = ButtonToPress(box);
  record.pressed = button != nullptr ? box->standardButton(button) : QMessageBox::NoButton;
  // Recorded and marked before the click, because a handler of the click may show another box,
  // whose loop runs Answer and Check before this call returns.
  boxes_.push_back(record);
  pending_[index].answered = true;
  pending_[index].answeredAt = std::chrono::steady_clock::now();
  if (button == nullptr) {
    pending_[index].failed = true;
    ADD_FAILURE() << "the message box \"" << record.text << "\" has no button to press";
    return;  // Check closes it when the time is up
  }
  // A real click through the platform layer, as a user's would be.
  const QPoint centre = button->mapTo(box, button->rect().center());
  if (QWindow* window = box->windowHandle()) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
  } else {
    button->click();
  }
}

void ModalBoxWatcher::Check() {
  const auto now = std::chrono::steady_clock::now();
  for (Pending& p : pending_) {
    if (!p.box || !p.box->isVisible() || !p.answered) continue;
    if (now - p.answeredAt > timeout_) {
      if (!p.failed)
        ADD_FAILURE() << "the message box \"" << p.box->text().toStdString()
                      << "\" did not close after its answer";
      p.box->hide();
    }
  }
  // A box hidden just above goes in the same pass; an unanswered one stays for Answer to find.
  std::erase_if(pending_, [](const Pending& p) { return !p.box || (p.answered && !p.box->isVisible()); });
}

bool ModalBoxWatcher::AnyUp() const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [](const Pending& p) { return p.box && p.box->isVisible(); });
}

bool ModalBoxWatcher::WaitForBoxes(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  // The count alone is not enough: boxes_ grows before the click, so the last box may still be up.
  while (boxes_.size() < count || AnyUp()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "expected " << count << " message boxes to come and go, saw "
                    << boxes_.size() << (AnyUp() ? " (one is still up)" : "");
      return false;
    }
    QTest::qWait(static_cast<int>(kPollInterval.count()));
  }
  return true;
}

}  // namespace forms::testing
