// Opening an indexed table shared while other processes write to it: the
// opening's check must never take a write under way for damage, and the
// tags the writers kept must come out whole, as an independent reader (the
// Perl XBase::Index module's index_dump) lists them.
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tests/tables_interop/support.h"

namespace tb = till::tables;
using interop::Worker;

namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// Drops the blanks that pad a key to its full width, so that keys compare by their text alone.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The keys computed from the rows, sorted as an ascending tag stores them.
Entries freshSort(tb::Table& t, int tag) {
  Entries out;
  tb::StructuralIndex* si = tb::structuralIndexOf(t);
  // The engine's own keyOf builds each key and reports through covered whether the tag includes
  // the row, so a row outside the tag's condition adds no entry.
  EXPECT_TRUE(t.scanRaw([&](const tb::RowView& r) {
    std::string k;
    bool covered = false;
    EXPECT_TRUE(si->keyOf(tag, r, &k, &covered));
    if (covered) out.emplace_back(k, uint32_t(r.recno()));
    return true;
  }));
  // Sorting comes before trimming, while the keys still have their padding: a shorter text must
  // rank by its blanks, as in the index. Equal keys fall in order of record number.
  std::sort(out.begin(), out.end());
  for (auto& e : out) e.first = rtrim(e.first);
  return out;
}

// Two workers change the table while this process opens and closes it 50 times. Once both have
// ended, the tags are checked by the engine and then against the outside reader.
TEST(SharedIndexedTable, OpensWhileTwoProcessesAppendReplaceAndDeleteFindNoDamageAndLeaveEveryTagWhole) {
  constexpr int kInitial = 3000, kSteps = 400, kOpens = 50;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = dir.filePath("RUCH.DBF").toStdString();
  {
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::create(path, {{"WHO", 'N', 2, 0, 0}, {"SEQ", 'N', 8, 0, 0}, {"VAL", 'C', 20, 0, 0}},
                                  {}, &t));
    // The multiplier scatters the values: i = 1 gives 7919 and i = 2 gives 15838 % 10007 = 5831,
    // so keys do not arrive in sorted order.
    for (int i = 1; i <= kInitial; ++i) {
      ASSERT_TRUE(t->appendBlank());
      // Bytes above 127 in the keys, where a wrong collation would show.
      ASSERT_TRUE(t->replaceRow({{1, till::Value::number(till::Decimal::fromInt(i))},
                                 {2, till::Value::text((i % 2 ? "\xA3\xF3" : "Ab") + std::to_string(i * 7919 % 10007))}}));
    }
    ASSERT_TRUE(tb::createTag(*t, {"VAL", "VAL", "", false, false}));
    // A row marked deleted must leave this tag but stay in VAL, so the two tags differ in content
    // after the workers' deletions.
    ASSERT_TRUE(tb::createTag(*t, {"KTO", "STR(WHO,2)+VAL", "!DELETED()", false, false}));
    ASSERT_TRUE(t->close());
  }
  QString qpath = QString::fromStdString(path);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int id = 1; id <= 2; ++id)
    workers.push_back(std::make_unique<Worker>(QStringList{"churn", qpath, QString::number(id), QString::number(kSteps)}));
  // Waiting for the first report of both workers ensures that each has begun its steps before the
  // first open.
  for (auto& w : workers) ASSERT_EQ(w->readLine(), "C 1");

  std::vector<int> seen;
  tb::ErrorHandler prev = tb::setErrorHandler([&](const tb::ErrorInfo& e) {
    seen.push_back(e.number);
    return tb::Answer::Continue;
  });
  int writable = 0;
  for (int i = 0; i < kOpens; ++i) {
    std::unique_ptr<tb::Table> t;
    // A failed open does not end the loop, so the error handler is still restored below. It leaves
    // writable short of kOpens, which fails the test there.
    if (!tb::Table::open(path, {tb::Access::Shared, nullptr}, &t)) continue;
    tb::StructuralIndex* si = tb::structuralIndexOf(*t);
    if (si && si->health() == tb::IndexHealth::Writable) ++writable;
    else ADD_FAILURE() << "open " << i << ": " << (si ? si->problem() : std::string("no index"));
    (void)t->close();
  }
  tb::setErrorHandler(prev);
  EXPECT_EQ(writable, kOpens);
  EXPECT_TRUE(seen.empty()) << "first error " << (seen.empty() ? 0 : seen.front());

  for (auto& w : workers) {
    std::vector<QByteArray> rest = w->readAll();
    EXPECT_EQ(w->wait(), 0);
    for (const QByteArray& l : rest) EXPECT_TRUE(l.startsWith("C ")) << l.toStdString();
  }

  std::unique_ptr<tb::Table> t;
  // Exclusive access is asked for only after both workers have exited.
  ASSERT_TRUE(tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t));
  // Each step must add one row, giving 3000 + 2 * 400 = 3800. Deletion only marks a row, so it
  // does not lower the count.
  EXPECT_EQ(t->recCount(), uint32_t(kInitial + 2 * kSteps));
  std::string problem;
  ASSERT_TRUE(tb::verifyStructuralIndex(*t, &problem));
  EXPECT_EQ(problem, "");
  // The skip comes after the engine's own verification, which therefore runs even without the
  // outside reader.
  if (!interop::haveIndexReader()) GTEST_SKIP() << "index_dump not installed";
  std::string cdx = dir.filePath("RUCH.CDX").toStdString();
  // The numbers follow the order of the createTag calls: freshSort takes a tag by number, the
  // outside reader by name.
  for (auto [n, name] : {std::pair{1, "VAL"}, std::pair{2, "KTO"}}) {
    std::string err;
    Entries fromReader = interop::indexReaderEntries(cdx, name, &err);
    EXPECT_EQ(err, "") << name;
    Entries want = freshSort(*t, n);
    EXPECT_EQ(fromReader.size(), want.size()) << name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of entries.
    EXPECT_TRUE(fromReader == want) << name;
  }
}

}  // namespace
