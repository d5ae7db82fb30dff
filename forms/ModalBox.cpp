#include "forms/ModalBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace forms {

int ExecModalBox(QMessageBox& box) {
  box.setWindowModality(Qt::ApplicationModal);
  const QPointer<QWidget> window = QApplication::activeWindow();
  const QPointer<QWidget> focus = QApplication::focusWidget();
  const int result = box.exec();
  if (window) QApplication::setActiveWindow(window);
  // Coming back from another window: a grid does not take this for the focus leaving it.
  if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
  return result;
}

}  // namespace forms
