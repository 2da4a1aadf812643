// The account pattern under which categories are defined, the tagged
// counterparty file reader with the card import, the parts category names
// and the voivodeships of postal codes.

#include <set>

#include "framework/family/card_import.h"
#include "siblings/lookups.h"
#include "siblings/openers.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

using tables::workAreas;

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class Lookups : public SiblingRun {};

TEST_F(Lookups, TheMostSpecificDefinedPatternOfTheTypeIsFoundAndTheSelectedAreaStays) {
  pointSettings();
  SiblingDb ldx = build(Db::Ldx, {}, 2026);
  auto cat = [](const char* typ, const char* konto) {
    return Row{{"TYP", C(typ)}, {"KONTO", C(konto)}, {"KATEGORIA", C("K")}, {"OPIS", C("o")}};
  };
  ASSERT_TRUE(ldx.add("kategor", std::vector<Row>{cat("1", "201-000?-??????"), cat("1", "201-????-??????"),
                                                  cat("1", "402-0003-000000"), cat("2", "100-0000-00000?")}));
  // Before the ledger is open nothing is found.
  EXPECT_EQ(siblings::get_kat_pattern("1", "201-0001-000123", ""), " ");
  ASSERT_TRUE(siblings::open_ldx().found);
  workAreas().select(3);

  struct Case {
    const char *type, *account, *pattern;
  } const cases[] = {
      {"1", "201-0001-000123", "201-000?-??????"},  // the dash positions are passed over
      {"1", "201-0123-000000", "201-????-??????"},
      {"1", "402-0003-000000", "402-0003-000000"},  // defined itself
      {"1", "402-0003-000001", " "},
      {"2", "201-0001-000123", " "},               // of another type
      {"2", "100-0000-000007", "100-0000-00000?"},
      {"1", "999-9999-999999", " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(siblings::get_kat_pattern(c.type, c.account, "x"), c.pattern) << c.type << " " << c.account;
    EXPECT_EQ(siblings::test_kat(c.account, c.type), c.pattern) << c.type << " " << c.account;
    EXPECT_EQ(workAreas().selected(), 3);
  }
  EXPECT_EQ(workAreas().byAlias("KATS")->order(), 1);
}

TEST_F(Lookups, PartsCategoriesAreNamedByTheirCodes) {
  EXPECT_EQ(siblings::kat_fun("05"), "Akcesoria");
  EXPECT_EQ(siblings::kat_fun("00"), "Inne");
  EXPECT_EQ(siblings::kat_fun("01"), "Cz\xEA\x9C" "ci przegl\xB9" "dowe");
  for (const char* other : {"11", "", "5", "05 ", "10"}) EXPECT_EQ(siblings::kat_fun(other), "") << other;
}

TEST_F(Lookups, PostalCodesNameTheirVoivodeshipFromTableOfPatternsThatNeverOverlap) {
  const std::vector<std::string>& table = siblings::fill_kod();
  ASSERT_EQ(table.size(), 157u);
  std::set<std::string> names;
  for (size_t i = 0; i < table.size(); ++i) {
    ASSERT_GE(table[i].size(), 8u);
    ASSERT_EQ(table[i][2], '-') << table[i];
    ASSERT_EQ(table[i][6], ':') << table[i];
    names.insert(table[i].substr(7));
    for (size_t j = i + 1; j < table.size(); ++j) {
      bool overlap = true;
      for (size_t p = 0; p < 6 && overlap; ++p)
        overlap = table[i][p] == '*' || table[j][p] == '*' || table[i][p] == table[j][p];
      EXPECT_FALSE(overlap) << table[i] << " / " << table[j];
    }
  }
  EXPECT_EQ(names.size(), 16u);

  struct Case {
    const char *code, *name;
  } const cases[] = {
      {"38-245", "malopolskie"},  {"38-244", "podkarpackie"}, {"38-241", "podkarpackie"},
      {"38-248", ""},             {"90-001", "lodzkie"},      {"50-123", "dolnoslaskie"},
      {"07-300", "mazowieckie"},  {"26-900", "mazowieckie"},  {"34-300", "slaskie"},
      {"27-200", "swietokrzyskie"}, {"82-300", "warminsko-mazurskie"}, {"75-001", "zachodniopomorskie"},
      {"38245", ""},              {"38 245", ""},             {"38-24 ", ""},
      {"", ""},                   {"38-2", ""},               {"AB-CDE", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(siblings::ask_kod(c.code), c.name) << c.code;
}

class TaggedFile : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    build(Db::Whx);
    pointSettings();
    ASSERT_EQ(siblings::open_ktrs().substr(0, 1), "C");
    odb = workAreas().byAlias("ODB");
    ASSERT_NE(odb, nullptr);
    inbox = root_ / "import";
    fs::create_directories(inbox);
  }
  static std::string file(const std::string& typ, const std::string& number, const std::string& name) {
    return "<?xml version=\"1.0\"?>\r\n<KONTRAHENT>\r\n  <TYP>" + typ + "</TYP>\r\n  <AKRONIM>" + number +
           "</AKRONIM>\r\n  <NAZWA1>" + name + "</NAZWA1>\r\n  <NAZWA2>Oddzia\xB3 2</NAZWA2>\r\n" +
           "  <KODP>62-030</KODP>\r\n  <MIASTO>Lubo\xF1</MIASTO>\r\n  <ULICA>ul. &quot;D\xEA" "bowa&quot; 4</ULICA>\r\n" +
           "  <KRAJ>PL</KRAJ>\r\n  <NIPE>777-123-45-67</NIPE>\r\n  <REGON>123456789</REGON>\r\n</KONTRAHENT>\r\n";
  }
  std::string write(const std::string& name, const std::string& bytes) {
    testsupport::writeAll(inbox / name, bytes);
    return (inbox / name).string();
  }
  bool cardOf(int code) {
    for (auto s = odb->goTop(); s.isOk() && !odb->eof(); s = odb->skip())
      if (odb->value(std::string_view("KOD")).asNumber() == Decimal::fromInt(code)) return true;
    return false;
  }
  std::string field(const char* name) { return rtrim(odb->value(std::string_view(name)).asText()); }
  int width(const char* name) { return odb->field(odb->fieldIndex(name)).width; }

  tables::Table* odb = nullptr;
  fs::path inbox;
};

TEST_F(TaggedFile, ACardOfTypeSixteenIsWrittenWithItsQuotesAndEachValueCutToItsField) {
  const std::string longName = "Auto &quot;Lipa&quot; " + std::string(150, 'X');
  ASSERT_TRUE(siblings::czyt_kox(write("00123.XML", file("16", "K00123", longName))));
  ASSERT_EQ(odb->recCount(), 1u);
  ASSERT_TRUE(cardOf(123));
  const std::string expected = "Auto \"Lipa\" " + std::string(150, 'X');
  EXPECT_EQ(field("NAZWA"), expected.substr(0, width("NAZWA")));
  EXPECT_EQ(field("NAZWA_1"), expected.substr(0, width("NAZWA_1")));
  EXPECT_EQ(field("NAZWA_2"), "Oddzia\xB3 2");
  EXPECT_EQ(field("NAZWA_3"), "62-030 Lubo\xF1");
  EXPECT_EQ(field("NAZWA_4"), "ul. \"D\xEA" "bowa\" 4");
  EXPECT_EQ(field("NIP"), "777-123-45-67");
  EXPECT_EQ(field("REGON"), "123456789");

  // Type 24 with the same number updates that card; later lines replace earlier ones.
  ASSERT_TRUE(siblings::czyt_kox(write("00124.XML", file("24", "K00123", "Pierwsza") + "<NAZWA1>Druga</NAZWA1>\r\n")));
  EXPECT_EQ(odb->recCount(), 1u);
  ASSERT_TRUE(cardOf(123));
  EXPECT_EQ(field("NAZWA"), "Druga");
}

TEST_F(TaggedFile, AFileNamingNoCardIsReadWithoutWritingAndAFileThatCannotBeReadIsNot) {
  struct Case {
    const char *typ, *number;
  } const cases[] = {{"12", "K00123"}, {"16", "K00000"}, {"24", "K12a45"}, {"", "K00123"}};
  for (const Case& c : cases)
    EXPECT_TRUE(siblings::czyt_kox(write("00001.XML", file(c.typ, c.number, "Nikt")))) << c.typ << c.number;
  EXPECT_TRUE(siblings::czyt_kox(write("00002.XML", "")));
  EXPECT_EQ(odb->recCount(), 0u);
  EXPECT_FALSE(siblings::czyt_kox((inbox / "99999.XML").string()));

  // With the register closed the file is not dealt with.
  workAreas().closeArea(workAreas().areaOf("ODB"));
  EXPECT_FALSE(siblings::czyt_kox(write("00003.XML", file("16", "K00007", "Ktos"))));
}

TEST_F(TaggedFile, TheCardImportReadsATaggedFileAndRenamesIt) {
  globals::setText("frst_pthi", inbox.string() + "/");
  write("00777.XML", file("16", "K00777", "Serwis"));
  write("0077.XML", file("16", "K00778", "Za kr\xF3tka nazwa pliku"));
  EXPECT_EQ(framework::imp_kov(siblings::czyt_kox), 1);
  EXPECT_FALSE(fs::exists(inbox / "00777.XML"));
  EXPECT_TRUE(fs::exists(inbox / "00777.XM$"));
  EXPECT_TRUE(fs::exists(inbox / "0077.XML"));
  ASSERT_TRUE(cardOf(777));
  EXPECT_EQ(field("NAZWA_1"), "Serwis");
  EXPECT_FALSE(cardOf(778));
}

}  // namespace
}  // namespace sibtest
