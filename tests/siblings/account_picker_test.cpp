// The ledger account lookup: the accounts of each level, the three filter
// rules, the row it opens on, the part handed back and where the focus goes.

#include "siblings/account_picker.h"

#include <QLineEdit>

#include "framework/settings/globals.h"
#include "siblings/openers.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::AccountPicker;
using tables::workAreas;

class Accounts : public PickerRun {
 protected:
  // `more` accounts 500-0001-000001 .. "Konto 1" .. are added in bulk.
  void openLedger(int more = 0) {
    pointSettings();
    SiblingDb ldx = build(Db::Ldx, {}, 2026);
    auto konto = [](const char* k, const char* opis) { return Row{{"KONTO", C(k)}, {"OPIS", C(opis)}, {"TYP", C("A")}}; };
    ASSERT_TRUE(ldx.add("KONTA", std::vector<Row>{
                                     konto("000-0000-000000", "Brak konta"),
                                     konto("100-0000-000000", "Kasa"),
                                     konto("201-0000-000000", "Rozrachunki z odbiorcami"),
                                     konto("201-0001-000000", "Odbiorcy krajowi"),
                                     konto("201-0001-000001", "Odbiorca <b>pierwszy</b>"),
                                     konto("201-0002-000000", "Odbiorcy zagraniczni"),
                                     konto("201-0002-000005", "Odbiorca z Niemiec"),
                                     konto("402-0000-000000", "Usługi obce"),
                                     konto("402-0003-000000", "Uslugi transportowe"),
                                 }));
    ASSERT_TRUE(ldx.add("ADR_KNT", Row{{"KONTO", C("201-0001-000001")},
                                       {"NAZWA_1", C("Autoserwis Lipa")},
                                       {"NAZWA_3", C("62-030 Luboń")},
                                       {"NIP", C("7771234567")}}));
    if (more > 0)
      ASSERT_TRUE(ldx.bulk("KONTA", more, [](int64_t i) {
        char k[16];
        std::snprintf(k, sizeof k, "500-0001-%06d", static_cast<int>(i + 1));
        return Row{{"KONTO", C(k)}, {"OPIS", C(("Konto " + std::to_string(i + 1)).c_str())}};
      }));
    ASSERT_TRUE(siblings::open_ldx().present);
    g::setText("k_syn", "201");
    g::setText("k_an1", "0001");
    g::setText("k_an2", "000000");
  }
  static void typeFilter(AccountPicker& w, const char* utf8) {
    w.filterField()->setFocus();
    w.filterField()->selectAll();
    QTest::keyClick(w.filterField(), Qt::Key_Delete);
    typeText(w.filterField(), utf8);
    click(&w, "szukaj");
  }
};

TEST_F(Accounts, EachLevelListsItsOwnAccountsUnderThePartsChosen) {
  openLedger();
  struct Case {
    const char *level, *syn, *an1;
    std::vector<QString> listed;
  } const cases[] = {
      {"S", "201", "0001", {"100-0000-000000", "201-0000-000000", "402-0000-000000"}},
      {"1", "201", "0001", {"201-0001-000000", "201-0002-000000"}},
      {"1", "402", "0000", {"402-0003-000000"}},
      {"2", "201", "0001", {"201-0001-000001"}},
      {"2", "201", "0002", {"201-0002-000005"}},
      {"3", "201", "0001", {"201-0001-000000"}},
      {"1", "999", "0000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.syn + " " + c.an1);
    g::setText("k_syn", c.syn);
    g::setText("k_an1", c.an1);
    AccountPicker w(c.level, "");
    showActive(&w);
    EXPECT_EQ(column(w.list(), 0), c.listed);
    EXPECT_EQ(w.countLabel()->text(), q("Kont zadanego typu: ") + QString::number(c.listed.size()));
    QTest::keyClick(w.list(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(g::text("k_an2"), "000000");
  // The wait text is shown for each search and cleared again.
  EXPECT_EQ(calls(ui::ScriptedUi::Kind::WaitShown).size(), std::size(cases));
  EXPECT_EQ(calls(ui::ScriptedUi::Kind::WaitCleared).size(), std::size(cases));
  EXPECT_FALSE(ui_.waitText());
}

TEST_F(Accounts, TheFilterFindsByDescriptionNameTextAndWholeTaxNumber) {
  openLedger();
  struct Case {
    const char *level, *filter;
    std::vector<QString> listed;
  } const cases[] = {
      {"2", "777-123-45-67", {"201-0001-000001"}},  // the whole tax number with dashes
      {"2", "234", {"201-0001-000001"}},            // digits from its middle, after the name
      {"2", "123-45", {}},                          // a dashed part is no tax number
      {"2", "lipa", {"201-0001-000001"}},
      {"2", "luboń", {"201-0001-000001"}},
      {"2", "LUBON", {"201-0001-000001"}},
      {"2", "<b>", {"201-0001-000001"}},            // compared as text
      {"2", "---", {}},
      {"S", "usługi", {"402-0000-000000"}},
      {"S", "USLUGI", {"402-0000-000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.filter);
    AccountPicker w(c.level, "");
    showActive(&w);
    typeFilter(w, c.filter);
    EXPECT_EQ(column(w.list(), 0), c.listed);
    QTest::keyClick(w.list(), Qt::Key_Escape);
  }
  g::setText("k_syn", "402");
  AccountPicker w("1", "");
  showActive(&w);
  typeFilter(w, "USŁUGI");
  EXPECT_EQ(column(w.list(), 0), (std::vector<QString>{"402-0003-000000"})) << "stored without Polish letters";
}

TEST_F(Accounts, TheListOpensOnTheCallersPartAndEnterHandsBackThePartOfTheLevel) {
  openLedger();
  ASSERT_TRUE(workAreas().byAlias("KONTA")->goTo(3).isOk());
  {
    AccountPicker w("1", "0002");
    showActive(&w);
    EXPECT_EQ(w.windowTitle(), q("Wyszukiwanie konta"));
    EXPECT_EQ(w.list()->currentRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.list());
    EXPECT_EQ(cell(w.list(), 0, 1), q("Odbiorcy krajowi"));
    QTest::keyClick(w.list(), Qt::Key_Up);
    QTest::keyClick(w.list(), Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.lookup().chosen(), "201-0001-000000");
  }
  EXPECT_EQ(g::text("k_an1"), "0001");
  EXPECT_EQ(workAreas().byAlias("KONTA")->recno(), 3u) << "KONTA is put back on its row";
  EXPECT_EQ(workAreas().byAlias("KONTA")->order(), 1);

  {
    AccountPicker w("2", "000000");
    showActive(&w);
    EXPECT_EQ(w.list()->currentRow(), 0);
    EXPECT_EQ(cell(w.list(), 0, 2), q("Autoserwis Lipa 62-030 Luboń"));
    EXPECT_EQ(cell(w.list(), 0, 3), "7771234567");
    EXPECT_EQ(cell(w.list(), 0, 1), q("Odbiorca <b>pierwszy</b>"));
    doubleClickRow(w.list(), 0);
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(g::text("k_an2"), "000001");

  AccountPicker w("S", "402");
  showActive(&w);
  EXPECT_EQ(cell(w.list(), w.list()->currentRow(), 0), "402-0000-000000");
  QTest::keyClick(w.list(), Qt::Key_Return);
  EXPECT_EQ(g::text("k_syn"), "402");
  EXPECT_EQ(g::text("k_an1"), "0001");
}

TEST_F(Accounts, EnterInAnEmptyListIsNoChoiceAndDoscLeavesTheParts) {
  openLedger();
  AccountPicker w("1", "0001");
  showActive(&w);
  typeFilter(w, "nic takiego");
  EXPECT_EQ(w.list()->rowCount(), 0);
  EXPECT_EQ(w.countLabel()->text(), q("Kont zadanego typu: 0"));
  EXPECT_EQ(QApplication::focusWidget(), w.filterField());
  w.list()->setFocus();
  QTest::keyClick(w.list(), Qt::Key_Return);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(g::text("k_an1"), "0001");
  QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_TRUE(w.isVisible());
  click(&w, "dość");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(g::text("k_syn"), "201");
  EXPECT_EQ(g::text("k_an1"), "0001");
  EXPECT_EQ(w.lookup().chosen(), "000-0000-000000");
}

TEST_F(Accounts, TheFocusGoesToTheFilterOnManyFoundAndTheWindowStandsBesideTheField) {
  openLedger(1000);
  g::setText("k_syn", "500");
  g::setText("k_an1", "0001");
  AccountPicker w("2", "");
  showActive(&w);
  EXPECT_EQ(w.lookup().found(), 1000);
  EXPECT_EQ(QApplication::focusWidget(), w.filterField());
  typeFilter(w, "Konto 10");  // 10, 100-109, 1000
  EXPECT_EQ(w.lookup().found(), 12);
  EXPECT_EQ(QApplication::focusWidget(), w.list());
  typeFilter(w, "Konto 1");  // 1, 10-19, 100-199, 1000
  EXPECT_EQ(w.lookup().found(), 112);
  EXPECT_EQ(QApplication::focusWidget(), w.list()) << "the search leaves fewer than 1000 in the list";
  QWidget other;
  other.resize(100, 100);
  showActive(&other);
  other.hide();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(QApplication::focusWidget(), w.filterField()) << "an activation with over 20 found";
  typeFilter(w, "");
  EXPECT_EQ(w.lookup().found(), 1000);
  EXPECT_EQ(QApplication::focusWidget(), w.filterField()) << "a search of 1000";
  QTest::keyClick(w.filterField(), Qt::Key_Escape);

  g::setInt("p_l", 130);
  g::setInt("p_t", 70);
  whileModal([] { siblings::get_konto("2", "000000"); },
             [](QWidget* picker) {
               EXPECT_EQ(picker->frameGeometry().left(), 150);
               EXPECT_EQ(picker->frameGeometry().top(), 70);
               QTest::keyClick(picker, Qt::Key_Escape);
             });
  EXPECT_EQ(workAreas().areaOf("PL_TMP"), 0) << "the result goes with the window";
}

}  // namespace
}  // namespace sibtest
