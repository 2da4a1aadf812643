/*
 * Drops exchange files into a temporary inbox, runs the customer-card import and checks the
 * register row, the file's new name, the returned count and the messages. The tests start from the
 * 21 values of card(), join them with kovLine() and write the result to the inbox, which SetUp
 * announces through the global frst_pthi. Results are read back through odb, and field() and
 * number() read whatever row the table stands on, so seekCode() has to succeed first. The refusal
 * cases share one body over a list of bad values, and the closing test calls czyt_kov on single
 * files without the folder scan.
 */
#include <gtest/gtest.h>

#include "framework/settings/globals.h"
#include "framework/family/card_import.h"
#include "framework/database/schema.h"
#include "rest_fixture.h"

namespace {

using namespace resttest;
using till::framework::imp_kov;

// One exchange line from its 21 values.
std::string kovLine(std::vector<std::string> v) {
  // A short vector is padded with empty values and a long one is cut, so the line has exactly 21
  // values and 20 tabs.
  v.resize(21);
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "\t" : "") + v[i];
  return out;
}

// Tests overwrite values by position: 1 is the name, 6 the tax number, 11 the payment term, 15 the
// second phone. Value 6 is empty here so that the EU number in 7 is the one that reaches NIP.
std::vector<std::string> card(const std::string& kod) {
  return {kod,          "AUTO-MOT SA",  "PL",           "00-950",         "Warszawa",         "ul. Prosta 5", "",
          "PL5260001246", "012345678",  "11 1020 0000", "77",             "14",               "A",            "B",
          "22 111 22 33", "600 100 200", "22 111 22 34", "",              "www.automot.pl",   "biuro@automot.pl", "x"};
}

// Character fields come back padded with blanks to their width; without this they would not equal
// the plain expected texts.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class Import : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    inbox = dir / "import";
    fs::create_directories(inbox);
    // Folder::SetUp resets the globals, so this has to come after it.
    till::globals::setText("frst_pthi", inbox.string() + "/");
    odb = makeTable("ODBIORCY.DBF", till::schema::fieldSpecs("ODBIORCY"), "ODB", 202);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use odb without
    // checking it.
    ASSERT_NE(odb, nullptr);
  }
  // Walks the rows from the top and leaves the table on the first match, ready for field() and
  // number(). A failed move ends the loop as the end of the table does, and both give false.
  bool seekCode(int code) {
    for (till::tables::Status s = odb->goTop(); s && !odb->eof(); s = odb->skip())
      if (odb->value(std::string_view("KOD")).asNumber() == Decimal::fromInt(code)) return true;
    return false;
  }
  std::string field(const char* name) { return rtrim(text(*odb, name)); }
  Decimal number(const char* name) { return odb->value(std::string_view(name)).asNumber(); }

  fs::path inbox;
  till::tables::Table* odb = nullptr;
};

TEST_F(Import, ReadsTheFirstLineIntoANewCardRenamesTheFileAndASecondRunReadsNothing) {
  writeAll(inbox / "K000123.KOV", kovLine(card("123")) + "\r\n" + kovLine(card("999")) + "\r\n");
  EXPECT_EQ(imp_kov(), 1);

  EXPECT_FALSE(fs::exists(inbox / "K000123.KOV"));
  EXPECT_TRUE(fs::exists(inbox / "K000123.KO$"));
  ASSERT_EQ(odb->recCount(), 1u);  // only the first line counts
  ASSERT_TRUE(seekCode(123));
  EXPECT_EQ(field("NAZWA"), "AUTO-MOT SA");
  EXPECT_EQ(field("NAZWA_1"), "AUTO-MOT SA");
  EXPECT_EQ(field("NAZWA_2"), "");
  EXPECT_EQ(field("NAZWA_3"), "00-950 Warszawa");
  EXPECT_EQ(field("NAZWA_4"), "ul. Prosta 5");
  EXPECT_EQ(field("NIP"), "PL5260001246");  // the EU number stands in for an empty one
  EXPECT_EQ(field("REGON"), "012345678");
  EXPECT_EQ(number("PLATNIK"), Decimal::fromInt(77));
  EXPECT_EQ(number("TERMIN"), Decimal::fromInt(14));
  EXPECT_EQ(field("TEL_2"), "22 111 22 33; 600 100 200");
  // The second fax value is empty, yet the semicolon after the first one stays.
  EXPECT_EQ(field("FAX_2"), "22 111 22 34;");
  EXPECT_EQ(field("E_MAIL"), "biuro@automot.pl");
  EXPECT_EQ(field("KONTO"), "");  // named for no register field
  EXPECT_TRUE(messages().empty());
  bool waited = false;
  for (const auto& c : ui.calls())
    waited |= c.kind == till::ui::ScriptedUi::Kind::WaitShown &&
              c.text == "C Z E K A J . . . trwa aktualizacja danych o kontrahentach - K000123.KOV";
  EXPECT_TRUE(waited);
  EXPECT_FALSE(ui.waitText());

  // The file now ends in .KO$, so the second run finds nothing to read and adds no row.
  EXPECT_EQ(imp_kov(), 0);
  EXPECT_EQ(odb->recCount(), 1u);
  EXPECT_TRUE(fs::exists(inbox / "K000123.KO$"));
}

TEST_F(Import, UpdatesTheCardOfTheSameCodeAndKeepsItsOtherFields) {
  // A row with another code stands first, so a write to the wrong row would show in its NAZWA.
  addRow(*odb, {{"KOD", num("5")}, {"NAZWA", txt("STARY")}});
  addRow(*odb, {{"KOD", num("123")}, {"NAZWA", txt("STARY")}, {"INFO", txt(pl("stały klient"))}, {"NIP", txt("1")}});
  std::vector<std::string> v = card("123");
  // With value 6 filled in, NIP takes it and not the EU number.
  v[6] = "526-000-12-46";
  v[1] = "\"Z \"\"K\"\" sp.\"";  // quoted, with a doubled quote
  writeAll(inbox / "A.kov", kovLine(v));
  writeAll(inbox / "A.ko$", "an older copy");
  EXPECT_EQ(imp_kov(), 1);

  EXPECT_EQ(odb->recCount(), 2u);
  ASSERT_TRUE(seekCode(123));
  // Record 2 is the row added above, so the card was updated in place.
  EXPECT_EQ(odb->recno(), 2u);
  EXPECT_EQ(field("NAZWA"), "Z \"K\" sp.");
  EXPECT_EQ(field("NIP"), "526-000-12-46");
  EXPECT_EQ(field("INFO"), pl("stały klient"));
  EXPECT_EQ(readAll(inbox / "A.ko$"), kovLine(v));  // the older copy gave way
  EXPECT_FALSE(fs::exists(inbox / "A.kov"));
  ASSERT_TRUE(seekCode(5));
  EXPECT_EQ(field("NAZWA"), "STARY");
}

TEST_F(Import, TextsWiderThanTheirRegisterFieldsAreWrittenWithinTheFieldWidth) {
  std::vector<std::string> v = card("124");
  v[1] = "AUTO-MOT SPOLKA AKCYJNA";
  v[15] = "600 100 200 300 400";
  writeAll(inbox / "LONG.KOV", kovLine(v));

  EXPECT_EQ(imp_kov(), 1);

  ASSERT_TRUE(seekCode(124));
  const int nazwa = odb->fieldIndex("NAZWA");
  const int tel = odb->fieldIndex("TEL_2");
  // The expected cut is taken from the table's own field width, so the check follows the schema.
  EXPECT_EQ(field("NAZWA"), std::string("AUTO-MOT SPOLKA AKCYJNA").substr(0, odb->field(nazwa).width));
  EXPECT_EQ(field("NAZWA_1"), "AUTO-MOT SPOLKA AKCYJNA");
  // The joined phones would take 12 + 2 + 19 = 33 characters. Only the beginning of the second
  // number has to survive the cut.
  EXPECT_NE(field("TEL_2").find("; 600 100"), std::string::npos) << field("TEL_2");
  EXPECT_LE(field("TEL_2").size(), static_cast<size_t>(odb->field(tel).width));
  EXPECT_TRUE(messages().empty());
}

TEST_F(Import, ACodeOfZeroChangesNothingButTheFileCountsAsRead) {
  writeAll(inbox / "ZERO.KOV", kovLine(card("0")));
  EXPECT_EQ(imp_kov(), 1);
  EXPECT_EQ(odb->recCount(), 0u);
  EXPECT_TRUE(fs::exists(inbox / "ZERO.KO$"));
}

// One bad value put into an otherwise good line.
struct Refusal {
  const char* name;
  int index;           // the value of the line that is changed
  std::string value;
  std::string field;   // the field the message names
};

class ImportRefusal : public Import, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ImportRefusal, AValueThatDoesNotFitIsReportedAndNothingIsWritten) {
  // The existing card shows whether a refused line was written in part: NAZWA must stay STARY and
  // NAZWA_4 empty.
  addRow(*odb, {{"KOD", num("123")}, {"NAZWA", txt("STARY")}});
  std::vector<std::string> v = card("123");
  v[GetParam().index] = GetParam().value;
  writeAll(inbox / "BAD.KOV", kovLine(v));

  EXPECT_EQ(imp_kov(), 0);

  EXPECT_TRUE(fs::exists(inbox / "BAD.KOV"));  // kept to be corrected and read again
  EXPECT_EQ(odb->recCount(), 1u);
  ASSERT_TRUE(seekCode(123));
  EXPECT_EQ(field("NAZWA"), "STARY");
  EXPECT_EQ(field("NAZWA_4"), "");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("BAD.KOV"), std::string::npos) << messages()[0];
  EXPECT_NE(messages()[0].find(GetParam().field), std::string::npos) << messages()[0];
}

// Unlike a long name or phone, which is cut to fit, these values refuse the whole line. The last
// argument turns each name into part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, ImportRefusal,
    ::testing::Values(Refusal{"CountryWiderThanTheFile", 2, "POL", "KRAJ"},
                      Refusal{"CodeThatIsNoNumber", 0, "12x", "KOD"},
                      Refusal{"TermOfMoreDigitsThanTheRegister", 11, "1000", "TERMIN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, TaggedFilesOfFiveCharacterNamesGoToTheirReaderAndAreRenamed) {
  writeAll(inbox / "ABCDE.XML", "<TYP>16</TYP>");
  writeAll(inbox / "ABCDEF.XML", "x");
  writeAll(inbox / "AB.XML", "x");
  std::vector<std::string> seen;
  // The reader gets the file's path, and its true makes the file count and be renamed. Names of
  // six and two characters are not passed to it and keep their names.
  EXPECT_EQ(imp_kov([&](const std::string& path) {
              seen.push_back(path);
              return true;
            }),
            1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("ABCDE.XML"), std::string::npos);
  EXPECT_TRUE(fs::exists(inbox / "ABCDE.XM$"));
  EXPECT_TRUE(fs::exists(inbox / "ABCDEF.XML"));
  EXPECT_TRUE(fs::exists(inbox / "AB.XML"));

  writeAll(inbox / "FGHIJ.XML", "x");
  EXPECT_EQ(imp_kov(), 0);  // no reader: left for one
  EXPECT_TRUE(fs::exists(inbox / "FGHIJ.XML"));
}

TEST_F(Import, WithoutAnImportFolderNothingIsRead) {
  writeAll(inbox / "K1.KOV", kovLine(card("1")));
  till::globals::setText("frst_pthi", "");
  EXPECT_EQ(imp_kov(), 0);
  EXPECT_TRUE(fs::exists(inbox / "K1.KOV"));
  EXPECT_EQ(odb->recCount(), 0u);
}

}  // namespace

namespace {

TEST_F(Import, OneFileReadDirectlyTellsWhatBecameOfIt) {
  using Kind = till::framework::KovOutcome::Kind;
  writeAll(inbox / "ONE.KOV", kovLine(card("7")));
  EXPECT_EQ(till::framework::czyt_kov((inbox / "MISSING.KOV").string()).kind, Kind::Unreadable);
  EXPECT_EQ(till::framework::czyt_kov((inbox / "ONE.KOV").string()).kind, Kind::Written);
  EXPECT_TRUE(fs::exists(inbox / "ONE.KOV"));  // renaming is the import's part
  // Area 202 is where SetUp opened the register. The same file was read a moment ago, so the
  // different outcome comes from the closed table alone.
  till::tables::workAreas().closeArea(202);
  EXPECT_EQ(till::framework::czyt_kov((inbox / "ONE.KOV").string()).kind, Kind::NoRegister);
}

}  // namespace
