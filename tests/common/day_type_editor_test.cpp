// The day-type editor as the calendar opens it: its opening choices, the
// runs of days it writes (read back with an independent reader), the hours
// it refuses, and two workstations writing one month at once.

#include "common/day_type_editor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "siblings/shared_routines.h"
#include "tests/common/calendar_fixture.h"

namespace caltest {
namespace {

using till::calendar::DayTypeEditor;
namespace cal = till::calendar;

// Tests act on the editor through its widgets and then read DAY from the file, so what counts is
// what was stored, not what the window shows.
class Editor : public CalendarRun {
 protected:
  // Types into a masked hour field as a user does.
  static void typeHour(QLineEdit* field, const char* digits) {
    // Home puts the cursor at the first position; the mask supplies the colon, so "0730" becomes
    // 07:30.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, digits);
  }
  static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // DAY's days as "month.day kind from-to" for the rows of `type`/`code`.
  std::string stored(const char* type, int code, const std::string& filter) {
    // The filter is a Python expression that may use r (the record), d (the day) and k (the day's
    // kind). Days without a kind are left out, and months come in ascending order.
    return python("DAY", "for r in sorted(t,key=lambda r:int(r['MIESIAC'])):\n"
                         " if r['TYP_GRAF']=='" + std::string(type) + "' and int(r['KOD'])==" + std::to_string(code) +
                         ":\n"
                         "  for d in range(1,32):\n"
                         "   k=r['D_%02d'%d]\n"
                         "   if k and (" + filter + "): print('%d.%d %s %s-%s'%(int(r['MIESIAC']),d,k,r['OD_%02d'%d],r['DO_%02d'%d]))\n");
  }
};

TEST_F(Editor, OnASundayAHolidayOfOneDay) {
  DayTypeEditor e(day(2026, 3, 15), "F", 0);
  e.show();
  EXPECT_EQ(e.caption(), QString::fromUtf8("GRAFIK - firma: Auto Serwis ul. Polna 1 Opole"));
  EXPECT_EQ(e.dayLabel(), QString::fromUtf8("2026.03.15 - niedziela   "));
  EXPECT_EQ(e.kind(), 1);
  EXPECT_EQ(e.days(), 1);
  // Index 0 is Monday and 6 is Sunday; 15 March 2026 is a Sunday.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(e.weekday(i), i == 6) << i;
  EXPECT_FALSE(e.windowFlags() & Qt::WindowCloseButtonHint);
  click(e.saveButton());
  EXPECT_FALSE(e.isVisible());
  EXPECT_EQ(globals::integer("glob_kal"), 1);
  EXPECT_EQ(stored("F", 0, "d==15"), "3.15 S 00:00-00:00\n");
}

TEST_F(Editor, OnAWednesdayTheStoredHoursAndTheFollowingWednesdays) {
  // Makes March for employee 7 beforehand, so the editor finds stored hours to open with. April is
  // left for the save to make.
  ASSERT_TRUE(till::siblings::dod_kal_m(2026, 3, "P", 7));
  add("PRAC", {{"NUMER", N(7)}, {"IMIE", C("Jan")}, {"NAZWISKO", C("Kowal")}, {"STANOWISKO", C("doradca")}});
  DayTypeEditor e(day(2026, 3, 4), "P", 7);
  e.show();
  EXPECT_EQ(e.caption(), QString::fromUtf8("GRAFIK - pracownik: (7)   Jan  Kowal - doradca"));
  EXPECT_EQ(e.kind(), 3);
  // Thirty days from 4 March end on 2 April, so the Wednesdays are 4, 11, 18 and 25 March and 1
  // April. The filter below also prints days 3 to 5 of both months, to show that the neighbours
  // keep their hours.
  EXPECT_EQ(e.days(), 30);
  EXPECT_EQ(e.from(), "08:00");
  EXPECT_EQ(e.to(), "16:00");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(e.weekday(i), i == 2) << i;
  typeHour(e.fromField(), "0730");
  // 24:00 is accepted and stored as 23:59.
  typeHour(e.toField(), "2400");
  click(e.saveButton());
  EXPECT_FALSE(e.isVisible());
  // The employee's months are copies of the firm's: April made on the way.
  EXPECT_EQ(stored("P", 7, "d in (3,4,5) or r['OD_%02d'%d]=='07:30'"),
            "3.3 R 08:00-16:00\n3.4 R 07:30-23:59\n3.5 R 08:00-16:00\n3.11 R 07:30-23:59\n3.18 R 07:30-23:59\n"
            "3.25 R 07:30-23:59\n4.1 R 07:30-23:59\n4.3 R 08:00-16:00\n4.4 W 10:00-14:00\n4.5 S 00:00-00:00\n");
}

TEST_F(Editor, NinetyNineDaysOfEveryWeekdayAcrossTheMonths) {
  DayTypeEditor e(day(2026, 3, 4), "F", 0);
  e.show();
  click(e.kindButton(2));
  e.daysField()->setFocus();
  e.daysField()->selectAll();
  QTest::keyClicks(e.daysField(), "150");  // kept within 1 to 99
  // The third digit would make 150, above the limit, so it is not taken and 15 remains.
  EXPECT_EQ(e.days(), 15);
  e.daysField()->selectAll();
  QTest::keyClicks(e.daysField(), "99");
  // Wednesday is already ticked at opening, and a click would clear it, so just the unticked boxes
  // are clicked.
  for (int i = 0; i < 7; ++i)
    if (!e.weekday(i)) click(e.weekdayBox(i));
  click(e.saveButton());
  // The 00:00 start tells this run's days from the firm's ordinary W days, which carry hours such
  // as 10:00-14:00. The 99 days are 28 in March, 30 in April, 31 in May and 10 in June.
  const std::string w = stored("F", 0, "k=='W' and r['OD_%02d'%d]=='00:00'");
  EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 99);
  EXPECT_EQ(w.substr(0, w.find('\n')), "3.4 W 00:00-00:00");
  // The text ends in a line break, so the search starts before it to find where the last line
  // begins.
  EXPECT_EQ(w.substr(w.rfind('\n', w.size() - 2) + 1), "6.10 W 00:00-00:00\n");
  EXPECT_EQ(stored("F", 0, "d==3 and int(r['MIESIAC'])==3"), "3.3 R 08:00-16:00\n");
}

TEST_F(Editor, HoursClampedOrRefusedAndEscWritesNothing) {
  struct Case {
    const char *from, *to, *message, *want;
  } cases[] = {
      {"0000", "0000", nullptr, "3.4 R 00:00-00:01\n"},
      {"1000", "0800", "Godzina początkowa jest późniejsza od końcowej...", ""},
      {"2500", "0800", "Niepoprawna godzina...", ""},
      {"0800", "1275", "Niepoprawna godzina...", ""},
  };
  // Raised before each case, so the cases use employees 21 to 24 and none reads days another one
  // wrote.
  int code = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ++code;
    globals::setInt("glob_kal", 0);
    const size_t before = ui_.calls().size();
    const uint32_t rows = table("DAY").recCount();
    DayTypeEditor e(day(2026, 3, 4), "P", code);
    e.show();
    click(e.weekdayBox(2));  // no Wednesday: nothing but the 4th
    click(e.weekdayBox(2));
    // With a length of one day the run cannot go past the 4th, which is itself a Wednesday.
    e.daysField()->setValue(1);
    typeHour(e.fromField(), c.from);
    typeHour(e.toField(), c.to);
    click(e.saveButton());
    // A refusal shows exactly one message, keeps the window open, leaves glob_kal at 0 and adds no
    // month record.
    if (c.message) {
      ASSERT_EQ(ui_.calls().size(), before + 1);
      EXPECT_EQ(ui_.calls().back().text, pl(c.message));
      EXPECT_EQ(ui_.calls().back().title, pl("Nic z tego..."));
      EXPECT_TRUE(e.isVisible());
      EXPECT_EQ(globals::integer("glob_kal"), 0);
      EXPECT_EQ(table("DAY").recCount(), rows);
    } else {
      EXPECT_EQ(stored("P", code, "d==4"), c.want);
    }
  }
  globals::setInt("glob_kal", 0);
  const uint32_t rows = table("DAY").recCount();
  DayTypeEditor e(day(2026, 3, 4), "F", 0);
  e.show();
  QTest::keyClick(&e, Qt::Key_Escape);
  EXPECT_FALSE(e.isVisible());
  EXPECT_EQ(e.result(), QDialog::Rejected);
  EXPECT_EQ(table("DAY").recCount(), rows);
  EXPECT_EQ(globals::integer("glob_kal"), 0);
}

// ---- two workstations ----

// One workstation: opens DAY of TILL_DAY_TABLE, waits for a line, then
// writes every TILL_DAY_WEEKDAY (1 Monday) of 60 days from 2026.03.02 as
// TILL_DAY_KIND into the month records of employee TILL_DAY_CODE.
class DayWorkstation : public SiblingRun {};

// Runs in a child process started by the two-workstation test. An ordinary run has no
// TILL_DAY_TABLE and skips it.
TEST_F(DayWorkstation, Run) {
  const char* path = std::getenv("TILL_DAY_TABLE");
  if (!path) GTEST_SKIP() << "run by the two-workstation test only";
  ASSERT_TRUE(tables::workAreas().select(30));
  ASSERT_TRUE(tables::workAreas().use(path, tables::Access::Shared, "DAY"));
  // Both processes write the same records, so one may have to wait for the other's lock; two
  // minutes keeps a slow machine from failing the write.
  tables::setAutoLockWaitMs(120000);
  std::printf("READY\n");
  // Output to a pipe is buffered. Without the flush READY could stay here while the process waits
  // on its input.
  std::fflush(stdout);
  char line[16];
  // If the input ends without a line, nothing is written.
  if (!std::fgets(line, sizeof line, stdin)) return;
  cal::DayRun run;
  run.start = *Date::fromYmd(2026, 3, 2);
  run.type = "P";
  run.code = std::atoi(std::getenv("TILL_DAY_CODE"));
  run.kind = std::getenv("TILL_DAY_KIND")[0];
  run.from = "07:00", run.to = "15:00";
  run.days = 60;
  // The variable counts from 1 for Monday, the array from 0.
  run.weekdays[size_t(std::atoi(std::getenv("TILL_DAY_WEEKDAY")) - 1)] = true;
  EXPECT_TRUE(cal::writeDayRun(run));
}

TEST_F(Editor, TwoWorkstationsWritingOneMonthKeepBothRuns) {
  // First round: employee 9 has no month records, so both processes need March and April at once.
  // Second round: March exists for employee 10 and April is still missing.
  for (const bool withMonth : {false, true}) {
    SCOPED_TRACE(withMonth);
    const int code = withMonth ? 10 : 9;
    if (withMonth) ASSERT_TRUE(till::siblings::dod_kal_m(2026, 3, "P", code));
    // The children work on the file while this process has it closed; it is opened again once they
    // finish.
    closeTable("DAY");
    std::vector<QProcessEnvironment> envs;
    for (const auto& [kind, weekday] : {std::pair{"R", "1"}, std::pair{"W", "2"}}) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("TILL_DAY_TABLE", QString::fromStdString(paths_["DAY"]));
      env.insert("TILL_DAY_KIND", kind);
      env.insert("TILL_DAY_WEEKDAY", weekday);
      env.insert("TILL_DAY_CODE", QString::number(code));
      envs.push_back(env);
    }
    testsupport::runWorkstations(QString::fromUtf8(TILL_BIN_DIR "/test_common"), envs, "DayWorkstation.Run");
    open("DAY", 30);
    // March and April, once for the employee and once for the firm. A month created by both
    // processes would raise the count.
    EXPECT_EQ(python("DAY", "print(len([r for r in t if r['TYP_GRAF']=='P' and int(r['KOD'])==" + std::to_string(code) +
                                "]), len([r for r in t if r['TYP_GRAF']=='F']))"),
              "2 2\n");
    const std::string mondays = stored("P", code, "k=='R' and r['OD_%02d'%d]=='07:00'");
    // The W run was given 07:00-15:00 too, but days of that kind are stored with 00:00.
    const std::string tuesdays = stored("P", code, "k=='W' and r['OD_%02d'%d]=='00:00'");
    // The 60 days from Monday 2 March end on 30 April, which holds nine Mondays and nine Tuesdays.
    // A lower count means one process overwrote the other's days.
    EXPECT_EQ(std::count(mondays.begin(), mondays.end(), '\n'), 9) << mondays;
    EXPECT_EQ(std::count(tuesdays.begin(), tuesdays.end(), '\n'), 9) << tuesdays;
  }
}

}  // namespace
}  // namespace caltest
