// TChangeWatch: the timer by which a data set a control shows notices other writers.
// While its link is active it calls the data set's CheckForChanges (data/DataSet.h)
// every kIntervalMs, a few microseconds when nothing changed, so that another
// process's post shows within a second without the user doing anything. A tick is
// skipped while a box or a popup is up: the code that opened it acts on the current
// record once it closes, and that record must still be the one it asked about; and while
// a statement waits for a lock (LockWaitView): the data set is in the middle of a call.
// After each check the control polls what else it follows on the same tick (a grid: a
// new key sample for its scroll bar).
//   stopped -> ticking [Follow(true): the link became active]
//   ticking -> stopped [Follow(false): it became inactive, or its control goes]
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

namespace data {
class TDataLink;
}

namespace forms {

class TChangeWatch : public QObject {
 public:
  static constexpr int kIntervalMs = 250;

  explicit TChangeWatch(const data::TDataLink& link, std::function<void()> afterCheck = {});
  void Follow(bool active);

 private:
  void Tick();

  const data::TDataLink& link_;
  std::function<void()> afterCheck_;
  QTimer timer_;
};

}  // namespace forms
