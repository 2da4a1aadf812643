// The payment questions about sibling documents: the history texts with the
// cash desk's part, the sums after and up to a day, the counterparty short
// name (also as an expression function) and the vehicle status short form.

#include "framework/database/schema.h"
#include "platform/tables/expr.h"
#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "siblings/payment_queries.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using namespace siblings;
using tables::workAreas;
using testsupport::day;
using testsupport::pl;

// Fills four sibling systems and the own cash journal with payments around one document each, then
// compares history texts, sums and short names with values worked out by hand. The payment lists
// mix rows of the document with near neighbours, so a match on too few fields changes a sum or a
// text. Journal rows are written first, then everything is opened, then the questions are asked.
// These work through the shared work areas, so the tests also check which area, order and row are
// left behind. The vehicle status forms need no tables.
const std::string kRule(90, '-');
// Ends each payment's block in both halves of a history, while kRule follows a heading.
const std::string kDashes = "------------";

// Payments of WHX invoice 601 of warehouse 1 dated 2023-03-01 (one in
// złoty, one in euro), and rows of neighbouring documents that must not count.
std::vector<Row> whxPayments() {
  auto row = [](int warehouse, int num, int d, const char* hour, const char* kwota, const char* dew, const char* cur,
                const char* dir, const char* opis) {
    return Row{{"MAGAZYN", N(warehouse)}, {"NUM_EWID", N(num)},  {"DATA_DOK", D(2023, 3, 1)}, {"GODZ_DOK", C("10:15:00")},
               {"DATA", D(2023, 3, d)},   {"GODZINA", C(hour)}, {"KWOTA", M(kwota)},        {"KWOTA_DEW", M(dew)},
               {"WALUTA", C(cur)},        {"KIERUNEK", C(dir)}, {"OPIS", C(opis)}};
  };
  // Blanks around the descriptions show that the history trims them. The third row has a foreign
  // amount but no currency, so it gets no second line, unlike the 100.00 EUR before it. KWOTA of
  // the document adds up to 60.00 + 430.50 + 7.00 = 497.50.
  return {row(1, 601, 2, "12:00:00", "60.00", "0.00", "PLN", "K", "Za f-rę: 1/23/A "),
          row(1, 601, 5, "09:30:00", "430.50", "100.00", "EUR", "B", "  Przelew"),
          row(1, 601, 6, "11:00:00", "7.00", "7.00", "", "K", "Reszta"),
          row(2, 601, 2, "12:00:00", "900.00", "0.00", "PLN", "K", "Inny magazyn"),
          row(1, 602, 2, "12:00:00", "800.00", "0.00", "PLN", "K", "Inny dokument")};
}

std::vector<Row> wkxPayments() {
  auto row = [](const char* godz, int d, const char* kwota) {
    return Row{{"NUM_EWID", N(77)}, {"DATA_DOK", D(2023, 4, 1)}, {"GODZ_DOK", C(godz)}, {"DATA", D(2023, 4, d)},
               {"GODZINA", C("08:00:00")}, {"KWOTA", M(kwota)}, {"KIERUNEK", C("K")}, {"OPIS", C("Naprawa")}};
  };
  // The last row differs from the document by one second; were the time ignored or cut short, its
  // 999.00 would enter the sums.
  return {row("08:15:00", 2, "100.00"), row("08:15:00", 10, "50.00"), row("08:15:01", 3, "999.00")};
}

// The vehicle-sales system stores its five-character time in eight places.
std::vector<Row> vhxPayments() {
  auto row = [](const char* godz, int d, const char* kwota, const char* zl) {
    // KWOTA holds the euro amount and KWOTA_ZL its worth in złoty. The history line prints KWOTA
    // and the sums add KWOTA_ZL, so 1000.00 is expected in the text and 4300.00 in the sum.
    return Row{{"NUM_EWID", N(88)},      {"DATA_DOK", D(2023, 5, 1)}, {"GODZ_DOK", C(godz)},   {"DATA", D(2023, 5, d)},
               {"GODZINA", C("13:00")}, {"KWOTA", M(kwota)},        {"KWOTA_ZL", M(zl)},     {"WALUTA", C("EUR")},
               {"KWOTA_DEW", M(kwota)}, {"KIERUNEK", C("K")},       {"OPIS", C("Zaliczka")}};
  };
  return {row("12:30", 2, "1000.00", "4300.00"), row("12:30", 20, "10.00", "43.00"), row("12:31", 3, "5.00", "21.50")};
}

std::vector<Row> ivxPayments() {
  auto row = [](int warehouse, int d, const char* kwota) {
    return Row{{"MAGAZYN", N(warehouse)}, {"NUM_EWID", N(99)},        {"DATA_DOK", D(2023, 6, 1)},
               {"GODZ_DOK", C("10:00:00")}, {"DATA", D(2023, 6, d)}, {"GODZINA", C("10:05:00")},
               {"KWOTA", M(kwota)},         {"KIERUNEK", C("B")},      {"OPIS", C("Koszt")}};
  };
  // Number, date and time are the same in all three rows; only the warehouse keeps the 5000.00 out
  // of the document.
  return {row(0, 3, "200.00"), row(0, 30, "300.00"), row(1, 3, "5000.00")};
}

// SetUp makes just the own database, and the tables stay closed until a test calls openAll; the
// test of closed tables depends on that. An ASSERT in a helper returns from the helper alone, so
// callers wrap such calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class PaymentQueries : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
  }
  // Every sibling with its payments, the registers, and the cash module.
  void openAll() {
    // Payments go into the files before the openers run, and the cash module opens last. Tests
    // that need journal rows write them before calling this.
    Options reg;
    reg.withRegister = true;
    SiblingDb whx = build(Db::Whx, reg), wkx = build(Db::Wkx), vhx = build(Db::Vhx), ivx = build(Db::Ivx);
    ASSERT_TRUE(sceneInvoiceWithPayments(whx, &whx, {})) << whx.error();
    ASSERT_TRUE(whx.add("wplaty", whxPayments())) << whx.error();
    ASSERT_TRUE(wkx.add("wplaty", wkxPayments())) << wkx.error();
    ASSERT_TRUE(vhx.add("wplaty", vhxPayments())) << vhx.error();
    ASSERT_TRUE(ivx.add("wplaty", ivxPayments())) << ivx.error();
    // Code 120 has another name in the WHX register, so the short name tells which register
    // answered. The blanks must be trimmed from it.
    ASSERT_TRUE(vhx.add("odbiorcy", Row{{"KOD", N(120)}, {"NAZWA", C(" NOWAK  ")}})) << vhx.error();
    ASSERT_TRUE(vhx.add("prac", Row{{"KOD", N(5)}, {"NAZWA", C("Zenek")}})) << vhx.error();
    pointSettings();
    ASSERT_TRUE(open_whx());
    ASSERT_TRUE(open_wkx());
    ASSERT_TRUE(open_vhx());
    ASSERT_TRUE(open_ivx());
    openCashModule();
  }
  // The first four fields must keep their places, because the vehicle test replaces SYSTEM,
  // Z_DNIA, NUM_EWID and MAGAZYN through indexes 0 to 3. Z_DNIA is the date the document is sought
  // by; the day passed in sets the payment date and the registration time, which is fixed at
  // 12:00:05.
  static Row journal(int kasa, int d, const char* user, const char* strona, const char* kwota, const char* waluta,
                     const char* opis) {
    return {{"SYSTEM", C("WHX")},  {"Z_DNIA", D(2023, 3, 1)}, {"NUM_EWID", N(601)},
            {"MAGAZYN", N(1)},     {"KASA", N(kasa)},         {"DATA", D(2023, 3, d)},
            {"TIME_REJ", T(2023, 3, d, 12, 0, 5)},            {"USER", C(user)},
            {"STRONA", C(strona)}, {"KWOTA", M(kwota)},       {"WALUTA", C(waluta)},
            {"OPIS", C(opis)}};
  }
  // Works on its own copy of the row and returns it longer. Bank, date and statement number
  // together name one row of BANK, and KOMPENS N keeps the entry from being printed as a
  // compensation.
  static Row withBank(Row r, int bank, int d, int statement) {
    r.push_back({"BANK_NR", N(bank)});
    r.push_back({"BANK_DT", D(2023, 3, d)});
    r.push_back({"BANK_NE", N(statement)});
    r.push_back({"KOMPENS", C("N")});
    return r;
  }
  // The journal of invoice 601: desk 3 in cash; desk 0 by transfer on the
  // second of bank 2's two statements of 2023-03-05.
  void journalOfInvoice() {
    // The neighbours each share two key parts with the right statement: the first has number 11
    // instead of 12, the third bank 3 instead of 2. Bank and day alone could not tell WB/11/2023
    // from WB/12/2023.
    ASSERT_NO_FATAL_FAILURE(ownRows("BANK", {{{"BANK", N(2)}, {"DATA", D(2023, 3, 5)}, {"NUM_EWID", N(11)}, {"WYCIAG", C("WB/11/2023")}},
                                         {{"BANK", N(2)}, {"DATA", D(2023, 3, 5)}, {"NUM_EWID", N(12)}, {"WYCIAG", C("WB/12/2023")}},
                                         {{"BANK", N(3)}, {"DATA", D(2023, 3, 5)}, {"NUM_EWID", N(12)}, {"WYCIAG", C("INNY")}}}));
    // The cash entry has no currency and must be printed as PLN.
    ASSERT_NO_FATAL_FAILURE(ownRows("OPER_KAS", {journal(3, 2, "ANKA", "WN", "60.00", "", "Wpłata za fakturę"),
                                             withBank(journal(0, 5, "BOSS", "WN", "430.50", "PLN", "Przelew EUR"), 2, 5, 12)}));
  }
  // The text expected for the two entries of journalOfInvoice, shared by the full history and the
  // cash desk's part alone. Side WN reads as wpłata. Desk 3 prints its own number, desk 0 the bank
  // with the statement's WYCIAG text.
  static std::string cashBlocks() {
    return pl("2023.03.02   (2023.03.02 12:00:05)   ANKA\r   kasa nr: (3)  wpłata: 60.00 PLN\r"
              "   opis: Wpłata za fakturę\r") +
           kDashes + "\r" +
           pl("2023.03.05   (2023.03.05 12:00:05)   BOSS\r   bank nr: (2) wyciąg z dnia: 2023.03.05  numer: WB/12/2023"
              "  wpłata: 430.50 PLN\r   opis: Przelew EUR\r") +
           kDashes + "\r";
  }
  static void expectSelected(std::string_view alias, int tag) {
    // An empty selected area gives -1 on the next check, so it fails as a mismatch and no null
    // pointer is read.
    EXPECT_EQ(workAreas().alias(workAreas().selected()), alias);
    EXPECT_EQ(workAreas().current() ? workAreas().current()->order() : -1, tag);
  }
};

TEST_F(PaymentQueries, TheWarehouseHistoryListsBothSourcesAndNamesTheRightStatement) {
  ASSERT_NO_FATAL_FAILURE(journalOfInvoice());
  ASSERT_NO_FATAL_FAILURE(openAll());
  const std::string want =
      pl("Zarejestrowane wpłaty (wg danych WHX)\r") + kRule + "\r" +
      pl("  2023.03.02  12:00:00   60.00 zł  - (K)  Za f-rę: 1/23/A\r") + kDashes + "\r" +
      pl("  2023.03.05  09:30:00   430.50 zł  - (B)  Przelew\r100.00 EUR\r") + kDashes + "\r" +
      pl("  2023.03.06  11:00:00   7.00 zł  - (K)  Reszta\r") + kDashes + "\r" +
      "\r\r" + pl("Zarejestrowane wpłaty (wg danych modułu ZORU)\r") + kRule + "\r" + cashBlocks();
  EXPECT_EQ(info_WHX(1, 601, day(2023, 3, 1)), want);
  // The full history leaves the journal on tag 1, whereas dane_kas called alone leaves it on tag
  // 2.
  expectSelected("OPK", 1);

  // Neither source holds the document.
  workAreas().select(framework::area::kFakt);
  // With no rows in either source the headings are left out too, and the text is empty.
  EXPECT_EQ(info_WHX(1, 603, day(2023, 3, 1)), "");
  EXPECT_EQ(info_WKX(78, day(2023, 4, 1), "08:15:00"), "");
  EXPECT_TRUE(messages().empty());
}

TEST_F(PaymentQueries, TheCashDesksPartAloneLeavesTheJournalOnItsDocumentOrder) {
  ASSERT_NO_FATAL_FAILURE(journalOfInvoice());
  Row compensation = journal(0, 7, "ANKA", "MA", "12.00", "EUR", "  Kompensata  ");
  compensation.push_back({"KOMPENS", C("T")});
  compensation.push_back({"KOMP_OP", C(" KP/5/2023 ")});
  // No statement has number 40, so that block is still written, with the number left empty. The
  // compensation also has desk 0, but KOMPENS T makes it print the trimmed KOMP_OP in place of a
  // bank.
  ASSERT_NO_FATAL_FAILURE(ownRows("OPER_KAS", {withBank(journal(0, 8, "BOSS", "WN", "1.00", "", "Bez wyciągu"), 2, 8, 40),
                                           compensation}));
  ASSERT_NO_FATAL_FAILURE(openAll());
  tables::Table* bnk = workAreas().byAlias("BNK");
  ASSERT_TRUE(bnk->setOrder(0));
  // The only statement that matches is record 2, so finding record 3 and order 0 afterwards shows
  // that the lookup put both back.
  ASSERT_TRUE(bnk->goTo(3));
  // The blocks do not follow the payment day: the 8th stands before the 7th, as the rows were
  // added. Side MA reads as wypłata.
  const std::string want =
      cashBlocks() +
      pl("2023.03.08   (2023.03.08 12:00:05)   BOSS\r   bank nr: (2) wyciąg z dnia: 2023.03.08  numer:   wpłata: 1.00 PLN\r"
         "   opis: Bez wyciągu\r") +
      kDashes + "\r" +
      pl("2023.03.07   (2023.03.07 12:00:05)   ANKA\r   kompensata: (KP/5/2023)  wypłata: 12.00 EUR\r   opis: Kompensata\r") +
      kDashes + "\r";
  // The arguments run system, date, number, warehouse, while info_WHX takes warehouse, number,
  // date.
  EXPECT_EQ(dane_kas("WHX", day(2023, 3, 1), 601, 1), want);
  expectSelected("OPK", 2);
  // The statement lookup leaves the statements as they were.
  EXPECT_EQ(bnk->order(), 0);
  EXPECT_EQ(bnk->recno(), 3u);
  EXPECT_EQ(dane_kas("WHX", day(2023, 3, 1), 601, 2), "");
}

TEST_F(PaymentQueries, TheVehicleHistoryMatchesFiveCharactersAndSeeksTheJournalUnderItsDate) {
  Row j = journal(4, 2, "ANKA", "WN", "4300.00", "PLN", "Zaliczka");
  j[0] = {"SYSTEM", C("VHX")};
  // One day later than the document of 1 May, so the entry is found only when this date is given.
  j[1] = {"Z_DNIA", D(2023, 5, 2)};
  j[2] = {"NUM_EWID", N(88)};
  j[3] = {"MAGAZYN", N(0)};
  ASSERT_NO_FATAL_FAILURE(ownRows("OPER_KAS", {j}));
  ASSERT_NO_FATAL_FAILURE(openAll());
  // The stored 13:00 fills eight places, so six spaces stand before the amount: three of padding
  // and the usual three.
  const std::string siblingPart = pl("Zarejestrowane wpłaty (wg danych VHX)\r") + kRule + "\r" +
                                  pl("  2023.05.02  13:00      1000.00 zł  - (K)  Zaliczka\r") + kDashes + "\r" +
                                  pl("  2023.05.20  13:00      10.00 zł  - (K)  Zaliczka\r") + kDashes + "\r";
  // Without the fourth argument the entry of 2 May is not found, and the cash half is left out
  // with its heading.
  EXPECT_EQ(info_VHX(88, day(2023, 5, 1), "12:30"), siblingPart);
  expectSelected("OPK", 1);
  // The cash block still shows 2023.03.02, because DATA kept the day passed to journal and only
  // the document's fields were replaced.
  EXPECT_EQ(info_VHX(88, day(2023, 5, 1), "12:30", day(2023, 5, 2)),
            siblingPart + "\r\r" + pl("Zarejestrowane wpłaty (wg danych modułu ZORU)\r") + kRule + "\r" +
                pl("2023.03.02   (2023.03.02 12:00:05)   ANKA\r   kasa nr: (4)  wpłata: 4300.00 PLN\r   opis: Zaliczka\r") +
                kDashes + "\r");
  // The workshop matches its time whole, the invoicing system under warehouse "000".
  EXPECT_EQ(info_WKX(77, day(2023, 4, 1), "08:15"), "");
  EXPECT_NE(info_WKX(77, day(2023, 4, 1), "08:15:00").find(pl("  2023.04.10  08:00:00   50.00 zł  - (K)  Naprawa")),
            std::string::npos);
  const std::string ivx = info_IVX(99, day(2023, 6, 1), "10:00:00");
  EXPECT_NE(ivx.find(pl("wg danych IVX")), std::string::npos);
  EXPECT_NE(ivx.find("300.00"), std::string::npos);
  EXPECT_EQ(ivx.find("5000.00"), std::string::npos);
  EXPECT_TRUE(messages().empty());
}

TEST_F(PaymentQueries, SumsAfterAndUpToADayForEachSystem) {
  ASSERT_NO_FATAL_FAILURE(openAll());
  struct Case {
    const char* what;
    // After a day leaves that day out and up to a day takes it in, so no payment counts in both.
    // After the 2nd gives 430.50 + 7.00 = 437.50; the 60.00 paid on the 2nd falls on the other
    // side.
    bool after;  // po_dniu, else suma_wplat
    Date on;
    const char* system;
    int warehouse, num;
    Date doc;
    // Empty for WHX, which is asked by warehouse, number and date. WKX needs all eight characters,
    // so 08:15 sums to 0.
    const char* time;
    // Used by suma_wplat alone. For WHX, PLN adds KWOTA whatever the row's currency, 60.00 +
    // 430.50 = 490.50 up to the 5th, and EUR adds KWOTA_DEW, 100.00. VHX answers in złoty even
    // when EUR is asked for.
    const char* currency;
    const char* sum;
  } cases[] = {
      {"WHX after the 2nd", true, day(2023, 3, 2), "WHX", 1, 601, day(2023, 3, 1), "", "", "437.50"},
      {"WHX after the 1st", true, day(2023, 3, 1), "WHX", 1, 601, day(2023, 3, 1), "", "", "497.50"},
      {"WHX after the last", true, day(2023, 3, 6), "WHX", 1, 601, day(2023, 3, 1), "", "", "0"},
      {"WHX złoty up to the 5th", false, day(2023, 3, 5), "WHX", 1, 601, day(2023, 3, 1), "", "PLN", "490.50"},
      {"WHX euro up to the 5th", false, day(2023, 3, 5), "WHX", 1, 601, day(2023, 3, 1), "", "EUR", "100.00"},
      {"WHX złoty up to today", false, day(2026, 3, 14), "WHX", 1, 601, day(2023, 3, 1), "", "PLN", "497.50"},
      {"WKX after", true, day(2023, 4, 5), "WKX", 0, 77, day(2023, 4, 1), "08:15:00", "", "50.00"},
      {"WKX up to", false, day(2023, 4, 5), "WKX", 0, 77, day(2023, 4, 1), "08:15:00", "PLN", "100.00"},
      {"WKX time in part", false, day(2023, 4, 5), "WKX", 0, 77, day(2023, 4, 1), "08:15", "PLN", "0"},
      {"VHX after, in złoty", true, day(2023, 5, 10), "VHX", 0, 88, day(2023, 5, 1), "12:30", "", "43.00"},
      {"VHX up to, in złoty", false, day(2023, 5, 10), "VHX", 0, 88, day(2023, 5, 1), "12:30", "EUR", "4300.00"},
      {"IVX after", true, day(2023, 6, 10), "IVX", 0, 99, day(2023, 6, 1), "10:00:00", "", "300.00"},
      {"IVX up to", false, day(2023, 6, 10), "IVX", 0, 99, day(2023, 6, 1), "10:00:00", "PLN", "200.00"},
      {"another system", true, day(2023, 1, 1), "KAS", 1, 601, day(2023, 3, 1), "", "", "0"},
  };
  for (const Case& c : cases) {
    const Decimal got = c.after ? po_dniu(c.on, c.system, c.warehouse, c.num, c.doc, c.time)
                                : suma_wplat(c.on, c.system, c.warehouse, c.num, c.doc, c.time, c.currency);
    EXPECT_EQ(got, *Decimal::parse(c.sum)) << c.what << ": " << got.toString();
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(PaymentQueries, WithTheTablesClosedTheAnswersAreEmptyAndNothingMoves) {
  // openAll is not called here. The selected area is set to a known number so that any question
  // that selects another one is noticed at the end.
  workAreas().select(9);
  EXPECT_EQ(info_WHX(1, 601, day(2023, 3, 1)), "");
  EXPECT_EQ(info_VHX(88, day(2023, 5, 1), "12:30"), "");
  EXPECT_EQ(dane_kas("WHX", day(2023, 3, 1), 601, 1), "");
  EXPECT_EQ(po_dniu(day(2023, 1, 1), "WHX", 1, 601, day(2023, 3, 1), ""), Decimal());
  EXPECT_EQ(suma_wplat(day(2023, 9, 1), "IVX", 0, 99, day(2023, 6, 1), "10:00:00", "PLN"), Decimal());
  EXPECT_EQ(fun_klio("O", 120), "");
  EXPECT_EQ(workAreas().selected(), 9);
  EXPECT_TRUE(messages().empty());
}

TEST_F(PaymentQueries, TheShortNameComesFromTheRegisterTheSwitchNames) {
  ASSERT_NO_FATAL_FAILURE(openAll());
  tables::Table* odb = workAreas().byAlias("ODB");
  // Parked on tag 2 because a lookup leaves ODB on tag 1; the order thus shows whether one took
  // place.
  ASSERT_TRUE(odb->setOrder(2));
  ASSERT_TRUE(odb->goTop());
  const uint32_t before = odb->recno();
  workAreas().select(framework::area::kOpk);

  g::setText("glob_kart", "C");
  EXPECT_EQ(fun_klio("O", 9999), "");
  EXPECT_EQ(fun_klio("O", 999999), "");
  EXPECT_EQ(odb->order(), 2) << "no lookup for the codes of no counterparty";
  EXPECT_EQ(odb->recno(), before);
  EXPECT_EQ(fun_klio("O", 120), "LIPA");
  EXPECT_EQ(odb->order(), 1);
  EXPECT_EQ(fun_klio("O", 0), "");
  EXPECT_EQ(fun_klio("D", 120), "");
  EXPECT_EQ(fun_klio("X", 5), "Zenek");
  // C takes the customer from ODB and L from ODBS, so the same code 120 changes its name.
  g::setText("glob_kart", "L");
  EXPECT_EQ(fun_klio("O", 120), "NOWAK");
  EXPECT_EQ(workAreas().selected(), framework::area::kOpk);

  // DSTS is not open: nothing is looked up anywhere.
  workAreas().closeArea(workAreas().areaOf("DSTS"));
  EXPECT_EQ(fun_klio("D", 120), "");
  EXPECT_EQ(workAreas().selected(), framework::area::kOpk);

  // As an expression function: the two last arguments are ignored.
  g::setText("glob_kart", "C");
  ExprScope scope;
  ASSERT_TRUE(registerFunKlio(scope));
  // The name is already taken in this scope, so the second registration is refused.
  EXPECT_FALSE(registerFunKlio(scope));
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {{"fun_klio('O', 120)", "LIPA"}, {"fun_klio('O', 120, 1, 'x')", "LIPA"}, {"fun_klio('O', 9999)", ""}};
  for (const Case& c : cases) {
    Expression e;
    ASSERT_TRUE(Expression::compile(c.text, scope, &e).ok()) << c.text;
    Value v;
    ASSERT_TRUE(e.evaluate(nullptr, &v).ok()) << c.text;
    EXPECT_EQ(v.asText(), c.want) << c.text;
  }
  Expression bad;
  Value v;
  // Swapped arguments still compile; the wrong types come to light only when the expression is
  // evaluated.
  ASSERT_TRUE(Expression::compile("fun_klio(120, 'O')", scope, &bad).ok());
  EXPECT_FALSE(bad.evaluate(nullptr, &v).ok());
  EXPECT_EQ(workAreas().selected(), framework::area::kOpk);
  EXPECT_TRUE(messages().empty());
}

TEST(VehicleStatus, ShortForms) {
  // SPR, ZAM and MAG shrink to their first letter and two spaces. Other codes in S, Z or M keep
  // the first and third letters around a dash, so MAW gives M-W, and the width stays three. Codes
  // with another first letter, lower case included, and the empty text come back unchanged.
  struct Case {
    const char* status;
    const char* want;
  } cases[] = {{"SPR", "S  "}, {"SXY", "S-Y"}, {"SPX", "S-X"}, {"ZAM", "Z  "}, {"ZXQ", "Z-Q"},
               {"MAG", "M  "}, {"MAW", "M-W"}, {"DPZ", "DPZ"}, {"mag", "mag"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(siblings::cnv_stat(c.status), c.want) << c.status;
}

}  // namespace
}  // namespace sibtest
