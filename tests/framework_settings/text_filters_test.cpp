// The small text filters: control sums and frames of the fiscal printer's
// old protocol, character filters, hex and number helpers, account and
// telephone forms.

#include "framework/textlib/text_filters.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/base/cp1250.h"

using namespace till;
using namespace till::textpl;

namespace {

// The filters work on single bytes, so Polish literals go through Windows-1250 first; in UTF-8
// "zażółć" would have ten bytes and only_asc would not be seen to keep six places.
std::string cp(const char* utf8) { return cp1250::fromUtf8(utf8); }

// One row of the table. Filters with different parameters and result types share it because the
// call is wrapped in a function and its result is brought to text.
struct FilterCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
  // letters, digits and underscores.
  const char* what;
  // Runs only inside the test body, so a failing filter is charged to its own case and not to the
  // building of the table.
  std::function<std::string()> run;
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FilterCase. Without it a case would be printed as a dump of the object's raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

// Lets the yes-or-no filters, test_dos and por_kod, use the same text column as the others.
std::string yes(bool b) { return b ? "T" : "F"; }

}  // namespace

class TextFilter : public ::testing::TestWithParam<FilterCase> {};

// Length counts in the comparison: btoh(256) must give two blanks, and an empty text would fail.
TEST_P(TextFilter, GivesItsResult) { EXPECT_EQ(GetParam().run(), GetParam().out); }

// The control sums match an exclusive-or of the bytes starting from FF: for "abc", FF ^ 61 ^ 62 ^
// 63 = 9F. In a frame the sum covers the command alone, not the ESC P before it. fill_knt
// overwrites the fourth and ninth places with dashes, so the 6 of "12  345 6" is lost; blanks in
// the first fifteen places become zeros, later ones stay. In por_kod a "?" still needs a character
// to match, hence "A" fails against "A?". CharToBin takes the low byte first: 1 + 2 * 256 = 513.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFilter,
    ::testing::Values(
        FilterCase{"ControlSumOfAbc", [] { return cnv_fisk("abc"); }, "abc9F"},
        FilterCase{"ControlSumOfAStatusCommand", [] { return cnv_fisk("0$e"); }, "0$e8E"},
        FilterCase{"ControlSumOfNothingIsFF", [] { return cnv_fisk(""); }, "FF"},
        FilterCase{"FrameOfACommand", [] { return oldProtocolFrame("1$d"); }, "\x1BP1$d8E\x1B\\"},
        FilterCase{"FrameWithDc2", [] { return oldProtocolFrame("1$d", true); }, "\x12\x1BP1$d8E\x1B\\"},
        FilterCase{"HexOf255", [] { return btoh(255); }, "FF"},
        FilterCase{"HexOf0", [] { return btoh(0); }, "00"},
        FilterCase{"HexOf10", [] { return btoh(10); }, "0A"},
        FilterCase{"HexOf256IsBlank", [] { return btoh(256); }, "  "},
        FilterCase{"HexOfNegativeIsBlank", [] { return btoh(-1); }, "  "},
        FilterCase{"Xor", [] { return std::to_string(numxor(12, 10)); }, "6"},
        FilterCase{"OnlyAscKeepsLengthAndMarksPolishLetters", [] { return only_asc(cp("zażółć")); }, "za____"},
        FilterCase{"OnlyAscKeepsItsPunctuation", [] { return only_asc("a@b \"c\" *?!:,.-()_/"); },
                   "a@b \"c\" *?!:,.-()_/"},
        FilterCase{"OnlyAscMarksOthers", [] { return only_asc("a;b#c+"); }, "a_b_c_"},
        FilterCase{"OnlyAscTakesExtraCharacters", [] { return only_asc("a;b#c+", ";+"); }, "a;b_c+"},
        FilterCase{"OnlyAscNMeansNoExtra", [] { return only_asc("N;", "N"); }, "N_"},
        FilterCase{"DelSpace", [] { return del_space(" a b  c "); }, "abc"},
        FilterCase{"DelZnak", [] { return del_znak("1-2-3", '-'); }, "123"},
        FilterCase{"RepZnakScansOnce", [] { return rep_znak("a.b.", '.', ".."); }, "a..b.."},
        FilterCase{"SuffixEmpty", [] { return fk_dop(""); }, ""},
        FilterCase{"SuffixBlank", [] { return fk_dop("  "); }, ""},
        FilterCase{"SuffixA", [] { return fk_dop("A"); }, "/A"},
        FilterCase{"NoKropDropsTrailingPointsAndBlanks", [] { return no_krop("Sp. z o.o. . "); }, "Sp. z o.o"},
        FilterCase{"NoKropKeepsOneCharacter", [] { return no_krop("..."); }, "."},
        FilterCase{"NoKropOfNothing", [] { return no_krop(""); }, ""},
        FilterCase{"AddZeroLeading", [] { return add_zero("  12 3"); }, "0012 3"},
        FilterCase{"AddZeroBlanksStay", [] { return add_zero("   "); }, "   "},
        FilterCase{"AccountFilled", [] { return fill_knt("12  345 6"); }, "120-3450-000000"},
        FilterCase{"AccountOfNothing", [] { return fill_knt(""); }, "000-0000-000000"},
        FilterCase{"AccountBeyond15Stays", [] { return fill_knt("123456789012345 X"); }, "123-5678-012345 X"},
        FilterCase{"TestDosLettersAndDigits", [] { return yes(test_dos("ABC12  ")); }, "T"},
        FilterCase{"TestDosBlank", [] { return yes(test_dos("   ")); }, "F"},
        FilterCase{"TestDosInnerBlank", [] { return yes(test_dos("AB C")); }, "F"},
        FilterCase{"TestDosPolishLetter", [] { return yes(test_dos(cp("Łódź"))); }, "F"},
        FilterCase{"PorKodWildcard", [] { return yes(por_kod("AB123", "A?1", 3)); }, "T"},
        FilterCase{"PorKodOnlyCountCounts", [] { return yes(por_kod("AB123", "AB9", 2)); }, "T"},
        FilterCase{"PorKodMismatch", [] { return yes(por_kod("AB123", "AC1", 3)); }, "F"},
        FilterCase{"PorKodShortCode", [] { return yes(por_kod("A", "A?", 2)); }, "F"},
        FilterCase{"DelCh13JoinsWithCr", [] { return del_ch13("a\r\nb\nc\rd"); }, "a\rb\rc\rd\r"},
        FilterCase{"DelCh13DropsTrailingBlankLines", [] { return del_ch13("a\r\n\r\n  \n\r\n"); }, "a\r"},
        FilterCase{"DelCh13KeepsInnerBlankLines", [] { return del_ch13("a\n \nb"); }, "a\r \rb\r"},
        FilterCase{"DelCh13OfNothing", [] { return del_ch13(""); }, ""},
        FilterCase{"TelNineDigitsGetPrefix", [] { return to_tel("+ 601-202-303"); }, "48601202303"},
        FilterCase{"TelElevenDigitsStay", [] { return to_tel("(48) 601 202 303"); }, "48601202303"},
        FilterCase{"TelShortStays", [] { return to_tel("22 11"); }, "2211"},
        FilterCase{"Utf8OfPolishLetter", [] { return utf8encode("a\xB3"); }, "a\xC2\xB3"},
        FilterCase{"Utf8OfHighByte", [] { return utf8encode("\xFF"); }, "\xC3\xBF"},
        FilterCase{"CharToBinLittleEndian", [] { return std::to_string(CharToBin(std::string("\x01\x02", 2))); },
                   "513"},
        FilterCase{"CharToBinUnsigned", [] { return std::to_string(CharToBin("\xFF")); }, "255"}),
    [](const auto& info) { return std::string(info.param.what); });
