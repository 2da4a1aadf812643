/*
 * Holds the steps shared by the receipt drivers: reading the line buffer, merging lines by VAT
 * rate, and checking and formatting amounts and texts. A driver calls bufferLines, asks
 * needsAggregation and, if so, runs aggregate, storeLines and skipReceipt in that order. The
 * buffer and its count `lp_fisk` are shared state in globals, so what storeLines writes is what
 * the next bufferLines returns. refuse shows a message and nothing more; stopping is up to the
 * caller.
 */
#include "cashops/fiscal/receipt_lines.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"
#include "platform/base/clock.h"
#include "platform/ui/ui.h"

namespace till::fiscal {

namespace {

std::string cellText(const Value& v) { return v.type() == ValueType::Text ? v.asText() : std::string(); }
Decimal cellNumber(const Value& v) { return v.type() == ValueType::Number ? v.asNumber() : Decimal(); }

// Keeps the old-program's limit of two-digit line numbers.
constexpr int kMostLines = 99;

// The blank puts " 8" before "-1" and "23" in the map; std::stoi skips it when the key is turned
// back into a rate.
std::string rateKey(int rate) {
  std::string key = std::to_string(rate);
  if (key.size() < 2) key.insert(key.begin(), ' ');
  return key;
}

}  // namespace

std::vector<ReceiptLine> bufferLines() {
  std::vector<ReceiptLine> lines;
  const int64_t count = globals::integer("lp_fisk");
  const auto& buffer = globals::others().tb_fisk;
  // Bounded by the count and by the real size, so a count larger than the buffer reads no row
  // beyond its end.
  for (int64_t i = 0; i < count && i < static_cast<int64_t>(buffer.size()); ++i) {
    const auto& row = buffer[static_cast<std::size_t>(i)];
    lines.push_back({cellText(row[0]), cellNumber(row[1]), cellNumber(row[2]),
                     static_cast<int>(cellNumber(row[3]).toInt64())});
  }
  return lines;
}

void storeLines(const std::vector<ReceiptLine>& lines) {
  auto& buffer = globals::others().tb_fisk;
  for (std::size_t i = 0; i < lines.size() && i < buffer.size(); ++i) {
    buffer[i] = {Value::text(lines[i].text), Value::number(lines[i].quantity), Value::number(lines[i].price),
                 Value::number(Decimal::fromInt(lines[i].rate))};
  }
  // Rows after the last stored line keep their old content; the new count is what excludes them.
  globals::setInt("lp_fisk", static_cast<int64_t>(lines.size()));
}

bool needsAggregation(const std::vector<ReceiptLine>& lines, const Decimal& advance) {
  if (lines.empty()) return false;
  // The setting can lower the limit but not raise it: 120 still means 99.
  const int64_t limit = std::min<int64_t>(globals::integer("fisk_il_zb"), kMostLines);
  const bool negative = std::any_of(lines.begin(), lines.end(), [](const ReceiptLine& l) { return l.price.sign() < 0; });
  return globals::integer("fisk_zbi") == 1 || static_cast<int64_t>(lines.size()) > limit || advance.sign() > 0 ||
         negative;
}

std::vector<ReceiptLine> aggregate(const std::vector<ReceiptLine>& lines, std::string_view description,
                                   Decimal* total) {
  std::map<std::string, Decimal> sums;  // std::string orders by byte code, as the index tag does
  for (const auto& l : lines) {
    Decimal& sum = sums[rateKey(l.rate)];
    // Rounding at each step can differ from rounding once: three times 0.333 x 1.00 runs 0.33,
    // 0.66, 0.99, while the plain sum 0.999 would give 1.00.
    sum = (sum + l.quantity * l.price).round(2);
  }
  std::string opis(description.substr(0, std::min<std::size_t>(40, description.size())));
  opis.resize(40, ' ');
  std::vector<ReceiptLine> out;
  Decimal all;
  for (const auto& [key, sum] : sums) {
    const int rate = std::stoi(key);
    // Both forms are 40 bytes long, as "0-" costs the description its last two. The price holds
    // the whole sum of the rate, which fits the quantity of 1.
    out.push_back({rate == 0 ? "0-" + opis.substr(0, 38) : opis, Decimal::fromInt(1), sum, rate});
    all += sum;
  }
  if (total) *total = all;
  return out;
}

bool skipReceipt(const Decimal& total, const Decimal& advance) {
  // An advance of 100 against a total of 100 skips the receipt; a total of 0 without an advance
  // does not.
  return (advance.sign() > 0 && total <= advance) || total.sign() < 0;
}

std::optional<std::string> rateLetter(int rate, std::string_view mode) {
  const bool m = mode == "M";
  auto setting = [](const std::string& name) -> std::optional<std::string> {
    if (!globals::exists(name)) return std::nullopt;
    return globals::text(name);
  };
  switch (rate) {
    case 19: return setting("fisk_ks19");
    case 12: case 9: case 8: case 7: case 6: case 5: case 4: case 3: case 2: case 0:
      return setting("fisk_ks" + std::to_string(rate));
    case -1: return setting(m ? "fisk_ksm0" : "fisk_kszw");
    case -2: return setting(m ? "fisk_ksm0" : "fisk_ksnp");
    default: break;
  }
  // Rates not listed above land here, and today's date, not the rate passed in, picks the setting:
  // "23" from 1 January 2011, "22" before.
  const bool from2011 = Clock::today() >= *Date::fromYmd(2011, 1, 1);
  return setting(std::string(m ? "fisk_ksm" : "fisk_ks") + (from2011 ? "23" : "22"));
}

std::string amountText(const Decimal& amount) { return amount.toFixed(2); }

bool amountFits(const Decimal& amount) {
  // Rounded before comparing: 9999999.994 still fits, while 9999999.996 becomes 10000000.00 and
  // does not.
  return amount.round(2).abs() < *Decimal::parse("10000000");
}

// The folding must come first, or only_asc would replace the Polish letters instead of keeping
// their base letters.
std::string plainText(std::string_view text) { return textpl::only_asc(textpl::cnv_pl(text, 'W', 'N')); }

std::string fitted(std::string_view text, std::size_t width) {
  std::string out = textpl::trim(text);
  out.resize(width, ' ');
  return out;
}

void refuse(const std::string& message) {
  ui::current().message(message, "Nic z tego...", ui::Icon::Information, ui::Buttons::Ok,
                        std::chrono::milliseconds(4000));
}

}  // namespace till::fiscal
