// The small text routines of the procedure library, each in a table of cases.

#include "common/text_routines.h"

#include <gtest/gtest.h>

#include "platform/base/cp1250.h"

using namespace till;
using namespace till::library;

namespace {

std::string cp(const char* utf8) { return cp1250::fromUtf8(utf8); }

TEST(TextRoutines, SizeNotationsAreFoundAtTheStartOfTheCode) {
  struct Case {
    const char* code;
    const char* type;
  };
  const Case cases[] = {
      {"205/55R16", "1"},    {"195/65T15 91H", "1"}, {"205/55r16", ""},
      {"31x10.50R15", "2"},  {"33X12.50M15", "2"},   {"31x9.50R15", "3"},
      {"27X8.50T14", "3"},   {"205/55Z16", ""},      {"31x10,50R15", ""},
      {"", ""},              {"205/", ""},           {"OPONA 205", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(typ_ozn(c.code), c.type) << c.code;
}

TEST(TextRoutines, DatesAreWrittenWithFullStopsAndLeadingZeros) {
  EXPECT_EQ(dtogr(*Date::fromYmd(2026, 3, 7)), "07.03.2026");
  EXPECT_EQ(dtogr(*Date::fromYmd(999, 12, 31)), "31.12.0999");
  EXPECT_EQ(dtogr(Date()), "  .  .    ");
}

TEST(TextRoutines, TheKindFilterAsksTheSwitchOfTheKind) {
  const Decimal on = Decimal::fromInt(1), off = Decimal::fromInt(0);
  struct Case {
    const char* kind;
    int switchedOff;  // which of the five switches is 0
    bool result;
  };
  const Case cases[] = {
      {"O", 0, false}, {"O", 1, true}, {"D", 1, false}, {"D", 0, true},
      {"C", 2, false}, {"M", 3, false}, {"M", 4, true}, {"X", 4, false},
      {"", 4, false},  {"X", 0, true},
  };
  for (const Case& c : cases) {
    Decimal s[5] = {on, on, on, on, on};
    s[c.switchedOff] = off;
    EXPECT_EQ(check_rodzaj(c.kind, s[0], s[1], s[2], s[3], s[4]), c.result)
        << c.kind << " " << c.switchedOff;
  }
  EXPECT_TRUE(check_rodzaj("O", Decimal::fromInt(-2), off, off, off, off));
}

TEST(TextRoutines, TheDigitEncodingTurnsBackToTheText) {
  // Each character is 9999 minus its position minus its code.
  EXPECT_EQ(szyfr_c("AB", 2), "9933" "9931");
  EXPECT_EQ(szyfr_c("A", 3), "9933" "9997" "9996");  // past the end: code 0
  EXPECT_EQ(szyfr_c("", 0), "");
  const std::string polish = cp("Zażółć gęślą jaźń ŻÓŁW 12");
  for (int n : {0, 1, 5, static_cast<int>(polish.size())}) {
    const std::string digits = szyfr_c(polish, n);
    EXPECT_EQ(digits.size(), static_cast<size_t>(n) * 4);
    EXPECT_EQ(deszyfr_c(digits, n), polish.substr(0, static_cast<size_t>(n))) << n;
  }
  // The longest text it can hold, and one character more.
  const std::string longest(9744, static_cast<char>(0xFF));
  EXPECT_EQ(deszyfr_c(szyfr_c(longest, 9744), 9744), longest);
  EXPECT_EQ(szyfr_c(longest + "a", 9745), "");
  EXPECT_EQ(szyfr_c("abc", -1), "");
  // Digits that encode no character, too few or not digits at all.
  for (const char* bad : {"99", "99a3", "9999", "0000"}) EXPECT_EQ(deszyfr_c(bad, 1), "") << bad;
}

TEST(TextRoutines, TheCharacterFilterKeepsThePlainSetAtTheInputsLength) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {cp("Żółw 12"), cp("w 12") + std::string(cp("Żółw 12").size() - 4, ' ')},
      {"a=b_c/d\\e|f[g]h{i}j(k)l!m@n#o$p%q&r^s*t-u+v,w.x'y`z",
       "a=b_c/d\\e|f[g]h{i}j(k)l!m@n#o$p%q&r^s*t-u+v,w.x'y`z"},
      {"a\"b;c:d<e>f?g~h\ti\r\n", "abcdefghi" + std::string(10, ' ')},
      {"AZaz09   ", "AZaz09   "},
      {cp("ąę"), "  "},
      {"", ""},
      // Longer than the hundred blanks the old routine added: still its length.
      {std::string(150, 'x') + cp("ź") + std::string(150, ' '), std::string(150, 'x') + std::string(151, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(check_letters(c.in), c.out) << cp1250::toUtf8(c.in);
}

}  // namespace
