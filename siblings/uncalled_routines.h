#pragma once
// Routines of the sibling group that no window of the program calls, kept
// for the family's other programs and for later use: a counterparty text
// by kind, the VAT split of a cost-entry form, the code-page pass over the
// user table's names, and the online synchronisation hook, which does
// nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/decimal.h"

namespace till::siblings {

// A text of counterparty `code` for `kind`, from ODB when `registerLetter`
// is "C", else from ODBS, sought on tag 1. ODB: kind "O" "[code] " and the
// four name lines, "T" tel_2, "K" the bank lines bank_3, bank_1, bank_2,
// any other nip. ODBS: kind "O" "[code] " and first name, surname, town and
// street, any other nip. Parts are trimmed and joined by blanks. "" when
// the register is not open or holds no such card. The register is left on
// tag 1; the selected work area is restored.
std::string rej_kli(std::string_view registerLetter, int64_t code, std::string_view kind);

// The VAT split of a gross amount over the rates 22, 17, 12, 7, 5, 4, 3, 2,
// 0, "zw", "np", in that order.
struct VatSplit {
  static constexpr int kRates = 11;
  static constexpr std::array<std::string_view, kRates> kRateNames = {"22", "17", "12", "7",  "5", "4",
                                                                      "3",  "2",  "0",  "zw", "np"};
  Decimal gross;
  int documentKind = 0;
  std::array<Decimal, kRates> net{}, vat{};
  // Filled in by ref_vats:
  Decimal netSum, vatSum;
  bool saveEnabled = false;
};

// Fills `form` when its first `filled` rates are entered: the gross less
// their net and VAT goes to the first following rate the setting vtst_<rate>
// does not switch off ("0"): net = remainder x 100 / (100 + rate) rounded to
// two decimals, VAT = remainder - net; the other following rates become 0.
// Then the sums, and saving enabled for a document kind other than 5 when
// the gross equals net plus VAT, for kind 5 when the gross is not zero.
// `filled` outside 0..11 is taken as the nearest bound.
void ref_vats(VatSplit& form, int filled);

// Converts the surnames and first names of every row of the user table
// KODY of the data folder from code page `source` to `target` (the letters
// of textpl::cnv_pl), with the table opened exclusively in the maintenance
// area. False, nothing changed, when the program holds KODY open itself or
// the table cannot be opened exclusively; a failed write went to the error
// handler. The selected work area is restored.
bool cnv_bazy_pl(char source, char target);

// The online synchronisation of a counterparty card: does nothing.
void syn_online(std::string_view kind, int64_t code);

}  // namespace till::siblings
