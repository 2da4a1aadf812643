// Writes that a race, a crash or a refusal cannot half-do: where the locks
// lie, opens that race a pack, memo headers, refused writes and commands
// over many rows.

#include <cstring>
#include <filesystem>
#include <map>

#include "platform/tables/index_maint.h"
#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class WriteSafety : public TablesTest {
 protected:
  // Rows 1..n with KASA = n and a memo in every row ("m<n>").
  void makeTable(const std::string& name, int n, bool indexed = false) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path(name), journalFields(), {}, &t));
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replaceRow({{0, Value::number(Decimal::fromInt(i))}, {5, txt("m" + std::to_string(i))}}));
    }
    if (indexed) {
      ASSERT_TRUE(createTag(*t, {"KASA", "KASA", "", false, false}));
    }
    ASSERT_TRUE(t->close());
  }
  uint32_t memoNextFree(const std::string& name) {
    auto b = readFile(path(name));
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  }
  void setMemoNextFree(const std::string& name, uint32_t v) {
    auto b = readFile(path(name));
    b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
    writeFile(path(name), b);
  }
};

// The offsets a workstation takes must be the dialect's for the kind of
// table, or its locks never meet a peer's.
TEST_F(WriteSafety, LocksLieWhereTheDialectPutsThemForBothKindsOfTable) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "plain");
    std::string name = indexed ? "IDX.DBF" : "PLAIN.DBF";
    makeTable(name, 3, indexed);
    FaultFileSystem fs(posixFileSystem());
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path(name), {Access::Shared, &fs}, &t));
    ASSERT_EQ(t->header().hasStructuralIndex(), indexed);
    const uint64_t hl = t->header().headerLength, rl = t->header().recordLength;
    fs.clearLockLog();
    ASSERT_TRUE(t->lockRecord(2));
    t->unlock();
    ASSERT_TRUE(t->lockFile());
    t->unlock();
    ASSERT_TRUE(t->appendBlank());  // the header lock, then the new row's
    auto log = fs.locksTaken();
    std::vector<std::pair<uint64_t, uint64_t>> dbfLocks;
    for (const auto& l : log)
      if (l.path == path(name)) dbfLocks.emplace_back(l.off, l.len);
    ASSERT_EQ(dbfLocks.size(), 4u);
    const uint64_t header = indexed ? 0x7FFFFFFEull : 0x40000000ull;
    auto rec = [&](uint64_t n) -> uint64_t { return indexed ? 0x7FFFFFFEull - n : 0x40000000ull + hl + (n - 1) * rl; };
    EXPECT_EQ(dbfLocks[0], std::make_pair(uint64_t(rec(2)), uint64_t(1)));
    if (indexed) {
      EXPECT_EQ(dbfLocks[1].second, 0x07FFFFFFull);
      // Byte by byte: the whole-file range ends just before the header byte.
      EXPECT_EQ(dbfLocks[1].first + dbfLocks[1].second, header);
    } else {
      EXPECT_EQ(dbfLocks[1], std::make_pair(uint64_t(0x40000001), uint64_t(0x3FFFFFFD)));
    }
    EXPECT_EQ(dbfLocks[2], std::make_pair(uint64_t(header), uint64_t(1)));
    EXPECT_EQ(dbfLocks[3], std::make_pair(uint64_t(rec(4)), uint64_t(1)));
    // Every record lock of the table falls inside its whole-file range, and
    // the header byte outside it.
    for (uint64_t n : {uint64_t(1), uint64_t(4), uint64_t(100000)}) {
      EXPECT_GE(rec(n), dbfLocks[1].first);
      EXPECT_LT(rec(n), dbfLocks[1].first + dbfLocks[1].second);
    }
    EXPECT_FALSE(header >= dbfLocks[1].first && header < dbfLocks[1].first + dbfLocks[1].second);
    ASSERT_TRUE(t->close());
  }
}

// A pack that lands between an open and its open mark: the opener must not
// go on with the replaced file, where its appends would reach nobody.
TEST_F(WriteSafety, AnOpenRacingAPackWritesIntoTheNewTable) {
  constexpr int kAppends = 12;
  setAutoLockWaitMs(2000);
  // Many rounds in memory (the same file identities as a disk gives), a
  // few on the disk itself.
  std::unique_ptr<FileSystem> mem = newMemoryFileSystem();
  struct Where {
    FileSystem* fs;
    std::string dir;
    int rounds;
  } places[] = {{mem.get(), "/mem", 1000}, {&posixFileSystem(), dir_, 20}};
  for (const Where& w : places) {
    const std::string dbf = w.dir + "/RACE.DBF", fpt = w.dir + "/RACE.FPT";
    for (int round = 0; round < w.rounds; ++round) {
      (void)w.fs->remove(dbf);
      (void)w.fs->remove(fpt);
      {
        CreateOptions co;
        co.fs = w.fs;
        std::unique_ptr<Table> t;
        ASSERT_TRUE(Table::create(dbf, {{"N", 'N', 4, 0}, {"M", 'M', 4, 0}}, co, &t));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->deleteRow());
        ASSERT_TRUE(t->close());
      }
      FaultFileSystem fs(*w.fs);
      bool packed = false;
      fs.setBeforeLock([&](const std::string& p, uint64_t off) {
        if (packed || p != dbf || off != lockoff::kOpenMark) return;
        packed = true;
        std::unique_ptr<Table> x;
        ASSERT_TRUE(Table::open(dbf, {Access::Exclusive, w.fs}, &x));
        ASSERT_TRUE(x->pack());
        ASSERT_TRUE(x->close());
      });
      std::unique_ptr<Table> t;
      ASSERT_TRUE(Table::open(dbf, {Access::Shared, &fs}, &t)) << round;
      fs.setBeforeLock({});
      ASSERT_TRUE(packed);
      for (int k = 1; k <= kAppends; ++k) {
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->replace("N", Value::number(Decimal::fromInt(k))));
      }
      ASSERT_TRUE(t->close());
      ASSERT_TRUE(Table::open(dbf, {Access::ReadOnly, w.fs}, &t));
      ASSERT_EQ(t->recCount(), uint32_t(2 + kAppends)) << w.dir << " round " << round;
      ASSERT_TRUE(t->close());
    }
  }
  EXPECT_TRUE(errors.empty());
}

// An exclusive writer keeps the memo header in memory; a row pointing at a
// new block must never reach the file before the header that hands the
// block out, or the next writer gives the block to another row.
// The memo file of an indexed table opened for shared writing takes new
// memos: a longer memo needs a new run, allocated under the memo header's
// lock, and every workstation reads it.
TEST_F(WriteSafety, ASharedIndexedTableTakesAMemoThatNeedsANewRun) {
  makeTable("IM.DBF", 2, true);
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("IM.DBF"), {Access::Shared}, &a));
  ASSERT_TRUE(Table::open(path("IM.DBF"), {Access::Shared}, &b));
  ASSERT_TRUE(a->writable());
  const std::string longer(600, 'x');
  ASSERT_TRUE(a->goTo(2));
  ASSERT_TRUE(a->replace("UWAGI", txt(longer)));
  ASSERT_TRUE(a->flush(true));
  EXPECT_TRUE(errors.empty()) << errors.front().number;
  ASSERT_TRUE(b->goTo(2));
  EXPECT_EQ(b->value("UWAGI"), txt(longer));
  ASSERT_TRUE(b->goTo(1));
  EXPECT_EQ(b->value("UWAGI"), txt("m1"));
}

TEST_F(WriteSafety, AnExclusiveWriterWritesTheMemoHeaderBeforeTheRow) {
  makeTable("EX.DBF", 3);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("EX.DBF"), {Access::Exclusive}, &t));
  ASSERT_TRUE(t->goTo(1));
  ASSERT_TRUE(t->replace("UWAGI", txt(std::string(300, 'x'))));  // grows into new blocks
  // What a crash now would leave: the files as they are on disk.
  std::filesystem::copy_file(path("EX.DBF"), path("CP.DBF"));
  std::filesystem::copy_file(path("EX.FPT"), path("CP.FPT"));
  t.reset();
  std::unique_ptr<Table> c;
  ASSERT_TRUE(Table::open(path("CP.DBF"), {Access::Shared}, &c));
  ASSERT_TRUE(c->goTo(2));
  ASSERT_TRUE(c->replace("UWAGI", txt(std::string(300, 'y'))));
  ASSERT_TRUE(c->goTo(1));
  EXPECT_EQ(c->value("UWAGI").asText(), std::string(300, 'x'));
  ASSERT_TRUE(c->goTo(2));
  EXPECT_EQ(c->value("UWAGI").asText(), std::string(300, 'y'));
}

// A next-free block past any sane size is damage of the memo file: refused
// under 2091 naming it, and the file is not grown.
TEST_F(WriteSafety, ADamagedMemoHeaderRefusesTheWriteAndLeavesTheFiles) {
  for (Access access : {Access::Shared, Access::Exclusive}) {
    for (uint32_t bad : {0xFFFFFFFFu, 0x00100000u}) {
      makeTable("DM.DBF", 2);
      setMemoNextFree("DM.FPT", bad);
      auto dbf = readFile(path("DM.DBF"));
      auto fpt = readFile(path("DM.FPT"));
      std::unique_ptr<Table> t;
      ASSERT_TRUE(Table::open(path("DM.DBF"), {access}, &t));
      ASSERT_TRUE(t->goTo(1));
      errors.clear();
      Status s = t->replaceRow({{0, num("7")}, {5, txt(std::string(500, 'z'))}});
      EXPECT_EQ(s.number(), 2091) << bad;
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].path, path("DM.FPT"));
      EXPECT_EQ(t->value("KASA"), num("1"));
      ASSERT_TRUE(t->close());
      EXPECT_EQ(readFile(path("DM.DBF")), dbf);
      EXPECT_EQ(readFile(path("DM.FPT")), fpt);
    }
  }
}

TEST_F(WriteSafety, AMemoLengthPastTheFileIsDamageNotAnAllocation) {
  makeTable("ML.DBF", 2);
  auto fpt = readFile(path("ML.FPT"));
  // Row 1's memo is the first block after the header (64-byte blocks).
  fpt[512 + 4] = 0x60;  // length 0x60xxxxxx: 1.6 GB
  writeFile(path("ML.FPT"), fpt);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("ML.DBF"), {Access::Shared}, &t));
  ASSERT_TRUE(t->goTo(1));
  Value v;
  EXPECT_EQ(t->get("UWAGI", &v).number(), 2091);
  EXPECT_EQ(errors.back().path, path("ML.FPT"));
  // Writing a new memo over it takes fresh blocks; the row reads again.
  ASSERT_TRUE(t->replace("UWAGI", txt("nowa")));
  EXPECT_EQ(t->value("UWAGI").asText(), "nowa");
}

// Every field is checked before any memo is written: a refused write leaves
// the memo as it was, also where the new text fits the old blocks.
TEST_F(WriteSafety, ARefusedWriteLeavesTheMemo) {
  makeTable("RF.DBF", 2);
  for (Access access : {Access::Shared, Access::Exclusive}) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("RF.DBF"), {access}, &t));
    ASSERT_TRUE(t->goTo(2));
    auto fpt = readFile(path("RF.FPT"));
    EXPECT_EQ(t->replaceRow({{5, txt("m9")}, {2, num("123456789012345678901")}}).number(), 39);
    EXPECT_EQ(t->replaceRow({{5, txt("m9")}, {1, num("5")}}).number(), 9);
    std::vector<Value> row = t->scatter(true);
    row[5] = txt("m8");
    row[3] = txt("not a date");
    EXPECT_FALSE(t->gather(row, true));
    EXPECT_EQ(t->value("UWAGI").asText(), "m2");
    ASSERT_TRUE(t->close());
    EXPECT_EQ(readFile(path("RF.FPT")), fpt);
  }
}

// A command over many rows locks the whole table first: a row locked
// elsewhere refuses it before anything changed.
TEST_F(WriteSafety, CommandsOverManyRowsChangeAllOrNothingWhenARowIsLocked) {
  makeTable("MR.DBF", 10);
  std::unique_ptr<Table> other, t;
  ASSERT_TRUE(Table::open(path("MR.DBF"), {Access::Shared}, &other));
  ASSERT_TRUE(Table::open(path("MR.DBF"), {Access::Shared}, &t));
  ASSERT_TRUE(other->lockRecord(6));
  ASSERT_TRUE(t->lockRecord(2));  // held before the command, held after it
  auto before = readFile(path("MR.DBF"));
  EXPECT_EQ(t->replaceAll({{"OPIS", {}, txt("zmiana")}}).number(), 108);
  EXPECT_EQ(t->deleteAll({}).number(), 108);
  EXPECT_EQ(readFile(path("MR.DBF")), before);
  other->unlock();
  ASSERT_TRUE(t->replaceAll({{"OPIS", {}, txt("zmiana")}}));
  EXPECT_TRUE(t->isLocked(2));
  EXPECT_FALSE(t->fileLocked());
  EXPECT_EQ(other->lockRecord(2).number(), 109);
  EXPECT_TRUE(other->lockRecord(3));
  other->unlock();
  ASSERT_TRUE(t->goTo(10));
  EXPECT_EQ(t->value("OPIS").asText().substr(0, 6), "zmiana");
}

// A header counting rows the file lacks while another workstation holds the
// header lock is an append under way: 108 after the wait, not damage.
TEST_F(WriteSafety, ACountAheadUnderAHeldHeaderLockIsAFileInUse) {
  makeTable("HC.DBF", 3);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("HC.DBF"), {Access::Shared}, &t));
  std::unique_ptr<File> peer;
  ASSERT_EQ(posixFileSystem().open(path("HC.DBF"), OpenMode::ReadWrite, &peer), IoStatus::Ok);
  ASSERT_EQ(peer->tryLock(0x40000000ull, 1, LockKind::Exclusive), IoStatus::Ok);
  uint8_t count[4] = {5, 0, 0, 0};
  ASSERT_EQ(peer->writeAt(4, count, 4), IoStatus::Ok);
  errors.clear();
  (void)t->recCount();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 108);
  peer->unlock(0x40000000ull, 1);
  errors.clear();
  (void)t->recCount();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 2091);
}

TEST_F(WriteSafety, DiskFailuresAreWriteFailuresAndAFailedBufferFlushAddsNoRow) {
  makeTable("DF.DBF", 2);
  {
    FaultFileSystem fs(posixFileSystem());
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("DF.DBF"), {Access::Shared, &fs}, &t));
    ASSERT_TRUE(t->goTo(1));
    fs.failWritesFrom(1);
    EXPECT_EQ(t->replace("KASA", num("5")).number(), 1105);
    EXPECT_EQ(t->appendBlank().number(), 1105);
    fs.disarm();
    fs.failSyncsFrom(1);
    EXPECT_EQ(t->flush(true).number(), 1105);
    fs.disarm();
  }
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("BUF.DBF"), {{"T", 'C', 254, 0}}, {}, &t));
  ASSERT_TRUE(t->close());
  FaultFileSystem fs(posixFileSystem());
  ASSERT_TRUE(Table::open(path("BUF.DBF"), {Access::Exclusive, &fs}, &t));
  const uint32_t fits = uint32_t(1024 * 1024 / 255);
  for (uint32_t i = 0; i < fits; ++i) ASSERT_TRUE(t->appendBlank());
  fs.failWritesFrom(1);
  EXPECT_EQ(t->appendBlank().number(), 1105);  // the full buffer cannot go out
  EXPECT_EQ(t->recCount(), fits);
  fs.disarm();
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("BUF.DBF"), {Access::ReadOnly}, &t));
  EXPECT_EQ(t->recCount(), fits);
}

// flush(true) syncs the index too: a power cut after it keeps every tag.
TEST_F(WriteSafety, FlushToDiskSyncsTheIndex) {
  makeTable("FI.DBF", 3, true);
  {
    FaultFileSystem fs(posixFileSystem());
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("FI.DBF"), {Access::Shared, &fs}, &t));
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("KASA", num("9")));
    ASSERT_TRUE(t->flush(true));
    fs.dropUnsynced();
    t.reset();
  }
  errors.clear();
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("FI.DBF"), {Access::Shared}, &t));
  EXPECT_TRUE(errors.empty()) << errors[0].message;
  EXPECT_TRUE(t->writable());
  ASSERT_TRUE(t->setOrder(1));
  ASSERT_TRUE(t->seek(num("9")));
  EXPECT_TRUE(t->found());
}

// Pack and zap of an indexed table are one commit: a failure or a stop at
// any write or rename leaves table, memos and index of one generation, and
// an opening for writing finishes a pack stopped past its commit point.
TEST_F(WriteSafety, APackOfAnIndexedTableFailingAnywhereLeavesOneGeneration) {
  auto prepare = [&] {
    std::filesystem::remove_all(path("p"));
    std::filesystem::create_directories(path("p"));
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path("p/PI.DBF"), journalFields(), {}, &t));
    for (int i = 1; i <= 6; ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replaceRow({{0, Value::number(Decimal::fromInt(7 - i))}, {5, txt("m" + std::to_string(i))}}));
      if (i % 2 == 0) ASSERT_TRUE(t->deleteRow());
    }
    ASSERT_TRUE(createTag(*t, {"KASA", "KASA", "", false, false}));
    ASSERT_TRUE(t->close());
  };
  // "old", "new" or what is wrong.
  auto state = [&]() -> std::string {
    errors.clear();
    std::unique_ptr<Table> t;
    if (!Table::open(path("p/PI.DBF"), {Access::Shared}, &t)) return "cannot open";
    if (!t->writable() || !errors.empty()) return "index: " + (errors.empty() ? "" : errors[0].message);
    uint32_t n = t->recCount();
    if (n != 6 && n != 3) return "count " + std::to_string(n);
    if (!t->setOrder(1) || !t->goTop()) return "order";
    std::string walk;
    for (; !t->eof(); (void)t->skip(1))
      walk += t->value("KASA").asNumber().toString() + "=" + t->value("UWAGI").asText() + " ";
    std::string want = n == 6 ? "1=m6 2=m5 3=m4 4=m3 5=m2 6=m1 " : "2=m5 4=m3 6=m1 ";
    if (walk != want) return "walk " + walk;
    return n == 6 ? "old" : "new";
  };
  std::map<std::string, int> seen;
  for (int kind = 0; kind < 2; ++kind) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE((kind == 0 ? "write " : "rename ") + std::to_string(n));
      prepare();
      FaultFileSystem fs(posixFileSystem());
      std::unique_ptr<Table> t;
      ASSERT_TRUE(Table::open(path("p/PI.DBF"), {Access::Exclusive, &fs}, &t));
      if (kind == 0) fs.failWritesFrom(n);
      else fs.failRenamesFrom(n);
      Status s = t->pack();
      fs.disarm();
      t.reset();
      std::string st = state();
      EXPECT_TRUE(st == (s ? "new" : "old") || (!s && st == "new" && kind == 1)) << st;
      ++seen[st];
      // Nothing of the pack is left beside the table's own three files.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("p")), {}), 3);
      if (s) break;
    }
  }
  EXPECT_GE(seen["old"], 4);
  // Zap alike: afterwards the tag is empty and the table takes new rows.
  prepare();
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("p/PI.DBF"), {Access::Exclusive}, &t));
  ASSERT_TRUE(t->zap());
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("KASA", num("5")));
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("p/PI.DBF"), {Access::Shared}, &t));
  EXPECT_TRUE(t->writable());
  ASSERT_TRUE(t->setOrder(1));
  ASSERT_TRUE(t->seek(num("5")));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recCount(), 1u);
}

// A pack stopped past its commit point: a reader never renames and refuses
// the table rather than read the old rows against the new memo file.
TEST_F(WriteSafety, AReaderRefusesAPackPendingAtOpening) {
  makeTable("PP.DBF", 3);
  FaultFileSystem fs(posixFileSystem());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("PP.DBF"), {Access::Exclusive, &fs}, &t));
  ASSERT_TRUE(t->goTo(2));
  ASSERT_TRUE(t->deleteRow());
  fs.failRenamesFrom(3);  // the commit and the memo went through
  EXPECT_FALSE(t->pack());
  t.reset();
  errors.clear();
  EXPECT_EQ(Table::open(path("PP.DBF"), {Access::ReadOnly}, &t).number(), 1705);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find(path("PP.DBF")), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path("PP.$PC")));
  ASSERT_TRUE(Table::open(path("PP.DBF"), {Access::Shared}, &t));
  EXPECT_EQ(t->recCount(), 2u);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("UWAGI").asText(), "m3");
  EXPECT_FALSE(std::filesystem::exists(path("PP.$PC")));
}

// Pack keeps what another program keeps in the reserved bytes of the header.
TEST_F(WriteSafety, PackKeepsTheReservedHeaderBytes) {
  makeTable("RB.DBF", 3);
  auto b = readFile(path("RB.DBF"));
  for (size_t i = 12; i < 28; ++i) b[i] = uint8_t(0xA0 + i);
  b[30] = 0x5A;
  writeFile(path("RB.DBF"), b);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("RB.DBF"), {Access::Exclusive}, &t));
  ASSERT_TRUE(t->goTo(1));
  ASSERT_TRUE(t->deleteRow());
  ASSERT_TRUE(t->pack());
  ASSERT_TRUE(t->close());
  auto a = readFile(path("RB.DBF"));
  EXPECT_EQ(a[4], 2);
  for (size_t i = 8; i < b[8] + 256u * b[9]; ++i)
    EXPECT_EQ(a[i], b[i]) << "byte " << i;
}

// A code page the engine does not know: the table reads, but no letter is
// ever written in a guessed code page. One report names the mark.
TEST_F(WriteSafety, AnUnknownCodePageMarkOpensForReadingOnly) {
  makeTable("CP.DBF", 2);
  auto b = readFile(path("CP.DBF"));
  b[29] = 0x03;
  writeFile(path("CP.DBF"), b);
  for (Access access : {Access::Shared, Access::Exclusive}) {
    errors.clear();
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("CP.DBF"), {access}, &t));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 1718);
    EXPECT_NE(errors[0].message.find("0x03"), std::string::npos) << errors[0].message;
    EXPECT_FALSE(t->writable());
    EXPECT_EQ(t->value("UWAGI").asText(), "m1");
    EXPECT_EQ(t->replace("OPIS", txt("x")).number(), 1718);
    EXPECT_EQ(t->appendBlank().number(), 1718);
    ASSERT_TRUE(t->close());
  }
  EXPECT_EQ(readFile(path("CP.DBF")), b);
  // The language-driver marks of 852 read their letters.
  std::unique_ptr<Table> t;
  CreateOptions co;
  co.codePageMark = kMark852;
  ASSERT_TRUE(Table::create(path("LD.DBF"), {{"T", 'C', 10, 0}}, co, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("T", txt(w("Łódź"))));
  ASSERT_TRUE(t->close());
  for (uint8_t mark : kMarks852Driver) {
    auto d = readFile(path("LD.DBF"));
    d[29] = mark;
    writeFile(path("LD.DBF"), d);
    errors.clear();
    ASSERT_TRUE(Table::open(path("LD.DBF"), {Access::Shared}, &t));
    EXPECT_TRUE(errors.empty()) << int(mark);
    EXPECT_EQ(t->value("T").asText().substr(0, 4), w("Łódź")) << int(mark);
    EXPECT_TRUE(t->writable());
    ASSERT_TRUE(t->close());
  }
}

}  // namespace
}  // namespace till::tables::test
