#pragma once
// What the payment panel shows of the document the payment page's list has
// selected: the record to pay, its value and the amount due in the desk
// currency, the document text, the counterparty and date, the remarks, and
// for an advance the texts, VAT rate, currency and rate of the advance
// invoice its registration issues.
//
// Reads the current row of the list's open table (or of the advance cursor
// ZAL) and moves nothing; a combination with nothing to pay, a table not
// open or at its end gives record 0 and zero amounts. Nothing fails or
// throws; texts are Windows-1250.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

struct PanelRequest {
  std::string system;  // "WHX", "WKX", "VHX", "IVX"
  std::string kind;    // "FAK", "ZAK", "ZA+", "ZA-"
  std::string deskCurrency;
  Decimal deskRate;  // złoty per unit of the desk currency
  Date paymentDate;  // empty: today
};

struct PanelLoad {
  int64_t record = 0;  // 0: nothing to pay
  Decimal value, due;
  std::string valueCurrency;  // `lab_baz`: "zł", or a WHX advance's currency
  std::string document;
  int64_t counterparty = 0;
  // A VHX sales invoice's contractor when it is not its owner (the client
  // block's second party), else 0.
  int64_t secondParty = 0;
  Date documentDate;
  std::string remarks;
  // The advance invoice of an advance.
  std::string note1, note2, reason;
  Decimal vat;
  std::string invoiceCurrency;
  Decimal invoiceRate;
  bool advanceInvoice = true;       // `ch_fak`
  std::string advanceInvoiceCaption;  // "fakt.zal.w EUR" for WHX, "" unchanged
  std::string fourthOption;           // "kompensata" / "cesja bezgotówk." for a VHX refund, "" unchanged
  // The withdrawal of a settled VHX advance: shown with its caption.
  bool withdrawalShown = false;
  std::string withdrawalCaption;
};

// True for a workshop invoice kind with an amount to pay: "V", "R", and
// "W" while `std_pot` is "T".
bool isPayableWkxKind(std::string_view rodzaj);

// The document text of an invoice: prefix, "-", the number, "/", the year
// in two digits, "/", the series and the extra suffix (FV-1234/23/ABC).
std::string invoiceText(std::string_view prefix, int64_t number, int64_t year, std::string_view series,
                        std::string_view suffix);

// The panel of the current row for `request`. Reads `std_pot`, `std_zVHX`,
// `std_nzal`, `glob_vat_a`, and the rate table for a foreign advance.
PanelLoad loadPanel(const PanelRequest& request);

}  // namespace till::cashdesk
