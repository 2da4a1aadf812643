// The rate lookup: the złoty set, the newest table on or before a day, the
// default day, and what it leaves behind in TAB_KUR and the mailboxes.

#include "framework/database/schema.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "siblings/rates.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::ask_krs;

// Runs the rate lookup ask_krs on a TAB_KUR filled by each test and compares three results: the
// returned number and the globals glob_tab and glob_tad, which receive the table's name and date.
// Tests that need rows store them before openCashModule() opens the tables. Old values are put
// into the globals before many lookups, so a lookup that leaves them alone is noticed. A rate that
// isn't found gives 0, "nie znaleziono" and an empty date; the złoty names give 1 and leave both
// globals empty.
class Rates : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
  }
  void rows(const std::vector<Row>& r) { ownRows("TAB_KUR", r); }
  // KURS_KP is the same 9.99 in every row, so a lookup that took the wrong column would show at
  // once.
  static Row rate(const char* currency, Date d, const char* table, const char* kursSr) {
    return {{"WALUTA", C(currency)},
            {"DATA", D(d.year(), d.month(), d.day())},
            {"TABELA", C(table)},
            {"KURS_KP", M("9.99")},
            {"KURS_SR", M(kursSr)}};
  }
  // The same lookup from the OPK area, which must be selected again after.
  Decimal fromOpk(std::string_view currency, std::optional<Date> day = std::nullopt) {
    tables::workAreas().select(framework::area::kOpk);
    Decimal r = ask_krs(currency, day);
    EXPECT_EQ(tables::workAreas().selected(), framework::area::kOpk) << currency;
    tables::Table* t = tables::workAreas().byAlias("TAB_KUR");
    // The lookup leaves TAB_KUR on its first order, descending, which puts newer tables before
    // older ones.
    EXPECT_TRUE(t && t->order() == 1 && t->descendingOrder()) << currency;
    return r;
  }
};

TEST_F(Rates, TheZlotySetAnswersOneWithoutATable) {
  // A stored PLN rate of 2 would come back if the lookup went to the table instead of answering 1
  // by itself.
  ASSERT_NO_FATAL_FAILURE(rows({rate("PLN", testsupport::day(2026, 3, 1), "X/1", "2.00000000")}));
  openCashModule();
  // Empty and blank names count as złoty too, and " PLN " is taken despite its blanks, whereas
  // "EUR " further down is not found.
  for (const char* z : {"PLN", "ZLP", "zł", "ZL", "", "  ", "L", "P|P", "N|Z", " PLN "}) {
    g::setText("glob_tab", "stare");
    g::setDate("glob_tad", testsupport::day(2020, 1, 1));
    tables::workAreas().select(framework::area::kOpk);
    EXPECT_EQ(ask_krs(cp1250::fromUtf8(z)), Decimal::fromInt(1)) << z;
    EXPECT_EQ(tables::workAreas().selected(), framework::area::kOpk) << z;
    EXPECT_EQ(g::text("glob_tab"), "") << z;
    EXPECT_TRUE(g::date("glob_tad").isEmpty()) << z;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(Rates, TheNewestTableOnOrBeforeTheDayOfExactlyThatCurrency) {
  // The rows are stored out of date order and with currencies mixed, so the right answer can't
  // come from their position in the file.
  ASSERT_NO_FATAL_FAILURE(rows({
      rate("EUR", testsupport::day(2023, 3, 14), "052/A/NBP/2023", "4.69870000"),
      rate("CHF", testsupport::day(2023, 3, 13), "051/A/NBP/2023", "4.80010000"),
      rate("EUR", testsupport::day(2023, 3, 10), "050/A/NBP/2023", "4.69110000"),
      rate("USD", testsupport::day(2023, 3, 15), "053/A/NBP/2023", "4.40000000"),
  }));
  openCashModule();
  // For EUR on 13 March the table of the 14th is too late and the one of the 13th is for CHF, so
  // the answer is 4.6911 from the 10th. On 9 March there is no earlier EUR table. A longer,
  // shorter or lower-case name doesn't match.
  struct Case {
    const char* currency;
    Date day;
    const char* rate;  // "0": none found
    const char* table;
    Date dated;
  } cases[] = {
      {"EUR", testsupport::day(2023, 3, 13), "4.69110000", "050/A/NBP/2023", testsupport::day(2023, 3, 10)},
      {"EUR", testsupport::day(2023, 3, 14), "4.69870000", "052/A/NBP/2023", testsupport::day(2023, 3, 14)},
      {"EUR", testsupport::day(2023, 3, 20), "4.69870000", "052/A/NBP/2023", testsupport::day(2023, 3, 14)},
      {"EUR", testsupport::day(2023, 3, 9), "0", "nie znaleziono", Date()},
      {"CHF", testsupport::day(2023, 3, 13), "4.80010000", "051/A/NBP/2023", testsupport::day(2023, 3, 13)},
      // The seek lands on a row of another currency: CHF below, EUR below.
      {"CHF", testsupport::day(2023, 3, 12), "0", "nie znaleziono", Date()},
      {"USD", testsupport::day(2023, 3, 14), "0", "nie znaleziono", Date()},
      {"GBP", testsupport::day(2023, 3, 14), "0", "nie znaleziono", Date()},
      {"EUR ", testsupport::day(2023, 3, 14), "0", "nie znaleziono", Date()},
      {"eur", testsupport::day(2023, 3, 14), "0", "nie znaleziono", Date()},
      {"EU", testsupport::day(2023, 3, 14), "0", "nie znaleziono", Date()},
      {"EURO", testsupport::day(2023, 3, 14), "0", "nie znaleziono", Date()},
  };
  for (const Case& c : cases) {
    g::setText("glob_tab", "stare");
    // "0" parses to the same zero that the lookup returns when it finds nothing, so one comparison
    // serves found and missing rates.
    EXPECT_EQ(fromOpk(c.currency, c.day), *Decimal::parse(c.rate)) << c.currency << " " << c.day.year() << c.day.day();
    EXPECT_EQ(g::text("glob_tab"), c.table) << c.currency << " " << c.day.day();
    EXPECT_EQ(g::date("glob_tad"), c.dated) << c.currency << " " << c.day.day();
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(Rates, WithoutADayTodaysAndTomorrowsTablesCount) {
  // The clock stands at 2026-03-14.
  ASSERT_NO_FATAL_FAILURE(rows({rate("EUR", testsupport::day(2026, 3, 14), "T1", "4.30000000"),
                                rate("EUR", testsupport::day(2026, 3, 16), "T3", "4.50000000"),
                                rate("USD", testsupport::day(2026, 3, 15), "T2", "3.90000000"),
                                rate("USD", testsupport::day(2026, 3, 10), "T0", "3.80000000")}));
  openCashModule();
  // Tomorrow is 15 March, so the EUR table of the 16th is left out and T1 of the 14th is used.
  EXPECT_EQ(fromOpk("EUR"), *Decimal::parse("4.3"));
  EXPECT_EQ(g::text("glob_tab"), "T1");
  // The USD table of the 15th falls on that last permitted day and wins over the one of the 10th.
  EXPECT_EQ(fromOpk("USD"), *Decimal::parse("3.9"));
  EXPECT_EQ(g::text("glob_tab"), "T2");
  EXPECT_EQ(g::date("glob_tad"), testsupport::day(2026, 3, 15));
}

TEST_F(Rates, WithoutTheRateTableNothingIsFound) {
  g::setText("glob_tab", "stare");
  // The cash module isn't opened in this test, so there is no TAB_KUR to find; the area selected
  // here must still be selected afterwards.
  tables::workAreas().select(7);
  EXPECT_EQ(ask_krs("EUR", testsupport::day(2023, 3, 14)), Decimal());
  EXPECT_EQ(tables::workAreas().selected(), 7);
  EXPECT_EQ(g::text("glob_tab"), "nie znaleziono");
  EXPECT_TRUE(g::date("glob_tad").isEmpty());
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
