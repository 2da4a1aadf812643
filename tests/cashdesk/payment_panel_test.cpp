// The payment panel of the selected document: value, amount due in the
// desk currency, document text and counterparty of an invoice, and the
// advance invoice an advance's registration issues.

#include "cashdesk/payment_panel.h"

#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "tests/cashdesk/payment_page_fixture.h"

namespace sibtest {
namespace {

using cashdesk::loadPanel;
using cashdesk::PanelLoad;
using cashdesk::PanelRequest;
using testsupport::day;
using testsupport::pl;

// The parse result is dereferenced without a check, so pass it only literals that form a valid
// decimal.
Decimal dec(const char* t) { return *Decimal::parse(t); }

class PaymentPanel : public PaymentPageRun {
 protected:
  void SetUp() override {
    // The base fixture runs first, and the two globals are then set on top of it. The advance test
    // reads them back: 23 as the VAT rate of the advance invoice, and "Zaliczka" as the document
    // text of a "ZA+" request.
    PaymentPageRun::SetUp();
    globals::setNumber("glob_vat_a", Decimal::fromInt(23));
    globals::setText("std_nzal", "Zaliczka");
  }
  // The defaults describe a złoty desk at rate 1. The request is dated 10 March 2026, so an
  // exchange rate of 9 March is the one of the day before.
  static PanelRequest request(const char* system, const char* kind, const char* currency = "PLN",
                              const char* rate = "1") {
    return {system, kind, currency, dec(rate), day(2026, 3, 10)};
  }
  // The panel is filled from the row the table stands on, so a test positions the alias first. A
  // failed ASSERT leaves only this helper, which is why the callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  static void top(const char* alias) {
    tables::Table* t = tables::workAreas().byAlias(alias);
    ASSERT_NE(t, nullptr) << alias;
    ASSERT_TRUE(t->goTop().isOk()) << alias;
  }
};

TEST_F(PaymentPanel, AWarehouseInvoiceIsDueInTheDeskCurrencyAfterItsAdvanceAndPayments) {
  SiblingDb whx = build(Db::Whx);
  ASSERT_TRUE(whx.add("faktury", Row{{"NUM_EWID", N(601)}, {"MAGAZYN", N(1)}, {"DATA", D(2026, 3, 1)},
                                     {"FAKTURA", N(1234)}, {"ROK", N(23)}, {"OPIS", C("ABC")}, {"RODZAJ", C("V")},
                                     {"WARTOSC", M("1000.00")}, {"ZAL_KWT", M("200.00")},
                                     {"ZAPLACONO", M("300.00")}, {"DOPLATA", M("0.00")}, {"NABYWCA", N(120)},
                                     {"UWAGI", C("Odbior osobisty")}}))
      << whx.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  ASSERT_NO_FATAL_FAILURE(top("FAKT_WHX"));
  PanelLoad p = loadPanel(request("WHX", "FAK"));
  EXPECT_EQ(p.record, 1);
  // The settled advance comes off the value: 1000.00 - 200.00 = 800.00. The 300.00 already paid
  // then comes off the amount due, which leaves 500.00.
  EXPECT_EQ(p.value.toString(), "800.00");
  EXPECT_EQ(p.due.toString(), "500.00");
  EXPECT_EQ(p.document, "FV-1234/23/ABC");
  EXPECT_EQ(p.counterparty, 120);
  EXPECT_EQ(p.documentDate, day(2026, 3, 1));
  EXPECT_EQ(p.remarks, "Odbior osobisty");
  EXPECT_EQ(p.valueCurrency, pl("zł"));
  // The złoty amount is divided by the desk rate and rounded to two places: 500.00 / 4.5 = 111.11.
  EXPECT_EQ(loadPanel(request("WHX", "FAK", "EUR", "4.5")).due.toString(), "111.11");
  // A desk rate of 0 gives 0.00 due, so a missing rate must not end in a division by zero.
  EXPECT_EQ(loadPanel(request("WHX", "FAK", "EUR", "0")).due.toString(), "0.00");
  // Nothing to pay: a kind without a list, a table at its end.
  EXPECT_EQ(loadPanel(request("WKX", "ZAK")).record, 0);
  EXPECT_EQ(loadPanel(request("IVX", "ZA+")).record, 0);
  // Going to the last row and skipping one more puts the table past its end. The panel then has
  // record 0, no document text and the date 14 March, which is neither the invoice's date nor the
  // request's.
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_WHX")->goBottom().isOk());
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_WHX")->skip(1).isOk());
  p = loadPanel(request("WHX", "FAK"));
  EXPECT_EQ(p.record, 0);
  EXPECT_EQ(p.document, "");
  EXPECT_EQ(p.documentDate, day(2026, 3, 14));
}

TEST_F(PaymentPanel, AVehicleSaleLowersItsValueByTheSettledAdvanceButNotItsAmountDue) {
  SiblingDb vhx = build(Db::Vhx);
  ASSERT_TRUE(vhx.add("rejestr", Row{{"NUM_EWID", N(88)}, {"RODZAJ", C("FV")}, {"FAKTURA", N(7)}, {"ROK", N(26)},
                                     {"OPIS", C("S")}, {"DATA", D(2026, 3, 2)}, {"WART_B", M("50000.00")},
                                     {"FAK_WR_B", M("1000.00")}, {"ZAL_KWT", M("3000.00")},
                                     {"ZAPLACONO", M("10000.00")}, {"KONTRAHENT", N(5)}, {"WLASCICIEL", N(4)}}))
      << vhx.error();
  buildWhxWithRegister();
  pointSettings();
  ASSERT_TRUE(siblings::open_vhx());
  ASSERT_NO_FATAL_FAILURE(top("FAKT_VHX"));
  const PanelLoad p = loadPanel(request("VHX", "FAK"));
  // The value is 50000.00 + 1000.00 - 3000.00 = 48000.00. The amount due leaves the advance out
  // and takes off the payments: 50000.00 + 1000.00 - 10000.00 = 41000.00.
  EXPECT_EQ(p.value.toString(), "48000.00");
  EXPECT_EQ(p.due.toString(), "41000.00");
  EXPECT_EQ(p.document, "FV-7/26/S");
  // The owner (WLASCICIEL) is the main counterparty here and KONTRAHENT comes second. The two
  // numbers differ so that a swap would show.
  EXPECT_EQ(p.counterparty, 4);
  EXPECT_EQ(p.secondParty, 5);
  EXPECT_TRUE(p.withdrawalShown);
  EXPECT_EQ(p.withdrawalCaption, pl("wycofaj zaliczkę w kwocie: 3000.00 zł"));
}

TEST_F(PaymentPanel, AnAdvanceIsDueAtItsRateAndItsInvoiceIsInItsOwnCurrencyForTheWarehouse) {
  ASSERT_NO_FATAL_FAILURE(ownRows("TAB_KUR", {{{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 9)}, {"TABELA", C("A/1")},
                                               {"KURS_SR", M("4.30")}}}));
  ASSERT_NO_FATAL_FAILURE(ownRows("ZALICZKI", {{{"REKORD", N(17)}, {"WALUTA", C("EUR")}, {"KWOTA", M("4250.00")},
                                               {"KWOTA_DEW", M("1000.00")}, {"KONTRAHENT", N(120)},
                                               {"DATA", D(2026, 3, 3)}, {"OPIS", C("Zaliczka na auto")},
                                               {"F_ZAL_NR", N(12)}, {"F_ZAL_RK", N(26)}, {"F_ZAL_OP", C("Z")},
                                               {"STATUS", C("CSJ")}}}));
  openCashModule();
  ASSERT_NO_FATAL_FAILURE(top("ZAL"));
  PanelLoad p = loadPanel(request("WHX", "ZA+"));
  EXPECT_EQ(p.record, 17);
  EXPECT_EQ(p.value.toString(), "1000.00");
  EXPECT_EQ(p.valueCurrency, "EUR");
  // The amount due is the currency amount at the table's average rate, 1000.00 x 4.30 = 4300.00,
  // and not the 4250.00 stored in KWOTA.
  EXPECT_EQ(p.due.toString(), "4300.00");
  EXPECT_EQ(p.invoiceCurrency, "EUR");
  EXPECT_EQ(p.invoiceRate, dec("4.30"));
  EXPECT_EQ(p.advanceInvoiceCaption, "fakt.zal.w EUR");
  EXPECT_EQ(p.document, "Zaliczka");
  EXPECT_EQ(p.note1, "Zaliczka na auto");
  EXPECT_EQ(p.vat, Decimal::fromInt(23));
  // At a euro desk the advance is due in its own amount, whatever the
  // desk rate of the day before.
  EXPECT_EQ(loadPanel(request("WHX", "ZA+", "EUR", "4.31")).due.toString(), "1000.00");

  // A refund names the advance invoice, put together from F_ZAL_NR, F_ZAL_RK and F_ZAL_OP, where
  // the "ZA+" request showed the general text.
  p = loadPanel(request("WHX", "ZA-"));
  EXPECT_EQ(p.document, "FV-12/26/Z");
  EXPECT_EQ(p.reason, "Zwrot zaliczki");

  // The vehicle-sales advance: its invoice in the desk currency; a refund
  // already made by cession issues no correction again.
  globals::setText("std_zVHX", "T");
  p = loadPanel(request("VHX", "ZA-", "EUR", "4.40"));
  EXPECT_EQ(p.invoiceCurrency, "EUR");
  // The rate 4.40 comes from the request, while the warehouse case above took 4.30 from the rate
  // table for the same row.
  EXPECT_EQ(p.invoiceRate, dec("4.40"));
  EXPECT_EQ(p.valueCurrency, pl("zł"));
  EXPECT_FALSE(p.advanceInvoice);
  EXPECT_EQ(p.reason, "");
  EXPECT_EQ(p.fourthOption, "kompensata");
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
