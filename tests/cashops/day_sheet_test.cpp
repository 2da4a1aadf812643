// The day sheet driven on screen inside the cash window: its list and
// totals, the desk and day choices, duplicates, the right click and the
// opening-balance reset.

#include "cashops/day_sheet.h"

#include <QApplication>
#include <QTest>

#include "cashdesk/kasa_window.h"
#include "platform/base/clock.h"
#include "tests/cashdesk/journal_fixture.h"

namespace journaltest {
namespace {

using cashops::DaySheetPage;

// SetUp() registers the sheet as page 2 of the cash window, a test writes its rows, and open()
// opens the tables and shows the window. After that the page is driven like a user would, by mouse
// and keys on widgets found by object name, and checked through its fields, the stored mornings
// and the recorded messages.
class DaySheet : public JournalRun {
 protected:
  void SetUp() override {
    JournalRun::SetUp();
    // A fatal failure in the base SetUp() only returns from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    g::setDate("akt_day", kToday);
    // The desk the sheet opens on. Tests that want another one set it before open().
    g::setInt("has_kasa", 3);
    // The three rights the page asks about: K for cashier, D for dispatcher, A for administrator.
    // Tests drop letters from it to provoke the refusals.
    g::setText("has_status", "KDA");
    g::setText("kas_3", "PLN");
    g::setText("kas_17", "EUR");
    cashdesk::setPageFactory(2, [](cashdesk::KasaWindow& w) -> QWidget* { return new DaySheetPage(w); });
    cashdesk::PageSlots& s = cashdesk::pageSlots();
    // The window knows its pages only as plain widgets, so these slots pass desk, day and rebuild
    // on. The casts hold because the factory above makes nothing but a DaySheetPage for this page.
    s.setDesk = [](QWidget& p, int desk) { static_cast<DaySheetPage&>(p).setDesk(desk); };
    s.setDay = [](QWidget& p, const Date& day) { static_cast<DaySheetPage&>(p).setDay(day); };
    s.rebuild = [](QWidget& p) { static_cast<DaySheetPage&>(p).rebuild(); };
  }
  void TearDown() override {
    // The window goes first, while the hooks it was built with are still in place. Factory and
    // slots are shared by the whole process, so they are cleared for whatever test runs next.
    window_.reset();
    cashdesk::setPageFactory(2, {});
    cashdesk::pageSlots() = {};
    JournalRun::TearDown();
  }
  Row op(int desk, const Date& date, const char* amount, const char* strona, std::vector<const char*> flags = {},
         int numer = 0) {
    // The customer's name carries markup on purpose, to show that the list does not interpret it.
    Row r{{"KASA", N(desk)}, {"DATA", Value::date(date)}, {"KWOTA", M(amount)}, {"STRONA", C(strona)},
          {"NUMER", N(numer)}, {"TYP_KTR", C("O")}, {"KONTRAHENT", N(12)}, {"NAZWA_KTR", C("<b>Nowak</b>")}};
    for (const char* f : flags) r.emplace_back(f, C("T"));
    return r;
  }
  // The rows must be written before this call, since the page fills itself from the tables as it
  // is created.
  void open() {
    openCashModule();
    tables::WorkAreas& a = tables::workAreas();
    // KS, the sheet's working list, takes its columns from the journal. The layout is copied while
    // OPK is at hand, and KS goes into a free area so that it displaces no open table.
    const std::vector<tables::FieldSpec> layout = a.byAlias("OPK")->structure();
    ASSERT_TRUE(a.select(a.lowestFree()));
    ASSERT_TRUE(a.createCursor("KS", layout).isOk());
    window_ = std::make_unique<cashdesk::KasaWindow>();
    window_->show();
    // Mouse clicks and cell positions make sense only for a window that is really shown and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    page_ = static_cast<DaySheetPage*>(window_->pageContent(2));
    ASSERT_NE(page_, nullptr);
  }
  // Looks a widget up by object name below the page only, so widgets of the same name elsewhere in
  // the window are not found.
  template <class T>
  T* child(const char* name) const {
    T* w = page_->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString field(const char* name) const { return child<QLineEdit>(name)->text(); }
  void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
  QTableView* grid() const { return child<QTableView>("Grid1"); }
  QString cell(int row, int col) const { return grid()->model()->index(row, col).data().toString(); }
  // The point is in the viewport's coordinates, so mouse events using it go to grid()->viewport(),
  // not to the grid.
  QPoint cellPoint(int row) const { return grid()->visualRect(grid()->model()->index(row, 1)).center(); }

  std::unique_ptr<cashdesk::KasaWindow> window_;
  // Borrowed from window_, and stale after window_ is reset until open() sets it again.
  DaySheetPage* page_ = nullptr;
};

TEST_F(DaySheet, CardsCashAndRowsOfNoCashAreListedAndCountedApart) {
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {{{"KASA", N(3)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("500.00")}}}));
  ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(3, kToday, "100.00", "WN", {"KARTA"}), op(3, kToday, "30.00", "MA", {"KARTA"}),
                                            op(3, kToday, "45.00", "WN", {"ROZ_ZAL"}), op(3, kToday, "0.00", "MA", {}, 7),
                                            op(3, kToday, "20.00", "WN", {}, 8), op(4, kToday, "9.00", "WN"),
                                            op(3, kToday.addDays(-1), "9.00", "WN")}));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(field("pole_kasa"), "03");
  // Cards are netted on their own: 100.00 - 30.00 = 70.00. They do not enter the cash totals
  // below.
  EXPECT_EQ(field("pole_karty"), "70.00");
  EXPECT_EQ(field("pole_stan_pocz"), "500.00");
  EXPECT_EQ(field("pole_kasa_WN"), "20.00");
  EXPECT_EQ(field("pole_kasa_MA"), "0.00");
  // Opening plus cash in minus cash out: 500.00 + 20.00 - 0.00 = 520.00. The advance settlement of
  // 45.00 is in none of the totals.
  EXPECT_EQ(field("pole_stan_kon"), "520.00");
  // Seven rows were written, but the one of desk 4 and the one of yesterday do not belong to this
  // sheet.
  ASSERT_EQ(grid()->model()->rowCount(), 5);
  ASSERT_EQ(grid()->model()->columnCount(), 9);
  const QStringList headers{"Data", "Numer", QString::fromUtf8("Wpłata"), QString::fromUtf8("Wypłata"), "Kontrahent",
                            "Opis", "Konto", QString::fromUtf8("Użytkow."), "Data, godz."};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(grid()->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
  EXPECT_EQ(cell(0, 1), "karta");
  EXPECT_EQ(cell(2, 1), "rozl.zal.");
  // Numbers are padded to eight characters and amounts to ten.
  EXPECT_EQ(cell(3, 1), "       7");
  EXPECT_EQ(cell(3, 3), "      0.00") << "a cancelled row stays listed";
  EXPECT_EQ(cell(4, 2), "     20.00");
  // The customer's type and number come before the name: "O" and 12 give "O-12".
  EXPECT_EQ(cell(4, 4), "O-12  <b>Nowak</b>") << "shown as plain text";
  // Card rows are coloured by side: yellow for money in, orange for money out.
  EXPECT_EQ(grid()->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
  EXPECT_EQ(grid()->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 165, 0));
  tables::Table* ks = tables::workAreas().byAlias("KS");
  ASSERT_TRUE(ks->goTo(1).isOk());
  EXPECT_EQ(ks->value("REKORD").asNumber(), Decimal::fromInt(1)) << "the journal row's record number";
  EXPECT_FALSE(child<QPushButton>("bt_pok")->isEnabled());
  EXPECT_TRUE(messages().empty());
}

TEST_F(DaySheet, TheDeskStepsWithRightDAndReachesThePaymentPageUpToSixteen) {
  g::setInt("has_kasa", 1);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(window_->deskShown(), 1);
  click("btk1");
  // Desks run in a ring: one step back from 1 gives 24, and one step forward gives 1 again.
  EXPECT_EQ(field("pole_kasa"), "24");
  click("btk2");
  EXPECT_EQ(field("pole_kasa"), "01");
  for (int i = 0; i < 16; ++i) click("btk2");
  // Sixteen steps from desk 1 end on 17, one past the last desk the payment page takes, so the
  // window keeps the 16 it was given before.
  EXPECT_EQ(field("pole_kasa"), "17");
  EXPECT_EQ(window_->deskShown(), 16) << "desk 17 leaves the payment page's desk";
  EXPECT_EQ(child<QLabel>("lab_wal")->text(), "PLN");
  // The right is taken away while the window is open: it is checked at each click, so the next
  // step is refused and the desk stays.
  g::setText("has_status", "KA");
  click("btk2");
  EXPECT_EQ(field("pole_kasa"), "17");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Zmiana numeru przypisanej kasy wyłącznie dla 'D'-dyspozytora...");
}

TEST_F(DaySheet, AUserOfNoDeskOrOfADeskAboveTwentyFourStartsOnDeskOne) {
  for (int desk : {0, 31}) {
    SCOPED_TRACE(desk);
    g::setInt("has_kasa", desk);
    // The second round needs everything closed first, the window before the tables it shows. On
    // the first round there is nothing to close yet.
    window_.reset();
    tables::workAreas().closeAll();
    framework::closeDatabases();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(field("pole_kasa"), "01");
  }
}

TEST_F(DaySheet, DaysBeforeTheEarliestAndAfterTodayStoreNothingLater) {
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {{{"KASA", N(3)}, {"DATA", D(2026, 3, 10)}, {"KWOTA", M("10.00")}},
                                            {{"KASA", N(3)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("10.00")}}}));
  ASSERT_NO_FATAL_FAILURE(open());
  // Six days back from the 14th is the 8th, two days before the earliest stored morning.
  for (int i = 0; i < 6; ++i) click("Command3");
  EXPECT_EQ(field("pole_data"), "2026.03.08");
  EXPECT_EQ(child<QPushButton>("bt_dzis")->text(), QString::fromUtf8("Dziś"));
  EXPECT_EQ(mornings(3), (Mornings{{"2026.03.08", "0.00"}, {"2026.03.09", "0.00"}, {"2026.03.10", "10.00"},
                                   {"2026.03.11", "10.00"}, {"2026.03.12", "10.00"}, {"2026.03.13", "10.00"},
                                   {"2026.03.14", "10.00"}}))
      << "the gap carried from the day before it, each earlier day at 0.00";
  // The same button has two uses: on another day it returns to today, and on today it opens the
  // date field for typing.
  click("bt_dzis");
  EXPECT_EQ(field("pole_data"), "2026.03.14");
  click("Command4");
  EXPECT_EQ(field("pole_data"), "2026.03.14") << "never past today";
  click("bt_dzis");  // editable
  QLineEdit* day = child<QLineEdit>("pole_data");
  EXPECT_FALSE(day->isReadOnly());
  day->selectAll();
  // The dots are part of the field, so only digits are typed. The day takes effect with the eighth
  // digit.
  QTest::keyClicks(day, "2026032");
  EXPECT_EQ(page_->day(), kToday) << "a partly typed day rebuilds nothing";
  QTest::keyClicks(day, "0");
  // Qualified because the local variable "day" hides the function of that name.
  EXPECT_EQ(page_->day(), testsupport::day(2026, 3, 20));
  EXPECT_EQ(mornings(3).count("2026.03.20"), 0u);
  EXPECT_EQ(mornings(3).rbegin()->first, "2026.03.14") << "nothing after today";
}

TEST_F(DaySheet, RightClickNeedsADAndRefusesOldRows) {
  // One row on each side of the limit: eight days back is too old to correct, seven is still
  // allowed.
  ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(3, kToday.addDays(-8), "1.00", "WN"), op(3, kToday.addDays(-7), "1.00", "WN")}));
  ASSERT_NO_FATAL_FAILURE(open());
  for (int i = 0; i < 8; ++i) click("Command3");
  ASSERT_EQ(grid()->model()->rowCount(), 1);
  g::setText("has_status", "KA");
  QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, cellPoint(0));
  EXPECT_TRUE(messages().empty()) << "A without D: nothing";
  g::setText("has_status", "KAD");
  // With D present the click gets as far as the age check, which the row of eight days ago fails.
  QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, cellPoint(0));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Nie można korygować tak odległych czasowo operacji...");
  EXPECT_EQ(messages()[0].timeout, std::nullopt);
  click("Command4");
  QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, cellPoint(0));
  ASSERT_EQ(messages().size(), 2u);
  // This message comes from behind the age check, so seeing it proves that the row passed.
  EXPECT_EQ(cp1250::toUtf8(messages()[1].title), "OPCJA CHWILOWO NIEDOSTĘPNA !!!") << "seven days back is accepted";
}

TEST_F(DaySheet, ADoubleClickReprintsTheRowAsADuplicate) {
  ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(3, kToday, "5.00", "WN", {}, 11), op(3, kToday, "6.00", "MA", {}, 4)}));
  ASSERT_NO_FATAL_FAILURE(open());
  // The answer is set up before the double click, which raises the question at once.
  ui_.answerQuestion(true);
  // Another area than KS is selected on purpose, so that the check at the end can tell whether the
  // page restored it.
  tables::workAreas().selectAlias("OPK");
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellPoint(1));
  QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cellPoint(1));
  auto q = calls(ui::ScriptedUi::Kind::Question);
  // One question in all: the single click before the double one must not ask.
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(q[0].text), "Wydrukować duplikat dokumentu kasowego?");
  // The MA row is a KW document. Its number is padded to ten characters here, not to eight as in
  // the list.
  EXPECT_EQ(q[0].title, "Dokument KW          4");
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_TRUE(printed_[0].value("k_dupl").asLogical());
  EXPECT_EQ(printed_[0].value("k_numer").asText(), "         4");
  EXPECT_NE(pdfText(1).find("DUPLIKAT"), std::string::npos);
  EXPECT_EQ(tables::workAreas().alias(tables::workAreas().selected()), "OPK") << "the selection is put back";
}

TEST_F(DaySheet, TheResetByAnAdministratorRebuildsFromTheDayTyped) {
  ASSERT_NO_FATAL_FAILURE(rows("STAN_KAS", {{{"KASA", N(3)}, {"DATA", D(2026, 3, 1)}, {"KWOTA", M("1.00")}},
                                            {{"KASA", N(3)}, {"DATA", D(2026, 3, 14)}, {"KWOTA", M("1.00")}},
                                            {{"KASA", N(4)}, {"DATA", D(2026, 3, 1)}, {"KWOTA", M("2.00")}}}));
  // Yesterday's cash comes to 50.00 - 20.00 = 30.00. The card row of 70.00 must not reach the new
  // balance.
  ASSERT_NO_FATAL_FAILURE(rows("OPER_KAS", {op(3, kToday.addDays(-1), "50.00", "WN"), op(3, kToday.addDays(-1), "20.00", "MA"),
                                            op(3, kToday.addDays(-1), "70.00", "WN", {"KARTA"})}));
  g::setText("has_status", "K");
  ASSERT_NO_FATAL_FAILURE(open());
  click("comm_ust");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Opcja dostępna jedynie dla A-administora...");
  g::setText("has_status", "KA");
  click("comm_ust");
  // While the reset fields are open their button is hidden; it comes back when the reset is stored
  // or cancelled.
  EXPECT_FALSE(child<QPushButton>("comm_ust")->isVisible());
  EXPECT_EQ(field("pole_stp_data"), "2026.03.01") << "the desk's earliest morning";
  EXPECT_EQ(field("pole_stp"), "1.00");
  EXPECT_EQ(field("pole_stp_kasa"), "03");

  QLineEdit* from = child<QLineEdit>("pole_stp_data");
  QLineEdit* amount = child<QLineEdit>("pole_stp");
  from->selectAll();
  // A starting day 5000 days back is refused as unreasonable, and the refusal must leave the
  // stored mornings alone.
  QTest::keyClicks(from, QString::fromStdString(kToday.addDays(-5000).toText()).remove('.'));
  amount->selectAll();
  QTest::keyClicks(amount, "100,005");
  // The third decimal is dropped, not rounded up to 100.01.
  EXPECT_EQ(amount->text(), "100.00") << "a comma is the point; two decimals";
  click("comm_zap");
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(cp1250::toUtf8(messages()[1].text), "Wpisz coś rozsądnego...");
  EXPECT_EQ(mornings(3).size(), 2u) << "nothing changed";

  from->selectAll();
  QTest::keyClicks(from, "20260313");
  click("comm_zap");
  // The typed amount stands on the 13th, and the 14th follows from it: 100.00 + 30.00 = 130.00.
  // The desk's older morning of the 1st is gone.
  EXPECT_EQ(mornings(3), (Mornings{{"2026.03.13", "100.00"}, {"2026.03.14", "130.00"}}));
  // Another desk's mornings are not touched by the reset.
  EXPECT_EQ(mornings(4), (Mornings{{"2026.03.01", "2.00"}}));
  EXPECT_TRUE(child<QPushButton>("comm_ust")->isVisible());
  EXPECT_EQ(field("pole_stan_pocz"), "130.00") << "the sheet rebuilt";
  auto waits = calls(ui::ScriptedUi::Kind::WaitShown);
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(cp1250::toUtf8(waits.back().text), "Weryfikacja stanu początkowego kasy , czekaj...");
  EXPECT_FALSE(ui_.waitText().has_value()) << "cleared";

  // A click in the grid cancels the fields.
  click("comm_ust");
  // Today's list is empty in this test, so the sheet goes back to yesterday, which has rows to
  // click on.
  click("Command3");
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellPoint(0));
  EXPECT_TRUE(child<QPushButton>("comm_ust")->isVisible());
}

TEST_F(DaySheet, TheButtonsCheckTheDayAndTheRightsFirst) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The working day is put one day behind, which must stop the payment button before anything else
  // is checked.
  g::setDate("akt_day", kToday.addDays(-1));
  click("bt_kpw");
  g::setDate("akt_day", kToday);
  g::setText("has_status", "A");
  // Without K the right is refused first; the module's missing location is reported only once K is
  // there.
  click("bt_ivx");
  g::setText("has_status", "K");
  g::setText("spth_ivx", "");
  click("bt_ivx");
  click("bt_kpw");
  // Four clicks give four messages, in the order of the clicks.
  const auto m = messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(cp1250::toUtf8(m[0].title), "Niewłaściwy dzień bieżący...");
  EXPECT_EQ(cp1250::toUtf8(m[1].text), "Wymagane uprawnienia 'K'-kasjer...");
  EXPECT_EQ(cp1250::toUtf8(m[2].text), "Niezdefiniowane położenie modułu ewidencji kosztów - WIN_IVX...");
  EXPECT_EQ(cp1250::toUtf8(m[3].title), "OPCJA CHWILOWO NIEDOSTĘPNA !!!");
}

}  // namespace
}  // namespace journaltest
