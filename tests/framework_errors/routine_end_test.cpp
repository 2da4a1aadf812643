// The end of a routine that met a fatal error or a damaged table: what it
// still tries to write never reaches the disk, every table is closed once
// control is back, and a damaged index of one of the program's own tables
// is repaired with its listed tags in their numbers.

#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>

#include "framework/database/schema.h"
#include "framework/database/tag_build.h"
#include "framework/errors/error_handler.h"
#include "framework/errors/repair.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/tables/dbc.h"
#include "platform/tables/index_maint.h"
#include "support.h"

namespace errtest {
namespace {

using till::tables::Access;
using till::tables::Table;
using till::tables::workAreas;
namespace fw = till::framework;

// Collects everything the command writes to its standard output. `*status` gets the wait status
// from `pclose`, which is 0 only when the command exited normally with code 0. If the pipe cannot
// be opened, `*status` keeps the caller's value and the text is empty, so callers have to check
// the text as well.
std::string runCommand(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

class RoutineEnd : public HandlerTest {
 protected:
  // The program's journal in the database ZORU, with three rows and, when
  // indexed, its listed tags.
  void makeJournal(bool indexed) {
    ASSERT_TRUE(till::tables::Database::create(database()).isOk());
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(journal(), till::schema::fieldSpecs("OPER_KAS"), {}, &t).isOk());
    // The desks are deliberately out of order: record order reads 2, 1, 3 while an index led by
    // the desk reads 1, 2, 3. A test can therefore tell which of the two orders it was given.
    const int desks[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t->appendBlank().isOk());
      ASSERT_TRUE(t->replace("KASA", till::Value::number(till::Decimal::fromInt(desks[i]))).isOk());
      ASSERT_TRUE(t->replace("DATA", till::Value::date(*till::Date::fromYmd(2023, 3, 10 + i))).isOk());
      ASSERT_TRUE(t->replace("SYSTEM", till::Value::text("KAS")).isOk());
    }
    if (indexed) {
      // Tags are created in the order in which the schema lists them. The repair test later
      // compares the numbers and keys of the rebuilt tags with that same list.
      for (const till::schema::TagDef& d : till::schema::tagsOf("OPER_KAS")) {
        ASSERT_TRUE(fw::structuralTag(fw::TagOp::Create, *t, d.name, d.key));
      }
    }
    // The table is closed before the database, opened exclusively, takes it in by its path.
    ASSERT_TRUE(t->close().isOk());
    std::unique_ptr<till::tables::Database> db;
    ASSERT_TRUE(till::tables::Database::open(database(), Access::Exclusive, &db).isOk());
    ASSERT_TRUE(db->addTable(journal()).isOk());
  }
  std::string database() const { return (dir / "ZORU.DBC").string(); }
  std::string journal() const { return (dir / "OPER_KAS.DBF").string(); }
  // Opens into area 11, whatever area was selected before. Both paths go in without an extension,
  // unlike those of `database()` and `journal()`.
  bool openJournal() {
    workAreas().select(11);
    return fw::open_dbc((dir / "ZORU").string(), (dir / "OPER_KAS").string(), "S", "OPK");
  }
  // Reads the desks through a table object of its own, outside the work areas and read-only, so
  // the result reflects the file and not a record held by the program. No order is set, so the
  // rows come in record order.
  std::vector<std::string> desks() {
    std::unique_ptr<Table> t;
    std::vector<std::string> out;
    EXPECT_TRUE(Table::open(journal(), {.access = Access::ReadOnly}, &t).isOk());
    // `EXPECT_TRUE` does not leave the function, so a failed open has to be caught here before `t`
    // is used.
    if (!t) return out;
    for (auto s = t->goTop(); s.isOk() && !t->eof(); s = t->skip())
      out.push_back(t->value("KASA").asNumber().toString());
    return out;
  }
};

TEST_F(RoutineEnd, AfterAnUnknownErrorTheRestOfTheRoutineWritesNothingAndEveryTableIsClosedAfterwards) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with its index" : "without an index");
    // The second pass needs an empty folder, because the first one leaves its database and journal
    // behind under the same names.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fw::installErrorHandler();
    makeJournal(indexed);
    ASSERT_TRUE(openJournal());
    workAreas().select(44);
    // A second open of the same file in another area gives `finishEnd()` two tables to close, not
    // just the selected one.
    ASSERT_TRUE(fw::open_dbc((dir / "ZORU").string(), (dir / "OPER_KAS").string(), "S", "KOPIA", {.again = true}));
    const std::string before = readBytes(journal());
    const std::string indexBefore = readBytes(dir / "OPER_KAS.CDX");
    // Both passes share one scripted Ui, so messages from the first are still listed in the
    // second. Only the difference from this count belongs to the current pass.
    const size_t shownBefore = messages().size();

    // The routine: an error nobody knows, then it goes on as written.
    fw::P_ErrHandle({9999, "nieznany", "linia", "proc", 1, ""});
    // The handler returns to its caller and only records that an end is requested. The routine
    // keeps running, so each later write has to be refused on its own.
    ASSERT_TRUE(fw::endRequested());
    workAreas().selectAlias("OPK");
    Table* t = workAreas().current();
    ASSERT_NE(t, nullptr);
    fw::app_bl();
    // `app_bl()` returns nothing, so the position is the evidence: a successful append would have
    // made the new row current.
    EXPECT_TRUE(t->eof()) << "no row was added";
    // Moving to a row still works after the fatal error. It also gives the lock, replace and
    // delete calls below a real row to be refused on.
    ASSERT_TRUE(t->goTo(1).isOk());
    EXPECT_FALSE(fw::rec_lock());
    EXPECT_FALSE(t->replace("KASA", till::Value::number(till::Decimal::fromInt(7))).isOk());
    EXPECT_FALSE(t->deleteRow().isOk());
    EXPECT_FALSE(t->flush(true).isOk());
    EXPECT_EQ(messages().size() - shownBefore, 1u) << "only the fatal box was shown";

    // Compared while the tables are still open, and once more after `finishEnd()`, because closing
    // a table could write out changes that had only been held in memory.
    EXPECT_EQ(readBytes(journal()), before);
    EXPECT_EQ(readBytes(dir / "OPER_KAS.CDX"), indexBefore);

    // Control is back with the main program.
    fw::finishEnd();
    for (int area : {11, 44}) EXPECT_EQ(workAreas().table(area), nullptr) << area;
    EXPECT_EQ(fw::databaseListing(journal()), "");
    EXPECT_EQ(readBytes(journal()), before);
    EXPECT_EQ(desks(), (std::vector<std::string>{"2", "1", "3"}));
  }
}

TEST_F(RoutineEnd, AnIndexOverwrittenWithGarbageIsReportedAtOpeningAndRebuiltWithItsListedTags) {
  // The repair takes its list of tags from this source, so it has to be set before `finishEnd()`
  // runs. `TearDown()` does not reset it, hence the reset at the end of the test.
  fw::setRepairTagSource(fw::ownRepairTags);
  makeJournal(true);
  const std::string rowsBefore = readBytes(journal());
  const std::string garbage(4096, '\x5a');
  std::ofstream(dir / "OPER_KAS.CDX", std::ios::binary | std::ios::trunc) << garbage;

  EXPECT_FALSE(openJournal());
  ASSERT_EQ(fw::endReason(), fw::EndReason::Damaged);
  EXPECT_TRUE(ui.calls().empty()) << "nothing is asked while the opening routine still runs";

  // The answer is queued beforehand because the question comes up inside `finishEnd()`, and the
  // scripted Ui fails the test on a prompt it was not prepared for.
  ui.answerQuestion(true);
  fw::finishEnd();
  const auto& calls = ui.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].kind, ScriptedUi::Kind::Question);
  EXPECT_NE(calls[0].text.find((dir / "OPER_KAS.CDX").string()), std::string::npos) << "the question names the index";
  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Gotowe...") << shown[0].text;

  // Every row, every listed tag under its number, and the copies.
  EXPECT_EQ(desks(), (std::vector<std::string>{"2", "1", "3"}));
  // The repair keeps copies of both files as they were before it: the rows byte for byte, and the
  // index still filled with the garbage.
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_ORG.DBF"), rowsBefore);
  EXPECT_EQ(readBytes(dir / "OPER_KAS_5296_ORG.CDX"), garbage);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(journal(), {.access = Access::Shared}, &t).isOk());
  EXPECT_TRUE(t->writable());
  const auto tags = till::tables::tagList(*t);
  const auto listed = till::schema::tagsOf("OPER_KAS");
  // Stops on a different count, since the loop below uses one index for both lists.
  ASSERT_EQ(tags.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(tags[i].number, listed[i].number);
    EXPECT_EQ(tags[i].key, listed[i].key);
  }
  // Gives up this test's handle on the table before another program reads the index.
  t.reset();

  // The independent index reader lists the rebuilt keys of tag 1 in key order.
  int status = 0;
  // Error output is merged into the captured text, so a failing reader explains itself in the
  // assertion message.
  const std::string dump = runCommand("/usr/bin/perl /usr/bin/index_dump --type=char '" +
                                          (dir / "OPER_KAS.CDX").string() + "' OPER_KAS 2>&1",
                                      &status);
  EXPECT_EQ(status, 0) << dump;
  // Each line is a key followed by its record number. Desk 1 is padded to two characters and
  // joined to its date, giving " 12023.03.11", and it stands in record 2 because the desks were
  // entered as 2, 1, 3.
  EXPECT_EQ(dump, " 12023.03.11 2\n 22023.03.10 1\n 32023.03.12 3\n");
  fw::setRepairTagSource({});
}

}  // namespace
}  // namespace errtest
