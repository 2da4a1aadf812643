// The routines of the sibling group that no window calls: the counterparty
// text by kind, the VAT split of a cost form, the code-page pass over the
// user table's names.

#include <QProcess>

#include "framework/database/schema.h"
#include "framework/textlib/polish_text.h"
#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "siblings/uncalled_routines.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using namespace siblings;
using tables::workAreas;
using testsupport::pl;

// Adds nothing to SiblingRun; it gives these tests a suite name of their own.
class Uncalled : public SiblingRun {};

// The two registers share no code: 120 is stored only in whx and 7 only in vhx. Each case
// therefore shows which register was read, since the letter C finds 120 but not 7, and L the other
// way round. A code that the register asked does not hold gives an empty text.
TEST_F(Uncalled, CounterpartyTextsByKindFromEitherRegister) {
  Options reg;
  reg.withRegister = true;
  SiblingDb whx = build(Db::Whx, reg), vhx = build(Db::Vhx);
  ASSERT_TRUE(whx.add("odbiorcy", Row{{"KOD", N(120)},
                                      {"NAZWA_1", C("Autoserwis Lipa ")},
                                      {"NAZWA_2", C("sp. z o.o.")},
                                      {"NAZWA_3", C("62-030 Luboń")},
                                      {"NAZWA_4", C(" ul. Dębowa 4")},
                                      {"NIP", C("777-123-45-67")},
                                      {"TEL_2", C("61 000 00 00")},
                                      {"BANK_1", C("PL 12 3456")},
                                      {"BANK_2", C("7890")},
                                      {"BANK_3", C("Bank Spółdzielczy")}}))
      << whx.error();
  ASSERT_TRUE(vhx.add("odbiorcy", Row{{"KOD", N(7)},
                                      {"IMIE", C("Jan")},
                                      {"NAZWISKO", C("Nowak")},
                                      {"MIASTO", C("Poznań")},
                                      {"ADRES", C("Polna 1")},
                                      {"NIP", C("123")}}))
      << vhx.error();
  pointSettings();
  ASSERT_TRUE(open_whx());
  ASSERT_TRUE(open_vhx());
  // Area 3 is selected so that the check after the loop can tell whether rej_kli puts the caller's
  // area back.
  workAreas().select(3);
  struct Case {
    const char* letter;
    int64_t code;
    const char* kind;
    const char* want;
  } cases[] = {
      {"C", 120, "O", "[120] Autoserwis Lipa sp. z o.o. 62-030 Luboń ul. Dębowa 4"},
      {"C", 120, "T", "61 000 00 00"},
      {"C", 120, "K", "Bank Spółdzielczy PL 12 3456 7890"},
      {"C", 120, "N", "777-123-45-67"},
      {"C", 7, "O", ""},
      {"L", 7, "O", "[7] Jan Nowak Poznań Polna 1"},
      {"L", 7, "T", "123"},
      {"L", 120, "O", ""},
  };
  // The expected texts are written in UTF-8 while rej_kli answers in Windows-1250, so pl converts
  // them before the comparison. The blanks stored after the name and before the street must not
  // come out as double blanks.
  for (const Case& c : cases) EXPECT_EQ(rej_kli(c.letter, c.code, c.kind), pl(c.want)) << c.letter << c.code << c.kind;
  EXPECT_EQ(workAreas().selected(), 3);
  // ODBS is the alias that the letter L reads. With it closed, the call that gave a full text in
  // the loop gives an empty one.
  workAreas().closeArea(workAreas().areaOf("ODBS"));
  EXPECT_EQ(rej_kli("L", 7, "O"), "");
}

TEST_F(Uncalled, TheVatSplitPutsTheRemainderOnTheFirstOfferedRate) {
  // The shipped choice: 17, 12, 4, 2 and np not offered, the rest offered.
  for (std::string_view r : VatSplit::kRateNames) g::setText("vtst_" + std::string(r), "1");
  // Must come after the loop above, which switches every rate on; the other way round these five
  // would be offered again.
  for (const char* r : {"17", "12", "4", "2", "np"}) g::setText("vtst_" + std::string(r), "0");
  auto d = [](const char* s) { return *Decimal::parse(s); };
  VatSplit f;
  f.gross = d("123.00");
  f.net[5] = d("9.99");  // a stale value on a rate after the filled ones
  // The second argument is the first free rate: amounts before it are kept, those from it on are
  // worked out again. With 0 the whole gross is placed, so 123.00 / 1.22 gives 100.82 net and
  // leaves 22.18 VAT.
  ref_vats(f, 0);
  EXPECT_EQ(f.net[0], d("100.82"));
  EXPECT_EQ(f.vat[0], d("22.18"));
  EXPECT_EQ(f.net[5], Decimal());
  EXPECT_EQ(f.netSum, d("100.82"));
  EXPECT_EQ(f.vatSum, d("22.18"));
  EXPECT_TRUE(f.saveEnabled);

  // The 22 rate entered: the rest skips 17 and 12 (switched off) for 7.
  f.net[0] = d("50.00");
  f.vat[0] = d("11.00");
  // Rate 0 already takes 50.00 + 11.00 = 61.00 of the gross, so 62.00 is left. At 7 percent that
  // is 62.00 / 1.07 = 57.94 net and 4.06 VAT, and the totals 107.94 + 15.06 come back to 123.00.
  ref_vats(f, 1);
  EXPECT_EQ(f.net[3], d("57.94"));
  EXPECT_EQ(f.vat[3], d("4.06"));
  EXPECT_EQ(f.netSum + f.vatSum, f.gross);
  EXPECT_TRUE(f.saveEnabled);

  // Every rate switched off: nothing placed, the split does not add up.
  for (std::string_view r : VatSplit::kRateNames) g::setText("vtst_" + std::string(r), "0");
  // The 57.94 placed by the previous call is cleared again. What remains is 61.00 against a gross
  // of 123.00, so saving is not enabled.
  ref_vats(f, 1);
  EXPECT_EQ(f.netSum, d("50.00"));
  EXPECT_FALSE(f.saveEnabled);
  f.documentKind = 5;
  ref_vats(f, 1);
  EXPECT_TRUE(f.saveEnabled) << "kind 5 only needs a gross";
  f.gross = Decimal();
  ref_vats(f, 1);
  EXPECT_FALSE(f.saveEnabled);

  // Exempt amounts carry no VAT.
  g::setText("vtst_zw", "1");
  // A new split drops the document kind 5 and the 50.00 entered earlier, which would otherwise
  // carry over into this case.
  f = VatSplit{};
  f.gross = d("40.00");
  ref_vats(f, 0);
  EXPECT_EQ(f.net[9], d("40.00"));
  EXPECT_EQ(f.vat[9], Decimal());
  syn_online("O", 120);  // does nothing
}

TEST_F(Uncalled, TheUserNamesChangeCodePageInPlace) {
  ASSERT_TRUE(createOwnDatabase(data_));
  std::string err;
  // The second row leaves KASA out, so the field stays as a blank record has it and the reader
  // below prints 0.
  ASSERT_TRUE(addRowsTo(tableIn(data_, "KODY"),
                        {{{"KOD", C("AB")}, {"IMIE", C("Józef")}, {"NAZWISKO", C("Łukasiewicz")}, {"KASA", N(3)}},
                         {{"KOD", C("CD")}, {"IMIE", C("Anna")}, {"NAZWISKO", C("Kowalska")}}},
                        &err))
      << err;
  workAreas().select(5);
  ASSERT_TRUE(cnv_bazy_pl('W', 'L'));
  EXPECT_EQ(workAreas().selected(), 5);
  EXPECT_FALSE(workAreas().byAlias("KODY_CNV"));

  // An independent reader decodes the names as IBM 852.
  QProcess py;
  // The replace mode turns a byte that does not decode into a visible mismatch instead of a Python
  // exception. An empty numeric field is read as None, which %d cannot print, hence the "or 0".
  py.start("/usr/bin/python3", {"-c",
                                "import sys,dbfread\n"
                                "for r in dbfread.DBF(sys.argv[1], encoding='cp852', char_decode_errors='replace'):\n"
                                "  sys.stdout.buffer.write(('%s|%s|%s|%d\\n' % (r['KOD'], r['IMIE'], r['NAZWISKO'],"
                                " r['KASA'] or 0)).encode('utf-8'))",
                                QString::fromStdString(tableIn(data_, "KODY").string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.readAllStandardOutput().toStdString(), "AB|Józef|Łukasiewicz|3\nCD|Anna|Kowalska|0\n")
      << py.readAllStandardError().toStdString();

  // While the program holds the table itself, nothing changes.
  workAreas().select(framework::area::kKody);
  ASSERT_TRUE(framework::open_dbc(std::string(schema::kDatabase), "KODY", "S", "KODY"));
  workAreas().select(5);
  EXPECT_FALSE(cnv_bazy_pl('L', 'W'));
  workAreas().closeArea(framework::area::kKody);
  // This also proves that the refused call converted nothing: names sent through L to W twice
  // would no longer match the Windows-1250 text compared below.
  ASSERT_TRUE(cnv_bazy_pl('L', 'W'));
  std::unique_ptr<tables::Table> t;
  ASSERT_TRUE(tables::Table::open(tableIn(data_, "KODY").string(), {}, &t));
  ASSERT_TRUE(t->goTo(1));
  EXPECT_EQ(textpl::trim(t->value("NAZWISKO").asText()), pl("Łukasiewicz"));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace sibtest
