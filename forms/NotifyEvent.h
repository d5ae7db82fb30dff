// TNotifyEvent: an event handler that is told which object raised the event (a form's
// OnCreate, a button's OnClick). Bound from the window description to a form's slot.
#pragma once
#include <QObject>
#include <functional>

namespace forms {

using TNotifyEvent = std::function<void(QObject* Sender)>;

}  // namespace forms
