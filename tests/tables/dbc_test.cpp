// Database containers: creation, attaching and taking tables out (with the
// tables' backlinks), tags looked up by name, shared and exclusive opening.

#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class DbcTest : public TablesTest {
 protected:
  std::string backlinkOf(const std::string& p) {
    DbfHeader h;
    EXPECT_EQ(decodeHeader(readFile(p), &h), FormatError::None);
    return h.backlink;
  }
};

TEST_F(DbcTest, ANewContainerIsATableWithItsMemoAndDatabaseRows) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  EXPECT_TRUE(std::filesystem::exists(path("ZORU.DBC")));
  EXPECT_TRUE(std::filesystem::exists(path("ZORU.DCT")));
  auto bytes = readFile(path("ZORU.DBC"));
  EXPECT_TRUE(bytes[28] & kFlagDatabase);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("ZORU.DBC"), {}, &t));
  EXPECT_EQ(t->recCount(), 5u);
  EXPECT_EQ(t->value("OBJECTTYPE").asText().substr(0, 8), "Database");
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &d));
  EXPECT_TRUE(d->tables().empty());
}

TEST_F(DbcTest, AttachListsTheTableAndSetsItsBacklinkRemoveUndoesBoth) {
  ASSERT_TRUE(Database::create(path("ZORU.DBC")));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("OPER_KAS.DBF"), journalFields(), {}, &t));
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::create(path("STAN_KAS.DBF"), {{"KASA", 'N', 2, 0}}, {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU.DBC"), Access::Exclusive, &d));
  ASSERT_TRUE(d->addTable(path("OPER_KAS.DBF")));
  ASSERT_TRUE(d->addTable(path("STAN_KAS.DBF")));
  ASSERT_TRUE(d->addTable(path("OPER_KAS.DBF")));  // listed once
  EXPECT_EQ(d->tables(), (std::vector<std::string>{"oper_kas", "stan_kas"}));
  EXPECT_EQ(backlinkOf(path("OPER_KAS.DBF")), "zoru.dbc");
  EXPECT_EQ(d->tablePath("OPER_KAS"), path("OPER_KAS.DBF"));

  ASSERT_TRUE(d->addTag("oper_kas", "OPER_KS2"));
  EXPECT_EQ(d->findTag("oper_ks2"), "oper_kas");
  EXPECT_EQ(d->findTag("missing"), "");

  ASSERT_TRUE(d->removeTable("Oper_Kas"));
  EXPECT_EQ(d->tables(), (std::vector<std::string>{"stan_kas"}));
  EXPECT_EQ(d->findTag("oper_ks2"), "");
  EXPECT_EQ(backlinkOf(path("OPER_KAS.DBF")), "");
  // The table itself still opens with its rows.
  ASSERT_TRUE(Table::open(path("OPER_KAS.DBF"), {}, &t));
  d.reset();
  ASSERT_TRUE(Database::open(path("ZORU.DBC"), Access::Shared, &d));
  EXPECT_EQ(d->tables(), (std::vector<std::string>{"stan_kas"}));
}

TEST_F(DbcTest, ABacklinkToAnotherFolderIsRelative) {
  std::filesystem::create_directory(path("dane"));
  ASSERT_TRUE(Database::create(path("dane/ZORU.DBC")));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("X.DBF"), {{"A", 'C', 1, 0}}, {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("dane/ZORU.DBC"), Access::Exclusive, &d));
  ASSERT_TRUE(d->addTable(path("X.DBF")));
  EXPECT_EQ(backlinkOf(path("X.DBF")), "dane\\zoru.dbc");
  ASSERT_TRUE(Database::clearBacklink(path("X.DBF")));
  EXPECT_EQ(backlinkOf(path("X.DBF")), "");
}

TEST_F(DbcTest, ExclusiveOpenOfAContainerFailsWhileItIsOpenShared) {
  ASSERT_TRUE(Database::create(path("ZORU")));
  std::unique_ptr<Database> a, b;
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &a));
  ASSERT_TRUE(Database::open(path("ZORU"), Access::Shared, &b));
  std::unique_ptr<Database> x;
  EXPECT_EQ(Database::open(path("ZORU"), Access::Exclusive, &x).number(), 1705);
  EXPECT_EQ(Database::open(path("NONE"), Access::Shared, &x).number(), 1);
}

TEST_F(DbcTest, AnOrdinaryTableIsNotAContainer) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("FAKE.DBC"), {{"A", 'C', 1, 0}}, {}, &t));
  ASSERT_TRUE(t->close());
  std::unique_ptr<Database> d;
  EXPECT_EQ(Database::open(path("FAKE.DBC"), Access::Shared, &d).number(), 2091);
}

// An object id once given is never given again, also after the object with
// the highest id was taken out: old references must not find a new object.
TEST_F(DbcTest, ObjectIdsAreNeverReused) {
  ASSERT_TRUE(Database::create(path("ZORU.DBC")));
  for (const char* name : {"A.DBF", "B.DBF", "C.DBF"}) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path(name), {{"KASA", 'N', 2, 0}}, {}, &t));
    ASSERT_TRUE(t->close());
  }
  auto ids = [&] {
    std::vector<int64_t> out;
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::open(path("ZORU.DBC"), {Access::ReadOnly}, &t));
    (void)t->scanRaw([&](const RowView& r) {
      out.push_back(r.number(0).value_or(Decimal()).toInt64());
      return true;
    });
    return out;
  };
  std::unique_ptr<Database> d;
  ASSERT_TRUE(Database::open(path("ZORU.DBC"), Access::Exclusive, &d));
  ASSERT_TRUE(d->addTable(path("A.DBF")));
  ASSERT_TRUE(d->addTable(path("B.DBF")));
  d.reset();
  int64_t highest = ids().back();
  ASSERT_TRUE(Database::open(path("ZORU.DBC"), Access::Exclusive, &d));
  ASSERT_TRUE(d->removeTable("b"));
  ASSERT_TRUE(d->addTable(path("C.DBF")));
  d.reset();
  EXPECT_GT(ids().back(), highest);
}

}  // namespace
}  // namespace till::tables::test
