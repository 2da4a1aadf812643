// The container's own index (.DCX): its two tags over the object rows,
// read back by an independent reader and by the codec, kept current by
// attaching, detaching and tag changes (also from two shared opens), and
// what opening does when the index is missing, stale, damaged or carries a
// tag of someone else's.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/tables/cdx_index.h"
#include "platform/tables/lock_offsets.h"
#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

std::string padTo(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class DbcIndexTest : public TablesTest {
 protected:
  // A container with two tables, one tag, and one table taken out again
  // (so that deleted rows are present).
  void makeContainer(const std::string& name) {
    ASSERT_TRUE(Database::create(path(name)));
    for (const char* t : {"OPER_KAS.DBF", "STAN_KAS.DBF", "KURSY.DBF"}) {
      std::unique_ptr<Table> tab;
      ASSERT_TRUE(Table::create(path(t), journalFields(), {}, &tab));
      ASSERT_TRUE(tab->close());
    }
    std::unique_ptr<Database> d;
    ASSERT_TRUE(Database::open(path(name), Access::Exclusive, &d));
    ASSERT_TRUE(d->addTable(path("OPER_KAS.DBF")));
    ASSERT_TRUE(d->addTable(path("KURSY.DBF")));
    ASSERT_TRUE(d->addTag("oper_kas", "OPER_KS2"));
    ASSERT_TRUE(d->removeTable("kursy"));
  }

  // The entries each tag must hold, computed here from the rows: the key
  // is STR(parentid) right-aligned in 10, the type at its 10 bytes and the
  // name in lower case at its 128; deleted rows are left out; equal keys
  // go by record number.
  std::vector<Entries> expectedTags(const std::string& dbc) {
    std::unique_ptr<Table> t;
    OpenOptions o;
    o.access = Access::ReadOnly;
    EXPECT_TRUE(Table::open(dbc, o, &t));
    std::vector<Entries> tags(2);
    if (!t) return tags;
    EXPECT_TRUE(t->scanRaw([&](const RowView& r) {
      if (r.deleted()) return true;
      char num[16];
      std::snprintf(num, sizeof num, "%10lld", static_cast<long long>(r.number(1)->toInt64()));
      std::string type = padTo(r.field(2).asText(), 10);
      std::string name = r.field(3).asText();
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      tags[0].emplace_back(std::string(num) + type + padTo(name, 128), uint32_t(r.recno()));
      tags[1].emplace_back(std::string(num) + type, uint32_t(r.recno()));
      return true;
    }));
    for (auto& e : tags) std::sort(e.begin(), e.end());
    return tags;
  }

  // A tag as the codec walks it.
  static Entries walk(cdx::Index& ix, int tag) {
    Entries out;
    cdx::Cursor c(ix, tag);
    EXPECT_EQ(c.first(), cdx::Status::Ok);
    while (!c.eof()) {
      out.emplace_back(std::string(c.key()), c.recno());
      EXPECT_EQ(c.next(), cdx::Status::Ok);
    }
    return out;
  }

  std::unique_ptr<cdx::Index> openIndex(const std::string& dcx, bool readOnly = true) {
    cdx::Status st;
    auto f = cdx::openDiskFile(dcx, !readOnly, false, &st);
    std::unique_ptr<cdx::Index> ix;
    if (f) {
      EXPECT_EQ(cdx::Index::open(std::move(f), readOnly, &ix), cdx::Status::Ok);
    }
    return ix;
  }

  // Both tags of the .DCX hold exactly the entries the rows call for.
  void expectCurrent(const std::string& dbc, const std::string& dcx) {
    auto ix = openIndex(dcx);
    ASSERT_TRUE(ix);
    ASSERT_EQ(ix->tagCount(), 2);
    std::vector<Entries> want = expectedTags(dbc);
    EXPECT_EQ(walk(*ix, ix->findTag("OBJECTNAME")), want[0]);
    EXPECT_EQ(walk(*ix, ix->findTag("OBJECTTYPE")), want[1]);
  }

  // The independent reader's listing of one tag: "<key> <recno>" lines,
  // the key without its trailing blanks. It picks the format by the file's
  // extension and knows no .DCX, so it reads a copy named as a .cdx (the
  // two formats are one).
  static bool haveReader() {
    return std::filesystem::exists("/usr/bin/index_dump") && std::filesystem::exists("/usr/bin/perl");
  }
  Entries readerDump(const std::string& dcx, const std::string& tag) {
    std::string copy = path("reader_copy.cdx");
    std::filesystem::copy_file(dcx, copy, std::filesystem::copy_options::overwrite_existing);
    std::string cmd = "/usr/bin/perl /usr/bin/index_dump --type=char '" + copy + "' " + tag + " 2>/dev/null";
    Entries out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << cmd;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      size_t sp = line.rfind(' ');
      if (sp == std::string::npos) continue;
      out.emplace_back(line.substr(0, sp), uint32_t(std::stoul(line.substr(sp + 1))));
    }
    return out;
  }
};

TEST_F(DbcIndexTest, ANewContainerCarriesTheDialectsTwoTagsInCreationOrder) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  auto bytes = readFile(path("ZORU.DBC"));
  EXPECT_EQ(bytes[28] & (kFlagStructuralIndex | kFlagDatabase), kFlagStructuralIndex | kFlagDatabase);
  auto ix = openIndex(path("ZORU.DCX"));
  ASSERT_TRUE(ix);
  ASSERT_EQ(ix->tagCount(), 2);
  struct Want {
    int number;
    const char* name;
    const char* key;
    int length;
  };
  for (const Want& w : {Want{1, "OBJECTNAME", "STR(parentid)+objecttype+LOWER(objectname)", 148},
                        Want{2, "OBJECTTYPE", "STR(parentid)+objecttype", 20}}) {
    SCOPED_TRACE(w.name);
    const cdx::TagInfo* t = ix->tag(w.number);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, w.name);
    EXPECT_EQ(t->keyExpr, w.key);
    EXPECT_EQ(t->forExpr, ".NOT.DELETED()");
    EXPECT_EQ(t->keyLength, w.length);
    EXPECT_FALSE(t->descending);
    EXPECT_FALSE(t->unique);
  }
  expectCurrent(path("ZORU.DBC"), path("ZORU.DCX"));
  EXPECT_EQ(walk(*ix, 2).size(), 5u);
}

TEST_F(DbcIndexTest, AttachDetachAndTagChangesKeepBothTagsCurrent) {
  makeContainer("ZORU");
  expectCurrent(path("ZORU.DBC"), path("ZORU.DCX"));
  // The rows taken out are still in the file, deleted, and in neither tag.
  auto want = expectedTags(path("ZORU.DBC"));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("ZORU.DBC"), {}, &t));
  EXPECT_GT(t->recCount(), want[1].size());
  t.reset();

  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &d));
  ASSERT_TRUE(d->addTag("oper_kas", "OPER_DAT"));
  ASSERT_TRUE(d->removeTag("oper_ks2"));
  ASSERT_TRUE(d->addTable(path("STAN_KAS.DBF")));
  d.reset();
  expectCurrent(path("ZORU.DBC"), path("ZORU.DCX"));
}

TEST_F(DbcIndexTest, TheIndependentReaderListsTheKeysTheRowsCallFor) {
  if (!haveReader()) GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  makeContainer("ZORU");
  auto want = expectedTags(path("ZORU.DBC"));
  const char* names[] = {"OBJECTNAME", "OBJECTTYPE"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    Entries trimmed;
    for (auto& [k, r] : want[size_t(i)]) trimmed.emplace_back(rtrimmed(k), r);
    EXPECT_EQ(readerDump(path("ZORU.DCX"), names[i]), trimmed);
  }
}

TEST_F(DbcIndexTest, ATableReaderStillReadsTheIndexedContainer) {
  if (!std::filesystem::exists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-dbfread is not installed";
  makeContainer("ZORU");
  std::string cmd = "/usr/bin/python3 -c \"import dbfread\n"
                    "for r in dbfread.DBF('" + path("ZORU.DBC") + "', ignore_missing_memofile=True):\n"
                    "  print(r['PARENTID'], r['OBJECTTYPE'], r['OBJECTNAME'])\"";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  ASSERT_EQ(::pclose(p), 0);
  // The reader leaves deleted rows out, as the tags do.
  std::string want;
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::ReadOnly, &d));
  ASSERT_TRUE(d->table().scanRaw([&](const RowView& r) {
    if (!r.deleted())
      want += std::to_string(r.number(1)->toInt64()) + " " + rtrimmed(r.field(2).asText()) + " " +
              rtrimmed(r.field(3).asText()) + "\n";
    return true;
  }));
  EXPECT_EQ(text, want);
  EXPECT_NE(text.find("1 Table oper_kas\n"), std::string::npos);
}

TEST_F(DbcIndexTest, TwoSharedOpensAttachingInTurnLeaveTheIndexCurrent) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(path("T" + std::to_string(i) + ".DBF"));
    std::unique_ptr<Table> tab;
    ASSERT_TRUE(Table::create(files.back(), {{"A", 'C', 4, 0}, {"B", 'N', 5, 0}}, {}, &tab));
    ASSERT_TRUE(tab->close());
  }
  std::unique_ptr<Database> a, b;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &a));
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &b));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE((i % 2 ? b : a)->addTable(files[size_t(i)]));
  ASSERT_TRUE(b->removeTable("t2"));
  ASSERT_TRUE(a->addTag("t3", "T3_A"));
  EXPECT_EQ(b->findTag("t3_a"), "t3");
  a.reset();
  b.reset();
  EXPECT_TRUE(errors.empty()) << errors.front().message;
  expectCurrent(path("ZORU.DBC"), path("ZORU.DCX"));
}

TEST_F(DbcIndexTest, AWriteWhoseIndexIsLockedElsewhereFailsVisiblyAndLeavesNoRow) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  std::unique_ptr<Table> tab;
  ASSERT_TRUE(Table::create(path("X.DBF"), {{"A", 'C', 1, 0}}, {}, &tab));
  ASSERT_TRUE(tab->close());
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &d));
  ASSERT_TRUE(d->addTable(path("X.DBF")));
  uint32_t rows = d->table().recCount();
  // Another workstation holds the index's write lock.
  std::unique_ptr<File> other;
  ASSERT_EQ(posixFileSystem().open(path("ZORU.DCX"), OpenMode::ReadWrite, &other), IoStatus::Ok);
  ASSERT_EQ(other->tryLock(lockoff::kHeader, 1, LockKind::Exclusive), IoStatus::Ok);
  errors.clear();
  Status s = d->addTag("x", "X_A");
  EXPECT_FALSE(s);
  EXPECT_EQ(lastError(), 108);
  other.reset();
  EXPECT_EQ(d->findTag("x_a"), "");
  d.reset();
  // The failed append was taken back whole: no row, and the index agrees.
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &d));
  EXPECT_EQ(d->table().recCount(), rows);
  d.reset();
  expectCurrent(path("ZORU.DBC"), path("ZORU.DCX"));
}

// How the index is spoilt before the container is opened again.
enum class Spoil { Missing, Stale, Garbage };

TEST_F(DbcIndexTest, AnExclusiveOpenRebuildsASpoiltIndexAnyOtherOpenReportsIt) {
  struct Case {
    const char* what;
    Spoil spoil;
    Access access;
    bool opens;
    int error;  // reported, 0 for none
  };
  const Case cases[] = {
      {"missing, exclusive", Spoil::Missing, Access::Exclusive, true, 0},
      {"missing, shared", Spoil::Missing, Access::Shared, false, 1707},
      {"stale, exclusive", Spoil::Stale, Access::Exclusive, true, 0},
      {"stale, shared", Spoil::Stale, Access::Shared, false, 114},
      {"garbage, exclusive", Spoil::Garbage, Access::Exclusive, true, 0},
      {"garbage, read-only", Spoil::Garbage, Access::ReadOnly, false, 114},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "C" + std::to_string(n++), listed = "c" + std::to_string(n - 1) + "t";
    std::string dbc = path(name + ".DBC"), dcx = path(name + ".DCX");
    ASSERT_TRUE(Database::create(path(name)));
    auto early = readFile(dcx);
    {
      std::unique_ptr<Table> tab;
      ASSERT_TRUE(Table::create(path(name + "T.DBF"), {{"A", 'C', 4, 0}}, {}, &tab));
      ASSERT_TRUE(tab->close());
      std::unique_ptr<Database> d;
      ASSERT_TRUE(Database::open(dbc, Access::Exclusive, &d));
      ASSERT_TRUE(d->addTable(path(name + "T.DBF")));
    }
    switch (c.spoil) {
      case Spoil::Missing: std::filesystem::remove(dcx); break;
      case Spoil::Stale: writeFile(dcx, early); break;  // knows nothing of the table
      case Spoil::Garbage: writeFile(dcx, std::vector<uint8_t>(1536, 0xA5)); break;
    }
    auto before = std::filesystem::exists(dcx) ? readFile(dcx) : std::vector<uint8_t>{};
    errors.clear();
    std::unique_ptr<Database> d;
    Status s = Database::open(dbc, c.access, &d);
    EXPECT_EQ(bool(s), c.opens);
    EXPECT_EQ(lastError(), c.error);
    if (c.opens) {
      ASSERT_TRUE(d);
      EXPECT_EQ(d->tables(), (std::vector<std::string>{listed}));
      d.reset();
      expectCurrent(dbc, dcx);
    } else {
      EXPECT_FALSE(d);
      EXPECT_EQ(std::filesystem::exists(dcx) ? readFile(dcx) : std::vector<uint8_t>{}, before);
    }
  }
}

TEST_F(DbcIndexTest, AnIndexWithATagOfItsOwnIsReportedAndNeverRebuilt) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  {
    auto ix = openIndex(path("ZORU.DCX"), false);
    ASSERT_TRUE(ix);
    cdx::TagDefinition extra;
    extra.name = "MINE";
    extra.keyExpr = "objectid";
    extra.keyLength = 8;
    extra.type = cdx::KeyType::Numeric;
    ASSERT_EQ(ix->createTag(extra, cdx::KeyList(8), nullptr), cdx::Status::Ok);
    ASSERT_EQ(ix->sync(), cdx::Status::Ok);
  }
  auto before = readFile(path("ZORU.DCX"));
  std::unique_ptr<Database> d;
  EXPECT_FALSE(Database::open(path("ZORU"), Access::Exclusive, &d));
  EXPECT_EQ(lastError(), 114);
  EXPECT_EQ(readFile(path("ZORU.DCX")), before);
}

TEST_F(DbcIndexTest, AContainerWhoseHeaderClaimsNoIndexIsUsedWithoutOne) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  auto bytes = readFile(path("ZORU.DBC"));
  bytes[28] = uint8_t(bytes[28] & ~kFlagStructuralIndex);
  writeFile(path("ZORU.DBC"), bytes);
  std::filesystem::remove(path("ZORU.DCX"));
  std::unique_ptr<Table> tab;
  ASSERT_TRUE(Table::create(path("X.DBF"), {{"A", 'C', 1, 0}}, {}, &tab));
  ASSERT_TRUE(tab->close());
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &d));
  ASSERT_TRUE(d->addTable(path("X.DBF")));
  EXPECT_EQ(d->tables(), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(std::filesystem::exists(path("ZORU.DCX")));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace till::tables::test
