/*
 * Registers two callbacks with the data layer that share one box pointer: a loss opens a warning
 * over the main form, a reconnection closes it.
 */
#include "forms/ConnectionView.h"

#include <QMessageBox>
#include <QPointer>

#include "data/ConnectionHook.h"
#include "forms/Application.h"

namespace forms {

namespace {

// Goes null once the box is deleted, after closing or along with the main form that owns it.
QPointer<QMessageBox> box;

void Lost(const std::string& message) {
  if (box) return;  // once a break
  QWidget* parent = Application != nullptr ? Application->MainForm() : nullptr;
  const QString title = Application != nullptr ? QString::fromStdString(Application->Title()) : QString();
  box = new QMessageBox(QMessageBox::Warning, title, QString::fromStdString(TApplication::ErrorBoxText(message)),
                        QMessageBox::Ok, parent);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void Back() {
  if (box) box->close();
}

}  // namespace

void ConnectionView::Install() { data::SetConnectionHook({Lost, Back}); }

void ConnectionView::Uninstall() {
  // Unhooked first, so no later notice can open a box; deleting a null pointer does nothing.
  data::SetConnectionHook({});
  delete box;
}

}  // namespace forms
