// The payment panel's entry and "Rejestracja": the options a user's rights
// open, typed amounts, the difference and rate labels, and the checks that
// stop a registration before anything is handed over.

#include "cashdesk/payment_registration.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::cashdesk;
using namespace till::testsupport;

namespace {

// SetUp gives this date to both the clock and "akt_day". A registration is refused when "akt_day"
// lies a day behind, so the two have to agree in tests that expect success.
const Date kToday = day(2023, 3, 14);

// The source is UTF-8 but the program's texts are CP1250, so expected texts with Polish letters
// are converted before they are compared.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }
Decimal dec(const char* text) { return *Decimal::parse(text); }

// Handed to ScriptedUi as its failure callback. ADD_FAILURE marks the test as failed but lets it
// run on.
void failTest(const std::string& what) { ADD_FAILURE() << what; }

// Runs the registration against a scripted user interface and two recording hand-offs, one for
// invoices and one for advances. A test can therefore tell which route was taken, how often and
// with what arguments, without a journal being written.
class PaymentRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-payreg");
    ASSERT_TRUE(box_->ok());
    box_->setClock(*DateTime::fromParts(kToday, 10, 0, 0));
    box_->freshGlobals();
    globals::setDate("akt_day", kToday);
    // "KB" holds both rights, so cash, card and transfer pass the rights check unless a test
    // changes this global.
    globals::setText("has_status", "KB");
    // The earliest date a registration accepts, written as year, month and day without separators.
    // The refusal text shows it as 2020.01.01.
    globals::setText("rtc_min_dat", "20200101");
    globals::setText("glob_b_opis", "");
    // Decides whether the reason of a vehicle-sales refund is extended by the statement text. The
    // advance test switches it between "N" and "T".
    globals::setText("std_zwz", "N");
    ui_ = std::make_unique<ui::ScriptedUi>(failTest);
    install_ = std::make_unique<ui::ScopedInstall>(*ui_);
    // Counts the call and answers with wplWrites_, so a test can let the hand-off happen and still
    // have the write refused.
    handOff_.rej_wpl = [this](const PaymentEntry&) {
      ++wplCalls_;
      return wplWrites_;
    };
    // Keeps a copy of the arguments, since the reference is good only during the call and the test
    // reads them afterwards.
    handOff_.rej_sprz = [this](const AdvanceRegistration& a) {
      sprz_.push_back(a);
      return true;
    };
  }
  void TearDown() override {
    // The installation refers to the scripted interface, so it must be undone before that object
    // is destroyed.
    install_.reset();
    ui_.reset();
  }

  // A cash payment of a WHX invoice at desk 1 in złoty.
  static PaymentEntry invoice() {
    PaymentEntry e;
    e.system = "WHX";
    e.kind = "FAK";
    e.desk = 1;
    e.option = kCash;
    e.cash = dec("100.00");
    e.card = dec("50.00");
    e.deskCurrency = "PLN";
    e.deskRate = Decimal::fromInt(1);
    // All three dates start as today. A test moves just the one it is about, and any refusal over
    // a date then comes from that change.
    e.operatingDate = e.invoiceDate = e.invoicePaymentDate = kToday;
    return e;
  }

  // Optional because the sandbox is made in SetUp, not with the fixture. As the first member it is
  // also destroyed last, after the objects that were used inside it.
  std::optional<Sandbox> box_;
  std::unique_ptr<ui::ScriptedUi> ui_;
  std::unique_ptr<ui::ScopedInstall> install_;
  PaymentHandOff handOff_;
  int wplCalls_ = 0;
  bool wplWrites_ = true;
  std::vector<AdvanceRegistration> sprz_;
};

TEST(PaymentEntryFields, RightsOpenTheirOptionsAndTypedAmountsReadWithACommaAsThePoint) {
  struct RightsCase {
    const char* rights;
    std::array<bool, 5> enabled;
    int chosen;
  };
  // "K" opens slots 1, 2 and 4, and "B" opens slots 3 and 4. Holding both rights opens the union,
  // with cash chosen first. Letters that are neither leave every slot shut and no option chosen.
  // Slot 0 stays shut in all cases.
  for (const RightsCase& c : {RightsCase{"K", {false, true, true, false, true}, kCash},
                              RightsCase{"B", {false, false, false, true, true}, kTransfer},
                              RightsCase{"KB", {false, true, true, true, true}, kCash},
                              RightsCase{"AD", {false, false, false, false, false}, kNoOption}}) {
    const PaymentOptions o = paymentOptionsFor(c.rights);
    EXPECT_EQ(o.enabled, c.enabled) << c.rights;
    EXPECT_EQ(o.chosen, c.chosen) << c.rights;
  }

  struct AmountCase {
    const char* typed;
    std::optional<std::string> value;
  };
  // Comma and point both work as the decimal sign, a blank field counts as 0.00 and a minus is
  // accepted. Refused are an eighth digit before the decimal sign (10000000, while 9999999,99
  // still passes), a third decimal, a second comma, letters and a minus on its own.
  for (const AmountCase& c : {AmountCase{"12,5", "12.50"}, AmountCase{"12.5", "12.50"}, AmountCase{" ", "0.00"},
                              AmountCase{"9999999,99", "9999999.99"}, AmountCase{"-250", "-250.00"},
                              AmountCase{"10000000", std::nullopt}, AmountCase{"1,234", std::nullopt},
                              AmountCase{"1,2,3", std::nullopt}, AmountCase{"12a", std::nullopt},
                              AmountCase{"-", std::nullopt}}) {
    const auto v = readTypedAmount(c.typed);
    // Turning the result into an optional text lets one comparison cover both the refused inputs
    // and the number of decimals.
    EXPECT_EQ(v ? std::optional<std::string>(v->toString()) : std::nullopt, c.value) << c.typed;
  }

  // The difference is what the two payments leave open: 200.00 - 100.00 - 50.00 = 50.00. The text
  // is padded on the left to ten characters, an overpayment keeps its minus, and a difference of
  // zero shows as an empty label.
  const Decimal diff = paymentDifference(dec("200.00"), dec("100.00"), dec("50.00"));
  EXPECT_EQ(differenceText(diff), "     50.00");
  EXPECT_EQ(differenceText(paymentDifference(dec("200.00"), dec("250.00"), Decimal())), "    -50.00");
  EXPECT_EQ(differenceText(paymentDifference(dec("200.00"), dec("200.00"), Decimal())), "");

  // A złoty desk at rate 1 has no label. A foreign currency shows its rate with six decimals, even
  // when the rate is 0, so that a missing rate can be seen before the registration refuses it.
  EXPECT_EQ(rateLabelText("PLN", Decimal::fromInt(1)), "");
  EXPECT_EQ(rateLabelText("EUR", dec("4.3215")), pl("waluta: EUR    kurs: 4.321500zł"));
  EXPECT_EQ(rateLabelText("EUR", Decimal()), pl("waluta: EUR    kurs: 0.000000zł"));

  EXPECT_EQ(paymentFormCode(kCash, "WHX", "FAK"), "G");
  EXPECT_EQ(paymentFormCode(kCard, "VHX", "ZA-"), "T");
  EXPECT_EQ(paymentFormCode(kTransfer, "VHX", "ZA-"), "P");
  // Compensation is the one option here whose code is tested to depend on the system: "K" for a
  // warehouse refund and "C" for a vehicle-sales refund.
  EXPECT_EQ(paymentFormCode(kCompensation, "WHX", "ZA-"), "K");
  EXPECT_EQ(paymentFormCode(kCompensation, "VHX", "ZA-"), "C");
}

TEST(PaymentEntryFields, EachOptionSetsItsAmountsCaptionsDateAndStatementFields) {
  // The statement day lies four days before today, so a transfer that wrongly took today's date
  // would fail.
  const Date today = kToday, statementDay = kToday.addDays(-4);
  const Decimal due = dec("200.00");
  struct Case {
    int option;
    const char* kind;
    const char* system;
    const char* cash;
    const char* card;
    std::string cashCaption, cardCaption;
    Date date;
    bool dateEditable, voucherShown, statementShown, textShown, textEditable;
    std::string text;
    bool endsCollective;
  };
  // For a transfer or a compensation the amount goes into the cash field, whose caption changes to
  // "Wpłata" or "Wypłata" with the direction, and the card field stays at 0.00 without a caption.
  // A transfer takes date and text from the statement and locks both, while a compensation leaves
  // both open to editing.
  const std::vector<Case> cases = {
      {kCash, "FAK", "WHX", "200.00", "0.00", pl("Gotówka:"), "Karta:", today, false, true, false, false, false, "",
       true},
      {kCard, "FAK", "WHX", "0.00", "200.00", pl("Gotówka:"), "Karta:", today, false, true, false, false, false, "",
       true},
      {kTransfer, "FAK", "WHX", "200.00", "0.00", pl("Wpłata"), "", statementDay, false, false, true, true, false,
       "WB 7", false},
      {kTransfer, "ZAK", "VHX", "200.00", "0.00", pl("Wypłata"), "", statementDay, false, false, true, true, false,
       "WB 7", false},
      {kCompensation, "ZA-", "VHX", "200.00", "0.00", pl("Wypłata"), "", today, true, false, false, true, true,
       "cesja", false},
      {kCompensation, "ZA-", "WHX", "200.00", "0.00", pl("Wypłata"), "", today, true, false, false, true, true, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + c.kind + c.system);
    const FormSetUp f = formSetUpFor(c.option, c.system, c.kind, due, today, statementDay, "WB 7");
    EXPECT_EQ(f.cash.toString(), c.cash);
    EXPECT_EQ(f.card.toString(), c.card);
    // This relies on the order of the option codes: cash and card must be the lowest ones for the
    // comparison to mean "a till payment".
    EXPECT_EQ(f.cardEditable, c.option <= kCard);
    EXPECT_EQ(f.cashCaption, c.cashCaption);
    EXPECT_EQ(f.cardCaption, c.cardCaption);
    EXPECT_EQ(f.cashBold, c.option == kCash);
    EXPECT_EQ(f.cardBold, c.option == kCard);
    EXPECT_EQ(f.paymentDate, c.date);
    EXPECT_EQ(f.paymentDateEditable, c.dateEditable);
    EXPECT_EQ(f.voucherKindShown, c.voucherShown);
    EXPECT_EQ(f.statementShown, c.statementShown);
    EXPECT_EQ(f.statementTextShown, c.textShown);
    EXPECT_EQ(f.statementTextEditable, c.textEditable);
    EXPECT_EQ(f.statementText, c.text);
    // Compensation alone puts the cursor into the text field, because its text is typed or
    // corrected by the user.
    EXPECT_EQ(f.focusOnStatementText, c.option == kCompensation);
    EXPECT_EQ(f.endsCollective, c.endsCollective);
  }
}

TEST_F(PaymentRegistration, EachRefusalShowsItsTextAndTitleAndHandsNothingOver) {
  struct Case {
    const char* name;
    // Applied to a fresh valid invoice entry, or to the globals, so that each case breaks just
    // what its name says.
    std::function<void(PaymentEntry&)> change;
    std::string text;
    std::string title;
    std::string focus;
    // Marks the case that gets as far as the question and is answered with No there.
    bool answerNo = false;
  };
  const std::string nothing = "Nic z tego...";
  const std::vector<Case> cases = {
      {"past midnight", [](PaymentEntry&) { globals::setDate("akt_day", kToday.addDays(-1)); },
       pl("Musisz zamknąć na chwilę program i ponownie go uruchomić - problem z datą..."),
       pl("Niewłaściwy dzień bieżący..."), ""},
      {"neither K nor B", [](PaymentEntry&) { globals::setText("has_status", "AD"); },
       "Wymagane uprawnienia 'K'-kasjer...", nothing, ""},
      {"WKX kind not payable",
       [](PaymentEntry& e) {
         e.system = "WKX";
         e.payableRow = false;
       },
       pl("Dokument nie podlegający rejestracji w kasie..."), nothing, ""},
      {"no desk", [](PaymentEntry& e) { e.desk = 0; },
       "Wybierz numer kasy (1-16) na stronie \"Inne operacje kasowe\"...", nothing, ""},
      {"desk rate 0",
       [](PaymentEntry& e) {
         e.deskCurrency = "EUR";
         e.deskRate = Decimal();
       },
       pl("Brak kursu waluty EUR - rejestracja niemożliwa..."), nothing, ""},
      {"WHX advance rate 0",
       [](PaymentEntry& e) {
         // The desk is in złoty at rate 1, so the refusal comes from the advance's own currency:
         // the message names USD.
         e.kind = "ZA+";
         e.advanceCurrency = "USD";
         e.advanceRate = Decimal();
       },
       pl("Brak kursu waluty USD - rejestracja niemożliwa..."), nothing, ""},
      {"transfer without statement", [](PaymentEntry& e) { e.option = kTransfer; },
       pl("Określ z jakiego wyciągu pochodzi ta płatność..."), nothing, "bt_plw"},
      {"all amounts 0",
       [](PaymentEntry& e) {
         e.cash = Decimal();
         e.card = Decimal();
       },
       pl("Taaak... a może byś tak podał jakąś sensowną kwotę?"), "Nic z tego... :))", "pole_wplata"},
      {"only the cash field counts for a compensation",
       [](PaymentEntry& e) {
         // The entry still carries 50.00 in its card field. For a compensation that amount is not
         // counted, so a cash field of 0 is refused like an entry without amounts.
         e.option = kCompensation;
         e.cash = Decimal();
       },
       pl("Taaak... a może byś tak podał jakąś sensowną kwotę?"), "Nic z tego... :))", "pole_wplata"},
      {"No at the confirmation", [](PaymentEntry&) {}, pl("Tak? Na pewno zarejestrować tę operację?"),
       pl("Jesteś pewien?"), "", true},
      {"operating date before the minimum", [](PaymentEntry& e) { e.operatingDate = day(2019, 12, 31); },
       "Minimalna data operacji to: 2020.01.01", "Problem!", ""},
      {"advance invoice date before the minimum", [](PaymentEntry& e) { e.invoiceDate = day(2019, 6, 1); },
       "Minimalna data operacji to: 2020.01.01", "Problem!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases overwrite these globals, so they are set back on every pass; otherwise a later
    // case would be stopped by an earlier case's reason.
    globals::setDate("akt_day", kToday);
    globals::setText("has_status", "KB");
    // An arbitrary earlier amount. It must still be 7.00 after the refusal, which shows that the
    // amount globals are not touched before the checks have passed.
    globals::setNumber("fak_gotowka", dec("7.00"), 12, 2);
    PaymentEntry e = invoice();
    c.change(e);
    // The minimum-date check comes after the confirmation. Those two cases are recognised by the
    // start of their text and need a Yes queued first; the other checks refuse before the question
    // is asked.
    const bool confirmed = c.text.rfind("Minimalna", 0) == 0;
    if (c.answerNo) ui_->answerQuestion(false);
    if (confirmed) ui_->answerQuestion(true);
    // Remembering the number of calls makes sure that the last one, examined below, belongs to
    // this case and not to the one before.
    const std::size_t before = ui_->calls().size();
    Decimal kw_ro = dec("100.00");
    const RegistrationResult r = registerPayment(e, handOff_, kw_ro);
    EXPECT_FALSE(r.handedOver);
    EXPECT_EQ(r.focus, c.focus);
    EXPECT_EQ(kw_ro, dec("100.00"));
    EXPECT_EQ(globals::number("fak_gotowka"), dec("7.00"));
    ASSERT_GT(ui_->calls().size(), before);
    const ui::ScriptedUi::Call& last = ui_->calls().back();
    EXPECT_EQ(last.text, c.text);
    EXPECT_EQ(last.title, c.title);
    // The refusals made before the question close by themselves after four seconds. The question
    // itself and the minimum-date message are left out of this check.
    if (!c.answerNo && !confirmed) {
      EXPECT_EQ(last.timeout, std::chrono::milliseconds(4000));
    }
  }
  EXPECT_EQ(wplCalls_, 0);
  EXPECT_TRUE(sprz_.empty());
}

TEST_F(PaymentRegistration, ACashAndCardPaymentSetsTheAmountGlobalsAndHandsTheInvoiceOver) {
  PaymentEntry e = invoice();
  e.invoicePaymentDate = kToday.addDays(-2);
  ui_->answerQuestion(true);
  Decimal kw_ro;
  const RegistrationResult r = registerPayment(e, handOff_, kw_ro);
  EXPECT_TRUE(r.handedOver);
  EXPECT_TRUE(r.written);
  EXPECT_EQ(wplCalls_, 1);
  EXPECT_EQ(globals::number("fak_gotowka"), dec("100.00"));
  EXPECT_EQ(globals::number("fak_karta"), dec("50.00"));
  // The option not used is set to zero as well, so no amount of an earlier payment remains in the
  // globals.
  EXPECT_EQ(globals::number("fak_przelew"), Decimal());
  EXPECT_EQ(globals::date("fak_termin"), kToday.addDays(-2));
  // The collective amount grows with transfers; a cash and card payment leaves it at zero.
  EXPECT_TRUE(kw_ro.isZero());
}

TEST_F(PaymentRegistration, TheCollectiveAmountGrowsOnlyByTransfersTheRegistrationWrote) {
  // A transfer has to name the statement it comes from, otherwise the registration stops before
  // the hand-off.
  globals::setText("glob_b_opis", "WB 12/2023");
  PaymentEntry e = invoice();
  e.option = kTransfer;
  e.cash = dec("1200.00");
  Decimal kw_ro;
  ui_->answerQuestion(true);
  EXPECT_TRUE(registerPayment(e, handOff_, kw_ro).written);
  EXPECT_EQ(globals::number("fak_przelew"), dec("1200.00"));
  EXPECT_EQ(globals::number("fak_gotowka"), Decimal());
  // The entry still has 50.00 in its card field, but a transfer passes on only its own amount.
  EXPECT_EQ(globals::number("fak_karta"), Decimal());
  e.cash = dec("800.00");
  // A registration that reaches the confirmation uses up one answer, so a new one is queued before
  // each call.
  ui_->answerQuestion(true);
  EXPECT_TRUE(registerPayment(e, handOff_, kw_ro).written);
  // The running sum is carried by the caller's variable from call to call: 1200.00 + 800.00 =
  // 2000.00.
  EXPECT_EQ(kw_ro, dec("2000.00"));
  EXPECT_EQ(dec("5000.00") - kw_ro, dec("3000.00"));

  // The registration itself refuses: nothing is counted as settled.
  wplWrites_ = false;
  ui_->answerQuestion(true);
  const RegistrationResult r = registerPayment(e, handOff_, kw_ro);
  // handedOver says that the hand-off was called, written repeats what it answered. The sum
  // follows written, so it stays at 2000.00.
  EXPECT_TRUE(r.handedOver);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(kw_ro, dec("2000.00"));
}

TEST_F(PaymentRegistration, AnAdvanceGoesToTheAdvanceRegistrationWithItsArgumentsAndReason) {
  struct Case {
    const char* system;
    const char* kind;
    int option;
    const char* zwz;
    const char* fp;
    const char* pds;
  };
  // The reason " zwrot " is trimmed for a vehicle-sales refund, and with std_zwz "T" a space and
  // the trimmed statement text follow: "zwrot cesja". If that text is empty the space remains,
  // giving "zwrot ". A warehouse refund passes the reason on with its spaces, and a paid-in
  // advance passes none.
  for (const Case& c : {Case{"VHX", "ZA-", kCompensation, "T", "C", "zwrot cesja"},
                        Case{"VHX", "ZA-", kCompensation, "N", "C", "zwrot"},
                        Case{"VHX", "ZA-", kCash, "T", "G", "zwrot "},
                        Case{"WHX", "ZA-", kCompensation, "T", "K", " zwrot "},
                        Case{"WHX", "ZA+", kCash, "T", "G", ""}}) {
    SCOPED_TRACE(std::string(c.system) + c.kind + c.zwz + std::to_string(c.option));
    globals::setText("std_zwz", c.zwz);
    // Emptied on each pass, so the size check below counts this case's hand-off alone.
    sprz_.clear();
    PaymentEntry e = invoice();
    e.system = c.system;
    e.kind = c.kind;
    e.option = c.option;
    e.reason = " zwrot ";
    e.statementText = c.option == kCompensation ? " cesja " : "";
    e.cash = dec("300.00");
    e.branch = 2;
    e.record = 17;
    e.document = "FZ-1/23";
    e.counterparty = 401;
    e.payer = 0;
    e.counterpartyText = "Jan Kowalski";
    e.note1 = "op1";
    e.note2 = "op2";
    e.advanceInvoice = true;
    e.advanceCurrency = "EUR";
    e.advanceRate = dec("4.30");
    e.vat = dec("23");
    // Today, yesterday and three days ago keep the three dates apart, so exchanging dtf and dtw
    // would be noticed.
    e.invoiceDate = kToday.addDays(-1);
    e.invoicePaymentDate = kToday.addDays(-3);
    ui_->answerQuestion(true);
    Decimal kw_ro;
    ASSERT_TRUE(registerPayment(e, handOff_, kw_ro).written);
    EXPECT_EQ(wplCalls_, 0);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(sprz_.size(), 1u);
    const AdvanceRegistration& a = sprz_[0];
    EXPECT_EQ(a.fp, c.fp);
    EXPECT_EQ(a.pds, c.pds);
    EXPECT_EQ(a.dzis, kToday);
    EXPECT_EQ(a.dtf, kToday.addDays(-1));
    EXPECT_EQ(a.dtw, kToday.addDays(-3));
    EXPECT_EQ(a.ks, 1);
    EXPECT_EQ(a.odz, 2);
    EXPECT_EQ(a.sys, c.system);
    EXPECT_EQ(a.rodz, c.kind);
    EXPECT_EQ(a.rek, 17);
    EXPECT_EQ(a.fakz, "FZ-1/23");
    EXPECT_EQ(a.ktr, 401);
    EXPECT_EQ(a.plt, 0);
    EXPECT_EQ(a.ktr_op, "Jan Kowalski");
    EXPECT_EQ(a.op1, "op1");
    EXPECT_EQ(a.op2, "op2");
    EXPECT_EQ(a.is_fak, 1);
    // The desk's currency and the invoice's currency travel side by side: PLN at 1 for the
    // payment, EUR at 4.30 for the advance invoice.
    EXPECT_EQ(a.wal_akt, "PLN");
    EXPECT_EQ(a.krs_akt, Decimal::fromInt(1));
    EXPECT_EQ(a.wlf, "EUR");
    EXPECT_EQ(a.krf, dec("4.30"));
    EXPECT_EQ(a.vt0, dec("23"));
    EXPECT_EQ(globals::date("fak_termin"), kToday.addDays(-3));
  }
}

}  // namespace
