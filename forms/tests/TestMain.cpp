// The main of every forms test: the one application object (and with it the one
// QApplication) lives for the whole run, as it does in the program.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "data/RecordWindow.h"
#include "forms/Application.h"
#include "forms/tests/support/QtFrameCheck.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  data::RecordWindow::SetChecks(true);
  forms::TApplication application(argc, argv);
  forms::testing::InstallQtFrameCheck();
  return RUN_ALL_TESTS();
}
