#pragma once
// The payment panel's entry and its registration, apart from the widgets:
// which payment options the user's rights open, how typed amounts are read,
// the difference labels, the desk-rate label, the form code, and the
// checks that "Rejestracja" runs in a fixed order before it hands the
// payment to the invoice payment registration (`REJ_WPL`) or to the advance
// registration (`rej_sprz`).
//
// A refusal shows its box through the installed Ui, hands nothing over and
// leaves every global and the collective settlement as they were. Nothing
// here throws; texts are Windows-1250.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

// Options of `opc_form`.
enum PaymentOption : int { kNoOption = 0, kCash = 1, kCard = 2, kTransfer = 3, kCompensation = 4 };

// The options a user's rights text opens and the one chosen at the
// opening: K opens 1, 2 and 4 and chooses 1; B opens 3 and 4 and chooses 3
// when K is missing; neither leaves all closed and none chosen.
struct PaymentOptions {
  std::array<bool, 5> enabled{};  // index 1..4
  int chosen = kNoOption;
};
PaymentOptions paymentOptionsFor(std::string_view rights);

// A typed amount field: up to 7 digits before and 2 after the decimal
// point, a comma read as the point, an optional leading minus; blank reads
// as 0. The result has 2 decimals ("12,5" gives 12.50). nullopt for
// anything else, the typed text left to the caller.
std::optional<Decimal> readTypedAmount(std::string_view typed);

// Amount due − cash − card, and `lab_dif`'s text: the difference with two
// decimals right-aligned in 10 characters, "" when it is 0.
Decimal paymentDifference(const Decimal& due, const Decimal& cash, const Decimal& card);
std::string differenceText(const Decimal& difference);

// The main window's rate label: "" for a rate of exactly 1, else
// "waluta: EUR    kurs: 4.321500zł" (the rate with six decimals).
std::string rateLabelText(std::string_view currency, const Decimal& rate);

// The payment form code of an option: "G", "T", "P", "K"; a VHX advance
// refund (system VHX, kind ZA-) gives "C" for option 4. "" for no option.
std::string paymentFormCode(int option, std::string_view system, std::string_view kind);

// What choosing an option sets on the panel (after the reload that puts the
// amount due into the cash field). `lab_plw`, `bt_plw` and `pole_plw` are
// shown for a transfer only, `pole_plw` editable for a compensation only
// (preset to "cesja" for a VHX refund); cash and card end a collective
// settlement.
struct FormSetUp {
  Decimal cash, card;
  bool cardEditable = false;
  std::string cashCaption, cardCaption;  // `lab_got`, `lab_kart`
  bool cashBold = false, cardBold = false;
  Date paymentDate;  // `pole_termin`
  bool paymentDateEditable = false;
  bool voucherKindShown = true;  // `lab_kw`
  bool statementShown = false;
  bool statementTextShown = false, statementTextEditable = false;
  std::string statementText;  // `pole_plw`
  bool focusOnStatementText = false;
  bool endsCollective = false;
};
// `statementDate` and `statementText` are the chosen statement's
// (`glob_b_dt`, `glob_b_opis`); `today` is the clock's day.
FormSetUp formSetUpFor(int option, std::string_view system, std::string_view kind, const Decimal& due,
                       const Date& today, const Date& statementDate, const std::string& statementText);

// What the page holds when "Rejestracja" is pressed.
struct PaymentEntry {
  std::string system;  // "WHX", "VHX", "WKX", "IVX"
  std::string kind;    // "FAK", "ZAK", "ZA+", "ZA-"
  bool payableRow = true;  // the loaded FAKT_WKX row is of a payable kind
  int desk = 0;            // the desk label's number; 0 while it shows "?"
  int option = kNoOption;
  Decimal cash, card;  // `pole_wplata`, `pole_karta`
  std::string deskCurrency;  // `pole_wal`
  Decimal deskRate;          // `pole_kurs`
  std::string advanceCurrency;  // `pole_fwal`
  Decimal advanceRate;          // `pole_fkrs`
  Decimal vat;                  // `pole_vat`
  Date operatingDate, invoiceDate, invoicePaymentDate;  // `pole_data`, `pole_dtf`, `pole_dtw`
  Date paymentDate;                                     // `pole_termin`
  int branch = 0;
  int64_t record = 0, counterparty = 0, payer = 0;
  std::string document, counterpartyText, note1, note2;  // `pole_dok`, `pole_kl_op`, `pole_opis_1/2`
  std::string reason;         // `pole_pds`
  std::string statementText;  // `pole_plw`
  bool advanceInvoice = false;  // `ch_fak`
};

// The advance registration's arguments, in its own order and names.
struct AdvanceRegistration {
  Date dzis, dtf, dtw;
  int ks = 0, odz = 0;
  std::string sys, rodz;
  int64_t rek = 0;
  std::string fp, fakz;
  int64_t ktr = 0, plt = 0;
  std::string ktr_op, op1, op2, pds;
  int is_fak = 0;
  std::string wal_akt;
  Decimal krs_akt;
  std::string wlf;
  Decimal krf, vt0;
};

// The two registrations, filled by their owners. Each answers true when it
// wrote the payment (or left it for completion at the next start). An
// empty one counts as refused. The invoice registration gets the page's
// entry and reads the amount globals set just before it.
struct PaymentHandOff {
  std::function<bool(const PaymentEntry&)> rej_wpl;
  std::function<bool(const AdvanceRegistration&)> rej_sprz;
};
// The program-wide hand-off the payment page registers through; the
// program's entry point fills it.
PaymentHandOff& paymentHandOff();

struct RegistrationResult {
  bool handedOver = false;  // every check passed and a registration was called
  bool written = false;     // and it reported its payment written
  // The control the focus goes to after a refusal ("bt_plw", "pole_wplata"),
  // "" for none.
  std::string focus;
};

// The page's own test before it changes anything: the working day is
// today's date (`akt_day`) and the user has right K or B. A failure shows
// its box (the same as the registration's first two steps) and answers
// false.
bool pageTestOrTell();

// "Rejestracja": the working day, the rights, a payable WKX row, a desk of
// 1 to 16, a rate for a foreign desk currency and for a WHX advance's
// currency, a statement for a transfer, an amount, the confirmation, the
// minimum operation date (advance invoice date, then operating date); then
// `fak_gotowka`, `fak_karta`, `fak_przelew` and `fak_termin` are set and the
// payment handed over. `kw_ro` grows by the cash field for a transfer,
// compensation or cession only once the registration reports it written.
// The globals read: `akt_day`, `has_status`, `glob_b_opis`, `std_zwz`.
RegistrationResult registerPayment(const PaymentEntry& entry, const PaymentHandOff& handOff, Decimal& kw_ro);

// The advance registration's arguments of an entry with form code `code`:
// the correction reason is "" for ZA+, `pole_pds` as it is for a WHX
// refund, and for a VHX refund `pole_pds` trimmed, followed (when `std_zwz`
// is "T") by a blank and the trimmed statement or compensation text.
AdvanceRegistration advanceRegistrationOf(const PaymentEntry& entry, const std::string& code);

}  // namespace till::cashdesk
