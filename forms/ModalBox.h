// ExecModalBox: shows a message box (or any dialog, such as the login dialog) modal to the
// whole application and, once it is
// closed, gives the activation and the focus straight back to the window and widget that
// had them (either may have gone meanwhile), rather than whenever the window system
// gets round to it: the code that showed the box carries on at once.
// While it is up the box cannot be lost: it is transient for the window it blocks (the
// active one, else the shown main form), so it stays above it; it offers no minimise
// button and comes back at once if it is minimised all the same; and a click on, or the
// activation of, a window it blocks activates the box (Qt relays that to a modal window).
#pragma once

class QDialog;

namespace forms {

// The box's result, as QDialog::exec returns it.
int ExecModalBox(QDialog& box);

}  // namespace forms
