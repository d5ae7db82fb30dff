// TButton: a push button whose OnClick runs on a mouse click and on Space, Enter or
// Return while it has the focus. An exception from OnClick goes to the application's
// exception handler; it never reaches Qt.
#pragma once
#include <QPushButton>
#include "forms/NotifyEvent.h"
#include <string>

namespace forms {

class TButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TButton(QWidget* parent = nullptr);

  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

  void Click();  // what a click does: runs OnClick; exceptions propagate to the caller

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TNotifyEvent onClick_;
};

}  // namespace forms
