/*
 * Serves counterparty texts, a VAT form and the names in the user table, each routine standing
 * alone. The two that touch tables look the alias up first, then hold a KeepSelectedArea before
 * they select another area, so early returns also give the caller's area back. The VAT split keeps
 * its state in the caller's form.
 */
#include "siblings/uncalled_routines.h"

#include <algorithm>

#include "framework/database/schema.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::Table;
using tables::workAreas;

// Once some text is there, an empty part still adds its blank: "A", "", "B" gives "A  B" with two
// blanks. Empty leading parts add none.
std::string joined(const Table& t, std::initializer_list<std::string_view> names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ' ';
    out += textpl::trim(fields::text(t, n));
  }
  return out;
}

}  // namespace

std::string rej_kli(std::string_view registerLetter, int64_t code, std::string_view kind) {
  const bool central = registerLetter == "C";
  const std::string_view alias = central ? "ODB" : "ODBS";
  if (!workAreas().areaOf(alias)) return {};
  KeepSelectedArea keep;
  (void)workAreas().selectAlias(alias);
  Table& t = *workAreas().current();
  if (!t.setOrder(tag::kCode).isOk() || !t.seekKey(keys::register1(code)).isOk() || !t.found()) return {};
  const std::string head = "[" + std::to_string(code) + "] ";
  if (central) {
    if (kind == "O") return head + joined(t, {"NAZWA_1", "NAZWA_2", "NAZWA_3", "NAZWA_4"});
    if (kind == "T") return fields::trimmedRight(t, "TEL_2");
    if (kind == "K") return joined(t, {"BANK_3", "BANK_1", "BANK_2"});
    return fields::trimmedRight(t, "NIP");
  }
  if (kind == "O") return head + joined(t, {"IMIE", "NAZWISKO", "MIASTO", "ADRES"});
  return fields::trimmedRight(t, "NIP");
}

void ref_vats(VatSplit& form, int filled) {
  filled = std::clamp(filled, 0, VatSplit::kRates);
  Decimal rest = form.gross;
  // Gross 200.00 with 100.00 and 22.00 entered leaves 78.00. If 17 is next and allowed, its net is
  // 7800 / 117 = 66.67 and its VAT 11.33.
  for (int i = 0; i < filled; ++i) rest = rest - form.net[i] - form.vat[i];
  bool placed = false;
  for (int i = filled; i < VatSplit::kRates; ++i) {
    const std::string_view name = VatSplit::kRateNames[i];
    form.net[i] = form.vat[i] = Decimal();
    // After the remainder is placed, later rates keep the zero just set. When every following rate
    // is switched off it goes nowhere, and the sums differ from the gross by it.
    if (placed || globals::text("vtst_" + std::string(name)) == "0") continue;
    placed = true;
    // Exempt and not-subject amounts carry no VAT: their rate counts as 0.
    const Decimal rate = (name == "zw" || name == "np") ? Decimal() : *Decimal::parse(name);
    const Decimal hundred = Decimal::fromInt(100);
    form.net[i] = (rest * hundred).divide(hundred + rate, 2).value_or(Decimal());
    // VAT is the difference rather than a rounding of its own, so net plus VAT gives the remainder
    // exactly.
    form.vat[i] = rest - form.net[i];
  }
  form.netSum = form.vatSum = Decimal();
  for (int i = 0; i < VatSplit::kRates; ++i) {
    form.netSum += form.net[i];
    form.vatSum += form.vat[i];
  }
  form.saveEnabled = form.documentKind == 5 ? !form.gross.isZero() : form.gross == form.netSum + form.vatSum;
}

bool cnv_bazy_pl(char source, char target) {
  if (workAreas().areaOf("KODY")) return false;
  KeepSelectedArea keep;
  workAreas().select(framework::area::kTmp);
  if (!framework::open_dbc(std::string(schema::kDatabase), "KODY", "E", "KODY_CNV")) return false;
  Table& t = *workAreas().current();
  bool ok = true;
  for (uint32_t r = 1; ok && r <= t.recCount(); ++r) {
    ok = t.goTo(r).isOk();
    for (std::string_view f : {"NAZWISKO", "IMIE"})
      ok = ok && t.replace(f, Value::text(textpl::cnv_pl(fields::text(t, f), source, target))).isOk();
  }
  // flush stands before ok so that it runs after a failed row too; rows converted before that one
  // keep their new text.
  ok = t.flush(true).isOk() && ok;
  workAreas().close();
  return ok;
}

void syn_online(std::string_view, int64_t) {}

}  // namespace till::siblings
