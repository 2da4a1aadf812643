/*
 * Carries a payment from the clerk's rights to its hand-off for writing. The rights decide which
 * payment forms are open, the chosen form decides captions, dates and where the amount goes, and
 * typed amounts are parsed strictly before use. Registration then runs its checks in order, stops
 * at the first refusal, asks for confirmation, stores the amounts in program globals and calls one
 * of two functions, for advances or for documents. These functions come from a shared hand-off
 * object and may be empty, which counts as not written.
 */
#include "cashdesk/payment_registration.h"

#include <chrono>

#include "framework/settings/globals.h"
#include "framework/text/amounts.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/clock.h"
#include "platform/ui/ui.h"

namespace till::cashdesk {

namespace {

std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

constexpr auto kRefusalTimeout = std::chrono::milliseconds(4000);
constexpr const char* kNothingDoing = "Nic z tego...";

bool hasRight(std::string_view rights, char right) { return rights.find(right) != std::string_view::npos; }

void refuse(const std::string& text, const std::string& title) {
  ui::current().message(text, title, ui::Icon::Warning, ui::Buttons::Ok, kRefusalTimeout);
}

bool isAdvance(std::string_view kind) { return kind == "ZA+" || kind == "ZA-"; }

// For these codes registerPayment books the amount as a transfer and, once written, adds it to
// kw_ro.
bool isNonCash(std::string_view code) { return code == "P" || code == "K" || code == "C"; }

// A foreign currency with no rate: the amount would be booked as nothing
// in zÅoty, so the registration stops instead.
std::optional<std::string> currencyWithoutRate(const PaymentEntry& e) {
  // The desk currency is tested first, so it is the one named when both rates are missing. An
  // empty desk currency counts as złoty.
  if (!e.deskCurrency.empty() && e.deskCurrency != "PLN" && e.deskRate.isZero()) return e.deskCurrency;
  // A złoty advance is tested as well, so the caller must give it the rate 1, as loadPanel does.
  if (e.system == "WHX" && isAdvance(e.kind) && e.advanceRate.isZero())
    return e.advanceCurrency.empty() ? std::string("PLN") : e.advanceCurrency;
  return std::nullopt;
}

}  // namespace

// Compensation opens with either right, cash and card need 'K', transfer needs 'B'. Cash is
// preselected whenever 'K' is held, so "KB" starts on cash and "B" alone on transfer.
PaymentOptions paymentOptionsFor(std::string_view rights) {
  PaymentOptions o;
  if (hasRight(rights, 'K')) {
    o.enabled[kCash] = o.enabled[kCard] = o.enabled[kCompensation] = true;
    o.chosen = kCash;
  }
  if (hasRight(rights, 'B')) {
    o.enabled[kTransfer] = o.enabled[kCompensation] = true;
    if (o.chosen == kNoOption) o.chosen = kTransfer;
  }
  return o;
}

// Blank text is a valid 0.00; an empty result means the text is not an amount. "12,5" gives 12.50,
// while "1.234" and "1 200" are refused.
std::optional<Decimal> readTypedAmount(std::string_view typed) {
  std::string text = textpl::trim(typed);
  if (text.empty()) return Decimal().rescale(2);
  std::size_t i = 0;
  // A sign is accepted only as the first character; a later one falls to the refusal in the loop.
  if (text[0] == '-' || text[0] == '+') i = 1;
  int before = 0, after = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char& c = text[i];
    // Changes the text itself, since that same text goes to the parser afterwards.
    if (c == ',') c = '.';
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? after : before)++;
    } else {
      return std::nullopt;
    }
  }
  // At most seven digits before the point and two after it. The last test catches a lone sign or
  // point.
  if (before > 7 || after > 2 || before + after == 0) return std::nullopt;
  auto value = Decimal::parse(text);
  if (!value) return std::nullopt;
  return value->rescale(2);
}

// Positive while something is missing, negative when too much is entered: 100 due with 60 in cash
// and 30 by card leaves 10.
Decimal paymentDifference(const Decimal& due, const Decimal& cash, const Decimal& card) { return due - cash - card; }

// Padded on the left to ten characters, so 12.50 gets five spaces; a settled payment shows
// nothing.
std::string differenceText(const Decimal& difference) {
  if (difference.isZero()) return "";
  std::string text = difference.toFixed(2);
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  return text;
}

// A rate of exactly 1 hides the label, whatever the currency.
std::string rateLabelText(std::string_view currency, const Decimal& rate) {
  if (rate == Decimal::fromInt(1)) return "";
  return "waluta: " + std::string(currency) + "    kurs: " + rate.toFixed(6) + pl("zł");
}

// "C" replaces "K" only for a VHX advance refund. The empty code of an unknown option is what
// makes registerPayment ask for a form of payment.
std::string paymentFormCode(int option, std::string_view system, std::string_view kind) {
  switch (option) {
    case kCash: return "G";
    case kCard: return "T";
    case kTransfer: return "P";
    case kCompensation: return system == "VHX" && kind == "ZA-" ? "C" : "K";
    default: return "";
  }
}

// Starts with the whole due in the cash field, which also serves as the single amount field of
// transfers and compensations. An unknown option keeps that and the default flags.
FormSetUp formSetUpFor(int option, std::string_view system, std::string_view kind, const Decimal& due,
                       const Date& today, const Date& statementDate, const std::string& statementText) {
  FormSetUp f;
  f.cash = due;
  f.card = Decimal().rescale(2);
  f.paymentDate = today;
  // Purchases and advance refunds pay money out, the other kinds take it in.
  const std::string amountWord = kind == "ZAK" || kind == "ZA-" ? pl("Wypłata") : pl("Wpłata");
  switch (option) {
    case kCash:
    case kCard:
      f.cashCaption = pl("Gotówka:");
      f.cardCaption = "Karta:";
      f.cardEditable = true;
      f.endsCollective = true;
      if (option == kCash) {
        f.cashBold = true;
      } else {
        // Card moves the whole due across and empties the cash field; otherwise the amount would
        // be counted twice.
        f.cardBold = true;
        f.card = due;
        f.cash = Decimal().rescale(2);
      }
      break;
    case kTransfer:
      f.cashCaption = amountWord;
      f.voucherKindShown = false;
      f.statementShown = f.statementTextShown = true;
      f.statementText = statementText;
      // A transfer is dated by its bank statement, not by today.
      f.paymentDate = statementDate;
      break;
    case kCompensation:
      f.cashCaption = amountWord;
      f.voucherKindShown = false;
      f.paymentDateEditable = true;
      f.statementTextShown = f.statementTextEditable = true;
      if (system == "VHX" && kind == "ZA-") f.statementText = "cesja";
      f.focusOnStatementText = true;
      break;
    default:
      break;
  }
  return f;
}

// Copies the entry into the record for advances; only the refund reason is worked out here.
AdvanceRegistration advanceRegistrationOf(const PaymentEntry& e, const std::string& code) {
  AdvanceRegistration a;
  a.dzis = e.operatingDate;
  a.dtf = e.invoiceDate;
  a.dtw = e.invoicePaymentDate;
  a.ks = e.desk;
  a.odz = e.branch;
  a.sys = e.system;
  a.rodz = e.kind;
  a.rek = e.record;
  a.fp = code;
  a.fakz = e.document;
  a.ktr = e.counterparty;
  a.plt = e.payer;
  a.ktr_op = e.counterpartyText;
  a.op1 = e.note1;
  a.op2 = e.note2;
  if (e.kind == "ZA-") {
    if (e.system == "VHX") {
      a.pds = textpl::trim(e.reason);
      // While the setting is "T", a reason "zwrot" with the text "cesja" becomes "zwrot cesja" for
      // a transfer or compensation.
      if (globals::text("std_zwz") == "T") {
        // Options 1 and 2 carry no statement or compensation text.
        const bool withText = e.option == kTransfer || e.option == kCompensation;
        a.pds += " " + (withText ? textpl::trim(e.statementText) : std::string());
      }
    } else {
      a.pds = e.reason;
    }
  }
  a.is_fak = e.advanceInvoice ? 1 : 0;
  a.wal_akt = e.deskCurrency;
  a.krs_akt = e.deskRate;
  a.wlf = e.advanceCurrency;
  a.krf = e.advanceRate;
  a.vt0 = e.vat;
  return a;
}

// One object for the whole program, made on the first call; what is stored through the reference
// is seen by later callers.
PaymentHandOff& paymentHandOff() {
  static PaymentHandOff handOff;
  return handOff;
}

bool pageTestOrTell() {
  // A program left running past midnight still holds yesterday's date and is refused until
  // restarted.
  if (!(globals::date("akt_day") == Clock::today())) {
    refuse(pl("Musisz zamknąć na chwilę program i ponownie go uruchomić - problem z datą..."),
           pl("Niewłaściwy dzień bieżący..."));
    return false;
  }
  // Either letter is enough to pass.
  const std::string rights = globals::text("has_status");
  if (!hasRight(rights, 'K') && !hasRight(rights, 'B')) {
    refuse("Wymagane uprawnienia 'K'-kasjer...", kNothingDoing);
    return false;
  }
  return true;
}

// Nothing is stored or called until the checks, the question and the dates have passed. The result
// tells a stop before the hand-off (handedOver false) from a hand-off that did not write
// (handedOver true, written false), and may name the field to focus.
RegistrationResult registerPayment(const PaymentEntry& e, const PaymentHandOff& handOff, Decimal& kw_ro) {
  RegistrationResult result;
  if (!pageTestOrTell()) return result;
  if (e.system == "WKX" && e.kind == "FAK" && !e.payableRow) {
    refuse(pl("Dokument nie podlegający rejestracji w kasie..."), kNothingDoing);
    return result;
  }
  // Cash booked on no desk would show on no day sheet.
  if (e.desk < 1 || e.desk > 16) {
    refuse("Wybierz numer kasy (1-16) na stronie \"Inne operacje kasowe\"...", kNothingDoing);
    return result;
  }
  if (auto currency = currencyWithoutRate(e)) {
    refuse("Brak kursu waluty " + *currency + pl(" - rejestracja niemożliwa..."), kNothingDoing);
    return result;
  }
  const std::string code = paymentFormCode(e.option, e.system, e.kind);
  if (code.empty()) {
    refuse(pl("Wybierz formę płatności..."), kNothingDoing);
    return result;
  }
  // Only a transfer must name its bank statement first; the focus then goes to the button for it.
  if (code == "P" && globals::text("glob_b_opis").empty()) {
    refuse(pl("Określ z jakiego wyciągu pochodzi ta płatność..."), kNothingDoing);
    result.focus = "bt_plw";
    return result;
  }
  Decimal cash, card, transfer;
  // Non-cash forms have one amount field, e.cash, so its content moves to the transfer and e.card
  // is ignored.
  if (isNonCash(code)) {
    transfer = e.cash;
  } else {
    cash = e.cash;
    card = e.card;
  }
  // Stops only when all three are zero; a negative amount goes on.
  if (cash.isZero() && card.isZero() && transfer.isZero()) {
    refuse(pl("Taaak... a może byś tak podał jakąś sensowną kwotę?"), "Nic z tego... :))");
    result.focus = "pole_wplata";
    return result;
  }
  if (!ui::current().question(pl("Tak? Na pewno zarejestrować tę operację?"), pl("Jesteś pewien?"))) return result;
  if (!amounts::is_dat_ok(e.invoiceDate, true) || !amounts::is_dat_ok(e.operatingDate, true)) return result;

  // Stored before the hand-off so the called function can read them; they are not reset when it
  // fails.
  globals::setNumber("fak_gotowka", cash.rescale(2), 12, 2);
  globals::setNumber("fak_karta", card.rescale(2), 12, 2);
  globals::setNumber("fak_przelew", transfer.rescale(2), 12, 2);
  globals::setDate("fak_termin", e.invoicePaymentDate);

  result.handedOver = true;
  if (isAdvance(e.kind)) {
    // Testing the function first matters: calling an empty std::function throws, whereas this
    // yields false.
    result.written = handOff.rej_sprz && handOff.rej_sprz(advanceRegistrationOf(e, code));
  } else {
    result.written = handOff.rej_wpl && handOff.rej_wpl(e);
  }
  // Cash and card payments, and those not written, leave the caller's total unchanged.
  if (result.written && isNonCash(code)) kw_ro += e.cash;
  return result;
}

}  // namespace till::cashdesk
