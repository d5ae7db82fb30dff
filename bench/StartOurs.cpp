// duogrid-bench-start-ours: the program as app/main.cpp starts it (the application,
// CreateForm, the message loop) on the alias file in DUOGRID_ENGINE_CONFIG, ending once
// both grids have painted (FirstPaint.h). Linked as the program is, with nothing of the
// benchmarks' libraries, so that it loads what the program loads.
#include <unistd.h>

#include "bench/FirstPaint.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "ui/Unit1.h"

namespace {

void Program() {
  forms::Application->Initialize();
  forms::Application->CreateForm(Form1);
  new bench::FirstPaint({Form1->dbGrdMain->viewport(), Form1->dbGrdChild->viewport()});
  forms::Application->Run();
}

}  // namespace

int main(int argc, char** argv) {
  alarm(60);  // a start that never paints ends here, not in the parent's wait
  return forms::RunProgram(argc, argv, Program);
}
