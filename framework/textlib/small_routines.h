#pragma once
// Small routines of the family's shared library that the program keeps for
// the other programs of the family: digit and letter filters, a pattern
// test, hours between two times, product codes laid into a maker's mask.
//
// Pure: never fail, never throw, never change their input. Texts are bytes
// (Windows-1250).

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace till::textpl {

// The digits of `text` in their order; everything else dropped.
std::string only_dig(std::string_view text);

// `text` trimmed, keeping only ASCII letters and digits, the blank, the
// signs , / ! ? . - and the double quote, and the 18 Polish letters.
std::string only_pl(std::string_view text);

// True when the first `length` bytes of `text` equal those of `pattern`, a
// "?" in the pattern matching any byte (as por_kod).
bool comp_str(std::string_view text, std::string_view pattern, int length);

// Hours from the first time of day to the second, negative when the second
// is earlier (1:30 is 1.5).
double count_godz(int h1, int m1, int s1, int h2, int m2, int s2);

// Every "|" replaced by CR.
std::string cnv_kres(std::string_view text);

// One maker's mask: the maker's name and its mask of "X" places.
using ProductMask = std::pair<std::string, std::string>;
using ProductMasks = std::array<ProductMask, 12>;

// Without a maker (empty or blank) the code padded or cut to 20 bytes.
// With one, the code laid into the last mask whose name equals the maker
// (ASCII case ignored): each "X" takes the code's next byte, "-", "." and
// "/" are copied, a blank ends the mask, other mask bytes are skipped; with
// no such mask the code itself. That result trimmed and without trailing
// minus signs.
std::string cnv_prod(std::string_view code, std::string_view maker, const ProductMasks& masks);

// The last digits of `text`, at most nine, in the order they stand.
std::string cnv_kom(std::string_view text);

}  // namespace till::textpl
