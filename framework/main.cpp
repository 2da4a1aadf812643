// The program's entry point: the program object does the whole run.
#include <QApplication>

#include "framework/app_main.h"
#include "platform/base/clock.h"

int main(int argc, char** argv) {
  // Test builds let a test's child processes share its clock.
  till::Clock::installFromEnvironment();
  QApplication app(argc, argv);
  return till::framework::runTillApp();
}
