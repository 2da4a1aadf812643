// The payment of a sibling invoice at the desk: the document's paid amount
// and date, its payment row and the journal rows with their vouchers, for
// every system and payment form, the refusals that write nothing, read back
// from the files by an independent reader.

#include "cashdesk/invoice_payment.h"

#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <cstdlib>
#include <set>

#include "cashdesk/journal.h"
#include "cashdesk/registration_plan.h"
#include "framework/database/schema.h"
#include "framework/users/users.h"
#include "platform/tables/workareas.h"
#include "siblings/openers.h"
#include "tests/cashdesk/journal_fixture.h"
#include "tests/support/files.h"
#include "tests/support/workstations.h"

namespace journaltest {
namespace {

using cashdesk::PaymentEntry;
using cashdesk::REJ_WPL;

// Checks registering a payment against a sibling system's invoice, from one call in this process
// up to competing and killed processes. The fixture builds four sibling databases and the cash
// module's tables, opens them and sets the globals that registration reads. Tests make an entry,
// pass it through the button's checks with a queued confirmation, and read the files back. A
// registration writes the document, then the payment row, then the journal, and keeps a record in
// the "rej" folder until it is finished; the later tests interrupt that chain and check that the
// rest is completed exactly once.
class InvoicePayment : public JournalRun {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    // The failure flag is checked because a fatal assertion in the base set-up doesn't stop this
    // function.
    if (HasFatalFailure()) return;
    Options reg;
    whx_ = build(Db::Whx, reg);
    wkx_ = build(Db::Wkx);
    vhx_ = build(Db::Vhx);
    ivx_ = build(Db::Ivx);
    // Both invoices have the number 1/26/ABC and differ only in warehouse and NUM_EWID, so a
    // payment has to tell them apart by more than the printed number.
    ASSERT_TRUE(whx_.add("faktury", std::vector<Row>{invoice(1, 501), invoice(2, 502)})) << whx_.error();
    ASSERT_TRUE(whx_.add("odbiorcy", std::vector<Row>{{{"KOD", N(120)}, {"NAZWA", C("Kowalski Jan")}},
                                                      {{"KOD", N(130)}, {"NAZWA", C("Flota Sp. zoo")}}}))
        << whx_.error();
    // The same invoice twice, once with payer 0 and once with payer 130, to cover both ways of
    // naming who pays.
    ASSERT_TRUE(wkx_.add("faktury", std::vector<Row>{wkxInvoice(0), wkxInvoice(130)})) << wkx_.error();
    ASSERT_TRUE(vhx_.add("rejestr",
                         std::vector<Row>{{{"NUM_EWID", N(71)}, {"RODZAJ", C("PZ")}, {"DATA", D(2026, 3, 2)},
                                           {"DATA_REJ", D(2026, 3, 2)}, {"TIME_REJ", T(2026, 3, 2, 9, 0, 0)},
                                           {"DOKUMENT_K", C("FA/77/2026")}, {"DOPLATA", M("0.00")},
                                           {"KONTRAHENT", N(210)}}}))
        << vhx_.error();
    ASSERT_TRUE(ivx_.add("faktury", std::vector<Row>{{{"NUM_EWID", N(81)}, {"DATA", D(2026, 3, 3)},
                                                      {"GODZINA", C("11:00:00")}, {"FAKTURA", N(5)}, {"ROK", N(26)},
                                                      {"OPIS", C("FS")}, {"RODZAJ", C("VS")}, {"PLATNIK", N(120)},
                                                      {"DOPLATA", M("0.00")}}}))
        << ivx_.error();
    pointSettings();
    // The counters hold the last number given out: the first cash receipt in a test is 10 and the
    // first cash payout is 5.
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {{{"KASA", N(2)}, {"NUM_KP", N(9)}, {"NUM_KW", N(4)}}}));
    openCashModule();
    ASSERT_TRUE(siblings::open_whx());
    ASSERT_TRUE(siblings::open_wkx());
    ASSERT_TRUE(siblings::open_vhx());
    ASSERT_TRUE(siblings::open_ivx());
    g::setText("sys_dir", data_.string() + "/");
    g::setDate("akt_day", kToday);
    g::setText("rtc_min_dat", "20200101");
    g::setText("has_status", "KB");
    // An empty list leaves the user free to pay invoices of any warehouse; the refusal test
    // narrows it.
    g::setText("has_magazyn", "");
    g::setInt("std_ikp", 1);
    // The current bank statement. A transfer row takes its BANK_NR, 7, from here.
    g::setInt("glob_b_nr", 7);
    g::setDate("glob_b_dt", testsupport::day(2026, 3, 10));
    g::setInt("glob_b_ne", 12);
    g::setText("glob_b_opis", "2026.03.10 07 Bank");
    handOff_.rej_wpl = [](const PaymentEntry& e) { return REJ_WPL(e); };
  }

  static Row invoice(int warehouse, int64_t ewid) {
    return {{"NUM_EWID", N(ewid)},   {"MAGAZYN", N(warehouse)}, {"DATA", D(2026, 3, 1)},
            {"GODZINA", C("10:15:00")}, {"TIME_REJ", T(2026, 3, 1, 10, 15, 0)}, {"FAKTURA", N(1)},
            {"ROK", N(26)},          {"OPIS", C("ABC")},        {"RODZAJ", C("V")},
            {"DOPLATA", M("100.00")}, {"NABYWCA", N(120)},      {"PLATNIK", N(120)}};
  }
  static Row wkxInvoice(int64_t payer) {
    return {{"NUM_EWID", N(61)},      {"SERWIS", N(3)},       {"DATA", D(2026, 3, 5)}, {"GODZINA", C("08:00:00")},
            {"FAKTURA", N(12)},       {"ROK", N(26)},         {"RODZAJ", C("V")},      {"DOPLATA", M("0.00")},
            {"NABYWCA", N(120)},      {"PLATNIK", N(payer)},  {"ODBIORCA", N(120)}};
  }

  // Gives a plain entry at desk 2 in PLN with every date on the operating day; a case then changes
  // just the field it is about. The record is the row number in the system's table, not NUM_EWID.
  PaymentEntry entry(const char* system, const char* kind, int64_t record, int option, const char* cash,
                     const char* card = "0.00") const {
    PaymentEntry e;
    e.system = system;
    e.kind = kind;
    e.record = record;
    e.desk = 2;
    e.option = option;
    e.cash = *Decimal::parse(cash);
    e.card = *Decimal::parse(card);
    e.deskCurrency = "PLN";
    e.deskRate = Decimal::fromInt(1);
    e.operatingDate = kToday;
    e.paymentDate = kToday;
    e.invoicePaymentDate = kToday;
    e.invoiceDate = kToday;
    e.counterparty = 120;
    e.counterpartyText = testsupport::pl("Kowalski Jan, Miasto");
    e.document = "000001/26/ABC";
    return e;
  }
  // Registers through the registration button's checks and confirmation.
  bool pay(const PaymentEntry& e) {
    // The answer goes into a queue, so anything a test queued before calling this is used up
    // first.
    ui_.answerQuestion(true);
    Decimal kw_ro;
    return cashdesk::registerPayment(e, handOff_, kw_ro).written;
  }
  // Rows count from 0 here, while an entry's record counts from 1. A missing row gives "?", which
  // matches no expected value, instead of reading past the end.
  std::string doplata(const SiblingDb& db, const char* table, size_t row) const {
    const auto r = readBack(db.tablePath(table), "DOPLATA,DNIA");
    return row < r.size() ? r[row] : "?";
  }

  SiblingDb whx_, wkx_, vhx_, ivx_;
  cashdesk::PaymentHandOff handOff_;
};

// Fixes the order of the columns in the expected journal strings below; adding or moving a field
// means rewriting each of them.
constexpr const char* kJournalFields =
    "KASA,DATA,STRONA,NUMER,KWOTA,KWOTA_PLN,WALUTA,KARTA,KARTA_TYP,BANK,BANK_NR,KOMPENS,KOMP_OP,KONTRAHENT,NAZWA_KTR,"
    "SYSTEM,REKORD,SYMBOL,DOKUMENT,Z_DNIA,MAGAZYN,NUM_EWID";

TEST_F(InvoicePayment, EachFormWritesTheDocumentItsPaymentRowAndItsJournalRows) {
  struct Case {
    const char* what;
    std::function<PaymentEntry()> entry;
    const char* doplata;                     // WHX invoice 1 afterwards: DOPLATA|DNIA
    std::vector<std::string> journal;        // the rows added
    std::vector<std::string> payment;        // the WPL_WHX row added: KWOTA,KWOTA_DEW,KIERUNEK,DATA,KONTRAHENT
    size_t vouchers;
  };
  // The cases run on one invoice and one pair of counters, so each depends on those before it. The
  // paid sum goes from 100 through 150, 160, 190, 220, 320 and 325 to 368.22. Receipts take 10, 11
  // and, for the euro desk, 12, because card, transfer and compensation rows carry number 0 and
  // use none up.
  const std::vector<Case> cases = {
      {"cash, a payment date before the document's",
       [&] {
         // A date before the invoice is raised to the invoice's own date in the document and
         // payment row; the journal row keeps the operating day.
         PaymentEntry e = entry("WHX", "FAK", 1, cashdesk::kCash, "50.00");
         e.paymentDate = testsupport::day(2026, 2, 1);
         return e;
       },
       "150.00|2026-03-01",
       {"2|2026-03-14|WN|10|50.00|50.00|PLN|||||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501"},
       {"50.00|50.00|K|2026-03-01|120"},
       1},
      {"a payment date after the operating date",
       [&] {
         // A date past the operating day is brought back to March 14.
         PaymentEntry e = entry("WHX", "FAK", 1, cashdesk::kCash, "10.00");
         e.paymentDate = testsupport::day(2026, 4, 1);
         return e;
       },
       "160.00|2026-03-14",
       {"2|2026-03-14|WN|11|10.00|10.00|PLN|||||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501"},
       {"10.00|10.00|K|2026-03-14|120"},
       1},
      {"a refund in cash beside a card payment",
       [&] { return entry("WHX", "FAK", 1, cashdesk::kCash, "-50.00", "80.00"); },
       "190.00|2026-03-14",
       {"2|2026-03-14|MA|5|50.00|50.00|PLN|||||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501",
        "2|2026-03-14|WN|0|80.00|80.00|PLN|T||||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501"},
       {"30.00|30.00|K|2026-03-14|120"},
       2},
      {"cash typed beside a card payment",
       [&] { return entry("WHX", "FAK", 1, cashdesk::kCard, "10.00", "20.00"); },
       "220.00|2026-03-14",
       {"2|2026-03-14|WN|0|10.00|10.00|PLN|||||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501",
        "2|2026-03-14|WN|0|20.00|20.00|PLN|T|1|||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501"},
       {"30.00|30.00|K|2026-03-14|120"},
       2},
      {"a transfer",
       [&] {
         // March 10 lies between the invoice date and the operating day, so it stands as given.
         // The row goes to desk 0 with no voucher, as money that never passed through the till.
         PaymentEntry e = entry("WHX", "FAK", 1, cashdesk::kTransfer, "100.00");
         e.paymentDate = testsupport::day(2026, 3, 10);
         return e;
       },
       "320.00|2026-03-10",
       {"0|2026-03-10|WN|0|100.00|100.00|PLN|||T|7|||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501"},
       {"100.00|100.00|B|2026-03-10|120"},
       0},
      {"a compensation",
       [&] {
         PaymentEntry e = entry("WHX", "FAK", 1, cashdesk::kCompensation, "5.00");
         // The text is longer than KOMP_OP takes: the row keeps its first 30 characters, up to
         // "nr", and the long number is cut off.
         e.statementText = testsupport::pl("kompensata z fakturą zakupu nr 12345678901234567890");
         return e;
       },
       "325.00|2026-03-14",
       {"0|2026-03-14|WN|0|5.00|5.00|PLN|||||T|kompensata z fakturą zakupu nr|120|Kowalski Jan, Miasto|WHX|1|FV|"
        "000001/26/ABC|2026-03-01|1|501"},
       {"5.00|5.00|I|2026-03-14|120"},
       0},
      {"a euro desk",
       [&] {
         // 10.00 at 4.3215 is 43.215, rounded to 43.22. The document and KWOTA take the converted
         // sum, while KWOTA_DEW and the journal's KWOTA keep the 10.00 that changed hands.
         PaymentEntry e = entry("WHX", "FAK", 1, cashdesk::kCash, "10.00");
         e.deskCurrency = "EUR";
         e.deskRate = *Decimal::parse("4.3215");
         return e;
       },
       "368.22|2026-03-14",
       {"2|2026-03-14|WN|12|10.00|43.22|EUR|||||||120|Kowalski Jan, Miasto|WHX|1|FV|000001/26/ABC|2026-03-01|1|501"},
       {"43.22|10.00|K|2026-03-14|120"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Row and voucher counts are taken before each payment, so the checks below look only at what
    // this case added.
    const size_t before = readBack(table("OPER_KAS"), "KASA").size();
    const size_t paidBefore = readBack(whx_.tablePath("wplaty"), "KWOTA").size();
    const size_t printedBefore = printed_.size();
    ASSERT_TRUE(pay(c.entry()));
    EXPECT_EQ(doplata(whx_, "faktury", 0), c.doplata);
    const auto j = readBack(table("OPER_KAS"), kJournalFields);
    ASSERT_EQ(j.size(), before + c.journal.size());
    for (size_t i = 0; i < c.journal.size(); ++i) EXPECT_EQ(j[before + i], c.journal[i]);
    const auto w = readBack(whx_.tablePath("wplaty"), "KWOTA,KWOTA_DEW,KIERUNEK,DATA,KONTRAHENT");
    // There is one payment row even when cash and card make two journal rows; its sum is their
    // net, such as -50 + 80 = 30.00.
    ASSERT_EQ(w.size(), paidBefore + 1);
    EXPECT_EQ(w[paidBefore], c.payment[0]);
    EXPECT_EQ(printed_.size() - printedBefore, c.vouchers);
  }
  // No record may remain once all registrations are finished.
  EXPECT_TRUE(fs::is_empty(data_ / "rej"));
  // The payment history finds every row by the document's key.
  tables::Table* opk = tables::workAreas().byAlias("OPK");
  ASSERT_TRUE(opk->setOrder(cashdesk::kDocumentTag).isOk());
  // The blanks belong to the key: 501 and warehouse 1 are padded to fixed widths after the system
  // and the invoice date, and a key without the padding wouldn't match.
  ASSERT_TRUE(opk->seekKey("WHX2026.03.01   501 1").isOk());
  EXPECT_TRUE(opk->found());
}

TEST_F(InvoicePayment, TheOtherSystemsNameTheirPayerAndWriteTheirOwnRows) {
  // WKX without a payer: the buyer pays.
  ASSERT_TRUE(pay(entry("WKX", "FAK", 1, cashdesk::kCash, "40.00")));
  // Payer 0 counts as none, so the buyer's code 120 is written.
  EXPECT_EQ(readBack(wkx_.tablePath("wplaty"), "PLATNIK,KWOTA,KASA,KIERUNEK").back(), "120|40.00|2|K");
  // The document text is put together from the WKX row, number 12 padded to six digits, the year
  // and SERWIS 3 in brackets, and not taken from the entry's own text.
  EXPECT_EQ(readBack(table("OPER_KAS"), "KONTRAHENT,NAZWA_KTR,DOKUMENT").back(),
            "120|Kowalski Jan, Miasto|000012/26/(3)");
  // With a payer: the payer's code and name.
  ASSERT_TRUE(pay(entry("WKX", "FAK", 2, cashdesk::kTransfer, "60.00")));
  // Desk 0 and direction B mark the transfer, although the entry names desk 2.
  EXPECT_EQ(readBack(wkx_.tablePath("wplaty"), "PLATNIK,KWOTA,KASA,KIERUNEK").back(), "130|60.00|0|B");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KONTRAHENT,NAZWA_KTR").back(), "130|Flota Sp. zoo");
  // A vehicle-sales purchase: no payment row.
  ASSERT_TRUE(pay(entry("VHX", "ZAK", 1, cashdesk::kCash, "25.00")));
  EXPECT_EQ(doplata(vhx_, "rejestr", 0), "25.00|2026-03-14");
  EXPECT_TRUE(readBack(vhx_.tablePath("wplaty"), "KWOTA").size() <= 1);
  // Paying a purchase moves money out, so the row is on side MA with the first payout number, 4 +
  // 1 = 5.
  EXPECT_EQ(readBack(table("OPER_KAS"), "STRONA,NUMER,SYMBOL,DOKUMENT,TYP_KTR").back(), "MA|5|PZ|FA/77/2026|D");
  // An invoicing-system invoice.
  ASSERT_TRUE(pay(entry("IVX", "FAK", 1, cashdesk::kCash, "12.00")));
  EXPECT_EQ(doplata(ivx_, "faktury", 0), "12.00|2026-03-14");
  // The IVX invoice has no warehouse, hence the 0, and its payment row also records the user.
  EXPECT_EQ(readBack(ivx_.tablePath("wplaty"), "MAGAZYN,KONTRAHENT,TYP_KONTR,KWOTA,USER").back(), "0|120|O|12.00|ADAM");
}

TEST_F(InvoicePayment, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::function<void()> before;
    PaymentEntry e;
    const char* title;
  };
  // The settings made by one case stay for the next, so the third clears has_magazyn again;
  // otherwise it would be refused over the warehouse before reaching the closed table. With "2,3"
  // the title names the first warehouse of the list.
  const std::vector<Case> cases = {
      {"a user of another warehouse", [] { g::setText("has_magazyn", "2,3"); },
       entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"), "Twój magazyn ma numer:  2"},
      {"a user of warehouse 0", [] { g::setText("has_magazyn", "0"); }, entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"),
       "Magazyn ma mieć dwie cyfry"},
      {"the payment table closed",
       [] {
         g::setText("has_magazyn", "");
         tables::workAreas().closeArea(tables::workAreas().areaOf("WPL_WHX"));
       },
       entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"), "Jakiś drobny kłopot..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    // Messages from earlier cases stay in the call list, so the search for the title starts here.
    const size_t from = ui_.calls().size();
    EXPECT_FALSE(pay(c.e));
    EXPECT_EQ(doplata(whx_, "faktury", 0), "100.00|");
    // The journal must be wholly empty: no case in this test is allowed to add a row.
    EXPECT_EQ(readBack(table("OPER_KAS"), "KASA").size(), 0u);
    bool told = false;
    for (size_t i = from; i < ui_.calls().size(); ++i) told |= ui_.calls()[i].title == testsupport::pl(c.title);
    EXPECT_TRUE(told);
  }
}

TEST_F(InvoicePayment, APaymentTableTheProgramCannotKeepIndexedIsRefusedByName) {
  // Opened for reading only, as a table whose tags the engine cannot
  // reproduce is.
  tables::WorkAreas& areas = tables::workAreas();
  // The area number is looked up before closing, since the alias no longer leads to it afterwards
  // and the table has to be reopened in the same place.
  const int area = areas.areaOf("WPL_WHX");
  areas.closeArea(area);
  ASSERT_TRUE(areas.select(area));
  ASSERT_TRUE(areas.use(whx_.tablePath("wplaty").string(), tables::Access::ReadOnly, "WPL_WHX").isOk());
  const size_t from = ui_.calls().size();
  EXPECT_FALSE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00")));
  std::string shown;
  for (size_t i = from; i < ui_.calls().size(); ++i) shown += ui_.calls()[i].text + "\n";
  EXPECT_NE(shown.find("WPL_WHX"), std::string::npos) << shown;
  EXPECT_EQ(doplata(whx_, "faktury", 0), "100.00|");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KASA").size(), 0u);
  // The refusal comes before a voucher number is taken, so the counter still stands at 9 and no
  // gap appears in the numbering.
  EXPECT_EQ(readBack(table("NUM_PAR"), "NUM_KP").front(), "9");
  // The existence check must come first, as asking whether a missing folder is empty throws.
  EXPECT_TRUE(!fs::exists(data_ / "rej") || fs::is_empty(data_ / "rej"));
}

TEST_F(InvoicePayment, ADocumentLockedElsewhereOrWithAPendingRecordIsRefused) {
  QProcess other;
  // The lock has to be held by a second process, so that it is a foreign lock to this one.
  ASSERT_NO_FATAL_FAILURE(holdRowElsewhere(other, whx_.tablePath("faktury"), 1));
  const int saved = tables::autoLockWaitMs();
  // The payment has to give up while the other process still holds the row, so the wait is cut to
  // 150 ms and put back right after.
  tables::setAutoLockWaitMs(150);
  EXPECT_FALSE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00")));
  tables::setAutoLockWaitMs(saved);
  // The newline tells the holding process to let go of the row and end.
  other.write("\n");
  other.closeWriteChannel();
  other.waitForFinished(60000);
  EXPECT_EQ(doplata(whx_, "faktury", 0), "100.00|");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KASA").size(), 0u);

  // A registration of it stopped and left: the next one is refused until
  // the record is finished.
  cashdesk::plan::injectStepFailure(2);
  ui_.answerQuestion(true);   // confirmation
  ui_.answerQuestion(false);  // no retry
  Decimal kw_ro;
  // The answer is still "written" although the payment row is missing: the document already has
  // its 10.00 and the kept record will bring the rest.
  EXPECT_TRUE(cashdesk::registerPayment(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"), handOff_, kw_ro).written);
  EXPECT_EQ(doplata(whx_, "faktury", 0), "110.00|2026-03-14");
  EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA").size(), 0u);
  // The next registration finishes it first, then pays.
  ui_.answerQuestion(true);  // the completed registration's voucher
  ASSERT_TRUE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "5.00")));
  EXPECT_EQ(doplata(whx_, "faktury", 0), "115.00|2026-03-14");
  // The order shows that the old registration was finished first: its 10.00 precedes the new 5.00,
  // and it takes receipt 10 before the new one takes 11.
  EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA"), (std::vector<std::string>{"10.00", "5.00"}));
  EXPECT_EQ(readBack(table("OPER_KAS"), "NUMER,KWOTA"), (std::vector<std::string>{"10|10.00", "11|5.00"}));
}

// ---- several workstations, and a workstation that stops -------------------

// One workstation paying WHX invoice 1 of the shared data folder
// TILL_PAY_DATA (siblings in TILL_PAY_WHX) TILL_PAY_COUNT times, 10.00 in
// cash each, printing "W" for each written payment and "R" for each
// refused one. With TILL_PAY_KILL_AT = n it kills itself right after its
// n-th write of a registration; with TILL_PAY_PAUSE it waits after its
// first appended row (the document written and unlocked) until that file
// exists.
TEST_F(InvoicePayment, Workstation) {
  // Started by an ordinary test run, this body has no shared folder to work on and skips itself;
  // the tests further down launch it as a child process.
  const char* data = std::getenv("TILL_PAY_DATA");
  if (!data) GTEST_SKIP() << "run by the multi-process tests only";
  // The set-up has opened this process's own private tables. They must be closed so that the same
  // areas and aliases can be opened on the shared folder instead.
  tables::workAreas().closeAll();
  framework::closeDatabases();
  for (const schema::AliasDef& a : schema::cashModuleAliases()) {
    tables::workAreas().select(a.area);
    ASSERT_TRUE(framework::open_dbc((fs::path(data) / std::string(schema::kDatabase)).string(),
                                    tableIn(data, a.table).replace_extension().string(), "S", a.alias));
  }
  Folders f;
  f.whx = std::getenv("TILL_PAY_WHX");
  f.pnx = f.whx;
  pointSettingsAt(f);
  ASSERT_TRUE(siblings::open_whx());
  g::setText("sys_dir", std::string(data) + "/");
  // Two minutes, so that workers competing for a row wait their turn instead of being refused by a
  // short lock wait.
  tables::setAutoLockWaitMs(120000);
  const int killAt = std::getenv("TILL_PAY_KILL_AT") ? std::atoi(std::getenv("TILL_PAY_KILL_AT")) : 0;
  const char* pause = std::getenv("TILL_PAY_PAUSE");
  int writes = 0;
  bool paused = false;
  // The observer is told of each write, which makes the n-th one a repeatable place to stop.
  cashdesk::plan::setWriteObserver([&](const std::string& what) {
    // SIGKILL allows no destructor or flush to run, so the files stay just as that write left
    // them. Counting starts at 1, so a killAt of 0 never fires.
    if (++writes == killAt) ::raise(SIGKILL);
    if (pause && what == "append" && !paused) {
      paused = true;
      std::printf("PAUSED\n");
      std::fflush(stdout);
      while (!fs::exists(pause)) ::usleep(20000);
    }
  });
  // The worker reports that it is ready and then blocks on a line from its parent, so the start-up
  // is over before any payment begins.
  std::printf("READY\n");
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return;
  const int count = std::getenv("TILL_PAY_COUNT") ? std::atoi(std::getenv("TILL_PAY_COUNT")) : 1;
  for (int i = 0; i < count; ++i) {
    ui_.answerQuestion(true);
    Decimal kw_ro;
    const bool ok = cashdesk::registerPayment(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"), handOff_, kw_ro).written;
    std::printf(ok ? "W\n" : "R\n");
    // Output to a pipe is buffered, so without the flush the parent would see the result only when
    // the worker ends.
    std::fflush(stdout);
  }
}


// A registration has three steps that can fail here. Each round fails a different one and accepts
// the retry, and every round must end with the same complete set of rows.
TEST_F(InvoicePayment, AFailedWriteAtEachStepIsToldAndTheRetryFinishesIt) {
  for (int failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE(failAt);
    cashdesk::plan::injectStepFailure(failAt);
    // Queued ahead of the confirmation that pay adds; both answers are yes, so it doesn't matter
    // which question uses which.
    ui_.answerQuestion(true);  // try the rest again
    ASSERT_TRUE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00")));
    EXPECT_EQ(doplata(whx_, "faktury", 0), std::to_string(100 + 10 * failAt) + ".00|2026-03-14");
    EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA").size(), static_cast<size_t>(failAt));
    // Receipts run 10, 11, 12 without a gap, so a retry neither takes a second number nor repeats
    // a row.
    EXPECT_EQ(readBack(table("OPER_KAS"), "NUMER").back(), std::to_string(9 + failAt));
    EXPECT_EQ(readBack(table("OPER_KAS"), "NUMER").size(), static_cast<size_t>(failAt));
  }
  EXPECT_TRUE(fs::is_empty(data_ / "rej"));
}

// A kept record is applied only while the document still fits it. Here the document is changed in
// between, and completion has to leave everything alone and say so.
TEST_F(InvoicePayment, ARecordItsDocumentContradictsIsToldAndNotApplied) {
  cashdesk::plan::injectStepFailure(1);
  ui_.answerQuestion(true);   // confirmation
  ui_.answerQuestion(false);  // no retry: the document's write is left
  Decimal kw_ro;
  // Registration counts as written because its record is kept, though not even the document has
  // been changed yet.
  ASSERT_TRUE(cashdesk::registerPayment(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"), handOff_, kw_ro).written);
  EXPECT_EQ(doplata(whx_, "faktury", 0), "100.00|");
  // The sibling program changes the paid amount meanwhile.
  {
    std::unique_ptr<tables::Table> t;
    // Opened directly and not through the work areas, as another program would open the file.
    ASSERT_TRUE(tables::Table::open(whx_.tablePath("faktury").string(), {}, &t).isOk());
    ASSERT_TRUE(t->goTo(1).isOk());
    // 400.00 is neither the 100.00 the registration started from nor the 110.00 it would have
    // left, so its state can't be told from the document.
    ASSERT_TRUE(t->replace("DOPLATA", Value::number(*Decimal::parse("400.00"))).isOk());
    ASSERT_TRUE(t->close().isOk());
  }
  const size_t from = ui_.calls().size();
  const cashdesk::plan::CompletionReport r = cashdesk::plan::completePending(true);
  EXPECT_EQ(r.contradicted, 1);
  bool told = false;
  // The message has to name the field that disagrees.
  for (size_t i = from; i < ui_.calls().size(); ++i) told |= ui_.calls()[i].text.find("DOPLATA") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_EQ(doplata(whx_, "faktury", 0), "400.00|");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KASA").size(), 0u);
  // While it stays, the document cannot be paid again.
  EXPECT_FALSE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00")));
  // The refused payment leaves the other program's sum as it is.
  EXPECT_EQ(doplata(whx_, "faktury", 0), "400.00|");
}

// Starts copies of this same test binary as workstations, each running only the Workstation test,
// and hands them the parent's data folders and their orders through environment variables.
class PayingWorkstations : public InvoicePayment {
 protected:
  // The kill point and the pause file are passed on only when given; the worker takes a missing
  // variable as "don't".
  QProcessEnvironment workerEnv(int count, int killAt = 0, const std::string& pause = "") const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TILL_PAY_DATA", QString::fromStdString(data_.string()));
    env.insert("TILL_PAY_WHX", QString::fromStdString(folders_.whx.string()));
    env.insert("TILL_PAY_COUNT", QString::number(count));
    if (killAt > 0) env.insert("TILL_PAY_KILL_AT", QString::number(killAt));
    if (!pause.empty()) env.insert("TILL_PAY_PAUSE", QString::fromStdString(pause));
    return env;
  }
  static QString program() { return QString::fromUtf8(TILL_BIN_DIR "/test_cashdesk"); }
  static constexpr const char* kFilter = "InvoicePayment.Workstation";
};

TEST_F(PayingWorkstations, TwoPayingOneInvoiceLoseNoSumAndNumberEachCashRowOnce) {
  const auto out = testsupport::runWorkstations(program(), {workerEnv(4), workerEnv(4)}, kFilter);
  int written = 0, refused = 0;
  for (const auto& lines : out)
    for (const QByteArray& l : lines) {
      if (l.trimmed() == "W") ++written;
      if (l.trimmed() == "R") ++refused;
    }
  // Each worker answers once per attempt, 2 x 4 = 8. A refusal is allowed, since one worker may
  // meet the other's unfinished registration, but each attempt must be one or the other.
  EXPECT_EQ(written + refused, 8);
  EXPECT_GE(written, 1);
  char paid[32];
  // The expected sum comes from the payments reported as written: with 6 of them it is 100 + 60 =
  // 160.00, and a lost update would leave less.
  std::snprintf(paid, sizeof paid, "%d.00|2026-03-14", 100 + 10 * written);
  EXPECT_EQ(doplata(whx_, "faktury", 0), paid);
  EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA").size(), static_cast<size_t>(written));
  const auto numbers = readBack(table("OPER_KAS"), "NUMER");
  EXPECT_EQ(numbers.size(), static_cast<size_t>(written));
  // A set drops repeats, so equal sizes mean that no receipt number was given out twice.
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), numbers.size());
  EXPECT_TRUE(fs::is_empty(data_ / "rej"));
}

TEST_F(PayingWorkstations, APaymentWhileAnotherIsPendingIsRefused) {
  // The worker waits until this file appears, which holds its registration half done for as long
  // as the test needs.
  const fs::path go = root_ / "go";
  QProcess worker;
  worker.setProcessEnvironment(workerEnv(1, 0, go.string()));
  worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  worker.start(program(), {"--gtest_filter=" + QString(kFilter)});
  ASSERT_TRUE(worker.waitForStarted(60000));
  // Skips the test framework's own output until a line starts with the wanted word, and gives up
  // when nothing arrives for two minutes.
  auto waitFor = [&](const char* what) {
    for (;;) {
      while (!worker.canReadLine())
        if (!worker.waitForReadyRead(120000)) return false;
      if (worker.readLine().startsWith(what)) return true;
    }
  };
  ASSERT_TRUE(waitFor("READY"));
  worker.write("\n");
  ASSERT_TRUE(waitFor("PAUSED"));
  const size_t from = ui_.calls().size();
  // The document row is already unlocked at this point, so the refusal comes from the pending
  // record and not from a lock.
  EXPECT_FALSE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "5.00")));
  std::string shown;
  for (size_t i = from; i < ui_.calls().size(); ++i) shown += cp1250::toUtf8(ui_.calls()[i].text) + "\n";
  EXPECT_NE(shown.find("niedokończoną rejestrację"), std::string::npos) << shown;
  // The 110.00 is the paused worker's payment alone; the refused 5.00 must not be in it.
  EXPECT_EQ(doplata(whx_, "faktury", 0), "110.00|2026-03-14");
  testsupport::writeAll(go, "");
  ASSERT_TRUE(waitFor("W"));
  worker.closeWriteChannel();
  ASSERT_TRUE(worker.waitForFinished(120000));
  EXPECT_EQ(doplata(whx_, "faktury", 0), "110.00|2026-03-14");
  EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA"), std::vector<std::string>{"10.00"});
  EXPECT_EQ(readBack(table("OPER_KAS"), "NUMER,KWOTA"), std::vector<std::string>{"10|10.00"});
}

// A workstation killed right after each write in turn; the next START of
// the program (a scripted log-in) finishes its registration to the rows of
// an uninterrupted one, on the same day and on the next, whose morning
// counts the finished cash row.
TEST_F(PayingWorkstations, AWorkstationKilledAfterAnyWriteIsFinishedAtTheNextStart) {
  const QString app = QString::fromUtf8(TILL_BIN_DIR "/till_app_testable");
  if (!QFileInfo::exists(app)) GTEST_SKIP() << "built without the testable program";
  // The program's user, version and the desk's morning of today.
  {
    std::unique_ptr<tables::Table> kody;
    ASSERT_TRUE(tables::Table::open(table("KODY").string(), {}, &kody).isOk());
    ASSERT_TRUE(kody->appendBlank().isOk());
    for (const auto& [field, value] : {std::pair{"KOD", "JK"}, std::pair{"IMIE", "Jan"},
                                       std::pair{"NAZWISKO", "Kowalski"}, std::pair{"ACC_MOD", "K,A,D"}})
      ASSERT_TRUE(kody->replace(field, Value::text(value)).isOk()) << field;
    // The table holds the password in its stored form, while the log-in script types it plainly,
    // so the real check at log-in is used.
    ASSERT_TRUE(kody->replace("PASWORD", Value::text(framework::passwordStoredForm("haslo-1"))).isOk());
    ASSERT_TRUE(kody->replace("KASA", Value::number(Decimal::fromInt(2))).isOk());
    ASSERT_TRUE(kody->close().isOk());
  }
  // The desk's morning for March 14 opens with 0.00, which makes the next morning's sum come from
  // the finished payment only.
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {{{"KASA", N(2)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("0.00")}}}));
  testsupport::writeMem(data_ / "VERSION.MEM", {testsupport::textVar("ver_nr", "v.1.44p"),
                                                testsupport::textVar("ver_dat", "2023.03.14")});
  const fs::path start = root_ / "start";
  fs::create_directories(start);
  testsupport::writeMem(start / "TILL_APP.MEM", {testsupport::textVar("sys_dir", data_.string())});
  testsupport::writeAll(root_ / "install.ini", "[owner]\nline_adr1 = Salon\nline_adr2 = Ulica 1\nline_adr3 = Miasto\n");
  // All tables are closed before copying, so the pristine copy is complete and no open handle
  // refers to files that are about to be replaced.
  tables::workAreas().closeAll();
  framework::closeDatabases();
  // The data folder is replaced for each run: nobody stands in it.
  ASSERT_TRUE(box_->enter(root_ / "work"));
  const fs::path pristine = root_ / "pristine";
  fs::create_directories(pristine);
  fs::copy(data_, pristine / "dane", fs::copy_options::recursive);
  fs::copy(folders_.whx, pristine / "whx", fs::copy_options::recursive);
  // Puts the data and sibling folders back to the same starting state, so no run sees rows from an
  // earlier one.
  auto restore = [&] {
    fs::remove_all(data_);
    fs::remove_all(folders_.whx);
    fs::copy(pristine / "dane", data_, fs::copy_options::recursive);
    fs::copy(pristine / "whx", folders_.whx, fs::copy_options::recursive);
  };
  // One workstation's registration; answers whether it was killed.
  auto work = [&](int killAt) {
    QProcess w;
    w.setProcessEnvironment(workerEnv(1, killAt));
    w.setWorkingDirectory(QString::fromStdString(root_.string()));
    w.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    w.start(program(), {"--gtest_filter=" + QString(kFilter)});
    EXPECT_TRUE(w.waitForStarted(60000));
    // The loop only waits for the first line of output. The newline sent next stays in the pipe
    // until the worker reads it, so it may arrive early.
    while (!w.canReadLine() && w.waitForReadyRead(120000)) {
    }
    w.write("\n");
    w.closeWriteChannel();
    EXPECT_TRUE(w.waitForFinished(120000));
    // A process ended by a signal counts as a crash, so true means the kill point was reached and
    // false that the payment ran to its end.
    return w.exitStatus() == QProcess::CrashExit;
  };
  // The program started, logged in, closed; answers its log.
  auto startProgram = [&](const char* clock, const std::string& tag) {
    const fs::path script = root_ / ("script-" + tag), log = root_ / ("log-" + tag);
    // The script plays the user: it picks the program, logs in, answers no to a question and
    // closes the window, so completing the payment is left to the program's start.
    testsupport::writeAll(script, "menu 1 - START - ZORU\nlogin jk haslo-1\nquestion no\nclick bt_end\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TILL_DRIVE_C", QString::fromStdString((root_ / "c").string()));
    env.insert("TILL_INSTALL_FILE", QString::fromStdString((root_ / "install.ini").string()));
    env.insert("TILL_SYSTEM_INSTALL_FILE", QString::fromStdString((root_ / "none" / "install.ini").string()));
    env.insert("TILL_TEST_CLOCK", clock);
    env.insert("TILL_TEST_UI_SCRIPT", QString::fromStdString(script.string()));
    env.insert("TILL_TEST_UI_LOG", QString::fromStdString(log.string()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(start.string()));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(app, {});
    EXPECT_TRUE(p.waitForStarted(60000));
    EXPECT_TRUE(p.waitForFinished(120000));
    return testsupport::readAll(log);
  };
  // Flattens the journal, the payment rows, the document and the receipt counter into one list of
  // texts, so two end states can be compared as a whole.
  auto result = [&] {
    std::vector<std::string> r = readBack(table("OPER_KAS"), "KASA,DATA,STRONA,NUMER,KWOTA,NAZWA_KTR,DOKUMENT,REKORD");
    for (const std::string& w : readBack(whx_.tablePath("wplaty"), "KWOTA,DATA,KIERUNEK,OPIS,KONTRAHENT"))
      r.push_back("wpl " + w);
    r.push_back("doc " + doplata(whx_, "faktury", 0));
    r.push_back("num " + readBack(table("NUM_PAR"), "NUM_KP").front());
    return r;
  };

  restore();
  ASSERT_FALSE(work(0));
  const std::vector<std::string> uninterrupted = result();
  // One journal row, one payment row, the document and the counter. A wrong count here would make
  // all comparisons below meaningless.
  ASSERT_EQ(uninterrupted.size(), 4u);
  int kills = 0;
  // The number of writes isn't fixed in the test: the loop moves the kill point on until a worker
  // finishes unharmed, and 40 is only an upper bound.
  for (int killAt = 1; killAt < 40; ++killAt) {
    SCOPED_TRACE(killAt);
    restore();
    if (!work(killAt)) break;
    ++kills;
    // Whichever write was the last, the record must still be there, since the next start has
    // nothing else to work from.
    EXPECT_FALSE(fs::is_empty(data_ / "rej"));
    // Odd kill points restart on the same day, even ones on the next.
    const bool nextDay = killAt % 2 == 0;
    const std::string log = startProgram(nextDay ? "2026.03.15 08:00:00" : "2026.03.14 11:00:00", std::to_string(killAt));
    EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;
    // The dates are compared too, so a payment finished on March 15 must still be booked on March
    // 14.
    EXPECT_EQ(result(), uninterrupted);
    EXPECT_TRUE(fs::is_empty(data_ / "rej"));
    if (nextDay) {
      const Mornings m = mornings(2);
      const auto next = m.find("2026.03.15");
      ASSERT_NE(next, m.end()) << log;
      // The new morning is the old 0.00 plus the finished 10.00, so the completion has to come
      // before the morning is counted.
      EXPECT_EQ(next->second, "10.00");
    }
  }
  // Guards against the loop ending early and passing with few or no interruptions tried.
  EXPECT_GE(kills, 6);
}

}  // namespace
}  // namespace journaltest
