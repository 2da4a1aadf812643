// The page codec: leaves and interior nodes survive a round trip, the
// packed fields follow the leaf's own widths, and damaged pages are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/tables/cdx_page.h"

using namespace till::cdx;

namespace {

Node leafOf(const std::vector<std::pair<std::string, uint32_t>>& entries, int kl) {
  Node n;
  n.leaf = true;
  for (auto& [k, r] : entries) {
    std::string key = k;
    key.resize(kl, ' ');
    n.keys.insert(n.keys.end(), key.begin(), key.end());
    n.recnos.push_back(r);
  }
  return n;
}

}  // namespace

TEST(CdxPage, LeafRoundTripKeepsKeysAndRecordNumbers) {
  struct Case {
    int keyLength;
    uint32_t maxRecno;
  } cases[] = {{1, 5}, {10, 70000}, {12, 16'000'000}, {40, 4'000'000'000u}, {240, 3}};
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, uint32_t>> entries = {
        {"", 1}, {"A", c.maxRecno}, {"AB", 7}, {"ABC", 2}, {"ABC", 3}, {"B", 9}, {std::string(c.keyLength, 'z'), 4}};
    Node n = leafOf(entries, c.keyLength);
    while (n.count() > 1 && !nodeFits(n, c.keyLength, ' ')) {
      n.keys.resize(n.keys.size() - c.keyLength);
      n.recnos.pop_back();
    }
    uint8_t page[kPageSize];
    ASSERT_TRUE(encodeNode(n, true, c.keyLength, ' ', page)) << c.keyLength;
    Node back;
    bool root = false;
    ASSERT_EQ(decodeNode(page, c.keyLength, ' ', back, &root), Status::Ok) << c.keyLength;
    EXPECT_TRUE(root);
    EXPECT_TRUE(back.leaf);
    EXPECT_EQ(back.keys, n.keys) << c.keyLength;
    EXPECT_EQ(back.recnos, n.recnos) << c.keyLength;
    // The stored widths hold the largest record number of this leaf.
    int recBits = page[20];
    uint32_t mask = getLe32(page + 14);
    uint32_t maxInLeaf = 0;
    for (auto r : n.recnos) maxInLeaf = std::max(maxInLeaf, r);
    EXPECT_EQ(maxInLeaf & mask, maxInLeaf);
    EXPECT_GE(page[23] * 8, recBits + page[21] + page[22]);
  }
}

TEST(CdxPage, LeafCompressesSharedPrefixesAndTrailingPad) {
  // Three keys of 10: "ABCD" (6 pad), "ABCE" (shares 3), "ABCE" again.
  Node n = leafOf({{"ABCD", 1}, {"ABCE", 2}, {"ABCE", 3}}, 10);
  uint8_t page[kPageSize];
  ASSERT_TRUE(encodeNode(n, false, 10, ' ', page));
  EXPECT_EQ(getLe16(page), 2);  // leaf, not root
  // Entry bytes 3: 16 record bits, 4 + 4 count bits.
  EXPECT_EQ(page[20], 16);
  EXPECT_EQ(page[21], 4);
  EXPECT_EQ(page[22], 4);
  EXPECT_EQ(page[23], 3);
  // Stored key bytes: "ABCD", "E", nothing.
  EXPECT_EQ(getLe16(page + 12), kLeafSpace - 9 - 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page) + kPageSize - 5, 5), "EABCD");
  uint32_t second = page[27] | page[28] << 8 | page[29] << 16;
  EXPECT_EQ(second & 0xFFFF, 2u);
  EXPECT_EQ((second >> 16) & 0xF, 3u);  // duplicates
  EXPECT_EQ((second >> 20) & 0xF, 6u);  // trailing
}

TEST(CdxPage, BinaryKeysDropTrailingZeroBytes) {
  Node n;
  std::string k("\xBF\xF0\0\0\0\0\0\0", 8);
  n.keys.assign(k.begin(), k.end());
  n.recnos.push_back(1);
  uint8_t page[kPageSize];
  ASSERT_TRUE(encodeNode(n, true, 8, 0, page));
  EXPECT_EQ(getLe16(page + 12), kLeafSpace - 3 - 2);
  Node back;
  ASSERT_EQ(decodeNode(page, 8, 0, back, nullptr), Status::Ok);
  EXPECT_EQ(std::string(back.keys.begin(), back.keys.end()), k);
}

TEST(CdxPage, InteriorRoundTripUsesBigEndianNumbers) {
  Node n;
  n.leaf = false;
  for (uint32_t i = 0; i < 3; ++i) {
    std::string k = "KEY" + std::to_string(i);
    k.resize(6, ' ');
    n.keys.insert(n.keys.end(), k.begin(), k.end());
    n.recnos.push_back(100 + i);
    n.children.push_back(1024 + 512 * i);
  }
  uint8_t page[kPageSize];
  ASSERT_TRUE(encodeNode(n, false, 6, ' ', page));
  EXPECT_EQ(getBe32(page + 12 + 6), 100u);
  EXPECT_EQ(getBe32(page + 12 + 10), 1024u);
  Node back;
  ASSERT_EQ(decodeNode(page, 6, ' ', back, nullptr), Status::Ok);
  EXPECT_FALSE(back.leaf);
  EXPECT_EQ(back.keys, n.keys);
  EXPECT_EQ(back.recnos, n.recnos);
  EXPECT_EQ(back.children, n.children);
  n.keys.resize(n.keys.size() + 6 * 60);
  n.recnos.resize(63);
  n.children.resize(63, 512);
  EXPECT_FALSE(encodeNode(n, false, 6, ' ', page));  // 500 / 14 = 35 entries at most
}

TEST(CdxPage, DamagedPagesAreRefused) {
  Node n = leafOf({{"ALPHA", 1}, {"ALPINE", 2}, {"BETA", 3}}, 10);
  uint8_t good[kPageSize];
  ASSERT_TRUE(encodeNode(n, true, 10, ' ', good));
  struct Case {
    const char* what;
    void (*spoil)(uint8_t*);
  } cases[] = {
      {"attributes", [](uint8_t* p) { p[0] = 7; }},
      {"key count over the page", [](uint8_t* p) { putLe16(p + 2, 200); }},
      {"entry size zero", [](uint8_t* p) { p[23] = 0; }},
      {"widths over the entry", [](uint8_t* p) { p[20] = 30; }},
      {"record bits over 32", [](uint8_t* p) { p[20] = 40; p[23] = 8; }},
      {"duplicates on the first key", [](uint8_t* p) { p[24 + 2] |= 0x01; }},
      {"counts over the key length", [](uint8_t* p) { p[24 + 3 + 2] = 0xFF; }},
  };
  for (const Case& c : cases) {
    uint8_t page[kPageSize];
    std::memcpy(page, good, kPageSize);
    c.spoil(page);
    Node out;
    out.recnos = {42};
    EXPECT_EQ(decodeNode(page, 10, ' ', out, nullptr), Status::Damaged) << c.what;
    EXPECT_EQ(std::vector<uint32_t>(out.recnos.begin(), out.recnos.end()), std::vector<uint32_t>{42}) << c.what << ": output changed";
  }
  Node interior;
  interior.leaf = false;
  interior.keys.assign(10, 'A');
  interior.recnos = {1};
  interior.children = {1024};
  ASSERT_TRUE(encodeNode(interior, true, 10, ' ', good));
  uint8_t page[kPageSize];
  std::memcpy(page, good, kPageSize);
  putBe32(page + 12 + 10 + 4, 1000);  // child not on a page boundary
  Node out;
  EXPECT_EQ(decodeNode(page, 10, ' ', out, nullptr), Status::Damaged);
  putLe16(good + 2, 0);  // interior without entries
  EXPECT_EQ(decodeNode(good, 10, ' ', out, nullptr), Status::Damaged);
}

TEST(CdxPage, RandomBytesNeverDecodeOutsideThePage) {
  std::mt19937 rng(7);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    uint8_t page[kPageSize];
    for (auto& b : page) b = static_cast<uint8_t>(rng());
    page[0] = static_cast<uint8_t>(rng() % 4);
    page[1] = 0;
    page[2] = static_cast<uint8_t>(rng() % 40);
    page[3] = 0;
    Node out;
    int kl = 1 + static_cast<int>(rng() % 240);
    if (decodeNode(page, kl, ' ', out, nullptr) == Status::Ok) {
      ++accepted;
      EXPECT_EQ(out.keys.size(), out.count() * kl);
    }
  }
  SUCCEED() << accepted << " random pages decoded";
}

TEST(CdxPage, TagHeaderKeepsExpressionsAndFlags) {
  TagHeader h;
  h.root = 2048;
  h.keyLength = 12;
  h.options = kOptCompact | kOptCompound | kOptFor | kOptUnique;
  h.descending = true;
  h.keyExpr = "str(kasa,2)+dtoc(data)";
  h.forExpr = "!deleted()";
  uint8_t b[kHeaderSize];
  ASSERT_TRUE(encodeTagHeader(h, b));
  EXPECT_EQ(getLe16(b + 510), h.keyExpr.size() + 1);
  EXPECT_EQ(getLe16(b + 506), h.forExpr.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 512), h.keyExpr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 512 + h.keyExpr.size() + 1), h.forExpr);
  TagHeader back;
  ASSERT_EQ(decodeTagHeader(b, back), Status::Ok);
  EXPECT_EQ(back.root, 2048u);
  EXPECT_EQ(back.keyLength, 12);
  EXPECT_EQ(back.options, h.options);
  EXPECT_TRUE(back.descending);
  EXPECT_EQ(back.keyExpr, h.keyExpr);
  EXPECT_EQ(back.forExpr, h.forExpr);
  putLe16(b + 12, 0);
  EXPECT_EQ(decodeTagHeader(b, back), Status::Damaged);
  putLe16(b + 12, 12);
  putLe16(b + 510, 600);
  EXPECT_EQ(decodeTagHeader(b, back), Status::Damaged);
  h.keyExpr = std::string(600, 'x');
  EXPECT_FALSE(encodeTagHeader(h, b));
}
