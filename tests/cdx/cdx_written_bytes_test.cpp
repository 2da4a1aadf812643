// The bytes the index writes are shared with the sibling programs: a fixed
// sequence of builds, inserts, removals (emptied pages on the free chain and
// taken again), splits of short, numeric and long keys, a unique tag, a
// rebuild and a drop must leave exactly the file it left when the sums below
// were taken. A change in how pages are laid out, compressed, split or
// reused shows here even when every reader still accepts the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/cdx_index.h"
#include "platform/tables/cdx_key.h"
#include "platform/tables/cdx_page.h"
#include "tests/cdx/written_sum.h"

namespace {

using namespace till::cdx;

using cdxtest::fnv1a;
using cdxtest::Stream;

// A lock that is always had: the steps then take the shared-file path that
// checks the counters first.
struct OpenLock : WriteLock {
  Status acquire() override { return Status::Ok; }
  void release() override {}
};

// An empty index on a memory file, with that lock set.
struct MemoryIndex {
  OpenLock lock;
  MemoryFile* mem = nullptr;
  std::unique_ptr<Index> ix;
  MemoryIndex() {
    auto file = std::make_unique<MemoryFile>();
    mem = file.get();
    EXPECT_EQ(Index::create(std::move(file), &ix), Status::Ok);
    if (ix) ix->setWriteLock(&lock);
  }
};

// Keys with shared beginnings and trailing blanks, so that both leaf
// compressions are at work.
std::string nameKey(uint32_t v, int len) {
  static const char* const stems[] = {"KOWALSKI", "KOWAL", "NOWAK", "NOWACKI", "ZAK", "A", "ZZZZZZZZZZ"};
  std::string k = stems[v % 7];
  k += std::to_string(v % 997);
  k.resize(static_cast<size_t>(len), ' ');
  return k;
}

std::string amountKey(uint32_t v) { return *encodeDouble(static_cast<double>(static_cast<int32_t>(v % 200000) - 50000) / 100.0); }

std::string longKey(uint32_t v) {
  std::string k = "OPIS " + std::to_string(v % 5000) + " ";
  while (k.size() < 100) k += char('a' + (v + k.size()) % 26);
  k.resize(120, ' ');
  return k;
}

TEST(CdxWrittenBytes, AFixedSequenceOfChangesWritesTheSameFile) {
  MemoryIndex m;
  ASSERT_TRUE(m.ix);
  std::unique_ptr<Index>& ix = m.ix;
  MemoryFile* mem = m.mem;
  Stream rnd{42};

  struct Def {
    TagDefinition def;
    std::string (*key)(uint32_t);
  };
  std::vector<Def> defs = {
      {{"NAME", "name", "", KeyType::Character, 10, false, false}, [](uint32_t v) { return nameKey(v, 10); }},
      {{"AMOUNT", "amount", "", KeyType::Numeric, 0, false, false}, amountKey},
      {{"LONGKEY", "opis", "", KeyType::Character, 120, false, false}, longKey},
      {{"UNIQ", "left(name,4)", "", KeyType::Character, 4, false, true},
       [](uint32_t v) { return nameKey(v, 4); }},
      {{"BACK", "name", "!deleted()", KeyType::Character, 10, true, false}, [](uint32_t v) { return nameKey(v * 7, 10); }},
  };
  // The rows' values: row r holds value[r].
  std::vector<uint32_t> value(1);
  for (int r = 1; r <= 3000; ++r) value.push_back(rnd.next());
  for (auto& d : defs) {
    KeyList keys(d.def.type == KeyType::Numeric ? 8 : d.def.keyLength);
    for (uint32_t r = 1; r < value.size(); ++r) ASSERT_TRUE(keys.add(d.key(value[r]), r));
    int n = 0;
    ASSERT_EQ(ix->createTag(d.def, keys, &n), Status::Ok) << d.def.name;
  }
  EXPECT_EQ(fnv1a(mem->bytes()), 0x7a7869acf0a98c52ull) << "after the builds, " << mem->bytes().size() << " bytes";

  // Rounds of appended rows, changed rows and a block of neighbouring keys
  // taken away (emptying leaves), each round one step.
  for (int round = 0; round < 40; ++round) {
    std::vector<Change> ch;
    for (int i = 0; i < 60; ++i) {
      uint32_t r = static_cast<uint32_t>(value.size());
      value.push_back(rnd.next());
      for (size_t t = 0; t < defs.size(); ++t)
        ch.push_back({Change::Insert, int(t) + 1, defs[t].key(value[r]), r});
    }
    for (int i = 0; i < 25; ++i) {
      uint32_t r = 1 + rnd.next() % (value.size() - 1);
      uint32_t nv = rnd.next();
      for (size_t t = 0; t < defs.size(); ++t) {
        ch.push_back({Change::Remove, int(t) + 1, defs[t].key(value[r]), r});
        ch.push_back({Change::Insert, int(t) + 1, defs[t].key(nv), r});
      }
      value[r] = nv;
    }
    if (round % 4 == 3) {
      // Every row whose long key lies in one stretch leaves that tag.
      uint32_t from = rnd.next() % 4000;
      for (uint32_t r = 1; r < value.size(); ++r)
        if (value[r] % 5000 >= from && value[r] % 5000 < from + 400)
          ch.push_back({Change::Remove, 3, longKey(value[r]), r});
    }
    std::vector<Status> outcomes;
    ASSERT_EQ(ix->apply(ch, &outcomes), Status::Ok) << "round " << round;
  }
  EXPECT_EQ(fnv1a(mem->bytes()), 0x15261d2ea202c648ull) << "after the changes, " << mem->bytes().size() << " bytes";

  KeyList again(10);
  for (uint32_t r = 1; r < value.size(); r += 2) ASSERT_TRUE(again.add(nameKey(value[r], 10), r));
  ASSERT_EQ(ix->rebuildTag(1, again), Status::Ok);
  ASSERT_EQ(ix->dropTag(4), Status::Ok);
  for (uint32_t r = 1; r < 200; ++r) ASSERT_EQ(ix->insert(1, nameKey(r * 31, 10), r * 2), Status::Ok);
  EXPECT_EQ(fnv1a(mem->bytes()), 0xcf7a8fde6e9d9c65ull) << "after the rebuild and the drop, " << mem->bytes().size() << " bytes";

  for (int n = 1; n <= ix->tagCount(); ++n) {
    VerifyReport rep;
    EXPECT_EQ(ix->verify(n, 0xFFFFFFu, -1, &rep), Status::Ok) << n << ": " << rep.problem;
  }
}

// Leaves changed one entry at a time are written from the page kept in
// memory, changed in place. Whatever the change (a key sharing all, part or
// none of its neighbours' bytes, a key of pad bytes only, the first or last
// entry, a record number that needs wider entries, a leaf emptied or split),
// every leaf in the file must be the very page the encoder makes of it.
TEST(CdxWrittenBytes, LeavesChangedInPlaceAreTheEncodersOwnPages) {
  MemoryIndex m;
  ASSERT_TRUE(m.ix);
  std::unique_ptr<Index>& ix = m.ix;
  MemoryFile* mem = m.mem;
  const int kl = 10;  // the directory's own key length, so its leaves are checked too
  ASSERT_EQ(ix->createTag({"NAME", "name", "", KeyType::Character, kl, false, false}, KeyList(kl), nullptr),
            Status::Ok);
  const uint32_t header = ix->tag(1)->headerOffset;
  Stream rnd{7};
  auto key = [&] {
    static const char* const stems[] = {"", "A", "AB", "ABC", "ABCD", "ABCDEFGHIJ", "B", "BA", "KOWAL", "KOWALSKI"};
    std::string k = stems[rnd.next() % 10];
    if (rnd.next() % 3 == 0) k += char('A' + rnd.next() % 3);
    k.resize(kl, ' ');
    return k;
  };
  std::multimap<std::string, uint32_t> model;
  uint32_t recno = 1;
  auto leavesAreCanonical = [&](int step) {
    const std::vector<uint8_t>& b = mem->bytes();
    for (size_t off = kHeaderSize; off + kPageSize <= b.size(); off += kPageSize) {
      if (off == header || off == header + kPageSize) continue;
      Node n;
      bool root = false;
      if (decodeNode(b.data() + off, kl, ' ', n, &root) != Status::Ok || !n.leaf) continue;
      uint8_t again[kPageSize];
      ASSERT_TRUE(encodeNode(n, root, kl, ' ', again)) << "step " << step << ", page " << off;
      ASSERT_EQ(std::memcmp(again, b.data() + off, kPageSize), 0) << "step " << step << ", page " << off;
    }
  };
  for (int step = 0; step < 4000; ++step) {
    // Now and then a record number that needs another entry width.
    if (step == 1500) recno = 70000;
    if (step == 3000) recno = 20000000;
    bool grow = model.size() < 300 ? rnd.next() % 4 != 0 : rnd.next() % 2 == 0;
    if (grow || model.empty()) {
      std::string k = key();
      ASSERT_EQ(ix->insert(1, k, recno), Status::Ok) << step;
      model.emplace(k, recno++);
    } else {
      auto it = model.begin();
      std::advance(it, rnd.next() % model.size());
      ASSERT_EQ(ix->remove(1, it->first, it->second), Status::Ok) << step;
      model.erase(it);
    }
    if (step % 7 == 0 || step > 3900) leavesAreCanonical(step);
    if (HasFatalFailure()) return;
  }
  // Whole stretches go, emptying leaves, then come back.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<std::string, uint32_t>> gone(model.begin(), model.end());
    for (size_t i = 0; i < gone.size(); i += 1 + round) {
      ASSERT_EQ(ix->remove(1, gone[i].first, gone[i].second), Status::Ok);
      model.erase(std::find(model.begin(), model.end(), std::pair<const std::string, uint32_t>(gone[i])));
    }
    leavesAreCanonical(10000 + round);
    for (int i = 0; i < 200; ++i) {
      std::string k = key();
      ASSERT_EQ(ix->insert(1, k, recno), Status::Ok);
      model.emplace(k, recno++);
    }
    leavesAreCanonical(20000 + round);
  }
  VerifyReport rep;
  EXPECT_EQ(ix->verify(1, 0xFFFFFFFFu, static_cast<int64_t>(model.size()), &rep), Status::Ok) << rep.problem;
}

}  // namespace
