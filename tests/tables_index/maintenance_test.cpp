// Tags kept current through every write, pack and zap; in-memory tags of
// cursors; a failed index write puts the row back; the file we leave is
// read alike by an independent reader.

#include <cstdio>
#include <random>
#include <sstream>

#include "platform/tables/fs.h"
#include "tests/tables_index/support.h"

namespace till::tables::test {
namespace {

class MaintenanceTest : public IndexTest {
 protected:
  // Three tags of different kinds: character, a descending number, a date
  // with a FOR clause.
  static void addTags(Table& t) {
    ASSERT_TRUE(createTag(t, {"KASADATA", "str(kasa,2)+dtoc(data)"}));
    ASSERT_TRUE(createTag(t, {"KWOTA", "kwota", "", true}));
    ASSERT_TRUE(createTag(t, {"EURDATA", "data", "waluta = 'EUR' and not deleted()"}));
  }

  void expectTagsCurrent(Table& t, const std::string& step) {
    StructuralIndex* si = structuralIndexOf(t);
    ASSERT_NE(si, nullptr);
    for (int n = 1; n <= si->tagCount(); ++n) {
      if (si->tag(n)->unique) {
        // Each key once, each entry on a row that has it.
        Entries s = stored(t, n);
        for (size_t i = 1; i < s.size(); ++i) ASSERT_NE(s[i - 1].first, s[i].first) << step;
        for (const auto& [key, recno] : s) {
          ASSERT_TRUE(t.goTo(recno));
          std::string k;
          bool covered = false;
          ASSERT_TRUE(si->keyOf(n, t.row(), &k, &covered));
          ASSERT_TRUE(covered && k == key) << step;
        }
        continue;
      }
      ASSERT_EQ(stored(t, n), fresh(t, n)) << step << " tag " << n;
    }
  }

  // Random appends, replaces, deletes, recalls and (where allowed) packs.
  void randomSteps(Table& t, int steps, bool packs, unsigned seed) {
    std::mt19937 rng(seed);
    const char* cur[] = {"EUR", "PLN", "USD"};
    for (int i = 0; i < steps; ++i) {
      uint32_t count = t.recCount();
      int op = int(rng() % 10);
      std::string step = "step " + std::to_string(i) + " op " + std::to_string(op);
      if (op < 4 || count == 0) {
        add(t, int(rng() % 5), day(2023, 1 + int(rng() % 3), 1 + int(rng() % 28)), cur[rng() % 3],
            std::to_string(int(rng() % 200) - 50).c_str(), "r" + std::to_string(i));
      } else {
        ASSERT_TRUE(t.goTo(1 + rng() % count));
        if (op < 7) {
          ASSERT_TRUE(t.replaceRow({{0, num(int64_t(rng() % 5))}, {2, txt(cur[rng() % 3])}}));
        } else if (op == 7) {
          ASSERT_TRUE(t.deleteRow());
        } else if (op == 8) {
          ASSERT_TRUE(t.recall());
        } else if (packs && rng() % 3 == 0) {
          ASSERT_TRUE(t.pack());
        } else {
          ASSERT_TRUE(t.replace("KWOTA", num(std::to_string(int(rng() % 1000)).c_str())));
        }
      }
      expectTagsCurrent(t, step);
      if (HasFatalFailure()) return;
    }
  }
};

TEST_F(MaintenanceTest, EveryTagEqualsAFreshSortAfterEachRandomStep) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("J.DBF"), journalFields(), {}, &t));
  addTags(*t);
  randomSteps(*t, 300, true, 7);
  ASSERT_TRUE(t->close());
  // What was left on the disk passes the opening check in shared use, and
  // shared writes keep it current as well.
  ASSERT_TRUE(Table::open(path("J.DBF"), {Access::Shared}, &t));
  EXPECT_EQ(structuralIndexOf(*t)->health(), IndexHealth::Writable) << structuralIndexOf(*t)->problem();
  randomSteps(*t, 100, false, 8);
  EXPECT_TRUE(errors.empty()) << errors[0].message;
}

TEST_F(MaintenanceTest, CursorTagsLiveInMemoryWithTheSameSemanticsIncludingUnique) {
  std::unique_ptr<Table> c;
  ASSERT_TRUE(Table::createCursor(journalFields(), &c));
  addTags(*c);
  ASSERT_TRUE(createTag(*c, {"WALUTA", "waluta", "", false, true}));
  randomSteps(*c, 200, true, 11);
  // A unique tag keeps the first row of each key.
  ASSERT_TRUE(c->zap());
  add(*c, 1, day(2023, 1, 1), "PLN", "1");
  add(*c, 2, day(2023, 1, 2), "PLN", "2");
  add(*c, 3, day(2023, 1, 3), "EUR", "3");
  EXPECT_EQ(stored(*c, 4), (Entries{{"EUR", 3}, {"PLN", 1}}));
  ASSERT_TRUE(c->setOrder(4));
  EXPECT_EQ(walk(*c), (std::vector<uint32_t>{3, 1}));
  EXPECT_TRUE(errors.empty());
}

// A unique tag the engine keeps lists the lowest row of each key after any
// change, so that it is whole when opened again.
TEST_F(MaintenanceTest, AUniqueTagKeepsTheFirstRowOfEachKeyThroughChangesAndIsWholeOnReopen) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("U.DBF"), journalFields(), {}, &t));
  for (const char* w : {"A", "A", "C", "C"}) add(*t, 1, day(2023, 1, 1), w, "1");
  ASSERT_TRUE(createTag(*t, {"WALUTA", "waluta", "", false, true}));
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("U.DBF"), {Access::Shared}, &t));
  // (record, new currency): a row leaving its key, one taking a key from a
  // higher row, one taking a key a lower row holds, a key coming back.
  std::pair<uint32_t, const char*> steps[] = {{1, "B"}, {4, "B"}, {2, "B"}, {3, "A"}, {1, "C"}, {2, "C"}};
  for (auto [recno, w] : steps) {
    SCOPED_TRACE(std::to_string(recno) + " " + w);
    ASSERT_TRUE(t->goTo(recno));
    ASSERT_TRUE(t->replace("WALUTA", txt(w)));
    EXPECT_EQ(stored(*t, 1), fresh(*t, 1));
  }
  ASSERT_TRUE(t->close());
  errors.clear();
  ASSERT_TRUE(Table::open(path("U.DBF"), {Access::Shared}, &t));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(t->writable());
  std::string problem;
  ASSERT_TRUE(verifyStructuralIndex(*t, &problem));
  EXPECT_EQ(problem, "");
  EXPECT_EQ(stored(*t, 1), (Entries{{"A  ", 3}, {"B  ", 4}, {"C  ", 1}}));
}

// Pages that key changes free go on the file's free chain, so that two
// workstations taking turns (each finding the other's changes and reading
// the file again) reuse them as one exclusive user does.
TEST_F(MaintenanceTest, SharedKeyChangesGrowTheIndexNoMoreThanTheSameChangesInExclusiveUse) {
  constexpr int kRows = 2000, kChanges = 5000;
  auto build = [&](const std::string& name) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path(name + ".DBF"), journalFields(), {}, &t));
    for (int i = 0; i < kRows; ++i) add(*t, i % 10, day(2023, 1, 1), "PLN", "1", "O" + std::to_string(i * 7 % kRows));
    ASSERT_TRUE(createTag(*t, {"OPIS", "opis"}));
    ASSERT_TRUE(t->close());
  };
  auto change = [](Table& t, int k) {
    ASSERT_TRUE(t.goTo(uint32_t(1 + k * 37 % kRows)));
    ASSERT_TRUE(t.replace("OPIS", txt("N" + std::to_string(k * 7919 % 100003))));
  };
  build("E");
  build("S");
  std::unique_ptr<Table> e, a, b;
  ASSERT_TRUE(Table::open(path("E.DBF"), {Access::Exclusive}, &e));
  for (int k = 0; k < kChanges; ++k) change(*e, k);
  ASSERT_TRUE(e->close());
  ASSERT_TRUE(Table::open(path("S.DBF"), {Access::Shared}, &a));
  ASSERT_TRUE(Table::open(path("S.DBF"), {Access::Shared}, &b));
  for (int k = 0; k < kChanges; ++k) {
    change(k % 2 ? *a : *b, k);
    (k % 2 ? *a : *b).unlock();
  }
  EXPECT_EQ(stored(*a, 1), fresh(*a, 1));
  ASSERT_TRUE(a->close());
  ASSERT_TRUE(b->close());
  EXPECT_LE(std::filesystem::file_size(path("S.CDX")), std::filesystem::file_size(path("E.CDX")));
  EXPECT_TRUE(errors.empty());
}

// Keys of one bare field are taken from the stored bytes; they must be the
// keys the evaluator gives.
TEST_F(MaintenanceTest, BareFieldKeysEqualTheEvaluatedOnes) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("B.DBF"), journalFields(), {}, &t));
  const char* amounts[] = {"0", "-0.01", "12.5", "-999999.99", "1e3", "7", "0.10"};
  int i = 0;
  for (const char* a : amounts) add(*t, i, day(2023, 1, 1 + i), "PLN", a == std::string("1e3") ? "1000" : a, "o" + std::to_string(7 - i++));
  add(*t, 1, Value::date(Date()), "PLN", "3", "");
  ASSERT_TRUE(createTag(*t, {"KW", "kwota"}));
  ASSERT_TRUE(createTag(*t, {"KWE", "kwota+0"}));
  ASSERT_TRUE(createTag(*t, {"OP", " opis "}));
  ASSERT_TRUE(createTag(*t, {"OPE", "opis+''"}));
  EXPECT_EQ(stored(*t, 1), stored(*t, 2));
  EXPECT_EQ(stored(*t, 3), stored(*t, 4));
  ASSERT_TRUE(t->goTo(2));
  ASSERT_TRUE(t->replaceRow({{3, num("-5")}, {4, txt("zz")}}));
  EXPECT_EQ(stored(*t, 1), stored(*t, 2));
  EXPECT_EQ(stored(*t, 3), stored(*t, 4));
}

TEST_F(MaintenanceTest, PackDropsTheKeysOfDeletedRowsAndZapEmptiesEveryTag) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("P.DBF"), journalFields(), {}, &t));
  for (int i = 0; i < 50; ++i) add(*t, i % 4, day(2023, 2, 1 + i % 20), i % 2 ? "EUR" : "PLN", "1.00");
  addTags(*t);
  for (uint32_t r = 1; r <= 50; r += 3) {
    ASSERT_TRUE(t->goTo(r));
    ASSERT_TRUE(t->deleteRow());
  }
  // Deleted rows keep their keys until the pack (EURDATA excludes them by its FOR).
  EXPECT_EQ(stored(*t, 1).size(), 50u);
  ASSERT_TRUE(t->pack());
  EXPECT_EQ(t->recCount(), 33u);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(stored(*t, n), fresh(*t, n)) << n;
  ASSERT_TRUE(t->zap());
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(stored(*t, n).empty());
}

// An 852 or Mazovia table's tags hold the table's own bytes, so they sort
// in that code page's order, whether the key is the bare field or an
// expression over it; seeking a text of the program finds its row, and a
// shared opening's check finds the tags whole.
TEST_F(MaintenanceTest, KeysOfDosCodePageTablesAreTheTablesOwnBytes) {
  // Upper-case names (1250 bytes), so that upper() changes nothing.
  const std::vector<std::string> names = {"\xA3\xD3" "D\x8F", "LUBLIN", "\x8CWIDNIK", "\xAF" "ARY", "ZABRZE",
                                          "\xD3STR\xD3" "DA"};
  struct Case {
    const char* what;
    uint8_t mark;
    uint8_t bigL;  // the table's byte of the first name's first letter
  } cases[] = {{"852", kMark852, 0x9D}, {"Mazovia", kMarkMazovia, 0x9C}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string p = path(std::string("CP") + c.what + ".DBF");
    std::unique_ptr<Table> t;
    CreateOptions opt;
    opt.codePageMark = c.mark;
    ASSERT_TRUE(Table::create(p, {{"NAZWA", 'C', 10, 0}}, opt, &t));
    for (const std::string& n : names) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replace("NAZWA", txt(n)));
    }
    ASSERT_TRUE(createTag(*t, {"NAZWA", "nazwa"}));
    ASSERT_TRUE(createTag(*t, {"UP", "upper(nazwa)"}));
    // What the table holds, byte for byte, sorted: both tags' entries.
    Entries want;
    ASSERT_TRUE(t->scanRaw([&](const RowView& r) {
      std::span<const uint8_t> b = r.rawField(0);
      want.emplace_back(std::string(b.begin(), b.end()), uint32_t(r.recno()));
      return true;
    }));
    ASSERT_EQ(uint8_t(want[0].first[0]), c.bigL);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(stored(*t, 1), want);
    EXPECT_EQ(stored(*t, 2), want);
    for (int n = 1; n <= 2; ++n) {
      ASSERT_TRUE(t->setOrder(n));
      ASSERT_TRUE(t->seek(txt(names[0])));
      EXPECT_TRUE(t->found());
      EXPECT_EQ(t->recno(), 1u);
    }
    ASSERT_TRUE(t->close());
    errors.clear();
    ASSERT_TRUE(Table::open(p, {Access::Shared}, &t));
    EXPECT_TRUE(t->writable());
    ASSERT_TRUE(t->goTo(3));
    ASSERT_TRUE(t->replace("NAZWA", txt("\xA3\xF3" "d\x9F")));
    EXPECT_EQ(stored(*t, 1), fresh(*t, 1));
    std::string problem;
    ASSERT_TRUE(verifyStructuralIndex(*t, &problem));
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(t->close());
    EXPECT_TRUE(errors.empty());
  }
}

// A tag over one integer field holds four-byte keys (the value big-endian,
// sign bit inverted), so it sorts by value over the whole range; an
// expression over the field stays an eight-byte number key.
TEST_F(MaintenanceTest, AnIntegerFieldAloneIsAFourByteKey) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("I.DBF"), {{"ILE", 'I', 4, 0}, {"OPIS", 'C', 4, 0}}, {}, &t));
  const int64_t values[] = {5, -3, 100000, 0, INT32_MIN, INT32_MAX, 7, -3};
  for (int64_t v : values) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("ILE", num(v)));
  }
  ASSERT_TRUE(createTag(*t, {"ILE", " ile "}));
  ASSERT_TRUE(createTag(*t, {"ILE8", "ile+0"}));
  StructuralIndex* si = structuralIndexOf(*t);
  EXPECT_EQ(si->tag(1)->type, cdx::KeyType::Integer);
  EXPECT_EQ(si->tag(1)->keyLength, 4);
  EXPECT_EQ(si->tag(2)->type, cdx::KeyType::Numeric);
  Entries s = stored(*t, 1);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0], (std::pair<std::string, uint32_t>{std::string("\0\0\0\0", 4), 5}));
  EXPECT_EQ(s[1].first, "\x7F\xFF\xFF\xFD");
  EXPECT_EQ(s[3].first, std::string("\x80\0\0\0", 4));
  EXPECT_EQ(s[4].first, std::string("\x80\0\0\x05", 4));
  EXPECT_EQ(s[7].first, "\xFF\xFF\xFF\xFF");
  ASSERT_TRUE(t->setOrder(1));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{5, 2, 8, 4, 1, 7, 3, 6}));
  ASSERT_TRUE(t->seek(num(int64_t(7))));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 7u);
  struct Between {
    const char* key;
    bool soft, descending;
    uint32_t recno;  // 0: end of file
  } between[] = {{"6.5", false, false, 0}, {"6.5", true, false, 7}, {"6.5", true, true, 1},
                 {"-0.5", true, false, 4}, {"-0.5", true, true, 8}, {"3000000000.5", true, false, 0}};
  for (const Between& b : between) {
    SCOPED_TRACE(std::string(b.key) + (b.soft ? " soft" : "") + (b.descending ? " descending" : ""));
    ASSERT_TRUE(t->setOrder(1, b.descending));
    ASSERT_TRUE(t->seek(num(b.key), b.soft));
    EXPECT_FALSE(t->found());
    if (b.recno) EXPECT_EQ(t->recno(), b.recno);
    else EXPECT_TRUE(t->eof());
  }
  ASSERT_TRUE(t->close());
  errors.clear();
  ASSERT_TRUE(Table::open(path("I.DBF"), {Access::Shared}, &t));
  EXPECT_TRUE(t->writable());
  ASSERT_TRUE(t->goTo(3));
  ASSERT_TRUE(t->replace("ILE", num(int64_t(-100))));
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(stored(*t, n), fresh(*t, n)) << n;
  std::string problem;
  ASSERT_TRUE(verifyStructuralIndex(*t, &problem));
  EXPECT_EQ(problem, "");
  ASSERT_TRUE(t->close());
  EXPECT_TRUE(errors.empty());
}

// A row appended with its values in one step: stored as given, one entry
// per tag, kept locked in shared use like a blank append; a value refused
// adds no row and leaves every tag as it was.
TEST_F(MaintenanceTest, AnAppendWithValuesIsOneStep) {
  for (Access a : {Access::Exclusive, Access::Shared}) {
    SCOPED_TRACE(a == Access::Shared ? "shared" : "exclusive");
    std::string p = path(a == Access::Shared ? "AS.DBF" : "AE.DBF");
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(p, journalFields(), {}, &t));
    add(*t, 1, day(2023, 1, 2), "EUR", "1.00", "first");
    addTags(*t);
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(Table::open(p, {a}, &t));
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(t->appendRow({{0, num(int64_t(i % 5))}, {1, day(2023, 3, 1 + i % 28)}, {2, txt(i % 2 ? "EUR" : "PLN")},
                                {3, num(std::to_string(i * 3 - 50).c_str())}, {4, txt("a" + std::to_string(i))}}));
      EXPECT_EQ(t->recno(), uint32_t(i + 2));
      if (a == Access::Shared) EXPECT_TRUE(t->isLocked(t->recno()));
      t->unlock();
    }
    ASSERT_TRUE(t->goTo(41));
    EXPECT_EQ(t->value("OPIS").asText(), "a39         ");
    expectTagsCurrent(*t, "after appends");
    Entries before[3] = {stored(*t, 1), stored(*t, 2), stored(*t, 3)};
    errors.clear();
    EXPECT_FALSE(t->appendRow({{4, txt("ok")}, {3, num("12345678901234")}}));  // too wide
    EXPECT_FALSE(t->appendRow({{4, num(int64_t(1))}}));                          // wrong type
    EXPECT_FALSE(t->appendRow({{99, num(int64_t(1))}}));                         // no such field
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(t->recCount(), 41u);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(stored(*t, n), before[n - 1]) << n;
    errors.clear();
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(Table::open(p, {Access::Exclusive}, &t));
    std::string problem;
    ASSERT_TRUE(verifyStructuralIndex(*t, &problem));
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(t->close());
  }
}

// A rebuild writes a new index beside the table and swaps it in, so packs
// that delete nothing and a reindex of an unchanged table leave the index
// file as large as it was, with every tag whole.
TEST_F(MaintenanceTest, PacksAndAReindexOfAnUnchangedTableKeepTheIndexSize) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("U.DBF"), journalFields(), {}, &t));
  for (int i = 0; i < 3000; ++i)
    add(*t, i % 7, day(2023, 1 + i % 12, 1 + i % 28), i % 3 ? "EUR" : "PLN", "1.00", "o" + std::to_string(i * 31 % 997));
  addTags(*t);
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("U.DBF"), {Access::Exclusive}, &t));
  const auto size = std::filesystem::file_size(path("U.CDX"));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t->pack());
    EXPECT_EQ(std::filesystem::file_size(path("U.CDX")), size) << "pack " << i + 1;
  }
  ASSERT_TRUE(reindex(*t));
  EXPECT_EQ(std::filesystem::file_size(path("U.CDX")), size) << "reindex";
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(stored(*t, n), fresh(*t, n)) << n;
  ASSERT_TRUE(t->close());
  EXPECT_EQ(std::filesystem::file_size(path("U.CDX")), size);
  EXPECT_TRUE(errors.empty());
}

TEST_F(MaintenanceTest, TagsAreCreatedDroppedAndRebuiltThroughTheEngine) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("T.DBF"), journalFields(), {}, &t));
  for (int i = 0; i < 20; ++i) add(*t, i % 3, day(2023, 2, 1 + i), "PLN", "1.00");
  EXPECT_FALSE(t->header().hasStructuralIndex());
  addTags(*t);
  EXPECT_TRUE(t->header().hasStructuralIndex());
  // The same definition again is filled anew and keeps its number.
  int n = 0;
  ASSERT_TRUE(createTag(*t, {"KWOTA", "kwota", "", true}, &n));
  EXPECT_EQ(n, 2);
  // Errors: a text that does not compile, a key of no fixed length.
  EXPECT_EQ(createTag(*t, {"BAD", "str(kasa"}).number(), 10);
  EXPECT_EQ(createTag(*t, {"BAD", "nosuch"}).number(), 12);
  EXPECT_EQ(createTag(*t, {"BAD", "trim(opis)"}).number(), 9);
  EXPECT_EQ(tagList(*t).size(), 3u);
  ASSERT_TRUE(dropTag(*t, 1));
  auto tags = tagList(*t);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].name, "KWOTA");
  EXPECT_EQ(dropTag(*t, 3).number(), 1683);
  ASSERT_TRUE(reindex(*t));
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(stored(*t, k), fresh(*t, k));
  ASSERT_TRUE(dropTag(*t, 1));
  ASSERT_TRUE(dropTag(*t, 1));
  // The last tag gone: no index file, no flag, still writable.
  EXPECT_FALSE(std::filesystem::exists(path("T.CDX")));
  EXPECT_FALSE(t->header().hasStructuralIndex());
  add(*t, 1, day(2023, 5, 5), "PLN", "2");
  ASSERT_TRUE(t->close());
  EXPECT_EQ(readFile(path("T.DBF"))[28] & kFlagStructuralIndex, 0);
  // Shared opens may not build tags.
  ASSERT_TRUE(Table::open(path("T.DBF"), {Access::Shared}, &t));
  EXPECT_EQ(createTag(*t, {"K", "kasa"}).number(), 110);
}

TEST_F(MaintenanceTest, AFailedIndexWritePutsTheRowBack) {
  FaultFileSystem ffs(posixFileSystem());
  std::unique_ptr<Table> t;
  CreateOptions co;
  co.fs = &ffs;
  ASSERT_TRUE(Table::create(path("F.DBF"), journalFields(), co, &t));
  for (int i = 0; i < 10; ++i) add(*t, i, day(2023, 2, 1 + i), "PLN", "1.00");
  addTags(*t);
  ASSERT_TRUE(t->flush());
  ASSERT_TRUE(t->goTo(4));
  auto before = readFile(path("F.DBF"));
  // The row's write passes; the index's fails.
  ffs.failOneWrite(2);
  EXPECT_FALSE(t->replace("KASA", num(int64_t(9))));
  EXPECT_EQ(readFile(path("F.DBF")), before);
  EXPECT_EQ(t->value("KASA").asNumber(), Decimal::fromParts(3, 0));
  // An index that may hold half a step is rebuilt before the next write.
  EXPECT_FALSE(t->writable());
  ASSERT_TRUE(reindex(*t));
  EXPECT_TRUE(t->writable());
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(stored(*t, n), fresh(*t, n));
  // An append whose index write fails adds no row.
  ffs.failOneWrite(1);
  EXPECT_FALSE(t->appendBlank());
  EXPECT_EQ(t->recCount(), 10u);
}

TEST_F(MaintenanceTest, ConditionsAsExpressionTextCompileOnceAndReportErrors) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("C.DBF"), journalFields(), {}, &t));
  for (int i = 0; i < 12; ++i) add(*t, i % 4, day(2023, 3, 1 + i), i % 3 ? "PLN" : "EUR", "10.00");
  ASSERT_TRUE(t->locate("kasa = 2 .and. waluta = 'PL'"));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 3u);
  ASSERT_TRUE(t->replaceAll({{"KWOTA", {}, num("99.99")}}, "dtoc(data) >= '2023.03.10'"));
  int changed = 0;
  ASSERT_TRUE(t->scan({}, [&](const RowView& r) {
    changed += r.number(3) == *Decimal::parse("99.99");
    return true;
  }));
  EXPECT_EQ(changed, 3);
  CopySpec copy;
  copy.forText = "waluta == 'EUR'";
  std::unique_ptr<Table> c;
  ASSERT_TRUE(selectIntoCursor(*t, copy, &c));
  EXPECT_EQ(c->recCount(), 4u);
  // Errors name the expression and the position; nothing changes.
  ASSERT_TRUE(t->setFilter("kasa = 1"));
  struct Case {
    const char* text;
    int number;
  } bad[] = {{"kasa = ", 10}, {"nosuch = 1", 12}, {"kasa + 1", 9}, {"waluta = 1", 9}};
  for (const Case& b : bad) {
    errors.clear();
    EXPECT_EQ(t->setFilter(b.text).number(), b.number) << b.text;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find(b.text), std::string::npos) << errors[0].message;
  }
  EXPECT_EQ(walk(*t).size(), 3u);  // the filter stayed
  copy.forText = "kasa =";
  EXPECT_EQ(copyToTable(*t, path("OUT.DBF"), copy).number(), 10);
  EXPECT_FALSE(std::filesystem::exists(path("OUT.DBF")));
}

// The independent reader (Perl's XBase::Index) lists the keys of a tag we
// maintained in the same order with the same record numbers.
TEST_F(MaintenanceTest, AMaintainedIndexReadsAlikeInAnIndependentReader) {
  if (!std::filesystem::exists("/usr/bin/index_dump")) GTEST_SKIP() << "index_dump is not installed";
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("O.DBF"), journalFields(), {}, &t));
  addTags(*t);
  // Enough keys for interior levels, then changes in the middle of them.
  for (int i = 0; i < 4000; ++i) add(*t, (i * 7919) % 13, day(2022, 1 + i % 12, 1 + i % 28), "PLN", "1");
  randomSteps(*t, 200, false, 3);
  Entries want = fresh(*t, 1);
  ASSERT_TRUE(t->close());
  std::string cmd = "/usr/bin/perl /usr/bin/index_dump --type=char '" + path("O.CDX") + "' KASADATA";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
  ASSERT_EQ(::pclose(p), 0);
  Entries seen;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t sp = line.rfind(' ');
    ASSERT_NE(sp, std::string::npos) << line;
    seen.emplace_back(line.substr(0, sp), uint32_t(std::stoul(line.substr(sp + 1))));
  }
  // The reader prints keys without their trailing blanks; ours carry none here.
  EXPECT_GT(want.size(), 4000u);
  EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace till::tables::test
