// The table and its index are shared with the sibling programs byte for
// byte: a fixed sequence of table work (a buffered load, tags of every key
// kind, shared appends, changed and deleted rows, a pack and a reindex) must
// leave exactly the files it left when the sums below were taken.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "tests/cdx/written_sum.h"
#include "tests/tables_index/support.h"

namespace till::tables::test {
namespace {

using cdxtest::fnv1a;
using cdxtest::Stream;

class WrittenBytes : public IndexTest {
 protected:
  // The clock stands still for the whole test, so a date taken from it cannot change the sums from
  // one day to the next.
  void SetUp() override {
    IndexTest::SetUp();
    Clock::set(*DateTime::parse("2026.03.14 10:00:00"));
  }
  void TearDown() override {
    Clock::reset();
    IndexTest::TearDown();
  }
  // Derives all six fields from one number, so equal draws give equal rows. For v = 300: desk 5,
  // 2026.01.19, EUR, -4997.00, "Kowal9", -4700. Days stop at 28 to be valid in every month, and
  // the casts to int64_t come before the subtractions, which would wrap in unsigned arithmetic.
  std::vector<std::pair<int, Value>> row(uint32_t v) {
    // The literals are split after \xb3 and \xea because a hex escape would otherwise swallow the
    // letters a and c that follow.
    static const char* const names[] = {"Kowalski", "Kowal", "Nowak", "Zak\xb3""ad", "\xa3\xea""cki"};
    return {{0, num(int64_t(1 + v % 8))},
            {1, day(2026, int(1 + v % 12), int(1 + (v >> 4) % 28))},
            {2, txt(v % 3 ? "PLN" : "EUR")},
            {3, Value::number(Decimal::fromParts(int64_t(v % 2000000) - 500000, 2))},
            {4, txt(std::string(names[(v >> 8) % 5]) + std::to_string(v % 97))},
            {5, num(int64_t(v % 100000) - 5000)}};
  }
  uint64_t sum(const std::string& name) { return fnv1a(readFile(path(name))); }
};

TEST_F(WrittenBytes, AFixedSequenceOfTableWorkWritesTheSameFiles) {
  std::vector<FieldSpec> fields = journalFields();
  fields.push_back({"ILE", 'I', 4, 0});
  // One stream feeds all three stages: a draw added, dropped or moved changes every later row and
  // sum.
  Stream rnd{7};
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path("KASA.DBF"), fields, {}, &t));
    for (int i = 0; i < 2500; ++i) {
      ASSERT_TRUE(t->appendRow(row(rnd.next())));
      t->unlock();
    }
    // The tags are built over 2500 rows already present; the next stage changes them row by row.
    for (const NewTag& tag : {NewTag{"KASADATA", "str(kasa,2)+dtoc(data)"}, NewTag{"OPIS", "upper(opis)"},
                              NewTag{"KWOTA", "kwota"}, NewTag{"DATA", "data", "waluta = 'PLN'"},
                              NewTag{"ILE", "ile"}, NewTag{"WALUTA", "waluta", "", false, true},
                              NewTag{"ZYWE", "opis", "!deleted()"}})
      ASSERT_TRUE(createTag(*t, tag)) << tag.name;
    ASSERT_TRUE(t->close());
  }
  // Summed after close, and with EXPECT, so a mismatch here still lets the later stages run.
  EXPECT_EQ(sum("KASA.DBF"), 0xeb691be32bab6b3dull);
  EXPECT_EQ(sum("KASA.CDX"), 0x1987a8f55826d58aull);
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("KASA.DBF"), {Access::Shared, nullptr}, &t));
    for (int i = 0; i < 1500; ++i) {
      ASSERT_TRUE(t->appendRow(row(rnd.next())));
      t->unlock();
    }
    for (int i = 0; i < 400; ++i) {
      ASSERT_TRUE(t->goTo(1 + rnd.next() % t->recCount()));
      if (i % 3 == 0) {
        ASSERT_TRUE(t->deleteRow());
      } else {
        std::vector<std::pair<int, Value>> v = row(rnd.next());
        // Odd i rewrites all six fields, even i only desk, date and currency, leaving the KWOTA,
        // OPIS and ILE keys as they were.
        v.resize(i % 2 ? 6 : 3);
        ASSERT_TRUE(t->replaceRow(v));
      }
      t->unlock();
    }
    ASSERT_TRUE(t->close());
  }
  EXPECT_EQ(sum("KASA.DBF"), 0x2bc715c944ae9a72ull);
  EXPECT_EQ(sum("KASA.CDX"), 0x3564edab8b92872dull);
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("KASA.DBF"), {Access::Exclusive, nullptr}, &t));
    ASSERT_TRUE(t->pack());
    ASSERT_TRUE(reindex(*t));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(t->appendRow(row(rnd.next())));
    ASSERT_TRUE(t->close());
  }
  EXPECT_EQ(sum("KASA.DBF"), 0x36ffda7b5a8cd35eull);
  EXPECT_EQ(sum("KASA.CDX"), 0x59eb94d8a4c457e3ull);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("KASA.DBF"), {Access::Shared, nullptr}, &t));
  std::string problem;
  // Checks the index against the table itself, which matching sums alone would not do.
  EXPECT_TRUE(verifyStructuralIndex(*t, &problem));
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace till::tables::test
