// TPasswordEdit: a masked one-line edit for a password. Assistive technology sees a
// password text with a name and no text (AccessibleFactory): no character typed into it
// leaves the process through accessibility, neither as its text, nor in a change event,
// nor as a caret position (Qt's bridge tells of those only for what has a text interface).
#pragma once
#include <QLineEdit>

namespace forms {

class TPasswordEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TPasswordEdit(QWidget* parent = nullptr);
};

}  // namespace forms
