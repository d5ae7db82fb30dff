// FramePlacement: puts a shown top-level window's frame (the window manager's decoration
// included) where and as large as its description says, moved onto the screen's
// available area where it would not fit there, and made no larger than that area (a
// window scaled beyond the screen keeps its title bar and the controls at its top left
// on the screen). The
// frame's size is known only once the window manager has framed the mapped window, and
// it may report that after the window's first events, so placing is a short watch:
//   Placing [Start: the frame taken as none] -> Placing [the frame known or changed:
//   the client is the target less the frame; again if, once the window has stayed put
//   for kQuiet, it is elsewhere] -> Done [the frame stayed at the target for kSettle; or
//   kMaxAttempts; or no frame within kWait: no window manager, the first placement stands]
// It never uses the widget's own idea of its frame, which lags behind the window's.
#pragma once
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QRect>

class QScreen;
class QWidget;

namespace forms {

class FramePlacement : public QObject {
  Q_OBJECT
 public:
  // `window` must be a shown top-level; the placement is its child and ends with it.
  FramePlacement(QWidget* window, const QRect& outer);

  // Where a frame of `outer` goes on `available`: no larger than the area, each
  // coordinate as designed where the frame fits on that axis, else moved onto the area.
  static QRect FitToArea(const QRect& outer, const QRect& available);

  bool Done() const { return !timer_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void Check();
  void Place(const QMargins& frame);
  void Finish();

  static constexpr int kTickMs = 20;
  static constexpr int kQuietMs = 150;    // unmoved this long: the window system has answered
  static constexpr int kSettleMs = 400;   // unmoved this long at the target: placed
  static constexpr int kWaitMs = 5000;    // no frame by then: there is no window manager
  static constexpr int kMaxAttempts = 6;  // a window manager may refuse a place

  QWidget* window_;
  QRect target_;
  QMargins placedWith_;
  bool framed_ = false;
  int attempts_ = 0;
  QBasicTimer timer_;
  QElapsedTimer sinceStart_;
  QElapsedTimer sinceMoved_;  // since the last placement or move or resize of the window
};

}  // namespace forms
