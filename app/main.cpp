// The process entry: the application object, the main window, the message loop.
#include "forms/Application.h"
#include "ui/Unit1.h"

namespace {

void Program() {
  forms::Application->Initialize();
  forms::Application->CreateForm(Form1);
  forms::Application->Run();
}

}  // namespace

int main(int argc, char** argv) {
  return forms::RunProgram(argc, argv, Program);
}
