// Registrations kept in a recovery record: the record on the disk and
// locked while the registration works, what refuses before any write, a
// failed write tried again, and the completion of an interrupted record of
// every step kind, read back from the files.

#include "cashdesk/registration_plan.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QProcess>

#include <fstream>
#include <sstream>

#include "cashdesk/journal.h"
#include "platform/tables/workareas.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

namespace plan = cashdesk::plan;
using plan::FieldChange;
using plan::Registration;
using plan::StepKind;
using plan::StepState;

// Fixture for the registration tests. A test either builds a Registration and runs it, or puts a
// record file in place with leave() and calls completePending(); both then judge the result by
// reading the tables and the rej folder back. Each test starts from the same tables, with no write
// observer and no failure planned.
class Plan : public JournalRun {
 protected:
  // Desk 2's counter at 9 and two journal rows of 13 March.
  void seedCounterAndJournal() {
    // With the counter at 9 the next number drawn for desk 2 is 10, which is what the tests look
    // for in NUMER.
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {{{"KASA", N(2)}, {"NUM_KP", N(9)}}}));
    ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {{{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("10.00")},
                                               {"STRONA", C("WN")}, {"OPIS", C("pierwszy")}},
                                              {{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("20.00")},
                                               {"STRONA", C("WN")}, {"OPIS", C("drugi")}}}));
  }
  void SetUp() override {
    JournalRun::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
    // here before the tables are seeded.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(seedCounterAndJournal());
    openCashModule();
    // The tests look for records in the rej folder under data_, so sys_dir has to name the same
    // folder.
    g::setText("sys_dir", data_.string() + "/");
    g::setText("has_status", "K");
    g::setInt("std_ikp", 1);
    plan::setWriteObserver({});
    plan::injectStepFailure(0);
  }
  void TearDown() override {
    // The observer may hold references to locals of the test body. It is cleared here so that no
    // later write calls into variables that are gone.
    plan::setWriteObserver({});
    plan::injectStepFailure(0);
    JournalRun::TearDown();
  }

  fs::path rej() const { return data_ / "rej"; }
  std::vector<fs::path> records() const {
    std::vector<fs::path> out;
    // A directory iterator throws on a folder that does not exist, and rej may not have been made
    // yet, so a missing folder counts as no records.
    if (!fs::exists(rej())) return out;
    for (const auto& e : fs::directory_iterator(rej()))
      if (e.path().extension() == ".rej") out.push_back(e.path());
    return out;
  }
  static std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A recovery record left by a workstation that stopped, written as the
  // file would be found.
  void leave(plan::Record r, const std::string& id) {
    // Needs r.tables and r.steps already filled in; only the heading fields are set here. The id
    // also becomes the file name, so two records left in one folder need different ids.
    fs::create_directories(rej());
    r.id = id;
    r.workstation = "ST2";
    r.user = "EWA";
    r.title = "Za f-re: 1/26";
    r.written = *DateTime::fromParts(kToday, 9, 0, 0);
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before a completion reads it.
    std::ofstream(rej() / (id + ".rej"), std::ios::binary) << plan::toText(r);
  }
  plan::TableRef ref(const char* alias) const {
    Table* t = tables::workAreas().byAlias(alias);
    // An alias that is not open gives an empty path, so the module must be open before a record is
    // built with ref().
    return {alias, t ? t->path() : ""};
  }
  plan::FieldValues opRow(const char* opis, const char* kwota, int desk = 2) const {
    return {{"KASA", N(desk)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M(kwota)}, {"STRONA", C("WN")}, {"OPIS", C(opis)}};
  }
  using Table = tables::Table;
  // Steps on the journal (table 0 of the record) as a stopped run left them.
  static plan::Step amountChange(const char* before, const char* after) {
    // Row 1 is seeded with 10.00, so the two amounts choose the situation: 10.00 to 15.00 is a
    // change still to make, 5.00 to 10.00 one already made, and 1.00 to 2.00 fits neither value.
    plan::Step s;
    s.kind = StepKind::Replace;
    s.table = 0;
    s.recno = 1;
    s.changes = {{"KWOTA", Value::number(*Decimal::parse(before)), Value::number(*Decimal::parse(after))}};
    return s;
  }
  static plan::Step appended(plan::FieldValues row, StepState state = StepState::Planned) {
    plan::Step s;
    s.kind = StepKind::Append;
    s.state = state;
    s.table = 0;
    // The journal is seeded with two rows, so a row this step had already added would stand at
    // record 3 or later.
    s.countBefore = 2;
    s.row = std::move(row);
    return s;
  }
  std::vector<ui::ScriptedUi::Call> since(size_t from, ui::ScriptedUi::Kind kind = ui::ScriptedUi::Kind::Message) const {
    std::vector<ui::ScriptedUi::Call> out;
    // Callers take the size of the call list before they act and pass it as from, so calls of an
    // earlier pass of a loop are not counted again.
    for (size_t i = from; i < ui_.calls().size(); ++i)
      if (ui_.calls()[i].kind == kind) out.push_back(ui_.calls()[i]);
    return out;
  }
};

TEST_F(Plan, ARunKeepsItsRecordLockedOnTheDiskUntilItIsDone) {
  Registration reg("WHX", "Za f-re: 1/26");
  const int opk = reg.table("OPK");
  reg.subject(opk, 1);
  reg.replace(opk, 1, {{"OPIS", Value::text("pierwszy"), Value::text("zmieniony")}});
  // append() hands back a reference to the planned row. The number and the print below use it,
  // because the row has no record number until the run writes it.
  const int row = reg.append(opk, opRow("nowy", "5.00"));
  reg.number(2, "KP", {{row, "NUMER"}});
  reg.print(plan::PrintKind::Voucher, row);

  std::vector<std::string> seen;
  int lockedWhileWorking = 0, recordsOnDisk = 0;
  // Called at each observed write while run() is still working, so the record and its lock are
  // examined in the middle of the registration and not only after it.
  plan::setWriteObserver([&](const std::string& what) {
    seen.push_back(what);
    const auto recs = records();
    recordsOnDisk += recs.size() == 1;
    // The lines below use recs[0], so any other count leaves here; the totals compared after the
    // run then fall short and the test fails.
    if (recs.size() != 1) return;
    plan::Record r;
    EXPECT_TRUE(plan::fromText(fileText(recs[0]), &r)) << what;
    fs::path lck = recs[0];
    lck.replace_extension(".lck");
    const int fd = ::open(lck.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    // An open file description lock belongs to this open() and not to the process, so it conflicts
    // with a lock the run holds in the same process. An ordinary F_SETLK lock would not conflict
    // with another of its own process. Being refused is therefore the proof that the record is
    // locked.
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) != 0) ++lockedWhileWorking;
    if (fd >= 0) ::close(fd);
  });
  EXPECT_EQ(reg.run(), Registration::Outcome::Done);
  // The record comes before the counter and before any table, so a stop at any later point leaves
  // something to complete from. The append also has a record write directly before and after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"record", "number", "replace", "record", "record", "append",
                                            "record"}));
  EXPECT_EQ(lockedWhileWorking, static_cast<int>(seen.size()));
  EXPECT_EQ(recordsOnDisk, static_cast<int>(seen.size()));
  EXPECT_TRUE(records().empty());
  const auto j = journal();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0].text("OPIS").substr(0, 9), "zmieniony");
  // Counter 9 plus one; the planned row itself carried no NUMER.
  EXPECT_EQ(j[2].number("NUMER"), "10");
  EXPECT_EQ(j[2].number("KWOTA"), "5.00");
  EXPECT_EQ(printed_.size(), 1u);
}

TEST_F(Plan, WhatCanRefuseRefusesBeforeAnyWrite) {
  struct Case {
    const char* what;
    std::function<void(Registration&)> plan;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"a table not open", [](Registration& r) { r.append(r.table("WPL_WHX"), {{"KWOTA", N(1)}}); },
       "WPL_WHX nie jest otwarta"},
      {"a record number too wide",
       [this](Registration& r) {
         // This append is valid by itself. The journal staying at two rows shows that the bad
         // second step is found before the first one is written.
         r.append(r.table("OPK"), opRow("x", "1.00"));
         r.append(r.table("OPK"), {{"REKORD", N(1000000)}});
       },
       "1000000"},
      {"a field missing", [](Registration& r) { r.replace(r.table("OPK"), 1, {{"NIEMA", N(0), N(1)}}); },
       "brak pola NIEMA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t from = ui_.calls().size();
    Registration reg("WHX", "Za f-re: 1/26");
    c.plan(reg);
    EXPECT_EQ(reg.run(), Registration::Outcome::Refused);
    // Fatal because the next line takes element 0. One message per refused plan is expected, even
    // when the plan has good steps as well.
    ASSERT_EQ(since(from).size(), 1u);
    EXPECT_NE(since(from)[0].text.find(c.told), std::string::npos) << since(from)[0].text;
    EXPECT_EQ(journal().size(), 2u);
    EXPECT_TRUE(records().empty());
  }
}

TEST_F(Plan, ARefusedCounterRemovesTheRecordAndWritesNothing) {
  QProcess other;
  ASSERT_NO_FATAL_FAILURE(holdRowElsewhere(other, table("NUM_PAR"), 1));
  const int saved = tables::autoLockWaitMs();
  // A short wait lets the run give up quickly on the row held by the other process. The setting is
  // shared by the whole program, so it is put back right after the run, with no fatal assertion in
  // between that could skip that.
  tables::setAutoLockWaitMs(150);
  Registration reg("WHX", "Za f-re: 1/26");
  const int row = reg.append(reg.table("OPK"), opRow("nowy", "5.00"));
  reg.number(2, "KP", {{row, "NUMER"}});
  EXPECT_EQ(reg.run(), Registration::Outcome::Refused);
  tables::setAutoLockWaitMs(saved);
  other.write("\n");
  other.closeWriteChannel();
  other.waitForFinished(60000);
  EXPECT_EQ(journal().size(), 2u);
  // The record is written before the number is drawn, so a counter that cannot be locked must also
  // take the record away again.
  EXPECT_TRUE(records().empty());
}

TEST_F(Plan, AFailedWriteIsToldAndTheRetryFinishesIt) {
  // The plan has three steps, a replace and two appends, and the failure is placed at each
  // position in turn.
  for (int failAt : {1, 2, 3}) {
    SCOPED_TRACE(failAt);
    const size_t from = ui_.calls().size();
    // The journal keeps the rows of earlier passes, so it holds 2, 4 and then 6 rows here and the
    // expected count is taken from the current size.
    const size_t before = journal().size();
    Registration reg("WHX", "Za f-re: 1/26");
    const int opk = reg.table("OPK");
    reg.replace(opk, 2, {{"KWOTA", M("20.00"), M("21.00")}});
    const int row = reg.append(opk, opRow("nowy", "5.00"));
    reg.number(2, "KP", {{row, "NUMER"}});
    reg.append(opk, opRow("trzeci", "6.00"));
    plan::injectStepFailure(failAt);
    ui_.answerQuestion(true);
    EXPECT_EQ(reg.run(), Registration::Outcome::Done);
    const auto q = since(from, ui::ScriptedUi::Kind::Question);
    // One question means that the planned failure struck once and that the retry went through
    // without asking again.
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].text.find("Za f-re: 1/26"), std::string::npos);
    const auto j = journal();
    // Two appends are planned, so a retry that repeated a finished append would give three more
    // rows, and one that skipped the failed append only one.
    EXPECT_EQ(j.size(), before + 2);
    EXPECT_EQ(j[1].number("KWOTA"), "21.00");
    EXPECT_TRUE(records().empty());
    // The next pass plans its change from 20.00 to 21.00, so row 2 has to hold the old amount
    // again.
    ASSERT_TRUE(tables::workAreas().byAlias("OPK")->goTo(2).isOk());
    ASSERT_TRUE(tables::workAreas().byAlias("OPK")->replace("KWOTA", Value::number(*Decimal::parse("20.00"))).isOk());
  }
}

TEST_F(Plan, ARunLeftAfterAFailureIsFinishedByTheNextCompletion) {
  Registration reg("WHX", "Za f-re: 1/26");
  const int opk = reg.table("OPK");
  reg.subject(opk, 2);
  reg.replace(opk, 2, {{"KWOTA", M("20.00"), M("21.00")}});
  reg.append(opk, opRow("nowy", "5.00"));
  plan::injectStepFailure(2);
  // Answering no to the retry ends the run as Left and keeps the record for a later completion.
  ui_.answerQuestion(false);
  EXPECT_EQ(reg.run(), Registration::Outcome::Left);
  // The failure is at step 2, the append, and it must not leave a half-made third row.
  EXPECT_EQ(journal().size(), 2u);
  ASSERT_EQ(records().size(), 1u);
  // While it waits, the row it names cannot be registered again.
  EXPECT_TRUE(plan::refusedAsPending("OPK", 2));
  // Row 1 is in the same table but is not a subject of the record, so it stays free.
  EXPECT_FALSE(plan::refusedAsPending("OPK", 1));
  const plan::CompletionReport done = plan::completePending(true);
  EXPECT_EQ(done.completed, 1);
  const auto j = journal();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[1].number("KWOTA"), "21.00");
  EXPECT_TRUE(records().empty());
  EXPECT_FALSE(plan::refusedAsPending("OPK", 2));
}

// One step of a stopped registration, the state its table was left in, and
// what the completion must make of it.
TEST_F(Plan, CompletionFinishesEachKindOfStepOnce) {
  // left() prepares the tables and fills in the record; check() reads the result. check() runs
  // twice for each case, so it must not change anything itself.
  struct Case {
    const char* what;
    std::function<void(plan::Record&)> left;  // the tables and the record as left
    std::function<void()> check;
  };
  // Looked up at each call and not once, because every case has a fresh data folder and so a
  // different table path.
  auto opk = [&]() { return ref("OPK"); };
  const std::vector<Case> cases = {
      {"a field still old",
       [&](plan::Record& r) {
         r.tables = {opk()};
         r.steps = {amountChange("10.00", "15.00")};
       },
       [&]() { EXPECT_EQ(journal()[0].number("KWOTA"), "15.00"); }},
      {"a field already new",
       [&](plan::Record& r) {
         r.tables = {opk()};
         // The field already holds the new value 10.00, so the step counts as done although its
         // state still says planned.
         r.steps = {amountChange("5.00", "10.00")};
       },
       [&]() { EXPECT_EQ(journal()[0].number("KWOTA"), "10.00"); }},
      {"an append not made",
       [&](plan::Record& r) {
         r.tables = {opk()};
         r.steps = {appended(opRow("nowy", "7.00"))};
       },
       [&]() {
         const auto j = journal();
         ASSERT_EQ(j.size(), 3u);
         EXPECT_EQ(j[2].number("KWOTA"), "7.00");
       }},
      {"an append made before the stop",
       [&](plan::Record& r) {
         r.tables = {opk()};
         r.steps = {appended(opRow("nowy", "7.00"), StepState::Started)};
         // Another desk's row stands at record 3 and the step's own row at 4. The completion has
         // to look past the first added row to find its own; otherwise it would append a fifth.
         rows("OPER_KAS", {{{"KASA", N(5)}, {"OPIS", C("obcy")}},
                             {{"KASA", N(2)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("7.00")}, {"STRONA", C("WN")},
                              {"OPIS", C("nowy")}}});
       },
       [&]() { EXPECT_EQ(journal().size(), 4u); }},
      {"a blank row after the count",
       [&](plan::Record& r) {
         r.tables = {opk()};
         r.steps = {appended(opRow("nowy", "7.00"), StepState::Started)};
         // A blank row at record 3 is what an append leaves when it stops before filling the
         // fields. It is to be filled in place, so the journal ends with three rows and not four.
         rows("OPER_KAS", {{}});
       },
       [&]() {
         const auto j = journal();
         ASSERT_EQ(j.size(), 3u);
         EXPECT_EQ(j[2].number("KWOTA"), "7.00");
         EXPECT_EQ(j[2].number("KASA"), "2");
       }},
      {"a partial row after the count",
       [&](plan::Record& r) {
         r.tables = {opk()};
         r.steps = {appended(opRow("nowy", "7.00"), StepState::Started)};
         // The two filled fields agree with the planned row, so this is taken as the same append
         // cut short, and the remaining fields are completed in that row.
         rows("OPER_KAS", {{{"KASA", N(2)}, {"DATA", D(2026, 3, 14)}}});
       },
       [&]() {
         const auto j = journal();
         ASSERT_EQ(j.size(), 3u);
         EXPECT_EQ(j[2].text("OPIS").substr(0, 4), "nowy");
       }},
      {"a deletion and a recall",
       [&](plan::Record& r) {
         r.tables = {opk()};
         plan::Step del, rec;
         del.kind = StepKind::Delete;
         del.table = 0;
         del.recno = 1;
         rec.kind = StepKind::Recall;
         rec.table = 0;
         rec.recno = 2;
         r.steps = {del, rec};
         // Row 2 is deleted beforehand so that the recall has something to undo. Afterwards the
         // two marks have changed places: row 1 deleted, row 2 live.
         Table* t = tables::workAreas().byAlias("OPK");
         ASSERT_TRUE(t->goTo(2).isOk());
         ASSERT_TRUE(t->deleteRow().isOk());
       },
       [&]() {
         const auto j = journal(true);
         ASSERT_EQ(j.size(), 2u);
         EXPECT_TRUE(j[0].deleted);
         EXPECT_FALSE(j[1].deleted);
       }},
      {"a number not yet drawn",
       [&](plan::Record& r) {
         r.tables = {opk()};
         plan::Step s = appended(opRow("nowy", "7.00"));
         // The zero is replaced when the completion draws the number; the 0 in n.uses below points
         // to this step by its index in r.steps.
         s.row.push_back({"NUMER", N(0)});
         r.steps = {s};
         plan::NumberDraw n;
         n.desk = 2;
         n.series = "KP";
         n.uses = {{0, "NUMER"}};
         r.numbers = {n};
       },
       [&]() { EXPECT_EQ(journal()[2].number("NUMER"), "10"); }},
      {"an outside step that began",
       [&](plan::Record& r) {
         r.tables = {opk()};
         plan::Step o;
         o.kind = StepKind::Outside;
         o.state = StepState::Started;
         o.name = "paragon";
         // The append stands behind the outside step, so the third journal row shows that a begun
         // outside step does not stop the completion.
         r.steps = {o, appended(opRow("po paragonie", "7.00"))};
       },
       [&]() { EXPECT_EQ(journal().size(), 3u); }},
      {"a rebuild of the mornings",
       [&](plan::Record& r) {
         // Both mornings start at 100.00. The journal has 10.00 and 20.00 on 13 March, so the
         // rebuild must raise the morning of the 14th to 130.00.
         rows("STAN_KAS", {{{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("100.00")}},
                             {{"KASA", N(2)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("100.00")}}});
         plan::Step s;
         s.kind = StepKind::Rebuild;
         s.desk = 2;
         s.from = testsupport::day(2026, 3, 13);
         r.steps = {s};
       },
       [&]() {
         const Mornings m = mornings(2);
         ASSERT_EQ(m.size(), 2u);
         EXPECT_EQ(m.find("2026.03.14")->second, "130.00");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(freshDataFolder(++n));
    // The folder has just changed, and the completion would otherwise look for records in that of
    // the previous case.
    g::setText("sys_dir", data_.string() + "/");
    ASSERT_NO_FATAL_FAILURE(seedCounterAndJournal());
    openCashModule();
    plan::Record r;
    ASSERT_NO_FATAL_FAILURE(c.left(r));
    leave(r, "case" + std::to_string(n));
    const plan::CompletionReport done = plan::completePending(true);
    EXPECT_EQ(done.completed, 1);
    EXPECT_EQ(done.contradicted, 0);
    EXPECT_TRUE(records().empty());
    ASSERT_NO_FATAL_FAILURE(c.check());
    // A second completion finds nothing more to do.
    EXPECT_EQ(plan::completePending(true).completed, 0);
    // Repeating the check shows that the second completion wrote nothing, such as a second copy of
    // the appended row.
    ASSERT_NO_FATAL_FAILURE(c.check());
  }
}

TEST_F(Plan, ACompletedCashRowOfAnEarlierDayRebuildsTheMornings) {
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {{{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("100.00")}},
                                            {{"KASA", N(2)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("130.00")}}}));
  plan::Record r;
  r.tables = {ref("OPK")};
  plan::Step s;
  s.kind = StepKind::Append;
  s.table = 0;
  s.countBefore = 2;
  // Dated 13 March, a day whose following morning is already stored as 130.00. The record has no
  // Rebuild step, so the completion has to correct that morning by itself, to 130.00 + 50.00 =
  // 180.00.
  s.row = {{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("50.00")}, {"STRONA", C("WN")}, {"OPIS", C("nowy")}};
  r.steps = {s};
  plan::Step p;
  p.kind = StepKind::Print;
  // The print names its row by the index of the step that appends it, here step 0.
  p.rowOfStep = 0;
  r.steps.push_back(p);
  leave(r, "wczoraj");
  ui_.answerQuestion(true);  // the prints of the completed registration
  EXPECT_EQ(plan::completePending(true).completed, 1);
  EXPECT_EQ(mornings(2).find("2026.03.14")->second, "180.00");
  EXPECT_EQ(printed_.size(), 1u);
}

TEST_F(Plan, AContradictedRecordIsToldUntilAnAdministratorRemovesIt) {
  plan::Record r;
  r.tables = {ref("OPK")};
  // Row 1 holds 10.00, neither the old 1.00 nor the new 2.00, so the completion cannot tell what
  // happened. The valid append behind it shows that nothing else of such a record is written
  // either.
  r.steps = {amountChange("1.00", "2.00"), appended(opRow("nowy", "7.00"))};
  r.subjects = {{ref("OPK").path, 1}};
  leave(r, "sprzeczny");

  // Two passes stand for two program starts: the message comes each time, and the record and
  // tables stay as they were.
  for (int start = 0; start < 2; ++start) {
    const size_t from = ui_.calls().size();
    const plan::CompletionReport rep = plan::completePending(true);
    EXPECT_EQ(rep.contradicted, 1);
    ASSERT_EQ(since(from).size(), 1u);
    EXPECT_NE(since(from)[0].text.find("KWOTA"), std::string::npos) << since(from)[0].text;
    EXPECT_EQ(journal()[0].number("KWOTA"), "10.00");
    EXPECT_EQ(journal().size(), 2u);
    EXPECT_EQ(records().size(), 1u);
  }
  EXPECT_TRUE(plan::refusedAsPending("OPK", 1));
  // With this status the question is put, and a yes removes the record. Its append is dropped with
  // it, so the journal still has two rows.
  g::setText("has_status", "AK");
  ui_.answerQuestion(true);
  EXPECT_EQ(plan::completePending(true).contradicted, 0);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(journal().size(), 2u);
}

TEST_F(Plan, TheRecordReadsBackAsWritten) {
  plan::Record r;
  r.id = "x";
  r.title = testsupport::pl("Za f-rę: 000001/26/ABC");
  r.written = *DateTime::fromParts(kToday, 9, 1, 2);
  r.tables = {{"OPK", "D:\\dane\\oper_kas.dbf"}};
  plan::Step s;
  s.kind = StepKind::Append;
  s.state = StepState::Started;
  s.table = 0;
  s.countBefore = 7;
  // Values that a text format could easily spoil: a negative amount, Polish letters with a control
  // character, a date, a date with time, a logical and an empty value.
  s.row = {{"KWOTA", M("-1.05")}, {"OPIS", C("ząb\x01")}, {"DATA", D(2026, 1, 2)}, {"TIME_REJ", T(2026, 1, 2, 3, 4, 5)},
           {"X", Value::logical(true)}, {"Y", Value()}};
  r.steps = {s};
  plan::NumberDraw n;
  n.desk = 3;
  n.series = "FV";
  n.drawn = true;
  n.number = 12;
  n.seriesSuffix = "ABC";
  n.uses = {{0, "DOKUMENT", 6, "", "/26/", true}};
  r.numbers = {n};
  plan::Record back;
  ASSERT_TRUE(plan::fromText(plan::toText(r), &back));
  EXPECT_EQ(plan::toText(back), plan::toText(r));
  // Equal texts alone would also come from a value spoiled in the same way on both passes, so the
  // title and the awkward text are compared directly.
  EXPECT_EQ(back.title, r.title);
  EXPECT_EQ(back.steps[0].row[1].second.asText(), r.steps[0].row[1].second.asText());
  // A record cut off after 40 characters, as an interrupted write could leave it, must be refused
  // and not read as a shorter plan.
  EXPECT_FALSE(plan::fromText(plan::toText(r).substr(0, 40), &back));
}

}  // namespace
}  // namespace journaltest
