/*
 * Builds command frames for a receipt or a report and passes them to a raw print queue. fisk_fak
 * picks the job by the sign and value of `lp_fisk`; receiptFrames or periodicBody supplies the
 * bodies and sendFrames wraps and sends them. A receipt is built completely before the queue is
 * selected, so a refused rate or amount leaves the queue untouched. Within a job the order of the
 * frames matters: opening, header, numbered lines, closing.
 */
#include "cashops/fiscal/old_protocol.h"

#include <string>
#include <vector>

#include "framework/settings/globals.h"
#include "framework/text/raw_line.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"
#include "platform/base/cp1250.h"

namespace till::fiscal {

namespace {

constexpr char kCr = '\r';

bool configured() {
  return globals::text("fisk_opc") == "T" && !textpl::trim(globals::text("fisk_d_name")).empty();
}

// Pads 7 to "07". Longer numbers pass unchanged; aggregation above 99 lines keeps receipts within
// two digits.
std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string cashierMark() {
  const std::string first = textpl::trim(globals::text("has_imie"));
  const std::string last = textpl::trim(globals::text("has_nazwisko"));
  std::string mark = first.substr(0, first.empty() ? 0 : 1) + "." + last.substr(0, last.empty() ? 0 : 1);
  // Missing names are filled with points, so the mark has three characters: "J.K", ".K." without a
  // first name, "..." without both.
  mark.resize(3, '.');
  return plainText(mark);
}

// One command before wrapping; `dc2` is passed on to oldProtocolFrame with the body.
struct Frame {
  std::string body;
  bool dc2 = false;
};

// The frames of a receipt, or nullopt after a refusal has been shown.
std::optional<std::vector<Frame>> receiptFrames(const std::vector<ReceiptLine>& lines, std::string_view ops,
                                                std::string_view mode, const Decimal& advance) {
  const std::string description = textpl::trim(plainText(ops));
  std::vector<Frame> frames;
  frames.push_back({"0$e", true});
  frames.push_back({std::string("0;3$h ") + kCr + fitted(description, 40) + kCr + " " + kCr});
  const int mainRate = static_cast<int>(globals::integer("glob_vat_a"));
  bool deducted = false;
  Decimal sum;
  int position = 0;
  for (const auto& line : lines) {
    const auto letter = rateLetter(line.rate, mode);
    if (!letter) {
      refuse("Niedopuszczalny kod stawki: ()");
      return std::nullopt;
    }
    Decimal gross;
    if (mode == "B") {
      gross = line.price;
    } else {
      // The net value is rounded first and the tax is computed from the rounded value: 3 x 0.33 =
      // 0.99, 23 % of it is 0.2277, rounded 0.23, gross 1.22.
      const Decimal value = (line.quantity * line.price).round(2);
      const Decimal vat = line.rate > 0 ? (value * Decimal::fromInt(line.rate)).divide(Decimal::fromInt(100), 4)->round(2)
                                        : Decimal();
      gross = (value + vat).round(2);
    }
    std::string text = fitted(plainText(line.text), 40);
    // Done at most once, on the first main-rate line whose gross exceeds the advance; the mark
    // then takes the place of the quantity.
    if (!deducted && !advance.isZero() && line.rate == mainRate && gross > advance) {
      gross = gross - advance;
      deducted = true;
      text.replace(32, 8, "-zalicz.");
    } else {
      const auto quantity = line.quantity.toField(8, 2);
      // fitted has made the text 40 bytes long, so bytes 33 to 40 exist and the length stays the
      // same. A quantity that does not fit eight characters shows as asterisks.
      text.replace(32, 8, quantity ? *quantity : std::string(8, '*'));
    }
    if (!amountFits(gross)) {
      refuse(cp1250::fromUtf8("Kwota paragonu przekracza 9999999.99 - fiskalizacja niemożliwa..."));
      return std::nullopt;
    }
    sum += gross.round(2);
    // The quantity field is "x1.0" whatever the line's quantity, and the same gross fills both
    // amount fields.
    std::string q16 = "x1.0";
    q16.resize(16, ' ');
    const std::string g = amountText(gross);
    frames.push_back({twoDigits(++position) + "$l" + text + kCr + q16 + kCr + *letter + "/" + g + "/" + g + "/"});
  }
  if (!amountFits(sum)) {
    refuse(cp1250::fromUtf8("Kwota paragonu przekracza 9999999.99 - fiskalizacja niemożliwa..."));
    return std::nullopt;
  }
  // Just a positive sum is closed with the cashier's mark and the total. Otherwise a bare "0$e"
  // goes out, the opening command again but without `dc2`.
  if (sum.sign() > 0) {
    const std::string blanks(40, ' ');
    frames.push_back({"1;0;3$e" + cashierMark() + kCr + description + kCr + blanks + kCr + blanks + kCr + "0/" +
                      amountText(sum) + "/"});
  } else {
    frames.push_back({"0$e"});
  }
  frames.push_back({"3$d", true});
  return frames;
}

std::string periodicBody(std::string_view ops) {
  auto part = [&](std::size_t at, std::size_t len) {
    // Input that is too short gives empty fields, where substr alone would throw.
    // "2024.01.012024.01.31" becomes "24;01;01;24;01;31#o".
    return at < ops.size() ? std::string(ops.substr(at, len)) : std::string();
  };
  // yyyy.mm.dd twice: the year's last two digits, the month and the day.
  return part(2, 2) + ";" + part(5, 2) + ";" + part(8, 2) + ";" + part(12, 2) + ";" + part(15, 2) + ";" +
         part(18, 2) + "#o";
}

// Sends the frames as one job. False, with the raw layer's message shown,
// when the queue is not selected or the job not taken.
bool sendFrames(const std::vector<Frame>& frames, print::RawOutput& out) {
  auto failed = [&](const print::RawStatus& status) {
    // The queue is released before the message, so it is not held while the message is on the
    // screen.
    out.release();
    refuse(status.message);
    return false;
  };
  const print::RawStatus selected = out.select(textpl::trim(globals::text("fisk_d_name")));
  if (!selected.ok()) return failed(selected);
  for (const auto& f : frames) {
    const print::RawStatus sent = framework::ldr(textpl::oldProtocolFrame(f.body, f.dc2), out);
    if (!sent.ok()) return failed(sent);
  }
  // The release has a status of its own, and the job counts as taken only when that is good too.
  const print::RawStatus released = out.release();
  if (!released.ok()) {
    refuse(released.message);
    return false;
  }
  return true;
}

}  // namespace

bool fisk_fak(std::string_view ops, std::string_view tpb, const Decimal& zal_kw, Outcome* outcome,
              print::RawOutput& out) {
  if (outcome) *outcome = Outcome::NotSent;
  const std::string mode = tpb.empty() ? std::string("N") : std::string(tpb);
  if (!configured()) return false;
  const int64_t request = globals::integer("lp_fisk");
  std::vector<Frame> frames;
  if (request > 0) {
    std::vector<ReceiptLine> lines = bufferLines();
    if (needsAggregation(lines, zal_kw)) {
      Decimal total;
      lines = aggregate(lines, ops, &total);
      // Stored before the skip rule, so the aggregated rows stay in the buffer even when no
      // receipt follows.
      storeLines(lines);
      if (skipReceipt(total, zal_kw)) return true;
    }
    auto built = receiptFrames(lines, ops, mode, zal_kw);
    if (!built) return false;
    frames = std::move(*built);
  } else if (request == -1) {
    frames.push_back({"0#r", true});
  } else if (request == -2) {
    frames.push_back({periodicBody(ops), true});
  } else {
    // 0 and values below -2 ask for nothing: success, with the outcome still NotSent.
    return true;
  }
  if (!sendFrames(frames, out)) return false;
  if (outcome) *outcome = Outcome::Printed;
  return true;
}

}  // namespace till::fiscal
