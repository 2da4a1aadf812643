// The testable program: the same program as till_app, which in addition
// takes its clock, watcher periods and installation files from the
// environment and, with TILL_TEST_UI_SCRIPT set, its answers from a script
// (logged to TILL_TEST_UI_LOG). Only tests start it.
#include <QApplication>

#include "app/testable/hooks.h"
#include "app/testable/script.h"
#include "app/wiring.h"
#include "framework/startup/main_program.h"

int main(int argc, char** argv) {
  // Before anything asks for the time.
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  till::testable::installHooks(env);
  QApplication app(argc, argv);
  till::app::wireAll();
  if (env.contains(QStringLiteral("TILL_TEST_UI_SCRIPT")))
    return till::testable::runScripted(env.value(QStringLiteral("TILL_TEST_UI_SCRIPT")),
                                       env.value(QStringLiteral("TILL_TEST_UI_LOG")));
  return till::framework::runTillApp();
}
