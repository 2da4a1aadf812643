// The program object in this process: the event loop ends only through the
// exact exit's flag; a fatal error ends the run without saving anything.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "framework/startup/main_program.h"
#include "framework/errors/error_handler.h"
#include "framework/startup/splash.h"
#include "platform/tables/table.h"
#include "platform/ui/qt_ui.h"
#include "platform/ui/scripted_ui.h"
#include "start_support.h"

namespace starttest {
namespace {

using till::framework::FrameWindow;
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

TEST_F(Loop, AnItemWhoseWindowIsNotHandedInAnswersWithTheStandByMessage) {
  // This program object has no cash module wired in: START stands by.
  for (const char* f : {"ZORU.DBC", "zoru.dcx", "ZORU.DCT"}) writeAll(data_ / f, "");
  ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  TillApp app(QString::fromStdString(start_.string()));
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    QTimer::singleShot(0, &app, [&]() {
      for (QAction* a : app.frame()->menuBar()->findChildren<QAction*>())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("1 - START - ZORU")) a->trigger();
      app.quitNow();
    });
  });
  EXPECT_EQ(app.run(), 0);
  ASSERT_EQ(ui.calls().size(), 1u);
  EXPECT_EQ(ui.calls()[0].title, pl("OPCJA CHWILOWO NIEDOSTĘPNA !!!"));
  EXPECT_EQ(app.wayOut(), WayOut::PlainExit);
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

// The start's notices (a problem of the installation file, a value of a
// settings file that was not taken) come once, in one timed box, and like
// the warning about the missing database it stands over the frame, which is
// visible and in its normal state from the common initialisation on. Each
// box is answered with Enter.
TEST_F(Loop, TheStartsNoticesAndTheDatabaseWarningStandOverTheVisibleFrame) {
  writeAll(install_, "[secrets]\ncredential_key = to-nie-klucz\n");
  writeMem(data_ / "STD.MEM", {textVar("std_ks5", "F"), textVar("obcy_wpis", "x")});
  till::tables::setDeletedHidden(false);  // the environment settings hide them again
  till::ui::QtUi qtUi;
  till::ui::ScopedInstall installed(qtUi);
  TillApp app(QString::fromStdString(start_.string()));
  struct Seen {
    QString title, text;
    bool overFrame = false;
  };
  std::vector<Seen> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || (!seen.empty() && seen.back().title == box->windowTitle())) return;
    FrameWindow* frame = app.frame();
    seen.push_back({box->windowTitle(), box->text(),
                    frame->isVisible() && frame->windowState() == Qt::WindowNoState && box->parentWidget() == frame});
    QTest::keyClick(box, Qt::Key_Return);
  });
  poll.start(20);
  bool statusBar = false;
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    statusBar = app.frame()->statusBar()->isVisible() && !app.frame()->clockText().isEmpty();
    app.quitNow();
  });
  EXPECT_EQ(app.run(), 0);
  poll.stop();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, QStringLiteral("Uwagi do ustawień programu"));
  EXPECT_TRUE(seen[0].text.contains(QStringLiteral("credential_key"))) << seen[0].text.toStdString();
  EXPECT_TRUE(seen[0].text.contains(QStringLiteral("STD.MEM: pominięto OBCY_WPIS"))) << seen[0].text.toStdString();
  EXPECT_EQ(seen[1].title, QStringLiteral("UWAGA"));
  for (const Seen& s : seen) EXPECT_TRUE(s.overFrame) << s.title.toStdString();
  EXPECT_TRUE(statusBar);
  EXPECT_TRUE(till::tables::deletedHidden());
}

// A settings file the start cannot read is reported under 1104, one it
// cannot write under 1105 (here: the process may write no file of any size).
TEST_F(Loop, ASettingsFileThatCannotBeReadOrWrittenEndsTheStartUnderItsOwnNumber) {
  struct Case {
    const char* name;
    bool damaged;  // else the file cannot be written
    const char* number;
  };
  for (const Case& c : {Case{"read", true, "1104"}, Case{"write", false, "1105"}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    fs::create_directories(data_);
    if (c.damaged) writeAll(data_ / "TAB_KUR.MEM", "to nie jest plik zmiennych");
    ScriptedUi ui(till::testsupport::failTest);
    till::ui::ScopedInstall installed(ui);
    TillApp app(QString::fromStdString(start_.string()));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (!c.damaged) {
      rlimit none = before;
      none.rlim_cur = 0;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    app.run();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(app.wayOut(), WayOut::Fatal);
    std::string fatal;
    for (const auto& call : ui.calls())
      if (call.title == "Uruchom program ponownie...") fatal = call.text;
    EXPECT_EQ(fatal.rfind(std::string("Error number: ") + c.number + "\r", 0), 0u) << fatal;
    EXPECT_NE(fatal.find("TAB_KUR.MEM"), std::string::npos) << fatal;
    till::framework::installErrorHandler();  // the fatal branch put the previous one back
    box_->freshGlobals();
    till::globals::setText("cur_dir", start_.string());
  }
}

}  // namespace
}  // namespace starttest
