// The payment page's history box: each half of a vehicle-sales invoice's
// history sought under the date its registration stores it by, and nothing
// for an advance.

#include "cashdesk/payment_history.h"

#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "siblings/payment_queries.h"
#include "tests/cashdesk/payment_page_fixture.h"

namespace sibtest {
namespace {

using testsupport::day;
using testsupport::pl;

using PaymentHistory = PaymentPageRun;

TEST_F(PaymentHistory, AVehicleInvoiceShowsItsSiblingAndJournalPaymentsAndAnAdvanceNothing) {
  SiblingDb vhx = build(Db::Vhx);
  // Registered on 05-01 at 12:30 with the document dated 05-02: the sibling
  // rows are keyed by the registration, the journal's by the document date.
  ASSERT_TRUE(vhx.add("rejestr", Row{{"NUM_EWID", N(88)}, {"RODZAJ", C("FAK")}, {"DATA", D(2023, 5, 2)},
                                     {"DATA_REJ", D(2023, 5, 1)}, {"GODZ_REJ", C("12:30")}}))
      << vhx.error();
  ASSERT_TRUE(vhx.add("wplaty", Row{{"NUM_EWID", N(88)}, {"DATA_DOK", D(2023, 5, 1)}, {"GODZ_DOK", C("12:30")},
                                    {"DATA", D(2023, 5, 3)}, {"GODZINA", C("13:00")}, {"KWOTA", M("1000.00")},
                                    {"KWOTA_ZL", M("1000.00")}, {"WALUTA", C("PLN")}, {"KIERUNEK", C("K")},
                                    {"OPIS", C("Wplata")}}))
      << vhx.error();
  ASSERT_NO_FATAL_FAILURE(ownRows("OPER_KAS", {{{"SYSTEM", C("VHX")}, {"Z_DNIA", D(2023, 5, 2)}, {"NUM_EWID", N(88)},
                                                {"MAGAZYN", N(0)}, {"KASA", N(4)}, {"DATA", D(2023, 5, 3)},
                                                {"TIME_REJ", T(2023, 5, 3, 13, 0, 5)}, {"USER", C("ANKA")},
                                                {"STRONA", C("WN")}, {"KWOTA", M("1000.00")},
                                                {"WALUTA", C("PLN")}, {"OPIS", C("Za fakture")}}}));
  buildWhxWithRegister();
  pointSettings();
  ASSERT_TRUE(siblings::open_vhx());
  openCashModule();
  tables::Table* fakt = tables::workAreas().byAlias("FAKT_VHX");
  ASSERT_NE(fakt, nullptr);
  ASSERT_TRUE(fakt->goTop().isOk());

  const std::string history = cashdesk::paymentHistoryOf("VHX", "FAK");
  EXPECT_NE(history.find(pl("Zarejestrowane wpłaty (wg danych VHX)")), std::string::npos) << history;
  EXPECT_NE(history.find(pl("Zarejestrowane wpłaty (wg danych modułu ZORU)")), std::string::npos) << history;
  EXPECT_NE(history.find(pl("kasa nr: (4)  wpłata: 1000.00 PLN")), std::string::npos) << history;
  EXPECT_EQ(history, siblings::info_VHX(88, day(2023, 5, 1), "12:30", day(2023, 5, 2)));

  EXPECT_EQ(cashdesk::paymentHistoryOf("VHX", "ZA+"), "");
  EXPECT_EQ(cashdesk::paymentHistoryOf("VHX", "ZA-"), "");
  EXPECT_EQ(cashdesk::paymentHistoryOf("WHX", "FAK"), "");  // not open
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
