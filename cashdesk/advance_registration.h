#pragma once
// The registration of an advance taken (kind "ZA+") or refunded ("ZA-")
// against a disposition of the warehouse (WHX) or vehicle-sales (VHX)
// system: the desk's own advance invoice or its correction in FAKTURY, the
// fiscal receipt of a positive invoice, the advance record's reference,
// amounts and status (split when only a part is paid or refunded), the
// closed CRM note of a VHX advance, one journal row per payment component
// and the printouts.
//
// The pure parts (amounts, VAT columns, series, number texts, the split,
// the note text, the receipt's gate) are routines of their own so that the
// registration is a fixed list of steps over values worked out before the
// first write. Nothing here throws; texts are Windows-1250.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cashdesk/payment_registration.h"
#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

// The column key of a VAT rate on the advance invoice: "24", "23", "22",
// "8", "7" or "0". nullopt for any other rate (a rate with decimals, 19,
// 5 ...): the invoice has no complete set of columns for it.
std::optional<std::string> advanceRateKey(const Decimal& rate);

// A gross value split at a whole rate: the net is value ÷ ((100 + rate) ÷
// 100) rounded to 2 decimals, the VAT the rest; at 0 % the net is the whole
// value and the VAT 0. The signs follow the value.
struct NetAndVat {
  Decimal net, vat;
};
NetAndVat splitGross(const Decimal& value, int rate);

// The numbering series of an advance invoice: "FV" for a payment, "FVK"
// for a refund; a VHX one takes "FV2" / "FVK2" when `stdZal` is not 1.
std::string advanceSeries(std::string_view system, bool refund, int64_t stdZal);

// The NUM_PAR row that numbers advance invoices: 0 (common to all desks)
// unless `stdWspNum` is "N", then the desk's own.
int advanceNumberingRow(std::string_view stdWspNum, int desk);

// The invoice number text of the journal rows and the receipt: the number
// in six digits with leading zeros, "/", the year in two, "/", the series
// suffix trimmed ("000012/26/ZAL").
std::string advanceNumberText(int64_t faktura, int64_t rok, std::string_view series);

// The invoice as a correction or the CRM note names it: the number without
// leading zeros, "/", the two-digit year, "/", the series trimmed and the
// extra suffix as "/" + suffix when it is not empty ("12/26/ZAL/A1").
std::string advanceInvoiceName(int64_t faktura, int64_t rok, std::string_view series, std::string_view extra);

// What one registration moves, from the three payment components (in the
// desk currency).
struct AdvanceAmounts {
  Decimal sum;        // cash + card + third
  Decimal zloty;      // the invoice's złoty amount, without sign
  Decimal currency;   // in the invoice currency, rounded to 2 decimals
  Decimal paidZloty;  // sum × desk rate rounded to 2 decimals (the record's share)
  std::string invoiceCurrency;  // "ZLP" read as "PLN"
  Decimal invoiceRate;          // 1 for "ZLP"
};
AdvanceAmounts advanceAmounts(const AdvanceRegistration& a, const Decimal& cash, const Decimal& card,
                              const Decimal& third);

// The advance record's amounts after the registration, and the copy that
// keeps the rest under the old status.
struct AdvanceSplit {
  Decimal zloty, currency;  // the record's new złoty and currency amounts
  bool keepAmounts = false;  // the record's amounts stay as they are
  bool copy = false;
  Decimal copyZloty, copyCurrency;
};
// `recordCurrency` is the WHX record's `waluta` (ignored for VHX); `zloty`
// and `currency` what the record holds (WHX `kwota`/`kwota_dew`, VHX
// `kwota_zl`/`kwota`); `paidZloty` and `paidCurrency` what this
// registration moves. A record of amount 0 is not split: it takes the paid
// amounts. A WHX foreign-currency record paid in part is split by its
// currency amount like a złoty one by its złoty amount.
AdvanceSplit splitAdvance(std::string_view system, std::string_view recordCurrency, const Decimal& zloty,
                          const Decimal& currency, const Decimal& paidZloty, const Decimal& paidCurrency);

// The HD driver's payment code of a form: "0" cash, "2" card, "5" transfer,
// "6" compensation and cession (and anything else).
std::string fiscalPaymentCode(std::string_view form);

// Whether an issued invoice gets a fiscal receipt: `fisk_opc` "T" or "HD",
// `fisk_all` not "0", and with `fisk_all` "N" a customer without a NIP
// (`customerNip` trimmed empty; nullopt: the customer was not found, which
// counts as one without NIP). A receipt is then sent only for a positive
// value.
bool advanceReceiptWanted(std::string_view fiskOpc, std::string_view fiskAll,
                          const std::optional<std::string>& customerNip);

// The CRM note's text: "Wpłata zaliczki w kwocie: " or "Zwrot (storno)
// zaliczki w kwocie: ", the amount with two decimals and " zł"; with an
// invoice a carriage return, its name, three blanks and its date, and its
// two text lines (trimmed) each after a carriage return.
struct NoteInvoice {
  std::string name;  // advanceInvoiceName()
  Date date;
  std::string line1, line2;
};
std::string advanceNoteText(bool refund, const Decimal& zloty, const std::optional<NoteInvoice>& invoice);

// Registers the advance payment or refund `a` (the page's 22 arguments)
// with the components in fak_gotowka, fak_karta and fak_przelew and the
// payment date in fak_termin.
//
// An invoice date other than today is asked about first ("Czy masz
// świadomość tego co robisz?"); anything but Yes writes nothing. Refused
// with a message and nothing written: a table to write that is not open or
// not writable, the advance record gone, deleted, locked elsewhere or no
// longer of the status the list showed (another workstation paid or
// refunded it meanwhile), a VAT rate without its invoice columns, FAKTURY
// locked elsewhere, a refused counter, an invoice number above 99999.
// The FAKTURY register number is taken under the table's lock held until
// the row is appended; the advance record is changed only under its lock.
//
// True when the registration was written. A write that fails midway has
// gone to the error handler; the steps before it stay.
bool rej_sprz(const AdvanceRegistration& a);

}  // namespace till::cashdesk
