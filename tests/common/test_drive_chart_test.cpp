// The test-drive chart opened as a host of the family opens it: the rows of
// the slots, the bars of a day clipped to 06:00-22:00, their colours, tip
// and tag, and the "?" that hands a vehicle back.

#include "common/test_drive_chart.h"

#include <QGraphicsView>
#include <QLineEdit>
#include <QPushButton>

#include "tests/common/calendar_fixture.h"

namespace caltest {
namespace {

using till::calendar::TestDriveChart;
namespace cal = till::calendar;

class Chart : public CalendarRun {
 protected:
  void SetUp() override {
    CalendarRun::SetUp();
    globals::setInt("grf_nrp1", 101);
    globals::setInt("grf_nrp5", 105);
    globals::setValue("glob_del", T(2026, 3, 10, 12, 0));
    add("PJ", {{"NUMER", N(101)}, {"MARKA", C("Marka")}, {"MODEL", C("Model")}, {"WERSJA", C("Wersja 2")}});
    add("ODB", {{"KOD", N(55)}, {"NAZWISKO", C("Nowak")}, {"IMIE", C("Anna")}});
    add("KODY", {{"LOGIN", C("JK")}, {"IMIE", C("Jan")}, {"NAZWISKO", C("Kowal")}});
    add("CRM", {{"STATUS", C("AKT")}, {"WIZYTA", C("W-1")}});
  }
  uint32_t entry(int slot, const char* at, int minutes, std::vector<std::pair<std::string, Value>> more = {}) {
    std::vector<std::pair<std::string, Value>> v{{"DATA", D(2026, 3, 14)}, {"PRACOWNIK", N(slot)},
                                                  {"GODZINA", C(at)},     {"CZAS", N(minutes)},
                                                  {"OZNACZENIE", C("PO 1")}, {"TIME_REJ", T(2026, 3, 1, 9, 5)},
                                                  {"USER_REJ", C("JK")}};
    v.insert(v.end(), more.begin(), more.end());
    return add("SCH", v);
  }
};

TEST_F(Chart, RowsOfTheSlotsAndBarsClippedToTheBand) {
  entry(1, "10:00", 2, {{"OPIS", C("jazda")}, {"UWAGI", C("krótka")}, {"KLIENT", N(55)}, {"KLN_OPIS", C("stały")},
                        {"TIME_POT", T(2026, 3, 2, 8, 0)}, {"USER_POT", C("XY")}});
  entry(1, "05:30", 60);
  entry(1, "21:30", 90);
  entry(1, "12:00", 30, {{"TIME_SKS", T(2026, 3, 11, 8, 0)}});   // deleted after the moment: left out
  entry(1, "13:00", 30, {{"TIME_SKS", T(2026, 3, 10, 12, 0)}});  // at the moment: drawn
  entry(5, "14:00", 60, {{"VIP", N(1)}, {"WIZYTA", C("W-1")}});
  entry(1, "15:00", 60, {{"DATA", D(2026, 3, 15)}});  // another day
  globals::setText("glob_sys", "VHX");
  TestDriveChart c(day(2026, 3, 14));
  c.show();
  QApplication::processEvents();
  EXPECT_EQ(c.windowTitle(), QString::fromUtf8("Pojazdy przewidziane w grafiku jazd testowych"));
  EXPECT_EQ(c.vehicleNumber(1)->text(), "101");
  EXPECT_EQ(c.description(1)->text(), "Model Wersja 2");
  EXPECT_TRUE(c.vehicleNumber(5)->isVisible());
  EXPECT_EQ(c.description(5)->text(), "");
  EXPECT_FALSE(c.vehicleNumber(2)->isVisible());
  EXPECT_FALSE(c.pickButton(2)->isEnabled());
  EXPECT_EQ(c.band(2)->backgroundBrush().color(), QColor(240, 240, 240));
  EXPECT_TRUE(c.bars(2).empty());
  EXPECT_EQ(c.ticks(), 15);

  const auto& bars = c.bars(1);
  ASSERT_EQ(bars.size(), 4u);
  struct Want {
    int from, to;
  } want[] = {{600, 605}, {360, 390}, {1290, 1320}, {780, 810}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bars[i].from, want[i].from) << i;
    EXPECT_EQ(bars[i].to, want[i].to) << i;
    EXPECT_NEAR(bars[i].lower->rect().left(), std::round((want[i].from - 360) * 0.75), 0.01) << i;
    EXPECT_NEAR(bars[i].lower->rect().width(), std::round((want[i].to - want[i].from) * 0.75), 0.01) << i;
    EXPECT_EQ(bars[i].lower->brush().color(), QColor(128, 128, 128)) << i;
    EXPECT_EQ(bars[i].upper->brush().color(), QColor(245, 222, 179)) << i;
  }
  EXPECT_NE(bars[2].tip.find("tj.do: 23:00"), std::string::npos);
  EXPECT_EQ(bars[0].tip, pl("Marka Model Wersja 2\r\r10:00   PO 1   Planowany czas: 0.0 godz.  tj.do: 10:02\rjazda\r---\r"
                            "krótka\rKlient: Nowak Anna\r~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r"
                            "Zarejestrowano: 2026.03.01 09:05:00  Jan Kowal\rPotwierdzono: 2026.03.02 08:00:00"));
  EXPECT_EQ(bars[0].upper->comment(), "jazda");
  EXPECT_EQ(bars[0].upper->tag(), pl("      12026.03.14       1962026.03.14 PO 1 10:00  ok.0.0 h   (55) stały"));
  ASSERT_EQ(c.bars(5).size(), 1u);
  EXPECT_EQ(c.bars(5)[0].lower->brush().color(), QColor(0, 0, 255));
  EXPECT_EQ(c.bars(5)[0].upper->brush().color(), QColor(255, 128, 0));

  // Drawn again in place of the previous bars.
  c.fill();
  EXPECT_EQ(c.bars(1).size(), 4u);
  int items = 0;
  for (QGraphicsItem* i : c.band(1)->items()) items += dynamic_cast<cal::OrderBar*>(i) != nullptr;
  EXPECT_EQ(items, 4);
}

TEST_F(Chart, TheQuestionMarkHandsBackItsVehicleAndRezygnacjaNothing) {
  int64_t nr_poj = -1;
  whenModal<TestDriveChart>([](TestDriveChart* c) { QTest::mouseClick(c->pickButton(5), Qt::LeftButton); });
  EXPECT_EQ(cal::poj_graf(day(2026, 3, 14), &nr_poj), 105);
  EXPECT_EQ(nr_poj, 105);

  nr_poj = -1;
  whenModal<TestDriveChart>([](TestDriveChart* c) {
    QPushButton* cancel = nullptr;
    for (QPushButton* b : c->findChildren<QPushButton*>())
      if (b->text() == "Rezygnacja") cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(cal::poj_graf(day(2026, 3, 14), &nr_poj));
  whenModal<TestDriveChart>([](TestDriveChart* c) { QTest::keyClick(c, Qt::Key_Escape); });
  EXPECT_FALSE(cal::poj_graf(day(2026, 3, 14), &nr_poj));
  EXPECT_EQ(nr_poj, -1);
}

}  // namespace
}  // namespace caltest

namespace caltest {
namespace {

TEST(CalendarGlobals, DeclaredWithTheWorkValuesAndKeptOutOfTheSettings) {
  globals::reset();
  globals::declareWorkGlobals(*Date::fromYmd(2026, 3, 14));
  EXPECT_EQ(globals::typeOf("glob_kal"), ValueType::Number);
  EXPECT_EQ(globals::integer("glob_kal"), 0);
  EXPECT_EQ(globals::typeOf("grf_od"), ValueType::Text);
  EXPECT_EQ(globals::text("grf_do"), "");
  EXPECT_EQ(globals::typeOf("glob_del"), ValueType::DateTime);
  for (int n = 1; n <= 22; ++n) EXPECT_EQ(globals::typeOf("grf_nrp" + std::to_string(n)), ValueType::Number) << n;
  for (const char* n : {"glob_kal", "grf_od", "grf_do", "glob_del", "grf_nrp1", "grf_nrp22"})
    EXPECT_TRUE(globals::isProgramGlobal(n)) << n;
  globals::reset();
}

}  // namespace
}  // namespace caltest
