// The vehicle picker: the filter kinds, the list and its detail line, the
// search over the identifying numbers and what stays behind on PJ.

#include "siblings/vehicle_picker.h"

#include <QLineEdit>

#include "framework/settings/globals.h"
#include "siblings/contract.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::VehiclePicker;
using tables::workAreas;

// The columns in which the test vehicles differ; openVehicles fills the remaining ones with the
// same values for every row.
struct Car {
  int64_t pozycja;
  const char *status, *marka, *podw, *silnik, *job;
  int64_t komis;
};

// Opens PJ the way the picker expects to find it and offers shortcuts to what the tests read back.
// A test that does not call openVehicles runs with no vehicle table open.
class Vehicles : public PickerRun {
 protected:
  // PJ as the vehicle-sales opener leaves it: tag 1, shared.
  void openVehicles(const std::vector<Car>& cars) {
    pointSettings();
    SiblingDb vhx = build(Db::Vhx);
    std::vector<Row> rows;
    for (const Car& c : cars)
      rows.push_back({{"POZYCJA", N(c.pozycja)}, {"STATUS", C(c.status)}, {"STAT_HANDL", C("Z")}, {"STAT_UM", C("T")},
                      {"KATEGORIA", C("OS")}, {"MAGAZYN", N(2)}, {"MARKA", C(c.marka)}, {"MODEL", C("Kombi")},
                      {"WERSJA", C("1.6 <b>Comfort</b>")}, {"NR_KOMIS", N(c.komis)}, {"NR_PODW", C(c.podw)},
                      {"NR_SILN", C(c.silnik)}, {"NR_REJ_PL", C("PO 1234A")}, {"JOB_NUM", C(c.job)},
                      {"CENA", M("89900.50")}, {"WALUTA", C("PLN")}});
    ASSERT_TRUE(vhx.add("pojazdy", rows));
    // open_dbc is given an alias but no area number, so the area has to be selected first.
    workAreas().select(siblings::area::kPj);
    const std::string folder = siblings::folderOf(Db::Vhx);
    ASSERT_TRUE(framework::open_dbc(siblings::databasePath(folder, Db::Vhx), folder + "pojazdy", "S", "PJ"));
    ASSERT_TRUE(pj()->setOrder(1).isOk());
    // Leaves the selection away from PJ, so that a test can see the picker move it there by
    // itself.
    workAreas().select(3);
  }
  tables::Table* pj() { return workAreas().byAlias("PJ"); }
  std::vector<QString> numbersListed(VehiclePicker& w) { return column(w.list(), 0); }
  // The rows are stored in this order, so record number and POZYCJA agree. The status texts mix
  // capitals and small letters on purpose, and the chassis, engine and marking texts begin
  // differently enough for a search to match through one of them alone.
  static std::vector<Car> someCars() {
    return {{1, "MAG", "Solara", "SOL16K2023A000101", "B16X0101", "S-101", 2023000101},
            {2, "SPR", "Vento", "VEN22V2022C000103", "D22Y0103", "V-103", 2022000103},
            {3, "sPR", "Vento", "VEN22V2022C000104", "D22Y0104", "V-104", 2022000104},
            {4, "ZAM", "Solara", "WF0XXXGCDX1234567", "B20X0102", "S-102", 2023000102},
            {5, "DPZ", "Vento", "VEN22B2023D000105", "D22Y0105", "OZN-77", 2023000105},
            {6, "mag", "Kora", "KOR12H2023E000106", "P12Z0106", "K-106", 2023000106},
            {7, "zam", "Kora", "KOR12H2023E000107", "P12Z0107", "K-107", 2023000107},
            {8, "nOW", "Kora", "KOR12H2023E000108", "P12Z0108", "K-108", 2023000108},
            {9, "dem", "Kora", "KOR12H2023E000109", "P12Z0109", "K-109", 2023000109},
            {10, "XYZ", "Kora", "KOR12H2023E000110", "P12Z0110", "K-110", 2023000110}};
  }
};

// Kind W takes statuses in either case, so mag, zam, nOW and dem are listed, but it drops both
// spellings of SPR and the unknown XYZ. Kinds Z and S look at the stored capitals: car 5 (DPZ)
// comes under both, while car 7 (zam) comes under neither. The cases run in order on one open PJ,
// and Q only proves something because Z ran just before it.
TEST_F(Vehicles, TheKindsFilterByTheStatusAndTheFilterStaysAfterTheWindow) {
  openVehicles(someCars());
  struct Case {
    const char* kind;
    std::vector<QString> listed;
  } const cases[] = {
      {"W", {"1", "4", "5", "6", "7", "8", "9"}},
      {"Z", {"4", "5"}},  // the first letter as stored
      {"S", {"1", "5"}},
      {"", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"Z", {"4", "5"}},
      {"Q", {"4", "5"}},  // an unknown kind keeps the filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    VehiclePicker w(c.kind);
    showActive(&w);
    EXPECT_EQ(numbersListed(w), c.listed);
    click(&w, "Koniec");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(workAreas().selected(), siblings::area::kPj);
    // Resets the selection, or the check above would pass in the next round without the picker
    // doing anything.
    workAreas().select(3);
  }
  EXPECT_TRUE(pj()->hasFilter());
}

TEST_F(Vehicles, TheListAndTheDetailLineShowTheCurrentVehicle) {
  openVehicles(someCars());
  VehiclePicker w("W");
  showActive(&w);
  EXPECT_EQ(w.windowTitle(), q("Znajdź samochód"));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(QApplication::focusWidget(), w.searchField());
  std::vector<QString> first;
  // Row 0 is car 1: its status MAG is shortened to M and the price 89900.50 is shown with a
  // thousands comma.
  for (int c = 0; c < 9; ++c) first.push_back(cell(w.list(), 0, c));
  EXPECT_EQ(first, (std::vector<QString>{"1", "M", "ZU *OS", "2", "Solara", "Kombi", "2023000101", "89,900.50",
                                         "PLN"}));
  EXPECT_EQ(cell(w.list(), 1, 1), "Z");
  EXPECT_EQ(cell(w.list(), 3, 1), "mag") << "a short form is made of capitals only";
  // WERSJA holds markup so that this comparison shows the detail field giving it back as plain
  // characters.
  std::vector<QString> detail;
  for (QLineEdit* f : w.details()) detail.push_back(f->text());
  EXPECT_EQ(detail, (std::vector<QString>{q("Solara Kombi 1.6 <b>Comfort</b>"), "SOL16K2023A000101", "B16X0101",
                                          "2023000101", "PO 1234A", "S-101"}));
  EXPECT_EQ(w.numberLabel()->text(), "1");
  // Kind W lists cars 1, 4, 5, 6 and so on, so row 2 is car 5 and the Down key then reaches car 6.
  // The label, the detail line and the record pointer of PJ have to move together.
  clickRow(w.list(), 2);
  EXPECT_EQ(w.numberLabel()->text(), "5");
  EXPECT_EQ(w.details()[5]->text(), "OZN-77");
  EXPECT_EQ(pj()->recno(), 5u);
  QTest::keyClick(w.list(), Qt::Key_Down);
  EXPECT_EQ(w.numberLabel()->text(), "6");
  click(&w, "OK");
  EXPECT_EQ(g::integer("glob_sam"), 6);
  EXPECT_EQ(pj()->recno(), 6u) << "PJ stays on the vehicle chosen";
}

TEST_F(Vehicles, TheSearchTriesTheTagsInTurnAndKeepsTheOrderOfTheOneThatHeldIt) {
  openVehicles(someCars());
  {
    VehiclePicker w("W");
    showActive(&w);
    // Typed in small letters, shown in capitals. Only car 4 has a chassis number starting with
    // WF0, and tag 4 holds the chassis numbers.
    QTest::keyClicks(w.searchField(), "wf0");
    EXPECT_EQ(w.searchField()->text(), "WF0");
    EXPECT_EQ(pj()->order(), 4);
    EXPECT_EQ(w.numberLabel()->text(), "4");
    EXPECT_EQ(cell(w.list(), w.list()->currentRow(), 0), "4");
    EXPECT_EQ(QApplication::focusWidget(), w.searchField());

    click(&w, "Wyczyść");
    EXPECT_EQ(w.searchField()->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), w.searchField());
    EXPECT_EQ(w.numberLabel()->text(), "4") << "the current vehicle stays";

    QTest::keyClicks(w.searchField(), "ozn");  // only the marking, tag 9
    EXPECT_EQ(pj()->order(), 9);
    EXPECT_EQ(w.numberLabel()->text(), "5");
    EXPECT_EQ(w.details()[3]->text(), "2023000105") << "the plain number after a search";
    // Tag 9 order: the markings K-106 .. K-109, OZN-77, S-101, S-102.
    EXPECT_EQ(numbersListed(w), (std::vector<QString>{"6", "7", "8", "9", "5", "1", "4"}));
    click(&w, "Koniec");
  }
  EXPECT_EQ(g::integer("glob_sam"), 0) << "Koniec leaves the preset";
  // The first window is gone by now, yet PJ still has tag 9 in force. The new window lists in that
  // order and starts on its first row, car 6, not on car 5, which the search had found.
  VehiclePicker again("W");
  showActive(&again);
  EXPECT_EQ(numbersListed(again), (std::vector<QString>{"6", "7", "8", "9", "5", "1", "4"}));
  EXPECT_EQ(again.list()->currentRow(), 0);
  EXPECT_EQ(again.numberLabel()->text(), "6");
  EXPECT_EQ(again.details()[3]->text(), "2023000106");
}

TEST_F(Vehicles, AMissLeavesTagFourWithNoVehicleAndOkHandsBackZero) {
  openVehicles(someCars());
  g::setInt("glob_sam", 0);
  // get_sam runs a modal window and does not return until it is closed, so the second function
  // works the window while the first one waits. It finds the controls by object name because it
  // gets a plain QWidget.
  whileModal([] { siblings::get_sam("W"); },
             [](QWidget* w) {
               auto* field = w->findChild<QLineEdit*>("pole_szukaj");
               QTest::keyClicks(field, "sol16");
               EXPECT_EQ(w->findChild<QLabel*>("nr_sam")->text(), "1") << "found on tag 4";
               // The field now holds SOL16Q, which no vehicle has, so the row found for SOL16 is
               // given up.
               QTest::keyClicks(field, "Q");
               auto* list = w->findChild<QTableWidget*>("lista_sam");
               EXPECT_EQ(list->currentRow(), -1);
               click(w, "OK");
             });
  EXPECT_EQ(pj()->order(), 4);
  EXPECT_EQ(g::integer("glob_sam"), 0);

  VehiclePicker w("W");
  showActive(&w);
  // After a miss the list is still filled, without a current row, while the number label and the
  // detail fields show no vehicle.
  QTest::keyClicks(w.searchField(), "nic");
  EXPECT_EQ(w.numberLabel()->text(), "0");
  for (QLineEdit* f : w.details()) EXPECT_EQ(f->text(), "");
  // Tag 4 order: the chassis numbers KOR.., SOL.., VEN.., WF0..
  EXPECT_EQ(numbersListed(w), (std::vector<QString>{"6", "7", "8", "9", "1", "5", "4"}));
  // Row 1 in tag 4 order is car 7, the second of the KOR chassis numbers.
  doubleClickRow(w.list(), 1);
  EXPECT_EQ(g::integer("glob_sam"), 7) << "a row clicked after a miss is chosen";
}

// openVehicles is not called here, so there is no PJ alias. Typing and OK must still work, and the
// 7 set beforehand must survive because there is no vehicle to put in its place.
TEST_F(Vehicles, WithoutTheVehicleTableNothingIsListedAndAChoiceLeavesThePreset) {
  g::setInt("glob_sam", 7);
  VehiclePicker w("W");
  showActive(&w);
  EXPECT_EQ(w.list()->rowCount(), 0);
  QTest::keyClicks(w.searchField(), "abc");
  click(&w, "OK");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(g::integer("glob_sam"), 7);
}

}  // namespace
}  // namespace sibtest
