#include "framework/family/vat_footer.h"

#include <vector>

#include "framework/settings/common_init.h"
#include "framework/settings/globals.h"

namespace till::framework {

namespace {

// A rate written as the family writes numbers without blanks: whole percent.
std::string rateLabel(const Decimal& rate) {
  if (rate == Decimal::fromInt(-1)) return "zw";
  if (rate == Decimal::fromInt(-2)) return "np";
  return rate.round(0).toString();
}

int rowOf(std::string_view label) {
  for (size_t i = 0; i < kVatLabels.size(); ++i)
    if (kVatLabels[i] == label) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::optional<VatFooter> vatFooter(std::span<const VatInputRow> input, std::string_view type,
                                   const Decimal& mainRate, const Decimal& reducedRate) {
  struct Work {
    Decimal net, vat;
    bool used = false;
  };
  std::array<Work, kVatLabels.size()> work{};
  const bool summed = type == "S";

  int mainRow = rowOf(rateLabel(mainRate));
  int reducedRow = rowOf(rateLabel(reducedRate));
  if (mainRow < 0) mainRow = 0;
  if (reducedRow < 0) reducedRow = 0;

  for (const VatInputRow& in : input) {
    int r = rowOf(rateLabel(in.rate));
    if (r < 0) continue;
    work[r].net += in.net;
    work[r].used = true;
    if (summed) work[r].vat += in.vat;
  }

  int counted = 0;
  for (const Work& w : work) counted += w.used ? 1 : 0;
  const int padding[] = {mainRow, reducedRow, rowOf("0"), rowOf("zw"), rowOf("np")};
  // Each pass counts one row even when every candidate is already shown,
  // so the footer never grows beyond five rows by padding.
  while (counted < 5) {
    for (int r : padding)
      if (!work[r].used) {
        work[r].used = true;
        break;
      }
    ++counted;
  }

  VatFooter out;
  for (size_t i = 0; i < work.size(); ++i) {
    if (!work[i].used) continue;
    if (out.used == static_cast<int>(out.rows.size())) return std::nullopt;
    VatFooterRow& row = out.rows[out.used++];
    row.label = std::string(kVatLabels[i]);
    row.net = work[i].net;
    if (summed) {
      row.vat = work[i].vat;
    } else {
      std::optional<Decimal> rate = Decimal::parse(row.label);
      row.vat = rate ? (row.net * *rate).divide(Decimal::fromInt(100), 2).value_or(Decimal()) : Decimal();
    }
    out.sumNetto += row.net;
    out.sumVat += row.vat;
  }
  out.sumBrutto = out.sumNetto + out.sumVat;
  return out;
}

bool fill_stopka() {
  commini::VatSummary& s = commini::vatSummary();
  if (s.tr_lp < 0 || s.tr_lp > static_cast<int>(s.tr.size())) return false;
  std::vector<VatInputRow> rows;
  for (int i = 0; i < s.tr_lp; ++i) rows.push_back({s.tr[i].rate, s.tr[i].net, s.tr[i].vat});
  std::optional<VatFooter> f =
      vatFooter(rows, s.tr_typ, globals::number("glob_vat_a"), globals::number("glob_vat_b"));
  if (!f) return false;
  for (size_t i = 0; i < f->rows.size(); ++i) s.stopka[i] = {f->rows[i].label, f->rows[i].net, f->rows[i].vat};
  s.sum_netto = f->sumNetto;
  s.sum_vat = f->sumVat;
  s.sum_brutto = f->sumBrutto;
  return true;
}

}  // namespace till::framework
