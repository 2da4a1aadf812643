// Table access: opening into the selected area, aliases across areas, row
// locks against another process, and the path and number helpers.

#include "framework/errors/table_access.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "framework/settings/globals.h"
#include "platform/tables/index_maint.h"
#include "support.h"

namespace errtest {
namespace {

using namespace std::chrono_literals;
using till::Decimal;
using till::framework::open_dbc;
using till::tables::workAreas;
namespace g = till::globals;

using TableAccess = HandlerTest;

TEST_F(TableAccess, AMissingTableShowsBrakPlikuAndAnswersFalse) {
  workAreas().select(11);
  const std::string path = (dir / "OPER_KAS").string();
  // An empty first argument opens the table without a database.
  EXPECT_FALSE(open_dbc("", path, "S", "OPK"));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "Brak pliku: " + path);
  EXPECT_EQ(messages()[0].title, pl("Błąd wywołania..."));
  EXPECT_EQ(messages()[0].timeout, 100ms);
  EXPECT_EQ(workAreas().selected(), 11);
  // A failed opening leaves the area selected but the alias unused, so the same call can be
  // repeated later.
  EXPECT_EQ(workAreas().areaOf("OPK"), 0);
  // The alias asked for is left in `err_info` even though nothing was opened under it.
  EXPECT_EQ(g::text("err_info"), "OPK");
  EXPECT_TRUE(g::logical("glob_err"));
}

TEST_F(TableAccess, AMissingDatabaseAnswersFalseSilentlyEvenWhenTheTableExists) {
  makeTable("OPER_KAS.DBF", 1);
  workAreas().select(11);
  // The table file is there, so the refusal comes from the database alone. Unlike a missing table,
  // it shows no message, and callers have only the return value to go by.
  EXPECT_FALSE(open_dbc((dir / "ZORU").string(), (dir / "OPER_KAS").string(), "S", "OPK"));
  EXPECT_TRUE(ui.calls().empty());
  EXPECT_EQ(workAreas().areaOf("OPK"), 0);
}

TEST_F(TableAccess, AnAliasOpenInAnotherAreaSelectsThatAreaAndAnswersTrue) {
  makeTable("OPER_KAS.DBF", 3);
  makeTable("INNA.DBF", 1);
  auto& wa = workAreas();
  wa.select(11);
  ASSERT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));
  EXPECT_EQ(wa.selected(), 11);
  // Order 0 means that no tag is active and rows come in record order.
  EXPECT_EQ(wa.current()->order(), 0);

  wa.select(12);
  // The alias decides, not the path: INNA is never opened, although the call answers true. The row
  // counts differ on purpose, 3 against 1, to show which table is behind the alias.
  EXPECT_TRUE(open_dbc("", (dir / "INNA").string(), "S", "OPK"));
  EXPECT_EQ(wa.selected(), 11);
  EXPECT_EQ(wa.current()->recCount(), 3u) << "still the table opened first";
  // The area selected before the call stays empty, so a caller must not assume that its table
  // landed there.
  EXPECT_EQ(wa.table(12), nullptr);
  EXPECT_EQ(g::integer("glob_elp"), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(TableAccess, AnOpeningWithoutAnAliasUsesTheDefaultAlias) {
  makeTable("FAKTURY.DBF", 1);
  workAreas().select(10);
  ASSERT_TRUE(open_dbc("", (dir / "FAKTURY").string(), "S", ""));
  EXPECT_EQ(workAreas().areaOf("FAKTURY"), 10);
  // `err_info` receives the alias as it was passed, here empty, and not the default derived from
  // the path.
  EXPECT_EQ(g::text("err_info"), "");
}

TEST_F(TableAccess, TheDefaultAliasIsTheNameWithinTheLastTwelveCharacters) {
  struct Case {
    const char* path;
    const char* alias;
  };
  // The path is first cut to its last twelve characters, then to what follows a separator or drive
  // colon, and then loses its extension. ABCDEFGHIJKLMNOP has sixteen characters and so loses its
  // first four, while "oper_kas.dbf" is exactly twelve long and still gives the whole name.
  const Case cases[] = {
      {"F:\\ZORU\\DANE\\faktury", "faktury"},
      {"F:\\DANE\\ABCDEFGHIJKLMNOP", "EFGHIJKLMNOP"},
      {"C:OPER_KAS", "OPER_KAS"},
      {"/srv/dane/OPER_KAS", "OPER_KAS"},
      {"/srv/dane/oper_kas.dbf", "oper_kas"},
      {"OPK", "OPK"},
  };
  for (const Case& c : cases) EXPECT_EQ(till::framework::defaultAlias(c.path), c.alias) << c.path;
}

// Another workstation: row `recno` of `path` locked (0: the table held
// exclusively) until closeWriteChannel().
void holdInOtherProcess(QProcess& other, const std::string& path, int recno) {
  other.start(QString::fromUtf8(TILL_BIN_DIR "/rowlocker"), {QString::fromStdString(path), QString::number(recno)});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(30000));
  // The helper prints this line once it holds its lock. Waiting for it means the caller never
  // tests against a lock that has not been taken yet.
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
}

TEST_F(TableAccess, ARowAnotherProcessHoldsCannotBeLockedUntilItLetsGo) {
  const std::string path = makeTable("OPER_KAS.DBF", 2);
  workAreas().select(11);
  ASSERT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));

  QProcess other;
  // A failed `ASSERT` in the helper only leaves the helper, so the wrapper is needed to stop the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(holdInOtherProcess(other, path, 1));

  ASSERT_TRUE(workAreas().current()->goTo(1).isOk());
  EXPECT_FALSE(till::framework::rec_lock());
  // One row held elsewhere is enough to refuse a lock on the whole table.
  EXPECT_FALSE(till::framework::file_lock());
  EXPECT_TRUE(g::logical("glob_err"));
  EXPECT_TRUE(ui.calls().empty()) << "a row in use passes quietly";
  ASSERT_TRUE(workAreas().current()->goTo(2).isOk());
  EXPECT_TRUE(till::framework::rec_lock()) << "the other rows are free";

  // Closing its input tells the helper to let go. Waiting for it to finish makes sure the lock is
  // gone before the row is tried again.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(30000));
  EXPECT_EQ(other.exitCode(), 0);
  ASSERT_TRUE(workAreas().current()->goTo(1).isOk());
  EXPECT_TRUE(till::framework::rec_lock());
  EXPECT_FALSE(till::framework::endRequested());
}

TEST_F(TableAccess, ATableHeldExclusivelyElsewhereIsTriedThreeTimesThenRefused) {
  const std::string path = makeTable("OPER_KAS.DBF", 2);
  QProcess other;
  // Row 0 asks the helper for the whole table, so here the opening itself fails and not a later
  // row lock.
  ASSERT_NO_FATAL_FAILURE(holdInOtherProcess(other, path, 0));

  workAreas().select(11);
  EXPECT_FALSE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));
  // Each attempt's error is answered by its own short notice, nothing more.
  size_t notices = 0;
  // Both kinds of notice are counted, so the test fixes the number of attempts, three, without
  // depending on how each one is announced.
  for (const auto& c : ui.calls())
    notices += c.kind == ScriptedUi::Kind::Message || c.kind == ScriptedUi::Kind::WaitShown;
  EXPECT_EQ(notices, 3u);
  EXPECT_EQ(workAreas().selected(), 11);
  EXPECT_EQ(workAreas().current(), nullptr);
  EXPECT_FALSE(till::framework::endRequested());
  EXPECT_TRUE(g::logical("glob_err"));

  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(30000));
  // Area 11 is still selected after the refusal, so the same call succeeds once the table is free.
  EXPECT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));
}

TEST_F(TableAccess, AgainOpensTheSameTableOnceMoreUnderAnotherAlias) {
  makeTable("OPER_KAS.DBF", 2);
  auto& wa = workAreas();
  wa.select(11);
  ASSERT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));
  wa.select(12);
  // A second open of the same file needs both `again` and an alias of its own. With the alias OPK
  // the call would merely have selected area 11.
  ASSERT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK2", {.again = true}));
  EXPECT_EQ(wa.selected(), 12);
  EXPECT_EQ(wa.areaOf("OPK"), 11);
  ASSERT_TRUE(wa.table(11)->goTo(1).isOk());
  ASSERT_TRUE(wa.table(12)->goTo(2).isOk());
  // Moving area 12 to row 2 must not drag area 11 along, although both read the same file.
  EXPECT_EQ(wa.table(11)->recno(), 1u) << "each open keeps its own row";
  EXPECT_TRUE(messages().empty());
}

TEST_F(TableAccess, ABlankRowIsAppendedAndBecomesCurrent) {
  makeTable("OPER_KAS.DBF", 2);
  workAreas().select(11);
  ASSERT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "OPK"));
  till::framework::app_bl("OPER_KAS");
  auto* t = workAreas().current();
  EXPECT_EQ(t->recCount(), 3u);
  EXPECT_EQ(t->recno(), 3u);
  // The new row is left locked, so the caller can fill it in straight away. Releasing it is up to
  // the caller.
  EXPECT_TRUE(t->isLocked(3));
}

TEST_F(TableAccess, AFreeTableUnderAnAliasInUseIsOpenedInThatAliasArea) {
  const std::string inna = makeTable("INNA.DBF", 4);
  makeTable("OPER_KAS.DBF", 1);
  auto& wa = workAreas();
  wa.select(11);
  ASSERT_TRUE(open_dbc("", (dir / "OPER_KAS").string(), "S", "TMP"));
  wa.select(1);
  // Here the alias picks the area but the path picks the table, the reverse of `open_dbc()`. TMP
  // lives in area 11, so INNA replaces the one-row table there, and area 1, selected just before,
  // is not used.
  EXPECT_TRUE(till::framework::open_dbf(inna, "E", "TMP"));
  EXPECT_EQ(wa.areaOf("TMP"), 11);
  EXPECT_EQ(wa.table(11)->recCount(), 4u);
  EXPECT_FALSE(till::framework::open_dbf(inna, "S", "X", {"INNA.IDX"})) << "separate indexes cannot be opened";
}

TEST_F(TableAccess, JestPlikSelectsTheTemporaryAreaOrSaysTheTableIsSkipped) {
  makeTable("OPER_KAS.DBF", 1);
  workAreas().select(11);
  EXPECT_TRUE(till::framework::jest_plik((dir / "OPER_KAS").string()));
  // On success the selected area changes from 11 to 1, so a caller that needs its former area has
  // to select it again.
  EXPECT_EQ(workAreas().selected(), 1);
  EXPECT_FALSE(till::framework::jest_plik((dir / "BRAK").string()));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "Brak tabeli: " + (dir / "BRAK").string());
  EXPECT_EQ(messages()[0].title, pl("Tabela zostanie pominięta..."));
  EXPECT_EQ(messages()[0].timeout, 4s);
}

TEST(TextHelpers, FunPthAddsExactlyOneSeparator) {
  using till::framework::fun_pth;
  EXPECT_EQ(fun_pth("F:\\ZORU\\DANE"), "F:\\ZORU\\DANE\\");
  // Surrounding blanks are trimmed before the end is examined, otherwise the separator already
  // there would be missed and a second one added.
  EXPECT_EQ(fun_pth("  F:\\ZORU\\DANE\\  "), "F:\\ZORU\\DANE\\");
  EXPECT_EQ(fun_pth("/srv/dane/"), "/srv/dane/");
  // An empty or blank path stays empty. A lone separator would turn "no folder" into the root
  // folder.
  EXPECT_EQ(fun_pth(""), "");
  EXPECT_EQ(fun_pth("   "), "");
  EXPECT_EQ(till::framework::ind_end("F:\\ZORU\\KASA.CDX"), "KASA.CDX");
  EXPECT_EQ(till::framework::ind_end("KASA.CDX"), "KASA.CDX");
}

TEST(TextHelpers, StrzeroAndTranszeroWriteNumbersForKeys) {
  using till::framework::strzero;
  using till::framework::transzero;
  // Numbers are parsed from text because 2.675 has no exact binary form: as a double it lies
  // slightly below the half and could round to 2.67.
  auto d = [](const char* t) { return *Decimal::parse(t); };
  struct Case {
    const char* number;
    int width, decimals;
    const char* text;
  };
  // The number is rounded and right-aligned, then the leading blanks become zeros. That is why -5
  // in width 4 gives "00-5", with the sign after the zeros. A number too long for its width, such
  // as 1234567 in six places, becomes asterisks instead of being cut.
  const Case cases[] = {
      {"7", 3, 0, "007"},     {"12.5", 6, 1, "0012.5"}, {"-5", 4, 0, "00-5"},    {"2.675", 6, 2, "002.68"},
      {"123456", 6, 0, "123456"}, {"1234567", 6, 0, "******"}, {"0", 2, 0, "00"},
  };
  for (const Case& c : cases) EXPECT_EQ(strzero(d(c.number), c.width, c.decimals), c.text) << c.number;

  // Zero is written as blanks, as many as the picture has characters: three for "999" and ten for
  // "999 999.99".
  EXPECT_EQ(transzero(d("0"), "999"), "   ");
  EXPECT_EQ(transzero(d("0.00"), "999 999.99"), "          ");
  EXPECT_EQ(transzero(d("1234.5"), "999 999.99"), "  1 234.50");
  EXPECT_EQ(transzero(d("-12"), "9,999"), "  -12");
  EXPECT_EQ(transzero(d("12345"), "999"), "***");
}

// strzero in an index key: registered once, a tag over it is built with the
// width its argument names and kept current by later writes.
TEST_F(TableAccess, StrzeroRegisteredForKeysBuildsAndKeepsATagOverIt) {
  using namespace till;
  ASSERT_TRUE(framework::registerKeyFunctions());
  ASSERT_TRUE(framework::registerKeyFunctions());  // a second call changes nothing
  std::unique_ptr<tables::Table> t;
  const std::string p = (dir / "WPL.DBF").string();
  ASSERT_TRUE(tables::Table::create(p, {{"MAGAZYN", 'N', 2, 0}, {"NUM_EWID", 'N', 6, 0}}, {}, &t));
  // The three rows are 12/112, 0/100 and 3/103, so record order differs from key order and the
  // zero tests the padding.
  for (int m : {12, 0, 3}) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("MAGAZYN", Value::number(Decimal::fromInt(m))));
    ASSERT_TRUE(t->replace("NUM_EWID", Value::number(Decimal::fromInt(100 + m))));
  }
  ASSERT_TRUE(tables::createTag(*t, {"WPL1", "strzero(magazyn,3)+str(num_ewid,6)", "", false, false}));
  // Three characters from `strzero` plus six from `str` make nine. The width has to come from the
  // argument, since an index key has a fixed length.
  EXPECT_EQ(tables::tagList(*t)[0].keyLength, 9);
  ASSERT_TRUE(t->close());
  // The table is reopened so that the stored key expression has to be resolved again through the
  // registered function.
  ASSERT_TRUE(tables::Table::open(p, {tables::Access::Shared}, &t));
  ASSERT_TRUE(t->writable());
  ASSERT_TRUE(t->setOrder(1));
  // This is row 2: warehouse 0 becomes "000" and 100 is padded with blanks to six places.
  ASSERT_TRUE(t->seek(Value::text("000   100")));
  EXPECT_TRUE(t->found());
  ASSERT_TRUE(t->replace("MAGAZYN", Value::number(Decimal::fromInt(7))));
  t->unlock();
  // Changing 0 to 7 has to move row 2 from "000   100" to "007   100" in the tag. Finding record 2
  // under the new key shows that the write updated the index too.
  ASSERT_TRUE(t->seek(Value::text("007   100")));
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->close());
}

}  // namespace
}  // namespace errtest
