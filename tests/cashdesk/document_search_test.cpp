// The payment page's searches: from the top in the list's order, then on
// from the current row; the vehicle-sales date search only on the day; the
// number search only over invoices.

#include "cashdesk/document_search.h"

#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "tests/cashdesk/payment_page_fixture.h"

namespace sibtest {
namespace {

using cashdesk::DocumentSearch;
using cashdesk::SearchBy;
using cashdesk::searchDocuments;
using testsupport::day;

// Checks the repeated search on the payment page, where the first press starts at the top of the
// list and later presses go on from the current row. Each case is a search request with the record
// numbers it should stop at, press after press. The searched table's own record pointer carries
// the state between presses, so the checks read the position from the work area rather than from
// the search's answer.
class DocumentSearchTest : public PaymentPageRun {
 protected:
  void SetUp() override {
    PaymentPageRun::SetUp();
  }
  static uint32_t recnoOf(const char* alias) { return tables::workAreas().byAlias(alias)->recno(); }
};

TEST_F(DocumentSearchTest, EachPressFindsTheNextRowMeetingItsConditionUntilNoneIsLeft) {
  SiblingDb whx = build(Db::Whx);
  auto invoice = [](int num, int d, const char* value, const char* paid, int number) {
    return Row{{"NUM_EWID", N(num)}, {"MAGAZYN", N(1)},    {"DATA", D(2026, 3, d)}, {"FAKTURA", N(number)},
               {"ROK", N(26)},       {"RODZAJ", C("V")},   {"WARTOSC", M(value)},   {"ZAPLACONO", M(paid)},
               {"ZAL_KWT", M("0.00")}, {"DOPLATA", M("0.00")}};
  };
  // The dates are deliberately out of record order, so a search by date has to pass over rows that
  // don't match instead of stopping at the first later one.
  ASSERT_TRUE(whx.add("faktury", {invoice(1, 5, "300.00", "50.00", 11), invoice(2, 9, "250.00", "0.00", 12),
                                  invoice(3, 2, "900.00", "650.00", 13), invoice(4, 7, "400.00", "0.00", 12)}))
      << whx.error();
  SiblingDb vhx = build(Db::Vhx);
  ASSERT_TRUE(vhx.add("rejestr", {Row{{"NUM_EWID", N(1)}, {"RODZAJ", C("FV")}, {"DATA", D(2026, 3, 5)}},
                                  Row{{"NUM_EWID", N(2)}, {"RODZAJ", C("FV")}, {"DATA", D(2026, 3, 4)}},
                                  Row{{"NUM_EWID", N(3)}, {"RODZAJ", C("FV")}, {"DATA", D(2026, 3, 5)}}}))
      << vhx.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  ASSERT_TRUE(siblings::open_vhx());
  // Record order makes the expected record numbers simply ascending; with an index on, the rows
  // would be met in that index's order.
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_WHX")->setOrder(0).isOk());
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_VHX")->setOrder(0).isOk());

  struct Case {
    const char* name;
    DocumentSearch search;
    std::vector<uint32_t> found;  // record numbers, press after press
  };
  auto s = [](const char* system, SearchBy by) {
    DocumentSearch d;
    d.system = system;
    d.kind = "FAK";
    d.by = by;
    return d;
  };
  DocumentSearch byDate = s("WHX", SearchBy::Date), vhxDate = s("VHX", SearchBy::Date),
                 byAmount = s("WHX", SearchBy::Amount), byNumber = s("WHX", SearchBy::Number);
  byDate.day = vhxDate.day = day(2026, 3, 5);
  byAmount.amount = *Decimal::parse("250.00");
  byNumber.number = 12;
  byNumber.year = 26;
  // For the day March 5, WHX takes rows 1 (the 5th) and 3 (the 2nd), while VHX takes only rows
  // dated the 5th. The amount is what is left to pay: 300 - 50, 250 - 0 and 900 - 650 are all
  // 250.00, and row 4 still owes 400.00.
  const std::vector<Case> cases = {{"WHX date on or before", byDate, {1, 3}},
                                   {"VHX date on the day only", vhxDate, {1, 3}},
                                   {"amount left to pay", byAmount, {1, 2, 3}},
                                   {"number and year", byNumber, {2, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* alias = c.search.system == "VHX" ? "FAKT_VHX" : "FAKT_WHX";
    // Starting on row 2 shows that the first press goes back to the top: in three of the cases row
    // 1 must be found first.
    ASSERT_TRUE(tables::workAreas().byAlias(alias)->goTo(2).isOk());
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      // Only the first press passes false; true means continue after the current row.
      ASSERT_TRUE(searchDocuments(c.search, i > 0)) << i;
      EXPECT_EQ(recnoOf(alias), c.found[i]);
    }
    // A search that runs out answers false and leaves the table past its last row.
    EXPECT_FALSE(searchDocuments(c.search, true));
    EXPECT_TRUE(tables::workAreas().byAlias(alias)->eof());
  }
  // The number search belongs to invoices only.
  DocumentSearch purchase = byNumber;
  purchase.kind = "ZAK";
  // An empty alias says there is no table to search for this request, and the search itself then
  // answers false.
  EXPECT_EQ(cashdesk::searchAlias(purchase), "");
  EXPECT_FALSE(searchDocuments(purchase, false));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
