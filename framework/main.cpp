// The program's entry point: the program object does the whole run; the
// windows of the folders built on the framework are handed to its menu here.
#include <QApplication>

#include "framework/app_main.h"
#include "platform/base/clock.h"
#include "settings/printer_list_window.h"

int main(int argc, char** argv) {
  // Test builds let a test's child processes share its clock.
  till::Clock::installFromEnvironment();
  QApplication app(argc, argv);
  till::framework::setMenuHandler(till::framework::MenuAction::UstawDruk, [] { till::printerlist::ustaw_druk(); });
  return till::framework::runTillApp();
}
