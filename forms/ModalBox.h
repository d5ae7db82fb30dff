// ExecModalBox: shows a message box modal to the whole application and, once it is
// closed, gives the activation and the focus straight back to the window and widget that
// had them (either may have gone meanwhile), rather than whenever the window system
// gets round to it: the code that showed the box carries on at once.
#pragma once

class QMessageBox;

namespace forms {

// The box's result, as QMessageBox::exec returns it.
int ExecModalBox(QMessageBox& box);

}  // namespace forms
