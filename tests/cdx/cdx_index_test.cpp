// The index object: building, maintaining, seeking and walking tags, tag
// numbers, and steps that fail without effect.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "tests/cdx/cdx_test_util.h"

using namespace cdxtest;

namespace {

// The entries a tag walks: a fresh sort of its keys, from the end for a
// descending tag (stored ascending like any other).
Entries sorted(std::set<std::pair<std::string, uint32_t>> s, bool descending) {
  Entries v(s.begin(), s.end());
  if (descending) std::reverse(v.begin(), v.end());
  return v;
}

std::string randomKey(std::mt19937& rng, int len) {
  // Few distinct letters and varied lengths: many shared prefixes, many
  // equal keys and trailing blanks, which is what the compression works on.
  std::string k(1 + rng() % len, ' ');
  for (char& c : k) c = "AB C"[rng() % 4];
  k.resize(len, ' ');
  return k;
}

}  // namespace

// Random inserts and removes over tags of several shapes; after every batch
// each tag equals a fresh sort of what it should hold, and verify agrees.
TEST(CdxIndex, RandomChangesKeepEveryTagEqualToAFreshSort) {
  TempDir dir;
  auto ix = createOnDisk(dir / "t.cdx");
  struct Shape {
    const char* name;
    int keyLength;
    bool descending;
  } shapes[] = {{"SHORT", 3, false}, {"LONG", 40, false}, {"DESC", 12, true}, {"HUGE", 240, false}};
  std::vector<std::set<std::pair<std::string, uint32_t>>> model(4);
  std::mt19937 rng(12345);
  for (int s = 0; s < 4; ++s) {
    KeyList keys(shapes[s].keyLength);
    int initial = s == 3 ? 50 : 3000;  // several levels already
    for (int i = 1; i <= initial; ++i) {
      std::string k = randomKey(rng, shapes[s].keyLength);
      keys.add(k, i);
      model[s].insert({k, i});
    }
    TagDefinition def = charTag(shapes[s].name, "x", shapes[s].keyLength);
    def.descending = shapes[s].descending;
    int n = 0;
    ASSERT_EQ(ix->createTag(def, keys, &n), Status::Ok);
    ASSERT_EQ(n, s + 1);
  }
  uint32_t nextRec = 4000;
  for (int round = 0; round < 60; ++round) {
    std::vector<Change> batch;
    for (int s = 0; s < 4; ++s) {
      int ops = s == 3 ? 5 : 60;
      for (int j = 0; j < ops; ++j) {
        bool remove = !model[s].empty() && rng() % 100 < (round < 30 ? 35 : 65);
        if (remove) {
          auto it = model[s].begin();
          std::advance(it, rng() % model[s].size());
          batch.push_back({Change::Remove, s + 1, it->first, it->second});
          model[s].erase(it);
        } else {
          std::string k = randomKey(rng, shapes[s].keyLength);
          batch.push_back({Change::Insert, s + 1, k, ++nextRec});
          model[s].insert({k, nextRec});
        }
      }
    }
    std::vector<Status> outcomes;
    ASSERT_EQ(ix->apply(batch, &outcomes), Status::Ok);
    for (Status o : outcomes) ASSERT_EQ(o, Status::Ok);
    for (int s = 0; s < 4; ++s) {
      ASSERT_EQ(walk(*ix, s + 1), sorted(model[s], shapes[s].descending)) << shapes[s].name << " round " << round;
      VerifyReport rep;
      ASSERT_EQ(ix->verify(s + 1, nextRec, static_cast<int64_t>(model[s].size()), &rep), Status::Ok)
          << shapes[s].name << ": " << rep.problem;
    }
  }
  // Everything survives a reopen from the file.
  ix.reset();
  auto again = openOnDisk(dir / "t.cdx");
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(walk(*again, s + 1), sorted(model[s], shapes[s].descending));
    VerifyReport rep;
    EXPECT_EQ(again->verify(s + 1, nextRec, -1, &rep), Status::Ok) << rep.problem;
  }
  // Removing everything leaves empty, valid tags.
  std::vector<Change> all;
  for (int s = 0; s < 4; ++s)
    for (auto& [k, r] : model[s]) all.push_back({Change::Remove, s + 1, k, r});
  ASSERT_EQ(again->apply(all), Status::Ok);
  for (int s = 0; s < 4; ++s) {
    EXPECT_TRUE(walk(*again, s + 1).empty());
    VerifyReport rep;
    EXPECT_EQ(again->verify(s + 1, nextRec, 0, &rep), Status::Ok) << rep.problem;
  }
}

TEST(CdxIndex, AppendsInKeyOrderFillLeavesAndKeepOrder) {
  TempDir dir;
  auto ix = createOnDisk(dir / "a.cdx");
  KeyList none(8);
  int n = 0;
  TagDefinition def;
  def.name = "NUM";
  def.keyExpr = "n";
  def.type = KeyType::Numeric;
  ASSERT_EQ(ix->createTag(def, none, &n), Status::Ok);
  for (uint32_t r = 1; r <= 20000; ++r) ASSERT_EQ(ix->insert(n, *encodeDouble(r * 0.5), r), Status::Ok);
  Entries got = walk(*ix, n);
  ASSERT_EQ(got.size(), 20000u);
  for (uint32_t r = 1; r <= 20000; ++r) ASSERT_EQ(got[r - 1].second, r);
  VerifyReport rep;
  EXPECT_EQ(ix->verify(n, 20000, 20000, &rep), Status::Ok) << rep.problem;
  // Sequential appends leave full leaves behind: the file stays near the
  // size of a bulk build of the same keys.
  uint64_t appended = fs::file_size(dir / "a.cdx");
  auto other = createOnDisk(dir / "b.cdx");
  KeyList all(8);
  for (uint32_t r = 1; r <= 20000; ++r) all.add(*encodeDouble(r * 0.5), r);
  ASSERT_EQ(other->createTag(def, all, &n), Status::Ok);
  uint64_t built = fs::file_size(dir / "b.cdx");
  EXPECT_LT(appended, built * 11 / 10) << appended << " vs " << built;
}

TEST(CdxIndex, SeeksFindExactPrefixAndSoftPositions) {
  TempDir dir;
  auto ix = createOnDisk(dir / "s.cdx");
  KeyList keys(6);
  // Many rows so that seeks cross interior levels.
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "K%04d", i * 2);  // only even numbers
    keys.add(pad(buf, 6), static_cast<uint32_t>(i + 1));
  }
  keys.add(pad("K0100", 6), 9000);  // an equal key with a later record
  int asc = 0;
  ASSERT_EQ(ix->createTag(charTag("ASC", "k", 6), keys, &asc), Status::Ok);
  TagDefinition d = charTag("DSC", "k", 6);
  d.descending = true;
  int desc = 0;
  ASSERT_EQ(ix->createTag(d, keys, &desc), Status::Ok);

  struct Case {
    int tag;
    Direction dir;
    std::string key;
    bool soft;
    bool found;
    std::string lands;  // "" for eof
    uint32_t recno;
  } cases[] = {
      {asc, Direction::Forward, "K0100 ", false, true, "K0100 ", 51},     // first of equal keys
      {asc, Direction::Backward, "K0100 ", false, true, "K0100 ", 9000},  // from the end: the last
      {asc, Direction::Forward, "K01", false, true, "K0100 ", 51},        // a prefix
      {asc, Direction::Forward, "K0101", false, false, "", 0},            // a miss: eof
      {asc, Direction::Forward, "K0101", true, false, "K0102 ", 52},      // soft: the next key
      {asc, Direction::Backward, "K0101", true, false, "K0100 ", 9000},   // backward soft: the one before
      {asc, Direction::Forward, "Z", true, false, "", 0},                 // past the end
      {asc, Direction::Backward, "A", true, false, "", 0},                // before the start
      {asc, Direction::Backward, "Z", true, false, "K9998 ", 5000},
      {desc, Direction::Forward, "K0101", true, false, "K0100 ", 9000},   // descending: the smaller one
      {desc, Direction::Forward, "K01", false, true, "K0198 ", 100},      // first in descending order
      {desc, Direction::Backward, "K0101", true, false, "K0102 ", 52},
      {desc, Direction::Forward, "K0100", false, true, "K0100 ", 9000},   // equal keys from the end
  };
  for (const Case& c : cases) {
    Cursor cur(*ix, c.tag, c.dir);
    bool found = !c.found;
    ASSERT_EQ(cur.seek(c.key, c.soft, &found), Status::Ok);
    std::string what = c.key + (c.soft ? " soft" : "") + (c.dir == Direction::Backward ? " backward" : "") +
                       (c.tag == desc ? " desc" : "");
    EXPECT_EQ(found, c.found) << what;
    if (c.lands.empty()) {
      EXPECT_TRUE(cur.eof()) << what;
    } else {
      ASSERT_FALSE(cur.eof()) << what;
      EXPECT_EQ(cur.key(), c.lands) << what;
      EXPECT_EQ(cur.recno(), c.recno) << what;
    }
  }
  // A seek then a walk continues in the walk's direction.
  Cursor cur(*ix, asc, Direction::Backward);
  bool found = false;
  ASSERT_EQ(cur.seek("K0004", false, &found), Status::Ok);
  ASSERT_EQ(cur.next(), Status::Ok);
  EXPECT_EQ(cur.key(), "K0002 ");
  ASSERT_EQ(cur.next(), Status::Ok);
  EXPECT_EQ(cur.key(), "K0000 ");
  ASSERT_EQ(cur.next(), Status::Ok);
  EXPECT_TRUE(cur.eof());
  EXPECT_EQ(cur.seek("K000000", false, &found), Status::BadArgument);  // longer than the key
}

// The journal's tags: desk and date as text, currency and date.
TEST(CdxIndex, JournalKeyTextsFindTheirRows) {
  TempDir dir;
  auto ix = createOnDisk(dir / "j.cdx");
  struct Row {
    int desk;
    const char* date;
    const char* cur;
  } rows[] = {{3, "2023.03.10", "EUR"}, {1, "2023.03.14", "PLN"}, {3, "2023.03.14", "EUR"},
              {3, "2023.03.14", "USD"}, {12, "2023.03.14", "EUR"}, {3, "2023.03.15", "PLN"},
              {3, "2023.03.14", "PLN"}, {2, "2023.03.13", "EUR"}};
  KeyList byDesk(12), byCur(13);
  for (uint32_t i = 0; i < std::size(rows); ++i) {
    char desk[3];
    std::snprintf(desk, sizeof desk, "%2d", rows[i].desk);
    byDesk.add(std::string(desk) + rows[i].date, i + 1);
    if (rows[i].desk == 3) byCur.add(std::string(rows[i].cur) + rows[i].date, i + 1);
  }
  int t1 = 0, t2 = 0;
  ASSERT_EQ(ix->createTag(charTag("oper_kas", "str(kasa,2)+dtoc(data)", 12), byDesk, &t1), Status::Ok);
  ASSERT_EQ(ix->createTag(charTag("tab_kur1", "waluta+dtoc(data)", 13), byCur, &t2), Status::Ok);
  Cursor c(*ix, t1);
  bool found = false;
  ASSERT_EQ(c.seek(" 32023.03.14", false, &found), Status::Ok);
  ASSERT_TRUE(found);
  std::vector<uint32_t> hits;
  while (!c.eof() && c.key() == " 32023.03.14") {
    hits.push_back(c.recno());
    ASSERT_EQ(c.next(), Status::Ok);
  }
  EXPECT_EQ(hits, (std::vector<uint32_t>{3, 4, 7}));
  Cursor back(*ix, t2, Direction::Backward);
  ASSERT_EQ(back.seek("EUR2023.03.13", true, &found), Status::Ok);
  EXPECT_FALSE(found);
  ASSERT_FALSE(back.eof());
  EXPECT_EQ(back.key(), "EUR2023.03.10");
  EXPECT_EQ(back.recno(), 1u);
}

// Tag numbers follow creation (the order of the headers in the file), not
// the alphabetical order of the directory.
TEST(CdxIndex, TagNumbersFollowHeaderPositionsNotNames) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "n.cdx");
    KeyList k(4);
    k.add("AAAA", 1);
    for (const char* name : {"zeta", "alpha", "mid", "beta"}) {
      int n = 0;
      ASSERT_EQ(ix->createTag(charTag(name, std::string("f_") + name, 4), k, &n), Status::Ok);
    }
    // Dropping a tag moves the later ones down; a new tag goes last even
    // though the dropped tag's pages are free.
    ASSERT_EQ(ix->dropTag(ix->findTag("ALPHA")), Status::Ok);
    int n = 0;
    ASSERT_EQ(ix->createTag(charTag("aaa", "f_aaa", 4), k, &n), Status::Ok);
    EXPECT_EQ(n, 4);
  }
  auto ix = openOnDisk(dir / "n.cdx");
  ASSERT_EQ(ix->tagCount(), 4);
  std::vector<std::string> names;
  uint32_t prev = 0;
  for (int i = 1; i <= 4; ++i) {
    names.push_back(ix->tag(i)->name);
    EXPECT_EQ(ix->tag(i)->number, i);
    EXPECT_GT(ix->tag(i)->headerOffset, prev);
    prev = ix->tag(i)->headerOffset;
    EXPECT_EQ(ix->tag(i)->keyExpr, "f_" + std::string(ix->tag(i)->name == "AAA" ? "aaa" : "") +
                                       (ix->tag(i)->name == "AAA" ? "" : [&] {
                                         std::string l = ix->tag(i)->name;
                                         for (char& c : l) c = static_cast<char>(std::tolower(c));
                                         return l;
                                       }()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ZETA", "MID", "BETA", "AAA"}));
  EXPECT_EQ(ix->findTag("mid"), 2);
  EXPECT_EQ(ix->findTag("alpha"), 0);
}

TEST(CdxIndex, UniqueTagKeepsTheFirstEntryOfEachKey) {
  TempDir dir;
  auto ix = createOnDisk(dir / "u.cdx");
  KeyList k(3);
  k.add("BBB", 5);
  k.add("AAA", 7);
  k.add("BBB", 2);
  k.add("AAA", 9);
  TagDefinition def = charTag("U", "k", 3);
  def.unique = true;
  int n = 0;
  ASSERT_EQ(ix->createTag(def, k, &n), Status::Ok);
  EXPECT_EQ(walk(*ix, n), (Entries{{"AAA", 7}, {"BBB", 2}}));
  EXPECT_EQ(ix->insert(n, "AAA", 1), Status::DuplicateKey);
  EXPECT_EQ(ix->insert(n, "CCC", 1), Status::Ok);
  EXPECT_EQ(ix->remove(n, "AAA", 9), Status::NotFound);
  EXPECT_EQ(ix->remove(n, "AAA", 7), Status::Ok);
  EXPECT_EQ(ix->insert(n, "AAA", 9), Status::Ok);
  EXPECT_EQ(walk(*ix, n), (Entries{{"AAA", 9}, {"BBB", 2}, {"CCC", 1}}));
  ix.reset();
  auto again = openOnDisk(dir / "u.cdx");
  EXPECT_TRUE(again->tag(1)->unique);
  EXPECT_EQ(again->insert(1, "BBB", 3), Status::DuplicateKey);
}

TEST(CdxIndex, TagInfoSurvivesReopen) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "i.cdx");
    TagDefinition s;
    s.name = "dat";
    s.keyExpr = "data";
    s.forExpr = "!deleted()";
    s.type = KeyType::Date;
    s.descending = true;
    int n = 0;
    ASSERT_EQ(ix->createTag(s, KeyList(8), &n), Status::Ok);
    EXPECT_EQ(ix->createTag(s, KeyList(8), &n), Status::TagExists);
    s.name = "bad name";
    EXPECT_EQ(ix->createTag(s, KeyList(8), &n), Status::BadArgument);
    s.name = "toolongname";
    EXPECT_EQ(ix->createTag(s, KeyList(8), &n), Status::BadArgument);
    s.name = "ok";
    EXPECT_EQ(ix->createTag(s, KeyList(4), &n), Status::BadArgument);  // keys of the wrong length
  }
  auto ix = openOnDisk(dir / "i.cdx");
  ASSERT_EQ(ix->tagCount(), 1);
  const TagInfo* t = ix->tag(1);
  EXPECT_EQ(t->name, "DAT");
  EXPECT_EQ(t->keyExpr, "data");
  EXPECT_EQ(t->forExpr, "!deleted()");
  EXPECT_EQ(t->keyLength, 8);
  EXPECT_TRUE(t->descending);
  EXPECT_FALSE(t->unique);
  EXPECT_EQ(ix->setKeyType(1, KeyType::Logical), Status::BadArgument);
  EXPECT_EQ(ix->setKeyType(1, KeyType::Date), Status::Ok);
  EXPECT_EQ(ix->tag(1)->type, KeyType::Date);
  EXPECT_EQ(ix->tag(2), nullptr);
}

// Binary keys lose trailing zero bytes in the leaves: reading them back as
// character keys (blank pad) would give other keys, so the key type set for
// a tag read from a file decides how its leaves are read.
TEST(CdxIndex, KeyTypeDecidesThePadOfTagsReadFromAFile) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "k.cdx");
    KeyList k(8);
    k.add(*encodeDouble(1), 1);
    k.add(*encodeDouble(2), 2);
    TagDefinition s;
    s.name = "n";
    s.keyExpr = "n";
    s.type = KeyType::Numeric;
    ASSERT_EQ(ix->createTag(s, k, nullptr), Status::Ok);
  }
  auto ix = openOnDisk(dir / "k.cdx", false, false);
  // Until the caller says what the keys are, the tag is not written.
  EXPECT_EQ(ix->insert(1, *encodeDouble(3), 3), Status::BadArgument);
  EXPECT_EQ(ix->rebuildTag(1, KeyList(8)), Status::BadArgument);
  ASSERT_EQ(ix->setKeyType(1, KeyType::Numeric), Status::Ok);
  EXPECT_EQ(walk(*ix, 1), (Entries{{*encodeDouble(1), 1}, {*encodeDouble(2), 2}}));
  EXPECT_EQ(ix->insert(1, *encodeDouble(3), 3), Status::Ok);
  ASSERT_EQ(ix->refresh(), Status::Ok);  // the declared type outlives a re-read
  EXPECT_EQ(ix->insert(1, *encodeDouble(4), 4), Status::Ok);
  EXPECT_EQ(walk(*ix, 1).size(), 4u);
}

TEST(CdxIndex, ACursorContinuesAfterTheIndexChanged) {
  TempDir dir;
  auto ix = createOnDisk(dir / "c.cdx");
  KeyList k(4);
  for (uint32_t i = 0; i < 3000; ++i) k.add(pad(std::to_string(1000 + i), 4), i + 1);
  int n = 0;
  ASSERT_EQ(ix->createTag(charTag("C", "k", 4), k, &n), Status::Ok);
  for (Direction d : {Direction::Forward, Direction::Backward}) {
    Cursor c(*ix, n, d);
    bool found = false;
    ASSERT_EQ(c.seek("2000", false, &found), Status::Ok);
    ASSERT_TRUE(found);
    // The current entry and its neighbours go away, and keys are added
    // everywhere else (splitting pages under the cursor).
    ASSERT_EQ(ix->remove(n, "2000", 1001), Status::Ok);
    ASSERT_EQ(ix->remove(n, "2001", 1002), Status::Ok);
    ASSERT_EQ(ix->remove(n, "1999", 1000), Status::Ok);
    for (uint32_t i = 0; i < 499; ++i) ASSERT_EQ(ix->insert(n, pad(std::to_string(1500 + i), 4), 5000 + i), Status::Ok);
    ASSERT_EQ(c.next(), Status::Ok);
    EXPECT_EQ(c.key(), d == Direction::Forward ? "2002" : "1998");
    ASSERT_EQ(ix->insert(n, "2000", 1001), Status::Ok);
    ASSERT_EQ(ix->insert(n, "2001", 1002), Status::Ok);
    ASSERT_EQ(ix->insert(n, "1999", 1000), Status::Ok);
    for (uint32_t i = 0; i < 499; ++i) ASSERT_EQ(ix->remove(n, pad(std::to_string(1500 + i), 4), 5000 + i), Status::Ok);
  }
}

TEST(CdxIndex, AChangeRewritesOnlyThePagesItTouches) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "w.cdx");
    KeyList k(10);
    for (uint32_t i = 0; i < 5000; ++i) k.add(pad("K" + std::to_string(100000 + i * 3), 10), i + 1);
    ASSERT_EQ(ix->createTag(charTag("A", "k", 10), k, nullptr), Status::Ok);
    ASSERT_EQ(ix->createTag(charTag("B", "k", 10), k, nullptr), Status::Ok);
  }
  std::string before = readAll(dir / "w.cdx");
  auto ix = openOnDisk(dir / "w.cdx");
  const uint32_t hdrB = ix->tag(2)->headerOffset;
  auto changedPages = [&](const std::string& a, const std::string& b) {
    std::vector<size_t> out;
    for (size_t p = 0; p < a.size(); p += 512)
      if (a.compare(p, 512, b, p, 512) != 0) out.push_back(p);
    return out;
  };
  // A removal: the leaf, perhaps its parent, the tag's header (its update
  // counter) and the directory's first page (the file's change counter);
  // tag A and the directory's tree stay as they were.
  ASSERT_EQ(ix->remove(2, pad("K" + std::to_string(100000 + 2500 * 3), 10), 2501), Status::Ok);
  std::string after = readAll(dir / "w.cdx");
  ASSERT_EQ(before.size(), after.size());
  std::vector<size_t> changed = changedPages(before, after);
  ASSERT_GE(changed.size(), 3u);
  EXPECT_LE(changed.size(), 4u);
  EXPECT_EQ(changed[0], 0u);
  EXPECT_EQ(changed[1], hdrB);
  // An insert into a full leaf splits it and its full parent: two new pages
  // at the end, and of the old ones only the header, the leaf, its right
  // neighbour, the parent, its right neighbour and the grandparent, and the
  // directory's counter.
  ASSERT_EQ(ix->insert(2, pad("K100001", 10), 9999), Status::Ok);
  std::string split = readAll(dir / "w.cdx");
  ASSERT_EQ(split.size(), after.size() + 1024);
  changed = changedPages(after, split.substr(0, after.size()));
  EXPECT_LE(changed.size(), 7u);
  for (size_t p : changed)
    if (p != 0) EXPECT_GE(p, hdrB);
}

namespace {

class CountingLock : public WriteLock {
 public:
  Status acquire() override {
    ++acquired;
    return fail ? Status::LockFailed : Status::Ok;
  }
  void release() override { ++released; }
  int acquired = 0, released = 0;
  bool fail = false;
};

}  // namespace

TEST(CdxIndex, FailedStepsChangeNothing) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "f.cdx");
    KeyList k(5);
    for (uint32_t i = 0; i < 2000; ++i) k.add(pad(std::to_string(10000 + i), 5), i + 1);
    ASSERT_EQ(ix->createTag(charTag("A", "k", 5), k, nullptr), Status::Ok);
    ASSERT_EQ(ix->createTag(charTag("B", "k", 5), k, nullptr), Status::Ok);
  }
  const std::string original = readAll(dir / "f.cdx");
  auto ix = openOnDisk(dir / "f.cdx");
  CountingLock lock;
  ix->setWriteLock(&lock);
  // A batch whose last change is wrong: the earlier ones do not happen.
  std::vector<Change> batch = {{Change::Insert, 1, "00001", 1}, {Change::Remove, 2, "10005", 6},
                               {Change::Insert, 2, "short", 1}, {Change::Insert, 3, "00001", 1}};
  EXPECT_EQ(ix->apply(batch), Status::NoSuchTag);
  batch.pop_back();
  batch.back().key = "toolong";
  EXPECT_EQ(ix->apply(batch), Status::BadArgument);
  EXPECT_EQ(readAll(dir / "f.cdx"), original);
  EXPECT_EQ(walk(*ix, 1).size(), 2000u);
  EXPECT_EQ(walk(*ix, 2)[5].first, "10005");
  EXPECT_EQ(lock.acquired, lock.released);
  // No lock, no write.
  lock.fail = true;
  EXPECT_EQ(ix->insert(1, "00001", 1), Status::LockFailed);
  EXPECT_EQ(ix->createTag(charTag("C", "k", 5), KeyList(5), nullptr), Status::LockFailed);
  EXPECT_EQ(readAll(dir / "f.cdx"), original);
  lock.fail = false;
  EXPECT_EQ(lock.acquired, lock.released + 2);
  // Read-only opens refuse writes.
  auto ro = openOnDisk(dir / "f.cdx", true);
  EXPECT_EQ(ro->insert(1, "00001", 1), Status::ReadOnly);
  EXPECT_EQ(ro->dropTag(1), Status::ReadOnly);
  EXPECT_EQ(readAll(dir / "f.cdx"), original);
  // A damaged page met half-way through a batch: nothing is written.
  {
    std::string bytes = original;
    uint32_t hdr = ix->tag(2)->headerOffset;
    // Spoil tag B's first leaf (right after its header).
    bytes[hdr + 1024] = 9;
    std::ofstream(dir / "f.cdx", std::ios::binary | std::ios::trunc) << bytes;
    auto dmg = openOnDisk(dir / "f.cdx");
    std::vector<Change> b2 = {{Change::Insert, 1, "00001", 1}, {Change::Insert, 2, "00001", 1}};
    EXPECT_EQ(dmg->apply(b2), Status::Damaged);
    EXPECT_EQ(readAll(dir / "f.cdx"), bytes);
    EXPECT_EQ(walk(*dmg, 1).size(), 2000u);
    // The repair path rebuilds the damaged tag.
    KeyList k(5);
    for (uint32_t i = 0; i < 2000; ++i) k.add(pad(std::to_string(10000 + i), 5), i + 1);
    ASSERT_EQ(dmg->rebuildTag(2, k), Status::Ok);
    VerifyReport rep;
    EXPECT_EQ(dmg->verify(2, 2000, 2000, &rep), Status::Ok) << rep.problem;
    EXPECT_EQ(dmg->apply(b2), Status::Ok);
  }
}

// An index that disagrees with its table is reported by verify.
TEST(CdxIndex, VerifyFindsIndexesThatDisagreeWithTheirTable) {
  TempDir dir;
  auto make = [&](const std::string& name) {
    auto ix = createOnDisk(dir / name);
    KeyList k(6);
    for (uint32_t i = 0; i < 3000; ++i) k.add(pad(std::to_string(100000 + i), 6), i + 1);
    EXPECT_EQ(ix->createTag(charTag("A", "k", 6), k, nullptr), Status::Ok);
    return ix;
  };
  auto ix = make("v.cdx");
  VerifyReport rep;
  EXPECT_EQ(ix->verify(1, 3000, 3000, &rep), Status::Ok) << rep.problem;
  EXPECT_EQ(rep.keys, 3000u);
  EXPECT_GE(rep.depth, 2);
  EXPECT_EQ(ix->verify(1, 3000, 2999, &rep), Status::Damaged);
  EXPECT_NE(rep.problem.find("3000 keys"), std::string::npos) << rep.problem;
  EXPECT_EQ(ix->verify(1, 2999, -1, &rep), Status::Damaged);
  EXPECT_NE(rep.problem.find("record number 3000"), std::string::npos) << rep.problem;
  ix.reset();
  // Keys out of order: two leaf keys swapped in the file.
  std::string bytes = readAll(dir / "v.cdx");
  uint32_t leaf = 1024 + 1024 + 1024;  // the directory's leaf, A's header, A's first leaf
  Node n;
  ASSERT_EQ(decodeNode(reinterpret_cast<const uint8_t*>(bytes.data()) + leaf, 6, ' ', n, nullptr), Status::Ok);
  ASSERT_TRUE(n.leaf);
  std::swap_ranges(n.keys.begin(), n.keys.begin() + 6, n.keys.begin() + 6);
  ASSERT_TRUE(encodeNode(n, false, 6, ' ', reinterpret_cast<uint8_t*>(bytes.data()) + leaf));
  std::ofstream(dir / "v.cdx", std::ios::binary | std::ios::trunc) << bytes;
  auto bad = openOnDisk(dir / "v.cdx");
  EXPECT_EQ(bad->verify(1, 3000, 3000, &rep), Status::Damaged);
  EXPECT_NE(rep.problem.find("out of order"), std::string::npos) << rep.problem;
}

TEST(CdxIndex, DamagedFilesOpenAsDamagedOrNotAtAll) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "d.cdx");
    KeyList k(4);
    k.add("ABCD", 1);
    ASSERT_EQ(ix->createTag(charTag("A", "k", 4), k, nullptr), Status::Ok);
  }
  const std::string good = readAll(dir / "d.cdx");
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"directory root outside the file", 0, std::string("\x00\x00\x10\x00", 4)},
      {"directory key length zero", 12, std::string("\0\0", 2)},
      {"tag header offset past the end", 1024 + 24, std::string("\x00\xF0\x00", 3)},
      {"file cut short", 0, ""},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    if (c.bytes.empty())
      bytes.resize(700);
    else
      bytes.replace(c.at, c.bytes.size(), c.bytes);
    auto f = std::make_unique<MemoryFile>();
    f->setBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::unique_ptr<Index> ix;
    EXPECT_EQ(Index::open(std::move(f), true, &ix), Status::Damaged) << c.what;
    EXPECT_EQ(ix, nullptr);
  }
}

namespace {

class NullLock : public WriteLock {
 public:
  Status acquire() override { return Status::Ok; }
  void release() override {}
};

}  // namespace

// Two opens of one file, as two workstations: with a lock set, each step
// starts from what the other wrote, so neither loses the other's keys.
TEST(CdxIndex, SharedOpensSeeEachOthersChangesUnderTheLock) {
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "sh.cdx");
    KeyList k(6);
    for (uint32_t i = 0; i < 2000; ++i) k.add(pad(std::to_string(100000 + i * 2), 6), i + 1);
    ASSERT_EQ(ix->createTag(charTag("A", "k", 6), k, nullptr), Status::Ok);
  }
  auto a = openOnDisk(dir / "sh.cdx");
  auto b = openOnDisk(dir / "sh.cdx");
  NullLock la, lb;
  a->setWriteLock(&la);
  b->setWriteLock(&lb);
  std::mt19937 rng(5);
  std::set<std::pair<std::string, uint32_t>> model;
  for (uint32_t i = 0; i < 2000; ++i) model.insert({pad(std::to_string(100000 + i * 2), 6), i + 1});
  for (uint32_t r = 3000; r < 4500; ++r) {
    Index& w = (rng() % 2) ? *a : *b;
    std::string key = pad(std::to_string(100000 + rng() % 5000), 6);
    ASSERT_EQ(w.insert(1, key, r), Status::Ok);
    model.insert({key, r});
  }
  // Readers without the lock re-read the file before they trust a walk.
  ASSERT_EQ(a->refresh(), Status::Ok);
  ASSERT_EQ(b->refresh(), Status::Ok);
  EXPECT_EQ(walk(*a, 1), sorted(model, false));
  EXPECT_EQ(walk(*b, 1), sorted(model, false));
  VerifyReport rep;
  EXPECT_EQ(a->verify(1, 5000, static_cast<int64_t>(model.size()), &rep), Status::Ok) << rep.problem;
}

// A leaf whose right link names a page of another tag: the split that would
// rewrite that page's link refuses, and verify names the broken link.
TEST(CdxIndex, ABrokenSiblingLinkIsNeverFollowedForWriting) {
  TempDir dir;
  KeyList k(5);
  for (uint32_t i = 0; i < 2000; ++i) k.add(pad(std::to_string(10000 + i), 5), i + 1);
  uint32_t hdrB = 0;
  {
    auto ix = createOnDisk(dir / "l.cdx");
    ASSERT_EQ(ix->createTag(charTag("A", "k", 5), k, nullptr), Status::Ok);
    ASSERT_EQ(ix->createTag(charTag("B", "k", 5), k, nullptr), Status::Ok);
    hdrB = ix->tag(2)->headerOffset;
  }
  std::string bytes = readAll(dir / "l.cdx");
  const uint32_t firstLeafA = 1024 + 512 + 1024;  // after the directory and A's header
  Node n;
  ASSERT_EQ(decodeNode(reinterpret_cast<const uint8_t*>(bytes.data()) + firstLeafA, 5, ' ', n, nullptr), Status::Ok);
  ASSERT_TRUE(n.leaf);
  ASSERT_NE(n.right, kNoPage);
  n.right = hdrB + 1024;  // B's first leaf
  ASSERT_TRUE(encodeNode(n, false, 5, ' ', reinterpret_cast<uint8_t*>(bytes.data()) + firstLeafA));
  std::ofstream(dir / "l.cdx", std::ios::binary | std::ios::trunc) << bytes;
  auto ix = openOnDisk(dir / "l.cdx");
  EXPECT_EQ(ix->insert(1, "00000", 5000), Status::Damaged);  // lands in A's full first leaf
  EXPECT_EQ(readAll(dir / "l.cdx"), bytes);
  VerifyReport rep;
  EXPECT_EQ(ix->verify(1, 2000, 2000, &rep), Status::Damaged);
  EXPECT_NE(rep.problem.find("sibling links"), std::string::npos) << rep.problem;
  EXPECT_EQ(ix->verify(2, 2000, 2000, &rep), Status::Ok) << rep.problem;
}
