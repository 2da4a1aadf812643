#pragma once
// Two routines of the family's shared library kept for its other programs:
// the start-up date and the four-pattern ledger-account test.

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

}  // namespace till::framework
