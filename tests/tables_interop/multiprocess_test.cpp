// Several processes on one folder, each its own open of one shared table:
// appends and replaces that interleave, record locks, and exclusive opens.
// The other workstations are tblworker processes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tests/tables_interop/support.h"

namespace tb = till::tables;
using interop::Worker;

namespace {

// The layout tblworker writes into: who wrote the row, its sequence number,
// and a value that carries both.
std::vector<tb::FieldSpec> workerLayout() {
  return {{"WHO", 'N', 2, 0, 0}, {"SEQ", 'N', 8, 0, 0}, {"VAL", 'C', 20, 0, 0}};
}

class Handler {
 public:
  Handler() {
    prev_ = tb::setErrorHandler([this](const tb::ErrorInfo& e) {
      numbers.push_back(e.number);
      return tb::Answer::Continue;
    });
  }
  ~Handler() { tb::setErrorHandler(prev_); }
  std::vector<int> numbers;

 private:
  tb::ErrorHandler prev_;
};

std::string text(const till::Value& v) {
  std::string s = v.type() == till::ValueType::Text ? v.asText() : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A table of `rows` rows that the replacers work on (VAL "I-<recno>").
std::string makeTable(const QTemporaryDir& dir, int rows) {
  std::string path = dir.filePath("WSPOL.DBF").toStdString();
  std::unique_ptr<tb::Table> t;
  EXPECT_TRUE(tb::Table::create(path, workerLayout(), {}, &t));
  for (int i = 1; i <= rows; ++i) {
    EXPECT_TRUE(t->appendBlank());
    EXPECT_TRUE(t->replace("VAL", till::Value::text("I-" + std::to_string(i))));
  }
  EXPECT_TRUE(t->close());
  return path;
}

// Reads "X <recno> <seq>" lines of one worker.
struct Report {
  char kind;
  uint32_t recno;
  long long seq;
};
std::vector<Report> reports(const std::vector<QByteArray>& lines, std::string* errors) {
  std::vector<Report> out;
  for (const QByteArray& l : lines) {
    QList<QByteArray> p = l.split(' ');
    if (p.size() == 3 && (p[0] == "A" || p[0] == "R"))
      out.push_back({p[0][0], p[1].toUInt(), p[2].toLongLong()});
    else
      *errors += l.toStdString() + "\n";
  }
  return out;
}

TEST(SharedTable, ConcurrentAppendsAndReplacesKeepEveryRowAndTheLastReplace) {
  constexpr int kInitial = 200, kAppenders = 4, kAppends = 2000, kReplaces = 1500;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = makeTable(dir, kInitial);
  QString qpath = QString::fromStdString(path);

  std::vector<std::unique_ptr<Worker>> appenders, replacers;
  for (int id = 1; id <= kAppenders; ++id)
    appenders.push_back(std::make_unique<Worker>(QStringList{"append", qpath, QString::number(id),
                                                             QString::number(kAppends)}));
  // Two replacers, each over its own half of the initial rows, so that "the
  // last replace that returned" is well defined per row.
  for (int id = 11; id <= 12; ++id) {
    int first = id == 11 ? 1 : kInitial / 2 + 1;
    replacers.push_back(std::make_unique<Worker>(QStringList{"replace", qpath, QString::number(id),
                                                             QString::number(kReplaces), QString::number(first),
                                                             QString::number(kInitial / 2)}));
  }
  std::string errors;
  std::map<uint32_t, std::pair<int, long long>> appended;  // recno -> (who, seq)
  std::map<uint32_t, std::string> lastReplace;              // recno -> value
  for (int i = 0; i < kAppenders; ++i) {
    for (const Report& r : reports(appenders[i]->readAll(), &errors)) {
      EXPECT_TRUE(appended.emplace(r.recno, std::make_pair(i + 1, r.seq)).second)
          << "two appends returned the same record number " << r.recno;
    }
    EXPECT_EQ(appenders[i]->wait(), 0);
  }
  for (int i = 0; i < 2; ++i) {
    for (const Report& r : reports(replacers[i]->readAll(), &errors))
      lastReplace[r.recno] = "R" + std::to_string(11 + i) + "-" + std::to_string(r.seq);
    EXPECT_EQ(replacers[i]->wait(), 0);
  }
  EXPECT_EQ(errors, "");
  EXPECT_EQ(appended.size(), size_t(kAppenders * kAppends));
  EXPECT_EQ(lastReplace.size(), size_t(kInitial));

  Handler h;
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t));
  // The header's count must equal the rows on disk: a count taken from the
  // file size would hide a lost header update.
  const uint32_t total = kInitial + kAppenders * kAppends;
  EXPECT_EQ(t->header().recordCount, total);
  EXPECT_EQ(t->recCount(), total);
  std::map<int, std::set<long long>> seqs;
  ASSERT_TRUE(t->scan({}, [&](const tb::RowView& r) {
    uint32_t n = static_cast<uint32_t>(r.recno());
    std::string val = text(r.field(2));
    if (n <= uint32_t(kInitial)) {
      EXPECT_EQ(val, lastReplace[n]) << "row " << n;
      return true;
    }
    // An appended row is whole: its three fields come from one append.
    int who = static_cast<int>(r.number(0).value_or(till::Decimal()).toInt64());
    long long seq = r.number(1).value_or(till::Decimal()).toInt64();
    EXPECT_EQ(val, "A" + std::to_string(who) + "-" + std::to_string(seq)) << "torn row " << n;
    auto it = appended.find(n);
    if (it != appended.end()) {
      EXPECT_EQ(it->second, std::make_pair(who, seq)) << "row " << n;
    }
    EXPECT_TRUE(seqs[who].insert(seq).second) << "row " << n << " repeats " << val;
    return true;
  }));
  for (int id = 1; id <= kAppenders; ++id) EXPECT_EQ(seqs[id].size(), size_t(kAppends)) << "appender " << id;
  EXPECT_TRUE(h.numbers.empty());
}

TEST(SharedTable, RecordLockOfAnotherProcessBlocksExplicitLockAtOnceAndAutoLockAfterTheWait) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = makeTable(dir, 3);
  Worker holder({"lock", QString::fromStdString(path), "2"});
  ASSERT_EQ(holder.readLine(), "LOCKED");

  Handler h;
  int savedWait = tb::autoLockWaitMs();
  tb::setAutoLockWaitMs(200);
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::open(path, {tb::Access::Shared, nullptr}, &t));
  tb::Status s = t->lockRecord(2);
  EXPECT_EQ(s.number(), 109);
  EXPECT_FALSE(t->isLocked(2));
  // Another row is free.
  EXPECT_TRUE(t->lockRecord(3));
  t->unlock();

  // The automatic lock of a write gives up after the wait, visibly, and the
  // row keeps its value.
  ASSERT_TRUE(t->goTo(2));
  s = t->replace("VAL", till::Value::text("ZMIANA"));
  EXPECT_FALSE(s);
  EXPECT_EQ(s.number(), 108);
  s = t->deleteRow();
  EXPECT_EQ(s.number(), 108);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(text(t->value("VAL")), "I-2");
  EXPECT_FALSE(t->deleted());
  EXPECT_EQ(h.numbers, (std::vector<int>{109, 108, 108}));

  // Once the holder lets go the same write goes through.
  holder.closeInput();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_TRUE(t->replace("VAL", till::Value::text("ZMIANA")));
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(text(t->value("VAL")), "ZMIANA");
  EXPECT_TRUE(t->close());
  tb::setAutoLockWaitMs(savedWait);
}

TEST(SharedTable, AppendWaitsOutAnotherProcessHoldingTheHeaderLockOnlyForTheBoundedTime) {
  // A whole-file lock of another process covers the header byte: an append
  // must fail visibly after the wait and leave the table at end-of-file.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = makeTable(dir, 2);
  Worker holder({"lockfile", QString::fromStdString(path)});
  ASSERT_EQ(holder.readLine(), "LOCKED");
  Handler h;
  int savedWait = tb::autoLockWaitMs();
  tb::setAutoLockWaitMs(200);
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::open(path, {tb::Access::Shared, nullptr}, &t));
  tb::Status s = t->appendBlank();
  EXPECT_EQ(s.number(), 108);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recCount(), 2u);
  // A replace after the failed append lands nowhere.
  EXPECT_TRUE(t->replace("VAL", till::Value::text("ZGUBIONE")));
  holder.closeInput();
  EXPECT_EQ(holder.wait(), 0);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(text(t->value("VAL")), "I-2");
  EXPECT_TRUE(t->close());
  tb::setAutoLockWaitMs(savedWait);
}

// A refused open is reported as "in use elsewhere" (108) or "access denied"
// (1705, what the dialect's engine answers for a file held by another
// workstation); both reach the user. The test asks for one of the two.
bool refusedOpen(int number) { return number == 108 || number == 1705; }

TEST(SharedTable, ExclusiveOpenFailsWhileAnotherProcessHasTheTableOpenAndTheOtherWayRound) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = makeTable(dir, 1);
  Handler h;
  {
    Worker shared({"hold", QString::fromStdString(path), "shared"});
    ASSERT_EQ(shared.readLine(), "OPEN");
    std::unique_ptr<tb::Table> t;
    tb::Status s = tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t);
    EXPECT_PRED1(refusedOpen, s.number());
    // A second shared open is fine.
    EXPECT_TRUE(tb::Table::open(path, {tb::Access::Shared, nullptr}, &t));
    EXPECT_TRUE(t->close());
    shared.closeInput();
    EXPECT_EQ(shared.wait(), 0);
  }
  {
    Worker exclusive({"hold", QString::fromStdString(path), "exclusive"});
    ASSERT_EQ(exclusive.readLine(), "OPEN");
    std::unique_ptr<tb::Table> t;
    EXPECT_PRED1(refusedOpen, tb::Table::open(path, {tb::Access::Shared, nullptr}, &t).number());
    EXPECT_PRED1(refusedOpen, tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t).number());
    exclusive.closeInput();
    EXPECT_EQ(exclusive.wait(), 0);
  }
  // With everyone gone the exclusive open succeeds.
  std::unique_ptr<tb::Table> t;
  EXPECT_TRUE(tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t));
  EXPECT_TRUE(t->close());
  ASSERT_EQ(h.numbers.size(), 3u);
  for (int n : h.numbers) EXPECT_PRED1(refusedOpen, n);
}



// The locks of another engine, taken byte by byte at the dialect's offsets
// by a raw probe, against this engine's in another process and in this one:
// for a table without an index and for one with it.
class RawProbe {
 public:
  static QString script() { return interop::scriptsDir() + "/lock_probe.py"; }
  static std::string tryLock(const std::string& path, uint64_t off, uint64_t len) {
    interop::RunResult r = interop::run(interop::kPython, {script(), QString::fromStdString(path), "try",
                                                           QString::number(off), QString::number(len)});
    return r.out.trimmed().toStdString();
  }
};

TEST(SharedTable, ARawLockProbeAtTheDialectsOffsetsMeetsTheEnginesLocks) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "plain");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string path = makeTable(dir, 4);
    if (indexed) {
      std::unique_ptr<tb::Table> t;
      ASSERT_TRUE(tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t));
      ASSERT_TRUE(tb::createTag(*t, {"SEQ", "SEQ", "", false, false}));
      ASSERT_TRUE(t->close());
    }
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::open(path, {tb::Access::Shared, nullptr}, &t));
    const uint64_t hl = t->header().headerLength, rl = t->header().recordLength;
    const uint64_t header = indexed ? 0x7FFFFFFEull : 0x40000000ull;
    auto rec = [&](uint64_t n) -> uint64_t { return indexed ? header - n : header + hl + (n - 1) * rl; };
    QString qpath = QString::fromStdString(path);

    // Another process's engine holds row 2, then the whole table.
    {
      Worker w({"lock", qpath, "2"});
      ASSERT_EQ(w.readLine(), "LOCKED");
      EXPECT_EQ(RawProbe::tryLock(path, rec(2), 1), "BUSY");
      EXPECT_EQ(RawProbe::tryLock(path, rec(3), 1), "FREE");
      w.closeInput();
      EXPECT_EQ(w.wait(), 0);
    }
    {
      Worker w({"lockfile", qpath});
      ASSERT_EQ(w.readLine(), "LOCKED");
      EXPECT_EQ(RawProbe::tryLock(path, rec(1), 1), "BUSY");
      EXPECT_EQ(RawProbe::tryLock(path, rec(4), 1), "BUSY");
      EXPECT_EQ(RawProbe::tryLock(path, header, 1), "FREE");
      w.closeInput();
      EXPECT_EQ(w.wait(), 0);
    }
    // The raw probe holds row 3, then the header: this engine waits its
    // bounded time and gives up.
    Handler h;
    const int savedWait = tb::autoLockWaitMs();
    tb::setAutoLockWaitMs(100);
    {
      Worker probe(interop::kPython, {RawProbe::script(), qpath, "hold", QString::number(rec(3)), "1"});
      ASSERT_EQ(probe.readLine(), "LOCKED");
      EXPECT_EQ(t->lockRecord(3).number(), 109);
      ASSERT_TRUE(t->goTo(3));
      EXPECT_EQ(t->replace("VAL", till::Value::text("x")).number(), 108);
      EXPECT_EQ(t->replaceAll({{"VAL", {}, till::Value::text("x")}}).number(), 108);
      EXPECT_TRUE(t->lockRecord(2));
      t->unlock();
      probe.closeInput();
      EXPECT_EQ(probe.wait(), 0);
    }
    {
      Worker probe(interop::kPython, {RawProbe::script(), qpath, "hold", QString::number(header), "1"});
      ASSERT_EQ(probe.readLine(), "LOCKED");
      EXPECT_EQ(t->appendBlank().number(), 108);
      probe.closeInput();
      EXPECT_EQ(probe.wait(), 0);
    }
    EXPECT_TRUE(t->appendBlank());
    EXPECT_EQ(t->recno(), 5u);
    EXPECT_TRUE(t->close());
    tb::setAutoLockWaitMs(savedWait);
  }
}

}  // namespace
