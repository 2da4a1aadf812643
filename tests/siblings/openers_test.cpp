// Opening the sibling databases: what each opener leaves open, where, in
// which order and on which row; the register's sources and fall-backs; the
// ledger of a year; missing containers and refused folders.

#include "framework/database/schema.h"
#include "platform/tables/key_functions.h"
#include "siblings/openers.h"
#include "siblings_fixture.h"

namespace sibtest {
namespace {

using tables::workAreas;
using Kind = ui::ScriptedUi::Kind;

// Builds sibling databases in test folders, points the settings at them, runs the openers and then
// asks the shared work areas which alias is open, in which area, from which folder, on which tag
// and row. Work areas and settings outlast a single call, so a test that runs several openers sees
// what the earlier ones left behind. Where a fresh opening is wanted, the tables are closed first
// and the databases after them. Invoice dates run against the record numbers, so that physical
// order cannot pass for tag order.
class Openers : public SiblingRun {
 protected:
  // Where the table under the alias comes from: the folder's last name
  // ("whx", "pnx", "dane" for the own database), "" when not open.
  static std::string sourceOf(std::string_view alias) {
    tables::Table* t = workAreas().byAlias(alias);
    return t ? fs::path(t->path()).parent_path().filename().string() : "";
  }
  static int areaOf(std::string_view alias) { return workAreas().areaOf(alias); }
  // The position of the current row in the order of the alias's tag 1.
  static int placeInTag1(std::string_view alias) {
    // The alias must be open. The table is left on tag 1 whatever its order was, so a test has to
    // check the order before calling this. The count starts at 1 and grows by one for each row
    // passed before the remembered record.
    tables::Table* t = workAreas().byAlias(alias);
    const uint32_t here = t->recno();
    EXPECT_TRUE(t->setOrder(1));
    int n = 1;
    for (tables::Status s = t->goTop(); s && !t->eof() && t->recno() != here; s = t->skip()) ++n;
    EXPECT_TRUE(t->goTo(here));
    return n;
  }
  // Invoices whose tag-1 order (by date) runs against their physical order.
  static std::vector<Row> invoices(int count) {
    std::vector<Row> rows;
    // The day falls as the record number rises: with five rows record 1 gets 5 January and record
    // 5 gets 1 January. The remainder by 28 keeps the day valid, so longer lists repeat dates; of
    // 100 rows record 1 gets day 1 + 99 % 28 = 16.
    for (int i = 0; i < count; ++i)
      rows.push_back({{"NUM_EWID", N(i + 1)}, {"MAGAZYN", N(1)}, {"DATA", D(2026, 1, 1 + (count - 1 - i) % 28)},
                      {"FAKTURA", N(i + 1)}, {"NABYWCA", N(120)}});
    return rows;
  }
  std::string wait(std::string_view code) const {
    return testsupport::pl("Inicjowanie połączenie z systemem ") + std::string(code) + ", czekaj...";
  }
  // The wait text was shown and then cleared, and none is shown now.
  void expectWaitShownAndCleared(std::string_view code) const {
    // Only the last wait text is compared, so the check can follow each of several openers within
    // one test.
    std::vector<ui::ScriptedUi::Call> shown = calls(Kind::WaitShown);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, wait(code));
    EXPECT_FALSE(calls(Kind::WaitCleared).empty());
    EXPECT_FALSE(ui_.waitText().has_value());
  }
};

TEST_F(Openers, OpenWhxLeavesTheInvoicesTwentyRowsBeforeTheLastAndTheRegisterOnTag1) {
  SiblingDb whx = build(Db::Whx);
  ASSERT_TRUE(whx.add("faktury", invoices(100))) << whx.error();
  ASSERT_TRUE(whx.add("dostawy", Row{{"NUM_EWID", N(1)}, {"DOSTAWCA", N(210)}}));
  pointSettings();
  ASSERT_TRUE(siblings::open_whx());
  expectWaitShownAndCleared("WHX");
  EXPECT_TRUE(messages().empty());
  struct Case {
    const char* alias;
    int area;
  } cases[] = {{"FAKT_WHX", 201}, {"ODB", 202}, {"WPL_WHX", 203}, {"DOST_WHX", 204},
               {"DST", 205},      {"ODC", 222}, {"KNTK", 223}};
  for (const Case& c : cases) {
    EXPECT_EQ(areaOf(c.alias), c.area) << c.alias;
    EXPECT_EQ(workAreas().byAlias(c.alias)->order(), 1) << c.alias;
    EXPECT_EQ(sourceOf(c.alias), "whx") << c.alias;
  }
  // 100 - 20 = 80, counted by date and not by record number.
  EXPECT_EQ(placeInTag1("FAKT_WHX"), 80);
  EXPECT_EQ(placeInTag1("DOST_WHX"), 1);

  // Five invoices: the first row of tag 1.
  tables::workAreas().closeAll();
  framework::closeDatabases();
  SiblingDb few;
  // The new container takes the place of the first in the same folder. Tables and databases were
  // closed above so that open_whx reads these five rows and not the old hundred. Twenty rows back
  // from place 5 would pass the top, so the opener ends on the first row.
  ASSERT_TRUE(SiblingDb::create(folders_.whx, Db::Whx, {}, &few));
  ASSERT_TRUE(few.add("faktury", invoices(5)));
  ASSERT_TRUE(siblings::open_whx());
  EXPECT_EQ(placeInTag1("FAKT_WHX"), 1);
}

TEST_F(Openers, ADocumentSystemWithoutItsContainerAnswersFalseSilentlyWithTheWaitTextCleared) {
  pointSettings();
  struct Case {
    bool (*open)();
    const char* code;
  } cases[] = {{siblings::open_whx, "WHX"}, {siblings::open_wkx, "WKX"}, {siblings::open_vhx, "VHX"},
               {siblings::open_ivx, "IVX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_FALSE(c.open());
    expectWaitShownAndCleared(c.code);
  }
  EXPECT_TRUE(messages().empty());
  // Runs over the openers' own alias list, so an alias added there is checked here too; area 0
  // means not open.
  for (const siblings::AliasDef& a : siblings::aliases()) EXPECT_EQ(areaOf(a.alias), 0) << a.alias;
}

TEST_F(Openers, ATableThatFailsEndsTheOpenerWithItsMessageAndKeepsWhatOpenedBefore) {
  Options noContacts;
  // The container exists and lacks just this table, so the failure is reported, unlike a missing
  // container.
  noContacts.kontakty = false;
  build(Db::Whx, noContacts);
  pointSettings();
  EXPECT_FALSE(siblings::open_whx());
  expectWaitShownAndCleared("WHX");
  ASSERT_EQ(messages().size(), 1u);
  // A search backwards from position 0 can match only at the front, so this tests the prefix.
  EXPECT_EQ(messages()[0].text.rfind(testsupport::pl("Brak pliku: ")), 0u) << messages()[0].text;
  EXPECT_NE(messages()[0].text.find("kontakty"), std::string::npos);
  // These open before the contacts and DST after them, although DST's area 205 lies below KNTK's
  // 223: area numbers do not give the opening order.
  for (const char* alias : {"FAKT_WHX", "WPL_WHX", "DOST_WHX", "ODB"}) EXPECT_NE(areaOf(alias), 0) << alias;
  EXPECT_EQ(areaOf("DST"), 0);
}

TEST_F(Openers, TheRegisterRoutinesFallBackFromTheSettingsSiblingToPnxAndToTheOwnCopies) {
  ASSERT_TRUE(createOwnDatabase(data_));
  pointSettings("WHX", "VHX");
  openCashModule();
  // Nothing of the siblings: the own copies, ODC only while its file is there.
  EXPECT_EQ(siblings::open_ktrs2(), "OODP");
  expectCashModuleOpen();
  for (const char* alias : {"ODB", "ODC", "DST", "PRAC"}) EXPECT_EQ(sourceOf(alias), "dane") << alias;
  EXPECT_EQ(areaOf("PRAC"), 407);
  EXPECT_EQ(areaOf("KNTK"), 0);
  EXPECT_EQ(workAreas().byAlias("ODB")->order(), 1);
  workAreas().closeAll();
  framework::closeDatabases();
  // open_ktrs2 keeps a register that is already open, so everything was closed first. Without the
  // ODC file the answer loses one O.
  fs::remove(tableIn(data_, "ODB_CENT"));
  EXPECT_EQ(siblings::open_ktrs2(), "ODP");
  workAreas().closeAll();
  framework::closeDatabases();

  // WHX named but missing: the register and the employees from PNX.
  build(Db::Pnx);
  EXPECT_EQ(siblings::open_ktrs2(), "OODP");
  for (const char* alias : {"ODB", "ODC", "DST", "KNTK", "PRAC"}) EXPECT_EQ(sourceOf(alias), "pnx") << alias;
  EXPECT_EQ(siblings::open_ktrs(), "CC");  // kept as they are; no VHX
  // closeAll shut the cash module too, so it is opened again before open_ldx is tried beside it.
  openCashModule();
  build(Db::Ldx, {}, 2026);
  EXPECT_TRUE(siblings::open_ldx().present);
  expectCashModuleOpen();
  EXPECT_TRUE(messages().empty());
}

TEST_F(Openers, TheRegisterRoutinesKeepARegisterOpenAndTheDocumentOpenersSwitchIt) {
  build(Db::Whx);
  build(Db::Pnx);
  build(Db::Vhx);
  pointSettings("PNX", "VHX");
  // The L appears once VHX is there; without it the answer was CC.
  EXPECT_EQ(siblings::open_ktrs(), "CCL");
  EXPECT_EQ(sourceOf("ODB"), "pnx");
  EXPECT_EQ(sourceOf("ODBS"), "vhx");
  // The setting now names WHX, yet the register stays on PNX until open_whx moves it.
  globals::setText("spth_typ_odb", "WHX");
  EXPECT_EQ(siblings::open_ktrs(), "CCL");
  EXPECT_EQ(sourceOf("ODB"), "pnx");
  ASSERT_TRUE(siblings::open_whx());
  for (const char* alias : {"ODB", "ODC", "DST", "KNTK"}) EXPECT_EQ(sourceOf(alias), "whx") << alias;

  // open_vhx opens PRAC from VHX; open_ktrs2 keeps it whatever the setting.
  globals::setText("spth_typ_prc", "PNX");
  ASSERT_TRUE(siblings::open_vhx());
  EXPECT_EQ(sourceOf("PRAC"), "vhx");
  // PNX exists and the setting names it, so PRAC can come from vhx only by being kept.
  EXPECT_EQ(siblings::open_ktrs2(), "OODP");
  EXPECT_EQ(sourceOf("PRAC"), "vhx");
  for (const char* alias : {"FAKT_VHX", "WPL_VHX", "ODBS", "DSTS", "PJ", "CRM"}) {
    EXPECT_EQ(sourceOf(alias), "vhx") << alias;
    EXPECT_EQ(workAreas().byAlias(alias)->order(), 1) << alias;
  }
}

TEST_F(Openers, OpenIvxTakesTheRegisterFromWhxWhenPnxIsMissing) {
  build(Db::Whx);
  SiblingDb ivx = build(Db::Ivx);
  // The newest date sits in the middle record, so neither physical order nor rising dates would
  // start on record 2.
  ASSERT_TRUE(ivx.add("faktury", std::vector<Row>{{{"NUM_EWID", N(1)}, {"DATA", D(2026, 1, 5)}},
                                                  {{"NUM_EWID", N(2)}, {"DATA", D(2026, 2, 5)}},
                                                  {{"NUM_EWID", N(3)}, {"DATA", D(2026, 1, 20)}}}));
  pointSettings("PNX", "VHX");
  ASSERT_TRUE(siblings::open_ivx());
  expectWaitShownAndCleared("IVX");
  for (const char* alias : {"ODB", "ODC", "DST", "KNTK"}) EXPECT_EQ(sourceOf(alias), "whx") << alias;
  tables::Table* f = workAreas().byAlias("FAKT_IVX");
  EXPECT_EQ(f->order(), 1);
  EXPECT_TRUE(f->descendingOrder());
  EXPECT_EQ(f->recno(), 2u);  // the newest invoice first
  EXPECT_EQ(areaOf("TPK"), 506);
}

TEST_F(Openers, OpenWkxReopensItsTablesAndTheCustomersButLeavesTheSuppliers) {
  SiblingDb wkx = build(Db::Wkx);
  build(Db::Whx);
  build(Db::Pnx);
  ASSERT_TRUE(wkx.add("faktury", invoices(30)));
  pointSettings("PNX", "VHX");
  ASSERT_TRUE(siblings::open_whx());  // DST from PNX
  // From here ODB has to move to whx, while DST and KNTK keep the pnx files that open_whx gave
  // them.
  globals::setText("spth_typ_odb", "WHX");
  ASSERT_TRUE(siblings::open_wkx());
  expectWaitShownAndCleared("WKX");
  EXPECT_EQ(sourceOf("ODB"), "whx");
  EXPECT_EQ(sourceOf("DST"), "pnx");
  EXPECT_EQ(sourceOf("KNTK"), "pnx");  // left open
  EXPECT_EQ(placeInTag1("FAKT_WKX"), 10);
}

TEST_F(Openers, TheLedgerIsTheNewestOfThreeYearsAndCountsAbsentWhenItsChartFails) {
  pointSettings();
  // None in the three folders (one four years back does not count).
  build(Db::Ldx, {}, 2022);
  siblings::LedgerYear none = siblings::open_ldx();
  EXPECT_FALSE(none.found);
  EXPECT_FALSE(none.present);
  for (const char* alias : {"KONTA", "ADR_KNT", "KATS"}) EXPECT_EQ(areaOf(alias), 0) << alias;

  // With today in 2026, 2024 is the oldest year still searched.
  SiblingDb ldx = build(Db::Ldx, {}, 2024);
  ASSERT_TRUE(sceneLedger(ldx));
  siblings::LedgerYear y = siblings::open_ldx();
  EXPECT_TRUE(y.found);
  EXPECT_TRUE(y.present);
  EXPECT_EQ(y.year, 2024);
  EXPECT_EQ(siblings::ledgerCaptionSuffix(y.year), "     (aktualne LDX - rok: 2024)");
  EXPECT_EQ(areaOf("KATS"), 7);
  EXPECT_EQ(areaOf("ADR_KNT"), 8);
  EXPECT_EQ(areaOf("KONTA"), 9);
  EXPECT_EQ(workAreas().byAlias("KATS")->order(), 1);
  EXPECT_EQ(workAreas().byAlias("KONTA")->order(), 0);

  workAreas().closeAll();
  framework::closeDatabases();
  // The container is still there, so the year is found; without the chart the ledger is not
  // present. KATS stays open after the failure, KONTA and ADR_KNT do not.
  fs::remove(ldx.tablePath("KONTA"));
  siblings::LedgerYear broken = siblings::open_ldx();
  EXPECT_TRUE(broken.found);
  EXPECT_FALSE(broken.present);
  EXPECT_EQ(areaOf("KONTA"), 0);
  EXPECT_EQ(areaOf("ADR_KNT"), 0);
  EXPECT_EQ(areaOf("KATS"), 7);
  EXPECT_EQ(workAreas().byAlias("KATS")->order(), 1);
  ASSERT_EQ(messages().size(), 1u);  // the opener's "Brak pliku: "
}

TEST_F(Openers, AFolderOnAnUnmappedDriveCountsAsMissingWithTheMappingsMessage) {
  ASSERT_TRUE(createOwnDatabase(data_));
  build(Db::Pnx);
  pointSettings("WHX", "VHX");
  globals::setText("spth_whx", "Q:\\WHX\\");
  globals::setText("spth_vhx", "Q:\\VHX\\");
  // The own copies exist as well, so pnx below shows that PNX is tried before them.
  EXPECT_EQ(siblings::open_ktrs2(), "OODP");
  EXPECT_EQ(sourceOf("ODB"), "pnx");
  EXPECT_EQ(sourceOf("PRAC"), "pnx");
  ASSERT_EQ(messages().size(), 2u);  // each refused folder once
  EXPECT_NE(messages()[0].text.find("WHX"), std::string::npos) << messages()[0].text;
  EXPECT_NE(messages()[1].text.find("VHX"), std::string::npos) << messages()[1].text;
}

TEST_F(Openers, ASiblingTableWhoseTagTheEngineCannotKeepOpensForReadingOnly) {
  build(Db::Whx);
  SiblingDb ivx = build(Db::Ivx);
  pointSettings();
  ASSERT_TRUE(tables::unregisterKeyFunction("strzero"));
  // Queued before the call, because the report comes up inside open_ivx.
  ui_.answerMessage(ui::Button::Cancel);  // the read-only report of the payments table
  // EXPECT and not ASSERT: a failure here must not leave the test before the key functions are
  // registered again, as later tests share them.
  EXPECT_TRUE(siblings::open_ivx());
  ASSERT_TRUE(framework::registerKeyFunctions());
  tables::Table* w = workAreas().byAlias("WPL_IVX");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->writable());
  // The limit applies per table: the invoices of the same database stay writable.
  EXPECT_TRUE(workAreas().byAlias("FAKT_IVX")->writable());
}

}  // namespace
}  // namespace sibtest
