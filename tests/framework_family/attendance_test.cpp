/*
 * Checks the attendance register twice: first as plain logic, then through the Qt window built on
 * it. Each entry or exit runs a log-in callback, reads the logged user from the global settings
 * and the time from a shared clock, and adds a line to the day's list or puts a refusal in the
 * info field. The fixture supplies the callback and one known user, and the tests move the clock
 * by hand between actions. Timers are not waited for: the tests call their tick methods directly
 * and look at the recorded intervals and restart counts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "framework/settings/globals.h"
#include "framework/family/attendance.h"
#include "framework/family/attendance_window.h"
#include "platform/base/cp1250.h"
#include "platform/ui/window_rules.h"
#include "rest_fixture.h"

namespace {

using namespace resttest;
using till::framework::AttendanceLine;
using till::framework::AttendanceRegister;
using till::framework::AttendanceWindow;
using F = till::tables::FieldSpec;

// Sets the clock for the whole process, so it has to be called before the action whose time it
// should give.
void at(const char* t) { till::Clock::set(*till::DateTime::parse(t)); }

class Register : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    // The name widths, 12 and 25, are the ones the column-width test uses to build its longest
    // name.
    auto* kody = makeTable("KODY.DBF", {F{"KOD", 'C', 4}, F{"IMIE", 'C', 12}, F{"NAZWISKO", 'C', 25}}, "KODY", 44);
    addRow(*kody, {{"KOD", txt("AB")}, {"IMIE", txt("Anna")}, {"NAZWISKO", txt(pl("Bąk"))}});
    at("2023.03.14 08:00:00");
  }
  // The log-in the window runs: the user of `nextLogin`, or nobody.
  AttendanceRegister::LogIn logIn() {
    // The callback captures the fixture and not a copy of the name, so a test can change
    // `nextLogin` after the register has been built.
    return [this] {
      ++logIns;
      bool ok = nextLogin == "AB";
      // The code is padded to the four characters of the KOD column. A failed log-in clears all
      // three settings, so no earlier user remains in them.
      till::globals::setText("has_user", ok ? "AB  " : "");
      till::globals::setText("has_imie", ok ? "Anna" : "");
      till::globals::setText("has_nazwisko", ok ? pl("Bąk") : "");
    };
  }
  std::string nextLogin = "AB";
  int logIns = 0;
};

TEST_F(Register, RegistersAnEntryAndAnExitOfTheLoggedUserAndListsThem) {
  AttendanceRegister reg(logIn());
  ASSERT_TRUE(reg.open());
  EXPECT_EQ(reg.clockText(), "08:00:00");
  EXPECT_EQ(reg.dayLabel(), pl("Lista obecności w dniu: 2023.03.14"));
  EXPECT_TRUE(reg.list().empty());
  // Taken after opening, so restarts made by `open()` itself do not count towards the three
  // expected below.
  const int closeRestarts = reg.timers().autoClose.restarts;

  reg.entry();
  EXPECT_EQ(logIns, 1);
  at("2023.03.14 16:00:05");
  reg.exit();

  // An exit gets a line of its own with an empty entry time. It does not complete the line of the
  // entry before it.
  EXPECT_EQ(reg.list(), (std::vector<AttendanceLine>{{pl("Anna Bąk"), "08:00:00", ""}, {pl("Anna Bąk"), "", "16:00:05"}}));
  EXPECT_EQ(reg.info(), "");
  EXPECT_TRUE(reg.buttonsEnabled());
  EXPECT_EQ(reg.focus(), AttendanceRegister::Focus::Close);
  // restarted by the entry, and twice by the exit
  EXPECT_EQ(reg.timers().autoClose.restarts, closeRestarts + 3);
  EXPECT_EQ(reg.timers().autoClose.intervalMs, 100000);
  EXPECT_FALSE(reg.closed());
}

TEST_F(Register, AFailedLogInRecordsNothing) {
  AttendanceRegister reg(logIn());
  ASSERT_TRUE(reg.open());
  nextLogin = "";
  reg.entry();
  EXPECT_EQ(logIns, 1);
  EXPECT_TRUE(reg.list().empty());
  EXPECT_TRUE(till::framework::admin_opc().empty());
  EXPECT_TRUE(reg.buttonsEnabled());
}

TEST_F(Register, ARefusalStandsInTheInfoFieldUntilItsLongerTimerClearsIt) {
  AttendanceRegister reg(logIn());
  ASSERT_TRUE(reg.open());
  EXPECT_EQ(reg.timers().info.intervalMs, 2000);
  // No entry exists yet, so the exit is refused. The refusal lengthens the info timer from 2000 to
  // 5000 ms to leave time for reading it, and the tick that clears the text restores 2000.
  reg.exit();
  EXPECT_EQ(reg.info(), pl("Żeby WYJŚĆ należy najpierw WEJŚĆ"));
  EXPECT_EQ(reg.timers().info.intervalMs, 5000);
  reg.tickInfo();
  EXPECT_EQ(reg.info(), "");
  EXPECT_EQ(reg.timers().info.intervalMs, 2000);
}

TEST_F(Register, TheAutoCloseTickClosesTheWindowAndStopsItsTimers) {
  AttendanceRegister reg(logIn());
  ASSERT_TRUE(reg.open());
  reg.tickAutoClose();
  EXPECT_TRUE(reg.closed());
  // Intervals are not negative, so a sum of 0 means that all three timers are stopped.
  EXPECT_EQ(reg.timers().clock.intervalMs + reg.timers().list.intervalMs + reg.timers().autoClose.intervalMs, 0);
  reg.entry();  // a closed register takes nothing
  EXPECT_EQ(logIns, 0);
}

TEST_F(Register, ARegisterWhoseTableCannotBeOpenedSaysSoAndDoesNotOpen) {
  // The folder does not exist, and it is set before `open()`, which looks for the table there.
  till::globals::setText("sys_dir", "Q:\\NIEMA\\");
  AttendanceRegister reg(logIn());
  EXPECT_FALSE(reg.open());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("OBECNOSC.DBF"), std::string::npos);
}

TEST_F(Register, TheWindowShowsTheRecordsItsButtonsRegister) {
  // Qt needs an application object before the first widget is created.
  till::testsupport::ensureApp("test_framework_family");

  till::globals::setInt("std_bcol", 230 + 230 * 256 + 230 * 65536);
  AttendanceWindow w(logIn());
  ASSERT_TRUE(w.start());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Rejestr czasu pracy"));
  w.findChild<QPushButton*>(AttendanceWindow::kEntryName)->click();
  // Only 30 seconds after the entry, so the exit is refused by the one-minute rule. The list keeps
  // its single row and the reason appears in the info field.
  at("2023.03.14 08:00:30");
  w.findChild<QPushButton*>(AttendanceWindow::kExitName)->click();

  QTableWidget* list = w.listWidget();
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->item(0, 0)->text(), QString::fromUtf8("Anna Bąk"));
  EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("08:00:00"));
  EXPECT_GE(list->columnWidth(0), 350);  // the width asked for, or what its longest name needs
  EXPECT_EQ(w.findChild<QLineEdit*>(AttendanceWindow::kInfoName)->text(),
            QString::fromUtf8("Pomiędzy zapisami tego samego użytkownika musi upłynąć co najmniej jedna minuta"));

  // Eight hours after the entry the same exit is accepted and becomes the second row, with its
  // time in the third column.
  at("2023.03.14 16:00:00");
  w.exit();
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->item(1, 2)->text(), QStringLiteral("16:00:00"));
  w.closeRegister();
  EXPECT_TRUE(w.logic().closed());
}

TEST_F(Register, EveryCellOfTheListHoldsTheLongestNameAndTimes) {
  till::testsupport::ensureApp("test_framework_family");
  AttendanceWindow w(logIn());
  // The window is never started here, so the list and its column widths have to be in place once
  // the constructor is done.
  auto* list = w.findChild<QTableWidget*>(AttendanceWindow::kListName);
  ASSERT_NE(list, nullptr);
  const QString longest[] = {till::ui::widestText(12) + QLatin1Char(' ') + till::ui::widestText(25),
                             QStringLiteral("23:59:58"), QStringLiteral("00:00:00")};
  list->setRowCount(1);
  const QFontMetrics fm(list->font());
  for (int c = 0; c < 3; ++c) {
    list->setItem(0, c, new QTableWidgetItem(longest[c]));
    // Compares the width of the text in the list's own font with the room inside the cell, which
    // can be less than the column width.
    EXPECT_LE(fm.horizontalAdvance(longest[c]), till::ui::cellTextRoom(list, c)) << c;
  }
}

TEST_F(Register, AShownWindowClosesItselfWhenItsAutoCloseTimerFires) {
  till::testsupport::ensureApp("test_framework_family");

  AttendanceWindow w(logIn());
  ASSERT_TRUE(w.start());
  // The window has to be shown first, otherwise the later check that it is no longer visible would
  // pass without proving anything.
  w.show();
  w.entry();
  ASSERT_TRUE(w.isVisible());
  // Stands in for the timer firing, which would otherwise take 100 seconds. Both the window and
  // the register behind it have to end up closed.
  w.autoClose();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.logic().closed());
}

}  // namespace
