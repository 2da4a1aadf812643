// The journal writer: what one cash operation stores, when it writes
// nothing, and several workstations writing into one journal at once, with
// and without the journal's index, read back by an independent reader.

#include "cashdesk/journal_writer.h"

#include <QProcessEnvironment>

#include <cstdlib>
#include <set>

#include "cashdesk/journal.h"
#include "platform/base/clock.h"
#include "siblings/counters.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashdesk::rob_op_kas;

// The base of the single-operation tests: JournalRun's database with one desk's counters, a few
// exchange rates and the globals whose values the stored rows must show.
class Writer : public JournalRun {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    if (HasFatalFailure()) return;
    // The row holds the last numbers given out, so desk 3's next KW is 42 and its next KP is 10.
    // Desks without a row here, such as 1, 5 and 6, are expected to start at 1.
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {{{"KASA", N(3)}, {"NUM_KW", N(41)}, {"NUM_KP", N(9)}}}));
    // Only the middle EUR row may be used for an operation of 14 March: 1 March is older and 16
    // March lies beyond tomorrow. So 100.00 EUR gives 432.15, where the last EUR row would give
    // 999.99. USD has no row at all, for the case without a rate.
    ASSERT_NO_FATAL_FAILURE(rows("TAB_KUR", {{{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 1)}, {"KURS_SR", M("4.1000")}},
                                             {{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 14)}, {"KURS_SR", M("4.3215")}},
                                             {{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 16)}, {"KURS_SR", M("9.9999")}},
                                             {{"WALUTA", C("GBP")}, {"DATA", D(2026, 3, 14)}, {"KURS_SR", M("5.0000")}}}));
    openCashModule();
    g::setText("kas_5", "EUR");
    g::setText("kas_6", "USD");
    g::setText("tkb_cent_dop", "AB");
    // These three come back in BANK_NR, BANK_DT and BANK_NE, and only in rows flagged BANK;
    // elsewhere BANK_NR must stay 0.
    g::setInt("glob_b_nr", 7);
    g::setDate("glob_b_dt", testsupport::day(2026, 3, 10));
    g::setInt("glob_b_ne", 12);
    g::setInt("std_ikp", 2);
  }
};

struct Case {
  const char* what;
  int desk;
  const char* kind;
  const char* amount;
  int way;
  // expected
  const char* kwota;
  // WN for money coming in (KP, RZ), MA for money going out (KW). The stored amount carries no
  // sign, so this field alone tells the direction.
  const char* strona;
  // 0 means that no number is drawn, as for desk 0 and for RZ.
  int64_t numer;
  std::set<std::string> flags;  // the flag fields holding "T"
  const char* waluta;
  const char* kwotaPln;
};

TEST_F(Writer, EachKindOfOperationStoresItsRow) {
  const std::vector<Case> cases = {
      {"KW of desk 3", 3, "KW", "-150.00", 1, "150.00", "MA", 42, {}, "PLN", "150.00"},
      {"KP of desk 3 draws its own series", 3, "KP", "20.5", 1, "20.50", "WN", 10, {}, "PLN", "20.50"},
      {"KP of desk 0 is a bank line", 0, "KP", "80.00", 1, "80.00", "WN", 0, {"BANK"}, "PLN", "80.00"},
      {"RZ of desk 2", 2, "RZ", "35.00", 1, "35.00", "WN", 0, {"ROZ_ZAL"}, "PLN", "35.00"},
      {"RZ of desk 0 is no bank line", 0, "RZ", "5.00", 1, "5.00", "WN", 0, {"ROZ_ZAL"}, "PLN", "5.00"},
      {"card on desk 1", 1, "KP", "60.00", cashdesk::kPaidByCard, "60.00", "WN", 1, {"KARTA"}, "PLN", "60.00"},
      {"card on desk 0 stays a bank line", 0, "KW", "1.00", cashdesk::kPaidByCard, "1.00", "MA", 0, {"BANK"}, "PLN",
       "1.00"},
      {"EUR at the newest rate up to tomorrow", 5, "KP", "100.00", 1, "100.00", "WN", 1, {}, "EUR", "432.15"},
      {"a currency without a rate", 6, "KW", "100.00", 1, "100.00", "MA", 1, {}, "USD", "0.00"},
  };
  // All cases write into one database, so counters carry over from case to case. Each numbered
  // desk and kind occurs once in the list; a second KW of desk 3 would have to expect 43.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(rob_op_kas("P", "Z", 45, kToday, c.desk, 2, c.kind, dec(c.amount), "Jan Kowalski", "zaliczka", c.way,
                           false, 1, "234-0045-000000", "KAT1", "KAT2"));
    const std::vector<StoredRow> all = journal();
    ASSERT_FALSE(all.empty());
    // The journal is read again from the file after each write, and its last row is taken as the
    // one just written.
    const StoredRow& r = all.back();
    EXPECT_EQ(r.number("KASA"), std::to_string(c.desk));
    EXPECT_EQ(r.number("KWOTA"), c.kwota);
    EXPECT_EQ(r.text("STRONA"), c.strona);
    EXPECT_EQ(r.number("NUMER"), std::to_string(c.numer));
    EXPECT_EQ(r.text("WALUTA"), c.waluta);
    EXPECT_EQ(r.number("KWOTA_PLN"), c.kwotaPln);
    // Every flag is checked in every case, so one set by mistake fails too. An unset flag is a
    // blank of one character, not an empty text.
    for (const char* flag : {"KARTA", "BANK", "ROZ_ZAL", "KOMPENS", "CESJA", "STAT_PRO"})
      EXPECT_EQ(r.text(flag), c.flags.count(flag) ? "T" : " ") << flag;
    EXPECT_EQ(r.text("KARTA_TYP"), c.flags.count("KARTA") ? "1" : " ");
    if (c.flags.count("BANK")) {
      EXPECT_EQ(r.number("BANK_NR"), "7");
      EXPECT_EQ(r.date("BANK_DT"), testsupport::day(2026, 3, 10));
      EXPECT_EQ(r.number("BANK_NE"), "12");
    } else {
      EXPECT_EQ(r.number("BANK_NR"), "0");
    }
    EXPECT_EQ(r.text("TYP_KTR"), "P");
    EXPECT_EQ(r.text("TYP_PRAC"), "Z");
    EXPECT_EQ(r.number("KONTRAHENT"), "45");
    EXPECT_EQ(r.number("ODDZIAL"), "2");
    EXPECT_EQ(r.date("DATA"), kToday);
    EXPECT_EQ(r.text("SYSTEM"), "KAS");
    EXPECT_EQ(r.number("REKORD"), "0");
    // Texts come back padded to the width of their field: three characters here, seven for KAT_1.
    EXPECT_EQ(r.text("OPIS_DOD"), "AB ");
    EXPECT_EQ(r.text("USER"), "ADAM");
    EXPECT_EQ(r.text("KONTO"), "234-0045-000000");
    EXPECT_EQ(r.text("KAT_1"), "KAT1   ");
    // The type is asserted first because this field is read directly, without the type check that
    // the StoredRow helpers make. The equality with the clock needs the run's clock to stand still
    // between the write and this line.
    ASSERT_EQ(r.f.at("TIME_REJ").type(), ValueType::DateTime);
    EXPECT_EQ(r.f.at("TIME_REJ").asDateTime(), Clock::now());
  }
  EXPECT_EQ(journal().size(), cases.size());
  EXPECT_TRUE(printed_.empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(Writer, ADebitNoteIsMarkedAndTextsAreCutToTheirFields) {
  const std::string name(250, 'N'), opis(150, 'o');
  // 250, 150 and 18 characters go in; 200, 100 and 15 must be stored. The digits of the account
  // also show that it is the beginning that is kept.
  ASSERT_TRUE(rob_op_kas("X", "", 0, kToday, 3, 0, "KP", dec("10"), name, opis, 1, false, cashdesk::kDebitNote,
                         "123456789012345678", "", ""));
  const StoredRow r = journal().back();
  EXPECT_EQ(r.text("NAZWA_KTR"), std::string(200, 'N'));
  EXPECT_EQ(r.text("OPIS"), std::string(100, 'o'));
  EXPECT_EQ(r.text("KONTO"), "123456789012345");
  EXPECT_EQ(r.text("STAT_PRO"), "T");
}

TEST_F(Writer, ARefusedOrImpossibleRowWritesNothing) {
  struct Bad {
    const char* what;
    int desk;
    const char* kind;
    const char* amount;
    // Passed as the contractor's code, the value stored in KONTRAHENT.
    int64_t code;
  };
  for (const Bad& b : std::vector<Bad>{{"an unknown kind", 3, "KX", "1", 1},
                                       {"a desk above 24", 25, "KP", "1", 1},
                                       {"a negative desk", -1, "KP", "1", 1},
                                       {"an amount no field holds", 3, "KP", "12345678901234567", 1},
                                       {"a code no field holds", 3, "KP", "1", 1234567}}) {
    SCOPED_TRACE(b.what);
    // An area picked before each call, so that a refusal which leaves another one selected is
    // noticed.
    tables::workAreas().select(framework::area::kFakt);
    // A printout is asked for, which gives the check for no printouts below its meaning.
    EXPECT_FALSE(rob_op_kas("O", "", b.code, kToday, b.desk, 0, b.kind, dec(b.amount), "x", "y", 1, true, 1, "", "",
                            ""));
    EXPECT_EQ(tables::workAreas().selected(), framework::area::kFakt) << "the selection is put back";
  }
  // Deleted rows are counted as well: a row appended and then marked deleted would still fail
  // here.
  EXPECT_TRUE(journal(true).empty());
  EXPECT_TRUE(printed_.empty());
  EXPECT_TRUE(messages().empty());
  // Three of the refused rows are for desk 3, so a number drawn before the refusal would leave a
  // counter moved on and a gap in the series.
  EXPECT_EQ(storedRows(table("NUM_PAR")).at(0).number("NUM_KP"), "9") << "no number drawn for a refused row";
}

TEST_F(Writer, ACounterHeldByAnotherWorkstationWritesNothing) {
  QProcess other;
  // Row 1 is desk 3's counter, the only row seeded in NUM_PAR.
  ASSERT_NO_FATAL_FAILURE(holdRowElsewhere(other, table("NUM_PAR"), 1));
  const int saved = tables::autoLockWaitMs();
  // A short wait makes the refusal come quickly. The old value is put back before the second call,
  // and the check in between is an EXPECT so that its failure does not skip that step.
  tables::setAutoLockWaitMs(150);
  EXPECT_FALSE(rob_op_kas("O", "", 1, kToday, 3, 0, "KW", dec("5"), "x", "y", 1, true, 1, "", "", ""));
  tables::setAutoLockWaitMs(saved);
  EXPECT_TRUE(journal(true).empty());
  EXPECT_TRUE(printed_.empty());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  // The end of its input lets the other process finish, and with it goes the lock. The wait must
  // come before the retry, or the row could still be held.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  ASSERT_TRUE(rob_op_kas("O", "", 1, kToday, 3, 0, "KW", dec("5"), "x", "y", 1, false, 1, "", "", ""));
  // 41 + 1: the failed attempt used up no number.
  EXPECT_EQ(journal().back().number("NUMER"), "42");
}

TEST_F(Writer, APrintedOperationPrintsItsVoucherOnceOnTheVoucherSlot) {
  ASSERT_TRUE(rob_op_kas("O", "", 123, kToday, 3, 0, "KW", dec("-150"), "Jan Kowalski", "zwrot", 1, true, 1, "", "",
                         ""));
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].layout, "kpw_dri");
  EXPECT_EQ(printed_[0].slot, cashdesk::kVoucherSlot);
  EXPECT_EQ(printed_[0].value("kpkw").asText(), "KW");
  // The number is right-aligned in ten characters.
  EXPECT_EQ(printed_[0].value("k_numer").asText(), "        42");
  // Unlike a refusal, a written operation leaves the journal's area selected, standing on the new
  // row.
  EXPECT_EQ(tables::workAreas().selected(), framework::area::kOpk);
  EXPECT_EQ(tables::workAreas().current()->recno(), 1u);
  // An RZ of a desk prints too when asked; a desk-0 row never does.
  ASSERT_TRUE(rob_op_kas("P", "Z", 5, kToday, 3, 0, "RZ", dec("1"), "x", "y", 1, true, 1, "", "", ""));
  ASSERT_TRUE(rob_op_kas("O", "", 5, kToday, 0, 0, "KP", dec("1"), "x", "y", 1, true, 1, "", "", ""));
  // Two in all, the KW and the RZ; the desk-0 KP added none.
  EXPECT_EQ(printed_.size(), 2u);
}

// ---- several workstations at once ----

// One workstation: opens the cash module's tables of the data folder in
// TILL_JOURNAL_DATA, waits for a line on its input, then writes
// TILL_JOURNAL_COUNT operations of desk TILL_JOURNAL_DESK, alternately KP
// and KW, printing "W" or "F" for each.
TEST_F(Writer, Workstation) {
  const char* data = std::getenv("TILL_JOURNAL_DATA");
  if (!data) GTEST_SKIP() << "run by the multi-process tests only";
  // SetUp has already opened this process's own tables in the same areas; they must be closed
  // before those of the shared folder take their place.
  tables::workAreas().closeAll();
  framework::closeDatabases();
  ASSERT_NO_FATAL_FAILURE(openCashModuleOf(data));
  // Stations are meant to queue for a locked row, not give up, since the parent expects a "W" for
  // every operation.
  tables::setAutoLockWaitMs(120000);
  std::printf("READY\n");
  // Output to a pipe is buffered, so without the flush READY could stay here while both sides wait
  // for each other.
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return;
  const int desk = std::atoi(std::getenv("TILL_JOURNAL_DESK"));
  const int count = std::atoi(std::getenv("TILL_JOURNAL_COUNT"));
  const std::string who = std::getenv("TILL_JOURNAL_WHO");
  for (int i = 0; i < count; ++i) {
    const bool in = i % 2 == 0;
    // The station's name and the loop index make each row's name unique, such as "S2-7"; the
    // parent finds lost or doubled rows by it.
    const bool ok = rob_op_kas("O", "", i + 1, kToday, desk, 0, in ? "KP" : "KW", dec("12.34"), who + "-" + std::to_string(i),
                               "opis", 1, false, 1, "", "", "");
    std::printf(ok ? "W\n" : "F\n");
  }
  std::fflush(stdout);
}

// The parameter tells whether the journal keeps its index (true) or is made again without one
// (false). Writer's seeded counters are not part of this fixture.
class Workstations : public JournalRun, public ::testing::WithParamInterface<bool> {
 protected:
  // Starts n processes of the test program on this run's data folder, each running only
  // Writer.Workstation, and returns their "W" and "F" answers. Other lines, such as the test
  // framework's own output, are dropped.
  std::vector<std::string> run(int n, int desk, int count) {
    std::vector<QProcessEnvironment> envs;
    for (int i = 0; i < n; ++i) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("TILL_JOURNAL_DATA", QString::fromStdString(data_.string()));
      env.insert("TILL_JOURNAL_DESK", QString::number(desk));
      env.insert("TILL_JOURNAL_COUNT", QString::number(count));
      env.insert("TILL_JOURNAL_WHO", QString("S%1").arg(i));
      envs.push_back(env);
    }
    std::vector<std::string> out;
    for (const QList<QByteArray>& lines :
         testsupport::runWorkstations(QString::fromUtf8(TILL_BIN_DIR "/test_cashdesk"), envs, "Writer.Workstation"))
      for (const QByteArray& l : lines)
        if (l == "W" || l == "F") out.push_back(l.toStdString());
    return out;
  }
};

TEST_P(Workstations, WritingAtOnceLosesNoRowAndRepeatsNoNumber) {
  if (!GetParam()) {
    // Done before any station starts, because the table is created anew on disk.
    ASSERT_NO_FATAL_FAILURE(dropIndexOf("OPER_KAS"));
  }
  constexpr int kStations = 4, kEach = 20;
  const std::vector<std::string> answers = run(kStations, 4, kEach);
  // A station that stopped early or never started shows here as missing answers.
  ASSERT_EQ(answers.size(), size_t(kStations * kEach));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "W"), kStations * kEach);

  const std::vector<StoredRow> all = journal(true);
  ASSERT_EQ(all.size(), size_t(kStations * kEach));
  // Sets drop repeats, so a number given twice makes its set smaller than the 40 rows of each kind
  // (4 stations, 10 of each). With numbers counted from 1, 40 different ones whose largest is 40
  // leave no gap.
  std::set<int64_t> kp, kw;
  std::set<std::string> names;
  for (const StoredRow& r : all) {
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(r.number("KASA"), "4");
    EXPECT_EQ(r.number("KWOTA"), "12.34");
    EXPECT_EQ(r.date("DATA"), kToday);
    names.insert(r.text("NAZWA_KTR"));
    const int64_t n = std::stoll(r.number("NUMER"));
    (r.text("STRONA") == "WN" ? kp : kw).insert(n);
  }
  EXPECT_EQ(names.size(), all.size()) << "every row once";
  EXPECT_EQ(kp.size(), size_t(kStations * kEach / 2));
  EXPECT_EQ(kw.size(), size_t(kStations * kEach / 2));
  EXPECT_EQ(*kp.rbegin(), int64_t(kp.size())) << "KP numbers from 1 without a gap";
  EXPECT_EQ(*kw.rbegin(), int64_t(kw.size())) << "KW numbers from 1 without a gap";

  // What an independent reader finds in the file.
  const std::string py = runText(
      "/usr/bin/python3",
      {"-c",
       "import sys,dbfread\n"
       "rows=list(dbfread.DBF(sys.argv[1],encoding='cp1250'))\n"
       "print(len(rows), '%.2f' % sum(r['KWOTA'] for r in rows), len({r['NAZWA_KTR'] for r in rows}),"
       " len({(r['STRONA'],r['NUMER']) for r in rows}))",
       QString::fromStdString(table("OPER_KAS").string())});
  // 80 rows of 12.34 make 987.20. Numbers are counted together with their side, as KP and KW each
  // have a number 1.
  EXPECT_EQ(py, "80 987.20 80 80\n");
}

INSTANTIATE_TEST_SUITE_P(Journal, Workstations, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Indexed" : "WithoutIndex"; });

}  // namespace
}  // namespace journaltest
