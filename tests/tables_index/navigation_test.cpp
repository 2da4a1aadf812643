// Index order on tables: walks both ways, exact, shorter and soft seeks,
// found/eof after a miss, filter and deleted switch in index order.

#include "tests/tables_index/support.h"

namespace till::tables::test {
namespace {

class NavigationTest : public IndexTest {
 protected:
  // Desk, date and currency rows in a deliberately unsorted order.
  std::unique_ptr<Table> journal() {
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::create(path("KASA.DBF"), journalFields(), {}, &t));
    add(*t, 3, day(2023, 3, 14), "PLN", "10.00", "a");   // 1
    add(*t, 1, day(2023, 3, 14), "EUR", "20.00", "b");   // 2
    add(*t, 3, day(2023, 3, 10), "EUR", "30.00", "c");   // 3
    add(*t, 3, day(2023, 3, 14), "EUR", "40.00", "d");   // 4
    add(*t, 12, day(2023, 3, 14), "USD", "50.00", "e");  // 5
    add(*t, 2, day(2023, 3, 11), "PLN", "60.00", "f");   // 6
    int n = 0;
    EXPECT_TRUE(createTag(*t, {"KASADATA", "str(kasa,2)+dtoc(data)"}, &n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(createTag(*t, {"WALDATA", "waluta+dtoc(data)"}, &n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(createTag(*t, {"KWOTA", "kwota", "", true}, &n));
    EXPECT_EQ(n, 3);
    return t;
  }
};

TEST_F(NavigationTest, DeskAndDateKeyFindsTheDesksRowsOfTheDayInRecordOrder) {
  auto t = journal();
  ASSERT_TRUE(t->setOrder(1));
  ASSERT_TRUE(t->seek(txt(" 32023.03.14")));
  EXPECT_TRUE(t->found());
  std::vector<uint32_t> rows;
  while (!t->eof() && t->value("KASA").asNumber() == Decimal::fromParts(3, 0) &&
         t->value("DATA").asDate() == *Date::fromYmd(2023, 3, 14)) {
    rows.push_back(t->recno());
    ASSERT_TRUE(t->skip(1));
  }
  EXPECT_EQ(rows, (std::vector<uint32_t>{1, 4}));
  // A longer key is cut to the key length, in both forms of seek.
  errors.clear();
  ASSERT_TRUE(t->seek(txt(" 32023.03.14 and more")));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->seekKey(" 32023.03.14XYZ"));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_TRUE(errors.empty());
  // A shorter key: the first key that begins with it.
  ASSERT_TRUE(t->seek(txt(" 3")));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 3u);
  // Two-digit desks sort after the blank-led ones.
  ASSERT_TRUE(t->seek(txt("12")));
  EXPECT_EQ(t->recno(), 5u);
}

TEST_F(NavigationTest, DescendingSoftSeekLandsOnTheGreatestKeyBeforeTheSoughtOne) {
  auto t = journal();
  ASSERT_TRUE(t->setOrder(2, true));
  ASSERT_TRUE(t->seek(txt("EUR2023.03.13"), true));
  EXPECT_FALSE(t->found());
  ASSERT_FALSE(t->eof());
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_EQ(t->value("WALUTA").asText(), "EUR");
  // Ascending, the same soft seek lands on the next key instead.
  ASSERT_TRUE(t->setOrder(2));
  ASSERT_TRUE(t->seek(txt("EUR2023.03.13"), true));
  EXPECT_FALSE(t->found());
  EXPECT_EQ(t->value("DATA").asDate(), *Date::fromYmd(2023, 3, 14));
  // Without soft a miss leaves eof.
  ASSERT_TRUE(t->seek(txt("EUR2023.03.13")));
  EXPECT_FALSE(t->found());
  EXPECT_TRUE(t->eof());
  // Soft past the last key: eof too.
  ASSERT_TRUE(t->seek(txt("ZZZ"), true));
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->found());
}

TEST_F(NavigationTest, WalksFollowTheTagBothWaysWithEqualKeysInRecordOrder) {
  auto t = journal();
  struct Case {
    int tag;
    bool descending;
    std::vector<uint32_t> order;
  } cases[] = {
      {0, false, {1, 2, 3, 4, 5, 6}},
      {1, false, {2, 6, 3, 1, 4, 5}},
      {2, false, {3, 2, 4, 6, 1, 5}},
      {2, true, {5, 1, 6, 4, 2, 3}},
      {3, false, {6, 5, 4, 3, 2, 1}},  // a descending tag
      {3, true, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(t->setOrder(c.tag, c.descending));
    EXPECT_EQ(walk(*t), c.order) << c.tag << c.descending;
    std::vector<uint32_t> back(c.order.rbegin(), c.order.rend());
    EXPECT_EQ(walkBack(*t), back) << c.tag << c.descending;
  }
  // Equal keys: rows 1 and 4 share " 32023.03.14"; 2 and 4 nothing.
  ASSERT_TRUE(t->goTo(3));
  ASSERT_TRUE(t->replace("DATA", day(2023, 3, 14)));
  ASSERT_TRUE(t->setOrder(1));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 6, 1, 3, 4, 5}));
  // A changed key moves its row: the walk goes on from its new place.
  ASSERT_TRUE(t->goTo(5));
  ASSERT_TRUE(t->replace("KASA", num(int64_t(0))));
  ASSERT_TRUE(t->skip(1));
  EXPECT_EQ(t->recno(), 2u);
}

TEST_F(NavigationTest, FilterAndDeletedSwitchApplyInIndexOrder) {
  auto t = journal();
  ASSERT_TRUE(t->setOrder(2));
  ASSERT_TRUE(t->goTo(4));
  ASSERT_TRUE(t->deleteRow());
  setDeletedHidden(true);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 2, 6, 1, 5}));
  // The seek passes over the hidden row to the next visible one that still matches.
  ASSERT_TRUE(t->seek(txt("EUR2023.03.14")));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->setFilter("kasa = 3"));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 1}));
  ASSERT_TRUE(t->seek(txt("EUR2023.03.14")));
  EXPECT_FALSE(t->found());
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->seek(txt("EUR2023.03.14"), true));
  EXPECT_EQ(t->recno(), 1u);  // the next visible row, PLN
  ASSERT_TRUE(t->locate("waluta = 'PLN'"));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->continueLocate());
  EXPECT_FALSE(t->found());
  EXPECT_TRUE(t->eof());
}

TEST_F(NavigationTest, OrderErrorsLeaveTheOrderAsItWas) {
  auto t = journal();
  ASSERT_TRUE(t->setOrder(2));
  EXPECT_EQ(t->setOrder(4).number(), 1683);
  EXPECT_EQ(t->order(), 2);
  EXPECT_EQ(t->seek(num(int64_t(5))).number(), 9);  // a number for a character tag
  ASSERT_TRUE(t->setOrder(3));
  ASSERT_TRUE(t->seek(num("40.00")));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->setOrder(0));
  EXPECT_EQ(t->seek(txt("x")).number(), 1683);
}

TEST_F(NavigationTest, OrderSurvivesReopeningAndTagNumbersAreCreationOrder) {
  {
    auto t = journal();
    // Creation order differs from name order: KASADATA, WALDATA, KWOTA.
    ASSERT_TRUE(t->close());
  }
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("KASA.DBF"), {Access::Shared}, &t));
  EXPECT_TRUE(errors.empty()) << errors[0].message;
  EXPECT_TRUE(t->writable());
  auto tags = tagList(*t);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].name, "KASADATA");
  EXPECT_EQ(tags[1].name, "WALDATA");
  EXPECT_EQ(tags[2].name, "KWOTA");
  EXPECT_TRUE(tags[2].descending);
  ASSERT_TRUE(t->setOrder(1));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 6, 3, 1, 4, 5}));
  // Shared use maintains the tags too.
  add(*t, 1, day(2023, 3, 1), "CHF", "1.00");
  EXPECT_EQ(stored(*t, 2), fresh(*t, 2));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{7, 2, 6, 3, 1, 4, 5}));
}

TEST_F(NavigationTest, ASharedOpenSeesWhatAnotherOpenWroteIntoTheIndex) {
  ASSERT_TRUE(journal()->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("KASA.DBF"), {Access::Shared}, &a));
  ASSERT_TRUE(Table::open(path("KASA.DBF"), {Access::Shared}, &b));
  ASSERT_TRUE(a->setOrder(2));
  ASSERT_TRUE(a->seek(txt("EUR2023.03.10")));
  EXPECT_EQ(a->recno(), 3u);
  add(*b, 0, day(2023, 1, 1), "AUD", "5.00");
  ASSERT_TRUE(b->goTo(3));
  ASSERT_TRUE(b->replace("WALUTA", txt("GBP")));
  b->unlock();
  ASSERT_TRUE(a->goTop());
  EXPECT_EQ(a->recno(), 7u);
  ASSERT_TRUE(a->seek(txt("EUR2023.03.10")));
  EXPECT_FALSE(a->found());
  ASSERT_TRUE(a->seek(txt("GBP")));
  EXPECT_EQ(a->recno(), 3u);
}

}  // namespace
}  // namespace till::tables::test
