#pragma once
// The procedure library's routines over tables its callers open: a
// product's name, the chain of a product's replacements, and the name lines
// of an imported address. The aliases and the depth variable are those of
// framework/family/defaults.h. Each routine selects again the work area
// that was selected when it was called, except `dod_zam`, which ends with
// the catalogue selected as its callers expect. Nothing throws.

#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::library {

// The `nazwa` of the product in `CN`: by the index (tag 1, the index as
// right-aligned text of 8) when found there and the index is not 0, else
// by the product code as given, case kept (tag 2); "" when neither finds
// it or `CN` is not open. `CN` is put back on the row it was on; the tag
// this routine set stays in force.
std::string pok_zn(const Decimal& index, std::string_view productCode);

// Adds `productCode` to `ZMN` (with the index and name `CNZ` has for it by
// upper-case code, tag 2; blank when not there), then every code reachable
// from it through `ZAMIEN` (tag 1, upper case), depth first, each code
// once, so a circle of replacements ends. The depth is counted in
// `glob_lp`, which the caller sets to 0 first: a call that would make it
// exceed 100 answers false and adds nothing; rows gathered stay. True
// otherwise, also when `ZMN` or `ZAMIEN` is not open (nothing is added).
// `CNZ` ends selected, on the row it was on.
bool dod_zam(std::string_view productCode);

// The name lines of the address in `TMP_ADR` whose key (tag 1) is `first`
// as right-aligned text of 2, `second` as right-aligned text of 6 and the
// date as yyyymmdd: `nazwa_1` and `nazwa_2` trimmed and joined by a blank,
// a carriage return, `nazwa_3` and `nazwa_4` likewise. "" when there is no
// such address, "brak..." when `TMP_ADR` is not open.
std::string fun_ktr_imp(const Decimal& first, const Decimal& second, const Date& date);

}  // namespace till::library
