// Windows-1250 conversion: the letters and marks Polish texts use, lossless
// round trips of every byte, and the documented '?' for the rest.

#include "platform/base/cp1250.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

namespace {

using namespace till;

struct Letter {
  unsigned char byte;
  const char* utf8;
};

// The Polish letters and the typographic marks the family's texts hold.
const Letter kLetters[] = {
    {0xB9, "ą"}, {0xE6, "ć"}, {0xEA, "ę"}, {0xB3, "ł"}, {0xF1, "ń"}, {0xF3, "ó"}, {0x9C, "ś"},
    {0x9F, "ź"}, {0xBF, "ż"}, {0xA5, "Ą"}, {0xC6, "Ć"}, {0xCA, "Ę"}, {0xA3, "Ł"}, {0xD1, "Ń"},
    {0xD3, "Ó"}, {0x8C, "Ś"}, {0x8F, "Ź"}, {0xAF, "Ż"}, {0x80, "€"}, {0x84, "„"}, {0x94, "”"},
    {0x96, "–"}, {0x97, "—"}, {0xA7, "§"}, {0xB0, "°"}, {0xA0, "\u00A0"},
};

TEST(Cp1250, PolishLettersConvertBothWaysThroughUtf8AndQString) {
  for (const Letter& l : kLetters) {
    SCOPED_TRACE(l.utf8);
    const std::string byte(1, static_cast<char>(l.byte));
    EXPECT_EQ(cp1250::toUtf8(byte), l.utf8);
    std::size_t replaced = 99;
    EXPECT_EQ(cp1250::fromUtf8(l.utf8, &replaced), byte);
    EXPECT_EQ(replaced, 0u);
    EXPECT_EQ(cp1250::toQString(byte), QString::fromUtf8(l.utf8));
    EXPECT_EQ(cp1250::fromQString(QString::fromUtf8(l.utf8), &replaced), byte);
    EXPECT_EQ(replaced, 0u);
  }
  const std::string phrase = "Za\xBF\xF3\xB3\xE6 g\xEA\x9C" "l\xB9 ja\x9F\xF1 ZA\xAF\xD3\xA3\xC6 G\xCA\x8CL\xA5 JA\x8F\xD1";
  EXPECT_EQ(cp1250::toUtf8(phrase), "Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
}

TEST(Cp1250, EveryByteSurvivesTheRoundTripAndGivesValidUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = cp1250::toUtf8(all);
  // Qt's own decoder must read the same text: the output is well-formed.
  EXPECT_EQ(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), cp1250::toQString(all));
  std::size_t replaced = 99;
  EXPECT_EQ(cp1250::fromUtf8(utf8, &replaced), all);
  EXPECT_EQ(replaced, 0u);
  EXPECT_EQ(cp1250::fromQString(cp1250::toQString(all), &replaced), all);
  EXPECT_EQ(replaced, 0u);
}

struct Lossy {
  const char* name;
  std::string utf8;
  std::string expected;
  std::size_t replaced;
};

TEST(Cp1250, CharactersTheCodePageLacksAndMalformedUtf8BecomeQuestionMarks) {
  const Lossy cases[] = {
      {"Greek letter", "a\u03A9b", "a?b", 1},
      {"character beyond the basic plane", "x\U0001F600y", "x?y", 1},
      {"truncated sequence", "ab\xC5", "ab?", 1},
      {"overlong slash", "\xC0\xAF", "??", 2},
      {"encoded surrogate", "\xED\xA0\x80", "???", 3},
      {"stray continuation byte", "\x80z", "?z", 1},
      {"question mark itself is kept", "?", "?", 0},
  };
  for (const Lossy& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t replaced = 99;
    EXPECT_EQ(cp1250::fromUtf8(c.utf8, &replaced), c.expected);
    EXPECT_EQ(replaced, c.replaced);
  }
  std::size_t replaced = 0;
  QString lone;
  lone.append(QChar(u'a')).append(QChar(char16_t(0xD800))).append(QChar(u'b'));
  EXPECT_EQ(cp1250::fromQString(lone, &replaced), "a?b");
  EXPECT_EQ(replaced, 1u);
  EXPECT_EQ(cp1250::fromQString(QString::fromUtf8("\U0001F600"), &replaced), "?");
  EXPECT_EQ(replaced, 1u);
}

}  // namespace
