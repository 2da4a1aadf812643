// The category picker: the categories of the account's own pattern, the row
// it opens on, and what each way out leaves in the mailbox.

#include "siblings/category_picker.h"

#include "framework/settings/globals.h"
#include "siblings/openers.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::CategoryPicker;
using tables::workAreas;

class Categories : public PickerRun {
 protected:
  void openLedger() {
    pointSettings();
    SiblingDb ldx = build(Db::Ldx, {}, 2026);
    auto cat = [](const char* typ, const char* konto, const char* kategoria, const char* opis) {
      return Row{{"TYP", C(typ)}, {"KONTO", C(konto)}, {"KATEGORIA", C(kategoria)}, {"OPIS", C(opis)}};
    };
    ASSERT_TRUE(ldx.add("kategor", std::vector<Row>{
                                       cat("1", "402-????-??????", "OGOLNE", "Koszty ogólne"),
                                       cat("1", "402-0003-000000", "XAB-1", "Zawiera AB dalej"),
                                       cat("1", "402-0003-000000", "AB-TRN", "Transport <i>krajowy</i>"),
                                       cat("1", "402-0003-000000", "AB-ZAG", "Transport zagraniczny"),
                                       cat("2", "402-0003-000000", "AB-TYP2", "Innego typu"),
                                       cat("1", "402-0003-00000?", "WZOR", "Wzorzec bliższy"),
                                   }));
    ASSERT_TRUE(siblings::open_ldx().found);
    workAreas().select(5);
  }
};

TEST_F(Categories, AnAccountWithItsOwnRowsListsOnlyThoseAndOpensOnTheFirstBeginningWithTheCode) {
  openLedger();
  g::setText("glob_kat", "AB     ");
  CategoryPicker w("1", "402-0003-000000");
  showActive(&w);
  EXPECT_EQ(w.windowTitle(), q("Konto: 402-0003-000000  Kategorie typu: 1"));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(column(w.list(), 1), (std::vector<QString>{"XAB-1", "AB-TRN", "AB-ZAG"}));
  EXPECT_EQ(cell(w.list(), 1, 2), q("Transport <i>krajowy</i>"));
  EXPECT_EQ(w.list()->currentRow(), 1) << "a code contained further on does not count";
  EXPECT_EQ(QApplication::focusWidget(), w.list());
  QTest::keyClick(w.list(), Qt::Key_Down);
  QTest::keyClick(w.list(), Qt::Key_Return);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(g::text("glob_kat"), "AB-ZAG ");
  EXPECT_EQ(workAreas().selected(), 5);
  EXPECT_EQ(workAreas().byAlias("KATS")->order(), 1);
}

TEST_F(Categories, PatternsApplyOnlyWithoutOwnRowsAndNoPatternListsNothing) {
  openLedger();
  struct Case {
    const char* account;
    std::vector<QString> listed;
  } const cases[] = {
      {"402-0003-000007", {"WZOR"}},    // the most specific pattern only
      {"402-0100-000000", {"OGOLNE"}},
      {"501-0000-000000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    g::setText("glob_kat", "");
    CategoryPicker w("1", c.account);
    showActive(&w);
    EXPECT_EQ(column(w.list(), 1), c.listed);
    EXPECT_EQ(w.list()->currentRow(), c.listed.empty() ? -1 : 0);
    click(&w, "OK");
    EXPECT_EQ(g::text("glob_kat"), c.listed.empty() ? "" : c.listed[0].leftJustified(7).toStdString());
  }
}

TEST_F(Categories, RezygnacjaAndEscEmptyTheCodeAndADoubleClickChoosesTheRowClicked) {
  openLedger();
  g::setText("glob_kat", "AB-TRN");
  {
    CategoryPicker w("1", "402-0003-000000");
    showActive(&w);
    click(&w, "Rezygnacja");
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(g::text("glob_kat"), "");

  g::setText("glob_kat", "AB-TRN");
  whileModal([] { siblings::get_kat("1", "402-0003-000000"); },
             [](QWidget* w) { QTest::keyClick(w->findChild<QTableWidget*>("lista_kat"), Qt::Key_Escape); });
  EXPECT_EQ(g::text("glob_kat"), "");

  whileModal([] { siblings::get_kat("1", "402-0003-000000"); },
             [](QWidget* w) { doubleClickRow(w->findChild<QTableWidget*>("lista_kat"), 2); });
  EXPECT_EQ(g::text("glob_kat"), "AB-ZAG ");
  EXPECT_EQ(workAreas().areaOf("KATS_TMP"), 0) << "the cursor goes with the window";
  EXPECT_EQ(workAreas().selected(), 5);
}

TEST_F(Categories, WithoutTheLedgerNothingIsListedAndAChoiceLeavesTheCode) {
  g::setText("glob_kat", "AB");
  CategoryPicker w("1", "402-0003-000000");
  showActive(&w);
  EXPECT_EQ(w.list()->rowCount(), 0);
  click(&w, "OK");
  EXPECT_EQ(g::text("glob_kat"), "AB");
}

}  // namespace
}  // namespace sibtest
