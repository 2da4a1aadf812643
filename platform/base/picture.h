#pragma once
// A number written into a numeric picture, as the platform's transform does.

#include <string>
#include <string_view>

#include "platform/base/decimal.h"

namespace till {

// `pic` holds 9 and # digit places, at most one '.' decimal point, ','
// group separators and other characters, which are copied as they stand.
// The number is rounded half away from zero to the picture's decimals.
// Leading zeros and the separators among them become blanks; the minus sign
// takes the first blank digit place before the number; a zero integer part
// with no integer places is left out (".50"); a number that does not fit
// gives asterisks over the whole picture.
std::string numberInPicture(const Decimal& number, std::string_view pic);

}  // namespace till
