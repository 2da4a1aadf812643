// The database definition drives real files: every table created from its
// layout reads back through an independent reader with those fields, every
// tag key compiles against its table and the tags built in the walk order
// get their listed numbers; conversions find their target fields through
// the rename map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/database/schema.h"
#include "framework/database/schema_create.h"
#include "platform/base/secret.h"
#include "platform/tables/cdx_file.h"
#include "platform/tables/cdx_index.h"
#include "platform/tables/dbc.h"
#include "platform/tables/expr.h"
#include "platform/tables/table.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace till::framework;
namespace tb = till::tables;

namespace {

class Schema : public fwtest::Run {};

// Runs the independent reader over the table files and returns, per file,
// its lines: "name type length decimals" per field, then "rows N" and, for
// KODY, "pasword <value>" of its first row.
std::map<std::string, std::vector<std::string>> readBack(const fwtest::fs::path& work,
                                                       const std::vector<fwtest::fs::path>& files) {
  std::string script =
      "import sys, dbfread\n"
      "for p in sys.argv[1:]:\n"
      "    t = dbfread.DBF(p, load=True, char_decode_errors='replace')\n"
      "    print('@' + p)\n"
      "    for f in t.fields:\n"
      "        print(f.name, f.type, f.length, f.decimal_count)\n"
      "    print('rows', len(t.records))\n"
      "    if t.records and 'PASWORD' in t.field_names:\n"
      "        print('pasword', t.records[0]['PASWORD'].rstrip())\n";
  fwtest::writeAll(work / "read.py", script);
  std::string cmd = "/usr/bin/python3 '" + (work / "read.py").string() + "'";
  for (const auto& f : files) cmd += " '" + f.string() + "'";
  cmd += " 2>&1";
  std::map<std::string, std::vector<std::string>> out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::string current;
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] == '@') {
      current = fwtest::fs::path(line.substr(1)).filename().string();
      continue;
    }
    out[current].push_back(line);
  }
  ::pclose(p);
  return out;
}

ValueType exprType(char t) {
  switch (t) {
    case 'N': return ValueType::Number;
    case 'D': return ValueType::Date;
    case 'T': return ValueType::DateTime;
    default: return ValueType::Text;
  }
}

std::vector<ExprField> exprFields(const schema::TableDef& t) {
  std::vector<ExprField> out;
  for (const schema::FieldDef& f : t.fields)
    out.push_back({std::string(f.name), exprType(f.type), f.type == 'M' ? 0 : f.width, f.decimals});
  return out;
}

}  // namespace

TEST_F(Schema, EveryTableCreatedFromItsLayoutReadsBackWithThoseFieldsInOrder) {
  // The field counts the table list gives for each table, in creation order.
  const std::vector<std::pair<std::string, int>> expected = {
      {"STAN_KAS", 3}, {"TAB_KUR", 8},   {"DUMMY", 1},    {"DOSTAWCY", 145}, {"KODY", 20},     {"LDX", 21},
      {"DUMM_PRN", 1}, {"NUM_KAS", 3},   {"OPER_KAS", 76}, {"KAS_ROB", 76},  {"FAKTURY", 79},  {"ZALICZKI", 38},
      {"NUM_PAR", 12}, {"BANK", 8},      {"FAK_LIST", 17}, {"LOG_BLOK", 9},  {"ODBIORCY", 145}, {"PRAC", 83},
      {"ODB_CENT", 37}, {"READ_ZAL", 18}, {"EVENTS", 2}};

  std::vector<std::string> names;
  ASSERT_EQ(def_bazy(&names), 21);
  ASSERT_EQ(names.size(), expected.size());

  ASSERT_TRUE(tb::Database::create((data_ / "ZORU.DBC").string()));
  std::unique_ptr<tb::Database> db;
  ASSERT_TRUE(tb::Database::open((data_ / "ZORU.DBC").string(), tb::Access::Exclusive, &db));

  const std::string hash = hashSecret("Tajne1");
  ASSERT_FALSE(hash.empty());
  std::vector<fwtest::fs::path> files;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(names[i], expected[i].first);
    std::vector<tb::FieldSpec> layout;
    ASSERT_EQ(def_baza(names[i], &layout), expected[i].second);
    const fwtest::fs::path path = data_ / (names[i] + ".DBF");
    tb::CreateOptions opt;
    opt.backlink = "ZORU.DBC";
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::create(path.string(), layout, opt, &t));
    if (names[i] == "KODY") {
      // The password field holds the whole salted hash of a password.
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replace("PASWORD", Value::text(hash)));
    }
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(db->addTable(path.string()));
    files.push_back(path);
  }
  // Only PRAC has a memo field, so only it has a memo file.
  for (const auto& n : names)
    EXPECT_EQ(fwtest::fs::exists(data_ / (n + ".FPT")), n == "PRAC") << n;
  std::vector<std::string> listed = db->tables();
  EXPECT_EQ(listed.size(), 21u);

  auto back = readBack(root_, files);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    const std::vector<std::string>& lines = back[n + ".DBF"];
    std::vector<tb::FieldSpec> layout;
    def_baza(n, &layout);
    ASSERT_EQ(lines.size(), layout.size() + (n == "KODY" ? 2 : 1)) << (lines.empty() ? "" : lines[0]);
    for (size_t i = 0; i < layout.size(); ++i) {
      std::istringstream in(lines[i]);
      std::string name, type;
      int width = -1, decimals = -1;
      in >> name >> type >> width >> decimals;
      EXPECT_EQ(name, layout[i].name);
      EXPECT_EQ(type, std::string(1, layout[i].type));
      if (layout[i].type != 'M') {
        EXPECT_EQ(width, layout[i].width) << name;
      }
      EXPECT_EQ(decimals, layout[i].decimals) << name;
    }
    EXPECT_EQ(lines[layout.size()], n == "KODY" ? "rows 1" : "rows 0");
    if (n == "KODY") {
      const std::string stored = lines.back().substr(std::string("pasword ").size());
      EXPECT_TRUE(verifySecret(stored, "Tajne1"));
    }
  }
}

TEST_F(Schema, SharedLayoutsAndUnknownNames) {
  std::vector<tb::FieldSpec> a, b;
  // The work table has the journal's layout, the supplier register the
  // customer register's.
  ASSERT_EQ(def_baza("kas_rob", &a), def_baza("OPER_KAS", &b));
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].name, b[i].name);
  EXPECT_EQ(def_baza("DOSTAWCY", &a), def_baza("odbiorcy", &b));
  // A name outside the list gives no layout at all, even over an old one.
  EXPECT_EQ(def_baza("TMP_S", &a), 0);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(schema::table("AKUKU"), nullptr);
  EXPECT_TRUE(schema::tagsOf("DUMMY").empty());
  // The desk comes first in every journal row and desk counter.
  for (const char* t : {"STAN_KAS", "OPER_KAS", "NUM_KAS", "NUM_PAR"})
    EXPECT_EQ(schema::table(t)->fields[0].name, "KASA") << t;
}

TEST_F(Schema, EveryTagKeyCompilesAgainstItsTableIntoAFixedWidthText) {
  std::set<std::string> names;
  for (const schema::TagDef& t : schema::tagList()) {
    SCOPED_TRACE(std::string(t.name));
    const schema::TableDef* def = schema::table(t.table);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(names.insert(std::string(t.name)).second) << "tag names are unique across the database";
    ExprScope scope;
    scope.setFields(exprFields(*def));
    Expression e;
    ExprStatus st = Expression::compile(t.key, scope, &e);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(e.resultType(), ValueType::Text);
    ASSERT_TRUE(e.fixedWidth().has_value());
    EXPECT_GT(*e.fixedWidth(), 0);
    EXPECT_LE(*e.fixedWidth(), cdx::kMaxKeyLength);
  }
  EXPECT_EQ(names.size(), schema::tagList().size());
  // The desk and day of a journal row.
  const schema::TagDef* first = schema::tag("oper_kas", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "oper_kas");
  EXPECT_EQ(first->key, "str(kasa,2)+dtoc(data)");
  EXPECT_EQ(schema::tagNamed("ODBIOR2")->key, "upper(nazwa)");
  EXPECT_EQ(schema::tagNamed("dostaw2")->key, "nazwa");
}

TEST_F(Schema, TagsBuiltInTheWalkOrderGetTheirListedNumbers) {
  // One compound index per table, each tag added when the walk reaches it,
  // as a creating pass does; then each file is opened again and every tag
  // looked up by number.
  std::map<std::string, std::unique_ptr<cdx::Index>> open;
  std::vector<std::string> walked;
  int handed = inde_dbf_bis(TagPass::Create, "", [&](TagPass pass, const std::string& folder,
                                                        const schema::TagDef& t) {
    EXPECT_EQ(pass, TagPass::Create);
    EXPECT_EQ(folder, "");
    walked.push_back(std::string(t.table) + "." + std::string(t.name));
    const schema::TableDef* def = schema::table(t.table);
    ASSERT_NE(def, nullptr);
    auto& idx = open[std::string(t.table)];
    if (!idx) {
      cdx::Status st;
      auto file = cdx::openDiskFile((data_ / (std::string(t.table) + ".CDX")).string(), true, true, &st);
      ASSERT_TRUE(file);
      ASSERT_EQ(cdx::Index::create(std::move(file), &idx), cdx::Status::Ok);
    }
    ExprScope scope;
    scope.setFields(exprFields(*def));
    Expression e;
    ASSERT_TRUE(Expression::compile(t.key, scope, &e).ok());
    cdx::TagDefinition tagDef;
    tagDef.name = std::string(t.name);
    tagDef.keyExpr = std::string(t.key);
    tagDef.keyLength = *e.fixedWidth();
    int number = 0;
    ASSERT_EQ(idx->createTag(tagDef, cdx::KeyList(tagDef.keyLength), &number), cdx::Status::Ok);
    EXPECT_EQ(number, t.number);
  });
  // Every tag listed is built; the count stated beside the list (42) is
  // not what the list holds.
  EXPECT_EQ(handed, 40);
  EXPECT_EQ(walked.size(), 40u);
  EXPECT_EQ(walked.front(), "OPER_KAS.oper_kas");
  EXPECT_EQ(walked.back(), "EVENTS.events");
  ASSERT_EQ(open.size(), 13u);
  for (auto& [table, idx] : open) ASSERT_EQ(idx->sync(), cdx::Status::Ok);
  open.clear();

  for (const schema::TableDef& def : schema::tables()) {
    std::vector<schema::TagDef> tags = schema::tagsOf(def.name);
    const fwtest::fs::path path = data_ / (std::string(def.name) + ".CDX");
    SCOPED_TRACE(std::string(def.name));
    ASSERT_EQ(fwtest::fs::exists(path), !tags.empty());
    if (tags.empty()) continue;
    cdx::Status st;
    std::unique_ptr<cdx::Index> idx;
    ASSERT_EQ(cdx::Index::open(cdx::openDiskFile(path.string(), false, false, &st), true, &idx), cdx::Status::Ok);
    ASSERT_EQ(idx->tagCount(), static_cast<int>(tags.size()));
    for (const schema::TagDef& t : tags) {
      const cdx::TagInfo* info = idx->tag(t.number);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->keyExpr, std::string(t.key));
      EXPECT_EQ(idx->findTag(t.name), t.number);
    }
    // A table's tag names sort in number order too.
    for (size_t i = 1; i < tags.size(); ++i) EXPECT_LT(tags[i - 1].name, tags[i].name);
  }
}

TEST_F(Schema, ADropPassHandsTheSameEntriesAndAnEmptyStepIsNotCalled) {
  std::vector<std::string> drop, create;
  inde_dbf_bis(TagPass::Drop, "X:\\DANE\\",
               [&](TagPass p, const std::string& folder, const schema::TagDef& t) {
                 EXPECT_EQ(p, TagPass::Drop);
                 EXPECT_EQ(folder, "X:\\DANE\\");
                 drop.emplace_back(t.name);
               });
  inde_dbf_bis(TagPass::Create, "", [&](TagPass, const std::string&, const schema::TagDef& t) {
    create.emplace_back(t.name);
  });
  EXPECT_EQ(drop, create);
  EXPECT_EQ(inde_dbf_bis(TagPass::Create, "", {}), 0);
}

struct RenameCase {
  const char* what;
  const char* table;
  std::vector<std::string> stored;
  std::vector<std::string> target;
};

class Renames : public ::testing::TestWithParam<RenameCase> {};

TEST_P(Renames, AConversionFindsEachStoredFieldItsLayoutField) {
  const RenameCase& c = GetParam();
  EXPECT_EQ(schema::targetFields(*schema::table(c.table), c.stored), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Renames,
    ::testing::Values(
        // The old desk field keeps its values under the new name.
        RenameCase{"OldDeskName", "KODY", {"KOD", "zoru", "PASWORD"}, {"KOD", "KASA", "PASWORD"}},
        // A table that has both keeps KASA and drops the old one.
        RenameCase{"BothNames", "NUM_PAR", {"ZORU", "KASA"}, {"", "KASA"}},
        // A table without a desk field drops it, and so any unknown field.
        RenameCase{"NoDeskField", "LDX", {"ZORU", "KWOTA", "EXTRA"}, {"", "KWOTA", ""}},
        RenameCase{"RepeatedName", "BANK", {"BANK", "bank"}, {"BANK", ""}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SchemaAliases, EveryAliasNamesATableOfTheListInAnAreaOfItsOwn) {
  std::set<int> areas;
  std::set<std::string> aliases;
  std::vector<schema::AliasDef> all(schema::cashModuleAliases().begin(), schema::cashModuleAliases().end());
  all.push_back(schema::kodyAlias());
  all.insert(all.end(), schema::fallbackRegisterAliases().begin(), schema::fallbackRegisterAliases().end());
  for (const schema::AliasDef& a : all) {
    EXPECT_NE(schema::table(a.table), nullptr) << a.table;
    EXPECT_TRUE(areas.insert(a.area).second) << a.alias;
    EXPECT_TRUE(aliases.insert(std::string(a.alias)).second) << a.alias;
  }
  // The cash module opens the counters first and leaves area 15 free.
  EXPECT_EQ(schema::cashModuleAliases().front().table, "NUM_PAR");
  EXPECT_EQ(areas.count(15), 0u);
}
