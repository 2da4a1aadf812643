#pragma once
// Small text routines of the family's procedure library: the size notation
// in a product code, a date as dd.mm.yyyy, the counterparty-kind filter, a
// reversible digit encoding and a character filter. Pure functions over
// Windows-1250 bytes; none touches a table or a shared variable, none fails
// loudly.

#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::library {

// "1" for a metric tyre size at the start of the code (width/profile:
// "205/55R16"), "2" and "3" for inch sizes with a decimal point ("31x10.50R15",
// "31x9.50R15"), tried in that order; the construction letter is one of R, T,
// M. "" for anything else, an empty code too.
std::string typ_ozn(std::string_view code);

// The date as "dd.mm.yyyy"; an empty date gives "  .  .    ".
std::string dtogr(const Date& date);

// False when the switch of the kind is 0, else true. The switches belong to
// the kinds "O", "D", "C", "M" and, the last, to every other kind.
bool check_rodzaj(std::string_view kind, const Decimal& o, const Decimal& d, const Decimal& c,
                  const Decimal& m, const Decimal& other);

// A reversible, keyless turning of the first n characters of a text into
// 4 x n digits (positions past the text's end count as code 0). It hides
// nothing: anyone can turn the digits back, so it is never used to protect a
// secret. "" when n is negative or beyond what the encoding can hold (9,744).
std::string szyfr_c(std::string_view text, int n);

// The n characters szyfr_c turned into `digits`. "" when the digits are
// fewer than 4 x n, hold anything but digits, or give no character code.
std::string deszyfr_c(std::string_view digits, int n);

// The text with every character outside the digits, the unaccented letters,
// the blank and the signs = _ / \ | [ ] { } ( ) ! @ # $ % & ^ * - + , . ' `
// removed, the trailing blanks dropped and blanks added up to the input's
// length.
std::string check_letters(std::string_view text);

}  // namespace till::library
