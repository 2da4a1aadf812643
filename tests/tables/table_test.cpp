// Behaviour of one open table: writing and reading back every type the
// program uses, shared locks between two opens, refusals without effect.

#include <cstring>
#include <thread>

#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class TableTest : public TablesTest {};

TEST_F(TableTest, RowsWrittenAreReadBackAfterReopening) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("OPER.DBF"), journalFields(), {}, &t));
  DateTime when = *DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 13, 5, 9);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("kasa", Value::number(Decimal::fromInt(i))));
    ASSERT_TRUE(t->replace("OPIS", txt(w("Zażółć gęślą jaźń"))));
    ASSERT_TRUE(t->replace("Kwota", num("-1234.56")));
    ASSERT_TRUE(t->replace("DATA", day(2023, 3, 14)));
    ASSERT_TRUE(t->replace("CZAS", Value::dateTime(when)));
    ASSERT_TRUE(t->replace("UWAGI", txt(std::string(size_t(100 * i), 'x'))));
  }
  ASSERT_TRUE(t->close());

  ASSERT_TRUE(Table::open(path("OPER.DBF"), {}, &t));
  EXPECT_EQ(t->recCount(), 3u);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("KASA"), num("2"));
  EXPECT_EQ(t->value("OPIS").asText(), w("Zażółć gęślą jaźń   "));
  EXPECT_EQ(t->value("KWOTA").asNumber().toString(), "-1234.56");
  EXPECT_EQ(t->value("DATA"), day(2023, 3, 14));
  EXPECT_EQ(t->value("CZAS").asDateTime(), when);
  EXPECT_EQ(t->value("UWAGI").asText(), std::string(200, 'x'));
  EXPECT_TRUE(errors.empty());
}

TEST_F(TableTest, EndOfFileReadsBlanksAndReplaceThereChangesNothing) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("T.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("OPIS", txt("a")));
  ASSERT_TRUE(t->goBottom());
  ASSERT_TRUE(t->skip());
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(t->value("OPIS").asText(), std::string(20, ' '));
  EXPECT_EQ(t->value("KWOTA").asNumber(), Decimal());
  EXPECT_TRUE(t->value("DATA").asDate().isEmpty());
  EXPECT_TRUE(t->replace("OPIS", txt("b")));
  ASSERT_TRUE(t->goTop());
  EXPECT_EQ(t->value("OPIS").asText().substr(0, 1), "a");
  EXPECT_EQ(t->recCount(), 1u);
}


TEST_F(TableTest, ValueTooWideIsRefusedVisiblyAndLeavesTheRow) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("W.DBF"), {{"N", 'N', 5, 2}, {"C", 'C', 3, 0}, {"I", 'I', 4, 0}}, {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("N", num("12.34")));
  ASSERT_TRUE(t->replace("C", txt("abc")));
  const std::vector<std::pair<std::string, Value>> cases = {
      {"N", num("123.45")},              // one integer digit too many
      {"N", num("-99.99")},              // the sign takes the place
      {"C", txt("abcd")},                // text longer than the field
      {"I", num("3000000000")},          // beyond 32 bits
  };
  for (const auto& [f, v] : cases) {
    errors.clear();
    Status s = t->replace(f, v);
    EXPECT_FALSE(s) << f;
    EXPECT_TRUE(s.tooWide()) << f;
    EXPECT_EQ(lastError(), 39) << f;
  }
  EXPECT_TRUE(t->replace("C", txt("ab    ")));  // trailing blanks are not width
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("W.DBF"), {}, &t));
  EXPECT_EQ(t->value("N").asNumber().toString(), "12.34");
  EXPECT_EQ(t->value("C").asText(), "ab ");
  EXPECT_EQ(t->value("I").asNumber(), Decimal());
}

TEST_F(TableTest, TwoOpensOfOneTableConflictOnRecordLocks) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("L.DBF"), journalFields(), {}, &t));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("L.DBF"), {Access::Shared}, &a));
  ASSERT_TRUE(Table::open(path("L.DBF"), {Access::Shared}, &b));
  ASSERT_TRUE(a->goTo(2));
  ASSERT_TRUE(a->lockRecord());
  ASSERT_TRUE(b->goTo(2));

  errors.clear();
  Status explicitLock = b->lockRecord();
  EXPECT_EQ(explicitLock.number(), 109);
  Status automatic = b->replace("OPIS", txt("from b"));
  EXPECT_EQ(automatic.number(), 108);
  EXPECT_EQ(b->deleteRow().number(), 108);
  ASSERT_EQ(errors.size(), 3u);

  // Other rows stay free, several locks at once are allowed.
  ASSERT_TRUE(b->goTo(3));
  EXPECT_TRUE(b->lockRecord());
  EXPECT_TRUE(b->lockRecord(1));
  EXPECT_TRUE(b->isLocked(1));
  EXPECT_FALSE(a->lockFile());

  a->unlock();
  ASSERT_TRUE(b->goTo(2));
  EXPECT_TRUE(b->replace("OPIS", txt("from b")));
  ASSERT_TRUE(a->goTo(2));
  EXPECT_EQ(a->value("OPIS").asText().substr(0, 6), "from b");
  EXPECT_FALSE(a->deleted());
}

TEST_F(TableTest, ReplaceWaitsForALockReleasedWithinTheBound) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("R.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("R.DBF"), {}, &a));
  ASSERT_TRUE(Table::open(path("R.DBF"), {}, &b));
  ASSERT_TRUE(a->lockRecord());
  setAutoLockWaitMs(10000);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    a->unlock();
  });
  EXPECT_TRUE(b->replace("OPIS", txt("later")));
  release.join();
  EXPECT_TRUE(errors.empty());
}

TEST_F(TableTest, ReplaceUnderLockKeepsFieldsAnotherOpenWrote) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("M.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("M.DBF"), {}, &a));
  ASSERT_TRUE(Table::open(path("M.DBF"), {}, &b));
  ASSERT_TRUE(a->goTop());
  ASSERT_TRUE(b->goTop());  // b holds the row as it was
  ASSERT_TRUE(a->replace("OPIS", txt("by a")));
  ASSERT_TRUE(b->replace("KWOTA", num("5.00")));
  ASSERT_TRUE(a->goTop());
  EXPECT_EQ(a->value("OPIS").asText().substr(0, 4), "by a");
  EXPECT_EQ(a->value("KWOTA"), num("5"));
}

TEST_F(TableTest, AppendsOfTwoOpensInterleaveWithoutLoss) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("A.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("A.DBF"), {}, &a));
  ASSERT_TRUE(Table::open(path("A.DBF"), {}, &b));
  for (int i = 0; i < 20; ++i) {
    Table& x = (i % 2) ? *a : *b;
    ASSERT_TRUE(x.appendBlank());
    EXPECT_EQ(x.recno(), uint32_t(i + 1));
    ASSERT_TRUE(x.replace("KASA", Value::number(Decimal::fromInt(i))));
    x.unlock();
  }
  EXPECT_EQ(a->recCount(), 20u);
  a.reset();
  b.reset();
  ASSERT_TRUE(Table::open(path("A.DBF"), {}, &t));
  EXPECT_EQ(t->recCount(), 20u);
  int i = 0;
  ASSERT_TRUE(t->scan({}, [&](const RowView& r) {
    EXPECT_EQ(*r.number(0), Decimal::fromInt(i));
    ++i;
    return true;
  }));
  EXPECT_EQ(i, 20);
  auto bytes = readFile(path("A.DBF"));
  EXPECT_EQ(bytes.back(), kEofByte);
}

TEST_F(TableTest, AppendedRowStaysLockedUntilUnlock) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("K.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("K.DBF"), {}, &a));
  ASSERT_TRUE(Table::open(path("K.DBF"), {}, &b));
  ASSERT_TRUE(a->appendBlank());
  ASSERT_TRUE(b->goTo(1));
  EXPECT_EQ(b->lockRecord().number(), 109);
  a->unlock();
  EXPECT_TRUE(b->lockRecord());
}

TEST_F(TableTest, FillOfAnAppendedRowKeepsItsLockAndAChangeAfterTheUnlockReadsItAgain) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("F.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::open(path("F.DBF"), {}, &a));
  ASSERT_TRUE(Table::open(path("F.DBF"), {}, &b));
  ASSERT_TRUE(a->appendBlank());
  ASSERT_TRUE(a->replace("OPIS", txt("by a")));
  EXPECT_TRUE(a->isLocked(1));

  // The fill left the row ours: the other open is still refused.
  ASSERT_TRUE(b->goTo(1));
  errors.clear();
  EXPECT_EQ(b->replace("KWOTA", num("7.00")).number(), 108);
  EXPECT_EQ(b->lockRecord().number(), 109);
  EXPECT_EQ(b->value("KWOTA"), num("0"));

  // Once it is free the other open changes it; our next change must start
  // from what is on the disk, not from the row we appended.
  a->unlock();
  ASSERT_TRUE(b->replace("KWOTA", num("5.00")));
  ASSERT_TRUE(a->replace("OPIS", txt("again by a")));
  EXPECT_EQ(a->value("KWOTA"), num("5"));

  // The same after giving up only that row's lock.
  ASSERT_TRUE(a->appendBlank());
  ASSERT_EQ(a->recno(), 2u);
  ASSERT_TRUE(a->replace("OPIS", txt("second")));
  a->unlockRecord(2);
  ASSERT_TRUE(b->goTo(2));
  ASSERT_TRUE(b->replace("KWOTA", num("9.00")));
  ASSERT_TRUE(a->replace("OPIS", txt("second again")));

  a.reset();
  b.reset();
  ASSERT_TRUE(Table::open(path("F.DBF"), {}, &t));
  ASSERT_EQ(t->recCount(), 2u);
  ASSERT_TRUE(t->goTo(1));
  EXPECT_EQ(t->value("OPIS").asText().substr(0, 10), "again by a");
  EXPECT_EQ(t->value("KWOTA"), num("5"));
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("OPIS").asText().substr(0, 12), "second again");
  EXPECT_EQ(t->value("KWOTA"), num("9"));
}

TEST_F(TableTest, ExclusiveAndSharedOpensExcludeEachOther) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("X.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Table> s1, s2, x;
  ASSERT_TRUE(Table::open(path("X.DBF"), {Access::Shared}, &s1));
  ASSERT_TRUE(Table::open(path("X.DBF"), {Access::Shared}, &s2));
  EXPECT_EQ(Table::open(path("X.DBF"), {Access::Exclusive}, &x).number(), 1705);
  s1.reset();
  s2.reset();
  ASSERT_TRUE(Table::open(path("X.DBF"), {Access::Exclusive}, &x));
  EXPECT_EQ(Table::open(path("X.DBF"), {Access::Shared}, &s1).number(), 1705);
}

TEST_F(TableTest, CreatingOverATableSomeoneHasOpenLeavesItAlone) {
  std::unique_ptr<Table> t, other;
  ASSERT_TRUE(Table::create(path("O.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("O.DBF"), {Access::Shared}, &other));
  EXPECT_EQ(Table::create(path("O.DBF"), {{"X", 'C', 1, 0}}, {}, nullptr).number(), 1705);
  EXPECT_EQ(other->recCount(), 1u);
  other.reset();
  ASSERT_TRUE(Table::create(path("O.DBF"), {{"X", 'C', 1, 0}}, {}, &t));
  EXPECT_EQ(t->recCount(), 0u);
  EXPECT_EQ(t->fieldCount(), 1);
}

TEST_F(TableTest, MissingFileIsErrorOne) {
  std::unique_ptr<Table> t;
  EXPECT_EQ(Table::open(path("NONE.DBF"), {}, &t).number(), 1);
  EXPECT_EQ(lastError(), 1);
  EXPECT_EQ(t, nullptr);
}

TEST_F(TableTest, FileNamesAreFoundWithoutRegardToCase) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("faktury.dbf"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("UWAGI", txt("memo")));
  ASSERT_TRUE(t->close());
  EXPECT_TRUE(std::filesystem::exists(path("faktury.fpt")));
  ASSERT_TRUE(Table::open(path("FAKTURY.DBF"), {}, &t));
  EXPECT_EQ(t->value("UWAGI").asText(), "memo");
}

TEST_F(TableTest, DeletedRowsAreCountedAndHiddenOnlyBySwitch) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("D.DBF"), journalFields(), {}, &t));
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(i))));
  }
  ASSERT_TRUE(t->goTo(2));
  ASSERT_TRUE(t->deleteRow());
  ASSERT_TRUE(t->goTo(4));
  ASSERT_TRUE(t->deleteRow());
  EXPECT_TRUE(t->deleted());
  auto visited = [&] {
    std::vector<int> v;
    for (Status s = t->goTop(); s && !t->eof(); s = t->skip()) v.push_back(int(t->recno()));
    return v;
  };
  EXPECT_EQ(visited(), (std::vector<int>{1, 2, 3, 4}));
  setDeletedHidden(true);
  EXPECT_EQ(visited(), (std::vector<int>{1, 3}));
  EXPECT_EQ(t->recCount(), 4u);
  ASSERT_TRUE(t->goBottom());
  EXPECT_EQ(t->recno(), 3u);
  ASSERT_TRUE(t->goTo(2));  // physical positioning ignores the switch
  ASSERT_TRUE(t->recall());
  EXPECT_EQ(visited(), (std::vector<int>{1, 2, 3}));
}

TEST_F(TableTest, NavigationFilterLocateAndBeginningOfFile) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("N.DBF"), journalFields(), {}, &t));
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(i))));
  }
  t->setFilter([](const RowView& r) { return r.number(0)->toInt64() % 2 == 0; });
  ASSERT_TRUE(t->goTop());
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->skip(2));
  EXPECT_EQ(t->recno(), 6u);
  ASSERT_TRUE(t->skip(-5));
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->locate([](const RowView& r) { return r.number(0)->toInt64() >= 3; }));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->continueLocate());
  EXPECT_EQ(t->recno(), 6u);
  ASSERT_TRUE(t->continueLocate());
  EXPECT_FALSE(t->found());
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 7u);
  t->setFilter([](const RowView&) { return false; });
  ASSERT_TRUE(t->goTop());
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  t->clearFilter();
  EXPECT_EQ(t->goTo(9).number(), 5);
}

TEST_F(TableTest, ReplaceAllForAConditionAndScatterGather) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("G.DBF"), journalFields(), {}, &t));
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(i))));
    ASSERT_TRUE(t->replace("KWOTA", num("10.00")));
  }
  ASSERT_TRUE(t->replaceAll({{"KWOTA", [](const RowView& r) {
                                return Value::number(*r.number(2) * *r.number(0));
                              }, {}}},
                            [](const RowView& r) { return r.number(0)->toInt64() > 3; }));
  EXPECT_TRUE(t->eof());
  Decimal sum;
  ASSERT_TRUE(t->scan({}, [&](const RowView& r) {
    sum += *r.number(2);
    return true;
  }));
  EXPECT_EQ(sum, *Decimal::parse("120.00"));

  ASSERT_TRUE(t->goTo(1));
  std::vector<Value> row = t->scatter();
  row[1] = txt("kopia");
  ASSERT_TRUE(t->goTo(2));
  ASSERT_TRUE(t->gather(row));
  EXPECT_EQ(t->value("KASA"), num("1"));
  EXPECT_EQ(t->value("OPIS").asText().substr(0, 5), "kopia");
}

TEST_F(TableTest, ExclusiveBufferedRowsAreSeenBeforeTheyReachTheFile) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("BUF.DBF"), journalFields(), {}, &t));
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(i % 100))));
    ASSERT_TRUE(t->replace("UWAGI", txt("m" + std::to_string(i))));
  }
  ASSERT_TRUE(t->goTo(17));
  EXPECT_EQ(t->value("KASA"), num("17"));
  ASSERT_TRUE(t->replace("KWOTA", num("1.50")));
  ASSERT_TRUE(t->goTo(40));
  ASSERT_TRUE(t->deleteRow());
  int seen = 0;
  uint32_t stoppedAt = 0;
  ASSERT_TRUE(t->scan({}, [&](const RowView& r) {
    ++seen;
    stoppedAt = uint32_t(r.recno());
    return r.recno() < 30;
  }));
  EXPECT_EQ(seen, 30);
  EXPECT_EQ(t->recno(), stoppedAt);
  EXPECT_FALSE(t->eof());
  setDeletedHidden(true);
  ASSERT_TRUE(t->deleteAll([](const RowView& r) { return r.number(0)->toInt64() > 45; }));
  t.reset();  // closing writes everything
  setDeletedHidden(false);
  ASSERT_TRUE(Table::open(path("BUF.DBF"), {}, &t));
  EXPECT_EQ(t->recCount(), 50u);
  int deleted = 0;
  ASSERT_TRUE(t->scan({}, [&](const RowView& r) {
    deleted += r.deleted();
    return true;
  }));
  EXPECT_EQ(deleted, 6);  // row 40 and rows 46..50
  ASSERT_TRUE(t->goTo(17));
  EXPECT_EQ(t->value("KWOTA"), num("1.5"));
  EXPECT_EQ(t->value("UWAGI").asText(), "m17");
}

TEST_F(TableTest, MemoThatGrowsMovesToNewBlocksAndOthersStay) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("MEMO.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("UWAGI", txt(w("krótka"))));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("UWAGI", txt("druga")));
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("MEMO.DBF"), {}, &t));
  uint32_t firstBlock = memoBlock(t->field(5), t->row().record());
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "wiersz " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(t->replace("UWAGI", txt(longText)));
  uint32_t moved = memoBlock(t->field(5), t->row().record());
  EXPECT_NE(moved, firstBlock);
  ASSERT_TRUE(t->replace("UWAGI", txt("short again")));  // shrinks in place
  EXPECT_EQ(memoBlock(t->field(5), t->row().record()), moved);
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("MEMO.DBF"), {}, &t));
  EXPECT_EQ(t->value("UWAGI").asText(), "short again");
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->value("UWAGI").asText(), "druga");
}

TEST_F(TableTest, MemoFilesOfAnyBlockSizeAreRead) {
  for (uint32_t bs : {1u, 32u, 64u, 512u}) {
    std::unique_ptr<Table> t;
    CreateOptions o;
    o.memoBlockSize = bs;
    std::string p = path("B" + std::to_string(bs) + ".DBF");
    ASSERT_TRUE(Table::create(p, journalFields(), o, &t));
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("UWAGI", txt(std::string(1000, 'q'))));
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("UWAGI", txt("b")));
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(Table::open(p, {}, &t));
    EXPECT_EQ(t->value("UWAGI").asText(), std::string(1000, 'q')) << bs;
    ASSERT_TRUE(t->goTo(2));
    EXPECT_EQ(t->value("UWAGI").asText(), "b") << bs;
  }
}

TEST_F(TableTest, DosCodePageTablesAreTranslatedOnReadAndWrite) {
  const std::string polish = w("ęĘóÓąĄśŚłŁżŻźŹćĆńŃ");  // the Windows-1250 letters
  struct Case {
    uint8_t mark;
    uint8_t stored[18];
  };
  const Case cases[] = {
      {kMark852, {169, 168, 162, 224, 165, 164, 152, 151, 136, 157, 190, 189, 171, 141, 134, 143, 228, 227}},
      {kMarkMazovia, {145, 144, 162, 163, 134, 143, 158, 152, 146, 156, 167, 161, 166, 160, 141, 149, 164, 165}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Table> t;
    CreateOptions o;
    o.codePageMark = c.mark;
    std::string p = path("CP" + std::to_string(c.mark) + ".DBF");
    ASSERT_TRUE(Table::create(p, {{"NAZWA", 'C', 18, 0}, {"BIN", 'C', 2, 0, kFieldBinary}, {"NOTE", 'M', 4, 0}}, o, &t));
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("NAZWA", txt(polish)));
    ASSERT_TRUE(t->replace("BIN", txt("\xB9\xEA")));
    ASSERT_TRUE(t->replace("NOTE", txt(w("Łódź"))));
    ASSERT_TRUE(t->close());
    auto bytes = readFile(p);
    EXPECT_EQ(bytes[29], c.mark);
    // The stored letters are the DOS codes, the binary field untouched.
    DbfHeader h;
    ASSERT_EQ(decodeHeader(bytes, &h), FormatError::None);
    const uint8_t* rec = &bytes[h.headerLength];
    EXPECT_EQ(0, std::memcmp(rec + 1, c.stored, 18)) << int(c.mark);
    EXPECT_EQ(rec[19], 0xB9);
    EXPECT_EQ(rec[20], 0xEA);
    ASSERT_TRUE(Table::open(p, {}, &t));
    EXPECT_EQ(t->value("NAZWA").asText(), polish);
    EXPECT_EQ(t->value("BIN").asText(), "\xB9\xEA");
    EXPECT_EQ(t->value("NOTE").asText(), w("Łódź"));
  }
}

TEST_F(TableTest, StructuralIndexFlagMakesTheTableReadOnly) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("IX.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->close());
  auto bytes = readFile(path("IX.DBF"));
  bytes[28] |= kFlagStructuralIndex;
  writeFile(path("IX.DBF"), bytes);
  ASSERT_TRUE(Table::open(path("IX.DBF"), {}, &t));
  EXPECT_FALSE(t->writable());
  EXPECT_EQ(t->replace("OPIS", txt("x")).number(), 1718);
  EXPECT_EQ(t->appendBlank().number(), 1718);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recCount(), 1u);

  // The one switch: an index maintainer makes it writable.
  struct Seen : IndexMaintainer {
    std::vector<RowWrite> kinds;
    Status rowWritten(Table&, RowWrite k, uint32_t, std::span<const uint8_t>, std::span<const uint8_t>) override {
      kinds.push_back(k);
      return Status::ok();
    }
    Status rebuilt(Table&) override { return Status::ok(); }
  };
  auto seen = std::make_shared<Seen>();
  t->setIndexMaintainer(seen);
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("OPIS", txt("x")));
  ASSERT_TRUE(t->deleteRow());
  EXPECT_EQ(seen->kinds, (std::vector<RowWrite>{RowWrite::Append, RowWrite::Replace, RowWrite::Delete}));
}

TEST_F(TableTest, ReadOnlyRefusalIsRetriedWhileTheHandlerAsksSo) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("RO.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("RO.DBF"), {Access::ReadOnly}, &t));
  int asked = 0;
  setErrorHandler([&](const ErrorInfo& e) {
    errors.push_back(e);
    return e.number == 1718 && ++asked < 3 ? Answer::Retry : Answer::Continue;
  });
  EXPECT_EQ(t->replace("OPIS", txt("x")).number(), 1718);
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace till::tables::test
