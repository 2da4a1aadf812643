// Polish letters between the character sets, tax-number keys and capitals.

#include "framework/textlib/polish_text.h"

#include <gtest/gtest.h>

#include "platform/base/cp1250.h"

using namespace till;

namespace {

// Expected and actual texts are compared byte by byte, so the UTF-8 literals of this source must
// first become one byte per letter.
std::string cp(const char* utf8) { return cp1250::fromUtf8(utf8); }

// The 18 letters in the tables' order, as Windows-1250 bytes.
const std::string kLetters = cp("ęĘóÓąĄśŚłŁżŻźŹćĆńŃ");

}  // namespace

struct CnvCase {
  const char* what;
  std::string in;
  // Codes seen here: 'W' Windows-1250, 'L' IBM 852, 'M' Mazovia, 'N' plain ASCII letters.
  char source, target;
  std::string out;
};

// The parameterised cases register as Cases/CnvPl, so the plain tests named CnvPl below form a
// suite of their own and do not use this fixture.
class CnvPl : public ::testing::TestWithParam<CnvCase> {};

TEST_P(CnvPl, ConvertsPolishLettersAndNothingElse) {
  const CnvCase& c = GetParam();
  EXPECT_EQ(textpl::cnv_pl(c.in, c.source, c.target), c.out);
}

// The byte literals are split before "d" because a hex escape takes every hex digit that follows:
// "\xA2d" would be read as one oversized character.
INSTANTIATE_TEST_SUITE_P(
    Cases, CnvPl,
    ::testing::Values(CnvCase{"FoldsToAscii", cp("Łódź"), 'W', 'N', "Lodz"},
                      CnvCase{"AnyOtherTargetFoldsLikeN", cp("Łódź"), 'W', 'A', "Lodz"},
                      CnvCase{"AllLettersFold", kLetters, 'W', 'N', "eEoOaAsSlLzZzZcCnN"},
                      CnvCase{"BlankTextGivesEmpty", "    ", 'W', 'L', ""},
                      CnvCase{"SameSetUnchanged", cp("zażółć gęślą jaźń"), 'W', 'W', cp("zażółć gęślą jaźń")},
                      // IBM 852 bytes of "Łódź", then back to Windows-1250.
                      CnvCase{"Latin2ToWindows", "\x9D\xA2" "d\xAB", 'L', 'W', cp("Łódź")},
                      CnvCase{"AnyOtherSourceReadsAsLatin2", "\x9D\xA2" "d\xAB", 'X', 'W', cp("Łódź")},
                      CnvCase{"WindowsToMazovia", cp("Łódź"), 'W', 'M', "\x9C\xA2" "d\xA6"},
                      CnvCase{"OtherBytesStay", cp("a-Z 1 ü"), 'W', 'L', cp("a-Z 1 ü")}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CnvPl, EveryLetterSurvivesARoundTripThroughEachSet) {
  for (char set : {'L', 'M'}) {
    SCOPED_TRACE(set);
    const std::string there = textpl::cnv_pl(kLetters, 'W', set);
    // Without this check a conversion that changed nothing would pass the round trip too.
    EXPECT_NE(there, kLetters);
    EXPECT_EQ(textpl::cnv_pl(there, set, 'W'), kLetters);
  }
}

TEST(CnvPl, AReplacedByteIsNotConvertedAgain) {
  // In IBM 852 'ą' is 165, which is 'Ą' in Windows-1250: converting must
  // not chain the two replacements.
  EXPECT_EQ(textpl::cnv_pl(cp("ąĄ"), 'W', 'L'), "\xA5\xA4");
  // The way back has the same overlap: 'Ą' comes out as A5, the byte that stood for 'ą' in the
  // input.
  EXPECT_EQ(textpl::cnv_pl("\xA5\xA4", 'L', 'W'), cp("ąĄ"));
}

// The result has a fixed width: twelve kept characters gain two blanks, while eighteen are cut to
// the first fourteen. A Polish letter is dropped, not folded to its ASCII form.
TEST(CnvNip, KeepsAsciiLettersAndDigitsInFourteenPlaces) {
  EXPECT_EQ(textpl::cnv_nip("PL 123-456-78-90"), "PL1234567890  ");
  EXPECT_EQ(textpl::cnv_nip(cp("ąb.c")), "bc            ");
  EXPECT_EQ(textpl::cnv_nip("DE 1234567890123456"), "DE123456789012");
  EXPECT_EQ(textpl::cnv_nip(""), std::string(14, ' '));
}

// Letters outside the Polish set keep their case, so 'ü' stays small.
TEST(UpPl, CapitalisesAsciiAndEveryPolishSmallLetter) {
  EXPECT_EQ(textpl::up_pl(cp("zażółć gęślą jaźń")), cp("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"));
  EXPECT_EQ(textpl::up_pl(cp("Mokry parasolek 1!")), cp("MOKRY PARASOLEK 1!"));
  EXPECT_EQ(textpl::up_pl(cp("ÓÜ-ü")), cp("ÓÜ-ü"));
}
