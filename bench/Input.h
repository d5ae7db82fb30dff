// Input: the user's keys and clicks, delivered through the window as the window system
// would (to the focused widget), each followed by every event it caused, painting
// included: an action counts as done when the event loop has nothing left to do.
#pragma once
#include <Qt>

class QWidget;

namespace bench {

// A key pressed while `focus` has the focus, delivered through the window as the window
// system would, then every event it caused (painting included) handled.
void PressKey(QWidget& focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A left click in the middle of the widget, through its window; then the events it caused.
void ClickWidget(QWidget& widget);
// One notch of the wheel (delta: -120 down, 120 up) over the middle of `widget`; then
// the events it caused.
void TurnWheel(QWidget& widget, int delta);
// Shows a top-level window, waits until it is exposed and active.
void ShowActive(QWidget& window);

}  // namespace bench
