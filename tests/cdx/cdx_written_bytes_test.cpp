// The bytes the index writes are shared with the sibling programs: a fixed
// sequence of builds, inserts, removals (emptied pages on the free chain and
// taken again), splits of short, numeric and long keys, a unique tag, a
// rebuild and a drop must leave exactly the file it left when the sums below
// were taken. A change in how pages are laid out, compressed, split or
// reused shows here even when every reader still accepts the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/cdx_index.h"
#include "platform/tables/cdx_key.h"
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
  auto file = std::make_unique<MemoryFile>();
  MemoryFile* mem = file.get();
  std::unique_ptr<Index> ix;
  ASSERT_EQ(Index::create(std::move(file), &ix), Status::Ok);
  OpenLock lock;
  ix->setWriteLock(&lock);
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

}  // namespace
