// The contract with the siblings' tables: its data agrees with itself and
// with the program's own registers, and every key helper finds the rows of
// the stand-in databases on the tag it is meant for.

#include <set>

#include "framework/database/schema.h"
#include "platform/tables/index_maint.h"
#include "siblings/amount_due.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings_fixture.h"

namespace sibtest {
namespace {

using tables::Access;
using tables::Table;
namespace keys = siblings::keys;
using testsupport::day;

// The alias table must hold each area and each name once, because a work area holds one table at a
// time and a lookup by name must have one answer. A repeat shows as an insert that returns false.
// The registers of the framework's fallback list must sit in the same areas here, or one alias
// would mean two areas depending on which list was asked.
TEST(SiblingContract, AliasesHaveAreasOfTheirOwnAndTheFallbackRegistersShareThem) {
  std::set<int> areas;
  std::set<std::string> names;
  for (const siblings::AliasDef& a : siblings::aliases()) {
    EXPECT_TRUE(areas.insert(a.area).second) << a.alias;
    EXPECT_TRUE(names.insert(std::string(a.alias)).second) << a.alias;
    // Addresses are compared, not contents: the lookup has to hand back this very row of the
    // table, so a copy or an earlier row of the same name would fail.
    EXPECT_EQ(siblings::aliasDef(a.alias), &a);
  }
  for (const schema::AliasDef& r : schema::fallbackRegisterAliases()) {
    const siblings::AliasDef* a = siblings::aliasDef(r.alias);
    // An assertion, since the next check reads through the pointer.
    ASSERT_NE(a, nullptr) << r.alias;
    EXPECT_EQ(a->area, r.area) << r.alias;
  }
  EXPECT_EQ(siblings::aliasDef("kats")->area, 7);
  EXPECT_EQ(siblings::aliasDef("ADR_KNT")->area, 8);
  EXPECT_EQ(siblings::aliasDef("KONTA")->area, 9);
  // An alias the table doesn't hold gives null, not a default row, so callers can tell the two
  // apart.
  EXPECT_EQ(siblings::aliasDef("OPK"), nullptr);
}

// A folder is trimmed of blanks and ends in exactly one backslash, whether or not the setting had
// one; the ledger adds the year as one more folder. An empty folder stays empty instead of
// becoming a lone backslash, which would mean the root of the drive, so the database path built
// from it is the bare name PNX.
TEST_F(SiblingRun, FoldersComeFromTheSettingsAndAnEmptySettingMeansTheDataFolder) {
  globals::setText("spth_whx", "  F:\\WHX\\DANE ");
  globals::setText("spth_ldx", "F:\\LDX\\");
  globals::setText("spth_odb", "");
  EXPECT_EQ(siblings::folderOf(siblings::Db::Whx), "F:\\WHX\\DANE\\");
  EXPECT_EQ(siblings::folderOf(siblings::Db::Pnx), "");
  EXPECT_EQ(siblings::ledgerFolder(2024), "F:\\LDX\\2024\\");
  EXPECT_EQ(siblings::databasePath(siblings::folderOf(siblings::Db::Whx), siblings::Db::Whx), "F:\\WHX\\DANE\\WHX");
  EXPECT_EQ(siblings::databasePath("", siblings::Db::Pnx), "PNX");
}

// A seek compares text, so every width, blank and separator counts. A code is set right in six
// places: 120 gets three leading blanks, while 1234567 has seven digits and turns into six
// asterisks instead of being cut to another code. An empty date keeps its dots at full width,
// which keeps the parts after it in place. The tax number loses blanks and hyphens, leaving twelve
// characters, and is padded to fourteen.
TEST(SiblingKeys, EachFormIsWrittenAsTheTagsStoreIt) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {keys::code6(120), "   120"},
      {keys::code6(1234567), "******"},
      {keys::warehouse2(1), " 1"},
      {keys::warehouse3(0), "000"},
      {keys::date(day(2023, 3, 1)), "2023.03.01"},
      {keys::date(Date()), "    .  .  "},
      {keys::dateTime(*DateTime::fromParts(day(2023, 3, 1), 9, 5, 7)), "2023.03.01 09:05:07"},
      {keys::nip("PL 779-000-11-22"), "PL7790001122  "},
      {keys::typedText(testsupport::pl("łódź  ")), testsupport::pl("ŁÓDŹ")},
      {keys::wplWhx(1, 501, day(2023, 3, 1)), " 1   5012023.03.01"},
      {keys::wplWkx(7, day(2023, 3, 1), "10:15:00"), "     72023.03.0110:15:00"},
      {keys::wplIvx(7, day(2023, 3, 1), "10:15:00"), "000     72023.03.0110:15:00"},
      {keys::advanceStatus("NE"), "NE "},
      {keys::zakIvxDocument(5, " fv 1/23 "), "     5FV 1/23"},
      {keys::contact("O", 120), "O   120"},
      {keys::category("1", "402-0003-000000"), "1402-0003-000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Opens a table by its path, seeks a key on one tag and collects the record numbers of the run of
// matching rows, so a test can compare how many rows a key really takes in.
class KeyHelpers : public SiblingRun {
 protected:
  // The rows a seek of `key` on tag `tag` finds, walking while the key holds.
  static std::vector<uint32_t> found(const fs::path& dbf, int tag, const std::string& key, bool descending = false) {
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::open(dbf.string(), {Access::Shared}, &t));
    EXPECT_TRUE(t->setOrder(tag, descending));
    std::vector<uint32_t> out;
    // A key that isn't there gives an empty list, which the caller sees as a count of zero.
    if (!t->seek(Value::text(key))) return out;
    StructuralWalk walk{*t, key};
    while (walk.more()) out.push_back(t->recno());
    return out;
  }
  // Steps through the index run that a successful seek landed on. It keeps a reference to the
  // table, so it must not outlive it, and its own copy of the key.
  struct StructuralWalk {
    Table& t;
    std::string key;
    bool first = true;
    bool more() {
      // The first call tests the row the seek found without moving; skipping at once would lose
      // that row from the count.
      if (!first && !t.skip()) return false;
      first = false;
      // Checked before the key is read, since a skip may succeed and still land past the last row.
      if (t.eof()) return false;
      std::string k;
      bool covered = false;
      (void)tables::structuralIndexOf(t)->keyOf(t.order(), t.row(), &k, &covered);
      // Only the leading part is compared, so a key shorter than the stored one works as a prefix:
      // LIP covers a row whose key begins LIPOWSKA. Rows stand in key order, so the first mismatch
      // ends the run.
      return k.compare(0, key.size(), key) == 0;
    }
  };
};

// Fills the databases with rows whose keys are known, then seeks each one with the key its helper
// builds. A helper that wrote one blank or separator differently from the tag would find nothing.
TEST_F(KeyHelpers, EveryHelperFindsItsRowsOnItsTag) {
  SiblingDb whx = build(Db::Whx), vhx = build(Db::Vhx), ivx = build(Db::Ivx), wkx = build(Db::Wkx);
  SiblingDb ldx = build(Db::Ldx, {}, 2026);
  ASSERT_TRUE(sceneInvoiceWithPayments(whx, &whx, {})) << whx.error();
  ASSERT_TRUE(sceneAdvances(whx, vhx)) << whx.error() << vhx.error();
  ASSERT_TRUE(sceneLedger(ldx)) << ldx.error();
  ASSERT_TRUE(wkx.add("wplaty", Row{{"NUM_EWID", N(7)}, {"DATA_DOK", D(2023, 3, 1)}, {"GODZ_DOK", C("10:15:00")}}));
  // The hour has five characters here and eight in the wkx row above, so the same kind of document
  // key ends differently in the two databases.
  ASSERT_TRUE(vhx.add("wplaty", Row{{"NUM_EWID", N(9)}, {"DATA_DOK", D(2023, 3, 1)}, {"GODZ_DOK", C("10:15")}}));
  ASSERT_TRUE(vhx.add("rejestr", Row{{"NUM_EWID", N(9)}, {"DATA", D(2023, 3, 1)},
                                     {"TIME_REJ", T(2023, 3, 1, 10, 15, 30)}, {"GODZ_REJ", C("10:15")}}));
  // The number is stored in small letters and sought below as " FZ/77/2023", so the row is found
  // only if the helper drops the leading blank and the tag itself holds capitals.
  ASSERT_TRUE(ivx.add("kntr_kst", Row{{"NUM_EWID", N(1)}, {"KONTRAHENT", N(210)}, {"DOKUMENT", C("fz/77/2023")}}));
  ASSERT_TRUE(ivx.add("wplaty", Row{{"MAGAZYN", N(0)}, {"NUM_EWID", N(1)}, {"DATA_DOK", D(2023, 3, 3)},
                                    {"GODZ_DOK", C("08:00:00")}}));
  ASSERT_TRUE(whx.add("kontakty", Row{{"RODZAJ", C("O")}, {"KOD", N(120)}, {"NAZWISKO", C("Lipowska")}}));

  // The database is held by reference, so the objects built above must stay alive while the cases
  // run. The count is exact: too few rows means a wrong key, too many means one so short that it
  // takes in neighbours.
  struct Case {
    const SiblingDb& db;
    const char* table;
    int tag;
    std::string key;
    size_t rows;
  } cases[] = {
      {whx, "faktury", siblings::tag::kFaktWhxBuyer, keys::counterparty(120), 1},
      {whx, "dostawy", siblings::tag::kDostWhxSupplier, keys::counterparty(210), 1},
      {whx, "wplaty", siblings::tag::kWplWhxDocument, keys::wplWhx(1, 501, day(2023, 3, 1)), 2},
      {whx, "wplaty", siblings::tag::kWplWhxStatus, keys::advanceStatus("BLK"), 1},
      {whx, "odbiorcy", siblings::tag::kCode, keys::register1(120), 1},
      {whx, "odbiorcy", siblings::tag::kNip, keys::registerNip("777 123 45 67"), 1},
      {whx, "odbiorcy", siblings::tag::kName, keys::typedText("lip "), 1},
      {whx, "dostawcy", siblings::tag::kNip, keys::registerNip("PL-779-000-11-22"), 1},
      {whx, "kontakty", siblings::tag::kKntkCounterparty, keys::contact("O", 120), 1},
      {wkx, "wplaty", siblings::tag::kWplWkxDocument, keys::wplWkx(7, day(2023, 3, 1), "10:15:00"), 1},
      {vhx, "wplaty", siblings::tag::kWplVhxDocument, keys::wplVhx(9, day(2023, 3, 1), "10:15"), 1},
      {vhx, "wplaty", siblings::tag::kWplVhxStatus, keys::advanceStatus("OLD"), 1},
      {vhx, "rejestr", siblings::tag::kFaktVhxDocument,
       keys::faktVhx(9, day(2023, 3, 1), *DateTime::fromParts(day(2023, 3, 1), 10, 15, 30)), 1},
      {ivx, "kntr_kst", siblings::tag::kZakIvxDocument, keys::zakIvxDocument(210, " FZ/77/2023"), 1},
      {ivx, "wplaty", siblings::tag::kWplIvxDocument, keys::wplIvx(1, day(2023, 3, 3), "08:00:00"), 1},
      {ldx, "kategor", siblings::tag::kKatsTypeAccount, keys::category("2", "100-0000-000000"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " tag " + std::to_string(c.tag) + " key '" + c.key + "'");
    EXPECT_EQ(found(c.db.tablePath(c.table), c.tag, c.key).size(), c.rows);
  }
}

TEST_F(SiblingRun, TheAmountStillToPayFollowsTheKindOfDocument) {
  SiblingDb whx = build(Db::Whx), vhx = build(Db::Vhx), ivx = build(Db::Ivx);
  ASSERT_TRUE(sceneInvoiceWithPayments(whx, nullptr, {}));
  ASSERT_TRUE(vhx.add("rejestr", Row{{"WART_B", M("1000.00")}, {"FAK_WR_B", M("50.00")}, {"ZAL_KWT", M("300.00")},
                                     {"ZAPLACONO", M("100.00")}, {"DOPLATA", M("25.50")}}));
  ASSERT_TRUE(ivx.add("kntr_kst", Row{{"WARTOSC", M("99.99")}, {"ZAPLACONO", M("9.99")}, {"DOPLATA", M("0.01")}}));
  // Hands back a table standing on its first row, as the functions under test read the current row
  // and don't look for one.
  auto first = [](const fs::path& p) {
    std::unique_ptr<Table> table;
    EXPECT_TRUE(Table::open(p.string(), {Access::Shared}, &table));
    (void)table->goTop();
    return table;
  };
  // The temporary pointer lives until the end of the statement, so the table stays open while its
  // amount is read.
  EXPECT_EQ(siblings::dueOfSalesInvoice(*first(whx.tablePath("faktury"))), testsupport::dec("630.00"));
  EXPECT_EQ(siblings::dueOfWhxPurchase(*first(whx.tablePath("dostawy"))), testsupport::dec("500.00"));
  EXPECT_EQ(siblings::dueOfVhxDocument(*first(vhx.tablePath("rejestr"))), testsupport::dec("624.50"));
  EXPECT_EQ(siblings::dueOfIvxCost(*first(ivx.tablePath("kntr_kst"))), testsupport::dec("89.99"));
  // A table at its end, or one without the fields, gives zero.
  std::unique_ptr<Table> t = first(ivx.tablePath("typy_kl"));
  EXPECT_EQ(siblings::dueOfSalesInvoice(*t), Decimal());
}

}  // namespace
}  // namespace sibtest
