// ConnectionView: what the window shows while a server connection is down. One box says
// so ("The connection to the database server was lost", with the server's reason), once
// a break; it blocks nothing, so the grids browse what they hold and their change checks
// go on, and it closes by itself when the connection is made again, after which the
// grids show what others wrote meanwhile. A post meanwhile fails with its own error box.
//   none -> shown [the data layer's lost] -> none [back, or the user closes it]
#pragma once

namespace forms {

class ConnectionView {
 public:
  static void Install();  // on the GUI thread, once the QApplication exists
  static void Uninstall();
};

}  // namespace forms
