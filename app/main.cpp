// The program's entry point: the program object does the whole run, once
// each folder's windows are wired into the framework's slots. This program
// takes its time from the system and its answers from the user only: the
// test hooks live in the testable program alone.
#include <QApplication>

#include "app/wiring.h"
#include "framework/startup/main_program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  till::app::wireAll();
  return till::framework::runTillApp();
}
