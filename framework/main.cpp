// The program's entry point: the application frame for now.
#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

#include "platform/base/clock.h"

int main(int argc, char** argv) {
  // Test builds let a test's child processes share its clock.
  till::Clock::installFromEnvironment();
  QApplication app(argc, argv);
  QMainWindow frame;
  frame.setWindowTitle(QStringLiteral("Pelnor-ZORU"));
  frame.statusBar()->show();
  frame.resize(1024, 768);
  frame.show();
  return app.exec();
}
