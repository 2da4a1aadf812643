// The invoice payment from the payment page's form box on a shown cash
// window: amounts typed, the form chosen and "Rejestracja" clicked, with
// the registration the program wires, read back from the files.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "cashdesk/invoice_payment.h"
#include "cashdesk/kasa_window.h"
#include "cashdesk/payment_form_box.h"
#include "cashdesk/payment_panel.h"
#include "platform/base/clock.h"
#include "platform/tables/workareas.h"
#include "siblings/openers.h"
#include "tests/cashdesk/form_box_driver.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashdesk::KasaWindow;
using cashdesk::PaymentFormBox;


// Drives invoice payments through the visible form box and checks what reaches the files. The
// set-up builds the sibling invoices, the voucher counters and a euro rate, then installs the page
// factory, the currency slot and the registration call that a click depends on. A test opens the
// window, loads an invoice row, chooses a form, types the amounts and clicks the register button,
// having queued the answer to the confirmation first. Results are then read back from the invoice
// table and the journal, and the installed hooks are cleared again afterwards because they are
// global.
class PagePayment : public JournalRun, public formbox::FormBoxDriver {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // here before building on a half-made fixture.
    if (HasFatalFailure()) return;
    whx_ = build(Db::Whx);
    // The two invoices differ only in warehouse and key, and the record number equals the
    // warehouse: row 1 is in warehouse 1, row 2 in warehouse 2.
    for (int warehouse : {1, 2})
      ASSERT_TRUE(whx_.add("faktury", Row{{"NUM_EWID", N(500 + warehouse)}, {"MAGAZYN", N(warehouse)},
                                          {"DATA", D(2026, 3, 1)}, {"FAKTURA", N(warehouse)}, {"ROK", N(26)},
                                          {"OPIS", C("ABC")}, {"RODZAJ", C("V")}, {"WARTOSC", M("1000.00")},
                                          {"ZAL_KWT", M("0.00")}, {"ZAPLACONO", M("0.00")},
                                          {"DOPLATA", M("100.00")}, {"NABYWCA", N(120)}}))
          << whx_.error();
    pointSettings();
    // These are the last numbers used at desk 2, so the next cash receipt gets 10 and the next
    // cash payout gets 5.
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {{{"KASA", N(2)}, {"NUM_KP", N(9)}, {"NUM_KW", N(4)}}}));
    ASSERT_NO_FATAL_FAILURE(rows("TAB_KUR", {{{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 13)}, {"KURS_SR", M("4.0000")}}}));
    openCashModule();
    ASSERT_TRUE(siblings::open_whx());
    g::setText("sys_dir", data_.string() + "/");
    g::setDate("akt_day", kToday);
    g::setText("has_status", "KB");
    g::setText("has_magazyn", "");
    g::setText("rtc_min_dat", "20200101");
    g::setText("wal_auto", "N");
    g::setInt("std_ikp", 1);
    cashdesk::setPageFactory(1, [](KasaWindow& w) { return new PaymentFormBox(w); });
    cashdesk::pageSlots().currencyChanged = [](QWidget& p) { static_cast<PaymentFormBox&>(p).currencyChanged(); };
    cashdesk::paymentHandOff().rej_wpl = cashdesk::REJ_WPL;
  }
  void TearDown() override {
    // The window is destroyed while the factory, slots and tables it works with still exist; the
    // base tear-down comes last.
    window_.reset();
    cashdesk::setPageFactory(1, {});
    cashdesk::pageSlots() = {};
    cashdesk::paymentHandOff() = {};
    JournalRun::TearDown();
  }
  PaymentFormBox& open(const char* currency) { return FormBoxDriver::open(2, currency); }
  void load(PaymentFormBox& box, uint32_t recno) { FormBoxDriver::load(box, "WHX", "FAK", "FAKT_WHX", recno); }

  SiblingDb whx_;
};

TEST_F(PagePayment, EachCaseTypedOnThePageIsRegisteredAsTyped) {
  struct Case {
    const char* what;
    const char* currency;
    int option;
    const char* cash;
    const char* card;
    const char* date;  // typed into "data wpłaty" (compensation only), "" for none
    uint32_t recno;
    bool written;
    const char* doplata;              // afterwards: DOPLATA|DNIA of the invoice
    std::vector<std::string> journal;  // the rows added: KASA|STRONA|NUMER|KWOTA|KWOTA_PLN|KARTA|KARTA_TYP|KOMPENS
  };
  // The cases share one invoice and build on each other, so their order matters. Its paid sum
  // starts at 100.00: -50 + 80 gives 130, 10 + 20 gives 160, two compensations give 165 and 170,
  // and 10 euro at 4.0000 adds 40 for 210. A typed date is held between the invoice's date, March
  // 1, and the operating date, March 14.
  const std::vector<Case> cases = {
      {"a refund in cash beside a card payment", "PLN", 1, "-50", "80", "", 1, true, "130.00|2026-03-14",
       {"2|MA|5|50.00|50.00|||", "2|WN|0|80.00|80.00|T||"}},
      {"cash beside a card payment", "PLN", 2, "10", "20", "", 1, true, "160.00|2026-03-14",
       {"2|WN|0|10.00|10.00|||", "2|WN|0|20.00|20.00|T|1|"}},
      {"a compensation dated before the invoice", "PLN", 4, "5", "", "2026.02.01", 1, true, "165.00|2026-03-01",
       {"0|WN|0|5.00|5.00|||T"}},
      {"a compensation dated after the operating date", "PLN", 4, "5", "", "2026.04.01", 1, true, "170.00|2026-03-14",
       {"0|WN|0|5.00|5.00|||T"}},
      {"a euro desk", "EUR", 1, "10", "", "", 1, true, "210.00|2026-03-14", {"2|WN|10|10.00|40.00|||"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaymentFormBox& box = open(c.currency);
    ASSERT_NO_FATAL_FAILURE(load(box, c.recno));
    choose(c.option);
    type("pole_wplata", c.cash);
    if (*c.card) type("pole_karta", c.card);
    if (*c.date) type("pole_termin", c.date);
    // The journal keeps the rows of earlier cases, so only those past this count belong to the
    // current one.
    const size_t before = readBack(table("OPER_KAS"), "KASA").size();
    QSignalSpy written(&box, &PaymentFormBox::paymentWritten);
    // The click runs the whole registration, confirmation included, before it returns, so the
    // answer must be waiting already.
    ui_.answerQuestion(true);
    QTest::mouseClick(child<QPushButton>("comm_rej"), Qt::LeftButton);
    EXPECT_EQ(written.count(), c.written ? 1 : 0);
    EXPECT_EQ(readBack(whx_.tablePath("faktury"), "DOPLATA,DNIA")[c.recno - 1], c.doplata);
    const auto j = readBack(table("OPER_KAS"), "KASA,STRONA,NUMER,KWOTA,KWOTA_PLN,KARTA,KARTA_TYP,KOMPENS");
    ASSERT_EQ(j.size(), before + c.journal.size());
    for (size_t i = 0; i < c.journal.size(); ++i) EXPECT_EQ(j[before + i], c.journal[i]);
    // Without this, the next open would construct its window while the old one still existed.
    window_.reset();
  }
}

TEST_F(PagePayment, AnInvoiceOfAnotherWarehouseIsRefusedOnThePage) {
  // The user is limited to warehouse 1, while row 2 belongs to warehouse 2.
  g::setText("has_magazyn", "1");
  PaymentFormBox& box = open("PLN");
  ASSERT_NO_FATAL_FAILURE(load(box, 2));
  choose(1);
  type("pole_wplata", "10");
  QSignalSpy written(&box, &PaymentFormBox::paymentWritten);
  ui_.answerQuestion(true);
  QTest::mouseClick(child<QPushButton>("comm_rej"), Qt::LeftButton);
  EXPECT_EQ(written.count(), 0);
  // The paid sum is unchanged and the part after the bar, the date of the last payment, is still
  // empty.
  EXPECT_EQ(readBack(whx_.tablePath("faktury"), "DOPLATA,DNIA")[1], "100.00|");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KASA").size(), 0u);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(cp1250::toUtf8(messages().back().title), "Twój magazyn ma numer:  1");
}

}  // namespace
}  // namespace journaltest
