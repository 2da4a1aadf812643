// Advances taken and refunded at the desk: the advance invoice and its
// correction, the advance record's reference, amounts, split and status,
// the CRM note, the journal rows and the fiscal receipt, on real sibling
// databases read back with python3-dbfread.

#include "cashdesk/advance_registration.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "platform/print/raw_queue.h"
#include "cashdesk/registration_plan.h"
#include "siblings/openers.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashdesk::AdvanceRegistration;
using cashdesk::rej_sprz;

std::string pl(const char* utf8) { return testsupport::pl(utf8); }

// Receipts the link program recorded (one line each).
size_t StandInLines(const fs::path& file) {
  std::ifstream in(file);
  size_t n = 0;
  for (std::string l; std::getline(in, l);) n += !l.empty();
  return n;
}

class AdvanceRun : public JournalRun {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& def : settings::family("FISK")->vars) g::setValue(def.name, def.value);
    g::setDate("akt_day", kToday);
    g::setInt("has_prac", 7);
    g::setText("has_dop", "");
    g::setText("tkb_cent_dop", "");
    g::setInt("std_zal", 1);
    g::setText("std_wsp_num", "T");
    g::setInt("std_ifv", 1);
    g::setInt("std_ikp", 1);
    g::setText("fisk_opc", "N");
    g::setText("fisk_all", "T");
    g::setText("ver_nr", "v.1.44p");
    g::setText("glob_tab", "");
    g::setDate("glob_tad", Date());
    g::setDate("fak_termin", kToday);
    whx_ = build(Db::Whx);
    vhx_ = build(Db::Vhx);
    ASSERT_TRUE(whx_.add("odbiorcy", {Row{{"KOD", N(120)}, {"NAZWA", C("Nowak")}, {"NIP", C("")}},
                                      Row{{"KOD", N(121)}, {"NAZWA", C("Firma")}, {"NIP", C("525-000-11-22")}},
                                      Row{{"KOD", N(900)}, {"NAZWA", C("Centrala")}}}))
        << whx_.error();
    ASSERT_TRUE(vhx_.add("odbiorcy", {Row{{"KOD", N(300)}, {"NAZWISKO", C("Wiśniewski")}, {"IMIE", C("Piotr")},
                                          {"KART_CENT", N(900)}}}))
        << vhx_.error();
    ASSERT_TRUE(vhx_.add("pojazdy", Row{{"POZYCJA", N(55)}, {"KLASA", C("B2")}, {"MARKA", C("Auto")}})) << vhx_.error();
    ASSERT_TRUE(vhx_.add("prac", Row{{"KOD", N(9)}, {"IMIE", C("Ewa")}, {"NAZWISKO", C("Lis")}})) << vhx_.error();
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {Row{{"KASA", N(0)}, {"DOP_FV", C("ZAL")}, {"DOP_FVK", C("KOR")},
                                                {"DOP_FV2", C("ZS")}, {"DOP_FVK2", C("KS")}, {"ADRES", C("Oddział 1")}},
                                            Row{{"KASA", N(1)}}}));
  }
  // A workstation's start on the shared data folder `data` and the shared
  // warehouse database of TILL_ADV_WHX: its tables opened there.
  void enterSharedFolder(const char* data) {
    tables::workAreas().closeAll();
    framework::closeDatabases();
    ASSERT_TRUE(box_->enter(data));
    g::setText("sys_dir", data);
    Folders shared = folders_;
    shared.whx = std::getenv("TILL_ADV_WHX");
    pointSettingsAt(shared);
    ASSERT_TRUE(siblings::open_whx());
    ASSERT_NO_FATAL_FAILURE(openCashModuleOf(data));
  }
  void open() {
    pointSettings();
    ASSERT_TRUE(siblings::open_whx());
    ASSERT_TRUE(siblings::open_vhx());
    openCashModule();
  }
  void whxAdvance(const char* zloty, const char* currency, const char* waluta, const char* status = "BLK",
                  int64_t customer = 120) {
    ASSERT_TRUE(whx_.add("wplaty", Row{{"MAGAZYN", N(1)}, {"NUM_EWID", N(11)}, {"KONTRAHENT", N(customer)},
                                       {"KWOTA", M(zloty)}, {"KWOTA_DEW", M(currency)}, {"WALUTA", C(waluta)},
                                       {"STATUS", C(status)}, {"OPIS", C("Zaliczka na części")}}))
        << whx_.error();
  }
  void vhxAdvance(const char* zloty, const char* status, int64_t invoice = 0) {
    ASSERT_TRUE(vhx_.add("wplaty", Row{{"ODBIORCA", N(300)}, {"POZYCJA", N(55)}, {"KWOTA_ZL", M(zloty)},
                                       {"KWOTA", M(zloty)}, {"WALUTA", C("PLN")}, {"STATUS", C(status)},
                                       {"OPIS", C("Zaliczka")}, {"PRAC_REJ", N(9)}, {"F_ZAL_NR", N(invoice)},
                                       {"F_ZAL_RK", N(26)}, {"F_ZAL_OP", C("ZAL")}, {"F_ZAL_DT", D(2026, 3, 1)},
                                       {"F_ZAL_PROC", N(invoice ? 23 : 0)}}))
        << vhx_.error();
  }
  // A registration of record `rek` with these components at desk 1 in złoty.
  AdvanceRegistration reg(const char* sys, const char* kind, int64_t rek, const char* form, const char* cash,
                          const char* card = "0", const char* third = "0") {
    g::setNumber("fak_gotowka", dec(cash), 12, 2);
    g::setNumber("fak_karta", dec(card), 12, 2);
    g::setNumber("fak_przelew", dec(third), 12, 2);
    AdvanceRegistration a;
    a.dzis = a.dtf = a.dtw = kToday;
    a.ks = 1;
    a.sys = sys;
    a.rodz = kind;
    a.rek = rek;
    a.fp = form;
    a.plt = std::string(sys) == "VHX" ? 300 : 120;
    a.ktr_op = pl("Jan Nowak ");
    a.op1 = pl("Zaliczka na samochód");
    a.op2 = "Auto B2";
    a.is_fak = 1;
    a.wal_akt = "PLN";
    a.krs_akt = dec("1");
    a.wlf = "PLN";
    a.krf = dec("1");
    a.vt0 = dec("23");
    return a;
  }
  // Fields of every row of `dbf`, one line a row, "|" between the fields,
  // as python3-dbfread reads them (UTF-8; a blank number or date as "").
  static std::string py(const fs::path& dbf, const std::string& fields) {
    return runText("/usr/bin/python3",
                   {"-c",
                    "import sys,dbfread\n"
                    "t=dbfread.DBF(sys.argv[1],encoding='cp1250')\n"
                    "for r in t: print('|'.join('' if r[f] is None else str(r[f]) for f in sys.argv[2].split(',')))",
                    QString::fromStdString(dbf.string()), QString::fromStdString(fields)});
  }
  fs::path whxAdvances() const { return whx_.tablePath("wplaty"); }
  fs::path vhxAdvances() const { return vhx_.tablePath("wplaty"); }

  SiblingDb whx_, vhx_;
};

TEST_F(AdvanceRun, AWhxDispositionPaidInPartIsSplitAndInvoiced) {
  ASSERT_NO_FATAL_FAILURE(whxAdvance("1000.00", "1000.00", "PLN"));
  ASSERT_NO_FATAL_FAILURE(whxAdvance("1000.00", "1000.00", "PLN"));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(rej_sprz(reg("WHX", "ZA+", 1, "G", "400.00")));
  EXPECT_EQ(py(table("FAKTURY"), "NUM_EWID,RODZAJ,WARTOSC,NETTO_23,VAT_23,AUTOMAT,FAKTURA,OPIS,ROK,SYSTEM,KARTOTEKA,"
                                 "ODBIORCA,KART_CENT,ZAPLACONO,WART_T,D_NET_23,D_VAT_23,KURS,TAB_NUM,KOREKTA,ADRES"),
            "1|V|400.0|325.2|74.8|T|1|ZAL|26|WHX|C|120|120|400.0|400.0|325.2|74.8|1.0|||Oddział 1\n");
  EXPECT_EQ(py(whxAdvances(), "KWOTA,KWOTA_DEW,STATUS,F_ZAL_NR,F_ZAL_RK,F_ZAL_OP,F_ZAL_NE,F_ZAL_SYS,F_ZAL_VAT,"
                              "F_ZAL_PROC,F_ZAL_VAD,KIERUNEK,TAB_NUM,TAB_DAT"),
            "400.0|400.0|NEW|1|26|ZAL|1|K|74.8|23|74.8|K||\n"
            "1000.0|1000.0|BLK|||||||||||\n"
            "600.0|600.0|BLK|1|26|ZAL|1|K|74.8|23|74.8|K||\n");
  EXPECT_EQ(py(table("OPER_KAS"), "KASA,STRONA,NUMER,KWOTA,SYSTEM,REKORD,SYMBOL,DOKUMENT,Z_DNIA,NAZWA_KTR,USER,OPIS"),
            "1|WN|1|400.0|WHX|1|FV|000001/26/ZAL|2026-03-14|Jan Nowak|ADAM|Zaliczka na części\n");
  EXPECT_EQ(py(whx_.tablePath("odbiorcy"), "KOD,DATA_OPR,SYSTEM_OPR"),
            "120|2026-03-14|KAS\n121||\n900||\n");
  ASSERT_EQ(printed_.size(), 2u);
  EXPECT_EQ(printed_[0].layout, "kpw_dr1");
  EXPECT_EQ(printed_[1].layout, "fak_zal");

  // Overpaid: the copy keeps a negative rest.
  ASSERT_TRUE(rej_sprz(reg("WHX", "ZA+", 2, "G", "1200.00")));
  EXPECT_EQ(py(whxAdvances(), "KWOTA,STATUS,F_ZAL_NR"),
            "400.0|NEW|1\n1200.0|NEW|2\n600.0|BLK|1\n-200.0|BLK|2\n");
}

TEST_F(AdvanceRun, AForeignCurrencyAdvancePaidInPartKeepsItsRestInACopy) {
  ASSERT_NO_FATAL_FAILURE(whxAdvance("4300.00", "1000.00", "EUR"));
  ASSERT_NO_FATAL_FAILURE(open());
  g::setText("glob_tab", "051/A/NBP/2026");
  g::setDate("glob_tad", testsupport::day(2026, 3, 13));
  AdvanceRegistration a = reg("WHX", "ZA+", 1, "G", "500.00");
  a.wal_akt = "EUR";
  a.krs_akt = dec("4.30");
  a.wlf = "EUR";
  a.krf = dec("4.30");
  ASSERT_TRUE(rej_sprz(a));
  EXPECT_EQ(py(whxAdvances(), "KWOTA,KWOTA_DEW,STATUS,KURS,TAB_NUM,TAB_DAT"),
            "2150.0|500.0|NEW|4.3|051/A/NBP/|2026-03-13\n2150.0|500.0|BLK|4.3|051/A/NBP/|2026-03-13\n");
  EXPECT_EQ(py(table("FAKTURY"), "WARTOSC,WART_T,WALUTA,KURS,TAB_NUM,TAB_DAT,D_NET_23,D_VAT_23"),
            "2150.0|500.0|EUR|4.3|051/A/NBP/|2026-03-13|406.5|93.5\n");
  EXPECT_EQ(py(table("OPER_KAS"), "KWOTA,WALUTA,KWOTA_PLN"), "500.0|EUR|2150.0\n");
}

TEST_F(AdvanceRun, AVhxRefundByCessionIsACorrectionWithOneCessionRow) {
  ASSERT_NO_FATAL_FAILURE(vhxAdvance("1000.00", "OLD", 7));
  ASSERT_NO_FATAL_FAILURE(open());
  g::setText("fisk_opc", "T");
  AdvanceRegistration a = reg("VHX", "ZA-", 1, "C", "0", "0", "1000.00");
  a.pds = pl("Zaliczka - zwrot cesja");
  ASSERT_TRUE(rej_sprz(a));
  EXPECT_EQ(py(table("FAKTURY"), "WARTOSC,NETTO_23,VAT_23,KOREKTA,K_FAKTURA,K_ROK,K_OPIS,K_DATA,PD_KOR,OPIS,KURS,"
                                 "STAT_FISK,KARTOTEKA,KART_CENT"),
            "-1000.0|-813.01|-186.99|T|7|26|ZAL|2026-03-01|Zaliczka - zwrot cesja 000007/26/ZAL 2026.03.01|KOR|"
            "||L|900\n");
  EXPECT_EQ(py(vhxAdvances(), "KWOTA_ZL,STATUS,F_ZAL_NR,F_ZAL_OP,F_ZAL_PROC,KART_CENT"), "1000.0|CSJ|1|KOR|23|900\n");
  EXPECT_EQ(py(table("OPER_KAS"), "KASA,STRONA,NUMER,KWOTA,CESJA,KOMP_OP,KART_CENT,DOKUMENT"),
            "0|MA|0|1000.0|T|Zaliczka - zwrot cesja|900|000001/26/KOR\n");
  ASSERT_EQ(printed_.size(), 2u) << "the cession instruction and the invoice, no voucher";
  EXPECT_EQ(printed_[0].layout, "kdp_dr");
  EXPECT_EQ(printed_[1].layout, "fak_zal");
  EXPECT_EQ(py(vhx_.tablePath("crm"), "KONTRAHENT,KTR_OPIS,KONTR_CEN,PRACOWNIK,PRAC_OPIS,KLASA_1,JAK_OUT,ZLECENIE,"
                                      "KAT_OPIS,STATUS,KATEGORIA,PRIORYTET,DOTYCZY,CZAS"),
            "300|Wiśniewski Piotr|900|9|Ewa Lis|B2|3|55|Wpłata zaliczki|OLD|12|3|1|1\n");
  EXPECT_EQ(py(vhx_.tablePath("crm"), "TRESC"),
            "Zwrot (storno) zaliczki w kwocie: 1000.00 zł\r1/26/KOR   2026.03.14\rZaliczka na samochód\rAuto B2\n");
}

TEST_F(AdvanceRun, ACessionRecordRefundedInCashWithoutInvoiceGetsOneNumberedKw) {
  ASSERT_NO_FATAL_FAILURE(vhxAdvance("1000.00", "CSJ", 7));
  ASSERT_NO_FATAL_FAILURE(open());
  AdvanceRegistration a = reg("VHX", "ZA-", 1, "G", "1000.00");
  a.is_fak = 0;
  ASSERT_TRUE(rej_sprz(a));
  EXPECT_EQ(py(table("FAKTURY"), "WARTOSC"), "");
  EXPECT_EQ(py(vhxAdvances(), "STATUS,F_ZAL_NR"), "ZWR|7\n");
  EXPECT_EQ(py(table("OPER_KAS"), "KASA,STRONA,NUMER,KWOTA,SYMBOL,DOKUMENT,Z_DNIA"), "1|MA|1|1000.0|||2026-03-14\n");
  EXPECT_EQ(py(vhx_.tablePath("crm"), "TRESC,JAK_OUT"), "Zwrot (storno) zaliczki w kwocie: 1000.00 zł|5\n");
}

TEST_F(AdvanceRun, TheRateTableSplitsTheGrossAndRefusesRatesWithoutColumns) {
  struct Case {
    const char* gross;
    const char* rate;
    const char* expected;  // NETTO_8,VAT_8,NETTO_23,VAT_23,NETTO_0; "" refused
  } cases[] = {
      {"108.00", "8", "100.0|8.0|||\n"},
      {"123.00", "23", "||100.0|23.0|\n"},
      {"123.00", "0", "||||123.0\n"},
      {"105.00", "5", ""},
      {"119.00", "19", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ASSERT_NO_FATAL_FAILURE(freshDataFolder(std::atoi(c.rate) + 100));
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {Row{{"KASA", N(0)}}}));
    ASSERT_NO_FATAL_FAILURE(whxAdvance(c.gross, c.gross, "PLN"));
    ASSERT_NO_FATAL_FAILURE(open());
    AdvanceRegistration a = reg("WHX", "ZA+", static_cast<int64_t>(tables::workAreas().byAlias("WPL_WHX")->recCount()),
                                "G", c.gross);
    a.vt0 = dec(c.rate);
    const size_t before = ui_.calls().size();
    const std::string advancesBefore = py(whxAdvances(), "STATUS");
    EXPECT_EQ(rej_sprz(a), *c.expected != 0);
    EXPECT_EQ(py(table("FAKTURY"), "NETTO_8,VAT_8,NETTO_23,VAT_23,NETTO_0"), c.expected);
    if (!*c.expected) {
      ASSERT_EQ(ui_.calls().size(), before + 1);
      EXPECT_NE(ui_.calls().back().text.find(std::string("Stawka VAT ") + c.rate + "%"), std::string::npos);
      EXPECT_EQ(py(whxAdvances(), "STATUS"), advancesBefore);
      EXPECT_EQ(py(table("OPER_KAS"), "KWOTA"), "");
      EXPECT_EQ(py(table("NUM_PAR"), "NUM_FV"), "\n") << "no number drawn";
    }
  }
}

TEST_F(AdvanceRun, SeriesAndNumberingRowsFollowTheSettings) {
  ASSERT_NO_FATAL_FAILURE(whxAdvance("100.00", "100.00", "PLN"));
  ASSERT_NO_FATAL_FAILURE(vhxAdvance("100.00", "NEW"));
  ASSERT_NO_FATAL_FAILURE(vhxAdvance("100.00", "OLD", 4));
  ASSERT_NO_FATAL_FAILURE(open());
  g::setInt("std_zal", 0);
  ASSERT_TRUE(rej_sprz(reg("WHX", "ZA+", 1, "G", "100.00")));
  ASSERT_TRUE(rej_sprz(reg("VHX", "ZA+", 1, "G", "100.00")));
  ASSERT_TRUE(rej_sprz(reg("VHX", "ZA-", 2, "G", "100.00")));
  EXPECT_EQ(py(table("NUM_PAR"), "KASA,NUM_FV,NUM_FVK,NUM_FV2,NUM_FVK2"), "0|1||1|1\n1||||\n");
  EXPECT_EQ(py(table("FAKTURY"), "NUM_EWID,OPIS"), "1|ZAL\n2|ZS\n3|KS\n");

  // The desk's own row, created at the first advance of desk 3.
  g::setText("std_wsp_num", "N");
  ASSERT_NO_FATAL_FAILURE(whxAdvance("50.00", "50.00", "PLN"));
  AdvanceRegistration a = reg("WHX", "ZA+", 2, "G", "50.00");
  a.ks = 3;
  ASSERT_TRUE(rej_sprz(a));
  EXPECT_EQ(py(table("NUM_PAR"), "KASA,NUM_FV,NUM_KP"), "0|1|\n1||2\n3|1|1\n");
  EXPECT_EQ(py(table("FAKTURY"), "NUM_EWID,FAKTURA,KASA"), "1|1|1\n2|1|1\n3|1|1\n4|1|3\n");
}

TEST_F(AdvanceRun, AVhxPaymentWithoutInvoiceAndAWrongDateDeclined) {
  ASSERT_NO_FATAL_FAILURE(vhxAdvance("300.00", "NEW"));
  ASSERT_NO_FATAL_FAILURE(open());
  AdvanceRegistration a = reg("VHX", "ZA+", 1, "G", "300.00");
  a.dtf = testsupport::day(2026, 3, 10);
  ui_.answerQuestion(false);
  EXPECT_FALSE(rej_sprz(a));
  EXPECT_EQ(calls(ui::ScriptedUi::Kind::Question).back().title, pl("Czy masz świadomość tego co robisz?"));
  EXPECT_EQ(py(vhxAdvances(), "STATUS"), "NEW\n");
  EXPECT_EQ(py(table("OPER_KAS"), "KWOTA"), "");

  a = reg("VHX", "ZA+", 1, "P", "0", "0", "300.00");
  a.is_fak = 0;
  g::setInt("glob_b_nr", 2);
  g::setInt("glob_b_ne", 17);
  g::setDate("glob_b_dt", testsupport::day(2026, 3, 13));
  ASSERT_TRUE(rej_sprz(a));
  EXPECT_EQ(py(table("FAKTURY"), "WARTOSC"), "");
  EXPECT_EQ(py(vhxAdvances(), "KWOTA_ZL,STATUS,F_ZAL_NR,KIERUNEK"), "300.0|OLD|0|K\n");
  EXPECT_EQ(py(table("OPER_KAS"), "KASA,BANK,BANK_NR,BANK_NE,BANK_DT,SYMBOL,DOKUMENT,Z_DNIA"),
            "0|T|2|17|2026-03-13|||2026-03-14\n");
  EXPECT_EQ(py(vhx_.tablePath("crm"), "TRESC,JAK_OUT"), "Wpłata zaliczki w kwocie: 300.00 zł|3\n");
  EXPECT_TRUE(printed_.empty()) << "a bank line has no voucher";
}

TEST_F(AdvanceRun, AnAdvancePaidElsewhereAfterTheListingIsRefused) {
  ASSERT_NO_FATAL_FAILURE(whxAdvance("100.00", "100.00", "PLN"));
  ASSERT_NO_FATAL_FAILURE(open());
  // The list was made; then another workstation pays the advance.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::unique_ptr<tables::Table> t;
    if (!tables::Table::open(whxAdvances().string(), {}, &t).isOk()) ::_exit(1);
    if (!t->goTo(1).isOk() || !t->replace("STATUS", Value::text("NEW")).isOk()) ::_exit(2);
    ::_exit(t->close().isOk() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_FALSE(rej_sprz(reg("WHX", "ZA+", 1, "G", "100.00")));
  EXPECT_EQ(ui_.calls().back().title, "Nic z tego...");
  EXPECT_EQ(py(table("FAKTURY"), "WARTOSC"), "");
  EXPECT_EQ(py(table("OPER_KAS"), "KWOTA"), "");
  EXPECT_EQ(py(table("NUM_PAR"), "NUM_FV,NUM_KP"), "|\n|\n");
  EXPECT_EQ(py(whxAdvances(), "STATUS,F_ZAL_NR"), "NEW|\n");
}

// ---- several workstations at once ----

// One workstation: opens the cash module's tables of TILL_ADV_DATA and the
// warehouse database of TILL_ADV_WHX, waits for a line,
// then registers the payment of the WHX advances TILL_ADV_FIRST,
// TILL_ADV_FIRST + 2, ... (TILL_ADV_COUNT of them), printing "W" or "F"
// for each.
TEST_F(AdvanceRun, Workstation) {
  const char* data = std::getenv("TILL_ADV_DATA");
  if (!data) GTEST_SKIP() << "run by the multi-process tests only";
  ASSERT_NO_FATAL_FAILURE(enterSharedFolder(data));
  tables::setAutoLockWaitMs(120000);
  std::printf("READY\n");
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return;
  const int first = std::atoi(std::getenv("TILL_ADV_FIRST"));
  const int count = std::atoi(std::getenv("TILL_ADV_COUNT"));
  for (int i = 0; i < count; ++i) {
    const bool ok = rej_sprz(reg("WHX", "ZA+", first + 2 * i, "G", "10.00"));
    std::printf(ok ? "W\n" : "F\n");
  }
  std::fflush(stdout);
}

class TwoAdvanceWorkstations : public AdvanceRun, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoAdvanceWorkstations, AtOnceGetDistinctRegisterAndInvoiceNumbers) {
  if (!GetParam()) {
    ASSERT_NO_FATAL_FAILURE(dropIndexOf("FAKTURY"));
  }
  constexpr int kEach = 6;
  for (int i = 0; i < 2 * kEach; ++i) ASSERT_NO_FATAL_FAILURE(whxAdvance("10.00", "10.00", "PLN"));
  std::vector<QProcessEnvironment> envs;
  for (int w = 0; w < 2; ++w) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_ADV_DATA", QString::fromStdString(data_.string()));
    env.insert("TILL_ADV_WHX", QString::fromStdString(whx_.folder().string()));
    env.insert("TILL_ADV_FIRST", QString::number(w + 1));
    env.insert("TILL_ADV_COUNT", QString::number(kEach));
    envs.push_back(env);
  }
  int written = 0;
  for (const QList<QByteArray>& lines : testsupport::runWorkstations(QString::fromUtf8(TILL_BIN_DIR "/test_cashdesk"),
                                                                     envs, "AdvanceRun.Workstation"))
    for (const QByteArray& l : lines) written += l == "W";
  EXPECT_EQ(written, 2 * kEach);
  // Every register number, invoice number and KP number once, from 1 on;
  // each advance record names its own invoice.
  EXPECT_EQ(runText("/usr/bin/python3",
                    {"-c",
                     "import sys,dbfread\n"
                     "f=list(dbfread.DBF(sys.argv[1]))\n"
                     "k=list(dbfread.DBF(sys.argv[2]))\n"
                     "w=list(dbfread.DBF(sys.argv[3]))\n"
                     "print(len(f), sorted(r['NUM_EWID'] for r in f)==list(range(1,len(f)+1)),"
                     " sorted(r['FAKTURA'] for r in f)==list(range(1,len(f)+1)),"
                     " sorted(r['NUMER'] for r in k)==list(range(1,len(k)+1)),"
                     " sorted(r['F_ZAL_NE'] for r in w)==list(range(1,len(w)+1)), {r['STATUS'] for r in w})",
                     QString::fromStdString(table("FAKTURY").string()),
                     QString::fromStdString(table("OPER_KAS").string()),
                     QString::fromStdString(whxAdvances().string())}),
            "12 True True True True {'NEW'}\n");
}

INSTANTIATE_TEST_SUITE_P(Advances, TwoAdvanceWorkstations, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Indexed" : "WithoutIndex"; });

// ---- a registration stopped midway ----

// A workstation for the crash test: the cash module's tables of
// TILL_ADV_DATA and the warehouse database of TILL_ADV_WHX, an HD printer
// whose link program records each receipt in TILL_ADV_RECEIPTS (and, with
// TILL_ADV_KILL_IN_LINK, kills this process while it runs); it registers
// 400.00 against advance 1 and is killed right after plan write
// TILL_ADV_KILL (0: never).
TEST_F(AdvanceRun, CrashWorkstation) {
  const char* data = std::getenv("TILL_ADV_DATA");
  if (!data) GTEST_SKIP() << "run by the crash test only";
  ASSERT_NO_FATAL_FAILURE(enterSharedFolder(data));
  g::setText("fisk_opc", "HD");
  g::setText("has_folder", "c:\\baza\\");
  fs::create_directories(root_ / "c" / "baza");
  const fs::path exe = root_ / "c" / "pelnor" / "exe";
  fs::create_directories(exe);
  {
    std::ofstream link(exe / "fisk_lnk", std::ios::binary | std::ios::trunc);
    link << "#!/bin/sh\neval \"last=\\${$#}\"\n"
         << "{ cat \"$last\"; echo; } >> '" << std::getenv("TILL_ADV_RECEIPTS") << "'\n"
         << (std::getenv("TILL_ADV_KILL_IN_LINK") ? "kill -9 $PPID\n" : "")
         << "printf 'GOTOWE 0001' > \"$last\"\n";
  }
  fs::permissions(exe / "fisk_lnk", fs::perms::owner_all);
  const int killAt = std::atoi(std::getenv("TILL_ADV_KILL"));
  int writes = 0;
  cashdesk::plan::setWriteObserver([&](const std::string&) {
    if (++writes == killAt) std::raise(SIGKILL);
  });
  EXPECT_TRUE(rej_sprz(reg("WHX", "ZA+", 1, "G", "400.00")));
  cashdesk::plan::setWriteObserver({});
  std::printf("WRITES %d\n", writes);
}

TEST_F(AdvanceRun, ARegistrationKilledAtAnyStepIsCompletedAtTheNextStartWithoutASecondReceipt) {
  const fs::path receipts = root_ / "receipts.txt";
  int uninterrupted = -1;
  // Kill points 1.. stop the run after that write; the last lets it finish.
  // Case 0 kills the workstation while its link program runs.
  for (int kill = 0; uninterrupted < 0 || kill <= uninterrupted; ++kill) {
    SCOPED_TRACE(kill == 0 ? std::string("killed in the link program") : "killed at write " + std::to_string(kill));
    ASSERT_LT(kill, 30) << "the uninterrupted run never came";
    ASSERT_NO_FATAL_FAILURE(freshDataFolder(kill));
    ASSERT_NO_FATAL_FAILURE(rows("NUM_PAR", {Row{{"KASA", N(0)}, {"DOP_FV", C("ZAL")}}, Row{{"KASA", N(1)}}}));
    SiblingDb whx;
    ASSERT_TRUE(SiblingDb::create(root_ / ("whx" + std::to_string(kill)), Db::Whx, {}, &whx)) << whx.error();
    ASSERT_TRUE(whx.add("odbiorcy", Row{{"KOD", N(120)}, {"NAZWA", C("Nowak")}})) << whx.error();
    ASSERT_TRUE(whx.add("wplaty", Row{{"MAGAZYN", N(1)}, {"NUM_EWID", N(11)}, {"KONTRAHENT", N(120)},
                                      {"KWOTA", M("1000.00")}, {"KWOTA_DEW", M("1000.00")}, {"WALUTA", C("PLN")},
                                      {"STATUS", C("BLK")}, {"OPIS", C("Zaliczka")}}))
        << whx.error();
    fs::remove(receipts);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_ADV_DATA", QString::fromStdString(data_.string()));
    env.insert("TILL_ADV_WHX", QString::fromStdString(whx.folder().string()));
    env.insert("TILL_ADV_RECEIPTS", QString::fromStdString(receipts.string()));
    env.insert("TILL_ADV_KILL", QString::number(kill));
    if (kill == 0) env.insert("TILL_ADV_KILL_IN_LINK", "1");
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(TILL_BIN_DIR "/test_cashdesk"), {"--gtest_filter=AdvanceRun.CrashWorkstation"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const bool finished = p.exitStatus() == QProcess::NormalExit;
    if (finished) {
      ASSERT_NE(kill, 0);
      const std::string out = p.readAllStandardOutput().toStdString();
      const size_t at = out.find("WRITES ");
      ASSERT_NE(at, std::string::npos) << out;
      uninterrupted = std::atoi(out.c_str() + at + 7);
      EXPECT_EQ(p.exitCode(), 0) << out;
    }

    // The next start: the tables opened, the record completed.
    const int sentBefore = static_cast<int>(StandInLines(receipts));
    tables::workAreas().closeAll();
    framework::closeDatabases();
    Folders shared = folders_;
    shared.whx = whx.folder();
    pointSettingsAt(shared);
    ASSERT_TRUE(siblings::open_whx());
    openCashModule();
    const size_t callsBefore = ui_.calls().size();
    if (!finished) ui_.answerQuestion(false);  // the prints of the completed registration
    const cashdesk::plan::CompletionReport done = cashdesk::plan::completePending(true);
    EXPECT_EQ(done.completed, finished ? 0 : 1);
    EXPECT_EQ(done.contradicted, 0);
    EXPECT_TRUE(!fs::exists(data_ / "rej") || fs::is_empty(data_ / "rej") ||
                std::none_of(fs::directory_iterator(data_ / "rej"), fs::directory_iterator(),
                             [](const auto& e) { return e.path().extension() == ".rej"; }));

    // Exactly the rows of an uninterrupted run.
    EXPECT_EQ(py(table("FAKTURY"), "NUM_EWID,FAKTURA,WARTOSC,NETTO_23,VAT_23"), "1|1|400.0|325.2|74.8\n");
    EXPECT_EQ(py(whx.tablePath("wplaty"), "KWOTA,STATUS,F_ZAL_NR"), "400.0|NEW|1\n600.0|BLK|1\n");
    EXPECT_EQ(py(table("OPER_KAS"), "NUMER,KWOTA,STRONA,DOKUMENT"), "1|400.0|WN|000001/26/ZAL\n");
    EXPECT_EQ(py(table("NUM_PAR"), "KASA,NUM_FV,NUM_KP"), "0|1|\n1||1\n");
    // At most the one receipt, none sent by the completion; one not
    // reported printed is named.
    const int sent = static_cast<int>(StandInLines(receipts));
    EXPECT_LE(sent, 1);
    EXPECT_EQ(sent, sentBefore) << "the completion sent nothing";
    const std::string stat = py(table("FAKTURY"), "STAT_FISK");
    if (stat == "F\n") {
      EXPECT_EQ(sent, 1);
    } else {
      EXPECT_EQ(stat, "\n");
      bool named = false;
      for (size_t i = callsBefore; i < ui_.calls().size(); ++i)
        named = named || ui_.calls()[i].text.find(pl("Paragon fiskalny do faktury zaliczkowej 000001/26/ZAL")) !=
                             std::string::npos;
      EXPECT_TRUE(named) << "the receipt not reported printed is named at the start";
    }
    if (kill == 0) {
      EXPECT_EQ(sent, 1) << "the link program ran once";
      EXPECT_EQ(stat, "\n");
    }
  }
  EXPECT_GT(uninterrupted, 4);
}

// ---- fiscal receipts -------------------------------------------------------

class AdvanceReceipts : public AdvanceRun {
 protected:
  void SetUp() override {
    AdvanceRun::SetUp();
    if (HasFatalFailure()) return;
    queue_ = root_ / "fiskalna.bin";
    print::QueueMap map;
    ASSERT_TRUE(map.add("\\\\kasa\\fiskalna", "file:" + queue_.string()));
    print::QueueMap::setCurrent(map);
    g::setText("fisk_d_name", "\\\\kasa\\fiskalna");
    g::setText("has_imie", "Adam");
    g::setText("has_nazwisko", "Kasjer");
    g::setText("pd_tppl", "N");
    g::setText("has_folder", "c:\\baza\\");
    fs::create_directories(root_ / "c" / "baza");
    linkFolder_ = root_ / "c" / "pelnor" / "exe";
    fs::create_directories(linkFolder_);
  }
  void TearDown() override {
    print::QueueMap::setCurrent(print::QueueMap());
    AdvanceRun::TearDown();
  }
  // A link program that answers `reply` ("" for none) and records that it ran.
  void link(const std::string& reply) {
    const fs::path p = linkFolder_ / "fisk_lnk";
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\neval \"last=\\${$#}\"\ncp \"$last\" '" << (root_ / "seen.txt").string() << "'\n";
    if (!reply.empty()) out << "printf '" << reply << "' > \"$last\"\n";
    out.close();
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string sent() const { return fs::exists(queue_) ? testsupport::readAll(queue_) : std::string(); }
  std::string seen() const {
    return fs::exists(root_ / "seen.txt") ? testsupport::readAll(root_ / "seen.txt") : std::string();
  }
  fs::path queue_, linkFolder_;
};

TEST_F(AdvanceReceipts, TheGateDecidesWhichInvoicesGetAReceipt) {
  struct Case {
    const char* fiskAll;
    int64_t customer;
    bool receipt;
  } cases[] = {
      {"N", 121, false},  // a buyer with a NIP
      {"N", 120, true},
      {"T", 121, true},
      {"0", 120, false},
  };
  int rek = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fiskAll) + " " + std::to_string(c.customer));
    ASSERT_NO_FATAL_FAILURE(whxAdvance("123.00", "123.00", "PLN", "BLK", c.customer));
  }
  ASSERT_NO_FATAL_FAILURE(open());
  g::setText("fisk_opc", "T");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fiskAll) + " " + std::to_string(c.customer));
    g::setText("fisk_all", c.fiskAll);
    fs::remove(queue_);
    ASSERT_TRUE(rej_sprz(reg("WHX", "ZA+", ++rek, "G", "123.00")));
    EXPECT_EQ(!sent().empty(), c.receipt);
    if (c.receipt) {
      EXPECT_NE(sent().find("Faktura zaliczkowa: WHX 0000"), std::string::npos) << sent();
    }
  }
  EXPECT_EQ(py(table("FAKTURY"), "FAKTURA,STAT_FISK"), "1|\n2|F\n3|F\n4|\n");

  // A queue that does not exist: nothing sent, no mark, the invoice named.
  ASSERT_NO_FATAL_FAILURE(whxAdvance("50.00", "50.00", "PLN"));
  g::setText("fisk_all", "T");
  g::setText("fisk_d_name", "\\\\nikt\\nigdzie");
  ASSERT_TRUE(rej_sprz(reg("WHX", "ZA+", 5, "G", "50.00")));
  EXPECT_EQ(py(table("FAKTURY"), "FAKTURA,STAT_FISK"), "1|\n2|F\n3|F\n4|\n5|\n");
  EXPECT_NE(messages().back().text.find("000005/26/ZAL"), std::string::npos) << messages().back().text;
}

TEST_F(AdvanceReceipts, AnHdReceiptIsMarkedOnlyWhenConfirmed) {
  struct Case {
    const char* reply;
    const char* form;
    const char* stat;
  } cases[] = {{"GOTOWE 0001", "T", "F"}, {"BLAD 12", "G", ""}, {"", "G", ""}};
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(whxAdvance("246.00", "246.00", "PLN"));
  ASSERT_NO_FATAL_FAILURE(open());
  g::setText("fisk_opc", "HD");
  int rek = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    link(c.reply);
    const std::string form = c.form;
    ASSERT_TRUE(rej_sprz(form == "T" ? reg("WHX", "ZA+", ++rek, "T", "0", "246.00")
                                     : reg("WHX", "ZA+", ++rek, "G", "246.00")));
    const std::string s = seen();
    EXPECT_NE(s.find("@OPSFaktura zaliczkowa: WHX 00000"), std::string::npos) << s;
    EXPECT_NE(s.find(std::string("@FRM") + (form == "T" ? "2" : "0")), std::string::npos) << s;
    EXPECT_NE(s.find("@UW1FV 00000"), std::string::npos) << s;
    EXPECT_NE(s.find("@UW2TILL_AP v.1.44p"), std::string::npos) << s;
  }
  EXPECT_EQ(py(table("FAKTURY"), "FAKTURA,STAT_FISK"), "1|F\n2|\n3|\n");
}

TEST_F(AdvanceReceipts, ARefundCorrectionNeverPrintsAReceipt) {
  ASSERT_NO_FATAL_FAILURE(whxAdvance("100.00", "100.00", "PLN", "NEW"));
  ASSERT_NO_FATAL_FAILURE(open());
  g::setText("fisk_opc", "T");
  ASSERT_TRUE(rej_sprz(reg("WHX", "ZA-", 1, "G", "100.00")));
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(py(table("FAKTURY"), "WARTOSC,STAT_FISK,KOREKTA"), "-100.0||T\n");
  EXPECT_EQ(py(whxAdvances(), "STATUS"), "ZWR\n");
}

}  // namespace
}  // namespace journaltest
