// The program object in this process: the event loop ends only through the
// exact exit's flag; a fatal error ends the run without saving anything.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include "framework/startup/main_program.h"
#include "framework/errors/error_handler.h"
#include "framework/startup/splash.h"
#include "platform/ui/scripted_ui.h"
#include "start_support.h"

namespace starttest {
namespace {

using till::framework::TillApp;
using till::framework::WayOut;
using till::ui::ScriptedUi;

class Loop : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    data_ = start_ / "dane";
    pointTo(data_);
  }
  void TearDown() override {
    till::framework::setEndHook({});
    fs::current_path(start_);
    StartTest::TearDown();
  }
  fs::path data_;
};

TEST_F(Loop, EndingEventProcessingElsewhereLeavesTheProgramInItsLoop) {
  ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  TillApp app(QString::fromStdString(start_.string()));
  bool stillRunning = false;
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    QTimer::singleShot(0, &app, [&]() {
      QCoreApplication::exit(0);  // some other code ends event processing
      QTimer::singleShot(0, &app, [&]() {
        stillRunning = true;
        app.koniec_pracy("PART");  // no such kind: no effect
        QTimer::singleShot(0, &app, [&]() { app.koniec_pracy("FULL"); });
      });
    });
  });
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(app.wayOut(), WayOut::ExactExit);
  EXPECT_TRUE(fs::exists(data_ / "SCR.MEM"));
}

TEST_F(Loop, AFatalErrorInTheLoopEndsTheRunWithoutSavingTheGeometry) {
  ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  TillApp app(QString::fromStdString(start_.string()));
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    till::framework::ErrorCall e;
    e.number = 4999;  // nothing the handler knows
    e.message = "Nieznany";
    e.procedure = "TEST";
    till::framework::P_ErrHandle(e);
  });
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.wayOut(), WayOut::Fatal);
  EXPECT_FALSE(fs::exists(data_ / "SCR.MEM"));
  bool reported = false;
  for (const auto& c : ui.calls()) reported = reported || c.title == "Uruchom program ponownie...";
  EXPECT_TRUE(reported);
}


TEST_F(Loop, AStartWithADatabaseShowsTheSplashAndTheOwnersCaptionOnASmallFrame) {
  for (const char* f : {"ZORU.DBC", "zoru.dcx", "ZORU.DCT"}) writeAll(data_ / f, "");
  writeAll(install_, "[owner]\nline_adr1 = Salon Przykładowy \nline_adr2 = ul. Testowa 1\nline_adr3 = 00-001 Miasto\n");
  writeMem(data_ / "SCR.MEM", {numVar("scr_h", 40), numVar("scr_w", 600), numVar("scr_t", 150), numVar("scr_l", 30)});
  ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  TillApp app(QString::fromStdString(start_.string()));
  bool splash = false;
  QString caption;
  QRect frame;
  int pads = 0;
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      splash = splash || (qobject_cast<till::framework::Starter*>(w) && w->isVisible());
    caption = app.frame()->windowTitle();
    frame = app.frame()->geometry();
    pads = static_cast<int>(app.frame()->menuBar()->actions().size());
    EXPECT_TRUE(app.frame()->isVisible());
    EXPECT_FALSE(app.frame()->close());  // the frame stays; the request is the plain exit
    QWidget* surface = app.frame()->findChild<QWidget*>("till_screen");
    EXPECT_EQ(surface->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(surface->font().pointSize(), 18);
    EXPECT_EQ(app.frame()->minimumSize(), QSize(450, 10));
  });
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(splash);
  EXPECT_EQ(caption, QStringLiteral("Pelnor-ZORU v.1.44p    Salon Przykładowy     ul. Testowa 1 00-001 Miasto"));
  EXPECT_EQ(frame, QRect(30, 150, 600, 40));  // a size within the limits stays
  EXPECT_EQ(pads, 3);
  EXPECT_TRUE(ui.calls().empty());  // no warning: the database is there
  EXPECT_EQ(app.wayOut(), WayOut::PlainExit);
}

}  // namespace
}  // namespace starttest
