/*
 * Drives the library's launchers, folder dialog, customer browser and invoice options, mostly as
 * plain objects without widgets. A test sets public fields, calls the methods a button would call,
 * and reads the outcome from closed and from globals such as sys_dir and kod_wyb. The browser and
 * its Qt window both work on the three-row ODBS table that the Browser fixture opens. The options
 * tests run with the temporary folder as current directory and read the saved STD.MEM and
 * NUM_DOK.MEM back from there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include "framework/family/class_library.h"
#include "framework/settings/globals.h"
#include "platform/memvars/memstore.h"
#include "rest_fixture.h"

namespace {

using namespace resttest;
namespace lib = till::framework::biblioteka;
using F = till::tables::FieldSpec;

// This test has no Folder fixture, so it installs its own scripted Ui. The launchers answer
// through LaunchOutcome: shown stays false and missingClass names the class that was not found.
TEST(Library, TheLaunchersAskForClassesTheLibraryDoesNotHoldAndShowNothing) {
  till::ui::ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall install(ui);
  EXPECT_TRUE(lib::holds("KART_CENT"));
  EXPECT_TRUE(lib::holds("opcje_fak"));
  EXPECT_TRUE(lib::holds("get_sys_dir"));

  till::framework::ColourScheme colours;
  till::framework::FontTexts fonts;
  lib::LaunchOutcome p = lib::sys_params(&colours, &fonts);
  EXPECT_FALSE(p.shown);
  EXPECT_EQ(p.missingClass, "Params2");
  EXPECT_EQ(p.caption, pl("Pelnor-ZORU v.1.44p   Ustawianie parametrów pracy"));
  EXPECT_EQ(fonts.men_akt_1, "\"Arial\",14");  // the schemes are set all the same
  EXPECT_FALSE(colours.normal.empty());

  lib::LaunchOutcome i = lib::imp_dat();
  EXPECT_FALSE(i.shown);
  EXPECT_EQ(i.missingClass, "imp_vhx");
  EXPECT_EQ(i.caption, "Import danych do WIN-VHX");
  EXPECT_TRUE(ui.calls().empty());
}

class OldDialog : public Folder {};

TEST_F(OldDialog, BrowsingFillsTheFieldAndDoneStoresIt) {
  lib::OldSysDir d;
  EXPECT_EQ(d.systemLabel(), pl("Określ folder roboczy systemu Pelnor-ZORU"));
  d.field = "/nowhere";
  // Answers are used in order: the first browse() gets the folder, the second an empty answer,
  // which means cancelled.
  ui.answerFolder(dir).answerFolder(std::nullopt);
  d.browse();
  EXPECT_EQ(d.field, dir.string());
  d.browse();  // cancelled
  EXPECT_EQ(d.field, dir.string());
  d.done();
  EXPECT_TRUE(d.closed);
  // SetUp stored this folder with a slash at its end, so the value without one proves that done()
  // wrote it.
  EXPECT_EQ(till::globals::text("sys_dir"), dir.string());
}

class Browser : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    odbs = makeTable("ODB_VHX.DBF",
                     {F{"KOD", 'N', 6}, F{"NAZWA", 'C', 15}, F{"NAZWA_1", 'C', 50}, F{"NAZWA_2", 'C', 50},
                      F{"NAZWA_3", 'C', 50}, F{"NAZWA_4", 'C', 50}, F{"NIP", 'C', 14}, F{"INFO", 'C', 40}},
                     "ODBS", 90);
    // Row order and name order differ on purpose: KOWALSKI is in row 1 and KOWALCZYK in row 3. The
    // text Warszaw occurs in rows 1 and 3, in different fields.
    addRow(*odbs, {{"KOD", num("11")}, {"NAZWA", txt("KOWALSKI")}, {"NAZWA_1", txt("Jan")}, {"NAZWA_2", txt("Kowalski")},
                   {"NAZWA_3", txt("00-950 Warszawa")}, {"NIP", txt("526-000-12-46")}, {"INFO", txt("VIP")}});
    addRow(*odbs, {{"KOD", num("12")}, {"NAZWA", txt("NOWAK")}, {"NAZWA_3", txt(pl("30-001 Kraków"))}});
    addRow(*odbs, {{"KOD", num("13")}, {"NAZWA", txt("KOWALCZYK")}, {"NAZWA_4", txt("ul. Warszawska 1")}});
    till::globals::setLogical("first_s", true);
  }
  std::string code() { return browser.shown().code; }
  till::tables::Table* odbs = nullptr;
  // Constructed with the fixture, before SetUp opens the table, so its constructor cannot count on
  // an open register.
  lib::CustomerBrowser browser;
};

TEST_F(Browser, TheSearchFieldFindsByTaxNumberOrByTheBeginningOfTheShortName) {
  // The register holds 526-000-12-46; the hyphens do not matter to the search.
  browser.typeSearch("5260001246");
  EXPECT_EQ(code(), "11");
  // The surname comes from NAZWA_2, 50 wide: 8 letters and 42 blanks.
  EXPECT_EQ(browser.shown().surname, "Kowalski" + std::string(42, ' '));
  EXPECT_EQ(browser.shown().info.substr(0, 3), "VIP");
  // Neither the leading blank nor the lower case hinders the match.
  browser.typeSearch(" kow");
  EXPECT_EQ(code(), "13");  // KOWALCZYK comes before KOWALSKI
  browser.typeSearch("ZZ");
  EXPECT_EQ(code(), "");
}

TEST_F(Browser, SzukajGoesFromMatchToMatchStopsAtTheEndAndThenStartsAgain) {
  browser.typeSearch("warszaw");
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    browser.search();
    seen.push_back(code());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"11", "13", "", "11"}));
  EXPECT_FALSE(ui.waitText());

  browser.search();  // on to 13
  // Row 2 holds code 12. Going on from there would reach 13, so finding 11 shows that the search
  // began at the top.
  browser.moveTo(2);  // a row picked by hand starts a new search
  browser.search();
  EXPECT_EQ(code(), "11");
}

// Qt needs a QApplication before the first widget is created.
void ensureApp() { till::testsupport::ensureApp("test_framework_family"); }

TEST_F(Browser, TheWindowListsTheRegisterAndShowsTheRowItFinds) {
  ensureApp();
  lib::CustomerBrowserWindow w;
  QTableWidget* grid = w.findChild<QTableWidget*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rowCount(), 3);
  w.typeSearch(QStringLiteral("now"));
  bool shown = false;
  // Looks through all the line edits for the found name. The typed "now" cannot pass for it, as
  // startsWith minds the case.
  for (QLineEdit* f : w.findChildren<QLineEdit*>()) shown |= f->text().startsWith(QStringLiteral("NOWAK"));
  EXPECT_TRUE(shown);
  w.ok();
  EXPECT_EQ(till::globals::number("kod_wyb"), Decimal::fromInt(12));
}

TEST_F(Browser, OkHandsTheCodeBack) {
  browser.moveTo(2);
  browser.ok();
  EXPECT_TRUE(browser.closed);
  EXPECT_EQ(till::globals::number("kod_wyb"), Decimal::fromInt(12));
}

class Options : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    previous = fs::current_path();
    fs::current_path(dir);
    till::globals::setText("std_nip", "PL111");
    till::globals::setText("std_nip2", "");
    till::globals::setText("std_konto", "11 2222");
    till::globals::setText("std_opis", "/K1");
    till::globals::setInt("std_il_fak", 2);
    till::globals::setNumber("num_fv", Decimal::fromInt(41), 6, 0);
    till::globals::setNumber("num_fvk", Decimal::fromInt(3), 6, 0);
  }
  void TearDown() override {
    // Leave the temporary folder before the base class gives up the sandbox, so the process does
    // not stay in a directory that may be gone.
    fs::current_path(previous);
    Folder::TearDown();
  }
  // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a
  // failed restore the store is still returned, and find() gives null for a name it does not hold.
  static till::MemStore read(const fs::path& p) {
    till::MemStore s;
    EXPECT_TRUE(s.restore(p).ok()) << p;
    return s;
  }
  fs::path previous;
};

TEST_F(Options, ZapisStoresTheFieldsInBothFilesAndRezygnacjaReadsTheFileBack) {
  lib::InvoiceOptions o;
  o.activate();
  EXPECT_EQ(o.nip, "PL111");
  EXPECT_EQ(o.lastInvoice, Decimal::fromInt(41));
  // Saving trims the number and puts it in capitals, and it brings 12 copies down to 9.
  o.nip = " pl5260001246 ";
  o.copies = Decimal::fromInt(12);
  o.lastInvoice = Decimal::fromInt(42);
  ASSERT_TRUE(o.save());
  EXPECT_TRUE(o.closed);

  till::MemStore stdFile = read(dir / "STD.MEM");
  EXPECT_EQ(stdFile.find("std_nip")->value.asText(), "PL5260001246");
  EXPECT_EQ(stdFile.find("std_il_fak")->value.asNumber(), Decimal::fromInt(9));
  EXPECT_EQ(stdFile.find("num_fv"), nullptr);
  till::MemStore num = read(dir / "NUM_DOK.MEM");
  EXPECT_EQ(num.find("num_fv")->value.asNumber(), Decimal::fromInt(42));
  EXPECT_EQ(num.find("num_fvk")->value.asNumber(), Decimal::fromInt(3));
  EXPECT_EQ(num.find("std_nip"), nullptr);

  // Spoiling the global first shows that cancel() takes the value from the file.
  till::globals::setText("std_nip", "CHANGED");
  lib::InvoiceOptions again;
  again.cancel();
  EXPECT_EQ(till::globals::text("std_nip"), "PL5260001246");
}

TEST_F(Options, ATaxNumberTooLongIsRefusedAndNothingIsSaved) {
  lib::InvoiceOptions o;
  o.activate();
  o.nip2 = "PL 5260 0012 4600";
  EXPECT_FALSE(o.save());
  EXPECT_FALSE(o.closed);
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "STD.MEM"));
  EXPECT_EQ(till::globals::text("std_nip2"), "");
}

}  // namespace
