// The cost-class picker over the invoicing system's classifications: its
// choice, its escape and the caller's filter removed when it loses activation.

#include "siblings/cost_class_picker.h"

#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "siblings/contract.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::CostClassPicker;
using tables::workAreas;

// Sets up the picker's surroundings: four classes are written, TPK is opened in its own area in
// tag 1 order, and a filter leaves the three of category Z. The picker lists what the filter lets
// through and answers through the globals glob_kod and glob_konto. Because it drops the filter
// when it loses activation, closing included, a test that shows it again has to set the filter
// first.
class CostClasses : public PickerRun {
 protected:
  // TPK with its classes, open in its area as the invoicing opener leaves it,
  // filtered as the payout dialog filters it.
  void openClasses() {
    // Comes before folderOf, which takes the folder from the settings.
    pointSettings();
    SiblingDb ivx = build(Db::Ivx);
    auto cls = [](const char* kod, const char* nazwa, const char* kat) {
      return Row{{"KOD", C(kod)}, {"NAZWA", C(nazwa)}, {"KATEGORIA", C(kat)}};
    };
    // The rows are added out of code order, so a list in tag order can't be mistaken for one in
    // record order: ZA is record 3 but the second class listed.
    ASSERT_TRUE(ivx.add("typy_kl", std::vector<Row>{cls("ZZ", "Zużycie materiałów", "Z"), cls("A1", "Amortyzacja", "A"),
                                                    cls("ZA", "Usługi <b>obce</b>", "Z"), cls("Z1", "Paliwo", "Z")}));
    // open_dbc is given an alias but no area, so the area is chosen beforehand.
    workAreas().select(siblings::area::kTpk);
    const std::string folder = siblings::folderOf(Db::Ivx);
    ASSERT_TRUE(framework::open_dbc(siblings::databasePath(folder, Db::Ivx), folder + "typy_kl", "S", "TPK"));
    ASSERT_TRUE(tpk()->setOrder(1).isOk());
    filterAsTheCaller();
    g::setText("glob_kod", "");
    // A marker no picker would write, which lets a test tell an untouched global from one that was
    // set to an empty or zero account.
    g::setText("glob_konto", "caller's");
  }
  void filterAsTheCaller() { ASSERT_TRUE(tpk()->setFilter("kategoria = 'Z'").isOk()); }
  // Looked up on each call, so no pointer is kept across the closing of the area.
  tables::Table* tpk() { return workAreas().byAlias("TPK"); }
};

TEST_F(CostClasses, TheCodeIsDeclaredAsEmptyText) {
  box_->freshGlobals();
  g::declareWorkGlobals(Date());
  // The store is asked first, so that a name never declared fails here instead of passing for an
  // empty text.
  const Value* v = g::store().find("glob_kod") ? &g::store().find("glob_kod")->value : nullptr;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type(), ValueType::Text);
  EXPECT_EQ(g::text("glob_kod"), "");
}

TEST_F(CostClasses, GotoweAndADoubleClickHandBackTheSameClassWithNoDetailedAccount) {
  openClasses();
  std::string byButton, byDoubleClick, accountByButton, accountByDoubleClick;
  // Both ways of choosing run through the same steps on the same row, and their results are kept
  // apart for the comparison after the loop.
  for (bool doubleClick : {false, true}) {
    g::setText("glob_kod", "");
    g::setText("glob_konto", "");
    // The pass before removed the filter when its window closed; without this the second pass
    // would list A1 too and row 1 would be Z1.
    filterAsTheCaller();
    CostClassPicker w;
    showActive(&w);
    EXPECT_EQ(w.windowTitle(), q("Znajdź "));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(QApplication::focusWidget(), w.classList());
    EXPECT_FALSE(button(&w, "+")->isEnabled());
    EXPECT_FALSE(button(&w, "-")->isEnabled());
    EXPECT_TRUE(button(&w, "Gotowe")->isEnabled());
    EXPECT_EQ(w.accountList()->rowCount(), 0);
    // Tag 1 order, the caller's filter in force, texts shown as they are.
    EXPECT_EQ(column(w.classList(), 0), (std::vector<QString>{"Z1", "ZA", "ZZ"}));
    // The tags in the name must appear as typed, not be taken as rich text.
    EXPECT_EQ(cell(w.classList(), 1, 1), q("Usługi <b>obce</b>"));
    EXPECT_EQ(w.classList()->currentRow(), 0);
    QTest::keyClick(w.classList(), Qt::Key_Down);
    // One step down from Z1 is ZA, the third row written, so the table's record follows the list's
    // current row.
    EXPECT_EQ(tpk()->recno(), 3u) << "moving in the list moves TPK";
    if (doubleClick) {
      doubleClickRow(w.classList(), 1);
      byDoubleClick = g::text("glob_kod");
      accountByDoubleClick = g::text("glob_konto");
    } else {
      click(&w, "Gotowe");
      byButton = g::text("glob_kod");
      accountByButton = g::text("glob_konto");
    }
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(tpk()->hasFilter()) << "closing deactivates the picker";
  }
  EXPECT_EQ(byButton, "ZA");
  EXPECT_EQ(byDoubleClick, byButton);
  // The account list was empty, so the account comes back as zeros in its full pattern and not as
  // an empty text.
  EXPECT_EQ(accountByButton, "000-0000-000000");
  EXPECT_EQ(accountByDoubleClick, accountByButton);
}

// Esc writes neither global: the code stays empty and the account keeps the caller's marker. The
// second half goes through the same modal call and confirms, which shows that the first result
// came from the escape and not from a form that never answers.
TEST_F(CostClasses, EscLeavesWhatTheCallerSetAndTheModalFormReturnsTheChoice) {
  openClasses();
  whileModal([] { siblings::get_kls(1, "", ""); },
             [](QWidget* w) { QTest::keyClick(w->findChild<QTableWidget*>("lista_kls"), Qt::Key_Escape); });
  EXPECT_EQ(g::text("glob_kod"), "");
  EXPECT_EQ(g::text("glob_konto"), "caller's");

  filterAsTheCaller();
  whileModal([] { siblings::get_kls(1, "", ""); },
             [](QWidget* w) {
               auto* list = w->findChild<QTableWidget*>("lista_kls");
               // Ctrl+End goes to the last row, ZZ, away from the row current at the start, so the
               // code handed back can't be a default.
               QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
               click(w, "Gotowe");
             });
  EXPECT_EQ(g::text("glob_kod"), "ZZ");
  EXPECT_EQ(g::text("glob_konto"), "000-0000-000000");
}

// The two empty lists end differently. With TPK open but nothing passing the filter, Gotowe still
// answers, with an empty code and a zero account; with TPK closed it closes the window and writes
// nothing.
TEST_F(CostClasses, AFilterLeavingNoClassHandsBackEmptyTextAndAClosedTableNothing) {
  openClasses();
  ASSERT_TRUE(tpk()->setFilter("kategoria = 'Q'").isOk());
  {
    // In a block of its own, so this picker is gone before its table's area is closed.
    CostClassPicker w;
    showActive(&w);
    EXPECT_EQ(w.classList()->rowCount(), 0);
    click(&w, "Gotowe");
  }
  EXPECT_EQ(g::text("glob_kod"), "");
  EXPECT_EQ(g::text("glob_konto"), "000-0000-000000");

  workAreas().closeArea(siblings::area::kTpk);
  // Put back because the first half overwrote it with zeros; otherwise an account left alone would
  // look the same as one written again.
  g::setText("glob_konto", "caller's");
  CostClassPicker w;
  showActive(&w);
  EXPECT_EQ(w.classList()->rowCount(), 0);
  click(&w, "Gotowe");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(g::text("glob_konto"), "caller's");
}

TEST_F(CostClasses, LosingActivationRemovesTheCallersFilterAndListsEveryClass) {
  openClasses();
  CostClassPicker w;
  showActive(&w);
  QTest::keyClick(w.classList(), Qt::Key_Down);  // ZA
  ASSERT_EQ(w.classList()->rowCount(), 3);
  // A second window takes the activation, which makes the picker lose it while it stays open.
  QWidget other;
  other.resize(100, 100);
  showActive(&other);
  EXPECT_FALSE(tpk()->hasFilter());
  EXPECT_EQ(column(w.classList(), 0), (std::vector<QString>{"A1", "Z1", "ZA", "ZZ"}));
  // With A1 back in the list ZA moves from row 1 to row 2, so the choice has to be found again by
  // its class and not by its row number.
  EXPECT_EQ(cell(w.classList(), w.classList()->currentRow(), 0), "ZA") << "the class chosen stays current";
  other.hide();
  w.activateWindow();
  // Activation arrives later through the window system, so the click waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  click(&w, "Gotowe");
  EXPECT_EQ(g::text("glob_kod"), "ZA");
}

}  // namespace
}  // namespace sibtest
