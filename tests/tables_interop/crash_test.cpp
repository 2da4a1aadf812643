// A process killed (SIGKILL) in the middle of a stream of appends or of a
// pack: the table must open afterwards, whole, with every row whose append
// had returned. The killed process is a tblworker, which reports each step
// that returned before it goes on.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tests/tables_interop/support.h"

namespace tb = till::tables;
using interop::Worker;

namespace {

class Handler {
 public:
  Handler() {
    prev_ = tb::setErrorHandler([this](const tb::ErrorInfo& e) {
      log += std::to_string(e.number) + " " + e.where + " " + e.path + "\n";
      return tb::Answer::Continue;
    });
  }
  ~Handler() { tb::setErrorHandler(prev_); }
  std::string log;

 private:
  tb::ErrorHandler prev_;
};

std::string text(const till::Value& v) {
  std::string s = v.type() == till::ValueType::Text ? v.asText() : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

long long num(const tb::RowView& r, int i) { return r.number(i).value_or(till::Decimal()).toInt64(); }

TEST(Crash, KilledAppendStreamsLeaveEveryReturnedRowInAWholeTable) {
  constexpr int kInitial = 10, kReportsBeforeKill = 300;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = dir.filePath("STRUMIEN.DBF").toStdString();
  {
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::create(path, {{"WHO", 'N', 2, 0, 0}, {"SEQ", 'N', 8, 0, 0}, {"VAL", 'C', 20, 0, 0}}, {},
                                  &t));
    for (int i = 0; i < kInitial; ++i) ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->close());
  }
  QString qpath = QString::fromStdString(path);
  Worker a({"append", qpath, "1", "0"}), b({"append", qpath, "2", "0"});
  Worker* workers[] = {&a, &b};
  std::map<uint32_t, std::pair<int, long long>> returned;
  auto take = [&](int who, const QByteArray& line) {
    QList<QByteArray> p = line.split(' ');
    if (p.size() == 3 && p[0] == "A") returned[p[1].toUInt()] = {who, p[2].toLongLong()};
    else if (!line.isEmpty()) ADD_FAILURE() << "worker " << who << ": " << line.toStdString();
  };
  for (int w = 0; w < 2; ++w)
    for (int n = 0; n < kReportsBeforeKill; ++n) take(w + 1, workers[w]->readLine());
  a.kill();
  b.kill();
  // Lines already in the pipe were printed after their appends returned.
  for (int w = 0; w < 2; ++w)
    for (const QByteArray& l : workers[w]->readAll()) take(w + 1, l);
  ASSERT_GE(returned.size(), size_t(2 * kReportsBeforeKill));

  Handler h;
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::open(path, {tb::Access::Shared, nullptr}, &t)) << h.log;
  ASSERT_GE(t->recCount(), kInitial + returned.size());
  int blank = 0;
  ASSERT_TRUE(t->scan({}, [&](const tb::RowView& r) {
    uint32_t n = static_cast<uint32_t>(r.recno());
    if (n <= uint32_t(kInitial)) return true;
    int who = static_cast<int>(num(r, 0));
    long long seq = num(r, 1);
    std::string val = text(r.field(2));
    auto it = returned.find(n);
    if (it != returned.end()) {
      EXPECT_EQ(std::make_pair(who, seq), it->second) << "row " << n;
    }
    if (who == 0 && seq == 0 && val.empty()) {
      // Appended, killed before its values were written: only the row each
      // worker had in hand.
      ++blank;
      EXPECT_EQ(it, returned.end()) << "row " << n << " was reported filled";
    } else {
      EXPECT_EQ(val, "A" + std::to_string(who) + "-" + std::to_string(seq)) << "torn row " << n;
    }
    return true;
  }));
  EXPECT_LE(blank, 2);
  // The table goes on working: the dead workers hold no lock.
  uint32_t before = t->recCount();
  ASSERT_TRUE(t->appendBlank()) << h.log;
  EXPECT_EQ(t->recno(), before + 1);
  EXPECT_TRUE(t->close());
  EXPECT_EQ(h.log, "");
}

// The table the pack test works on: rows with memos of one to several
// blocks, every third row deleted.
struct PackFixture {
  static constexpr int kRows = 20000;
  static std::string note(int i) { return std::string(20 + (i * 37) % 300, char('a' + i % 26)); }
  static std::vector<tb::FieldSpec> layout() {
    return {{"SEQ", 'N', 8, 0, 0}, {"VAL", 'C', 20, 0, 0}, {"NOTE", 'M', 4, 0, 0}};
  }
  static void create(const std::string& path, bool indexed = false) {
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::create(path, layout(), {}, &t));
    if (indexed) {
      ASSERT_TRUE(tb::createTag(*t, {"SEQ", "SEQ", "", true, false}));
      ASSERT_TRUE(tb::createTag(*t, {"VAL", "VAL", "SEQ % 2 = 1", false, false}));
    }
    for (int i = 1; i <= kRows; ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replaceRow({{0, till::Value::number(till::Decimal::fromInt(i))},
                                 {1, till::Value::text("V" + std::to_string(i))},
                                 {2, till::Value::text(note(i))}}));
      if (i % 3 == 0) {
        ASSERT_TRUE(t->deleteRow());
      }
    }
    ASSERT_TRUE(t->close());
  }
  // "old" when the table is as created, "new" when it is the packed table,
  // else a description of what is wrong.
  static std::string state(const std::string& path) {
    Handler h;
    std::unique_ptr<tb::Table> t;
    if (!tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t)) return "cannot open: " + h.log;
    // An index must have passed the opening's check of every tag against
    // the rows, which is what a fresh build would give.
    if (t->header().hasStructuralIndex() && (!t->writable() || tb::tagList(*t).size() != 2))
      return "index: " + h.log;
    uint32_t count = t->recCount();
    bool packed = count != uint32_t(kRows);
    if (packed && count != uint32_t(kRows - kRows / 3)) return "count " + std::to_string(count);
    std::string problem;
    int expect = 1;
    (void)t->scan({}, [&](const tb::RowView& r) {
      if (packed)
        while (expect % 3 == 0) ++expect;
      long long seq = num(r, 0);
      std::string why;
      if (seq != expect) why = "seq " + std::to_string(seq);
      else if (text(r.field(1)) != "V" + std::to_string(seq)) why = "val";
      else if (text(r.field(2)) != note(expect)) why = "memo";
      else if (r.deleted() != (!packed && seq % 3 == 0)) why = "delete mark";
      if (!why.empty()) {
        problem = "row " + std::to_string(r.recno()) + ": " + why;
        return false;
      }
      ++expect;
      return true;
    });
    if (problem.empty() && !h.log.empty()) problem = h.log;
    (void)t->close();
    return problem.empty() ? (packed ? "new" : "old") : problem;
  }
};

void copyFiles(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& f : QDir(from).entryList(QDir::Files)) {
    QFile::remove(to + "/" + f);
    ASSERT_TRUE(QFile::copy(from + "/" + f, to + "/" + f)) << f.toStdString();
  }
}

// Packs a copy of the table in `from` to its end in a worker: the time it
// took, or -1 (after a failure was added) when it did not pack whole.
qint64 wholePackMs(const QString& from, const QString& whole) {
  copyFiles(from, whole);
  Worker w({"pack", whole + "/PAKUJ.DBF"});
  if (w.readLine() != "PACKING") {
    ADD_FAILURE() << "the worker did not start packing";
    return -1;
  }
  QElapsedTimer timer;
  timer.start();
  QByteArray done = w.readLine();
  qint64 ms = timer.elapsed();
  EXPECT_EQ(w.wait(), 0);
  std::string s = PackFixture::state((whole + "/PAKUJ.DBF").toStdString());
  if (done != "PACKED" || s != "new") {
    ADD_FAILURE() << done.toStdString() << " " << s;
    return -1;
  }
  return ms;
}

// Packs a copy of the table in `from` in a worker killed `us` microseconds
// after it began: the state the kill left (PackFixture::state). *midPack
// says whether files beside the table's own showed the pack at work.
std::string killedPackState(const QString& from, const QString& run, qint64 us, bool* midPack) {
  copyFiles(from, run);
  Worker w({"pack", run + "/PAKUJ.DBF"});
  if (w.readLine() != "PACKING") return "the worker did not start packing";
  QThread::usleep(static_cast<unsigned long>(us));
  w.kill();
  QStringList own = QDir(from).entryList(QDir::Files);
  *midPack = QDir(run).entryList(QDir::Files).size() > own.size();
  return PackFixture::state((run + "/PAKUJ.DBF").toStdString());
}

TEST(Crash, KilledPackLeavesTheOldOrTheNewTableWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString original = dir.filePath("original");
  QDir().mkpath(original);
  PackFixture::create((original + "/PAKUJ.DBF").toStdString());
  ASSERT_EQ(PackFixture::state((original + "/PAKUJ.DBF").toStdString()), "old");

  // One pack run to its end gives the span of time the kills spread over.
  qint64 packMs = wholePackMs(original, dir.filePath("whole"));
  ASSERT_GT(packMs, -1);

  // Kill points spread over the pack (and one just past its end).
  std::map<std::string, int> outcomes;
  const int kPoints = 8;
  for (int k = 0; k <= kPoints; ++k) {
    QString run = dir.filePath("run" + QString::number(k));
    bool midPack = false;
    std::string s = killedPackState(original, run, packMs * 1000 * k / kPoints, &midPack);
    if (midPack) ++outcomes["mid-pack"];
    EXPECT_TRUE(s == "old" || s == "new") << "killed at " << k << "/" << kPoints << ": " << s;
    ++outcomes[s];
    // Whatever the kill left, the table packs to the same result afterwards.
    if (s == "old" && k == kPoints / 2) {
      Worker again({"pack", run + "/PAKUJ.DBF"});
      EXPECT_EQ(again.readLine(), "PACKING");
      EXPECT_EQ(again.readLine(), "PACKED");
      EXPECT_EQ(again.wait(), 0);
      EXPECT_EQ(PackFixture::state((run + "/PAKUJ.DBF").toStdString()), "new");
    }
  }
  std::string seen;
  for (const auto& [s, n] : outcomes) seen += s + "=" + std::to_string(n) + " ";
  RecordProperty("outcomes", seen);
}

// The same for a table with an index: the kills are put exactly before each
// rename of the pack (the worker stops there), so some land after the
// commit point, and others are spread over the time the pack takes.
TEST(Crash, KilledPackOfAnIndexedTableOpensWholeWithEveryTag) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString original = dir.filePath("original");
  QDir().mkpath(original);
  PackFixture::create((original + "/PAKUJ.DBF").toStdString(), true);
  ASSERT_EQ(PackFixture::state((original + "/PAKUJ.DBF").toStdString()), "old");

  std::map<std::string, int> outcomes;
  qputenv("TBLWORKER_PAUSE_RENAMES", "1");
  // Four renames: the commit, the memo, the index, the table.
  for (int before = 1; before <= 5; ++before) {
    QString run = dir.filePath("rename" + QString::number(before));
    copyFiles(original, run);
    Worker w({"pack", run + "/PAKUJ.DBF"});
    ASSERT_EQ(w.readLine(), "PACKING");
    QByteArray line;
    for (int k = 1; k <= before && k <= 4; ++k) {
      line = w.readLine();
      ASSERT_TRUE(line.startsWith("RENAME ")) << line.toStdString();
      if (k < before) w.write("\n");
    }
    if (before == 5) EXPECT_EQ(w.readLine(), "PACKED");
    w.kill();
    std::string s = PackFixture::state((run + "/PAKUJ.DBF").toStdString());
    EXPECT_EQ(s, before == 1 ? "old" : "new") << "killed before rename " << before << " (" << line.toStdString() << ")";
    ++outcomes[before == 1 ? "before-commit" : "after-commit"];
  }
  qunsetenv("TBLWORKER_PAUSE_RENAMES");
  EXPECT_EQ(outcomes["after-commit"], 4);

  qint64 packMs = wholePackMs(original, dir.filePath("whole"));
  ASSERT_GT(packMs, -1);
  const int kPoints = 6;
  for (int k = 0; k <= kPoints; ++k) {
    bool midPack = false;
    std::string s = killedPackState(original, dir.filePath("run" + QString::number(k)), packMs * 1000 * k / kPoints,
                                    &midPack);
    EXPECT_TRUE(s == "old" || s == "new") << "killed at " << k << "/" << kPoints << ": " << s;
    ++outcomes[s];
  }
  std::string seen;
  for (const auto& [s, n] : outcomes) seen += s + "=" + std::to_string(n) + " ";
  RecordProperty("outcomes", seen);
}

// An exclusive writer of memos killed at any moment: every memo left reads
// as its own row's, also after another writer has added memos of its own.
TEST(Crash, KilledExclusiveMemoWriterLeavesEveryMemoWithItsRow) {
  constexpr int kRows = 50;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (int round = 0; round < 6; ++round) {
    std::string path = dir.filePath("MEMO" + QString::number(round) + ".DBF").toStdString();
    {
      std::unique_ptr<tb::Table> t;
      ASSERT_TRUE(tb::Table::create(path, PackFixture::layout(), {}, &t));
      for (int i = 1; i <= kRows; ++i) ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->close());
    }
    Worker w({"memos", QString::fromStdString(path), "0"});
    for (int n = 0; n < 40 + 90 * round; ++n) ASSERT_TRUE(w.readLine().startsWith("M "));
    w.kill();
    Handler h;
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::open(path, {tb::Access::Shared, nullptr}, &t)) << h.log;
    // Another writer's new memos must take blocks nobody points at.
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replaceRow({{0, till::Value::number(till::Decimal::fromInt(kRows + 1 + i))},
                                 {2, till::Value::text("new:" + std::string(size_t(150 + i), 'n'))}}));
    }
    ASSERT_TRUE(t->scan({}, [&](const tb::RowView& r) {
      std::string memo = text(r.field(2));
      if (r.recno() > kRows) {
        EXPECT_EQ(memo.substr(0, 4), "new:") << "row " << r.recno();
      } else if (!memo.empty()) {
        EXPECT_EQ(memo.substr(0, memo.find(':')), std::to_string(r.recno())) << "round " << round;
      }
      return true;
    }));
    EXPECT_EQ(h.log, "");
  }
}

}  // namespace
