// Once writes are stopped, nothing the engine is asked to do reaches the
// disk: rows, locks, flushes, tags, containers and created files are all
// refused quietly, and reading and closing still work.

#include "platform/tables/index_maint.h"
#include "tests/tables/support.h"

namespace till::tables::test {
namespace {

class StopWritesTest : public TablesTest {
 protected:
  void TearDown() override {
    resumeWrites();
    TablesTest::TearDown();
  }

  // A table of two rows, with a structural index when indexed.
  void makeTable(bool indexed) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(path("OPER.DBF"), journalFields(), {}, &t));
    for (int i = 1; i <= 2; ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(i))));
      ASSERT_TRUE(t->replace("OPIS", txt("row")));
    }
    if (indexed) {
      ASSERT_TRUE(createTag(*t, {"KASA", "kasa", ""}));
    }
    ASSERT_TRUE(t->close());
  }

  std::vector<std::vector<uint8_t>> filesNow() const {
    return {readFile(path("OPER.DBF")), readFile(path("OPER.FPT")), readFile(path("OPER.CDX"))};
  }
};

TEST_F(StopWritesTest, EveryWriteLockAndFlushOfAnOpenTableFailsQuietlyAndTheFilesStayAsTheyWere) {
  for (bool indexed : {false, true}) {
    for (Access access : {Access::Shared, Access::Exclusive}) {
      SCOPED_TRACE(std::string(indexed ? "indexed " : "plain ") +
                   (access == Access::Shared ? "shared" : "exclusive"));
      std::filesystem::remove(path("OPER.CDX"));
      makeTable(indexed);
      const auto before = filesNow();
      std::unique_ptr<Table> t;
      ASSERT_TRUE(Table::open(path("OPER.DBF"), {access}, &t));
      ASSERT_TRUE(t->goTo(1));
      errors.clear();

      stopWrites();
      EXPECT_FALSE(t->appendBlank());
      EXPECT_TRUE(t->eof());
      ASSERT_TRUE(t->goTo(1));
      EXPECT_FALSE(t->replace("OPIS", txt("changed")));
      EXPECT_FALSE(t->replaceAll({{"OPIS", {}, txt("all")}}));
      ASSERT_TRUE(t->goTo(2));
      EXPECT_FALSE(t->deleteRow());
      EXPECT_FALSE(t->lockRecord());
      EXPECT_FALSE(t->lockFile());
      EXPECT_FALSE(t->flush(true));
      EXPECT_FALSE(createTag(*t, {"OPIS", "opis", ""}));
      if (access == Access::Exclusive) {
        EXPECT_FALSE(t->zap());
        EXPECT_FALSE(t->pack());
        if (indexed) {
          EXPECT_FALSE(dropTag(*t, 1));
          EXPECT_FALSE(reindex(*t));
        }
      }
      EXPECT_TRUE(errors.empty()) << "first reported: " << errors.front().number;

      // Reading and closing go on.
      ASSERT_TRUE(t->goTo(2));
      EXPECT_EQ(t->value("KASA"), num("2"));
      EXPECT_FALSE(t->deleted());
      EXPECT_EQ(t->recCount(), 2u);
      EXPECT_TRUE(t->close());
      EXPECT_EQ(filesNow(), before);
      resumeWrites();
    }
  }
}

TEST_F(StopWritesTest, NoTableContainerOrCopyIsCreatedAndWritesComeBackWhenResumed) {
  makeTable(false);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("OPER.DBF"), {}, &t));
  errors.clear();
  stopWrites();
  EXPECT_TRUE(writesStopped());
  std::unique_ptr<Table> created;
  EXPECT_FALSE(Table::create(path("NEW.DBF"), journalFields(), {}, &created));
  EXPECT_FALSE(Database::create(path("ZORU.DBC")));
  EXPECT_FALSE(copyToTable(*t, path("COPY.DBF")));
  EXPECT_FALSE(copyToSdf(*t, path("COPY.TXT")));
  for (const char* name : {"NEW.DBF", "ZORU.DBC", "COPY.DBF", "COPY.TXT"})
    EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
  EXPECT_TRUE(errors.empty());

  resumeWrites();
  EXPECT_FALSE(writesStopped());
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("KASA", num("3")));
  ASSERT_TRUE(t->close());
  ASSERT_TRUE(Table::open(path("OPER.DBF"), {}, &t));
  EXPECT_EQ(t->recCount(), 3u);
}

TEST_F(StopWritesTest, AnExclusiveOpenStillWritesOnCloseTheRowsItAcceptedBeforeTheStop) {
  makeTable(false);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(path("OPER.DBF"), {Access::Exclusive}, &t));
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("KASA", num("3")));
  stopWrites();
  EXPECT_FALSE(t->appendBlank());
  EXPECT_TRUE(t->close());
  resumeWrites();
  ASSERT_TRUE(Table::open(path("OPER.DBF"), {}, &t));
  EXPECT_EQ(t->recCount(), 3u);
  ASSERT_TRUE(t->goTo(3));
  EXPECT_EQ(t->value("KASA"), num("3"));
}

}  // namespace
}  // namespace till::tables::test
