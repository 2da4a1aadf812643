// The procedure library's routines over the callers' tables: small tables
// made here in the layouts the routines read, with the tags they seek by,
// opened shared under the callers' aliases; ZMN read back with dbfread.

#include "common/table_routines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "common/barcodes.h"

#include "framework/settings/globals.h"
#include "tests/common/zbar_reader.h"
#include "platform/tables/index_maint.h"
#include "tests/siblings/siblings_fixture.h"

namespace {

using namespace sibtest;
using namespace till::library;
using till::testsupport::pl;

// Runs dod_zam, def_k_tch, pok_zn and fun_ktr_imp over small tables built afresh in the data
// folder. A test creates its tables with make, fills them with add, calls the routine, and then
// checks the answer, the rows written and the work area left selected. The routines take no table
// argument: they meet the test's tables through the shared work areas, by alias, so the tables
// must be open before the call. Since make leaves its own area selected, a test that checks the
// selection selects an area after its last make. Kits builds on the same helpers for the
// bill-of-materials routine.
class TableRoutines : public SiblingRun {
 protected:
  // Creates `alias`.dbf in the data folder with its tags and opens it shared in `area`.
  void make(const char* alias, int area, const std::vector<tables::FieldSpec>& fields,
            const std::vector<std::string>& tags) {
    const std::string path = (data_ / (std::string(alias) + ".dbf")).string();
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::create(path, fields, {}, &t)) << alias;
    int n = 1;
    // Tags are named T1, T2 and so on in list order; the catalogue gets T1 on the index and T2 on
    // the upper-cased code.
    for (const std::string& key : tags) ASSERT_TRUE(tables::createTag(*t, {"T" + std::to_string(n++), key, ""}));
    // The creating handle is closed first, so the table is then opened just once, shared and under
    // its alias.
    ASSERT_TRUE(t->close());
    paths_[alias] = path;
    ASSERT_TRUE(tables::workAreas().select(area));
    ASSERT_TRUE(tables::workAreas().use(path, tables::Access::Shared, alias));
  }
  // Appends one row and returns its record number, which tests keep for a later goTo. The alias
  // must already be open through make; which area is selected does not matter.
  uint32_t add(const char* alias, const std::vector<std::pair<std::string, Value>>& values) {
    tables::Table& t = *tables::workAreas().byAlias(alias);
    EXPECT_TRUE(t.appendBlank());
    for (const auto& [name, v] : values) EXPECT_TRUE(t.replace(name, v)) << alias << "." << name;
    EXPECT_TRUE(t.flush());
    // Releases the lock taken for the append, so the routine under test does not meet a row held
    // by the fixture.
    t.unlock();
    return t.recno();
  }
  tables::Table& table(const char* alias) { return *tables::workAreas().byAlias(alias); }
  void catalogue() {
    make("CNZ", 20, {{"INDEKS", 'N', 8}, {"KOD_PROD", 'C', 10}, {"NAZWA", 'C', 20}, {"JEDN_MIARY", 'C', 4}},
         {"str(indeks,8)", "upper(kod_prod)"});
  }
  void walkTables() {
    catalogue();
    make("ZAMIEN", 21, {{"KOD_PROD", 'C', 10}, {"KOD_PROD_Z", 'C', 10}}, {"upper(kod_prod)"});
    make("ZMN", 22, {{"KOD_PROD", 'C', 10}, {"INDEKS", 'N', 8}, {"NAZWA", 'C', 20}}, {"upper(kod_prod)"});
  }
  // Files the pair under `from`, the side that ZAMIEN's tag is built on; a circle therefore needs
  // a row of its own leading back.
  void replaces(const char* from, const char* to) {
    add("ZAMIEN", {{"KOD_PROD", Value::text(from)}, {"KOD_PROD_Z", Value::text(to)}});
  }
  // The rows of ZMN as an independent reader sees them: "code|index|name" a line.
  std::string walked() {
    // The reader is another process and sees just what is on disk, so buffered rows must be
    // written out first. It yields rows in the order they were appended and strips trailing
    // blanks, which is why the expected names are not padded.
    EXPECT_TRUE(table("ZMN").flush());
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1],encoding='cp1250'):\n"
              " print('%s|%s|%s'%(r['KOD_PROD'],r['INDEKS'],r['NAZWA']))",
              QString::fromStdString(paths_["ZMN"])});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return py.readAllStandardOutput().toStdString();
  }
  // Dereferences the parse result unchecked, so pass well-formed number literals.
  static Decimal D(const char* n) { return *Decimal::parse(n); }
  static Value N(int64_t n) { return Value::number(Decimal::fromInt(n)); }
  std::map<std::string, std::string> paths_;
};

TEST_F(TableRoutines, TheWalkAddsEveryReachableCodeOnceAndEndsACircle) {
  walkTables();
  add("CNZ", {{"INDEKS", N(7)}, {"KOD_PROD", Value::text("AB")}, {"NAZWA", Value::text(pl("Filtr oleju"))}});
  const uint32_t current = add("CNZ", {{"INDEKS", N(9)}, {"KOD_PROD", Value::text("C")}, {"NAZWA", Value::text("Pompa")}});
  replaces("a", "AB");  // the pairs are compared in upper case
  replaces("AB", "c");
  replaces("C", "A");   // back to the start
  replaces("AB", "A");
  replaces("ABC", "X");  // a longer code beginning with one walked is not walked
  ASSERT_TRUE(table("CNZ").goTo(current));
  ASSERT_TRUE(tables::workAreas().select(22));
  // glob_lp carries the depth of the walk, so it has to be set before the first call.
  till::globals::setNumber("glob_lp", Decimal());

  // A is not in the catalogue and gets index 0 and no name. It leads to AB (7), and AB leads to c,
  // which keeps its spelling from ZAMIEN but finds catalogue row C (9). From there the way back to
  // A meets a code already gathered and stops.
  ASSERT_TRUE(dod_zam("A"));
  EXPECT_EQ(walked(), "A|0|\nAB|7|Filtr oleju\nc|9|Pompa\n");
  // The call began in area 22, so this routine does not restore the caller's selection, unlike
  // def_k_tch and pok_zn.
  EXPECT_EQ(tables::workAreas().selected(), 20);  // the catalogue, on the row it was on
  EXPECT_EQ(table("CNZ").recno(), current);
  EXPECT_EQ(till::globals::integer("glob_lp"), 0);

  ASSERT_TRUE(dod_zam("ab"));  // already there in another case: nothing added
  EXPECT_EQ(walked(), "A|0|\nAB|7|Filtr oleju\nc|9|Pompa\n");
}

TEST_F(TableRoutines, TheWalkRefusesToGoDeeperThanAHundredAndKeepsWhatItGathered) {
  walkTables();
  struct Case {
    int depth;
    bool answer;
    const char* rows;
  };
  // The order matters, as ZMN is not emptied between cases: depth 100 is refused and adds nothing,
  // 99 is the last accepted depth and adds Q, and 101 is refused while Q from the case before
  // remains.
  const Case cases[] = {{100, false, ""}, {99, true, "Q|0|\n"}, {101, false, "Q|0|\n"}};
  for (const Case& c : cases) {
    till::globals::setNumber("glob_lp", Decimal::fromInt(c.depth));
    EXPECT_EQ(dod_zam("Q"), c.answer) << c.depth;
    // The depth is back at its starting value after a refusal as well as after a success.
    EXPECT_EQ(till::globals::integer("glob_lp"), c.depth);
    EXPECT_EQ(walked(), c.rows) << c.depth;
  }
  // A chain of 150 from depth 0: the first hundred codes, then refused branches.
  for (int i = 0; i < 150; ++i) replaces(("K" + std::to_string(i)).c_str(), ("K" + std::to_string(i + 1)).c_str());
  till::globals::setNumber("glob_lp", Decimal());
  // K0 is taken at depth 0 and K99 at depth 99; K100 would be at depth 100 and is refused. A
  // refusal further down does not turn the outer answer false.
  EXPECT_TRUE(dod_zam("K0"));
  EXPECT_EQ(table("ZMN").recCount(), 101u);  // Q and K0..K99
  EXPECT_EQ(till::globals::integer("glob_lp"), 0);
}

class Kits : public TableRoutines {
 protected:
  void SetUp() override {
    TableRoutines::SetUp();
    catalogue();
    make("ZS", 25, {{"INDEKS", 'N', 8}, {"INDEKS_BIS", 'N', 8}, {"ILOSC", 'N', 8, 2}}, {"str(indeks,8)"});
    add("CNZ", {{"INDEKS", N(31)}, {"KOD_PROD", Value::text("SR-1")}, {"NAZWA", Value::text(pl("Śruba"))},
                {"JEDN_MIARY", Value::text("szt")}});
    add("CNZ", {{"INDEKS", N(1234567)}, {"KOD_PROD", Value::text("OL")}, {"NAZWA", Value::text("Olej")},
                {"JEDN_MIARY", Value::text("l")}});
    // Kit 5 gets three components, with a row of kit 55 in between. The tag key is right-aligned
    // to eight places, so 5 and 55 give different keys; matching on trimmed digits would mix them
    // up.
    part(5, 31, "4");
    part(55, 31, "1");  // another kit whose index begins like the first one's
    part(5, 1234567, "1.5");
    part(5, 77, "2");  // not in the catalogue
    part(6, 1234567, "3");
  }
  // INDEKS holds the kit and INDEKS_BIS the component; the quantity is decimal text, to fit the
  // field's two decimals.
  void part(int64_t kit, int64_t component, const char* quantity) {
    add("ZS", {{"INDEKS", N(kit)}, {"INDEKS_BIS", N(component)},
               {"ILOSC", Value::number(*Decimal::parse(quantity))}});
  }
  // Kept out of SetUp because one test needs K_TCH to be missing at first. BARS is 95 wide, one
  // character for each module of an EAN-13 symbol, and KOD holds its 13 digits.
  void billOfMaterials() {
    make("K_TCH", 26,
         {{"LICZ_PORZ", 'N', 4}, {"INDEKS", 'N', 8}, {"KOD_PROD", 'C', 10}, {"NAZWA", 'C', 20}, {"JEDN_MIARY", 'C', 4},
          {"ILOSC_JEDN", 'N', 8, 2}, {"ILOSC", 'N', 10, 2}, {"KOD", 'C', 13}, {"BARS", 'C', 95},
          {"PIC_NAME", 'C', 40}},
         {});
  }
  // Text members hold the field at full width, so expected values must carry the trailing blanks.
  struct Row {
    int64_t position, index;
    std::string code, name, unit;
    Decimal perKit, total;
    std::string kod;
    bool operator==(const Row&) const = default;
  };
  // K_TCH has no tag, so the rows come back in the order they were added. A failed read ends the
  // loop too and shows up as missing rows.
  std::vector<Row> rowsOfKit() {
    std::vector<Row> out;
    tables::Table& t = table("K_TCH");
    for (tables::Status s = t.goTop(); s && !t.eof(); s = t.skip())
      out.push_back({t.value(std::string_view("LICZ_PORZ")).asNumber().toInt64(),
                     t.value(std::string_view("INDEKS")).asNumber().toInt64(),
                     t.value(std::string_view("KOD_PROD")).asText(), t.value(std::string_view("NAZWA")).asText(),
                     t.value(std::string_view("JEDN_MIARY")).asText(),
                     t.value(std::string_view("ILOSC_JEDN")).asNumber(), t.value(std::string_view("ILOSC")).asNumber(), t.value(std::string_view("KOD")).asText()});
    return out;
  }
};

TEST_F(Kits, TwoKitsGetTheirRowsPositionsPerCallAndAPicturePerRow) {
  billOfMaterials();
  fs::create_directories(data_ / "doks");
  // Area 7 holds no table of this test, so finding it selected afterwards shows that the routine
  // put the selection back.
  ASSERT_TRUE(tables::workAreas().select(7));
  def_k_tch(Decimal::fromInt(5), Decimal::fromInt(3));
  // The call above leaves out the third argument and gets pictures as well, so leaving it out acts
  // like "YES".
  def_k_tch(Decimal::fromInt(6), Decimal::fromInt(2), "YES");
  EXPECT_EQ(tables::workAreas().selected(), 7);
  // Totals are quantity times kits, such as 1.5 * 3 = 4.5, and positions restart at 1 with the
  // second call. The code is 9999, the index padded to eight digits, and the EAN check digit: for
  // 31 the weighted sum is 72 + 3 + 3 = 78, so the digit is 2. Component 77 is not in the
  // catalogue, yet it gets a row with blank texts.
  const std::vector<Row> want{
      {1, 31, "SR-1      ", pl("Śruba               "), "szt ", D("4"), D("12"), "9999000000312"},
      {2, 1234567, "OL        ", "Olej                ", "l   ", D("1.5"), D("4.5"), "9999012345678"},
      {3, 77, "          ", "                    ", "    ", D("2"), D("6"), "9999000000770"},
      {1, 1234567, "OL        ", "Olej                ", "l   ", D("3"), D("6"), "9999012345678"},
  };
  EXPECT_EQ(rowsOfKit(), want);
  tables::Table& t = table("K_TCH");
  int pictures = 0;
  for (tables::Status s = t.goTop(); s && !t.eof(); s = t.skip()) {
    const std::string kod = t.value(std::string_view("KOD")).asText();
    EXPECT_TRUE(check_ean(kod)) << kod;
    const std::string bars = t.value(std::string_view("BARS")).asText();
    EXPECT_EQ(bars, gen_ean13(kod));
    // The stored path has a backslash and is 9 + 13 + 4 = 26 characters long, padded to the
    // field's 40; on disk the file lies in the doks subfolder.
    EXPECT_EQ(t.value(std::string_view("PIC_NAME")).asText(), "doks\\tmp_" + kod + ".jpg" + std::string(40 - 26, ' '));
    QFile f(QString::fromStdString((data_ / "doks" / ("tmp_" + kod + ".jpg")).string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kod;
    EXPECT_EQ(f.readAll(), draw_ean(bars, 2, 0.5));
    // Decoding the picture is an extra check, made just where the reader is installed.
    if (commontest::zbarPresent())
      EXPECT_EQ(commontest::zbarRead(data_ / "doks" / ("tmp_" + kod + ".jpg")), kod);
    ++pictures;
  }
  EXPECT_EQ(pictures, 4);
  // Nothing but the pictures is left in the folder (no scratch files).
  EXPECT_EQ(std::distance(fs::directory_iterator(data_ / "doks"), fs::directory_iterator()), 3);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Kits, WithoutCodesWithoutTheCursorOrWithoutThePictureFolder) {
  def_k_tch(Decimal::fromInt(5), Decimal::fromInt(1));  // no K_TCH: nothing, silently
  EXPECT_TRUE(messages().empty());
  billOfMaterials();
  def_k_tch(Decimal::fromInt(5), Decimal::fromInt(1));  // no doks folder: a message, no rows
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(table("K_TCH").recCount(), 0u);
  // With "NO" the missing folder does not matter. The code stays at twelve digits without a check
  // digit, so the 13-wide field ends in a blank.
  def_k_tch(Decimal::fromInt(6), Decimal::fromInt(1), "NO");
  EXPECT_EQ(rowsOfKit(), (std::vector<Row>{{1, 1234567, "OL        ", "Olej                ", "l   ", D("3"), D("3"),
                                            "999901234567 "}}));
  EXPECT_EQ(table("K_TCH").value(std::string_view("PIC_NAME")).asText(), std::string(40, ' '));
  EXPECT_FALSE(fs::exists(data_ / "doks"));
  def_k_tch(Decimal::fromInt(99), Decimal::fromInt(1), "NO");  // a kit with no components adds nothing
  EXPECT_EQ(table("K_TCH").recCount(), 1u);
}

TEST_F(TableRoutines, TheProductNameIsFoundByIndexElseByTheCodeAsStored) {
  // Unlike the catalogue's, this code tag is not upper-cased, so the lookup by code depends on
  // case.
  make("CN", 23, {{"INDEKS", 'N', 8}, {"KOD_PROD", 'C', 10}, {"NAZWA", 'C', 20}}, {"str(indeks,8)", "kod_prod"});
  // A row with index 0 exists on purpose: if 0 were looked up as an index, the case {0, "Kl-1"}
  // would return this name.
  add("CN", {{"INDEKS", N(0)}, {"KOD_PROD", Value::text("ZERO")}, {"NAZWA", Value::text("Bez indeksu")}});
  add("CN", {{"INDEKS", N(12)}, {"KOD_PROD", Value::text("Kl-1")}, {"NAZWA", Value::text(pl("Klocki"))}});
  const uint32_t current = add("CN", {{"INDEKS", N(13)}, {"KOD_PROD", Value::text("KL-10")}, {"NAZWA", Value::text("Tarcza")}});
  // Parks the table on a known row and selects an area away from it, so that each case below can
  // check that both are left as they were.
  ASSERT_TRUE(table("CN").goTo(current));
  ASSERT_TRUE(tables::workAreas().select(5));
  struct Case {
    int64_t index;
    const char* code;
    const char* name;
  };
  // A name found comes back padded to the field's 20 characters, while a miss gives an empty
  // string. Index 99 does not exist, so "KL-10" is then found by its code; with an empty code
  // there is nothing to fall back on.
  const Case cases[] = {
      {12, "", "Klocki              "},  {13, "Kl-1", "Tarcza              "},  // the index wins
      {0, "ZERO", "Bez indeksu         "}, {0, "Kl-1", "Klocki              "},  // 0 looks up by code only
      {0, "KL-1", ""},                       {0, "Kl", ""},  // the case as stored, the whole code
      {99, "KL-10", "Tarcza              "}, {99, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pok_zn(Decimal::fromInt(c.index), c.code), pl(c.name)) << c.index << " " << c.code;
    EXPECT_EQ(tables::workAreas().selected(), 5);
    EXPECT_EQ(table("CN").recno(), current);
  }
}

TEST_F(TableRoutines, TheImportedAddressGivesItsNameLinesByItsKey) {
  const Date day = *Date::fromYmd(2026, 3, 14);
  // Called before TMP_ADR is opened: a missing table gives this text, whereas a key that is not
  // found gives an empty string.
  EXPECT_EQ(fun_ktr_imp(Decimal::fromInt(1), Decimal::fromInt(2), day), "brak...");
  make("TMP_ADR", 24, {{"NR", 'N', 2}, {"KOD", 'N', 6}, {"DATA", 'D'}, {"NAZWA_1", 'C', 20}, {"NAZWA_2", 'C', 20},
                        {"NAZWA_3", 'C', 20}, {"NAZWA_4", 'C', 20}},
       {"str(nr,2)+str(kod,6)+dtos(data)"});
  add("TMP_ADR", {{"NR", N(3)}, {"KOD", N(4512)}, {"DATA", Value::date(day)}, {"NAZWA_1", Value::text(" Auto ")},
                  {"NAZWA_2", Value::text(pl("Łąka"))}, {"NAZWA_3", Value::text("ul. Polna 1")},
                  {"NAZWA_4", Value::text("Opole")}});
  add("TMP_ADR", {{"NR", N(3)}, {"KOD", N(4512)}, {"DATA", Value::date(*Date::fromYmd(2026, 3, 15))},
                  {"NAZWA_1", Value::text("Inny")}});
  ASSERT_TRUE(tables::workAreas().select(6));
  struct Case {
    int first, second;
    Date date;
    const char* lines;
  };
  // The key is built from fixed widths: 3 and 4512 give " 3  4512", 34 and 512 give "34   512",
  // though both would read 34512 without padding. Names are trimmed on both sides and joined as 1,
  // blank, 2, carriage return, 3, blank, 4. Empty names leave their separators behind, hence "Inny
  // \r ".
  const Case cases[] = {
      {3, 4512, day, "Auto Łąka\rul. Polna 1 Opole"},
      {3, 4512, *Date::fromYmd(2026, 3, 15), "Inny \r "},
      {3, 4513, day, ""},
      {34, 512, day, ""},  // the parts keep their widths
      {3, 4512, *Date::fromYmd(2026, 3, 16), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fun_ktr_imp(Decimal::fromInt(c.first), Decimal::fromInt(c.second), c.date), pl(c.lines))
        << c.first << " " << c.second;
    EXPECT_EQ(tables::workAreas().selected(), 6);
  }
}

}  // namespace
