/*
 * Follow starts and stops a repeating timer whose ticks check the linked data set, then run the
 * control's callback if there is one.
 */
#include "forms/ChangeWatch.h"

#include <QApplication>
#include <utility>

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "forms/Application.h"
#include "forms/LockWaitView.h"

namespace forms {

TChangeWatch::TChangeWatch(const data::TDataLink& link, std::function<void()> afterCheck)
    : link_(link), afterCheck_(std::move(afterCheck)) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Guard([&] { Tick(); }); });
}

void TChangeWatch::Follow(bool active) {
  // A running timer is left alone: start() would begin its interval again and delay the next
  // check.
  if (!active) timer_.stop();
  else if (!timer_.isActive()) timer_.start();
}

void TChangeWatch::Tick() {
  if (!link_.Active() || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
      LockWaitView::Waiting())
    return;
  link_.DataSet()->CheckForChanges();
  if (afterCheck_) afterCheck_();
}

}  // namespace forms
