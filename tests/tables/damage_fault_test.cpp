// Damaged files are reported as 2091 with their path and never crash the
// engine; failing writes, syncs and renames leave the table as it was.

#include <cstring>

#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class DamageTest : public TablesTest {
 protected:
  // A table of three rows with a memo in row 2; returns its bytes.
  std::vector<uint8_t> makeTable(const std::string& name) {
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::create(path(name), journalFields(), {}, &t));
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(t->appendBlank());
      EXPECT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(i))));
      if (i == 2) {
        EXPECT_TRUE(t->replace("UWAGI", txt("notatka")));
      }
    }
    EXPECT_TRUE(t->close());
    return readFile(path(name));
  }
  static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      b[at + i] = uint8_t(v >> (8 * i));
    }
  }
};

struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
};

const Damage kDamages[] = {
    {"count beyond the file", [](std::vector<uint8_t>& b) { b[4] = 200; }},
    {"header length past the file", [](std::vector<uint8_t>& b) { b[8] = 0xFF; b[9] = 0xFF; }},
    {"header length cutting the descriptors", [](std::vector<uint8_t>& b) { b[8] = 70; b[9] = 0; }},
    {"record length disagreeing with fields", [](std::vector<uint8_t>& b) { b[10] += 1; }},
    {"descriptor of unknown type", [](std::vector<uint8_t>& b) { b[32 + 11] = 'Z'; }},
    {"descriptor of width zero", [](std::vector<uint8_t>& b) { b[32 + 16] = 0; }},
    {"file shorter than a header", [](std::vector<uint8_t>& b) { b.resize(20); }},
    {"no terminator", [](std::vector<uint8_t>& b) {
       for (size_t i = 32; i + 1 < b.size() && i < 32 * 8 + 1; ++i)
         if (b[i] == 0x0D) b[i] = 'X';
     }},
};

TEST_F(DamageTest, DamagedHeadersAreErrorTwoThousandNinetyOneWithThePath) {
  auto good = makeTable("GOOD.DBF");
  for (const Damage& d : kDamages) {
    auto bytes = good;
    d.apply(bytes);
    writeFile(path("BAD.DBF"), bytes);
    errors.clear();
    std::unique_ptr<Table> t;
    Status s = Table::open(path("BAD.DBF"), {}, &t);
    EXPECT_EQ(s.number(), 2091) << d.name;
    ASSERT_EQ(errors.size(), 1u) << d.name;
    EXPECT_EQ(errors[0].path, path("BAD.DBF")) << d.name;
    // The message shows the path between its first two apostrophes.
    const std::string& msg = errors[0].message;
    size_t a = msg.find('\''), b = msg.find('\'', a + 1);
    ASSERT_NE(b, std::string::npos) << d.name;
    EXPECT_EQ(msg.substr(a + 1, b - a - 1), path("BAD.DBF")) << d.name;
    // The engine goes on with the other tables.
    ASSERT_TRUE(Table::open(path("GOOD.DBF"), {}, &t)) << d.name;
    EXPECT_EQ(t->recCount(), 3u);
  }
}

TEST_F(DamageTest, WithValidationOffACountBeyondTheFileIsCutToTheRowsPresent) {
  auto bytes = makeTable("V.DBF");
  bytes[4] = 200;
  writeFile(path("V.DBF"), bytes);
  std::unique_ptr<Table> t;
  setHeaderValidation(false);
  ASSERT_TRUE(Table::open(path("V.DBF"), {Access::Exclusive}, &t));
  setHeaderValidation(true);
  EXPECT_EQ(t->recCount(), 3u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DamageTest, AFileLongerByWholeRecordsCountsThemAsAnAppendInProgress) {
  auto bytes = makeTable("P.DBF");
  DbfHeader h;
  ASSERT_EQ(decodeHeader(bytes, &h), FormatError::None);
  // Another workstation wrote row 4 and its end byte but not yet the count.
  bytes.pop_back();
  std::vector<uint8_t> row(bytes.end() - h.recordLength, bytes.end());
  bytes.insert(bytes.end(), row.begin(), row.end());
  bytes.push_back(kEofByte);
  writeFile(path("P.DBF"), bytes);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("P.DBF"), {}, &t));
  EXPECT_EQ(t->recCount(), 4u);
  ASSERT_TRUE(t->appendBlank());
  EXPECT_EQ(t->recno(), 5u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DamageTest, MemoPointerOutsideTheMemoFileIsDamageOfThatRowOnly) {
  auto bytes = makeTable("MP.DBF");
  DbfHeader h;
  ASSERT_EQ(decodeHeader(bytes, &h), FormatError::None);
  const FieldDesc& memo = h.fields[5];
  put32(bytes, h.headerLength + h.recordLength * 1 + memo.offset, 999999);
  writeFile(path("MP.DBF"), bytes);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("MP.DBF"), {}, &t));
  ASSERT_TRUE(t->goTo(2));
  Value v;
  EXPECT_EQ(t->get("UWAGI", &v).number(), 2091);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().path, path("MP.FPT"));
  errors.clear();
  EXPECT_TRUE(t->value("UWAGI").isNull());
  EXPECT_EQ(lastError(), 2091);
  ASSERT_TRUE(t->goTo(3));
  errors.clear();
  EXPECT_EQ(t->value("KASA"), num("3"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(DamageTest, TheRepairCanCopyOutATableWithABrokenMemoPointer) {
  auto bytes = makeTable("RP.DBF");
  DbfHeader h;
  ASSERT_EQ(decodeHeader(bytes, &h), FormatError::None);
  put32(bytes, h.headerLength + h.recordLength * 1 + h.fields[5].offset, 999999);
  bytes[4] = 9;  // and a count beyond the file
  writeFile(path("RP.DBF"), bytes);
  setHeaderValidation(false);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("RP.DBF"), {Access::Exclusive}, &t));
  ASSERT_TRUE(copyToTable(*t, path("RP_1234.DBF")));
  ASSERT_TRUE(t->zap());
  setHeaderValidation(true);
  ASSERT_TRUE(appendFromTable(*t, path("RP_1234.DBF")));
  EXPECT_EQ(t->recCount(), 3u);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("KASA"), num("2"));
  EXPECT_EQ(t->value("UWAGI").asText(), "");
  EXPECT_TRUE(errors.empty());
}

TEST_F(DamageTest, MissingOrBrokenMemoFileIsFortyOne) {
  makeTable("NM.DBF");
  std::filesystem::remove(path("NM.FPT"));
  std::unique_ptr<Table> t;
  EXPECT_EQ(Table::open(path("NM.DBF"), {}, &t).number(), 41);
  writeFile(path("NM.FPT"), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(Table::open(path("NM.DBF"), {}, &t).number(), 41);
}

// --------------------------------------------------------------- faults --

class FaultTest : public DamageTest {
 protected:
  // Everything a reader sees of a table: count, then per row the delete
  // mark, KASA and the memo.
  std::vector<std::string> contents(const std::string& name) {
    std::unique_ptr<Table> t;
    std::vector<std::string> out;
    if (!Table::open(path(name), {Access::Shared}, &t)) return {"unreadable"};
    out.push_back("count " + std::to_string(t->recCount()));
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      EXPECT_TRUE(t->goTo(r));
      out.push_back(std::string(t->deleted() ? "*" : " ") + t->value("KASA").asNumber().toString() + " " +
                    t->value("UWAGI").asText());
    }
    return out;
  }
};

TEST_F(FaultTest, FailedAppendAddsNothingAndLeavesNoCurrentRow) {
  makeTable("FA.DBF");
  auto before = contents("FA.DBF");
  auto sizeBefore = std::filesystem::file_size(path("FA.DBF"));
  for (int n : {1, 2}) {  // the row write fails, then only the header rewrite
    FaultFileSystem fs(posixFileSystem());
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("FA.DBF"), {Access::Shared, &fs}, &t));
    ASSERT_TRUE(t->goTo(2));
    if (n == 1) fs.failWritesFrom(1);
    else fs.failOneWrite(2);
    errors.clear();
    EXPECT_FALSE(t->appendBlank()) << n;
    EXPECT_FALSE(errors.empty());
    EXPECT_TRUE(t->eof()) << n;
    fs.disarm();
    EXPECT_TRUE(t->replace("KASA", num("77")));  // lands nowhere
    t.reset();
    EXPECT_EQ(contents("FA.DBF"), before) << n;
    EXPECT_EQ(std::filesystem::file_size(path("FA.DBF")), sizeBefore) << n;
  }
}

TEST_F(FaultTest, FailedReplaceAndDeleteLeaveTheRow) {
  makeTable("FR.DBF");
  auto before = contents("FR.DBF");
  FaultFileSystem fs(posixFileSystem());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("FR.DBF"), {Access::Shared, &fs}, &t));
  ASSERT_TRUE(t->goTo(2));
  fs.failWritesFrom(1);
  EXPECT_FALSE(t->replace("KASA", num("9")));
  EXPECT_FALSE(t->replace("UWAGI", txt(std::string(5000, 'm'))));
  EXPECT_FALSE(t->deleteRow());
  EXPECT_FALSE(t->deleted());
  EXPECT_EQ(t->value("KASA"), num("2"));
  t.reset();
  EXPECT_EQ(contents("FR.DBF"), before);
}

TEST_F(FaultTest, ExclusiveBufferedAppendsReportAFailedFlush) {
  makeTable("FX.DBF");
  FaultFileSystem fs(posixFileSystem());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("FX.DBF"), {Access::Exclusive, &fs}, &t));
  ASSERT_TRUE(t->appendBlank());
  fs.failWritesFrom(1);
  errors.clear();
  EXPECT_FALSE(t->flush());
  EXPECT_FALSE(errors.empty());
  fs.disarm();
  EXPECT_TRUE(t->flush());
  t.reset();
  EXPECT_EQ(contents("FX.DBF").front(), "count 4");
}

// Pack and zap with a fault at every write, sync and rename they make: the
// table afterwards is either the old one or the packed one, whole.
TEST_F(FaultTest, PackAndZapLeaveTheOldOrTheNewTableWhole) {
  auto original = makeTable("PK.DBF");
  auto originalMemo = readFile(path("PK.FPT"));
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("PK.DBF"), {}, &t));
    ASSERT_TRUE(t->goTo(1));
    ASSERT_TRUE(t->deleteRow());
  }
  original = readFile(path("PK.DBF"));
  auto old = contents("PK.DBF");
  const std::vector<std::string> packed = {"count 2", " 2 notatka", " 3 "};
  const std::vector<std::string> zapped = {"count 0"};

  enum Kind { Writes, Syncs, Renames };
  for (bool zap : {false, true}) {
    for (Kind kind : {Writes, Syncs, Renames}) {
      for (int n = 1; n <= 12; ++n) {
        writeFile(path("PK.DBF"), original);
        writeFile(path("PK.FPT"), originalMemo);
        FaultFileSystem fs(posixFileSystem());
        std::unique_ptr<Table> t;
        ASSERT_TRUE(Table::open(path("PK.DBF"), {Access::Exclusive, &fs}, &t));
        if (kind == Writes) fs.failWritesFrom(n);
        if (kind == Syncs) fs.failSyncsFrom(n);
        if (kind == Renames) fs.failRenamesFrom(n);
        Status s = zap ? t->zap() : t->pack();
        fs.disarm();
        t.reset();
        auto now = contents("PK.DBF");
        if (s) EXPECT_EQ(now, zap ? zapped : packed) << zap << kind << n;
        else EXPECT_TRUE(now == old || now == (zap ? zapped : packed)) << zap << " " << kind << " " << n;
        for (const char* leftover : {"PK.$PD", "PK.$PM", "PK.$PC"})
          EXPECT_FALSE(std::filesystem::exists(path(leftover))) << leftover << zap << kind << n;
      }
    }
  }
}

TEST_F(FaultTest, PackCompactsTheMemoFile) {
  makeTable("PC.DBF");
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("PC.DBF"), {Access::Exclusive}, &t));
  ASSERT_TRUE(t->goTo(2));
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(t->replace("UWAGI", txt(std::string(size_t(200 * i), 'a' + char(i)))));
  ASSERT_TRUE(t->flush());
  auto grown = std::filesystem::file_size(path("PC.FPT"));
  ASSERT_TRUE(t->pack());
  EXPECT_LT(std::filesystem::file_size(path("PC.FPT")), grown);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("UWAGI").asText(), std::string(1000, 'f'));
  EXPECT_TRUE(t->appendBlank());  // still usable after the swap
  ASSERT_TRUE(t->replace("UWAGI", txt("po")));
  t.reset();
  auto c = contents("PC.DBF");
  EXPECT_EQ(c.front(), "count 4");
  EXPECT_EQ(c.back(), " 0 po");
}

TEST_F(FaultTest, PackNeedsExclusiveUse) {
  makeTable("PE.DBF");
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("PE.DBF"), {Access::Shared}, &t));
  EXPECT_EQ(t->pack().number(), 110);
  EXPECT_EQ(t->zap().number(), 110);
}

TEST_F(FaultTest, AnOpeningFinishesAPackThatReachedItsCommitPoint) {
  makeTable("RC.DBF");
  // A packed table (one row) stands committed beside the old one, its memo
  // not yet renamed: the state a stop between the renames leaves.
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("NEW.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("KASA", num("42")));
  ASSERT_TRUE(t->replace("UWAGI", txt("nowa")));
  ASSERT_TRUE(t->close());
  std::filesystem::rename(path("NEW.DBF"), path("RC.$PC"));
  std::filesystem::rename(path("NEW.FPT"), path("RC.$PM"));
  EXPECT_EQ(contents("RC.DBF"), (std::vector<std::string>{"count 1", " 42 nowa"}));
  EXPECT_FALSE(std::filesystem::exists(path("RC.$PC")));
}

}  // namespace
}  // namespace till::tables::test
