/*
 * Turns posting entries from an open table into a cLDX text package and compares the whole file
 * with the expected lines. The fixture fills PKS with three entries that make up two documents,
 * and VATD with three tax rows. gen_cLDX gets the alias and a path, and nests entries, customers
 * and VAT rows inside their documents. One test takes the default compact form, one the full form
 * with VAT, and one the refused sources. The comparison is exact, so padding, decimals, tag order
 * and line ends all count, and a changed PKS row has to be carried into both expected texts.
 */
#include <gtest/gtest.h>

#include "framework/family/routines.h"
#include "rest_fixture.h"

namespace {

using namespace resttest;
using till::framework::gen_cLDX;
using till::framework::LdxOptions;

// Builds the text of a package from its lines. Each line gets its own CR LF, the last one
// included, so two lines give two line ends and a package without the final one would not match.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  // The parentheses make both appends go to out. Without them += groups from the right and would
  // try to append to l, a read-only view, which does not compile.
  for (std::string_view l : lines) (out += l) += "\r\n";
  return out;
}

// Makes a date value for addRow from a text such as 2023.03.14. The parse result is dereferenced
// at once, so the text has to be a valid date in this dotted order. In the package the same day
// reads 2023-03-14, and in its heading 20230314.
Value day(const char* t) { return Value::date(*till::Date::parse(t)); }

// Creates both source tables anew for each test: the entries as PKS in area 60 and the tax rows as
// VATD in area 61. makeTable leaves its area selected, so VATD is the current one when a test
// starts and PKS has to be reached by its alias.
class Posting : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    using F = till::tables::FieldSpec;
    // The widths here decide the blanks in the expected texts. KONTO is 5 wide, so 100 is written
    // with two blanks after it; OPIS is 6 wide, so Zwrot gets one; an empty NAZWA_2 gives three.
    // Numbers do not simply follow the field: KURS has four decimals, but 4.7123 is written as
    // 4.712300. Changing a width means changing the expected lines too.
    auto* t = makeTable("POST.DBF",
                        {F{"SYMBOL", 'C', 2}, F{"DOKUMENT", 'C', 9}, F{"Z_DNIA", 'D', 8}, F{"WSKAZNIK", 'C', 3},
                         F{"DATA_PLAT", 'D', 8}, F{"FORMA_PLAT", 'C', 1}, F{"KURS", 'N', 10, 4}, F{"DOK_ID", 'C', 2},
                         F{"NR_DOK", 'N', 6}, F{"KONTO", 'C', 5}, F{"STRONA", 'C', 2}, F{"KWOTA", 'N', 12, 2},
                         F{"ILOSC", 'N', 8, 2}, F{"WALUTA", 'C', 3}, F{"OPIS", 'C', 6}, F{"OPIS_2", 'C', 5},
                         F{"KAT_1", 'C', 2}, F{"KAT_2", 'C', 2}, F{"SYMBOL_K", 'C', 2}, F{"DOKUMENT_K", 'C', 2},
                         F{"Z_DNIA_K", 'D', 8}, F{"NAZWA", 'C', 5}, F{"NAZWA_1", 'C', 12}, F{"NAZWA_2", 'C', 3},
                         F{"NAZWA_3", 'C', 10}, F{"NAZWA_4", 'C', 8}, F{"NIP", 'C', 10}},
                        "PKS", 60);
    // First entry of document 1. The package shows " A" as A and 123.4 as 123.40. G and PLN are
    // values that the compact form leaves out and the full form writes, while P and EUR in the
    // third row appear in both. There is no name, so the entry gets no KONTRAHENT block.
    addRow(*t, {{"SYMBOL", txt("KP")}, {"DOKUMENT", txt("000001/23")}, {"Z_DNIA", day("2023.03.14")},
                {"WSKAZNIK", txt(" A")}, {"FORMA_PLAT", txt("G")}, {"NR_DOK", num("1")}, {"KONTO", txt("100")},
                {"STRONA", txt("WN")}, {"KWOTA", num("123.4")}, {"WALUTA", txt("PLN")}, {"OPIS", txt("Wplata")}});
    // Second entry of the same document: symbol, number, date and NR_DOK repeat, so it becomes
    // another DEKRET in the same DOKUMENT block. WSKAZNIK and FORMA_PLAT are empty here, yet the
    // document's heading shows A and, in the full form, G, which are the first entry's values. The
    // name fields bring the KONTRAHENT block, whose konto is this entry's own account.
    addRow(*t, {{"SYMBOL", txt("KP")}, {"DOKUMENT", txt("000001/23")}, {"Z_DNIA", day("2023.03.14")},
                {"NR_DOK", num("1")}, {"KONTO", txt("201-1")}, {"STRONA", txt("MA")}, {"KWOTA", num("123.40")},
                {"OPIS", txt("Wplata")}, {"NAZWA", txt("KOWAL")}, {"NAZWA_1", txt("Jan Kowalski")},
                {"NAZWA_3", txt("00-950 Wwa")}, {"NAZWA_4", txt("Prosta 5")}, {"NIP", txt("5260001246")}});
    // Document 2, with a single entry. It fills the optional fields that document 1 leaves empty,
    // so their tags show up in the compact form as well. WSKAZNIK alone stays empty in its
    // heading, to show the tag missing in one form and empty in the other. The amount is negative
    // and keeps its sign: -5.5 becomes -5.50.
    addRow(*t, {{"SYMBOL", txt("KW")}, {"DOKUMENT", txt("000002/23")}, {"Z_DNIA", day("2023.03.15")},
                {"DATA_PLAT", day("2023.03.20")}, {"FORMA_PLAT", txt("P")}, {"KURS", num("4.7123")},
                {"DOK_ID", txt("X7")}, {"NR_DOK", num("2")}, {"KONTO", txt("130")}, {"STRONA", txt("MA")},
                {"KWOTA", num("-5.5")}, {"ILOSC", num("2")}, {"WALUTA", txt("EUR")}, {"OPIS", txt("Zwrot")},
                {"OPIS_2", txt("czesc")}, {"KAT_1", txt("K1")}, {"KAT_2", txt("K2")}, {"SYMBOL_K", txt("FV")},
                {"DOKUMENT_K", txt("77")}, {"Z_DNIA_K", day("2023.03.01")}});
    // Tax rows are tied to a document by NR_DOK alone; the table has no symbol or date. STAWKA is
    // text, since zw has to fit beside 23 and 8.
    auto* v = makeTable("VATD.DBF",
                        {F{"NR_DOK", 'N', 6}, F{"STAWKA", 'C', 2}, F{"NETTO", 'N', 12, 2}, F{"VAT", 'N', 12, 2},
                         F{"NETTO_PLN", 'N', 12, 2}, F{"VAT_PLN", 'N', 12, 2}},
                        "VATD", 61);
    addRow(*v, {{"NR_DOK", num("1")}, {"STAWKA", txt("23")}, {"NETTO", num("100.33")}, {"VAT", num("23.07")},
                {"NETTO_PLN", num("100.33")}, {"VAT_PLN", num("23.07")}});
    // The row of document 2 stands between the two of document 1, so the rows have to be picked by
    // NR_DOK and not as one unbroken run. VAT and VAT_PLN are not set and come out as 0.00.
    addRow(*v, {{"NR_DOK", num("2")}, {"STAWKA", txt("zw")}, {"NETTO", num("10")}, {"NETTO_PLN", num("47.12")}});
    // The leading blank of this rate stays in the package, where it reads "stawka= 8"; WSKAZNIK
    // loses its own.
    addRow(*v, {{"NR_DOK", num("1")}, {"STAWKA", txt(" 8")}, {"NETTO", num("20")}, {"VAT", num("1.6")},
                {"NETTO_PLN", num("20")}, {"VAT_PLN", num("1.6")}});
  }
  // The path given to gen_cLDX ends in .txt, while the package is expected beside it under the
  // same stem with .cLDX, as written() returns it. The tests therefore pass one name and read the
  // other.
  std::string path() const { return (dir / "KP230314.txt").string(); }
  fs::path written() const { return dir / "KP230314.cLDX"; }
};

TEST_F(Posting, TheCompactPackageHoldsOnlyTheTagsWithValuesAndNoVat) {
  // A file already stands under the target name. The check below covers the whole content, so it
  // passes only if the package replaces that text and is not added to it.
  writeAll(written(), "an older package that is longer than the new one ... ... ... ... ... ... ... ... ... ... "
                      "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                      "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                      "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                      "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                      "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ");
  // No options are given, so the defaults apply: the compact form and no VAT blocks, even though
  // VATD is open.
  ASSERT_TRUE(gen_cLDX("PKS", path()));
  // In document 1 the empty payment date, the form G, the zero rate and the empty DOK_ID have no
  // tags, and its entries lack the zero quantity, the currency and the empty texts. The KONTRAHENT
  // block is the exception: it lists all its tags, so the empty nazwa_2 is written as three blanks
  // even here.
  EXPECT_EQ(readAll(written()), crlf({
                                    "<#PAKIET-START",
                                    "<#oznaczenie=KP    20230314",
                                    "   <#DOKUMENT-START",
                                    "      <#symbol=KP",
                                    "      <#dokument=000001/23",
                                    "      <#z_dnia=2023-03-14",
                                    "      <#wskaznik=A",
                                    "      <#DEKRET-START",
                                    "         <#konto=100  ",
                                    "         <#strona=WN",
                                    "         <#kwota=123.40",
                                    "         <#opis=Wplata",
                                    "      <#DEKRET-STOP",
                                    "      <#DEKRET-START",
                                    "         <#konto=201-1",
                                    "         <#strona=MA",
                                    "         <#kwota=123.40",
                                    "         <#opis=Wplata",
                                    "         <#KONTRAHENT-START",
                                    "            <#konto=201-1",
                                    "            <#nazwa=KOWAL",
                                    "            <#nazwa_1=Jan Kowalski",
                                    "            <#nazwa_2=   ",
                                    "            <#nazwa_3=00-950 Wwa",
                                    "            <#nazwa_4=Prosta 5",
                                    "            <#nip=5260001246",
                                    "         <#KONTRAHENT-STOP",
                                    "      <#DEKRET-STOP",
                                    "   <#DOKUMENT-STOP",
                                    "   <#DOKUMENT-START",
                                    "      <#symbol=KW",
                                    "      <#dokument=000002/23",
                                    "      <#z_dnia=2023-03-15",
                                    "      <#data_plat=2023-03-20",
                                    "      <#forma_plat=P",
                                    "      <#kurs=4.712300",
                                    "      <#dok_id=X7",
                                    "      <#DEKRET-START",
                                    "         <#konto=130  ",
                                    "         <#strona=MA",
                                    "         <#kwota=-5.50",
                                    "         <#ilosc=2.00",
                                    "         <#waluta=EUR",
                                    "         <#opis=Zwrot ",
                                    "         <#opis_2=czesc",
                                    "         <#kat_1=K1",
                                    "         <#kat_2=K2",
                                    "         <#symbol_k=FV",
                                    "         <#dokument_k=77",
                                    "         <#z_dnia_k=2023-03-01",
                                    "      <#DEKRET-STOP",
                                    "   <#DOKUMENT-STOP",
                                    "<#PAKIET-STOP",
                                }));
}

TEST_F(Posting, TheFullPackageHoldsEveryOptionalTagAndTheVatRowsOfEachDocument) {
  // Leaving compact out and naming the VAT table are separate options; this test sets both, so it
  // does not show what either does alone.
  ASSERT_TRUE(gen_cLDX("PKS", path(), LdxOptions{.compact = false, .vatAlias = "VATD"}));
  // Empty values now have tags: dates read 0000-00-00, the quantity 0.00, and texts are blanks to
  // the field's width, except wskaznik, which is trimmed to nothing. The tags kurs and dok_id
  // still appear only in document 2, which has values for them. VAT blocks follow the entries and
  // carry the document's date, as VATD has none. Their waluta is PLN even in document 2, whose
  // entry is in EUR: there netto is 10.00 and netto_pln 47.12.
  EXPECT_EQ(readAll(written()), crlf({
                                    "<#PAKIET-START",
                                    "<#oznaczenie=KP    20230314",
                                    "   <#DOKUMENT-START",
                                    "      <#symbol=KP",
                                    "      <#dokument=000001/23",
                                    "      <#z_dnia=2023-03-14",
                                    "      <#wskaznik=A",
                                    "      <#data_plat=0000-00-00",
                                    "      <#forma_plat=G",
                                    "      <#DEKRET-START",
                                    "         <#konto=100  ",
                                    "         <#strona=WN",
                                    "         <#kwota=123.40",
                                    "         <#ilosc=0.00",
                                    "         <#waluta=PLN",
                                    "         <#opis=Wplata",
                                    "         <#opis_2=     ",
                                    "         <#kat_1=  ",
                                    "         <#kat_2=  ",
                                    "         <#symbol_k=  ",
                                    "         <#dokument_k=  ",
                                    "         <#z_dnia_k=0000-00-00",
                                    "      <#DEKRET-STOP",
                                    "      <#DEKRET-START",
                                    "         <#konto=201-1",
                                    "         <#strona=MA",
                                    "         <#kwota=123.40",
                                    "         <#ilosc=0.00",
                                    "         <#waluta=   ",
                                    "         <#opis=Wplata",
                                    "         <#opis_2=     ",
                                    "         <#kat_1=  ",
                                    "         <#kat_2=  ",
                                    "         <#symbol_k=  ",
                                    "         <#dokument_k=  ",
                                    "         <#z_dnia_k=0000-00-00",
                                    "         <#KONTRAHENT-START",
                                    "            <#konto=201-1",
                                    "            <#nazwa=KOWAL",
                                    "            <#nazwa_1=Jan Kowalski",
                                    "            <#nazwa_2=   ",
                                    "            <#nazwa_3=00-950 Wwa",
                                    "            <#nazwa_4=Prosta 5",
                                    "            <#nip=5260001246",
                                    "         <#KONTRAHENT-STOP",
                                    "      <#DEKRET-STOP",
                                    "      <#VAT-START",
                                    "         <#data=2023-03-14",
                                    "         <#stawka=23",
                                    "         <#netto=100.33",
                                    "         <#vat=23.07",
                                    "         <#waluta=PLN",
                                    "         <#netto_pln=100.33",
                                    "         <#vat_pln=23.07",
                                    "      <#VAT-STOP",
                                    "      <#VAT-START",
                                    "         <#data=2023-03-14",
                                    "         <#stawka= 8",
                                    "         <#netto=20.00",
                                    "         <#vat=1.60",
                                    "         <#waluta=PLN",
                                    "         <#netto_pln=20.00",
                                    "         <#vat_pln=1.60",
                                    "      <#VAT-STOP",
                                    "   <#DOKUMENT-STOP",
                                    "   <#DOKUMENT-START",
                                    "      <#symbol=KW",
                                    "      <#dokument=000002/23",
                                    "      <#z_dnia=2023-03-15",
                                    "      <#wskaznik=",
                                    "      <#data_plat=2023-03-20",
                                    "      <#forma_plat=P",
                                    "      <#kurs=4.712300",
                                    "      <#dok_id=X7",
                                    "      <#DEKRET-START",
                                    "         <#konto=130  ",
                                    "         <#strona=MA",
                                    "         <#kwota=-5.50",
                                    "         <#ilosc=2.00",
                                    "         <#waluta=EUR",
                                    "         <#opis=Zwrot ",
                                    "         <#opis_2=czesc",
                                    "         <#kat_1=K1",
                                    "         <#kat_2=K2",
                                    "         <#symbol_k=FV",
                                    "         <#dokument_k=77",
                                    "         <#z_dnia_k=2023-03-01",
                                    "      <#DEKRET-STOP",
                                    "      <#VAT-START",
                                    "         <#data=2023-03-15",
                                    "         <#stawka=zw",
                                    "         <#netto=10.00",
                                    "         <#vat=0.00",
                                    "         <#waluta=PLN",
                                    "         <#netto_pln=47.12",
                                    "         <#vat_pln=0.00",
                                    "      <#VAT-STOP",
                                    "   <#DOKUMENT-STOP",
                                    "<#PAKIET-STOP",
                                }));
}

// A refusal is told by the returned false alone; the fixture's Ui would fail the test on an
// unexpected prompt.
TEST_F(Posting, ASourceThatIsNotOpenWritesNoFile) {
  EXPECT_FALSE(gen_cLDX("NOSUCH", path()));
  // This alias is open in area 61, so the refusal cannot come from a missing table. Its fields are
  // those of tax rows, and SYMBOL, DOKUMENT and KONTO are not among them.
  EXPECT_FALSE(gen_cLDX("VATD", path()));  // open, but not a posting source
  // Checked after both calls, so neither may leave even an empty package behind. Nothing else in
  // this test creates the file, and the folder is new for each test.
  EXPECT_FALSE(fs::exists(written()));
}

}  // namespace
