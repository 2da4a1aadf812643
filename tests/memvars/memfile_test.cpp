// The byte format: files laid out by hand from the published description are
// read to the expected values, what this code writes is that same layout
// wherever names and texts allow it, every value survives a round trip, and
// damaged files are refused.

#include "platform/memvars/memfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/cp1250.h"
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

// What other programs read: plain type letters, the code-page mark, texts
// over 255 bytes with their high length byte in 17, names over 10
// characters in the long-name form, and 0x1A at the end.
TEST(MemFileFormat, WriterUsesTheFamilysLayout) {
  std::string longText(400, 'x');
  std::vector<MemVar> vars = {
      {"std_nip", Value::text("AB"), 0, 0},
      num("STD_IKP", "2", 10, 0),
      num("KRS_EUR", "4.3215", 10, 4),
      {"AKT_DAY", Value::date(*Date::fromYmd(2023, 10, 14)), 0, 0},
      {"RTC_MIN", Value::date(Date()), 0, 0},
      {"STP_ONLINE", Value::logical(true), 0, 0},
      {"LH_LOGO2", Value::text(longText), 0, 0},
      {"STP_KNT_PRACZ", Value::text("234"), 0, 0},
      {"FISK_D_NAME", num("X", "6", 10, 0).value, 10, 0},
      {"STAMP", Value::dateTime(*DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 12, 0, 0)), 0, 0},
  };
  const std::string expected =
      marked(header("STD_NIP", 'C', 3, 0)) + "AB" + std::string(1, '\0') + marked(header("STD_IKP", 'N', 10, 0)) +
      dbl(2.0) + marked(header("KRS_EUR", 'N', 10, 4)) + dbl(4.3215) + marked(header("AKT_DAY", 'D', 8, 0)) +
      dbl(2460232.0) + marked(header("RTC_MIN", 'D', 8, 0)) + dbl(0.0) + marked(header("STP_ONLINE", 'L', 1, 0)) +
      std::string(1, '\1') + marked(header("LH_LOGO2", 'C', 401 & 0xFF, 401 >> 8)) + longText +
      std::string(1, '\0') + marked(longHeader("STP_KNT_PRACZ", 'C', 4, 0).substr(0, 32)) +
      longHeader("STP_KNT_PRACZ", 'C', 4, 0).substr(32) + "234" + std::string(1, '\0') +
      marked(longHeader("FISK_D_NAME", 'N', 10, 0).substr(0, 32)) + longHeader("FISK_D_NAME", 'N', 10, 0).substr(32) +
      dbl(6.0) + marked(header("STAMP", 'T', 8, 0)) + dbl(2460018.5) + kEnd;
  EXPECT_EQ(encodeOk(vars), expected);
}

// A file as a family program writes it, laid out byte by byte: long names in
// their lower-case form, a date-time, a long text, an array, a type nobody
// describes, texts over 255 bytes with the high length byte in either place,
// a record of this program's earlier long-name form, and a number beyond the
// program's digits.
TEST(MemFileFormat, FamilyFileWithLongNamesArraysAndOtherTypesReads) {
  std::string text300;
  for (int i = 0; i < 300; ++i) text300.push_back(static_cast<char>('a' + i % 26));
  const size_t len = text300.size() + 1;  // 301 = 0x012D
  std::string f;
  f += longHeader("STP_KNT_PRACZ", 'C', 9, 0) + "234-000" + std::string(1, '\0') + std::string(1, '\0');
  f += longHeader("FISK_D_NAME", 'C', len & 0xFF, len >> 8) + text300 + std::string(1, '\0');
  std::string high15 = header("LH_LOGO1", 'C', len & 0xFF, 0);
  high15[15] = static_cast<char>(len >> 8);
  f += high15 + text300 + std::string(1, '\0');
  f += header("STAMP", 'T', 8, 0) + dbl(2460018.5 + 5.0 / 86400.0);  // 2023-03-14 12:00:05
  f += header("NOTE", 'H', 6, 0) + "hello" + std::string(1, '\0');
  f += header("TAB", 'A', 0, 0) + std::string("\x02\x00\x00\x00", 4) + header("TAB", 'C', 2, 0) + "x" +
       std::string(1, '\0') + header("TAB", 'N', 10, 2) + dbl(1.5);
  f += longHeader("STP_TABLICA", 'A', 0, 0) + std::string("\x01\x00\x02\x00", 4) + header("", 'L', 1, 0) + "\1" +
       header("", 'D', 8, 0) + dbl(0.0);
  f += header("ODD", 'Q', 3, 0) + "abc";
  std::string ours(32, '\0');
  ours[11] = static_cast<char>(0xC3);
  ours[16] = 3;
  f += ours + std::string("\x0D\x00", 2) + "STP_KNT_PRACW" + "ab" + std::string(1, '\0');
  f += header("NO_LIMIT", 'N', 20, 0) + dbl(1e300);
  f += header("BELOW", 'N', 20, 2) + dbl(-1e300);
  f += header("STD_NIP", 0xC3, 4, 0) + "123" + std::string(1, '\0');
  f += kEnd;

  std::vector<MemVar> vars;
  std::vector<MemSkipped> skipped;
  MemStatus st = decodeMem(f, "STP.MEM", &vars, &skipped);
  ASSERT_TRUE(st.ok()) << st.message();
  ASSERT_EQ(vars.size(), 9u);
  EXPECT_EQ(vars[0].name, "STP_KNT_PRACZ");
  EXPECT_EQ(vars[0].value, Value::text(std::string("234-000\0", 8)));
  EXPECT_EQ(vars[1].name, "FISK_D_NAME");
  EXPECT_EQ(vars[1].value, Value::text(text300));
  EXPECT_EQ(vars[2].name, "LH_LOGO1");
  EXPECT_EQ(vars[2].value, Value::text(text300));
  EXPECT_EQ(vars[3].name, "STAMP");
  EXPECT_EQ(vars[3].value, Value::dateTime(*DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 12, 0, 5)));
  EXPECT_EQ(vars[4].value, Value::text("hello"));
  EXPECT_EQ(vars[5].name, "STP_KNT_PRACW");
  EXPECT_EQ(vars[5].value, Value::text("ab"));
  EXPECT_EQ(vars[6].name, "NO_LIMIT");
  ASSERT_EQ(vars[6].value.type(), ValueType::Number);
  EXPECT_GT(vars[6].value.asNumber(), dec("99999999999999999999999999999999999998"));
  EXPECT_LT(vars[7].value.asNumber(), dec("-99999999999999999999999999999999999998"));
  EXPECT_EQ(vars[8].value, Value::text("123"));
  const std::vector<MemSkipped> expectSkipped = {{"TAB", 'A'}, {"STP_TABLICA", 'a'}, {"ODD", 'Q'}};
  EXPECT_EQ(skipped, expectSkipped);
}

// The high length byte in the other place, where both readings look
// plausible from the header alone: the one that lands on the next record
// wins.
TEST(MemFileFormat, AmbiguousTextLengthIsDecidedByWhereTheTextEnds) {
  std::string text(0x0105 - 1, 't');
  std::string h = header("A", 'C', 0x05, 0x01);  // 0x0105 read with byte 17
  h[15] = 0x02;                                   // 0x0205 read with byte 15
  std::vector<MemVar> vars = decodeOk(h + text + std::string(1, '\0') + header("B", 'L', 1, 0) + "\1" + kEnd);
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].value.asText().size(), text.size());
  EXPECT_EQ(vars[1].value, Value::logical(true));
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

// Records that cannot be stepped over refuse the whole file: an unknown
// type whose length does not land on a record, an array short of elements,
// an array inside an array.
TEST(MemFileDamage, RecordsThatCannotBeSteppedOverRefuseTheFile) {
  const std::vector<std::string> bad = {
      header("ODD", 'Q', 7, 0) + "abc" + kEnd,
      header("TAB", 'A', 0, 0) + std::string("\x03\x00\x00\x00", 4) + header("TAB", 'L', 1, 0) + "\1" + kEnd,
      header("TAB", 'A', 0, 0) + std::string("\x01\x00\x00\x00", 4) + header("TAB", 'A', 0, 0) +
          std::string("\x00\x00\x00\x00", 4) + kEnd,
  };
  for (const std::string& f : bad) {
    std::vector<MemVar> out = {{"KEEP", Value::logical(true), 0, 0}};
    std::vector<MemSkipped> skipped = {{"KEEP", 'C'}};
    MemStatus st = decodeMem(f, "bad.mem", &out, &skipped);
    EXPECT_EQ(st.error(), MemError::Damaged);
    EXPECT_NE(st.message().find("uszkodzony"), std::string::npos) << st.message();
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(skipped.size(), 1u);
  }
}

// A file cut anywhere, even just before its end mark, is refused.
TEST(MemFileDamage, EveryTruncationIsRefused) {
  // Every record kind: the hand-built classic records, then a long name.
  std::string whole = handBuiltFile();
  whole.pop_back();
  whole += header("TAB", 'A', 0, 0) + std::string("\x01\x00\x00\x00", 4) + header("TAB", 'L', 1, 0) + "\1";
  whole += encodeOk({{"STP_KNT_PRACZ", Value::text(std::string(300, 'p')), 0, 0},
                     {"STAMP", Value::dateTime(*DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 1, 2, 3)), 0, 0}});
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

// What reaches the user at start-up when a settings file fails is Polish,
// and names the file.
TEST(MemFileMessages, EveryFailureSpeaksPolish) {
  TempDir dir;
  std::vector<MemVar> out;
  std::string bytes;
  std::vector<std::string> messages;
  messages.push_back(readMemFile(dir / "NONE.MEM", &out).message());
  writeAll(dir / "BAD.MEM", "garbage");
  messages.push_back(readMemFile(dir / "BAD.MEM", &out).message());
  fs::create_directory(dir / "FOLDER.MEM");
  messages.push_back(readMemFile(dir / "FOLDER.MEM", &out).message());
  messages.push_back(encodeMem({{"1BAD", Value::logical(true), 0, 0}}, "X.MEM", &bytes).message());
  messages.push_back(writeMemFile(dir / "no" / "such" / "X.MEM", {{"A", Value::logical(true), 0, 0}}).message());
  for (const std::string& m : messages) {
    SCOPED_TRACE(m);
    const std::string utf8 = cp1250::toUtf8(m);
    EXPECT_NE(utf8.find("zmiennych"), std::string::npos);
    for (const char* english : {"file", "cannot", "damaged", "does not", "variable", "No such", "Is a directory"})
      EXPECT_EQ(utf8.find(english), std::string::npos) << english;
  }
}
