// The payment of a sibling invoice at the desk: the document's paid amount
// and date, its payment row and the journal rows with their vouchers, for
// every system and payment form, the refusals that write nothing, read back
// from the files by an independent reader.

#include "cashdesk/invoice_payment.h"

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <cstdlib>

#include "cashdesk/journal.h"
#include "cashdesk/registration_plan.h"
#include "framework/database/schema.h"
#include "platform/tables/workareas.h"
#include "siblings/openers.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashdesk::PaymentEntry;
using cashdesk::REJ_WPL;

// Rows of a table as the independent reader sees them: the fields named,
// joined by "|", amounts with two decimals, dates as yyyy-mm-dd.
std::vector<std::string> readBack(const fs::path& dbf, const char* fields) {
  const std::string out = runText(
      "/usr/bin/python3",
      {"-c",
       "import sys,dbfread\n"
       "def f(v):\n"
       "  if v is None: return ''\n"
       "  if isinstance(v,float): return '%.2f' % v\n"
       "  return str(v).strip()\n"
       "for r in dbfread.DBF(sys.argv[1],encoding='cp1250'):\n"
       "  print('|'.join(f(r[n]) for n in sys.argv[2].split(',')))\n",
       QString::fromStdString(dbf.string()), fields});
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < out.size()) {
    const size_t nl = out.find('\n', at);
    rows.push_back(out.substr(at, nl - at));
    at = nl == std::string::npos ? out.size() : nl + 1;
  }
  return rows;
}

class InvoicePayment : public JournalRun {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    if (HasFatalFailure()) return;
    Options reg;
    whx_ = build(Db::Whx, reg);
    wkx_ = build(Db::Wkx);
    vhx_ = build(Db::Vhx);
    ivx_ = build(Db::Ivx);
    ASSERT_TRUE(whx_.add("faktury", std::vector<Row>{invoice(1, 501), invoice(2, 502)})) << whx_.error();
    ASSERT_TRUE(whx_.add("odbiorcy", std::vector<Row>{{{"KOD", N(120)}, {"NAZWA", C("Kowalski Jan")}},
                                                      {{"KOD", N(130)}, {"NAZWA", C("Flota Sp. zoo")}}}))
        << whx_.error();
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
    g::setText("has_magazyn", "");
    g::setInt("std_ikp", 1);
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
    ui_.answerQuestion(true);
    Decimal kw_ro;
    return cashdesk::registerPayment(e, handOff_, kw_ro).written;
  }
  std::string doplata(const SiblingDb& db, const char* table, size_t row) const {
    const auto r = readBack(db.tablePath(table), "DOPLATA,DNIA");
    return row < r.size() ? r[row] : "?";
  }

  SiblingDb whx_, wkx_, vhx_, ivx_;
  cashdesk::PaymentHandOff handOff_;
};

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
  const std::vector<Case> cases = {
      {"cash, a payment date before the document's",
       [&] {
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
    const size_t before = readBack(table("OPER_KAS"), "KASA").size();
    const size_t paidBefore = readBack(whx_.tablePath("wplaty"), "KWOTA").size();
    const size_t printedBefore = printed_.size();
    ASSERT_TRUE(pay(c.entry()));
    EXPECT_EQ(doplata(whx_, "faktury", 0), c.doplata);
    const auto j = readBack(table("OPER_KAS"), kJournalFields);
    ASSERT_EQ(j.size(), before + c.journal.size());
    for (size_t i = 0; i < c.journal.size(); ++i) EXPECT_EQ(j[before + i], c.journal[i]);
    const auto w = readBack(whx_.tablePath("wplaty"), "KWOTA,KWOTA_DEW,KIERUNEK,DATA,KONTRAHENT");
    ASSERT_EQ(w.size(), paidBefore + 1);
    EXPECT_EQ(w[paidBefore], c.payment[0]);
    EXPECT_EQ(printed_.size() - printedBefore, c.vouchers);
  }
  EXPECT_TRUE(fs::is_empty(data_ / "rej"));
  // The payment history finds every row by the document's key.
  tables::Table* opk = tables::workAreas().byAlias("OPK");
  ASSERT_TRUE(opk->setOrder(cashdesk::kDocumentTag).isOk());
  ASSERT_TRUE(opk->seekKey("WHX2026.03.01   501 1").isOk());
  EXPECT_TRUE(opk->found());
}

TEST_F(InvoicePayment, TheOtherSystemsNameTheirPayerAndWriteTheirOwnRows) {
  // WKX without a payer: the buyer pays.
  ASSERT_TRUE(pay(entry("WKX", "FAK", 1, cashdesk::kCash, "40.00")));
  EXPECT_EQ(readBack(wkx_.tablePath("wplaty"), "PLATNIK,KWOTA,KASA,KIERUNEK").back(), "120|40.00|2|K");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KONTRAHENT,NAZWA_KTR,DOKUMENT").back(),
            "120|Kowalski Jan, Miasto|000012/26/(3)");
  // With a payer: the payer's code and name.
  ASSERT_TRUE(pay(entry("WKX", "FAK", 2, cashdesk::kTransfer, "60.00")));
  EXPECT_EQ(readBack(wkx_.tablePath("wplaty"), "PLATNIK,KWOTA,KASA,KIERUNEK").back(), "130|60.00|0|B");
  EXPECT_EQ(readBack(table("OPER_KAS"), "KONTRAHENT,NAZWA_KTR").back(), "130|Flota Sp. zoo");
  // A vehicle-sales purchase: no payment row.
  ASSERT_TRUE(pay(entry("VHX", "ZAK", 1, cashdesk::kCash, "25.00")));
  EXPECT_EQ(doplata(vhx_, "rejestr", 0), "25.00|2026-03-14");
  EXPECT_TRUE(readBack(vhx_.tablePath("wplaty"), "KWOTA").size() <= 1);
  EXPECT_EQ(readBack(table("OPER_KAS"), "STRONA,NUMER,SYMBOL,DOKUMENT,TYP_KTR").back(), "MA|5|PZ|FA/77/2026|D");
  // An invoicing-system invoice.
  ASSERT_TRUE(pay(entry("IVX", "FAK", 1, cashdesk::kCash, "12.00")));
  EXPECT_EQ(doplata(ivx_, "faktury", 0), "12.00|2026-03-14");
  EXPECT_EQ(readBack(ivx_.tablePath("wplaty"), "MAGAZYN,KONTRAHENT,TYP_KONTR,KWOTA,USER").back(), "0|120|O|12.00|ADAM");
}

TEST_F(InvoicePayment, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::function<void()> before;
    PaymentEntry e;
    const char* title;
  };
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
    const size_t from = ui_.calls().size();
    EXPECT_FALSE(pay(c.e));
    EXPECT_EQ(doplata(whx_, "faktury", 0), "100.00|");
    EXPECT_EQ(readBack(table("OPER_KAS"), "KASA").size(), 0u);
    bool told = false;
    for (size_t i = from; i < ui_.calls().size(); ++i) told |= ui_.calls()[i].title == testsupport::pl(c.title);
    EXPECT_TRUE(told);
  }
}

TEST_F(InvoicePayment, ADocumentLockedElsewhereOrWithAPendingRecordIsRefused) {
  QProcess other;
  other.start(QString::fromUtf8(TILL_BIN_DIR "/rowlocker"), {QString::fromStdString(whx_.tablePath("faktury").string()), "1"});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(60000));
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  const int saved = tables::autoLockWaitMs();
  tables::setAutoLockWaitMs(150);
  EXPECT_FALSE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00")));
  tables::setAutoLockWaitMs(saved);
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
  EXPECT_TRUE(cashdesk::registerPayment(entry("WHX", "FAK", 1, cashdesk::kCash, "10.00"), handOff_, kw_ro).written);
  EXPECT_EQ(doplata(whx_, "faktury", 0), "110.00|2026-03-14");
  EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA").size(), 0u);
  // The next registration finishes it first, then pays.
  ui_.answerQuestion(true);  // the completed registration's voucher
  ASSERT_TRUE(pay(entry("WHX", "FAK", 1, cashdesk::kCash, "5.00")));
  EXPECT_EQ(doplata(whx_, "faktury", 0), "115.00|2026-03-14");
  EXPECT_EQ(readBack(whx_.tablePath("wplaty"), "KWOTA"), (std::vector<std::string>{"10.00", "5.00"}));
  EXPECT_EQ(readBack(table("OPER_KAS"), "NUMER,KWOTA"), (std::vector<std::string>{"10|10.00", "11|5.00"}));
}

// ---- several workstations, and a workstation that stops -------------------

// One workstation paying WHX invoice 1 of the shared data folder
// TILL_PAY_DATA (siblings in TILL_PAY_WHX) TILL_PAY_COUNT times, 10.00 in
// cash each, printing "W" for each written payment and "R" for each
// refused one. With TILL_PAY_KILL_AT = n it kills itself right after its
// n-th write of a registration; with TILL_PAY_PAUSE it waits after the
// document's write until that file exists.
TEST_F(InvoicePayment, Workstation) {
  const char* data = std::getenv("TILL_PAY_DATA");
  if (!data) GTEST_SKIP() << "run by the multi-process tests only";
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
  tables::setAutoLockWaitMs(120000);
  const int killAt = std::getenv("TILL_PAY_KILL_AT") ? std::atoi(std::getenv("TILL_PAY_KILL_AT")) : 0;
  const char* pause = std::getenv("TILL_PAY_PAUSE");
  int writes = 0;
  cashdesk::plan::setWriteObserver([&](const std::string& what) {
    if (++writes == killAt) ::raise(SIGKILL);
    if (pause && what == "replace") {
      std::printf("PAUSED\n");
      std::fflush(stdout);
      while (!fs::exists(pause)) ::usleep(20000);
    }
  });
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
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace journaltest
