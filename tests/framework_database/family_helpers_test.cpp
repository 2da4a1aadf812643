// The start-up date, the four-pattern account test and the category
// descriptions read from KTRG.

#include "framework/database/family_helpers.h"

#include <gtest/gtest.h>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::framework;

TEST(FamilyHelpers, StartDateStaysPastMidnight) {
  globals::reset();
  const Date start = *Date::fromYmd(2024, 3, 14);
  globals::setDate("glob_dzis", start);  // as the start-up sets it
  Clock::set(*DateTime::fromParts(*Date::fromYmd(2024, 3, 15), 0, 5, 0));
  EXPECT_EQ(sdate(), start);
  Clock::reset();
  globals::reset();
}

TEST(FamilyHelpers, FourPatternAccountTest) {
  const std::string none = "???-????-??????";
  struct Case {
    const char* account;
    std::string a, b, c, d;
    bool result;
  } cases[] = {
      {"201-0001-000001", none, none, none, none, true},
      {"201-0001-000001", "201", none, none, none, true},
      {"202-0001-000001", "201", none, none, none, false},
      {"202-0001-000001", none, "202", none, none, true},
      {"202-0001-000001", "201", "202", none, none, true},
      {"202-0001-000001", "201", "202", "202-0001", none, false},
      {"202-0002-000001", "201", "202", "202-0001", none, true},
      {"202-0002-000001", none, none, none, "202-0002", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test_zgod4(c.account, c.a, c.b, c.c, c.d), c.result) << c.account << " " << c.a << " " << c.b << " "
                                                                     << c.c << " " << c.d;
}

namespace {

// KTRG as the family lays it out (kind C1, code N6, description C40; tag 1
// the kind followed by the code of six), opened in area 60 while area 3 is
// selected, as the program keeps it.
class Categories : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.ok());
    path_ = (box_.root() / "ktrg.dbf").string();
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::create(path_, {{"RODZAJ", 'C', 1}, {"KOD", 'N', 6}, {"OPIS", 'C', 40}}, {}, &t).isOk());
    ASSERT_TRUE(tables::createTag(*t, {"ktrg1", "rodzaj+str(kod,6)", "", false, false}).isOk());
    struct Row {
      const char* kind;
      int64_t kod;
      std::string opis;
    } const rows[] = {
        {"F", 12, "Dealerzy"},   {"C", 12, "Klienci"}, {"F", 5, "   Leasing  "}, {"F", 0, "Bez kodu"},
        {"F", 123456, "Flota"},  {"F", 12345, "Serwis"}, {"P", 1, cp1250::fromUtf8("Osobowe używane")},
        {" ", 4, "Bez rodzaju"},
    };
    for (const Row& r : rows)
      ASSERT_TRUE(t->appendRow({{0, Value::text(r.kind)}, {1, Value::number(Decimal::fromInt(r.kod))},
                                {2, Value::text(r.opis)}})
                      .isOk());
    ASSERT_TRUE(t->close().isOk());
    tables::workAreas().closeAll();
    tables::workAreas().select(60);
    ASSERT_TRUE(tables::workAreas().use(path_, tables::Access::Shared, "KTRG").isOk());
    tables::workAreas().select(3);
  }
  void TearDown() override { tables::workAreas().closeAll(); }
  testsupport::Sandbox box_{"ktrg"};
  std::string path_;
};

}  // namespace

TEST_F(Categories, DescriptionsOfTheFoundCodesInTheCodesOrderEachFollowedByAComma) {
  struct Case {
    const char* kind;
    std::array<int64_t, 5> codes;
    std::string text;
  } const cases[] = {
      {"F", {12, 5, 99, 0, 123456}, "Dealerzy, Leasing, Bez kodu, Flota, "},
      {"F", {123456, 0, 5, 12, 12}, "Flota, Bez kodu, Leasing, Dealerzy, Dealerzy, "},
      // Code 0 is a code like any other: only the kind F has it.
      {"C", {12, 5, 0, 0, 0}, "Klienci, "},
      {"P", {1, 0, 99, 99, 99}, cp1250::fromUtf8("Osobowe używane, ")},
      {"X", {12, 5, 0, 1, 4}, ""},
      {" ", {4, 99, 99, 99, 99}, "Bez rodzaju, "},
      // A kind that is not one letter makes a key of another length: no
      // row, not the first one whose key merely begins with it.
      {"Firmy", {5, 99, 99, 99, 99}, ""},
      {"", {4, 99, 99, 99, 99}, ""},
      // Seven digits do not fit the code of six: never the row of 123456
      // or of 12345 that a cut key would find.
      {"F", {1234567, 1234560, -5, 99, 0}, "Bez kodu, "},
      // Codes between those present find nothing, not the next row.
      {"F", {1234, 1, 2, 3, 6}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fun_ktrg(c.kind, c.codes), c.text) << c.kind << " " << c.codes[0];
}

TEST_F(Categories, TheSelectedAreaAndKtrgsOrderAndRowAreAsBefore) {
  tables::Table* t = tables::workAreas().byAlias("KTRG");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->setOrder(0).isOk());
  ASSERT_TRUE(t->goTo(2).isOk());
  EXPECT_EQ(fun_ktrg("F", {12, 99, 99, 99, 99}), "Dealerzy, ");
  EXPECT_EQ(tables::workAreas().selected(), 3);
  EXPECT_EQ(t->order(), 0);
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(t->value("kod"), Value::number(Decimal::fromInt(12)));
  EXPECT_EQ(t->value("rodzaj").asText(), "C");

  // Walking tag 1 backwards and standing at its end: so it stays.
  ASSERT_TRUE(t->setOrder(1, true).isOk());
  ASSERT_TRUE(t->goBottom().isOk());
  ASSERT_TRUE(t->skip(1).isOk());
  ASSERT_TRUE(t->eof());
  tables::workAreas().select(60);
  EXPECT_EQ(fun_ktrg("F", {5, 99, 99, 99, 99}), "Leasing, ");
  EXPECT_EQ(tables::workAreas().selected(), 60);
  EXPECT_EQ(t->order(), 1);
  EXPECT_TRUE(t->descendingOrder());
  EXPECT_TRUE(t->eof());
}

TEST_F(Categories, WithoutKtrgOpenTheTextIsEmptyAndTheSelectionStays) {
  tables::workAreas().closeArea(60);
  tables::workAreas().select(7);
  EXPECT_EQ(fun_ktrg("F", {12, 5, 0, 123456, 12345}), "");
  EXPECT_EQ(tables::workAreas().selected(), 7);
}
