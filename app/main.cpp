// The program's entry point: the program object does the whole run, once
// each folder's windows are wired into the framework's slots.
#include <QApplication>

#include "app/wiring.h"
#include "framework/startup/main_program.h"
#include "platform/base/clock.h"

int main(int argc, char** argv) {
  // Test builds let a test's child processes share its clock.
  till::Clock::installFromEnvironment();
  QApplication app(argc, argv);
  till::app::wireAll();
  return till::framework::runTillApp();
}
