// Document numbers: the counters of NUM_PAR per desk and series, as one
// workstation sees them and as several drawing at once on one data folder.

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "framework/database/schema.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "siblings/counters.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::DocumentNumber;
using siblings::get_fnum;
using siblings::Numbering;

// A snapshot of one desk's six counters, filled by rowsOf from the file itself and not from the
// table the code under test has open. Comparing whole snapshots shows not only that the right
// counter moved but that the five others, and the rows of other desks, stayed put. The
// single-process tests do this around get_fnum; the workstation tests do it after several
// processes have drawn from the same file.
struct Counters {
  int64_t kp = 0, kw = 0, fv = 0, fvk = 0, fv2 = 0, fvk2 = 0;
  bool operator==(const Counters&) const = default;
};

// Every row of NUM_PAR as the file holds it, read by a fresh open.
std::multimap<int, Counters> rowsOf(const fs::path& dbf) {
  std::multimap<int, Counters> out;
  std::unique_ptr<tables::Table> t;
  // A table that can't be opened gives an empty map, which the callers' checks on rows then catch.
  if (!tables::Table::open(dbf.string(), {}, &t).isOk()) return out;
  // A field that is missing or not a number reads as -1, a value no counter in these tests has, so
  // it can't pass for a real zero.
  auto n = [&](const char* f) {
    Value v;
    return t->get(f, &v).isOk() && v.type() == ValueType::Number ? v.asNumber().toInt64() : -1;
  };
  for (uint32_t r = 1; r <= t->recCount(); ++r) {
    if (!t->goTo(r).isOk()) break;
    // Keyed by desk in a multimap, so a second row for the same desk is kept and can be counted
    // instead of vanishing.
    out.emplace(int(n("KASA")), Counters{n("NUM_KP"), n("NUM_KW"), n("NUM_FV"), n("NUM_FVK"), n("NUM_FV2"), n("NUM_FVK2")});
  }
  (void)t->close();
  return out;
}

// Gives each test an own database in the data folder; rows sets the starting counters, and npr
// names the file that rowsOf and the helper processes open.
class Numbers : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
  }
  void rows(const std::vector<Row>& r) { ownRows("NUM_PAR", r); }
  fs::path npr() const { return tableIn(data_, "NUM_PAR"); }
};

TEST_F(Numbers, TheFirstVoucherOfADeskWithoutARowIsOneAndLeavesTheRow) {
  openCashModule();
  // Another area is selected on purpose, to show that get_fnum gives the selection back after
  // working in its own.
  tables::workAreas().select(framework::area::kOpk);
  DocumentNumber n = get_fnum(3, "KP");
  EXPECT_EQ(n.number, 1);
  EXPECT_EQ(n.outcome, Numbering::Issued);
  EXPECT_EQ(tables::workAreas().selected(), framework::area::kOpk);
  auto all = rowsOf(npr());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->first, 3);
  EXPECT_EQ(all.begin()->second, (Counters{1, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(messages().empty());
}

TEST_F(Numbers, AnInvoiceSeriesHandsBackItsSuffixAndTheRowsAddress) {
  ASSERT_NO_FATAL_FAILURE(rows({{{"KASA", N(0)}, {"NUM_FV", N(41)}, {"NUM_FVK2", N(7)}, {"DOP_FVK2", C("AB")},
                                 {"ADRES", C("ul. Krótka 1")}}}));
  openCashModule();
  // Filled beforehand, so a blank suffix handed back can be told from an argument never written.
  // The suffix keeps its three places: AB comes back with one blank after it.
  std::string opis = "ZZZ";
  DocumentNumber n = get_fnum(0, "FV", &opis);
  EXPECT_EQ(n.number, 42);
  EXPECT_EQ(n.outcome, Numbering::Issued);
  EXPECT_EQ(opis, "   ") << "a blank suffix is handed back too";
  EXPECT_EQ(cp1250::toUtf8(g::text("tkb_dod_adr")), "ul. Krótka 1");
  n = get_fnum(0, "FVK2", &opis);
  EXPECT_EQ(n.number, 8);
  EXPECT_EQ(opis, "AB ");
  EXPECT_EQ(rowsOf(npr()).begin()->second, (Counters{0, 0, 42, 0, 0, 8}));
}

// Every case must give number 0, leave the suffix argument alone and clear the address, but only
// an unknown code is told to the user. Codes are matched by letter case, so "kp" counts as
// unknown; a voucher for desk 0, 25 or -1 is turned down silently.
TEST_F(Numbers, NothingIsIssuedOrTouchedForAVoucherOfNoDeskOrAnUnknownCode) {
  ASSERT_NO_FATAL_FAILURE(rows({{{"KASA", N(0)}, {"NUM_KW", N(5)}, {"ADRES", C("adres")}},
                                {{"KASA", N(3)}, {"NUM_KP", N(9)}},
                                {{"KASA", N(4)}, {"NUM_KP", N(20)}}}));
  openCashModule();
  const auto before = rowsOf(npr());
  struct Case {
    int desk;
    const char* code;
    bool told;
  };
  const Case cases[] = {{0, "KW", false}, {25, "KW", false}, {-1, "KP", false}, {3, "XX", true}, {3, "kp", true}};
  for (const Case& c : cases) {
    // A draw that succeeds fills the address again, so finding it empty later is the doing of the
    // case and not a leftover. Each pass uses up one FV number of desk 0.
    ASSERT_EQ(get_fnum(0, "FV").outcome, Numbering::Issued);  // sets the address once more
    ASSERT_EQ(g::text("tkb_dod_adr"), "adres");
    // Messages pile up over the cases, so each is measured against the count just before it.
    const size_t shown = messages().size();
    std::string opis = "ZZZ";
    DocumentNumber n = get_fnum(c.desk, c.code, &opis);
    EXPECT_EQ(n.number, 0) << c.code << c.desk;
    EXPECT_EQ(n.outcome, Numbering::NothingToIssue) << c.code << c.desk;
    EXPECT_EQ(opis, "ZZZ");
    EXPECT_EQ(g::text("tkb_dod_adr"), "") << c.code << c.desk;
    ASSERT_EQ(messages().size(), shown + (c.told ? 1 : 0)) << c.code << c.desk;
    if (c.told) {
      const auto m = messages().back();
      EXPECT_EQ(cp1250::toUtf8(m.text), std::string("Błędny kod dokumentu...") + c.code);
      EXPECT_EQ(cp1250::toUtf8(m.title), "Niedobrze...");
      ASSERT_TRUE(m.timeout.has_value());
      EXPECT_EQ(m.timeout->count(), 1000);
    }
  }
  auto after = rowsOf(npr());
  // The five passes raised this counter from 0 to 5; putting it back leaves only changes made by
  // the cases themselves, and there should be none.
  after.find(0)->second.fv = 0;  // the address calls above
  EXPECT_EQ(after, before);

  // Desk 3 stood at 9, so 10 proves that the refused codes used up no number.
  ASSERT_EQ(get_fnum(3, "KP").number, 10);
  after = rowsOf(npr());
  EXPECT_EQ(after.find(4)->second, (Counters{20, 0, 0, 0, 0, 0})) << "desk 3 never touches desk 4";
  EXPECT_EQ(after.find(0)->second.kp, 0);
}

// The row is locked by a second process, as it would be by another workstation. The draw has to
// give up after the wait, report it and leave the 7 in the file; once the lock is gone the next
// number is 8, so the refusal cost none.
TEST_F(Numbers, ARowHeldElsewhereIsToldRefusedAndLeftAsItWas) {
  ASSERT_NO_FATAL_FAILURE(rows({{{"KASA", N(1)}, {"NUM_KP", N(7)}, {"ADRES", C("x")}}}));
  openCashModule();
  QProcess other;
  other.start(QString::fromUtf8(TILL_BIN_DIR "/rowlocker"), {QString::fromStdString(npr().string()), "1"});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(60000));
  // The draw may start only after this line, or it could get to the row before the lock does.
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  const int saved = tables::autoLockWaitMs();
  // A short wait keeps the refusal quick. The old value is put back right after the draw, before
  // any assertion can leave the test early.
  tables::setAutoLockWaitMs(150);
  DocumentNumber n = get_fnum(1, "KP");
  tables::setAutoLockWaitMs(saved);
  EXPECT_EQ(n.number, 0);
  EXPECT_EQ(n.outcome, Numbering::Refused);
  EXPECT_EQ(g::text("tkb_dod_adr"), "");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  // The end of its input lets the helper finish, and waiting for its exit makes sure the lock is
  // released before the row is read and drawn from again.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  EXPECT_EQ(rowsOf(npr()).begin()->second.kp, 7);
  EXPECT_EQ(get_fnum(1, "KP").number, 8);
}

// ---- several workstations at once ----

// One workstation of the multi-process tests: opens NUM_PAR of the data
// folder in TILL_NUMBERS_DATA, waits for a line on its input, then draws
// TILL_NUMBERS_COUNT KP numbers of desk TILL_NUMBERS_DESK, printing "N
// <number>" or "R" per draw.
TEST_F(Numbers, Workstation) {
  const char* data = std::getenv("TILL_NUMBERS_DATA");
  // In an ordinary run the variable isn't set and the test steps aside; it does work only as a
  // child process.
  if (!data) GTEST_SKIP() << "run by the multi-process tests only";
  tables::workAreas().select(framework::area::kNpr);
  ASSERT_TRUE(framework::open_dbc((fs::path(data) / std::string(schema::kDatabase)).string(),
                                  tableIn(data, "NUM_PAR").replace_extension().string(), "S", "NPR"));
  // Far longer than a draw takes, so workstations queue for the row instead of being refused while
  // the others hold it.
  tables::setAutoLockWaitMs(120000);
  std::printf("READY\n");
  // Output to a pipe is buffered, so without the flush the parent could wait for READY while this
  // process waits for the parent.
  std::fflush(stdout);
  char line[16];
  // Holds every workstation here, table already open, until all are told to go, which makes the
  // draws overlap. If the input ends instead, nothing is drawn.
  if (!std::fgets(line, sizeof line, stdin)) return;
  const int desk = std::atoi(std::getenv("TILL_NUMBERS_DESK"));
  const int count = std::atoi(std::getenv("TILL_NUMBERS_COUNT"));
  for (int i = 0; i < count; ++i) {
    DocumentNumber n = get_fnum(desk, "KP");
    if (n.outcome == Numbering::Issued)
      std::printf("N %lld\n", static_cast<long long>(n.number));
    else
      std::printf("R\n");
  }
  std::fflush(stdout);
}

// Runs the Workstation test above in several processes, steered by the environment, and gathers
// what they print. The name passed to runWorkstations has to follow that test if it is renamed.
class Workstations : public Numbers {
 protected:
  // Runs `n` workstations drawing `count` numbers each for `desk`, all
  // started before any draws; every number issued, in no order.
  std::vector<int64_t> draw(int n, int desk, int count) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_NUMBERS_DATA", QString::fromStdString(data_.string()));
    env.insert("TILL_NUMBERS_DESK", QString::number(desk));
    env.insert("TILL_NUMBERS_COUNT", QString::number(count));
    std::vector<int64_t> out;
    // Only lines starting with "N " count; refusals and the test framework's own output are passed
    // over. The number begins after those two characters.
    for (const QList<QByteArray>& lines : runWorkstations(std::vector(size_t(n), env), "Numbers.Workstation"))
      for (const QByteArray& l : lines)
        if (l.startsWith("N ")) out.push_back(l.mid(2).toLongLong());
    return out;
  }
  // Distinct numbers with a lowest of 1 and a highest equal to their count can only be 1, 2, 3 and
  // so on: for 100 numbers a highest of 101 would mean one was skipped.
  void expectRunFromOne(const std::vector<int64_t>& got) {
    std::set<int64_t> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), got.size()) << "a number was issued twice";
    // An assertion, as the first and last elements are read next.
    ASSERT_FALSE(distinct.empty());
    EXPECT_EQ(*distinct.begin(), 1);
    EXPECT_EQ(*distinct.rbegin(), int64_t(got.size())) << "a gap in the numbers";
  }
};

// Four processes draw 25 each for desk 1. Desk 2 starts at 50 and must still be there afterwards,
// in its own row.
TEST_F(Workstations, DrawingAtOnceGivesDistinctNumbersWithoutAGap) {
  ASSERT_NO_FATAL_FAILURE(rows({{{"KASA", N(1)}}, {{"KASA", N(2)}, {"NUM_KP", N(50)}}}));
  const auto got = draw(4, 1, 25);
  expectRunFromOne(got);
  auto all = rowsOf(npr());
  EXPECT_EQ(all.find(1)->second.kp, int64_t(got.size()));
  EXPECT_EQ(all.find(2)->second.kp, 50);

  // What an independent reader finds in the file.
  QProcess py;
  // Needs python3 with dbfread installed. It prints desk and counter for each row in file order,
  // so a file only the program's own table code could read would fail here.
  py.start("/usr/bin/python3",
           {"-c", "import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1]): print(int(r['KASA']), int(r['NUM_KP']))",
            QString::fromStdString(npr().string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.readAllStandardOutput().toStdString(), "1 " + std::to_string(got.size()) + "\n2 50\n")
      << py.readAllStandardError().toStdString();
}

// With no row for desk 6, all four find it missing at about the same time. Adding one must be
// guarded like the counting, or two of them would each leave a row and both issue number 1.
TEST_F(Workstations, TheFirstNumbersOfADeskWithoutARowLeaveOneRow) {
  const auto got = draw(4, 6, 1);
  expectRunFromOne(got);
  auto all = rowsOf(npr());
  EXPECT_EQ(all.count(6), 1u);
  EXPECT_EQ(all.size(), 1u);
  EXPECT_EQ(all.find(6)->second.kp, int64_t(got.size()));
}

}  // namespace
}  // namespace sibtest
