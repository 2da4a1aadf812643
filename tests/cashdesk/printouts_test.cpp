// The cash desk's printouts: which voucher layout and copy count a
// workstation gets, what the voucher and the cash report are given, and
// what comes out on paper (PDF read back with pdftotext).

#include "cashdesk/printouts.h"

#include "cashdesk/journal_writer.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashdesk::drk_kpw;
using cashdesk::drk_rap_kas;

class Printouts : public JournalRun {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    // A failed ASSERT in the base SetUp only returns from that method, so the check here stops
    // this one from going on with a half-built fixture.
    if (HasFatalFailure()) return;
    // The starting point for the tests is two copies and no time of registration on the voucher.
    // Tests about either one override it.
    g::setInt("std_ikp", 2);
    g::setText("std_ktm", "N");
  }
  // One operation row of desk 3, current in OPK.
  void voucherRow(const Row& extra = {}) {
    Row r{{"KASA", N(3)},        {"DATA", D(2026, 3, 14)}, {"KWOTA", M("150.00")}, {"STRONA", C("MA")},
          {"NUMER", N(42)},      {"TYP_KTR", C("P")},      {"KONTRAHENT", N(45)},  {"SYSTEM", C("KAS")},
          {"NAZWA_KTR", C("Jan Kowalski")}, {"OPIS", C("zwrot zaliczki")}, {"TIME_REJ", T(2026, 3, 14, 9, 5, 7)}};
    // A column given in extra replaces the default of the same name, and a new one is appended, so
    // no column occurs twice in the row.
    for (const auto& [k, v] : extra) {
      auto i = std::find_if(r.begin(), r.end(), [&](const auto& p) { return p.first == k; });
      if (i != r.end()) i->second = v;
      else r.emplace_back(k, v);
    }
    ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {r}));
    openCashModule();
    tables::workAreas().selectAlias("OPK");
    // The voucher is printed from the current row of the selected area, so OPK is selected and
    // moved to the row just written.
    ASSERT_TRUE(tables::workAreas().current()->goBottom().isOk());
  }
  // The number is carried by the file name, k1.mem to k3.mem; the content is the same for each.
  void marker(int n) { testsupport::writeAll(root_ / "c" / ("k" + std::to_string(n) + ".mem"), "x"); }
};

TEST_F(Printouts, TheCopyCountChoosesTheVoucherLayout) {
  struct Case {
    int std_ikp;
    int marker;  // 0: none
    const char* layout;
    int copies;
  };
  // Two copies use "kpw_dri", one uses "kpw_dr1", and the larger counts, 3 and 5, share "kpw_dr".
  // A marker file outranks std_ikp: with 2 set and k1.mem present, one copy is printed.
  for (const Case& c : std::vector<Case>{{2, 0, "kpw_dri", 2}, {2, 1, "kpw_dr1", 1}, {1, 3, "kpw_dr", 3},
                                        {5, 0, "kpw_dr", 5}}) {
    SCOPED_TRACE(c.layout + std::string(" ") + std::to_string(c.copies));
    // A marker left by the previous case would decide the count again, so all three are removed
    // first. Removing a file that is not there is no error.
    for (int n = 1; n <= 3; ++n) fs::remove(root_ / "c" / ("k" + std::to_string(n) + ".mem"));
    if (c.marker) marker(c.marker);
    g::setInt("std_ikp", c.std_ikp);
    // The row is written and the tables are opened on the first pass only; later passes print the
    // same row with another count.
    if (tables::workAreas().byAlias("OPK") == nullptr) {
      ASSERT_NO_FATAL_FAILURE(voucherRow());
    }
    tables::workAreas().selectAlias("OPK");
    printed_.clear();
    ASSERT_TRUE(drk_kpw());
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].layout, c.layout);
    EXPECT_EQ(printed_[0].value("k_kopie").asNumber(), Decimal::fromInt(c.copies));
    EXPECT_EQ(g::integer("std_ikp"), c.copies) << "the marker sets the count in memory";
    const std::string text = pdfText(1);
    EXPECT_NE(text.find("KW - Dowód wypłaty"), std::string::npos) << text;
    EXPECT_NE(text.find("ORYGINAŁ"), std::string::npos);
    // The original counts as one of the copies, so the copy numbers end one below the count: 2
    // gives "ORYGINAŁ" and "KOPIA 1", but no "KOPIA 2".
    EXPECT_EQ(text.find("KOPIA " + std::to_string(c.copies)), std::string::npos);
    if (c.copies > 1) {
      EXPECT_NE(text.find("KOPIA " + std::to_string(c.copies - 1)), std::string::npos);
    }
    EXPECT_NE(text.find("Nr 42"), std::string::npos);
    EXPECT_NE(text.find("150.00 PLN"), std::string::npos);
    EXPECT_NE(text.find("Słownie: PLN stopięćdziesiąt"), std::string::npos) << "the amount in words";
    EXPECT_NE(text.find("Auto Serwis Sp. z o.o."), std::string::npos) << "the seller";
    printed_.clear();
  }
  EXPECT_FALSE(fs::exists(data_ / "STD.MEM")) << "the marker's count is not saved";
}

TEST_F(Printouts, TheVoucherNamesItsCounterpartyBranchAndMoment) {
  struct Case {
    Row row;
    const char* nr_ktr;
    const char* k_odz;
    const char* ktm;
    const char* k_tm;
    const char* akt_wal;
  };
  // A desk's currency is read from the global with its number: desk 3 gives USD and desk 17 gives
  // CHF. Desk 0 has no global of its own and takes that of desk 1, EUR.
  g::setText("kas_1", "EUR");
  g::setText("kas_3", "USD");
  g::setText("kas_17", "CHF");
  const std::vector<Case> cases = {
      {{{"TYP_KTR", C("O")}, {"KONTRAHENT", N(123)}, {"SYSTEM", C("VHX")}}, "[O-123/L-VHX]", "", "N", "", "USD"},
      {{{"ODDZIAL", N(2)}}, "[P-45/C-KAS]", "(2)", "T", "2026.03.14 09:05:07", "USD"},
      {{{"KASA", N(17)}}, "[P-45/C-KAS]", "", "N", "", "CHF"},
      {{{"KASA", N(0)}}, "[P-45/C-KAS]", "", "N", "", "EUR"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].nr_ktr);
    // The tables are still open from the previous case. They are closed so that voucherRow can
    // write OPER_KAS anew and open it with this case's row.
    tables::workAreas().closeAll();
    framework::closeDatabases();
    ASSERT_NO_FATAL_FAILURE(voucherRow(cases[i].row));
    g::setText("std_ktm", cases[i].ktm);
    printed_.clear();
    ASSERT_TRUE(drk_kpw());
    ASSERT_EQ(printed_.size(), 1u);
    const cashdesk::Printout& p = printed_[0];
    EXPECT_EQ(p.value("nr_ktr").asText(), cases[i].nr_ktr);
    EXPECT_EQ(p.value("k_odz").asText(), cases[i].k_odz);
    EXPECT_EQ(p.value("k_tm").asText(), cases[i].k_tm);
    EXPECT_EQ(p.value("akt_wal").asText(), cases[i].akt_wal);
    // The voucher number is right-aligned in ten characters between the angle brackets.
    EXPECT_EQ(p.value("num").asText(), ">        42<");
    // The side "MA" of the row makes it a pay-out voucher, "KW".
    EXPECT_EQ(p.value("kpkw").asText(), "KW");
    EXPECT_NE(pdfText(1).find(cases[i].nr_ktr), std::string::npos);
  }
}

TEST_F(Printouts, TheCessionInstructionQuotesTheCorrectingInvoice) {
  // The document number and the description end in blanks on purpose: both must be trimmed before
  // they go into the sentence, or the text would have gaps.
  ASSERT_NO_FATAL_FAILURE(voucherRow({{"KASA", N(0)}, {"CESJA", C("T")}, {"SYMBOL", C("FK")},
                                      {"DOKUMENT", C("12/2026  ")}, {"Z_DNIA", D(2026, 3, 10)}, {"OPIS", C("zaliczki  ")}}));
  ASSERT_TRUE(cashdesk::drk_csj());
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].layout, "kdp_dr");
  EXPECT_EQ(cp1250::toUtf8(printed_[0].value("k_opis").asText()),
            "Proszę o przekazanie środków z tytułu: zaliczki na rzecz firmy leasingowej zgodnie z umową.\r"
            "Faktura korygująca: FK/12/2026  z dnia: 2026.03.10");
  // The date printed is that of the correcting invoice, 10 March, not the operation's own date, 14
  // March.
  EXPECT_EQ(printed_[0].value("k_data").asDate(), testsupport::day(2026, 3, 10));
  EXPECT_EQ(printed_[0].value("k_kopie").asNumber(), Decimal::fromInt(2));
  EXPECT_NE(pdfText(1).find("leasingowej zgodnie z umową"), std::string::npos);
}

// The journal rows of one day of desk 2 and the morning balance.
class CashReport : public Printouts {
 protected:
  // Writes the opening balances and the given operations, then adds two rows that a report on desk
  // 2 for 13 March must leave out: one of desk 3 on the same day and one of desk 2 on the next
  // day.
  void day(const std::vector<Row>& ops) {
    ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {{{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("500.00")}},
                                              {{"KASA", N(3)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("900.00")}}}));
    std::vector<Row> all;
    for (const Row& o : ops) {
      Row r{{"KASA", N(2)}, {"DATA", D(2026, 3, 13)}, {"TYP_KTR", C("O")}, {"NAZWA_KTR", C("Klient")}};
      // The given columns are appended to the defaults without replacing them, unlike in
      // voucherRow, so an operation must not repeat KASA, DATA, TYP_KTR or NAZWA_KTR.
      r.insert(r.end(), o.begin(), o.end());
      all.push_back(r);
    }
    all.push_back({{"KASA", N(3)}, {"DATA", D(2026, 3, 13)}, {"KWOTA", M("7.00")}, {"STRONA", C("WN")}});
    all.push_back({{"KASA", N(2)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("9.00")}, {"STRONA", C("WN")}});
    ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", all));
    openCashModule();
  }
};

TEST_F(CashReport, CashAndCardAreCountedApartAndOtherRowsOnlyListed) {
  const std::vector<Row> base = {{{"KWOTA", M("100.00")}, {"STRONA", C("WN")}, {"NUMER", N(1)}},
                                 {{"KWOTA", M("200.00")}, {"STRONA", C("WN")}, {"NUMER", N(2)}},
                                 {{"KWOTA", M("100.00")}, {"STRONA", C("WN")}, {"KARTA", C("T")}},
                                 {{"KWOTA", M("50.00")}, {"STRONA", C("MA")}, {"NUMER", N(1)}}};
  std::vector<Row> withCompensation = base;
  // A compensation and an advance settlement move no cash. The totals stay as in the first case
  // and just the number of listed rows goes from 4 to 6.
  withCompensation.push_back({{"KWOTA", M("40.00")}, {"STRONA", C("MA")}, {"KOMPENS", C("T")}});
  withCompensation.push_back({{"KWOTA", M("30.00")}, {"STRONA", C("WN")}, {"ROZ_ZAL", C("T")}});
  struct Case {
    const char* what;
    std::vector<Row> ops;
    int lp;
  };
  int run = 0;
  for (const Case& c : std::vector<Case>{{"cash and card", base, 4}, {"with rows of no cash", withCompensation, 6}}) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own data folder, so the rows of the first cannot be counted in the
    // second.
    ASSERT_NO_FATAL_FAILURE(freshDataFolder(++run));
    ASSERT_NO_FATAL_FAILURE(day(c.ops));
    printed_.clear();
    ASSERT_TRUE(drk_rap_kas(2, testsupport::day(2026, 3, 13), testsupport::day(2026, 3, 13), 1));
    ASSERT_EQ(printed_.size(), 1u);
    const cashdesk::Printout& p = printed_[0];
    EXPECT_EQ(p.layout, "kas_dr");
    EXPECT_EQ(p.value("stan_pocz").asNumber().toString(), "500.00");
    EXPECT_EQ(p.value("obr_wn").asNumber().toString(), "300.00");
    EXPECT_EQ(p.value("obr_ma").asNumber().toString(), "50.00");
    EXPECT_EQ(p.value("obrk_wn").asNumber().toString(), "100.00");
    EXPECT_EQ(p.value("obrk_ma").asNumber(), Decimal());
    // The closing balance uses the cash turnover alone: 500.00 + 300.00 - 50.00 = 750.00. The card
    // payment of 100.00 is reported in obrk_wn and does not raise it.
    EXPECT_EQ(p.value("stan_akt").asNumber().toString(), "750.00");
    EXPECT_TRUE(p.value("byl_kart").asLogical());
    EXPECT_EQ(p.value("lp").asNumber(), Decimal::fromInt(c.lp));
    EXPECT_EQ(p.value("kas_akt").asNumber(), Decimal::fromInt(2));
    EXPECT_TRUE(p.value("full_rap").asLogical());
    // The report builds its rows in a separate cursor but has to leave OPK selected, since calling
    // code works on the selected area.
    EXPECT_EQ(tables::workAreas().selected(), tables::workAreas().areaOf("OPK"));
    // The cursor holds the day's rows of the desk, numbered.
    tables::Table* rob = tables::workAreas().byAlias("ROB");
    ASSERT_NE(rob, nullptr);
    EXPECT_EQ(rob->recCount(), uint32_t(c.lp));
    // The last record carrying the number equal to the record count shows that the numbering
    // reaches the end of the cursor.
    ASSERT_TRUE(rob->goTo(uint32_t(c.lp)).isOk());
    EXPECT_EQ(rob->value("LICZ_PORZ").asNumber(), Decimal::fromInt(c.lp));
    const std::string text = pdfText(1);
    EXPECT_NE(text.find("Raport kasowy"), std::string::npos) << text;
    EXPECT_NE(text.find("750.00"), std::string::npos);
    // Comparing the two conditions checks both directions: the settlement text must appear in the
    // six-row report and must be absent from the four-row one.
    EXPECT_EQ(text.find("rozl.zal.") != std::string::npos, c.lp == 6) << "an advance settlement is listed";
  }
}

TEST_F(CashReport, AnEmptyDayPrintsNothingAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(day({}));
  // The day before the first operations is asked for. The call returns false, nothing reaches the
  // printer, and a single message says so.
  EXPECT_FALSE(drk_rap_kas(2, testsupport::day(2026, 3, 12), testsupport::day(2026, 3, 12), 1));
  EXPECT_TRUE(printed_.empty());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "W podanym okresie nie ma żadnych danych do wydrukowania...");
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  EXPECT_EQ(messages()[0].timeout, std::chrono::milliseconds(3000));
}

TEST_F(CashReport, AMissingOpeningBalanceTakesTheNextMorning) {
  ASSERT_NO_FATAL_FAILURE(day({{{"KWOTA", M("1.00")}, {"STRONA", C("WN")}}}));
  // No balance is stored before 1 March, so the report takes the next one found for desk 2, the
  // 500.00 of 13 March. The range also takes in the row of 14 March that the one-day reports leave
  // out.
  ASSERT_TRUE(drk_rap_kas(2, testsupport::day(2026, 3, 1), testsupport::day(2026, 3, 14), 2));
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].value("stan_pocz").asNumber().toString(), "500.00");
  EXPECT_EQ(printed_[0].value("lp").asNumber(), Decimal::fromInt(2)) << "both days of desk 2";
  // The last argument is 2 here and 1 in the one-day report; full_rap is true only for 1.
  EXPECT_FALSE(printed_[0].value("full_rap").asLogical());
}

TEST_F(Printouts, AMissingLayoutIsToldAndTheRowStaysWritten) {
  openCashModule();
  const fs::path empty = root_ / "no-layouts";
  fs::create_directories(empty);
  report::setLayoutsFolder(empty);
  // The operation is written before its voucher is printed. A layout that cannot be found
  // therefore costs the printout and shows a message, but the call still returns true and the
  // journal row remains.
  EXPECT_TRUE(cashdesk::rob_op_kas("O", "", 1, kToday, 3, 0, "KP", dec("5"), "x", "y", 1, true, 1, "", "", ""));
  // The folder setting outlives the call, so it is reset before the assertions: a failed ASSERT
  // would leave the test and skip a later reset.
  report::setLayoutsFolder({});
  EXPECT_EQ(journal().size(), 1u);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].text.find("kpw_dri"), std::string::npos) << messages()[0].text;
  EXPECT_FALSE(fs::exists(root_ / "print1.pdf"));
}

TEST_F(Printouts, ACancelledPrinterPromptPrintsAndTellsNothing) {
  ASSERT_NO_FATAL_FAILURE(voucherRow());
  // Sends the printout to the printer dialog instead of the fixture's target, which gives the user
  // the chance to cancel.
  cashdesk::setPrintoutTarget([](const cashdesk::Printout&) { return print::Target::prompt(); });
  // An empty answer stands for closing the dialog without choosing a printer.
  ui_.answerPrintDialog(std::nullopt);
  EXPECT_FALSE(drk_kpw());
  EXPECT_TRUE(messages().empty());
  // No answer left over proves that the dialog was really shown; without this the test would also
  // pass if printing stopped earlier.
  EXPECT_EQ(ui_.pendingAnswers(), 0u);
}

// The desk's advance invoices.
class Invoices : public Printouts {
 protected:
  void invoice(const Row& extra) {
    // A consistent złoty invoice at 23 percent: 100.00 net + 23.00 VAT = 123.00 gross. The columns
    // in extra replace or extend these.
    Row r{{"KASA", N(3)},          {"DATA", D(2013, 1, 1)},   {"FAKTURA", N(17)},      {"ROK", N(13)},
          {"ODBIORCA", N(5)},      {"PLATNIK", N(5)},         {"WARTOSC", M("123.00")}, {"NETTO_23", M("100.00")},
          {"VAT_23", M("23.00")},  {"WALUTA", C("PLN")}};
    for (const auto& [k, v] : extra) {
      auto i = std::find_if(r.begin(), r.end(), [&](const auto& p) { return p.first == k; });
      if (i != r.end()) i->second = v;
      else r.emplace_back(k, v);
    }
    ASSERT_NO_FATAL_FAILURE(rows("FAKTURY", {r}));
    openCashModule();
    ASSERT_TRUE(tables::workAreas().byAlias("FAKT")->goBottom().isOk());
  }
};

TEST_F(Invoices, EachCopyOnItsSlotWithTheTitleOfItsDate) {
  g::setInt("std_ifv", 5);
  // The last day of 2012 is used here and the first day of 2013 below, so the two halves of the
  // test sit on either side of the change of title from "FAKTURA VAT" to "FAKTURA".
  ASSERT_NO_FATAL_FAILURE(invoice({{"DATA", D(2012, 12, 31)}}));
  ASSERT_TRUE(cashdesk::fak_druk(false, true)) << (messages().empty() ? "" : messages()[0].text);
  ASSERT_EQ(printed_.size(), 5u);
  std::vector<int> used;
  for (const auto& p : printed_) used.push_back(p.slot);
  // The first two copies have slots of their own, and from the third on they share slot 3.
  EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 3, 3}));
  EXPECT_EQ(printed_[0].layout, "fak_zal");
  EXPECT_EQ(printed_[0].value("fk_naz").asText(), "FAKTURA VAT");
  EXPECT_EQ(printed_[4].value("nr_kopi").asNumber(), Decimal::fromInt(5));
  EXPECT_EQ(printed_[0].value("vat_l1").asText(), "23");
  EXPECT_EQ(printed_[0].value("vat_n1").asNumber().toString(), "100.00");
  EXPECT_EQ(printed_[0].value("sum_vat").asNumber().toString(), "23.00");
  EXPECT_NE(pdfText(1).find("FAKTURA VAT ZALICZKOWA nr 17/13"), std::string::npos) << pdfText(1);

  printed_.clear();
  g::setInt("std_ifv", 1);
  ASSERT_NO_FATAL_FAILURE(invoice({{"DATA", D(2013, 1, 1)}}));
  // With this global at "T" the layout with the logo, "fak_zall", replaces "fak_zal".
  g::setText("lh_logo_fak", "T");
  ASSERT_TRUE(cashdesk::fak_druk(true, false));
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].layout, "fak_zall");
  EXPECT_EQ(printed_[0].value("fk_naz").asText(), "FAKTURA");
  EXPECT_TRUE(printed_[0].value("fak_dupl").asLogical());
  EXPECT_NE(pdfText(1).find("DUPLIKAT"), std::string::npos);
}

TEST_F(Invoices, AForeignInvoiceTakesTheCurrencyColumns) {
  g::setInt("std_ifv", 1);
  // The currency columns agree with the złoty ones at the rate of 5: 20.00 + 4.60 = 24.60 EUR, and
  // 24.60 x 5 = 123.00 PLN. Since the numbers differ, the VAT table shows which set was read.
  ASSERT_NO_FATAL_FAILURE(invoice({{"WALUTA", C("EUR")}, {"WART_T", M("24.60")}, {"D_NET_23", M("20.00")},
                                   {"D_VAT_23", M("4.60")}, {"KURS", M("5.0000")}}));
  ASSERT_TRUE(cashdesk::fak_druk(false, true));
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0].layout, "fak_zald");
  EXPECT_TRUE(printed_[0].value("to_dew").asLogical());
  EXPECT_EQ(printed_[0].value("vat_n1").asNumber().toString(), "20.00");
  EXPECT_EQ(printed_[0].value("vat_v1").asNumber().toString(), "4.60");
  EXPECT_NE(pdfText(1).find("24.60 EUR"), std::string::npos) << pdfText(1);
}

TEST_F(Invoices, TheLogosComeFromTheDesksFolderWhenItHoldsThem) {
  g::setInt("std_ifv", 1);
  testsupport::writeAll(root_ / "c" / "logo" / "logo0.jpg", "x");
  testsupport::writeAll(root_ / "c" / "logo" / "logo1.jpg", "x");
  testsupport::writeAll(root_ / "c" / "logo" / "logo2.jpg", "x");
  testsupport::writeAll(root_ / "c" / "k3" / "logo1.jpg", "x");
  // One folder is given without a closing backslash and the other with it; the resulting paths
  // must have exactly one before the file name in both cases.
  g::setText("lh_logo_pth", "c:\\logo");
  g::setText("lh_logo_p3", "c:\\k3\\");
  struct Case {
    int desk;
    const char* l0;
    const char* l1;
    const char* l2;
  };
  // Desk 12 has no folder of its own and takes the common logos. Desk 3 has one that holds just
  // logo1, and the two logos missing there stay empty: they are not filled in from the common
  // folder.
  for (const Case& c : std::vector<Case>{{12, "c:\\logo\\logo0.jpg", "c:\\logo\\logo1.jpg", "c:\\logo\\logo2.jpg"},
                                        {3, "", "c:\\k3\\logo1.jpg", ""}}) {
    SCOPED_TRACE(c.desk);
    // The invoice table is open from the case before, so it is closed before the row is written
    // again with another desk number.
    tables::workAreas().closeAll();
    framework::closeDatabases();
    ASSERT_NO_FATAL_FAILURE(invoice({{"KASA", N(c.desk)}}));
    printed_.clear();
    ASSERT_TRUE(cashdesk::fak_druk(false, true));
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].value("src_l0").asText(), c.l0);
    EXPECT_EQ(printed_[0].value("src_l1").asText(), c.l1);
    EXPECT_EQ(printed_[0].value("src_l2").asText(), c.l2);
  }
}

TEST_F(Invoices, AnEmptyInvoiceTableSaysSo) {
  openCashModule();
  // With no invoice row to print, the call returns false before any copy is made and shows one
  // message.
  EXPECT_FALSE(cashdesk::fak_druk(false, true));
  EXPECT_TRUE(printed_.empty());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "W zbiorze faktur nie ma nic...");
  EXPECT_EQ(messages()[0].timeout, std::chrono::milliseconds(3000));
}

}  // namespace
}  // namespace journaltest
