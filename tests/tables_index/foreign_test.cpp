// A sibling's index opened in place: tags the engine cannot reproduce make
// the table read-only and are reported at opening; an index that disagrees
// with its table is reported as damaged; the sibling's files are never
// changed by either.

#include "platform/tables/cdx_file.h"
#include "platform/tables/key_functions.h"
#include "tests/tables_index/support.h"

namespace till::tables::test {
namespace {

struct FixtureTag {
  std::string name, key;
  // The key bytes the sibling stored for a name (already padded).
  std::function<std::string(const std::string&)> stored;
  // Which records get an entry (all when empty).
  std::vector<uint32_t> records;
};

class ForeignTest : public IndexTest {
 protected:
  const std::vector<std::string> names = {"Kowalski", "nowak", "Adamczyk", "zieliński", "Baran", "mazur"};

  static std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  }
  static std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  }

  // A table and a .CDX written the way a sibling program would leave them.
  void makeSibling(const std::vector<FixtureTag>& tags) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path("SIB.DBF"), {{"NAZWA", 'C', 12, 0}, {"ILE", 'N', 5, 0}}, {}, &t));
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replaceRow({{0, txt(names[i])}, {1, num(int64_t(i))}}));
    }
    ASSERT_TRUE(t->close());
    auto bytes = readFile(path("SIB.DBF"));
    bytes[28] |= kFlagStructuralIndex;
    writeFile(path("SIB.DBF"), bytes);
    std::filesystem::remove(path("SIB.CDX"));
    cdx::Status st;
    auto f = cdx::openDiskFile(path("SIB.CDX"), true, true, &st);
    ASSERT_TRUE(f);
    std::unique_ptr<cdx::Index> ix;
    ASSERT_EQ(cdx::Index::create(std::move(f), &ix), cdx::Status::Ok);
    for (const FixtureTag& ft : tags) {
      cdx::KeyList keys(12);
      std::vector<uint32_t> records = ft.records;
      for (uint32_t r = 1; records.size() < names.size() && ft.records.empty(); ++r) records.push_back(r);
      for (uint32_t r : records) keys.add(ft.stored(names[(r - 1) % names.size()]), r);
      cdx::TagDefinition def;
      def.name = ft.name;
      def.keyExpr = ft.key;
      def.keyLength = 12;
      int n = 0;
      ASSERT_EQ(ix->createTag(def, keys, &n), cdx::Status::Ok);
    }
    ASSERT_EQ(ix->sync(), cdx::Status::Ok);
  }

  FixtureTag machineTag() {
    return {"NAZWA", "upper(nazwa)", [](const std::string& s) { return pad(upper(s), 12); }, {}};
  }
};

TEST_F(ForeignTest, ATagTheEngineCannotReproduceOpensForReadingAndRefusesEveryWrite) {
  struct Case {
    const char* what;
    FixtureTag tag;
    const char* collation;  // the name its header gives, instead of the machine one
  } cases[] = {
      // Keys of a case-blind collation under a plain key text: stored bytes
      // differ from the machine keys of the rows.
      {"collation", {"NAZWAPL", "nazwa", [](const std::string& s) { return pad(upper(s), 12); }, {}}, nullptr},
      {"function", {"NAZWAFN", "sortkey(nazwa)", [](const std::string& s) { return pad(s, 12); }, {}}, nullptr},
      // The header names another collation: known without reading a row,
      // whatever the keys are.
      {"named collation", {"NAZWAGN", "nazwa", [](const std::string& s) { return pad(s, 12); }, {}}, "GENERAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeSibling({machineTag(), c.tag});
    if (c.collation) {
      // The second tag's header holds the second collation name of the file.
      auto bytes = readFile(path("SIB.CDX"));
      std::string text(bytes.begin(), bytes.end());
      size_t at = text.find("MACHINE", text.find("MACHINE") + 1);
      ASSERT_NE(at, std::string::npos);
      std::copy_n(c.collation, 7, bytes.begin() + std::ptrdiff_t(at));
      writeFile(path("SIB.CDX"), bytes);
    }
    auto dbf = readFile(path("SIB.DBF"));
    auto cdx = readFile(path("SIB.CDX"));
    errors.clear();
    for (Access a : {Access::Shared, Access::Exclusive}) {
      std::unique_ptr<Table> t;
      ASSERT_TRUE(Table::open(path("SIB.DBF"), {a}, &t));
      // Reported at opening, before any write: the table and the tag named.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].number, 1718);
      EXPECT_NE(errors[0].message.find(c.tag.name), std::string::npos) << errors[0].message;
      EXPECT_NE(errors[0].message.find("SIB.DBF"), std::string::npos) << errors[0].message;
      EXPECT_FALSE(t->writable());
      EXPECT_EQ(structuralIndexOf(*t)->health(), IndexHealth::NotReproduced);
      // Reading and seeking on the reproduced tag work.
      ASSERT_TRUE(t->setOrder(1));
      ASSERT_TRUE(t->seek(txt("NOWAK")));
      EXPECT_TRUE(t->found());
      EXPECT_EQ(t->recno(), 2u);
      // Every write is refused.
      EXPECT_EQ(t->replace("ILE", num(int64_t(7))).number(), 1718);
      EXPECT_EQ(t->deleteRow().number(), 1718);
      EXPECT_EQ(t->recall().number(), 1718);
      EXPECT_EQ(t->replaceAll({{"ILE", {}, num(int64_t(1))}}).number(), 1718);
      EXPECT_EQ(t->deleteAll({}).number(), 1718);
      EXPECT_EQ(t->appendBlank().number(), 1718);
      if (a == Access::Exclusive) {
        EXPECT_EQ(t->pack().number(), 1718);
        EXPECT_EQ(t->zap().number(), 1718);
        EXPECT_EQ(reindex(*t).number(), 1718);
      }
      ASSERT_TRUE(t->close());
      errors.clear();
    }
    EXPECT_EQ(readFile(path("SIB.DBF")), dbf);
    EXPECT_EQ(readFile(path("SIB.CDX")), cdx);
  }
}

// The opening samples the tags and finds what lies on its way (a record
// past the end among the last keys); a key missing in the middle is left to
// the full check, which finds both. Reindex repairs either.
TEST_F(ForeignTest, AnIndexThatDisagreesWithItsTableIsFoundDamagedAndRebuiltByReindex) {
  auto key = [](const std::string& s) { return pad(upper(s), 12); };
  struct Case {
    const char* what;
    std::vector<uint32_t> records;
    bool foundAtOpening;
  } cases[] = {
      {"a key missing", {1, 2, 3, 5, 6}, false},
      {"a record past the end", {1, 2, 3, 4, 5, 6, 9}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeSibling({{"NAZWA", "upper(nazwa)", key, c.records}});
    auto cdx = readFile(path("SIB.CDX"));
    errors.clear();
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("SIB.DBF"), {Access::Shared}, &t));
    if (c.foundAtOpening) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].number, 114);
      EXPECT_NE(errors[0].path.find("SIB.CDX"), std::string::npos);
      EXPECT_EQ(structuralIndexOf(*t)->health(), IndexHealth::Damaged);
      EXPECT_EQ(t->replace("ILE", num(int64_t(7))).number(), 1718);
    } else {
      EXPECT_TRUE(errors.empty());
    }
    std::string problem;
    ASSERT_TRUE(verifyStructuralIndex(*t, &problem));
    EXPECT_NE(problem, "");
    ASSERT_TRUE(t->close());
    EXPECT_EQ(readFile(path("SIB.CDX")), cdx);
    // The repair: an exclusive open rebuilds it.
    ASSERT_TRUE(Table::open(path("SIB.DBF"), {Access::Exclusive}, &t));
    ASSERT_TRUE(reindex(*t));
    EXPECT_TRUE(t->writable());
    EXPECT_EQ(stored(*t, 1), fresh(*t, 1));
    ASSERT_TRUE(verifyStructuralIndex(*t, &problem));
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(t->close());
    errors.clear();
    ASSERT_TRUE(Table::open(path("SIB.DBF"), {Access::Shared}, &t));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(t->writable());
  }
}

TEST_F(ForeignTest, AFlaggedTableWithoutItsIndexFileReadsButDoesNotWrite) {
  makeSibling({machineTag()});
  std::filesystem::remove(path("SIB.CDX"));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("SIB.DBF"), {Access::Shared}, &t));
  EXPECT_TRUE(sawError(1707));
  EXPECT_EQ(t->recCount(), 6u);
  EXPECT_EQ(t->appendBlank().number(), 1718);
}

// A key function registered by the program makes a sibling's tag over it
// reproducible; removed again, the same files open for reading only.
TEST_F(ForeignTest, ATagOverARegisteredKeyFunctionIsKeptCurrent) {
  auto sibKey = [](const std::string& s) { return pad(s, 12); };
  makeSibling({machineTag(), {"NAZWAFN", "sortkey(nazwa)", sibKey, {}}});
  auto dbf = readFile(path("SIB.DBF"));
  auto cdx = readFile(path("SIB.CDX"));
  ASSERT_TRUE(registerKeyFunction({"sortkey", 1, 1,
                                   [](std::span<const Value> a, Value* r, std::string*) {
                                     *r = a[0];
                                     return true;
                                   },
                                   ValueType::Text, std::nullopt}));
  EXPECT_FALSE(registerKeyFunction({"sortkey", 1, 1, [](std::span<const Value>, Value*, std::string*) { return true; },
                                    std::nullopt, std::nullopt}));
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path("SIB.DBF"), {Access::Shared}, &t));
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(t->writable());
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("NAZWA", txt("Ziemba")));
    t->unlock();
    EXPECT_EQ(stored(*t, 2), fresh(*t, 2));
    ASSERT_TRUE(t->close());
  }
  // The written files as the sibling wrote them, the function gone: read only.
  writeFile(path("SIB.DBF"), dbf);
  writeFile(path("SIB.CDX"), cdx);
  ASSERT_TRUE(unregisterKeyFunction("SORTKEY"));
  EXPECT_FALSE(unregisterKeyFunction("sortkey"));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("SIB.DBF"), {Access::Shared}, &t));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 1718);
  EXPECT_FALSE(t->writable());
  ASSERT_TRUE(t->close());
  EXPECT_EQ(readFile(path("SIB.DBF")), dbf);
  EXPECT_EQ(readFile(path("SIB.CDX")), cdx);
}

// A key function whose width is one of its arguments gives a tag of that
// key length; a result of another width refuses the write.
TEST_F(ForeignTest, AKeyFunctionWidthTakenFromItsArgumentSizesTheKey) {
  ASSERT_TRUE(registerKeyFunction({"zeros", 2, 2,
                                   [](std::span<const Value> a, Value* r, std::string*) {
                                     std::string s = a[0].asNumber().toString();
                                     int64_t w = a[1].asNumber().toInt64();
                                     // A too-narrow width is passed through as the longer text.
                                     while (int64_t(s.size()) < w) s.insert(0, "0");
                                     *r = Value::text(s);
                                     return true;
                                   },
                                   ValueType::Text, std::nullopt, 1}));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("Z.DBF"), {{"ILE", 'N', 5, 0}, {"NAZWA", 'C', 4, 0}}, {}, &t));
  for (int v : {42, 7, 300}) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("ILE", num(int64_t(v))));
  }
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("Z.DBF"), {Access::Exclusive}, &t));
  int n = 0;
  ASSERT_TRUE(createTag(*t, {"ZER", "zeros(ile,3)+nazwa", "", false, false}, &n));
  EXPECT_EQ(tagList(*t)[0].keyLength, 7);
  Entries want = {{"007    ", 2}, {"042    ", 1}, {"300    ", 3}};
  EXPECT_EQ(stored(*t, 1), want);
  errors.clear();
  EXPECT_FALSE(t->replace("ILE", num(int64_t(1234))));
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(stored(*t, 1), want);
  ASSERT_TRUE(t->close());
  EXPECT_TRUE(unregisterKeyFunction("zeros"));
}

}  // namespace
}  // namespace till::tables::test
