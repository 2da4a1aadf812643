#pragma once
// The procedure library's routines over tables its callers open: a kit's
// bill of materials with a barcode picture per row, a product's name, the chain of a product's replacements, and the name lines
// of an imported address. The aliases and the depth variable are those of
// framework/family/defaults.h. Each routine selects again the work area
// that was selected when it was called, except `dod_zam`, which ends with
// the catalogue selected as its callers expect. Nothing throws.

#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::library {

// Appends to `K_TCH` a row per component of kit `kitIndex` in `ZS` (tag 1,
// the index as right-aligned text of 8), positions from 1: the component's
// index, code, name and unit from `CNZ` (tag 1; blank when not there), the
// quantity per kit and that times `kits`, and `kod` = "9999" + the index
// as 8 digits. With "YES" every row of `K_TCH`, those there before too,
// then gets its 13-digit EAN in `kod`, the modules in `bars` and in
// `pic_name` "doks\tmp_" + code + ".jpg", the picture written there
// through the path mapping (beside, then renamed over an old one). Nothing
// is done when `K_TCH` is not open, nor, with a message, when the "doks"
// folder is missing and pictures are asked for.
void def_k_tch(const Decimal& kitIndex, const Decimal& kits, std::string_view withCodes = "YES");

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
