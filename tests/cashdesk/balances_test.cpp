// The morning balances the day sheet finds or fills for a day, and the
// opening-balance reset, also when its workstation is killed part way.

#include <QProcessEnvironment>

#include <csignal>
#include <cstdlib>
#include <map>

#include "cashdesk/roll_forward.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashdesk::dayBalance;
using cashdesk::resetBalances;

class Balances : public JournalRun {
 protected:
  Date d(int m, int day) const { return testsupport::day(2026, m, day); }
  Row stk(int desk, const Date& date, const char* amount) {
    Value dv = date.isEmpty() ? Value::date(Date()) : Value::date(date);
    return {{"KASA", N(desk)}, {"DATA", dv}, {"KWOTA", M(amount)}};
  }
  // The optional flag names a field that is set to "T", such as KARTA or BANK; without it the
  // operation counts as cash.
  Row op(int desk, const Date& date, const char* amount, const char* strona, const char* flag = nullptr) {
    Row r{{"KASA", N(desk)}, {"DATA", Value::date(date)}, {"KWOTA", M(amount)}, {"STRONA", C(strona)}};
    if (flag) r.emplace_back(flag, C("T"));
    return r;
  }
};

TEST_F(Balances, TheDaySheetFindsOrFillsTheMorningOfADay) {
  struct Case {
    const char* what;
    Date day;
    const char* shown;
    Mornings added;  // rows the call stores beyond desk 4's three
  };
  // The gap case starts from 200.00 on 03.05 and adds that day's 40.00 WN, giving 240.00 on 03.06
  // and 03.07; the 5.00 by KARTA is left out. After the newest row, 240.00 holds on 03.11, the
  // 15.00 MA of that day makes 225.00 on 03.12, and the 1.00 by BANK on 03.12 changes nothing. A
  // day before the earliest row gets a single zero row and the days between stay unfilled.
  const std::vector<Case> cases = {
      {"a stored day", d(3, 5), "200.00", {}},
      {"a day before the earliest", d(2, 20), "0.00", {{"2026.02.20", "0.00"}}},
      {"a gap, from the nearest earlier day", d(3, 7),
       "240.00", {{"2026.03.06", "240.00"}, {"2026.03.07", "240.00"}}},
      {"after the newest, up to the day", d(3, 14), "225.00",
       {{"2026.03.11", "240.00"}, {"2026.03.12", "225.00"}, {"2026.03.13", "225.00"}, {"2026.03.14", "225.00"}}},
      {"after today, stored up to today only", d(3, 20), "225.00",
       {{"2026.03.11", "240.00"}, {"2026.03.12", "225.00"}, {"2026.03.13", "225.00"}, {"2026.03.14", "225.00"}}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs its own folder, because dayBalance stores rows that would change the next
    // case's starting point.
    ASSERT_NO_FATAL_FAILURE(freshDataFolder(++run));
    ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {stk(4, d(3, 1), "100.00"), stk(4, d(3, 5), "200.00"),
                                              stk(4, d(3, 10), "240.00"), stk(5, d(3, 1), "9.00")}));
    ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(4, d(3, 5), "40.00", "WN"), op(4, d(3, 5), "5.00", "WN", "KARTA"),
                                              op(4, d(3, 11), "15.00", "MA"), op(4, d(3, 12), "1.00", "WN", "BANK")}));
    openCashModule();
    const cashdesk::DayBalance b = dayBalance(4, c.day, kToday);
    EXPECT_EQ(b.amount.toString(), c.shown);
    EXPECT_TRUE(b.complete);
    Mornings expected{{"2026.03.01", "100.00"}, {"2026.03.05", "200.00"}, {"2026.03.10", "240.00"}};
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(mornings(4), expected);
    // Desk 5 has a row too, so filling desk 4 must neither use nor extend it.
    EXPECT_EQ(mornings(5), (Mornings{{"2026.03.01", "9.00"}}));
    // Asked again, the day is found as stored.
    EXPECT_EQ(dayBalance(4, c.day, kToday).amount.toString(), c.shown);
    EXPECT_EQ(mornings(4), expected);
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(Balances, ADeskWithoutRowsGetsTheDayOrTodayAtZero) {
  openCashModule();
  EXPECT_EQ(dayBalance(7, d(3, 2), kToday).amount.toString(), "0.00");
  EXPECT_EQ(mornings(7), (Mornings{{"2026.03.02", "0.00"}}));
  // 2 April lies after today, so the zero row is stored under today's date instead.
  EXPECT_EQ(dayBalance(8, d(4, 2), kToday).amount.toString(), "0.00");
  EXPECT_EQ(mornings(8), (Mornings{{"2026.03.14", "0.00"}})) << "nothing after today";
}

TEST_F(Balances, MoreThanTenThousandDaysAreNotCarried) {
  // The only row is 10001 days old, one day past the limit, so the result comes back incomplete
  // with a message and the table keeps its one row.
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {stk(4, kToday.addDays(-10001), "1.00")}));
  openCashModule();
  const cashdesk::DayBalance b = dayBalance(4, kToday, kToday);
  EXPECT_FALSE(b.complete);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Stan kasy wymaga weryfikacji");
  EXPECT_EQ(mornings(4).size(), 1u) << "nothing stored";
}

TEST_F(Balances, ALockedBalanceTableShowsTheFigureAndStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {stk(4, d(3, 12), "50.00")}));
  ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(4, d(3, 12), "5.00", "WN")}));
  openCashModule();
  QProcess other;
  // A separate process holds the lock, as another workstation would. Its LOCKED line has to be
  // read first; otherwise the calls below could run before the lock is taken.
  other.start(QString::fromUtf8(TILL_BIN_DIR "/tblworker"), {"lockfile", QString::fromStdString(table("STAN_KAS").string())});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(60000));
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  const int saved = tables::autoLockWaitMs();
  // The short wait makes both calls give up quickly; the old value is put back because the setting
  // is shared by the whole process.
  tables::setAutoLockWaitMs(150);
  const cashdesk::DayBalance b = dayBalance(4, kToday, kToday);
  EXPECT_FALSE(resetBalances(4, d(3, 13), dec("1"), kToday));
  tables::setAutoLockWaitMs(saved);
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  // 50.00 on 03.12 plus 5.00 WN gives 55.00: the figure is still worked out from the rows when it
  // can't be stored.
  EXPECT_EQ(b.amount.toString(), "55.00");
  EXPECT_EQ(mornings(4), (Mornings{{"2026.03.12", "50.00"}}));
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
}

TEST_F(Balances, TheResetRebuildsTheDeskFromTheDayGiven) {
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {stk(2, d(3, 1), "7.00"), stk(2, d(3, 13), "999.00"),
                                            stk(2, d(3, 14), "999.00"), stk(3, d(3, 13), "1.00")}));
  ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(2, d(3, 13), "50.00", "WN"), op(2, d(3, 13), "20.00", "MA"),
                                            op(2, d(3, 13), "70.00", "WN", "KARTA"), op(2, d(3, 14), "3.00", "WN")}));
  openCashModule();
  ASSERT_TRUE(resetBalances(2, d(3, 13), dec("100.00"), kToday));
  // From 100.00 on 03.13, adding 50.00 WN and taking off 20.00 MA gives 130.00 for 03.14; the
  // 70.00 by KARTA doesn't count. The row of 03.01, before the start day, is removed, and both
  // 999.00 amounts are replaced.
  EXPECT_EQ(mornings(2), (Mornings{{"2026.03.13", "100.00"}, {"2026.03.14", "130.00"}}));
  EXPECT_EQ(mornings(3), (Mornings{{"2026.03.13", "1.00"}}));
  ASSERT_TRUE(resetBalances(2, kToday, dec("5.5"), kToday));
  // Starting from today leaves one row; the 3.00 WN of today would only show tomorrow morning,
  // which isn't stored.
  EXPECT_EQ(mornings(2), (Mornings{{"2026.03.14", "5.50"}})) << "today's operations change no row";
  // A start day after today and desk 25 are both refused, and the existing row stays as it was.
  EXPECT_FALSE(resetBalances(2, kToday.addDays(1), dec("1"), kToday));
  EXPECT_FALSE(resetBalances(25, kToday, dec("1"), kToday));
  EXPECT_EQ(mornings(2), (Mornings{{"2026.03.14", "5.50"}}));
}

// A workstation for the crash test: resets desk 2 of TILL_RESET_DATA from
// 2026.03.10 to 100.00 and is killed right after write TILL_RESET_KILL.
TEST_F(Balances, ResetWorkstation) {
  const char* data = std::getenv("TILL_RESET_DATA");
  // In an ordinary run of all tests the variable is absent and this test steps aside.
  if (!data) GTEST_SKIP() << "run by the crash test only";
  // The fixture has already set up a data folder of its own, so its tables and databases are
  // closed before moving into the folder handed over by the crash test.
  tables::workAreas().closeAll();
  framework::closeDatabases();
  ASSERT_TRUE(box_->enter(data));
  openCashModule();
  const int killAt = std::atoi(std::getenv("TILL_RESET_KILL"));
  int writes = 0;
  cashdesk::setBalanceWriteObserver([&] {
    // SIGKILL can't be caught, so no destructor or flush runs and the files stay just as the last
    // write left them. With a kill point of 10 the count stops at 9 and the reset completes.
    if (++writes == killAt) std::raise(SIGKILL);
  });
  EXPECT_TRUE(resetBalances(2, d(3, 10), dec("100.00"), kToday));
  cashdesk::setBalanceWriteObserver({});
  std::printf("WRITES %d\n", writes);
}

TEST_F(Balances, AResetKilledAtAnyWriteLeavesEveryDayARowAndASecondRunFinishesIt) {
  // The 30.00 WN of 03.11 lifts 100.00 to 130.00 on 03.12, and the 10.00 MA of 03.12 lowers it to
  // 120.00 from 03.13 on.
  const Mornings done{{"2026.03.10", "100.00"}, {"2026.03.11", "100.00"}, {"2026.03.12", "130.00"},
                      {"2026.03.13", "120.00"}, {"2026.03.14", "120.00"}};
  // The uninterrupted run rewrites or appends five days and deletes four
  // rows: nine writes. Kill points 1..9 stop it there, 10 lets it finish.
  constexpr int kWrites = 9;
  for (int kill = 1; kill <= kWrites + 1; ++kill) {
    SCOPED_TRACE("killed at write " + std::to_string(kill));
    ASSERT_NO_FATAL_FAILURE(freshDataFolder(kill));
    // Desk 2 starts with six rows: two inside the reset range (03.12 and 03.14), and four to go,
    // namely 03.05, the doubled 03.08 and one without a date. Six less four leaves two, so three
    // more are appended to reach five days.
    ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {stk(2, d(3, 5), "50.00"), stk(2, d(3, 8), "60.00"),
                                              stk(2, d(3, 8), "61.00"), stk(2, Date(), "5.00"),
                                              stk(2, d(3, 12), "1.00"), stk(2, d(3, 14), "2.00"),
                                              stk(3, d(3, 12), "8.00")}));
    ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(2, d(3, 11), "30.00", "WN"), op(2, d(3, 12), "10.00", "MA")}));
    // Taken before the child starts, as the record of which days had a row.
    const Mornings before = mornings(2);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_RESET_DATA", QString::fromStdString(data_.string()));
    env.insert("TILL_RESET_KILL", QString::number(kill));
    p.setProcessEnvironment(env);
    // The reset runs in a process of its own, since the kill would otherwise end this test run
    // too.
    p.start(QString::fromUtf8(TILL_BIN_DIR "/test_cashdesk"), {"--gtest_filter=Balances.ResetWorkstation"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string out = p.readAllStandardOutput().toStdString();
    if (kill <= kWrites) {
      // Qt reports a process ended by a signal as CrashExit, which proves that the kill point was
      // really reached.
      EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    } else {
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
      EXPECT_NE(out.find("WRITES " + std::to_string(kWrites)), std::string::npos) << out;
    }

    const Mornings left = mornings(2);
    // Dates in yyyy.mm.dd form sort as text in calendar order. Here 03.12 and 03.14 had rows, and
    // each must still have at least one after the kill; the amount may be old or new, and doubles
    // are allowed at this stage.
    for (const auto& [day, amount] : before)
      if (day >= "2026.03.10" && day <= "2026.03.14") EXPECT_GE(left.count(day), 1u) << day;
    EXPECT_GE(left.count("2026.03.14"), 1u) << "today's row";
    EXPECT_EQ(mornings(3), (Mornings{{"2026.03.12", "8.00"}}));

    // The module is opened here only after the child has ended, so the second reset starts from
    // what the first one left on disk.
    openCashModule();
    ASSERT_TRUE(resetBalances(2, d(3, 10), dec("100.00"), kToday));
    EXPECT_EQ(mornings(2), done) << "a second run finishes it";
  }
}

}  // namespace
}  // namespace journaltest
