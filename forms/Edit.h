// TEdit: a one-line edit. Text is what the user typed or the program set; the window
// description gives the initial text.
#pragma once
#include <QLineEdit>
#include <string>

namespace forms {

class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEdit(QWidget* parent = nullptr);

  std::string Text() const { return text().toStdString(); }
  void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
};

}  // namespace forms
