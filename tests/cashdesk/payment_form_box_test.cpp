// The payment page's form box on a shown cash window, driven by clicks and
// keys: the options a user's rights open, typed amounts and the shortfall,
// "Rejestracja" with its refusals, the statement pick with a collective
// amount, the rate label, the payer pick, the refund by cession and the
// correction of a refunded advance's invoice number.

#include "cashdesk/payment_form_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "cashdesk/advance_registration.h"
#include "cashdesk/kasa_window.h"
#include "cashdesk/printouts.h"
#include "framework/settings/install_settings.h"
#include "platform/base/clock.h"
#include "platform/tables/table.h"
#include "siblings/finder_window.h"
#include "siblings/openers.h"
#include "tests/cashdesk/form_box_driver.h"
#include "tests/cashdesk/journal_fixture.h"
#include "tests/cashdesk/payment_page_fixture.h"
#include "tests/support/files.h"

namespace sibtest {
namespace {

using cashdesk::AdvanceRegistration;
using cashdesk::KasaWindow;
using cashdesk::PaymentEntry;
using cashdesk::PaymentFormBox;
using testsupport::day;
using testsupport::pl;

// The text must be a valid decimal, because the parse result is dereferenced directly.
Decimal dec(const char* t) { return *Decimal::parse(t); }
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The two registration hand-offs are replaced by recorders, so a test can inspect what the form
// would register without any table being written. Their return value is writes_, which lets a test
// play a registration that wrote nothing.
class FormBox : public PaymentPageRun, public formbox::FormBoxDriver {
 protected:
  // The globals set here are the starting point in which a registration can pass: the working day
  // equals the clock's day, both rights K and B are held and the minimum date lies far back. Tests
  // then change one of them to reach a refusal or another layout.
  void SetUp() override {
    testsupport::ensureApp("test_cashdesk");
    PaymentPageRun::SetUp();
    globals::setDate("akt_day", till::Clock::today());
    globals::setText("has_status", "KB");
    globals::setText("rtc_min_dat", "20200101");
    globals::setText("glob_b_opis", "");
    globals::setDate("glob_b_dt", Date());
    globals::setText("std_zwz", "N");
    globals::setText("std_nzal", "Zaliczka");
    globals::setNumber("glob_vat_a", Decimal::fromInt(23));
    // The factory must be set before a test opens the window, since page 1 is made through it. The
    // cast in the next hook relies on that page being a PaymentFormBox.
    cashdesk::setPageFactory(1, [](KasaWindow& w) { return new PaymentFormBox(w); });
    cashdesk::pageSlots().currencyChanged = [](QWidget& p) { static_cast<PaymentFormBox&>(p).currencyChanged(); };
    // Invoice payments arrive here, while advances go through rej_sprz below. The returned flag
    // decides whether the form announces the payment with paymentWritten.
    cashdesk::paymentHandOff().rej_wpl = [this](const PaymentEntry& e) {
      invoices_.push_back(e);
      return writes_;
    };
    cashdesk::paymentHandOff().rej_sprz = [this](const AdvanceRegistration& a) {
      advances_.push_back(a);
      return writes_;
    };
  }
  // The window goes first, while the hooks its page may use are still in place. The hooks are
  // global and some capture this fixture or a test's locals, so they are emptied before the base
  // class cleans up.
  void TearDown() override {
    window_.reset();
    cashdesk::setPageFactory(1, {});
    cashdesk::pageSlots() = {};
    cashdesk::paymentHandOff() = {};
    cashdesk::setStatementPicker({});
    cashdesk::setWithdrawalOpener({});
    cashdesk::setFormHelpOpener({});
    PaymentPageRun::TearDown();
  }

  // Two warehouse invoices: 500.00 due on the first, 200.00 on the second.
  void warehouseInvoices() {
    // The database is built and filled before pointSettings and open_whx, so the program opens it
    // with both rows present. Callers wrap this in ASSERT_NO_FATAL_FAILURE, because an ASSERT in
    // here leaves only this method.
    whx_ = buildWhxWithRegister();
    auto invoice = [](int number, const char* value, const char* advance, const char* paid) {
      return Row{{"NUM_EWID", N(600 + number)}, {"MAGAZYN", N(1)},        {"DATA", D(2026, 3, 1)},
                 {"FAKTURA", N(number)},        {"ROK", N(23)},           {"OPIS", C("ABC")},
                 {"RODZAJ", C("V")},            {"WARTOSC", M(value)},    {"ZAL_KWT", M(advance)},
                 {"ZAPLACONO", M(paid)},        {"DOPLATA", M("0.00")},   {"NABYWCA", N(120)}};
    };
    ASSERT_TRUE(whx_.add("faktury", {invoice(1234, "1000.00", "200.00", "300.00"),
                                     invoice(77, "200.00", "0.00", "0.00")}))
        << whx_.error();
    pointSettings();
    ASSERT_TRUE(siblings::open_whx());
  }
  QString text(const char* name) const { return child(name)->text(); }
  QString labelText(const char* name) const { return child<QLabel>(name)->text(); }
  void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
  // Searches the whole cash window, not just the form box, for labels such as lab_kurs and
  // lab_kw1. An unknown name gives null.
  QLabel* windowLabel(const char* name) const { return window_->findChild<QLabel*>(QString::fromLatin1(name)); }

  SiblingDb whx_;
  std::vector<PaymentEntry> invoices_;
  std::vector<AdvanceRegistration> advances_;
  bool writes_ = true;
};

// Right B alone opens the transfer and the fourth option, right K alone leaves the transfer
// disabled. The test opens the box once under each right and then follows the amount due as the
// option changes.
TEST_F(FormBox, RightsChooseTheOptionAndALoadPutsTheAmountDueIntoCash) {
  ASSERT_NO_FATAL_FAILURE(warehouseInvoices());
  globals::setText("has_status", "B");
  {
    // The inner block ends the use of this reference before the box is opened a second time under
    // the other right.
    PaymentFormBox& box = open();
    EXPECT_EQ(box.option(), cashdesk::kTransfer);
    EXPECT_TRUE(child<QRadioButton>("opc_form3")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("opc_form1")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>("opc_form2")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("opc_form4")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 1));
    // A transfer without a picked statement is refused.
    click("comm_rej");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().text, pl("Określ z jakiego wyciągu pochodzi ta płatność..."));
    // The refusal also leads the user on: focus lands on the button that picks the statement.
    EXPECT_TRUE(child<QPushButton>("bt_plw")->hasFocus());
  }
  globals::setText("has_status", "K");
  PaymentFormBox& box = open();
  EXPECT_EQ(box.option(), cashdesk::kCash);
  EXPECT_FALSE(child<QRadioButton>("opc_form3")->isEnabled());
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 1));
  // Row 1 has a value of 1000.00, an advance of 200.00 and 300.00 already paid. So 1000 - 200 =
  // 800.00 is shown first, and 800 - 300 = 500.00 is due and goes into the cash field.
  EXPECT_EQ(text("pole_wart1"), "800.00");
  EXPECT_EQ(text("pole_wart2"), "500.00");
  EXPECT_EQ(text("pole_dok"), "FV-1234/23/ABC");
  EXPECT_EQ(text("pole_wplata"), "500.00");
  EXPECT_EQ(box.payer(), 120);
  EXPECT_TRUE(child<QPushButton>("comm_rej")->isEnabled());

  // The card takes the amount due; the next load goes back to cash.
  choose(2);
  EXPECT_EQ(box.option(), cashdesk::kCard);
  EXPECT_EQ(text("pole_wplata"), "0.00");
  EXPECT_EQ(text("pole_karta"), "500.00");
  EXPECT_TRUE(child<QLabel>("lab_kart")->font().bold());
  // Loading another row undoes the card choice: the option returns to cash, the new amount of
  // 200.00 goes there and the card field is back to zero.
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 2));
  EXPECT_EQ(box.option(), cashdesk::kCash);
  EXPECT_TRUE(child<QRadioButton>("opc_form1")->isChecked());
  EXPECT_EQ(text("pole_wplata"), "200.00");
  EXPECT_EQ(text("pole_karta"), "0.00");

  // Past the list's end nothing can be registered.
  tables::Table* t = tables::workAreas().byAlias("FAKT_WHX");
  // Going to the last row and skipping one more leaves the table with no current record. The panel
  // is then loaded directly, and the form must drop the former document and payer.
  ASSERT_TRUE(t->goBottom().isOk() && t->skip(1).isOk());
  box.showLoad(cashdesk::loadPanel(box.panelRequest()));
  EXPECT_FALSE(child<QPushButton>("comm_rej")->isEnabled());
  EXPECT_EQ(text("pole_dok"), "");
  EXPECT_EQ(box.payer(), 0);
}

TEST_F(FormBox, TypedAmountsShowTheShortfallAndRegisterCashAndCard) {
  ASSERT_NO_FATAL_FAILURE(warehouseInvoices());
  PaymentFormBox& box = open();
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 2));
  EXPECT_FALSE(child<QLabel>("lab_dif0")->isVisible());
  // A comma is accepted as the decimal sign, and the field is rewritten with a point and two
  // decimals: 12,5 becomes 12.50.
  type("pole_wplata", "12,5");
  EXPECT_EQ(text("pole_wplata"), "12.50");
  EXPECT_EQ(box.entry().cash.toString(), "12.50");
  type("pole_wplata", "100");
  type("pole_karta", "50");
  // Row 2 has 200.00 due, so cash 100 and card 50 leave 200 - 100 - 50 = 50.00 short. The label
  // pads the figure to ten characters, hence the leading spaces.
  EXPECT_TRUE(child<QLabel>("lab_dif0")->isVisible());
  EXPECT_EQ(labelText("lab_dif0"), "Brakuje:");
  EXPECT_EQ(labelText("lab_dif"), "     50.00");
  // Eight digits before the point do not go in.
  type("pole_karta", "123456789");
  // The first seven of the nine typed digits stay and the last two are dropped. The amount is then
  // set back to 50, so the registration below has the expected card part.
  EXPECT_EQ(text("pole_karta"), "1234567.00");
  type("pole_karta", "50");

  QSignalSpy written(&box, &PaymentFormBox::paymentWritten);
  ui_.answerQuestion(true);
  click("comm_rej");
  // The entry carries the table's record, the desk and the payment date besides the amounts. The
  // same amounts are also left in the fak_ globals.
  ASSERT_EQ(invoices_.size(), 1u);
  EXPECT_EQ(invoices_[0].cash.toString(), "100.00");
  EXPECT_EQ(invoices_[0].card.toString(), "50.00");
  EXPECT_EQ(invoices_[0].record, 2);
  EXPECT_EQ(invoices_[0].desk, 1);
  EXPECT_EQ(invoices_[0].paymentDate, till::Clock::today());
  EXPECT_EQ(globals::number("fak_gotowka").toString(), "100.00");
  EXPECT_EQ(globals::number("fak_karta").toString(), "50.00");
  EXPECT_EQ(written.count(), 1);

  // A registration that reports nothing written is not announced.
  writes_ = false;
  ui_.answerQuestion(true);
  click("comm_rej");
  // The hand-off is called a second time, so the list grows to two, but its false result keeps
  // paymentWritten at one.
  EXPECT_EQ(invoices_.size(), 2u);
  EXPECT_EQ(written.count(), 1);
}

// Each case starts from a form that could register and spoils one condition. The last UI call must
// then be the expected text, and the invoice recorder must still be empty after every case.
TEST_F(FormBox, EachRefusedRegistrationShowsItsTextAndTitleAndHandsNothingOver) {
  ASSERT_NO_FATAL_FAILURE(warehouseInvoices());
  const std::string nothing = "Nic z tego...";
  // change runs after the load and just before the click, so it alters a form that is already
  // filled. An empty answer means the refusal comes before the confirmation is asked.
  struct Case {
    const char* name;
    int desk;
    const char* currency;
    std::function<void(FormBox&)> change;
    std::string text, title;
    std::optional<bool> answer;  // the confirmation's answer, when it is asked
  };
  // The cases also show the order of the checks. The minimum date is tested after the
  // confirmation, so that case answers Yes first. In the No case the expected text is the question
  // itself, because nothing is shown after it.
  const std::vector<Case> cases = {
      {"past midnight", 1, "PLN", [](FormBox&) { globals::setDate("akt_day", till::Clock::today().addDays(-1)); },
       pl("Musisz zamknąć na chwilę program i ponownie go uruchomić - problem z datą..."),
       pl("Niewłaściwy dzień bieżący..."), std::nullopt},
      {"neither K nor B", 1, "PLN", [](FormBox&) { globals::setText("has_status", "AD"); },
       "Wymagane uprawnienia 'K'-kasjer...", nothing, std::nullopt},
      {"no desk", 0, "PLN", [](FormBox&) {}, "Wybierz numer kasy (1-16) na stronie \"Inne operacje kasowe\"...",
       nothing, std::nullopt},
      {"no rate of the desk currency", 3, "EUR", [](FormBox&) {},
       pl("Brak kursu waluty EUR - rejestracja niemożliwa..."), nothing, std::nullopt},
      {"all amounts 0", 1, "PLN", [](FormBox& t) { t.type("pole_wplata", "0"); },
       pl("Taaak... a może byś tak podał jakąś sensowną kwotę?"), "Nic z tego... :))", std::nullopt},
      {"No at the confirmation", 1, "PLN", [](FormBox&) {}, pl("Tak? Na pewno zarejestrować tę operację?"),
       pl("Jesteś pewien?"), false},
      {"a date before the minimum", 1, "PLN", [](FormBox&) { globals::setText("rtc_min_dat", "20260315"); },
       "Minimalna data operacji to: 2026.03.15", "Problem!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These three globals are put back on each turn because earlier cases change them. Without
    // this the yesterday set by the first case would refuse all the later ones too.
    globals::setDate("akt_day", till::Clock::today());
    globals::setText("has_status", "KB");
    globals::setText("rtc_min_dat", "20200101");
    PaymentFormBox& box = open(c.desk, c.currency);
    ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 1));
    c.change(*this);
    if (c.answer) ui_.answerQuestion(*c.answer);
    click("comm_rej");
    ASSERT_FALSE(ui_.calls().empty());
    // Only the last call is compared, so anything shown while the form was opened or loaded does
    // not count.
    EXPECT_EQ(ui_.calls().back().text, c.text);
    EXPECT_EQ(ui_.calls().back().title, c.title);
    EXPECT_TRUE(invoices_.empty());
  }
}

TEST_F(FormBox, AStatementWithACollectiveAmountCountsDownItsTransfersUntilCashIsChosen) {
  ASSERT_NO_FATAL_FAILURE(warehouseInvoices());
  int picks = 0;
  // Stands in for the statement window. It reports its pick the way the form reads it: the
  // description and date through the glob_b_ globals, and the collective amount through the
  // reference argument.
  cashdesk::setStatementPicker([&picks](int branch, Decimal& kwota_zb) {
    EXPECT_EQ(branch, 0);
    ++picks;
    globals::setText("glob_b_opis", "WB 7/2026 mBank");
    globals::setDate("glob_b_dt", day(2026, 3, 10));
    kwota_zb = *Decimal::parse("5000.00");
  });
  PaymentFormBox& box = open();
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 1));
  EXPECT_FALSE(child<QPushButton>("bt_plw")->isVisible());
  // The transfer option changes the layout: the pick button appears, the amount label is renamed
  // and lab_kw is hidden.
  choose(3);
  EXPECT_TRUE(child<QPushButton>("bt_plw")->isVisible());
  EXPECT_EQ(labelText("lab_got"), u("Wpłata"));
  EXPECT_FALSE(child<QLabel>("lab_kw")->isVisible());
  click("bt_plw");
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(box.option(), cashdesk::kTransfer);
  EXPECT_EQ(text("pole_plw"), "WB 7/2026 mBank");
  // The date of the picked statement fills both date fields, while the amount due of 500.00 is
  // kept in the amount field.
  EXPECT_EQ(text("pole_termin"), "2026.03.10");
  EXPECT_EQ(text("pole_dtw"), "2026.03.10");
  EXPECT_EQ(text("pole_wplata"), "500.00");
  EXPECT_EQ(window_->kw_zb.toString(), "5000.00");
  EXPECT_TRUE(windowLabel("lab_kw1")->isVisible());

  // Each registered transfer adds to kw_ro, and the rest is kw_zb - kw_ro: 5000 - 1200 = 3800,
  // then 3800 - 800 = 3000.00.
  for (const char* amount : {"1200", "800"}) {
    type("pole_wplata", amount);
    ui_.answerQuestion(true);
    click("comm_rej");
  }
  ASSERT_EQ(invoices_.size(), 2u);
  // The payment is dated by the statement, 10 March, and not by the day of registration.
  EXPECT_EQ(invoices_[1].paymentDate, day(2026, 3, 10));
  EXPECT_EQ((window_->kw_zb - window_->kw_ro).toString(), "3000.00");
  // A No, and a registration that writes nothing, leave it.
  ui_.answerQuestion(false);
  click("comm_rej");
  writes_ = false;
  ui_.answerQuestion(true);
  click("comm_rej");
  EXPECT_EQ((window_->kw_zb - window_->kw_ro).toString(), "3000.00");
  // The label may reach the figure with a delay, so the test keeps the event loop running for up
  // to 20 seconds until it matches. Padding is trimmed before the comparison.
  EXPECT_TRUE(QTest::qWaitFor([this] { return windowLabel("lab_ro2")->text().trimmed() == "3000.00"; }, 20000));

  // Going back to cash ends the countdown: the collective amount becomes zero, its labels are
  // hidden and the payment date returns to today.
  choose(1);
  EXPECT_FALSE(windowLabel("lab_kw1")->isVisible());
  EXPECT_TRUE(window_->kw_zb.isZero());
  EXPECT_EQ(text("pole_termin"), QString::fromStdString(till::Clock::today().toText()));
  EXPECT_FALSE(child<QPushButton>("bt_plw")->isVisible());
}

TEST_F(FormBox, TheRateLabelFollowsTheDeskCurrencyAndThePaymentDate) {
  // One rate row, EUR on 10 March, is enough to tell three outcomes apart: a rate found, a date
  // too early for it, and a currency without any row.
  ASSERT_NO_FATAL_FAILURE(ownRows("TAB_KUR", {{{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 10)}, {"TABELA", C("A/1")},
                                               {"KURS_SR", M("4.3215")}}}));
  openCashModule();
  globals::setText("glob_b_opis", "WB 1");
  globals::setDate("glob_b_dt", day(2026, 3, 9));
  PaymentFormBox& box = open(1, "PLN");
  // A desk in PLN needs no rate, so the label stays empty instead of showing a zero.
  EXPECT_EQ(windowLabel("lab_kurs")->text(), "");
  EXPECT_EQ(labelText("lab_w1"), "PLN");
  // Changing the desk reaches the form through the currencyChanged hook set in SetUp. The label
  // shows the rate with six decimals, while deskRate keeps the value 4.3215.
  window_->showDesk(2, "EUR");
  EXPECT_EQ(windowLabel("lab_kurs")->text(), u("waluta: EUR    kurs: 4.321500zł"));
  EXPECT_EQ(labelText("lab_w2"), "EUR");
  EXPECT_EQ(box.deskRate(), dec("4.3215"));
  // A transfer of a statement of the 9th takes the rate of the 8th: none.
  choose(3);
  EXPECT_EQ(box.deskRate(), Decimal());
  EXPECT_EQ(windowLabel("lab_kurs")->text(), u("waluta: EUR    kurs: 0.000000zł"));
  // USD has no row at all, so the label names the new currency with a zero rate and does not keep
  // the EUR figure.
  window_->showDesk(3, "USD");
  EXPECT_EQ(windowLabel("lab_kurs")->text(), u("waluta: USD    kurs: 0.000000zł"));
}

TEST_F(FormBox, ACancelledPayerPickLeavesNoPayerAndSkipsTheNextLoad) {
  ASSERT_NO_FATAL_FAILURE(warehouseInvoices());
  PaymentFormBox& box = open();
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 1));
  EXPECT_EQ(box.payer(), 120);
  // A leftover 44 is put into glob_odb, and the loaded payer is 120. A cancelled pick must end at
  // 0, so neither of the two may survive.
  globals::setInt("glob_odb", 44);
  bool seen = false;
  // The click on bt_plt blocks in the modal finder until that closes, so the cancel has to be
  // queued beforehand and runs inside the finder's event loop. A failed ASSERT leaves only this
  // lambda, which is why seen is checked afterwards.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<siblings::FinderWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = true;
    QTest::mouseClick(w->findChild<QPushButton*>(siblings::FinderWindow::kCancelName), Qt::LeftButton);
  });
  click("bt_plt");
  EXPECT_TRUE(seen);
  EXPECT_EQ(box.payer(), 0);
  EXPECT_EQ(text("pole_plt"), "0");
  EXPECT_TRUE(box.notRef());
  // The load after the pick keeps the payer; the one after it loads.
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "FAK", "FAKT_WHX", 2));
  EXPECT_EQ(box.payer(), 0);
  EXPECT_EQ(box.entry().payer, 0);
  EXPECT_FALSE(box.notRef());
  box.showLoad(cashdesk::loadPanel(box.panelRequest()));
  EXPECT_EQ(box.payer(), 120);
  EXPECT_EQ(text("pole_wart2"), "200.00");
}

TEST_F(FormBox, AVehicleRefundByCessionHandsOverCAndItsTextAfterTheReason) {
  buildWhxWithRegister();
  // The two advances differ in STATUS, which decides the wording of the form: OLD can still be
  // refunded by cession, while CSJ was already refunded that way.
  ASSERT_NO_FATAL_FAILURE(ownRows("ZALICZKI", {{{"REKORD", N(17)}, {"KWOTA", M("3000.00")}, {"KONTRAHENT", N(120)},
                                               {"DATA", D(2026, 3, 3)}, {"F_ZAL_NR", N(12)}, {"F_ZAL_RK", N(26)},
                                               {"F_ZAL_OP", C("Z")}, {"STATUS", C("OLD")}},
                                              {{"REKORD", N(18)}, {"KWOTA", M("900.00")}, {"KONTRAHENT", N(120)},
                                               {"DATA", D(2026, 3, 4)}, {"F_ZAL_NR", N(13)}, {"F_ZAL_RK", N(26)},
                                               {"F_ZAL_OP", C("Z")}, {"STATUS", C("CSJ")}}}));
  openCashModule();
  globals::setText("std_zVHX", "T");
  // Overrides the N from SetUp for this test, before the window is opened.
  globals::setText("std_zwz", "T");
  PaymentFormBox& box = open();
  ASSERT_NO_FATAL_FAILURE(load(box, "VHX", "ZA-", "ZAL", 1));
  EXPECT_EQ(child<QRadioButton>("opc_form4")->text(), u("cesja bezgotówk."));
  EXPECT_EQ(labelText("lab_kw"), "KW");
  EXPECT_TRUE(child<QCheckBox>("ch_fak")->isChecked());
  EXPECT_EQ(text("pole_pds"), "Zaliczka - zwrot");
  choose(4);
  EXPECT_EQ(text("pole_plw"), "cesja");
  EXPECT_EQ(labelText("lab_got"), u("Wypłata"));
  EXPECT_TRUE(child("pole_plw")->hasFocus());
  ui_.answerQuestion(true);
  click("comm_rej");
  ASSERT_EQ(advances_.size(), 1u);
  // The hand-over is marked C, and its description joins the reason and the text of pole_plw with
  // a space: "Zaliczka - zwrot" and "cesja".
  EXPECT_EQ(advances_[0].fp, "C");
  EXPECT_EQ(advances_[0].pds, "Zaliczka - zwrot cesja");
  EXPECT_EQ(advances_[0].rek, 17);
  // The original invoice's number is put together from the advance row: number 12, year 26 and
  // suffix Z.
  EXPECT_EQ(advances_[0].fakz, "FV-12/26/Z");
  EXPECT_EQ(advances_[0].is_fak, 1);
  // The full 3000.00 is recorded in fak_przelew, so the cession is counted on the transfer side
  // and not as cash.
  EXPECT_EQ(globals::number("fak_przelew").toString(), "3000.00");

  // A refund already made by cession: no correcting invoice again, and the
  // fourth option is a compensation.
  ASSERT_NO_FATAL_FAILURE(load(box, "VHX", "ZA-", "ZAL", 2));
  EXPECT_FALSE(child<QCheckBox>("ch_fak")->isChecked());
  EXPECT_EQ(child<QRadioButton>("opc_form4")->text(), "kompensata");
  EXPECT_FALSE(child("pole_pds")->isVisible());
  EXPECT_EQ(labelText("lab_s"),
            u("Zwrot kwoty cesji bezgotówkowej - faktura korygująca była już kiedyś wystawiona"));
  // The box is the program's: a click changes nothing, but a double click
  // by a user with right D opens it to the user's clicks.
  clickIndicator<QCheckBox>("ch_fak");
  EXPECT_FALSE(child<QCheckBox>("ch_fak")->isChecked());
  globals::setText("has_status", "KD");
  QCheckBox* fak = child<QCheckBox>("ch_fak");
  // The double click is aimed 6 pixels in at half height, to land on the indicator. It unlocks the
  // box, and the single click after it is the one that ticks it.
  QTest::mouseDClick(fak, Qt::LeftButton, {}, QPoint(6, fak->height() / 2));
  clickIndicator<QCheckBox>("ch_fak");
  EXPECT_TRUE(fak->isChecked());
}

TEST_F(FormBox, TheInvoiceNumberOfARefundedWarehouseAdvanceIsCorrectedOnlyBehindThePhrase) {
  whx_ = buildWhxWithRegister();
  // The same advance stands in the warehouse's wplaty table and in the module's own ZALICZKI, both
  // with number 15. The correction is checked in the warehouse table.
  ASSERT_TRUE(whx_.add("wplaty", {Row{{"MAGAZYN", N(1)}, {"NUM_EWID", N(1)}, {"KONTRAHENT", N(120)},
                                      {"KWOTA", M("500.00")}, {"STATUS", C("ZWR")}, {"F_ZAL_NR", N(15)}}}))
      << whx_.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  ASSERT_NO_FATAL_FAILURE(ownRows("ZALICZKI", {{{"REKORD", N(1)}, {"KWOTA", M("500.00")}, {"KONTRAHENT", N(120)},
                                               {"DATA", D(2026, 3, 3)}, {"F_ZAL_NR", N(15)}, {"F_ZAL_RK", N(26)},
                                               {"F_ZAL_OP", C("Z")}, {"STATUS", C("ZWR")}}}));
  openCashModule();
  // The phrase comes from the installation settings, so the test writes its own file and loads it
  // before the form asks for it.
  testsupport::writeAll(root_ / "install.ini", "[secrets]\ncorrection_phrase = Zielony parasol\n");
  till::setInstallSettings(till::InstallSettings::load(QString::fromStdString((root_ / "install.ini").string())));

  auto rightClick = [this] {
    QTest::mouseClick(child("pole_dok"), Qt::RightButton, {}, QPoint(5, 5));
  };
  // Reads the file with an outside DBF reader, so the check sees what is really on disk and does
  // not depend on the program's own table code or its buffers.
  auto stored = [this] {
    return journaltest::runText("/usr/bin/python3",
                                {"-c", "import sys,dbfread\nprint([r['F_ZAL_NR'] for r in dbfread.DBF(sys.argv[1])])",
                                 QString::fromStdString(whx_.tablePath("wplaty").string())});
  };
  globals::setText("has_status", "KB");
  PaymentFormBox& box = open();
  // Opening the form may already have made UI calls. Counting from here shows that the silent
  // right clicks add none.
  const size_t opening = ui_.calls().size();
  // Silent without right A, and for other kinds.
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "ZA-", "ZAL", 1));
  rightClick();
  globals::setText("has_status", "KBA");
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "ZA+", "ZAL", 1));
  rightClick();
  EXPECT_EQ(ui_.calls().size(), opening);
  EXPECT_TRUE(child("pole_dok")->isReadOnly());

  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "ZA-", "ZAL", 1));
  EXPECT_EQ(text("pole_dok"), "FV-15/26/Z");
  // No at the warning, then a wrong phrase and a cancel.
  ui_.answerQuestion(false);
  rightClick();
  // One right click uses all three answers: Yes to the warning, then a wrong phrase, after which
  // the phrase is asked again and cancelled. Together with the earlier No this makes two
  // questions.
  ui_.answerQuestion(true).answerPhrase("Mokry parasolek").answerPhrase(std::nullopt);
  rightClick();
  EXPECT_TRUE(child("pole_dok")->isReadOnly());
  const auto questions = calls(ui::ScriptedUi::Kind::Question);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].text, pl("Czy na pewno chcesz zmienić numer f-ry pierwotnej?!"));
  EXPECT_EQ(questions[0].title, pl("ROBISZ COŚ GŁUPIEGO!!!"));
  const auto phrases = calls(ui::ScriptedUi::Kind::Phrase);
  ASSERT_FALSE(phrases.empty());
  EXPECT_EQ(phrases[0].title, pl("Zmiana numeru faktury pierwotnej"));

  QSignalSpy redraws(&box, &PaymentFormBox::rowsChanged);
  // The first entry is not a number and must leave 15 stored, the second is written. Both turns
  // need the warning and the phrase again, because the field locks after each edit.
  for (const char* typed : {"12a", "42"}) {
    SCOPED_TRACE(typed);
    // The phrase is given in capitals while the settings hold it in mixed case, so the comparison
    // must ignore case.
    ui_.answerQuestion(true).answerPhrase("ZIELONY PARASOL");
    rightClick();
    QLineEdit* dok = child("pole_dok");
    ASSERT_FALSE(dok->isReadOnly());
    // For editing the field shows the bare number instead of FV-15/26/Z. On the second turn it
    // shows 15 again, which proves that 12a was not taken over.
    EXPECT_EQ(dok->text(), "15");
    QTest::keyClick(dok, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dok, QString::fromLatin1(typed));
    // Moving the focus away ends the edit: the field is checked, stored if valid and made
    // read-only again.
    child("pole_wplata")->setFocus();
    EXPECT_TRUE(dok->isReadOnly());
    if (std::string(typed) == "12a") {
      EXPECT_EQ(stored(), "[15]\n");
    }
  }
  // The rows are redrawn after both edits, the rejected one included.
  EXPECT_EQ(redraws.count(), 2);
  EXPECT_EQ(stored(), "[42]\n");
}

TEST_F(FormBox, TheSmallControlsWithdrawalVatHelpDatesAndTheEuroAdvance) {
  SiblingDb vhx = build(Db::Vhx);
  // The two sales differ in number and ZAL_ZWR. The empty mark leaves the advance open to
  // withdrawal, and T means it was already withdrawn, which hides the button.
  auto sale = [](int num, const char* withdrawn) {
    return Row{{"NUM_EWID", N(num)},       {"RODZAJ", C("FV")},         {"FAKTURA", N(num)},
               {"ROK", N(26)},             {"OPIS", C("S")},            {"DATA", D(2026, 3, 2)},
               {"TIME_REJ", T(2026, 3, 2, 9, 15, 0)}, {"WART_B", M("50000.00")}, {"ZAL_KWT", M("3000.00")},
               {"ZAL_ZWR", C(withdrawn)},  {"WLASCICIEL", N(4)}};
  };
  ASSERT_TRUE(vhx.add("rejestr", {sale(88, ""), sale(89, "T")})) << vhx.error();
  buildWhxWithRegister();
  pointSettings();
  ASSERT_TRUE(siblings::open_vhx());
  // The rates lie two days apart, so a payment dated 10 March must find 4.30 and a later one 4.40.
  ASSERT_NO_FATAL_FAILURE(ownRows("TAB_KUR", {{{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 9)}, {"TABELA", C("A/1")},
                                               {"KURS_SR", M("4.30")}},
                                              {{"WALUTA", C("EUR")}, {"DATA", D(2026, 3, 11)}, {"TABELA", C("A/2")},
                                               {"KURS_SR", M("4.40")}}}));
  ASSERT_NO_FATAL_FAILURE(ownRows("ZALICZKI", {{{"REKORD", N(17)}, {"WALUTA", C("EUR")}, {"KWOTA", M("4250.00")},
                                               {"KWOTA_DEW", M("1000.00")}, {"KONTRAHENT", N(120)},
                                               {"DATA", D(2026, 3, 3)}, {"VAT_SPEC", C("Z")}, {"VAT", N(0)},
                                               {"STATUS", C("NEW")}}}));
  openCashModule();
  std::vector<std::string> topics;
  cashdesk::setFormHelpOpener([&topics](const std::string& topic) { topics.push_back(topic); });
  struct Withdrawal {
    int desk;
    int64_t num;
    Date data;
    DateTime time;
  };
  std::vector<Withdrawal> withdrawals;
  PaymentFormBox& box = open(5, "PLN");
  EXPECT_FALSE(child<QCheckBox>("ch_pkt")->isVisible());

  // The withdrawal of a settled advance: shown while not withdrawn; without
  // its window only the notice.
  ASSERT_NO_FATAL_FAILURE(load(box, "VHX", "FAK", "FAKT_VHX", 1));
  QPushButton* withdraw = child<QPushButton>("bt_zal");
  ASSERT_TRUE(withdraw->isVisible());
  EXPECT_EQ(withdraw->text(), u("wycofaj zaliczkę w kwocie: 3000.00 zł"));
  click("bt_zal");
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().title, pl("OPCJA CHWILOWO NIEDOSTĘPNA !!!"));
  cashdesk::setWithdrawalOpener([&withdrawals](int desk, int64_t num, const Date& data, const DateTime& time) {
    withdrawals.push_back({desk, num, data, time});
  });
  // After the withdrawal window returns, the form asks for a new load, since the row may have
  // changed.
  QSignalSpy reloads(&box, &PaymentFormBox::loadWanted);
  click("bt_zal");
  ASSERT_EQ(withdrawals.size(), 1u);
  EXPECT_EQ(withdrawals[0].desk, 5);
  EXPECT_EQ(withdrawals[0].num, 88);
  EXPECT_EQ(withdrawals[0].data, day(2026, 3, 2));
  EXPECT_EQ(withdrawals[0].time.toText(), "2026.03.02 09:15:00");
  EXPECT_EQ(reloads.count(), 1);
  // Past midnight the withdrawal does not open.
  globals::setDate("akt_day", till::Clock::today().addDays(-1));
  // With the working day behind the clock the opener is not called, so the count stays at one. The
  // day is then put back for the steps that follow.
  click("bt_zal");
  EXPECT_EQ(withdrawals.size(), 1u);
  globals::setDate("akt_day", till::Clock::today());
  ASSERT_NO_FATAL_FAILURE(load(box, "VHX", "FAK", "FAKT_VHX", 2));
  EXPECT_FALSE(child<QPushButton>("bt_zal")->isVisible());
  // The opener captures the local list of withdrawals, so it is removed as soon as it is no longer
  // needed.
  cashdesk::setWithdrawalOpener({});

  click("Command104");
  EXPECT_EQ(topics, std::vector<std::string>{"ZORU"});

  // A euro advance of the warehouse: its own currency on the value and the
  // invoice box, and VAT 0 % shows its box.
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "ZA+", "ZAL", 1));
  EXPECT_EQ(labelText("lab_baz"), "EUR");
  EXPECT_EQ(child<QCheckBox>("ch_fak")->text(), "fakt.zal.w EUR");
  // For an advance in euro the value shown is KWOTA_DEW, 1000.00, and not the 4250.00 of KWOTA.
  EXPECT_EQ(text("pole_wart1"), "1000.00");
  EXPECT_TRUE(child<QCheckBox>("ch_zero")->isVisible());
  EXPECT_TRUE(child<QCheckBox>("ch_zero")->isChecked());
  // The box for VAT 0 % follows the rate, so setting 23 hides it again.
  box.setPoleVat(Decimal::fromInt(23));
  EXPECT_FALSE(child<QCheckBox>("ch_zero")->isVisible());
  EXPECT_EQ(box.entry().advanceCurrency, "EUR");
  EXPECT_EQ(box.entry().advanceRate, dec("4.40"));

  // A compensation's payment date is typed; the desk rate follows it.
  window_->showDesk(5, "EUR");
  EXPECT_EQ(box.deskRate(), dec("4.40"));
  choose(4);
  QLineEdit* date = child("pole_termin");
  EXPECT_FALSE(date->isReadOnly());
  date->setFocus();
  // Eight digits typed from the start of the field are placed around the existing points, so
  // 20260310 becomes 2026.03.10.
  QTest::keyClick(date, Qt::Key_Home);
  QTest::keyClicks(date, "20260310");
  EXPECT_EQ(date->text(), "2026.03.10");
  // The rate must be from before the payment date: for 10 March that is the row of the 9th, 4.30,
  // because the row of the 11th is later.
  EXPECT_EQ(box.deskRate(), dec("4.30"));
  EXPECT_EQ(box.entry().paymentDate, day(2026, 3, 10));

  // The advance invoice dates open to a user with D where the setting allows.
  EXPECT_TRUE(child("pole_dtf")->isReadOnly());
  globals::setText("std_edz", "T");
  globals::setText("has_status", "KD");
  // The rights and the setting are read again when the page is activated, so changing the globals
  // alone is not enough. Without D the dates are locked again below, although std_edz still allows
  // them.
  box.activatePage();
  EXPECT_FALSE(child("pole_dtf")->isReadOnly());
  EXPECT_FALSE(child("pole_dtw")->isReadOnly());
  globals::setText("has_status", "K");
  box.activatePage();
  EXPECT_TRUE(child("pole_dtw")->isReadOnly());
}

TEST_F(FormBox, AWorkshopRowOfAnUnpayableKindIsRefusedWhenTheListMovedOntoItAfterTheLoad) {
  buildWhxWithRegister();
  SiblingDb wkx = build(Db::Wkx);
  // The rows differ in number and kind: V can be paid at the desk, W cannot.
  auto invoice = [](int number, const char* kind) {
    return Row{{"NUM_EWID", N(number)}, {"DATA", D(2026, 3, 1)}, {"FAKTURA", N(number)}, {"ROK", N(26)},
               {"OPIS", C("W")},        {"RODZAJ", C(kind)},     {"WARTOSC", M("300.00")}, {"NABYWCA", N(120)}};
  };
  ASSERT_TRUE(wkx.add("faktury", {invoice(1, "V"), invoice(2, "W")})) << wkx.error();
  globals::setText("std_pot", "N");
  pointSettings();
  ASSERT_TRUE(siblings::open_wkx());
  PaymentFormBox& box = open();
  ASSERT_NO_FATAL_FAILURE(load(box, "WKX", "FAK", "FAKT_WKX", 1));
  EXPECT_EQ(text("pole_dok"), "FV-1/26/W");
  // A search moves the list without loading the panel.
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_WKX")->goTo(2).isOk());
  // The click checks the row the list stands on now, not the one the panel was loaded from. No
  // answer is scripted, as the refusal comes before the confirmation.
  click("comm_rej");
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().text, pl("Dokument nie podlegający rejestracji w kasie..."));
  EXPECT_EQ(messages().back().title, "Nic z tego...");
  EXPECT_TRUE(invoices_.empty());
  // Back on the payable row it goes through.
  ASSERT_TRUE(tables::workAreas().byAlias("FAKT_WKX")->goTo(1).isOk());
  ui_.answerQuestion(true);
  click("comm_rej");
  ASSERT_EQ(invoices_.size(), 1u);
  EXPECT_EQ(invoices_[0].cash.toString(), "300.00");
}


// Follows one registration through to the files: 400.00 paid on an advance of 1000.00 must give an
// invoice, a split advance and a cash entry.
TEST_F(FormBox, AWarehouseAdvancePaidInPartThroughTheFormIsInvoicedAndSplit) {
  whx_ = buildWhxWithRegister();
  ASSERT_TRUE(whx_.add("odbiorcy", Row{{"KOD", N(120)}, {"NAZWA", C("Nowak")}})) << whx_.error();
  ASSERT_TRUE(whx_.add("wplaty", Row{{"MAGAZYN", N(1)}, {"NUM_EWID", N(11)}, {"KONTRAHENT", N(120)},
                                     {"KWOTA", M("1000.00")}, {"KWOTA_DEW", M("1000.00")}, {"WALUTA", C("PLN")},
                                     {"STATUS", C("BLK")}, {"OPIS", C("Zaliczka")}}))
      << whx_.error();
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  ASSERT_NO_FATAL_FAILURE(ownRows("ZALICZKI", {{{"REKORD", N(1)}, {"KWOTA", M("1000.00")}, {"KWOTA_DEW", M("1000.00")},
                                               {"WALUTA", C("PLN")}, {"KONTRAHENT", N(120)}, {"STATUS", C("BLK")},
                                               {"DATA", D(2026, 3, 3)}}}));
  openCashModule();
  globals::setText("has_user", "ADAM");
  int printed = 0;
  // Each printout goes to its own numbered PDF in the sandbox, and the counter later shows that
  // something was printed. The target captures that local counter, so it is removed after the
  // click.
  cashdesk::setPrintoutTarget([&](const cashdesk::Printout&) {
    ++printed;
    return print::Target::pdf(root_ / ("print" + std::to_string(printed) + ".pdf"));
  });
  // Replaces the recorder from SetUp with the real registration, so this test writes to the
  // tables.
  cashdesk::paymentHandOff().rej_sprz = cashdesk::rej_sprz;
  PaymentFormBox& box = open();
  ASSERT_NO_FATAL_FAILURE(load(box, "WHX", "ZA+", "ZAL", 1));
  type("pole_wplata", "400");
  ui_.answerQuestion(true);
  click("comm_rej");
  cashdesk::setPrintoutTarget({});
  // Prints the named fields of every row, joined by a bar, one row to a line. This lets a whole
  // table be compared as one string, including the number and order of its rows.
  auto py = [](const fs::path& dbf, const char* fields) {
    return journaltest::runText("/usr/bin/python3",
                                {"-c",
                                 "import sys,dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1],encoding='cp1250'):"
                                 " print('|'.join(str(r[f]) for f in sys.argv[2].split(',')))",
                                 QString::fromStdString(dbf.string()), fields});
  };
  // The VAT is taken out of the gross amount: 400 * 23 / 123 = 74.80, which leaves 400 - 74.80 =
  // 325.20 net.
  EXPECT_EQ(py(tableIn(data_, "FAKTURY"), "WARTOSC,NETTO_23,VAT_23,AUTOMAT,RODZAJ"), "400.0|325.2|74.8|T|V\n");
  // The original row shrinks to the paid 400.00 and becomes NEW, and the remaining 1000 - 400 =
  // 600.00 goes into a second row that stays BLK. Both carry invoice number 1.
  EXPECT_EQ(py(whx_.tablePath("wplaty"), "KWOTA,STATUS,F_ZAL_NR"), "400.0|NEW|1\n600.0|BLK|1\n");
  EXPECT_EQ(py(tableIn(data_, "OPER_KAS"), "STRONA,NUMER,KWOTA,REKORD"), "WN|1|400.0|1\n");
  EXPECT_GE(printed, 1) << "the voucher";
}

}  // namespace
}  // namespace sibtest
