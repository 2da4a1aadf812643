// The pure codecs: field types the program does not use are read, given
// their proper blanks and carried through copies untouched; headers round
// trip; the memo block reader refuses blocks outside the file.

#include <cstring>

#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class FormatTest : public TablesTest {
 protected:
  std::vector<FieldSpec> siblingFields() const {
    return {{"I", 'I', 4, 0},          {"Y", 'Y', 8, 0},         {"B", 'B', 8, 3},
            {"L", 'L', 1, 0},          {"F", 'F', 10, 2},        {"V", 'V', 10, 0},
            {"Q", 'Q', 6, 0},          {"NUL", 'N', 5, 1, kFieldNullable},
            {"G", 'G', 4, 0},          {"W", 'W', 4, 0},         {"CB", 'C', 4, 0, kFieldBinary}};
  }
};

TEST_F(FormatTest, EveryTypeRoundTripsAndHasItsBlank) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("SIB.DBF"), siblingFields(), {}, &t));
  EXPECT_EQ(t->header().fileType, 0x32);  // V, Q and W need it
  ASSERT_GE(t->header().nullFlagsField, 0);
  ASSERT_TRUE(t->appendBlank());  // row 1: blanks
  ASSERT_TRUE(t->appendBlank());  // row 2: values
  ASSERT_TRUE(t->replaceRow({{0, num("-123456")},
                             {1, num("12.3456")},
                             {2, num("0.125")},
                             {3, Value::logical(true)},
                             {4, num("-12.50")},
                             {5, txt("krótko")},
                             {6, txt(std::string("\x00\x01\x02", 3))},
                             {7, Value()},
                             {8, txt("ole")},
                             {9, txt(std::string("\x00\xFF", 2))},
                             {10, txt("\xB9\xB9")}}));
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("SIB.DBF"), {}, &t));
  EXPECT_EQ(t->fieldCount(), 11);  // _NullFlags stays hidden
  EXPECT_EQ(t->value("I"), num("0"));
  EXPECT_EQ(t->value("L"), Value::logical(false));
  EXPECT_EQ(t->value("V").asText(), "");
  EXPECT_EQ(t->value("NUL"), num("0"));  // blank is empty, not null
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("I"), num("-123456"));
  EXPECT_EQ(t->value("Y").asNumber().toString(), "12.3456");
  EXPECT_EQ(t->value("B"), num("0.125"));
  EXPECT_EQ(t->value("L"), Value::logical(true));
  EXPECT_EQ(t->value("F"), num("-12.5"));
  EXPECT_EQ(t->value("V").asText(), "krótko");
  EXPECT_EQ(t->value("Q").asText(), std::string("\x00\x01\x02", 3));
  EXPECT_TRUE(t->value("NUL").isNull());
  EXPECT_EQ(t->value("G").asText(), "ole");
  EXPECT_EQ(t->value("W").asText(), std::string("\x00\xFF", 2));
  EXPECT_EQ(t->value("CB").asText(), "\xB9\xB9  ");

  // A copy keeps every field as it was.
  ASSERT_TRUE(copyToTable(*t, path("COPY.DBF")));
  std::unique_ptr<Table> c;
  ASSERT_TRUE(Table::open(path("COPY.DBF"), {}, &c));
  ASSERT_TRUE(c->goTo(2));
  ASSERT_TRUE(t->goTo(2));  // the copy left the source at its end
  for (int i = 0; i < t->fieldCount(); ++i) EXPECT_EQ(c->value(i), t->value(i)) << t->field(i).name;
  for (int i = 0; i < t->fieldCount(); ++i)
    if (!t->field(i).isMemo()) {
      auto a = t->row().rawField(i), b = c->row().rawField(i);
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << t->field(i).name;
    }
}

TEST_F(FormatTest, HeaderEncodesAndDecodesToTheSameFacts) {
  DbfHeader h;
  ASSERT_EQ(makeHeader(journalFields(), kMark852, kFlagStructuralIndex, &h), FormatError::None);
  h.backlink = "zoru.dbc";
  h.recordCount = 7;
  h.updYear = 2023;
  h.updMonth = 3;
  h.updDay = 14;
  auto b = encodeHeader(h);
  ASSERT_EQ(b.size(), h.headerLength);
  EXPECT_EQ(b[0], 0x30);
  EXPECT_EQ(b[1], 123);  // year - 1900
  EXPECT_EQ(b[28], kFlagStructuralIndex | kFlagMemo);
  EXPECT_EQ(b[32 + 32 * 6], 0x0D);
  EXPECT_EQ(h.headerLength, 32 + 32 * 6 + 1 + 263);
  DbfHeader d;
  ASSERT_EQ(decodeHeader(b, &d), FormatError::None);
  EXPECT_EQ(d.recordCount, 7u);
  EXPECT_EQ(d.backlink, "zoru.dbc");
  EXPECT_EQ(d.codePage(), CodePage::Cp852);
  EXPECT_EQ(d.updYear, 2023);
  ASSERT_EQ(d.fields.size(), 6u);
  EXPECT_EQ(d.fields[2].offset, 23u);
  EXPECT_EQ(findField(d, "kwota"), 2);
}

TEST_F(FormatTest, FieldDefinitionsThatCannotBeStoredAreRefused) {
  const std::vector<std::vector<FieldSpec>> bad = {
      {{"TOOLONGNAME1", 'C', 5, 0}}, {{"A", 'C', 0, 0}},     {{"A", 'C', 255, 0}}, {{"A", 'N', 21, 0}},
      {{"A", 'N', 5, 4}},            {{"A", 'X', 5, 0}},     {{"A", 'C', 1, 0}, {"a", 'C', 1, 0}},
      {{"A-B", 'C', 1, 0}},          {}};
  for (const auto& f : bad) {
    DbfHeader h;
    EXPECT_EQ(makeHeader(f, kMark1250, 0, &h), FormatError::BadFieldSpec) << (f.empty() ? "" : f[0].name);
  }
  std::unique_ptr<Table> t;
  EXPECT_EQ(Table::create(path("BAD.DBF"), bad[0], {}, &t).number(), 9);
}

TEST_F(FormatTest, NumbersAreExactDecimalsAndBlanksReadZero) {
  DbfHeader h;
  ASSERT_EQ(makeHeader({{"N", 'N', 17, 2}}, kMark1250, 0, &h), FormatError::None);
  std::vector<uint8_t> rec(h.recordLength);
  blankRecord(h, rec);
  EXPECT_EQ(decodeField(h, 0, rec, CodePage::Win1250), Value::number(Decimal::fromParts(0, 2)));
  ASSERT_EQ(encodeField(h, 0, num("99999999999999.99"), CodePage::Win1250, rec), EncodeResult::Ok);
  EXPECT_EQ(std::string(rec.begin() + 1, rec.end()), "99999999999999.99");
  EXPECT_EQ(decodeField(h, 0, rec, CodePage::Win1250).asNumber().toString(), "99999999999999.99");
  auto before = rec;
  EXPECT_EQ(encodeField(h, 0, num("100000000000000"), CodePage::Win1250, rec), EncodeResult::TooWide);
  EXPECT_EQ(encodeField(h, 0, txt("1"), CodePage::Win1250, rec), EncodeResult::TypeMismatch);
  EXPECT_EQ(encodeField(h, 0, Value(), CodePage::Win1250, rec), EncodeResult::NullNotAllowed);
  EXPECT_EQ(rec, before);
  ASSERT_EQ(encodeField(h, 0, num("0.005"), CodePage::Win1250, rec), EncodeResult::Ok);  // rounds half up
  EXPECT_EQ(decodeField(h, 0, rec, CodePage::Win1250), num("0.01"));
}

TEST_F(FormatTest, MemoBlocksOutsideTheFileAreRefused) {
  FptHeader h;
  h.blockSize = 64;
  h.nextFree = 10;
  auto hb = encodeFptHeader(h);
  FptHeader d;
  ASSERT_EQ(decodeFptHeader(hb, &d), FptError::None);
  EXPECT_EQ(d.blockSize, 64u);
  EXPECT_EQ(d.nextFree, 10u);
  std::string text = "abc";
  auto blk = encodeBlock(kMemoTypeText, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), 3), 64);
  ASSERT_EQ(blk.size(), 64u);
  uint64_t fileSize = 512 + 64;
  uint32_t type = 0, len = 0;
  EXPECT_EQ(checkBlock(d, 8, fileSize, blk, &type, &len), FptError::None);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(checkBlock(d, 7, fileSize, blk, &type, &len), FptError::BlockOutside);  // inside the header
  EXPECT_EQ(checkBlock(d, 9, fileSize, blk, &type, &len), FptError::BlockOutside);
  blk[7] = 200;  // length running past the end
  EXPECT_EQ(checkBlock(d, 8, fileSize, blk, &type, &len), FptError::LengthOutside);
  hb[6] = hb[7] = 0;
  EXPECT_EQ(decodeFptHeader(hb, &d), FptError::BadBlockSize);
  EXPECT_EQ(decodeFptHeader(std::span<const uint8_t>(hb.data(), 100), &d), FptError::TooShort);
}

TEST_F(FormatTest, CodePagesTranslateThePolishLettersBothWays) {
  const std::string win = w("ęĘóÓąĄśŚłŁżŻźŹćĆńŃ");
  const unsigned char maz[] = {145, 144, 162, 163, 134, 143, 158, 152, 146, 156, 167, 161, 166, 160, 141, 149, 164, 165};
  std::string m = fromWin1250(CodePage::Mazovia, win);
  EXPECT_EQ(0, std::memcmp(m.data(), maz, 18));
  EXPECT_EQ(toWin1250(CodePage::Mazovia, m), win);
  EXPECT_EQ(toWin1250(CodePage::Cp852, fromWin1250(CodePage::Cp852, win)), win);
  EXPECT_EQ(fromWin1250(CodePage::Win1250, win), win);
  const std::pair<uint8_t, CodePage> marks[] = {
      {0, CodePage::Win1250},    {0xC8, CodePage::Win1250}, {0x64, CodePage::Cp852},   {0x1F, CodePage::Cp852},
      {0x22, CodePage::Cp852},   {0x23, CodePage::Cp852},   {0x40, CodePage::Cp852},   {0x69, CodePage::Mazovia},
      {0x03, CodePage::Other},   {0x57, CodePage::Other},   {0x65, CodePage::Other}};
  for (auto [mark, cp] : marks) EXPECT_EQ(codePageOfMark(mark), cp) << int(mark);
}

}  // namespace
}  // namespace till::tables::test
