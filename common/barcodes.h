#pragma once
// EAN-8 and EAN-13 barcodes of the family's procedure library: check
// digits, validation, module strings ("1" a dark module, "0" a light one)
// and a JPEG picture of the bars. Plain functions over text; none of them
// fails loudly: a wrong length gives its marker ("!", false, "") and leaves
// every shared variable as it was. A character that is not a digit counts
// as 0 throughout. GUI thread only (the module strings set `glob_bar`).

#include <QByteArray>
#include <string>
#include <string_view>

namespace till::library {

// The check digit of 7 data digits (EAN-8) or 12 (EAN-13) as one
// character; "!" for any other length.
std::string k_sum(std::string_view digits);

// True when an 8- or 13-character code ends in its own check digit; false
// for a wrong digit and for every other length.
bool check_ean(std::string_view code);

// The 67-module EAN-8 pattern of 7 digits (the check digit added) or of 8
// (taken unchanged, its last digit not verified); the full 8-digit code goes
// into `glob_bar`. "" and `glob_bar` unchanged for any other length.
std::string gen_ean8(std::string_view digits);

// The 95-module EAN-13 pattern of 12 digits (the check digit added) or 13
// (unchanged); the first digit chooses the number sets of digits 2 to 7.
// Sets `glob_bar` as gen_ean8 does; "" and nothing set for other lengths.
std::string gen_ean13(std::string_view digits);

// A white JPEG picture (quality 80) of the bars of a module string:
// (modules + 21) module widths wide, 20 + 55 x factor pixels high, the bars
// from 10 pixels down, the guard bars 55 x factor high and the others
// 50 x factor. A string under 90 modules has EAN-8 guards, a longer one
// EAN-13's. A module width below 1 draws as 1, a factor below 1 as 0.5.
// `digits` is accepted for the callers and ignored: only bars are drawn.
// Encoded in memory; an empty array only if the encoder is missing.
QByteArray draw_ean(std::string_view modules, int moduleWidth, double heightFactor,
                    std::string_view digits = "N");

}  // namespace till::library
