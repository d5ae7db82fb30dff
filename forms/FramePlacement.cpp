#include "forms/FramePlacement.h"

#include <QEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "forms/Application.h"

namespace forms {

namespace {

// The start of a span of `length` designed at `start`, kept on [areaStart, areaEnd).
int Fit(int start, int length, int areaStart, int areaEnd) {
  if (start >= areaStart && start + length <= areaEnd) return start;
  return std::max(areaStart, std::min(start, areaEnd - length));
}

}  // namespace

FramePlacement::FramePlacement(QWidget* window, const QRect& outer) : QObject(window), window_(window) {
  const QScreen* screen = window->screen();
  target_ = screen != nullptr ? FitToArea(outer, screen->availableGeometry()) : outer;
  window->installEventFilter(this);
  sinceStart_.start();
  Place(QMargins());
  timer_.start(kTickMs, this);
}

QRect FramePlacement::FitToArea(const QRect& outer, const QRect& available) {
  const QSize size = outer.size().boundedTo(available.size());
  return QRect(Fit(outer.x(), size.width(), available.left(), available.left() + available.width()),
               Fit(outer.y(), size.height(), available.top(), available.top() + available.height()), size.width(),
               size.height());
}

bool FramePlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  if (moved) sinceMoved_.start();
  if (moved || event->type() == QEvent::WindowActivate) Guard([&] { Check(); });
  return false;
}

void FramePlacement::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) Guard([&] { Check(); });
}

void FramePlacement::Check() {
  if (Done()) return;
  QWindow* handle = window_->windowHandle();
  const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
  if (frame.isNull()) {
    if (sinceStart_.elapsed() > kWaitMs) Finish();
    return;
  }
  if (!framed_ || frame != placedWith_) {
    framed_ = true;
    Place(frame);  // the first placement took the frame as none, or the frame changed
    return;
  }
  // The answers to earlier placements may still be coming (under load, the window
  // manager's answer to the unframed first one after the framed one): judged only once
  // the window has stayed put for a while.
  if (sinceMoved_.elapsed() < kQuietMs) return;
  if (handle->frameGeometry() != target_) Place(frame);  // the window system put it elsewhere
  else if (sinceMoved_.elapsed() > kSettleMs) Finish();
}

// The client's geometry, set directly: QWidget::move would place the frame by the frame
// size the widget last heard of, which before the first report after framing is none.
void FramePlacement::Place(const QMargins& frame) {
  if (attempts_++ >= kMaxAttempts) {
    Finish();
    return;
  }
  placedWith_ = frame;
  sinceMoved_.start();
  window_->setGeometry(target_.marginsRemoved(frame));
}

void FramePlacement::Finish() {
  timer_.stop();
  window_->removeEventFilter(this);
}

}  // namespace forms
