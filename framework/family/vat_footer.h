#pragma once
// The VAT summary of a printed invoice's footer: the amounts of one invoice
// given per rate become at most ten rows of rate label, net and VAT, in the
// fixed order of the rate labels, with their totals. The invoice always
// shows its main and reduced rate, "0", "zw" and "np" when it uses fewer
// than five rates, so the footer has the same shape on every invoice.
//
// Money is exact decimal throughout. Nothing here throws; a summary that
// cannot be stored (more than ten rows) is refused and leaves the output as
// it was.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/decimal.h"

namespace till::framework {

// The rate labels in the order the footer lists them.
inline constexpr std::array<std::string_view, 16> kVatLabels = {
    "24", "23", "22", "19", "12", "9", "8", "7", "6", "5", "4", "3", "2", "0", "zw", "np"};

// One rate of the invoice: the rate in percent (0; -1 exempt "zw"; -2 not
// subject "np"), its net amount and its VAT amount.
struct VatInputRow {
  Decimal rate, net, vat;
};

struct VatFooterRow {
  std::string label;  // "" in an unused row
  Decimal net, vat;   // 0 in an unused row
};

struct VatFooter {
  std::array<VatFooterRow, 10> rows{};
  int used = 0;
  Decimal sumNetto, sumVat, sumBrutto;
};

// The footer of `input`. `type` "S" sums the VAT amounts as given; any other
// value computes each row's VAT as its net sum times the rate / 100,
// rounded to the grosz (0 for "0", "zw", "np"). `mainRate` and
// `reducedRate` pick the rows shown even when unused (the "24" row when
// either matches no label). A rate with no label (18, 5.5 rounds to 6) adds
// to no row. nullopt when more than ten rows would be shown.
std::optional<VatFooter> vatFooter(std::span<const VatInputRow> input, std::string_view type,
                                   const Decimal& mainRate, const Decimal& reducedRate);

// The program's routine: reads the invoice's rates, their count and the type
// from the VAT summary globals (framework/settings/common_init.h) and the main and
// reduced rates from `glob_vat_a` and `glob_vat_b`, and writes the footer
// rows and the totals there. False, the summary unchanged, when the count
// exceeds the rows held or the footer would need more than ten rows.
bool fill_stopka();

}  // namespace till::framework
