// The shared library's two ways out, in a running program: every table is
// closed, the loop really ends and nothing is saved; the file notice is
// answered with Enter on the real box before the program ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "framework/startup/library_exits.h"
#include "framework/startup/main_program.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/qt_ui.h"
#include "platform/ui/scripted_ui.h"
#include "start_support.h"

namespace starttest {
namespace {

using till::framework::TillApp;
using till::framework::WayOut;
using till::tables::workAreas;

class Exits : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    data_ = start_ / "dane";
    pointTo(data_);
    for (const char* f : {"ZORU.DBC", "zoru.dcx", "ZORU.DCT"}) writeAll(data_ / f, "");
    table_ = (root_ / "kasa.dbf").string();
    std::unique_ptr<till::tables::Table> t;
    ASSERT_TRUE(till::tables::Table::create(table_, {{"NR", 'N', 6}}, {}, &t).isOk());
    ASSERT_TRUE(t->close().isOk());
  }
  void TearDown() override {
    workAreas().closeAll();
    fs::current_path(start_);
    StartTest::TearDown();
  }
  // Opens the table exclusively in area 5 under KASA; false when it cannot.
  bool openTable() {
    workAreas().select(5);
    return workAreas().use(table_, till::tables::Access::Exclusive, "KASA").isOk();
  }
  bool tableOpen() const { return workAreas().byAlias("KASA") != nullptr; }
  fs::path data_;
  std::string table_;
};

TEST_F(Exits, QuitFunClosesEveryTableAndEndsTheLoopWithoutSaving) {
  till::ui::ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  TillApp app(QString::fromStdString(start_.string()));
  bool opened = false, closedAtOnce = false, ranOn = false;
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    QTimer::singleShot(0, &app, [&]() {
      opened = openTable();
      till::framework::QUIT_FUN();
      closedAtOnce = !tableOpen() && workAreas().current() == nullptr;
      // Had the loop gone on, this would run; the exact exit ends a loop too.
      QTimer::singleShot(0, &app, [&]() {
        ranOn = true;
        app.koniec_pracy("FULL");
      });
    });
  });
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closedAtOnce);
  EXPECT_FALSE(ranOn);
  EXPECT_EQ(app.wayOut(), WayOut::PlainExit);
  EXPECT_FALSE(fs::exists(data_ / "SCR.MEM"));
  EXPECT_TRUE(ui.calls().empty());
  // The file is free again: it opens exclusively.
  EXPECT_TRUE(openTable());
}

TEST_F(Exits, TheFileNoticeIsAnsweredWithEnterAndThenTheProgramEnds) {
  till::ui::QtUi qtUi;
  till::ui::ScopedInstall installed(qtUi);
  TillApp app(QString::fromStdString(start_.string()));
  struct Seen {
    QString title, text;
    bool tableStillOpen = false;
  };
  std::vector<Seen> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || !seen.empty()) return;
    seen.push_back({box->windowTitle(), box->text(), tableOpen()});
    QTest::keyClick(box, Qt::Key_Return);
  });
  bool opened = false;
  QObject::connect(&app, &TillApp::loopStarted, &app, [&]() {
    QTimer::singleShot(0, &app, [&]() {
      opened = openTable();
      poll.start(20);
      till::framework::bldbf(till::cp1250::fromUtf8("dane\\ZAŁĄCZ.DBF"));
    });
  });
  EXPECT_EQ(app.run(), 0);
  poll.stop();
  EXPECT_TRUE(opened);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, QStringLiteral("BRAK DOSTĘPU DO PLIKU: dane\\ZAŁĄCZ.DBF"));
  EXPECT_EQ(seen[0].text, QStringLiteral("Wciśnij ENTER a potem uruchom program ponownie..."));
  EXPECT_TRUE(seen[0].tableStillOpen);  // the tables close only once the user answered
  EXPECT_FALSE(tableOpen());
  EXPECT_EQ(app.wayOut(), WayOut::PlainExit);
  EXPECT_FALSE(fs::exists(data_ / "SCR.MEM"));
}

TEST_F(Exits, WithoutAProgramOnlyTheTablesAreClosed) {
  till::ui::ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  ASSERT_TRUE(openTable());
  till::framework::bldbf("KASA.DBF");
  EXPECT_FALSE(tableOpen());
  ASSERT_EQ(ui.calls().size(), 1u);
  EXPECT_EQ(ui.calls()[0].title, pl("BRAK DOSTĘPU DO PLIKU: ") + "KASA.DBF");
  EXPECT_EQ(ui.calls()[0].text, pl("Wciśnij ENTER a potem uruchom program ponownie..."));
  ASSERT_TRUE(openTable());
  till::framework::QUIT_FUN();
  EXPECT_FALSE(tableOpen());
  EXPECT_EQ(ui.calls().size(), 1u);
}

}  // namespace
}  // namespace starttest
