// FirstPaint: for the start-up children. Watches widgets (both grids' cells) and, once
// every one of them has painted, prints the moment (CLOCK_MONOTONIC, which the parent
// shares) as "painted_ns=N" and ends the process at once: start-up is what is measured,
// not the teardown.
#pragma once
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace bench {

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::vector<QWidget*> widgets) : waiting_(std::move(widgets)) {
    for (QWidget* widget : waiting_) widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    std::erase(waiting_, watched);
    // The paint runs once this filter returns; the zero timer fires after the whole
    // repaint (and the flush) is done.
    if (waiting_.empty()) QTimer::singleShot(0, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("painted_ns=%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        _exit(0);
      });
    return false;
  }

 private:
  std::vector<QWidget*> waiting_;
};

}  // namespace bench
