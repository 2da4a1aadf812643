// The category dictionary over a small KTRG of three kinds: its caption, its
// list, each way a category is added or corrected, the rights it asks and
// what it leaves in glob_kat and on KTRG.

#include "siblings/category_dictionary.h"

#include <QLineEdit>
#include <QProcess>

#include "framework/settings/globals.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::CategoryDictionaryWindow;
using tables::workAreas;

// Builds a new KTRG for each test and opens it in work area 60, while area 3 stays selected as the
// caller's area.
class Dictionary : public PickerRun {
 protected:
  void SetUp() override {
    PickerRun::SetUp();
    path_ = (data_ / "ktrg.dbf").string();
    std::unique_ptr<tables::Table> t;
    ASSERT_TRUE(tables::Table::create(path_, {{"RODZAJ", 'C', 1}, {"KOD", 'N', 6}, {"OPIS", 'C', 40}}, {}, &t).isOk());
    // The key is the kind followed by the code right-aligned in six characters. Within a kind this
    // sorts by value: "     5" comes before "    12", where unpadded text would put 12 first.
    ASSERT_TRUE(tables::createTag(*t, {"ktrg1", "rodzaj+str(kod,6)", "", false, false}).isOk());
    // The creating handle is closed before the rows are added by path and the table is opened
    // again as shared.
    ASSERT_TRUE(t->close().isOk());
    std::string err;
    // The rows are out of code order on purpose, so that a list in code order can be told from one
    // in the order of the file.
    ASSERT_TRUE(addRowsTo(path_, {row("F", 12, "Dealerzy"), row("C", 3, "Klienci <b>VIP</b>"), row("F", 5, "Leasing"),
                                  row("P", 1, "Osobowe"), row("F", 0, "Bez kodu")},
                          &err))
        << err;
    workAreas().select(60);
    ASSERT_TRUE(workAreas().use(path_, tables::Access::Shared, "KTRG").isOk());
    workAreas().select(3);
    // The D is what allows adding and correcting here: with "K" alone, as a later test shows, both
    // buttons are disabled.
    g::setText("has_status", "K,D");
  }
  static Row row(const char* kind, int64_t kod, const char* opis) {
    return {{"RODZAJ", C(kind)}, {"KOD", N(kod)}, {"OPIS", C(opis)}};
  }
  static QLineEdit* field(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
  // Clears the field with real key presses before typing, so the new text replaces the old one.
  static void type(QWidget* w, const char* name, const char* utf8) {
    QLineEdit* f = field(w, name);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Delete);
    QTest::keyClicks(f, QString::fromUtf8(utf8));
  }
  // The rows of KTRG as an independent reader finds them: kind, code and
  // description a line.
  std::string readBack() const {
    // Rows come in the order they lie in the file, so a row written over keeps its place and a new
    // one comes last. Error output is appended, so a script that fails shows its reason in the
    // failed comparison.
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1250'):"
              " print(r['RODZAJ'], int(r['KOD']), r['OPIS'])",
              QString::fromStdString(path_)});
    EXPECT_TRUE(py.waitForFinished(60000));
    return QString::fromUtf8(py.readAllStandardOutput()).toStdString() +
           py.readAllStandardError().toStdString();
  }
  // What readBack gives for the untouched table. Tests compare with it to show that nothing was
  // written.
  static constexpr const char* kStart =
      "F 12 Dealerzy\nC 3 Klienci <b>VIP</b>\nF 5 Leasing\nP 1 Osobowe\nF 0 Bez kodu\n";
  std::string path_;
};

TEST_F(Dictionary, EachKindHasItsCaptionAndListsOnlyItsOwnCategoriesInCodeOrder) {
  struct Case {
    const char* kind;
    const char* caption;
    std::vector<QString> codes;
  } const cases[] = {
      {"F", "KATEGORIE - FIRMY", {"0", "5", "12"}},
      {"C", "KATEGORIE - LUDZIE", {"3"}},
      {"P", "KATEGORIE - POJAZDY", {"1"}},
      {"X", "KATEGORIE - POJAZDY", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A leftover value is put in first, so the "0" found after opening shows that the window
    // resets it.
    g::setText("glob_kat", "77");
    CategoryDictionaryWindow w(c.kind);
    showActive(&w);
    EXPECT_EQ(w.windowTitle(), q(c.caption));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.isModal());
    // The kind X has no rows and gives an empty list, though it shares its caption with P.
    EXPECT_EQ(column(w.list(), 0), c.codes);
    EXPECT_EQ(g::text("glob_kat"), "0");
    click(&w, "Rezygnacja");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(g::text("glob_kat"), "0");
  }
  // Loaded texts are plain text.
  CategoryDictionaryWindow w("C");
  showActive(&w);
  // The tags must appear as typed characters, both in the list and in the field.
  EXPECT_EQ(cell(w.list(), 0, 1), q("Klienci <b>VIP</b>"));
  EXPECT_EQ(field(&w, "opis")->text(), q("Klienci <b>VIP</b>"));
}

TEST_F(Dictionary, TheChosenCodesDigitsGoToTheMailboxAndCodeZeroCannotBeChosenNorCorrected) {
  CategoryDictionaryWindow w("F");
  showActive(&w);
  // Code 0 sorts first among the codes of F, so the window opens on the row that cannot be chosen.
  ASSERT_EQ(w.list()->currentRow(), 0);
  EXPECT_FALSE(button(&w, "OK")->isEnabled()) << "code 0";
  EXPECT_FALSE(button(&w, "Popraw")->isEnabled());
  EXPECT_TRUE(button(&w, "Nowa")->isEnabled());
  // Return has to respect the same rule as the disabled OK button: the window stays open on code
  // 0.
  QTest::keyClick(w.list(), Qt::Key_Return);
  EXPECT_TRUE(w.isVisible());
  QTest::keyClick(w.list(), Qt::Key_Down);
  EXPECT_EQ(field(&w, "kod")->text(), "5");
  EXPECT_TRUE(button(&w, "OK")->isEnabled());
  EXPECT_TRUE(button(&w, "Popraw")->isEnabled());
  // The rows are 0, 5 and 12, so row 2 is code 12. Its digits are stored without the padding of
  // the index key.
  doubleClickRow(w.list(), 2);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(g::text("glob_kat"), "12");
}

TEST_F(Dictionary, ANewCodeTheKindHoldsAsksAndOnlyYesWritesOverIt) {
  CategoryDictionaryWindow w("F");
  showActive(&w);
  click(&w, "Nowa");
  EXPECT_TRUE(field(&w, "kod")->text().isEmpty());
  EXPECT_FALSE(field(&w, "kod")->isReadOnly());
  for (const char* b : {"Nowa", "Popraw", "OK"}) EXPECT_FALSE(button(&w, b)->isEnabled()) << b;
  type(&w, "kod", "12");
  type(&w, "opis", "Dealerzy sieci");

  // The answer is set before the click that brings up the question.
  ui_.answerQuestion(false);
  click(&w, "Zapisz");
  ASSERT_EQ(calls(ui::ScriptedUi::Kind::Question).size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(calls(ui::ScriptedUi::Kind::Question)[0].text), "Podany kod kategorii już istnieje, zastąpić?");
  EXPECT_EQ(cp1250::toUtf8(calls(ui::ScriptedUi::Kind::Question)[0].title), "Na pewno?");
  EXPECT_EQ(readBack(), kStart);
  EXPECT_FALSE(field(&w, "opis")->isReadOnly()) << "No leaves the entry open";
  EXPECT_EQ(field(&w, "opis")->text(), q("Dealerzy sieci"));
  EXPECT_TRUE(button(&w, "Zapisz")->isEnabled());

  ui_.answerQuestion(true);
  click(&w, "Zapisz");
  // The row of F 12 is changed where it lies, first in the file, and no second F 12 is added.
  EXPECT_EQ(readBack(), "F 12 Dealerzy sieci\nC 3 Klienci <b>VIP</b>\nF 5 Leasing\nP 1 Osobowe\nF 0 Bez kodu\n");
  EXPECT_TRUE(field(&w, "opis")->isReadOnly());
  for (const char* b : {"Nowa", "Popraw", "OK"}) EXPECT_TRUE(button(&w, b)->isEnabled()) << b;
  EXPECT_EQ(column(w.list(), 0), (std::vector<QString>{"0", "5", "12"}));
}

TEST_F(Dictionary, ANewCodeIsAppendedAndACorrectionWritesOnlyIntoACodeTheKindHolds) {
  CategoryDictionaryWindow w("C");
  showActive(&w);
  click(&w, "Nowa");
  type(&w, "kod", "12");  // held by kind F, not by C
  type(&w, "opis", "Flota");
  click(&w, "Zapisz");
  // The code is looked up together with the kind, so F 12 is no obstacle: no question comes up,
  // and the row is appended.
  EXPECT_EQ(readBack(), std::string(kStart) + "C 12 Flota\n");
  EXPECT_EQ(column(w.list(), 0), (std::vector<QString>{"3", "12"}));
  EXPECT_EQ(w.list()->currentRow(), 1) << "the list shows the entry saved";

  click(&w, "Popraw");
  EXPECT_FALSE(field(&w, "kod")->isReadOnly());
  type(&w, "kod", "5");  // only kind F has a 5
  type(&w, "opis", "Nie trafi");
  click(&w, "Zapisz");
  // C holds no 5, so the correction writes nothing; it neither adds a row nor touches the 5 of
  // kind F.
  EXPECT_EQ(readBack(), std::string(kStart) + "C 12 Flota\n");

  clickRow(w.list(), 0);
  click(&w, "Popraw");
  // The code stays 3, so the save finds the row of C and replaces its description in place.
  type(&w, "opis", "Klienci stali");
  click(&w, "Zapisz");
  EXPECT_EQ(readBack(), "F 12 Dealerzy\nC 3 Klienci stali\nF 5 Leasing\nP 1 Osobowe\nF 0 Bez kodu\nC 12 Flota\n");
  // OPIS was created 40 characters wide, and the field accepts no longer text.
  EXPECT_EQ(field(&w, "opis")->maxLength(), 40) << "no more than the field holds";
}

TEST_F(Dictionary, WithoutTheRightsOfAManagerNothingCanBeAddedOrCorrected) {
  for (const char* rights : {"K", "", "S,B"}) {
    SCOPED_TRACE(rights);
    g::setText("has_status", rights);
    CategoryDictionaryWindow w("F");
    showActive(&w);
    // On code 0 "Popraw" is disabled whatever the rights. Moving down to code 5 leaves the rights
    // as the reason.
    QTest::keyClick(w.list(), Qt::Key_Down);
    EXPECT_FALSE(button(&w, "Nowa")->isEnabled());
    EXPECT_FALSE(button(&w, "Popraw")->isEnabled());
    EXPECT_TRUE(button(&w, "OK")->isEnabled());
  }
  // An A alone is enough, without the D that SetUp gives.
  g::setText("has_status", "A");
  CategoryDictionaryWindow w("F");
  showActive(&w);
  EXPECT_TRUE(button(&w, "Nowa")->isEnabled());
}

TEST_F(Dictionary, ClosingRemovesTheKindsFilterAndGivesBackTheOrderAndArea) {
  tables::Table* t = workAreas().byAlias("KTRG");
  // Order 0 is set first so that it differs from the code order the window lists in; otherwise a
  // forgotten restore would go unnoticed.
  ASSERT_TRUE(t->setOrder(0).isOk());
  // get_ktrg returns only when its window closes, so the second function checks the filter and
  // presses Escape while the first is still running.
  whileModal([] { siblings::get_ktrg("F"); },
             [](QWidget* w) {
               EXPECT_TRUE(workAreas().byAlias("KTRG")->hasFilter());
               QTest::keyClick(w->findChild<QTableWidget*>("lista_ktrg"), Qt::Key_Escape);
             });
  EXPECT_FALSE(t->hasFilter());
  EXPECT_EQ(t->order(), 0);
  // Area 3 was selected in SetUp, while KTRG lies in 60, so a window that left its own area
  // selected would show here.
  EXPECT_EQ(workAreas().selected(), 3);
  EXPECT_EQ(g::text("glob_kat"), "0");
}

}  // namespace
}  // namespace sibtest
