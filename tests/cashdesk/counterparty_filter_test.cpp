// The counterparty filter: one customer's invoices listed apart with what
// is left to pay, the list's table put back where it stood; on the
// vehicle-sales list a toggle that first takes the kind filter off.

#include "cashdesk/counterparty_filter.h"

#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "tests/cashdesk/payment_page_fixture.h"

namespace sibtest {
namespace {

using cashdesk::filterByCounterparty;
using cashdesk::FilterOutcome;
using cashdesk::FilterResult;

using CounterpartyFilter = PaymentPageRun;

// Checks the two ways a list is narrowed to one counterparty. For the warehouse system the
// matching invoices come back as rows with a total, and the list's table must keep its position,
// order and direction. For vehicle sales the call changes the filter of the open table itself, so
// the result is read by walking that table. The last argument picks the variant: 1 takes every
// document of the counterparty, 2 only those not fully paid.
TEST_F(CounterpartyFilter, ACustomersInvoicesAreListedNewestFirstWithWhatIsLeftToPay) {
  SiblingDb whx = buildWhxWithRegister();
  auto invoice = [](int num, int d, int buyer, const char* value, const char* paid, int number) {
    return Row{{"NUM_EWID", N(num)},      {"MAGAZYN", N(1)},     {"DATA", D(2026, 3, d)}, {"FAKTURA", N(number)},
               {"ROK", N(6)},             {"OPIS", C("AB")},     {"RODZAJ", C("V")},      {"WARTOSC", M(value)},
               {"ZAPLACONO", M(paid)},    {"ZAL_KWT", M("10.00")}, {"NABYWCA", N(buyer)}};
  };
  ASSERT_TRUE(whx.add("faktury", {invoice(1, 2, 120, "100.00", "20.00", 11), invoice(2, 3, 121, "999.00", "0.00", 12),
                                  invoice(3, 4, 120, "300.00", "290.00", 13),
                                  invoice(4, 5, 120, "50.00", "0.00", 14)}))
      << whx.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  tables::Table* t = tables::workAreas().byAlias("FAKT_WHX");
  // Row 2 belongs to another customer, so a listing that left the table on one of its own rows
  // would show in the recno check below.
  ASSERT_TRUE(t->goTo(2).isOk());

  FilterResult all = filterByCounterparty("WHX", "FAK", 120, 1);
  ASSERT_EQ(all.outcome, FilterOutcome::Listed);
  ASSERT_EQ(all.rows.size(), 3u);
  // Number 14 with year 6 gives "14/06/AB": the year is padded to two digits.
  EXPECT_EQ(all.rows[0].numer, "14/06/AB");
  EXPECT_EQ(all.rows[0].data, testsupport::day(2026, 3, 5));
  EXPECT_EQ(all.rows[0].kwota.toString(), "50.00");
  // What is left is the value less the paid sum less ZAL_KWT: 50.00 - 0.00 - 10.00 = 40.00.
  EXPECT_EQ(all.rows[0].pozostaje.toString(), "40.00");
  EXPECT_EQ(all.rows[0].rekord, 4);
  EXPECT_EQ(all.rows[1].rekord, 3);
  // Here 300.00 - 290.00 - 10.00 leaves exactly zero, so variant 1 lists the row and variant 2
  // below drops it.
  EXPECT_TRUE(all.rows[1].pozostaje.isZero());
  EXPECT_EQ(all.rows[2].rekord, 1);
  // 40.00 + 0.00 + 70.00, the last from 100.00 - 20.00 - 10.00.
  EXPECT_EQ(all.leftToPay.toString(), "110.00");
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(t->order(), 1);
  EXPECT_FALSE(t->descendingOrder());

  ASSERT_TRUE(t->goBottom().isOk());
  // Stepping past the last row puts the table at its end, a position with no record number to
  // return to; it has to be restored as well.
  ASSERT_TRUE(t->skip(1).isOk());
  FilterResult unpaid = filterByCounterparty("WHX", "FAK", 120, 2);
  ASSERT_EQ(unpaid.rows.size(), 2u);
  EXPECT_EQ(unpaid.rows[0].rekord, 4);
  EXPECT_EQ(unpaid.rows[1].rekord, 1);
  EXPECT_EQ(unpaid.leftToPay.toString(), "110.00");
  EXPECT_TRUE(t->eof());

  EXPECT_TRUE(filterByCounterparty("WHX", "FAK", 555, 1).rows.empty());
  EXPECT_EQ(filterByCounterparty("WHX", "FAK", 120, 0).outcome, FilterOutcome::Nothing);
  EXPECT_EQ(filterByCounterparty("WKX", "ZAK", 120, 1).outcome, FilterOutcome::Nothing);
  EXPECT_TRUE(messages().empty());
}

TEST_F(CounterpartyFilter, TheVehicleListsToggleFirstTakesTheKindFilterOffThenFiltersByTheContractor) {
  buildWhxWithRegister();
  SiblingDb vhx = build(Db::Vhx);
  auto doc = [](int num, const char* kind, int contractor, const char* paid) {
    return Row{{"NUM_EWID", N(num)},       {"RODZAJ", C(kind)},     {"DATA", D(2026, 3, 1)},
               {"WART_B", M("100.00")},   {"ZAPLACONO", M(paid)}, {"KONTRAHENT", N(contractor)}};
  };
  ASSERT_TRUE(vhx.add("rejestr", {doc(1, "FV", 7, "0.00"), doc(2, "PZ", 7, "100.00"), doc(3, "FV", 8, "0.00")}))
      << vhx.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_vhx());
  tables::Table* t = tables::workAreas().byAlias("FAKT_VHX");
  // Without an index the rows are walked in record order, which the expected lists rely on.
  ASSERT_TRUE(t->setOrder(0).isOk());
  ASSERT_TRUE(t->setFilter("rodzaj = 'FV'").isOk());
  auto visible = [t] {
    std::vector<uint32_t> rows;
    EXPECT_TRUE(t->goTop().isOk());
    while (!t->eof()) {
      rows.push_back(t->recno());
      if (!t->skip(1).isOk()) break;
    }
    return rows;
  };
  // Any filter already set is only removed by the first call; the contractor's filter needs a
  // second one.
  EXPECT_EQ(filterByCounterparty("VHX", "FAK", 7, 1).outcome, FilterOutcome::FilterRemoved);
  EXPECT_EQ(visible(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(filterByCounterparty("VHX", "FAK", 7, 1).outcome, FilterOutcome::FilterSet);
  EXPECT_EQ(visible(), (std::vector<uint32_t>{1, 2}));
  // Asking for variant 2 while variant 1's filter is on also just removes it, so the variants
  // never switch directly.
  EXPECT_EQ(filterByCounterparty("VHX", "FAK", 7, 2).outcome, FilterOutcome::FilterRemoved);
  EXPECT_EQ(filterByCounterparty("VHX", "FAK", 7, 2).outcome, FilterOutcome::FilterSet);
  // Document 2 is paid in full, 100.00 of 100.00, and falls out; document 1 stays.
  EXPECT_EQ(visible(), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
