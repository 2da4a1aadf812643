#pragma once
// The receipt lines both fiscal drivers start from: the fiscal line buffer
// read into lines, the aggregation into one line per VAT rate, the skip rule
// and the rate letters of the settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/decimal.h"

namespace till::fiscal {

// What a driver tells besides its logical result: the receipt printed (or
// the report taken), nothing reached the device, or it is not known.
enum class Outcome { Printed, NotSent, Unknown };

// One row of the buffer. `rate` is the VAT rate in whole per cent, -1 for
// exempt and -2 for not subject.
struct ReceiptLine {
  std::string text;  // Windows-1250
  Decimal quantity;
  Decimal price;
  int rate = 0;
};

// Rows 1 to `lp_fisk` of `tb_fisk` (none when `lp_fisk` is not positive);
// a cell of another type counts as empty text or 0.
std::vector<ReceiptLine> bufferLines();

// Writes `lines` back into the buffer rows 1.. and `lp_fisk`.
void storeLines(const std::vector<ReceiptLine>& lines);

// True when the receipt must be aggregated: `fisk_zbi` 1, more lines than
// `fisk_il_zb` (or than 99, which a line number can hold), an advance, or a
// negative price.
bool needsAggregation(const std::vector<ReceiptLine>& lines, const Decimal& advance);

// One line per rate, in the byte order of the rate written right-aligned in
// two characters (one-digit rates, then -1, -2, then two-digit rates), with
// quantity 1, the summed quantity x price (kept to two decimals after every
// addition) and `description` as text, "0-" in front of it for rate 0. The
// sum of all is stored in `total`.
std::vector<ReceiptLine> aggregate(const std::vector<ReceiptLine>& lines, std::string_view description,
                                   Decimal* total);

// The skip rule: an advance that the total does not exceed, or a negative
// total, prints nothing.
bool skipReceipt(const Decimal& total, const Decimal& advance);

// The letter setting's value for `rate` in price mode `mode` ("N", "B",
// "M"); nullopt when the rate has no setting of its own (19 % without
// `fisk_ks19`).
std::optional<std::string> rateLetter(int rate, std::string_view mode);

// The amount with two decimals and a point ("0.50", "-12.00").
std::string amountText(const Decimal& amount);

// True for an amount the printer's fields can hold (below 10,000,000.00 in
// magnitude after rounding).
bool amountFits(const Decimal& amount);

// The printer's plain text: Polish letters folded to ASCII, then each byte
// outside the printer's set replaced by "_".
std::string plainText(std::string_view text);

// `text` trimmed, then blank-padded or cut to `width` bytes.
std::string fitted(std::string_view text, std::size_t width);

// Shows one of the drivers' refusals (titled "Nic z tego...", 4 s).
void refuse(const std::string& message);

}  // namespace till::fiscal
