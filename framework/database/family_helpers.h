#pragma once
// Two routines of the family's shared library kept for its other programs:
// the start-up date, the four-pattern ledger-account test and the list of
// category descriptions.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"

namespace till::framework {

// The workstation's date when the program started (`glob_dzis`); it does
// not move at midnight.
Date sdate();

// True when `account` fits pattern `a` or `b` and neither `c` nor `d`
// (by test_zgod). A pattern "???-????-??????" counts as not given: with only
// one of a and b given that one must fit, with neither that part holds, and
// a c or d not given excludes nothing.
bool test_zgod4(std::string_view account, std::string_view a, std::string_view b, std::string_view c,
                std::string_view d);

// The trimmed descriptions (OPIS) of the categories of `kind` with these
// codes, in the codes' order, each followed by ", ", looked up in the open
// table of alias KTRG by its first tag (the kind's letter and the code
// right-aligned in six). A code not found adds nothing; so does every code
// when the kind is not one letter, when KTRG is not open or has no such tag. The selected work area, and
// KTRG's order and row, are as they were before.
std::string fun_ktrg(std::string_view kind, const std::array<int64_t, 5>& codes);

}  // namespace till::framework
