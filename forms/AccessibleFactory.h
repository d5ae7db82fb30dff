// InstallAccessibleFactory: what assistive technology (AT-SPI through Qt's bridge) sees
// of our widgets where Qt's own view would mislead it: a grid is an accessible table
// (TDBGridAccessible), a password field tells nothing of what it holds (TPasswordEdit),
// and a form's window a frame named by its caption. Other widgets
// keep Qt's own. TApplication installs it once; a second call changes nothing.
// QuietTextChange runs a change of a box's text without telling of its text, caret or
// selection: Qt tells of those before it tells of a box taking the focus, and a screen
// reader that hears of the caret first takes the box as focused without saying so.
#pragma once
#include <functional>

class QWidget;

namespace forms {

void InstallAccessibleFactory();
void QuietTextChange(QWidget* box, const std::function<void()>& change);

}  // namespace forms
