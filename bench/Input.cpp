/*
 * Delivers synthetic input and then drains the event loop, so a caller's clock also covers the
 * repaint. Keys and clicks enter at the top-level QWindow and Qt routes them; the wheel event goes
 * straight to its widget. ShowActive must come first, because windowHandle() is null until the
 * native window exists.
 */
#include "bench/Input.h"

#include "bench/QtWay.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <stdexcept>

namespace bench {

// Here, not in QtWay.cpp: the start-up child builds the Qt way's window without QTest.
void QtWay::Show() { ShowActive(*window_); }

void ShowActive(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("the window was not exposed");
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) throw std::runtime_error("the window did not become active");
  QApplication::processEvents();
}

void PressKey(QWidget& focus, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // Skipped when the widget already has the focus, so no focus events join a timed key.
  if (QApplication::focusWidget() != &focus) focus.setFocus(Qt::OtherFocusReason);
  QTest::keyClick(focus.window()->windowHandle(), key, modifiers);
  QApplication::processEvents();
}

void ClickWidget(QWidget& widget) {
  QWidget* window = widget.window();
  // The click is sent to the window, so the widget's centre is mapped into window coordinates.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    widget.mapTo(window, widget.rect().center()));
  QApplication::processEvents();
}

void TurnWheel(QWidget& widget, int delta) {
  const QPointF at = widget.rect().center();
  QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &event);
  QApplication::processEvents();
}

}  // namespace bench
