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

#if defined(__SANITIZE_ADDRESS__)
// In the sanitized build the program runs on a real display in the end-to-end tests,
// where Qt's session-bus connection leaves libdbus's buffers allocated at exit (1 KB,
// not ours to free). Leaks are checked in the layers' own test processes instead.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
  return forms::RunProgram(argc, argv, Program);
}
