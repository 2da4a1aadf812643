// The byte format: files laid out by hand from the published description are
// read to the expected values, what this code writes is that same layout
// wherever names and texts allow it, every value survives a round trip, and
// damaged files are refused.

#include "platform/memvars/memfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/memvars/memtest_util.h"

using namespace till;
using namespace memtest;

namespace {

Decimal dec(const char* text) { return *Decimal::parse(text); }

MemVar num(const char* name, const char* text, int width, int decimals) {
  return MemVar{name, Value::number(dec(text)), width, decimals};
}

std::vector<MemVar> decodeOk(const std::string& bytes) {
  std::vector<MemVar> out;
  MemStatus st = decodeMem(bytes, "test.mem", &out);
  EXPECT_TRUE(st.ok()) << st.message();
  return out;
}

std::string encodeOk(const std::vector<MemVar>& vars) {
  std::string out;
  MemStatus st = encodeMem(vars, "test.mem", &out);
  EXPECT_TRUE(st.ok()) << st.message();
  return out;
}

// A file as another program of the family writes it: both spellings of the
// type byte, a 10-character name, an empty text, and a text longer than 255
// bytes whose length runs on into byte 17.
std::string handBuiltFile() {
  std::string longText;
  for (int i = 0; i < 300; ++i) longText.push_back(static_cast<char>(i % 2 ? '\xB9' : 'a'));  // 0xB9: a-ogonek
  std::string f;
  f += textRecord("STD_NIP", 0xC3, "123-456-78-90");
  f += header("STD_IKP", 0xCE, 10, 0) + dbl(2.0);
  f += header("KRS_EUR", 'N', 10, 4) + dbl(4.3215);
  f += header("AKT_DAY", 0xC4, 8, 0) + dbl(2460232.0);  // 2023-10-14
  f += header("STP_ONLINE", 'L', 1, 0) + std::string(1, '\1');
  f += header("FISK_EK", 0xCC, 1, 0) + std::string(1, '\0');
  f += header("RTC_MIN", 'D', 8, 0) + dbl(0.0);  // empty date
  f += textRecord("LH_LOGO2", 0xC3, longText);
  f += textRecord("STP_NR_ODB", 'C', "");
  f += kEnd;
  return f;
}

}  // namespace

TEST(MemFileFormat, HandBuiltFileReadsToTheExpectedValues) {
  std::vector<MemVar> vars = decodeOk(handBuiltFile());
  ASSERT_EQ(vars.size(), 9u);

  EXPECT_EQ(vars[0].name, "STD_NIP");
  EXPECT_EQ(vars[0].value, Value::text("123-456-78-90"));

  EXPECT_EQ(vars[1].name, "STD_IKP");
  EXPECT_EQ(vars[1].value.asNumber().toString(), "2");
  EXPECT_EQ(vars[1].width, 10);
  EXPECT_EQ(vars[1].decimals, 0);

  EXPECT_EQ(vars[2].value.asNumber().toString(), "4.3215");
  EXPECT_EQ(vars[2].decimals, 4);

  ASSERT_EQ(vars[3].value.type(), ValueType::Date);
  EXPECT_EQ(vars[3].value.asDate(), *Date::fromYmd(2023, 10, 14));

  EXPECT_EQ(vars[4].name, "STP_ONLINE");
  EXPECT_EQ(vars[4].value, Value::logical(true));
  EXPECT_EQ(vars[5].value, Value::logical(false));

  ASSERT_EQ(vars[6].value.type(), ValueType::Date);
  EXPECT_TRUE(vars[6].value.asDate().isEmpty());

  ASSERT_EQ(vars[7].value.type(), ValueType::Text);
  EXPECT_EQ(vars[7].value.asText().size(), 300u);
  EXPECT_EQ(vars[7].value.asText()[1], '\xB9');

  EXPECT_EQ(vars[8].name, "STP_NR_ODB");
  EXPECT_EQ(vars[8].value, Value::text(""));
}

// What other programs read: short names and texts go out as classic records,
// texts over 255 bytes in the two-byte length form, type bytes with the high
// bit, and the file ends with 0x1A.
TEST(MemFileFormat, WriterUsesTheClassicLayoutWhereNameAndLengthAllow) {
  std::string longText(400, 'x');
  std::vector<MemVar> vars = {
      {"std_nip", Value::text("AB"), 0, 0},
      num("STD_IKP", "2", 10, 0),
      num("KRS_EUR", "4.3215", 10, 4),
      {"AKT_DAY", Value::date(*Date::fromYmd(2023, 10, 14)), 0, 0},
      {"RTC_MIN", Value::date(Date()), 0, 0},
      {"STP_ONLINE", Value::logical(true), 0, 0},
      {"LH_LOGO2", Value::text(longText), 0, 0},
  };
  std::string expected = textRecord("STD_NIP", 0xC3, "AB") + header("STD_IKP", 0xCE, 10, 0) + dbl(2.0) +
                         header("KRS_EUR", 0xCE, 10, 4) + dbl(4.3215) + header("AKT_DAY", 0xC4, 8, 0) +
                         dbl(2460232.0) + header("RTC_MIN", 0xC4, 8, 0) + dbl(0.0) +
                         header("STP_ONLINE", 0xCC, 1, 0) + std::string(1, '\1') +
                         textRecord("LH_LOGO2", 0xC3, longText) + kEnd;
  EXPECT_EQ(encodeOk(vars), expected);
}

TEST(MemFileFormat, EveryTypeLongNamesAndLongTextsRoundTrip) {
  std::string cp1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9C l\xB9 ja\x9F\xF1\r\nZ A P R A S Z A M Y";
  std::string paragraph;
  while (paragraph.size() < 1200) paragraph += cp1250 + " ";
  std::string embeddedNul("a\0b", 3);
  std::vector<MemVar> vars = {
      {"STD_KAS_INFO", Value::text(cp1250), 0, 0},
      {"NAL_TEKST1", Value::text(paragraph), 0, 0},
      {"BIG", Value::text(std::string(kMemMaxTextLength, 'q')), 0, 0},
      {"EMPTY", Value::text(""), 0, 0},
      {"NUL_INSIDE", Value::text(embeddedNul), 0, 0},
      // Three names that a 10-character cut would merge into one.
      {"STP_KNT_PRACZ", Value::text("234-0000"), 0, 0},
      {"STP_KNT_PRACW", Value::text("234-0001"), 0, 0},
      {"STP_KNT_PRACD", Value::text("234-0002"), 0, 0},
      {"A_NAME_OF_THE_LONGEST_KIND_" + std::string(kMemMaxNameLength - 27, 'X'), Value::logical(false), 0, 0},
      num("STD_IKP", "2", 10, 0),
      num("KWOTA", "-1234567.89", 12, 2),
      num("STP_NR_PRAC", "0", 10, 0),
      {"AKT_DAY", Value::date(*Date::fromYmd(2024, 2, 29)), 0, 0},
      {"OLD_DAY", Value::date(*Date::fromYmd(1899, 12, 30)), 0, 0},
      {"NO_DAY", Value::date(Date()), 0, 0},
      {"FLAG_T", Value::logical(true), 0, 0},
      {"FLAG_F", Value::logical(false), 0, 0},
  };
  std::vector<MemVar> back = decodeOk(encodeOk(vars));
  ASSERT_EQ(back.size(), vars.size());
  for (size_t i = 0; i < vars.size(); ++i) {
    SCOPED_TRACE(vars[i].name);
    EXPECT_EQ(back[i].name, vars[i].name);
    EXPECT_EQ(back[i].value, vars[i].value);
    EXPECT_EQ(back[i].width, vars[i].width);
    EXPECT_EQ(back[i].decimals, vars[i].decimals);
  }
}

// A number goes through a double in the file; it must come back as the same
// decimal text, not as the binary neighbour of it.
struct NumberCase {
  const char* text;
  int width;
  int decimals;
  const char* back;
};

class MemFileNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MemFileNumbers, ReadBackExactly) {
  const NumberCase& c = GetParam();
  std::vector<MemVar> back = decodeOk(encodeOk({num("N", c.text, c.width, c.decimals)}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value.asNumber().toString(), c.back);
  EXPECT_EQ(back[0].decimals, c.decimals);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemFileNumbers,
    ::testing::Values(NumberCase{"12.34", 10, 2, "12.34"}, NumberCase{"-0.01", 10, 2, "-0.01"},
                      NumberCase{"0.1", 5, 1, "0.1"}, NumberCase{"2.675", 10, 3, "2.675"},
                      NumberCase{"99999999.99", 11, 2, "99999999.99"},
                      NumberCase{"123456789012.34", 15, 2, "123456789012.34"},
                      NumberCase{"4.3215", 10, 4, "4.3215"}, NumberCase{"0", 10, 0, "0"},
                      // Shown with the declared decimals even when they are zeros.
                      NumberCase{"7", 10, 2, "7.00"},
                      // Digits beyond the declared decimals are the value, not noise.
                      NumberCase{"1.005", 10, 2, "1.005"}));

TEST(MemFileFormat, ValuesTheFileCannotHoldAreRefusedNotCut) {
  std::string out = "untouched";
  const std::vector<std::vector<MemVar>> bad = {
      {{"TOO_LONG", Value::text(std::string(kMemMaxTextLength + 1, 'x')), 0, 0}},
      {{"WHEN", Value::dateTime(DateTime()), 0, 0}},
      {{"NOTHING", Value(), 0, 0}},
      {{"1BAD", Value::logical(true), 0, 0}},
      {{"", Value::logical(true), 0, 0}},
      {num("WIDE", "1", 256, 0)},
  };
  for (const auto& vars : bad) {
    SCOPED_TRACE(vars[0].name);
    MemStatus st = encodeMem(vars, "x.mem", &out);
    EXPECT_EQ(st.error(), MemError::Invalid);
    EXPECT_NE(st.message().find("x.mem"), std::string::npos) << st.message();
    EXPECT_EQ(out, "untouched");
  }
}

// A file cut anywhere, even just before its end mark, is refused.
TEST(MemFileDamage, EveryTruncationIsRefused) {
  // Every record kind: the hand-built classic records, then a long name.
  std::string whole = handBuiltFile();
  whole.pop_back();
  whole += encodeOk({{"STP_KNT_PRACZ", Value::text(std::string(300, 'p')), 0, 0}});
  ASSERT_FALSE(decodeOk(whole).empty());
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<MemVar> out = {{"KEEP", Value::logical(true), 0, 0}};
    MemStatus st = decodeMem(std::string_view(whole).substr(0, n), "cut.mem", &out);
    ASSERT_EQ(st.error(), MemError::Damaged) << "prefix of " << n << " bytes";
    ASSERT_EQ(out.size(), 1u);
  }
}

TEST(MemFileDamage, BytesAfterTheEndMarkAreIgnored) {
  std::vector<MemVar> vars = decodeOk(textRecord("A", 0xC3, "x") + kEnd + "\x1A\0garbage");
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].value, Value::text("x"));
}
