// InstallAccessibleFactory: what assistive technology (AT-SPI through Qt's bridge) sees
// of our widgets where Qt's own view would mislead it: a grid is an accessible table
// (TDBGridAccessible), a password field tells nothing of what it holds (TPasswordEdit),
// and a form's window a frame named by its caption. Other widgets
// keep Qt's own. TApplication installs it once; a second call changes nothing.
#pragma once

namespace forms {

void InstallAccessibleFactory();

}  // namespace forms
