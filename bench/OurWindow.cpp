/*
 * Ties the global Form1 to a scope: created in the constructor, deleted in the destructor.
 */
#include "bench/OurWindow.h"

#include <QApplication>
#include <stdexcept>

#include "bench/Input.h"
#include "forms/Application.h"
#include "ui/Unit1.h"

namespace bench {

OurWindow::OurWindow(bool show) {
  forms::Application->CreateForm(Form1);
  if (Form1 == nullptr) throw std::runtime_error("Form1 was not created");
  form_ = Form1;
  if (show) Show();
}

void OurWindow::Show() { ShowActive(*form_); }

OurWindow::~OurWindow() {
  delete form_;
  // Cleared so the next constructor's null check cannot pass on a deleted form.
  Form1 = nullptr;
  QApplication::processEvents();
}

}  // namespace bench
