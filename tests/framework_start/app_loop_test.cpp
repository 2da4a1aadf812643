// The program object in this process: the event loop ends only through the
// exact exit's flag; a fatal error ends the run without saving anything.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "framework/app_main.h"
#include "framework/errhandle.h"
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
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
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
  ScriptedUi ui([](const std::string& what) { ADD_FAILURE() << what; });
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

}  // namespace
}  // namespace starttest
