// The desks' morning balances carried forward to today, alone and from
// several workstations at once, and the rule of which operations move cash.

#include "cashdesk/roll_forward.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "cashdesk/journal.h"
#include "framework/database/tag_build.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::testsupport;
using namespace till::tables;

namespace {

const Date kToday = day(2023, 3, 14);

// One OPER_KAS row to be written by op(). A null flag leaves the flag columns untouched, otherwise
// it names the column that gets "T".
struct Op {
  int desk;
  Date date;
  const char* amount;
  const char* strona;
  const char* flag = nullptr;  // one flag field set to "T"
  bool deleted = false;
};

// A stored balance as the tests compare it. The amount is kept as text so that the decimals count
// too: "0.00" and "0" are different here.
struct Balance {
  Date date;
  std::string amount;
  bool operator==(const Balance&) const = default;
};

// Lets a failed comparison print dates and amounts. It stands in the same namespace as Balance,
// because gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Balance& b) { return os << b.date.toText() << " " << b.amount; }

// A patient lock for the tests that race on purpose: they must not depend
// on how long the other process keeps the table.
bool waitForLock(Table& t) {
  while (!t.lockFile().isOk()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Reached only with the lock held, so a caller passing this function is never refused; it waits
  // instead.
  return true;
}

// A test queues rows with balance() and op(), and nothing reaches the disk until prepare() writes
// them, builds the tags and opens both tables in the shared work areas. ref_st_kas() is handed
// only the date, so the work areas are how it gets at the tables. balances() then reads the result
// back from the file itself.
class RollForward : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-roll");
    ASSERT_TRUE(box_->ok());
    data_ = box_->root() / "dane";
    ASSERT_TRUE(box_->enter(data_));
    box_->freshGlobals();
    globals::setLogical("glob_err", true);
    setDeletedHidden(true);
    ASSERT_TRUE(framework::registerKeyFunctions());
    ASSERT_TRUE(createDatabase(data_, {"STAN_KAS", "OPER_KAS"}));
    // The scripted interface is installed before any cash desk code runs, so that a message shown
    // by that code lands in calls(), where the tests count it.
    ui_ = std::make_unique<ui::ScriptedUi>(failTest);
    install_ = std::make_unique<ui::ScopedInstall>(*ui_);
  }
  void TearDown() override {
    workAreas().closeAll();
    // install_ was built on *ui_, so it is undone while that object still exists.
    install_.reset();
    ui_.reset();
  }

  std::string path(const char* table) { return (data_ / (std::string(table) + ".DBF")).string(); }

  // The tags the tables are kept by, as the program's database has them.
  void index() {
    // Both tables get the same key: the desk right-aligned in two characters, then the date as
    // text. Desk 5 gives " 5", which sorts ahead of "17"; without the padding "17" would come
    // first.
    for (auto [table, tag] : {std::pair{"STAN_KAS", "stan_kas"}, std::pair{"OPER_KAS", "oper_kas"}}) {
      std::unique_ptr<Table> t;
      OpenOptions opt;
      // The tables are held exclusively while the tags are built, so this has to run after
      // prepare() has closed its own handles and before open() shares them.
      opt.access = Access::Exclusive;
      ASSERT_TRUE(Table::open(path(table), opt, &t).isOk());
      std::string problem;
      ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, tag, "str(kasa,2)+dtoc(data)", &problem))
          << problem;
      ASSERT_TRUE(t->close().isOk());
    }
  }

  // Each table is opened in its own fixed area under the alias by which the tests look it up
  // later. The area must be selected before use(), which opens into the selected one.
  void open() {
    ASSERT_TRUE(workAreas().select(framework::area::kStk));
    ASSERT_TRUE(workAreas().use(path("STAN_KAS"), Access::Shared, "STK").isOk());
    ASSERT_TRUE(workAreas().select(framework::area::kOpk));
    ASSERT_TRUE(workAreas().use(path("OPER_KAS"), Access::Shared, "OPK").isOk());
  }

  // Rows written before the tags are built, as another program would have.
  void balance(int desk, const Date& date, const char* amount) {
    // The row is written only when prepare() runs, long after this call has returned, so the
    // lambda captures by copy. For the amount that copies just the pointer, which is enough for
    // the string literals passed here.
    rows_.push_back([=](Table& stk, Table&) {
      ASSERT_TRUE(stk.appendBlank().isOk());
      ASSERT_TRUE(stk.replaceRow({{stk.fieldIndex("KASA"), Value::number(Decimal::fromInt(desk))},
                                  {stk.fieldIndex("DATA"), Value::date(date)},
                                  {stk.fieldIndex("KWOTA"), Value::number(dec(amount))}})
                      .isOk());
    });
  }
  // Queues one operation. The Op is usually a temporary, so the lambda keeps its own copy of it
  // until prepare().
  void op(const Op& o) {
    rows_.push_back([=](Table&, Table& opk) {
      ASSERT_TRUE(opk.appendBlank().isOk());
      ASSERT_TRUE(opk.replace("KASA", Value::number(Decimal::fromInt(o.desk))).isOk());
      ASSERT_TRUE(opk.replace("DATA", Value::date(o.date)).isOk());
      ASSERT_TRUE(opk.replace("KWOTA", Value::number(dec(o.amount))).isOk());
      ASSERT_TRUE(opk.replace("STRONA", Value::text(o.strona)).isOk());
      if (o.flag) {
        ASSERT_TRUE(opk.replace(o.flag, Value::text("T")).isOk());
      }
      // Deleting comes last, after the fields are filled, so the row differs from a live one only
      // by its deletion mark.
      if (o.deleted) {
        ASSERT_TRUE(opk.deleteRow().isOk());
      }
    });
  }
  // The order matters: rows first, then the tags over the finished rows, then the shared opening.
  // The inner block ends the exclusive handles before index() opens the same files.
  void prepare() {
    {
      std::unique_ptr<Table> stk, opk;
      OpenOptions opt;
      opt.access = Access::Exclusive;
      ASSERT_TRUE(Table::open(path("STAN_KAS"), opt, &stk).isOk());
      ASSERT_TRUE(Table::open(path("OPER_KAS"), opt, &opk).isOk());
      // Each queued function gets both tables and uses one. They run in the order queued, which
      // fixes the file order that balances() reports.
      for (auto& add : rows_) add(*stk, *opk);
      ASSERT_TRUE(stk->close().isOk());
      ASSERT_TRUE(opk->close().isOk());
    }
    index();
    open();
  }

  // Every balance of each desk in file order, read from the file afresh.
  std::map<int, std::vector<Balance>> balances() {
    // A desk without rows has no entry at all, so an empty map means an empty table. The separate
    // handle leaves the STK area and its record position alone.
    std::map<int, std::vector<Balance>> out;
    std::unique_ptr<Table> t;
    OpenOptions opt;
    opt.access = Access::ReadOnly;
    EXPECT_TRUE(Table::open(path("STAN_KAS"), opt, &t).isOk());
    // ASSERT macros need a function returning void, so a failed opening is recorded by the EXPECT
    // above and the null table is left here.
    if (!t) return out;
    EXPECT_TRUE(t->scanRaw([&](const RowView& r) {
      const Value d = r.field(t->fieldIndex("DATA"));
      out[static_cast<int>(r.number(t->fieldIndex("KASA"))->toInt64())].push_back(
          {d.asDate(), r.number(t->fieldIndex("KWOTA"))->toString()});
      return true;
    }).isOk());
    return out;
  }

  std::optional<Sandbox> box_;
  fs::path data_;
  // Filled by balance() and op(), run once by prepare().
  std::vector<std::function<void(Table&, Table&)>> rows_;
  std::unique_ptr<ui::ScriptedUi> ui_;
  std::unique_ptr<ui::ScopedInstall> install_;
};

}  // namespace

TEST_F(RollForward, FirstRunGivesEveryDeskZeroDatedToday) {
  prepare();
  ASSERT_TRUE(cashdesk::ref_st_kas(kToday));
  const auto all = balances();
  // Twenty-four desks are expected from an empty table, so the list of desks does not depend on
  // any stored row.
  ASSERT_EQ(all.size(), 24u);
  for (const auto& [desk, rows] : all) EXPECT_EQ(rows, (std::vector<Balance>{{kToday, "0.00"}})) << desk;
  // Besides the rows, the call leaves state behind: both areas ordered by their first tag, STK
  // descending and OPK ascending, and the file lock on STK released.
  EXPECT_EQ(workAreas().byAlias("STK")->order(), 1);
  EXPECT_TRUE(workAreas().byAlias("STK")->descendingOrder());
  EXPECT_EQ(workAreas().byAlias("OPK")->order(), 1);
  EXPECT_FALSE(workAreas().byAlias("OPK")->descendingOrder());
  EXPECT_FALSE(workAreas().byAlias("STK")->fileLocked());
}

TEST_F(RollForward, CashOfTheDayIsCarriedOverEveryDayUpToToday) {
  const Date d3 = kToday.addDays(-3);
  balance(5, d3.addDays(-1), "900.00");
  balance(5, d3, "1000.00");
  op({5, d3, "200.00", "WN"});
  op({5, d3, "50.00", "WN", "KARTA"});
  op({5, d3, "30.00", "MA"});
  op({5, d3, "500.00", "WN", nullptr, true});
  // Together with KARTA above, this covers every flag that keeps an operation out of the cash,
  // each on a row of its own.
  for (const char* flag : {"BANK", "KOMPENS", "CESJA", "ROZ_ZAL"}) op({5, d3, "7.00", "WN", flag});
  op({5, d3.addDays(-1), "11.00", "WN"});  // the day before: already in the balance
  op({4, d3, "13.00", "WN"});              // another desk
  op({6, d3, "17.00", "MA"});
  balance(7, kToday.addDays(5), "70.00");  // a clock set wrong once
  // An undated row cannot say from which day to carry, so this desk shows what happens then.
  balance(8, Date(), "40.00");             // only an undated row
  op({8, kToday.addDays(-1), "5.00", "WN"});
  op({8, kToday.addDays(-2), "3.00", "WN"});
  prepare();

  ASSERT_TRUE(cashdesk::ref_st_kas(kToday));
  auto all = balances();
  // From 1000.00 the day's cash gives 1000.00 + 200.00 - 30.00 = 1170.00 on the next morning. The
  // card row of 50.00, the deleted 500.00 and the flagged rows of 7.00 do not count. The later
  // days have no operations, so 1170.00 repeats up to today.
  EXPECT_EQ(all[5], (std::vector<Balance>{{d3.addDays(-1), "900.00"},
                                          {d3, "1000.00"},
                                          {d3.addDays(1), "1170.00"},
                                          {d3.addDays(2), "1170.00"},
                                          {kToday, "1170.00"}}));
  EXPECT_EQ(all[4], (std::vector<Balance>{{kToday, "0.00"}}));  // earlier operations not counted
  // A balance dated after today is left as it is, and no row for today is added beside it.
  EXPECT_EQ(all[7], (std::vector<Balance>{{kToday.addDays(5), "70.00"}}));
  // For the undated row only yesterday's operation is added: 40.00 + 5.00 = 45.00. The 3.00 of two
  // days ago is left out, and no days in between are filled in.
  EXPECT_EQ(all[8], (std::vector<Balance>{{Date(), "40.00"}, {kToday, "45.00"}}));

  ASSERT_TRUE(cashdesk::ref_st_kas(kToday));
  EXPECT_EQ(balances(), all);  // the second run of the day appends nothing
}

TEST_F(RollForward, WhileAnotherWorkstationHoldsTheTableNothingIsStored) {
  prepare();
  // The child writes to "go" once it holds the lock; the parent closes "done" to let it leave. No
  // sleeps are needed, so the result does not depend on timing.
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The child closes its copy of done[1] because its read on done[0] ends only when no writer is
  // left. With its own copy open it would wait for ever.
  if (holder == 0) {
    ::close(go[0]);
    ::close(done[1]);
    std::unique_ptr<Table> t;
    OpenOptions opt;
    // The child leaves through _exit, which skips the fixture's teardown and gtest's own exit
    // work, as those belong to the parent. If it fails here, its end of "go" closes and the
    // parent's read returns 0 instead of hanging.
    if (!Table::open(path("STAN_KAS"), opt, &t).isOk() || !t->lockFile().isOk()) ::_exit(1);
    char c = 1;
    if (::write(go[1], &c, 1) != 1) ::_exit(1);
    (void)::read(done[0], &c, 1);  // until the parent has tried
    ::_exit(0);
  }
  ::close(go[1]);
  ::close(done[0]);
  char c;
  // Blocks until the lock is held, so the call below is certain to meet it.
  ASSERT_EQ(::read(go[0], &c, 1), 1);
  EXPECT_FALSE(cashdesk::ref_st_kas(kToday));
  ::close(done[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  // Exit code 0 shows that the child really had the lock; without this the refusal above would
  // prove little.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(go[0]);
  // Exactly one message: the refusal is told to the user once, not once per desk.
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, pl("Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie..."));
  EXPECT_EQ(ui_->calls()[0].title, pl("Nic z tego..."));
  EXPECT_TRUE(balances().empty());
}

TEST_F(RollForward, WorkstationsStartingAtOnceStoreEveryDayOnce) {
  balance(5, kToday.addDays(-3), "1000.00");
  op({5, kToday.addDays(-3), "20.00", "WN"});
  prepare();
  // The tables are closed before the fork so that no copy shares an inherited handle or file
  // position; each copy opens its own.
  workAreas().closeAll();
  constexpr int kCopies = 4;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> copies;
  for (int i = 0; i < kCopies; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      // Nothing is ever written to this pipe. The read returns at end of file, which comes only
      // when the parent and every copy have closed their write ends, so no copy starts before the
      // last one is forked.
      char c;
      (void)::read(go[0], &c, 1);  // all start together once the pipe closes
      open();
      ::_exit(cashdesk::ref_st_kas(kToday, waitForLock) ? 0 : 1);
    }
    copies.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : copies) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Every copy must succeed, since waitForLock waits its turn. Those that come later find
    // today's balances stored and add nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto all = balances();
  ASSERT_EQ(all.size(), 24u);
  // The 20.00 counts once, on the first morning after the stored one. A second copy carrying
  // forward from stale data would show up as a repeated day.
  EXPECT_EQ(all[5], (std::vector<Balance>{{kToday.addDays(-3), "1000.00"},
                                          {kToday.addDays(-2), "1020.00"},
                                          {kToday.addDays(-1), "1020.00"},
                                          {kToday, "1020.00"}}));
  for (const auto& [desk, rows] : all)
    if (desk != 5) {
      EXPECT_EQ(rows, (std::vector<Balance>{{kToday, "0.00"}})) << desk;
    }
  // An outside reader sees the same: 27 rows, no desk and day twice.
  const std::string cmd = "/usr/bin/python3 -c \"import dbfread,sys; r=[(x['KASA'],x['DATA']) for x in "
                          "dbfread.DBF(sys.argv[1])]; print(len(r), len(set(r)))\" '" + path("STAN_KAS") + "'";
  // The reader needs the dbfread module in the system's Python. It prints the number of rows and
  // the number of distinct desk and day pairs: 23 desks with one row and desk 5 with four make 27,
  // and equal numbers mean no repeats.
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64] = {};
  // The result is kept until after pclose, so a failed read does not leave the pipe open.
  const bool read = std::fgets(line, sizeof line, p) != nullptr;
  ::pclose(p);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(line), "27 27\n");
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// An empty flag means a plain cash row.
struct EffectCase {
  const char* what;
  const char* strona;
  const char* flag;
  const char* effect;
};

class CashEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(CashEffect, OnlyPlainCashMovesTheDesk) {
  const EffectCase& c = GetParam();
  std::unique_ptr<Table> t;
  // An in-memory table with just the columns the rule is tested on, so these cases need neither
  // the sandbox nor the work areas.
  ASSERT_TRUE(Table::createCursor({{"KWOTA", 'N', 17, 2}, {"STRONA", 'C', 2, 0}, {"KARTA", 'C', 1, 0},
                                   {"BANK", 'C', 1, 0}, {"KOMPENS", 'C', 1, 0}, {"CESJA", 'C', 1, 0},
                                   {"ROZ_ZAL", 'C', 1, 0}},
                                  &t)
                  .isOk());
  ASSERT_TRUE(t->appendBlank().isOk());
  ASSERT_TRUE(t->replace("KWOTA", Value::number(dec("12.50"))).isOk());
  ASSERT_TRUE(t->replace("STRONA", Value::text(c.strona)).isOk());
  if (*c.flag) {
    ASSERT_TRUE(t->replace(c.flag, Value::text("T")).isOk());
  }
  // The effect is signed: WN adds to the desk and MA takes from it. Rows that move no cash give a
  // bare "0" whatever their side, not "0.00".
  EXPECT_EQ(cashdesk::cashEffect(t->row()).toString(), c.effect);
  // The yes-or-no answer must agree with the amount, so it is derived from the same expected text.
  EXPECT_EQ(cashdesk::isCashEffective(t->row()), std::string(c.effect) != "0");
}

INSTANTIATE_TEST_SUITE_P(Cases, CashEffect,
                         ::testing::Values(EffectCase{"CashIn", "WN", "", "12.50"},
                                           EffectCase{"CashOut", "MA", "", "-12.50"},
                                           EffectCase{"Card", "WN", "KARTA", "0"},
                                           EffectCase{"Bank", "MA", "BANK", "0"},
                                           EffectCase{"Compensation", "WN", "KOMPENS", "0"},
                                           EffectCase{"Cession", "MA", "CESJA", "0"},
                                           EffectCase{"AdvanceSettlement", "WN", "ROZ_ZAL", "0"}),
                         [](const auto& info) { return std::string(info.param.what); });
