// A sibling-like index laid out byte by byte from the published file
// description (not through the code under test): its tags were created in
// the order ORDERS, CLIENTS, BANK, so their headers lie in the file in that
// order, while the directory lists them alphabetically. Its leaves use
// other field widths than this program writes (4-byte entries, 24-bit
// record numbers, 5-bit counts), which the reader must take from each leaf.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/cdx/cdx_test_util.h"
#include "tests/cdx/sibling_layout.h"

using namespace cdxtest;

using namespace siblinglayout;

namespace {

std::string siblingFile() {
  // Page map: 0 directory header, 1024 directory leaf, 1536 ORDERS header,
  // 2560 its leaf, 3072 CLIENTS header, 4096 its leaf, 4608 BANK header,
  // 5632 its leaf.
  std::string f;
  f += header(1024, 10, 0xE0, "", "");
  f += leaf({{"BANK", 4608}, {"CLIENTS", 3072}, {"ORDERS", 1536}}, 10, ' ');
  f += header(2560, 12, 0x60, "str(kasa,2)+dtoc(data)", "");
  f += leaf({{" 12023.03.14", 2}, {" 32023.03.10", 1}, {" 32023.03.14", 3}, {" 32023.03.14", 5}}, 12, ' ');
  f += header(4096, 6, 0x69, "kod", "!deleted()");  // unique, with a FOR clause
  f += leaf({{"   101", 7}, {"  1010", 4000000}, {"  1011", 9}}, 6, ' ');
  std::string bankHeader = header(5632, 8, 0x60, "data", "");
  le16(bankHeader, 502, 1);  // descending
  f += bankHeader;
  std::string k1 = *encodeDouble(2460018), k2 = *encodeDouble(2460014);
  f += leaf({{k2, 1}, {k1, 3}}, 8, '\0');  // stored ascending, walked from the end
  return f;
}

}  // namespace

TEST(CdxForeign, TagNumbersFollowTheHeadersCreationOrder) {
  TempDir dir;
  std::string bytes = siblingFile();
  std::ofstream(dir / "s.cdx", std::ios::binary) << bytes;
  auto ix = openOnDisk(dir / "s.cdx", true);
  ASSERT_EQ(ix->tagCount(), 3);
  EXPECT_EQ(ix->tag(1)->name, "ORDERS");
  EXPECT_EQ(ix->tag(2)->name, "CLIENTS");
  EXPECT_EQ(ix->tag(3)->name, "BANK");
  EXPECT_EQ(ix->tag(1)->keyExpr, "str(kasa,2)+dtoc(data)");
  EXPECT_EQ(ix->tag(2)->forExpr, "!deleted()");
  EXPECT_TRUE(ix->tag(2)->unique);
  EXPECT_TRUE(ix->tag(3)->descending);
  EXPECT_FALSE(ix->tag(1)->descending);
  // The leaves' own widths: a record number above 16 bits and counts of 5 bits.
  EXPECT_EQ(walk(*ix, 2), (Entries{{"   101", 7}, {"  1010", 4000000}, {"  1011", 9}}));
  Cursor c(*ix, 1);
  bool found = false;
  ASSERT_EQ(c.seek(" 32023.03.14", false, &found), Status::Ok);
  EXPECT_TRUE(found);
  EXPECT_EQ(c.recno(), 3u);
  ASSERT_EQ(ix->setKeyType(3, KeyType::Date), Status::Ok);
  EXPECT_EQ(walk(*ix, 3), (Entries{{*encodeDouble(2460018), 3}, {*encodeDouble(2460014), 1}}));
  for (int t = 1; t <= 3; ++t) {
    VerifyReport rep;
    EXPECT_EQ(ix->verify(t, 4000000, -1, &rep), Status::Ok) << t << ": " << rep.problem;
  }
  ix.reset();
  EXPECT_EQ(readAll(dir / "s.cdx"), bytes);  // opening and reading changed nothing
}

TEST(CdxForeign, ChangesToASiblingFileKeepItsOtherPagesAndStayReadable) {
  TempDir dir;
  std::string bytes = siblingFile();
  std::ofstream(dir / "s.cdx", std::ios::binary) << bytes;
  {
    auto ix = openOnDisk(dir / "s.cdx");
    ASSERT_EQ(ix->insert(1, " 22023.03.14", 6), Status::Ok);
    EXPECT_EQ(walk(*ix, 1), (Entries{{" 12023.03.14", 2}, {" 22023.03.14", 6}, {" 32023.03.10", 1},
                                     {" 32023.03.14", 3}, {" 32023.03.14", 5}}));
  }
  std::string after = readAll(dir / "s.cdx");
  ASSERT_EQ(after.size(), bytes.size());
  // Only tag 1's leaf, the first page of its header (root and update
  // counter) and the first page of the directory header (the file's change
  // counter) changed; the rest of the headers is kept byte for byte.
  for (size_t p = 0; p < bytes.size(); p += 512) {
    bool same = bytes.compare(p, 512, after, p, 512) == 0;
    EXPECT_EQ(same, p != 0 && p != 1536 && p != 2560) << "page at " << p;
  }
  EXPECT_EQ(after.compare(12, 500, bytes, 12, 500), 0);
  EXPECT_EQ(after.compare(1536 + 12, 500, bytes, 1536 + 12, 500), 0);
  auto ix = openOnDisk(dir / "s.cdx", true);
  EXPECT_EQ(walk(*ix, 1).size(), 5u);
}

namespace {

// A two-level tag whose first interior key lies above its child's last key
// (as a writer that does not tighten keys on removal leaves it).
std::string looseFile(const std::string& firstSeparator) {
  std::string f;
  f += header(1024, 10, 0xE0, "", "");
  f += leaf({{"T", 1536}}, 10, ' ');
  f += header(2560, 3, 0x60, "k", "");
  std::string root(512, '\0');
  le16(root, 0, 1);
  le16(root, 2, 2);
  le32(root, 4, 0xFFFFFFFF);
  le32(root, 8, 0xFFFFFFFF);
  root.replace(12, 3, firstSeparator);
  be32(root, 15, 2);
  be32(root, 19, 3072);
  root.replace(23, 3, "FFF");
  be32(root, 26, 4);
  be32(root, 30, 3584);
  f += root;
  std::string l1 = leaf({{"AAA", 1}, {"BBB", 2}}, 3, ' ');
  std::string l2 = leaf({{"DDD", 3}, {"FFF", 4}}, 3, ' ');
  le16(l1, 0, 2);  // leaves below a root
  le16(l2, 0, 2);
  le32(l1, 8, 3584);
  le32(l2, 4, 3072);
  f += l1;
  f += l2;
  return f;
}

}  // namespace

TEST(CdxForeign, InteriorKeysAboveTheirChildStillGuideSearches) {
  TempDir dir;
  std::ofstream(dir / "loose.cdx", std::ios::binary) << looseFile("CZZ");
  auto ix = openOnDisk(dir / "loose.cdx");
  VerifyReport rep;
  EXPECT_EQ(ix->verify(1, 10, 4, &rep), Status::Ok) << rep.problem;
  Cursor c(*ix, 1);
  bool found = false;
  ASSERT_EQ(c.seek("C", true, &found), Status::Ok);
  EXPECT_FALSE(found);
  EXPECT_EQ(c.key(), "DDD");
  ASSERT_EQ(c.seek("BBB", false, &found), Status::Ok);
  EXPECT_TRUE(found);
  ASSERT_EQ(ix->insert(1, "CAA", 5), Status::Ok);
  EXPECT_EQ(walk(*ix, 1), (Entries{{"AAA", 1}, {"BBB", 2}, {"CAA", 5}, {"DDD", 3}, {"FFF", 4}}));
  EXPECT_EQ(ix->verify(1, 10, 5, &rep), Status::Ok) << rep.problem;
  // A key below its child's last entry misguides searches: damaged.
  std::ofstream(dir / "bad.cdx", std::ios::binary) << looseFile("AZZ");
  auto bad = openOnDisk(dir / "bad.cdx");
  EXPECT_EQ(bad->verify(1, 10, 4, &rep), Status::Damaged);
  EXPECT_NE(rep.problem.find("past its parent"), std::string::npos) << rep.problem;
}
