// The family's small routines kept for its other programs.

#include "framework/textlib/small_routines.h"

#include <gtest/gtest.h>

using namespace till::textpl;

TEST(SmallRoutines, Filters) {
  EXPECT_EQ(only_dig("(22) 123-45 67x"), "221234567");
  EXPECT_EQ(only_dig("abc"), "");
  // \xEA is e-ogonek, \xB3 l-stroke in Windows-1250; '%', '+', '@' and TAB go.
  EXPECT_EQ(only_pl("  Zi\xEA\xB3o 5% + \"x\", a/b!?.-@\t "), "Zi\xEA\xB3o 5  \"x\", a/b!?.-");
  EXPECT_EQ(cnv_kres("a|b||c"), "a\rb\r\rc");
  EXPECT_EQ(cnv_kom("tel. 0048 22 123-45-67"), "221234567");
  EXPECT_EQ(cnv_kom("12"), "12");
  EXPECT_EQ(cnv_kom("none"), "");
}

TEST(SmallRoutines, PatternsAndHours) {
  struct Case {
    const char* text;
    const char* pattern;
    int length;
    bool match;
  } cases[] = {
      {"201-0001", "201-????", 8, true},
      {"202-0001", "201-????", 8, false},
      {"202-0001", "201-????", 2, true},
      {"20", "201", 3, false},
  };
  for (const auto& c : cases) EXPECT_EQ(comp_str(c.text, c.pattern, c.length), c.match) << c.text << " " << c.pattern;
  EXPECT_DOUBLE_EQ(count_godz(8, 0, 0, 9, 30, 0), 1.5);
  EXPECT_DOUBLE_EQ(count_godz(9, 30, 0, 8, 0, 0), -1.5);
  EXPECT_DOUBLE_EQ(count_godz(0, 0, 0, 0, 0, 36), 0.01);
}

TEST(SmallRoutines, ProductCodeInAMakersMask) {
  ProductMasks masks{};
  masks[0] = {"ford", "XXX-XX.XX"};
  masks[3] = {"OPEL", "XX/XX ignored"};
  masks[7] = {"Opel", "XXqX-XX-"};
  struct Case {
    const char* code;
    const char* maker;
    std::string result;
  } cases[] = {
      {"ABC1234", "", "ABC1234" + std::string(13, ' ')},
      {"A123456789012345678901", " ", "A1234567890123456789"},
      {"ABC1234", "FORD", "ABC-12.34"},
      {"ABC1", "Ford", "ABC-1."},        // the code runs out before the mask
      {"ABCDEF", "opel", "ABC-DE"},      // the last mask of that name, trailing minus signs gone
      {" XY-- ", "Skoda", "XY"},         // no mask: the code trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(cnv_prod(c.code, c.maker, masks), c.result) << c.code << " " << c.maker;
}
