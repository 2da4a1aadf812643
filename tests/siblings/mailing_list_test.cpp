// The mailing-list dialog: the entry of each kind read from the row with the
// record number given, and what each way out leaves in the run's A_LST.

#include "siblings/mailing_list.h"

#include <QLineEdit>

#include "platform/tables/table.h"
#include "siblings/row_fields.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

using siblings::MailingListWindow;
using tables::workAreas;

// Gives each test a firm register, a supplier register, contacts and staff with known rows, open
// under the aliases the dialog reads. The order in which rows are added matters, because the tests
// name them by record number: the first row added is record 1.
class MailingList : public PickerRun {
 protected:
  void SetUp() override {
    PickerRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
    SiblingDb pnx = build(Db::Pnx);
    // Customers and suppliers share these four fields, so one helper serves both. The staff table
    // below differs: its address field is EMAIL, not E_MAIL.
    auto firm = [](int64_t kod, const char* n1, const char* n2, const char* mail) {
      return Row{{"KOD", N(kod)}, {"NAZWA_1", C(n1)}, {"NAZWA_2", C(n2)}, {"E_MAIL", C(mail)}};
    };
    ASSERT_TRUE(pnx.add("odbiorcy", std::vector<Row>{firm(120, "Auto-Serwis", "Sp. z o.o.", "biuro@auto.pl"),
                                                     firm(121, "Żuraw & Syn", "", "zuraw@syn.pl")}))
        << pnx.error();
    ASSERT_TRUE(pnx.add("dostawcy", firm(210, "Hurt Części", "S.A.", "hurt@czesci.pl"))) << pnx.error();
    // The contacts carry the codes of the two firms above, so code 120 belongs to both a firm and
    // a person. The address with markup in it must come out letter for letter.
    ASSERT_TRUE(pnx.add("kontakty", std::vector<Row>{{{"RODZAJ", C("C")}, {"KOD", N(120)}, {"NAZWISKO", C("Nowak")},
                                                      {"IMIE", C("Anna")}, {"E_MAIL", C("anna@auto.pl")}},
                                                     {{"RODZAJ", C("C")}, {"KOD", N(121)}, {"NAZWISKO", C("Łęcki")},
                                                      {"IMIE", C("Jan")}, {"E_MAIL", C("<b>jan</b>@syn.pl")}}}))
        << pnx.error();
    std::string err;
    ASSERT_TRUE(addRowsTo(tableIn(data_, "PRAC"),
                          {{{"KOD", N(7)}, {"IMIE", C("Ewa")}, {"NAZWISKO", C("Kowalska")}, {"EMAIL", C("ewa@firma.pl")}},
                           {{"KOD", N(8)}, {"IMIE", C("Piotr")}, {"NAZWISKO", C("Lis")}, {"EMAIL", C("piotr@firma.pl")}}},
                          &err))
        << err;
    const std::pair<const char*, fs::path> tables[] = {{"ODB", pnx.tablePath("odbiorcy")},
                                                       {"DST", pnx.tablePath("dostawcy")},
                                                       {"KNTK", pnx.tablePath("kontakty")},
                                                       {"PRAC", tableIn(data_, "PRAC")}};
    // Incremented before use, so the four tables land in areas 31 to 34, clear of area 2, which
    // the tests watch.
    int area = 30;
    for (const auto& [alias, path] : tables) {
      workAreas().select(++area);
      // The table opens in the selected area, hence the select before it.
      ASSERT_TRUE(workAreas().use(path.string(), tables::Access::Shared, alias).isOk()) << alias;
    }
    // Area 2 stands for the caller's selection; both tests check that the dialog leaves it
    // selected.
    workAreas().select(2);
  }
  static QString shownIn(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name)->text(); }
  // Code, address, surname, first name, the same order as the expected values in the cases. For a
  // firm the last two show NAZWA_1 and NAZWA_2.
  static std::vector<QString> fieldsOf(QWidget* w) {
    return {shownIn(w, "kod"), shownIn(w, "e_mail"), shownIn(w, "nazwisko"), shownIn(w, "imie")};
  }
  // A_LST's rows: code, kind, address, surname, first name a line.
  static std::vector<std::string> listed() {
    std::vector<std::string> out;
    tables::Table* t = workAreas().byAlias("A_LST");
    // No such alias means that nothing has been added yet, which reads as an empty list.
    if (!t) return out;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      // EXPECT and not ASSERT, since ASSERT may only be used in functions returning void. The walk
      // leaves A_LST on its last row.
      EXPECT_TRUE(t->goTo(r).isOk());
      std::string line = std::to_string(t->value("KOD").asNumber().toInt64());
      for (const char* f : {"TYP", "E_MAIL", "NAZWISKO", "IMIE"})
        line += "|" + cp1250::toUtf8(siblings::fields::trimRight(t->value(f).asText()));
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(MailingList, EachKindShowsItsTablesRowOfTheRecordNumberGivenReadOnly) {
  // The last three cases have no row to show, through an unknown kind, a record past the end and
  // record 0; each must give four empty fields, not the values of a neighbouring row.
  struct Case {
    const char* kind;
    uint32_t recno;
    std::vector<QString> shown;
  } const cases[] = {
      {"O", 2, {"121", "zuraw@syn.pl", q("Żuraw & Syn"), ""}},
      {"D", 1, {"210", "hurt@czesci.pl", q("Hurt Części"), "S.A."}},
      {"P", 2, {"8", "piotr@firma.pl", "Lis", "Piotr"}},  // the own layout's EMAIL
      {"K", 2, {"121", "<b>jan</b>@syn.pl", q("Łęcki"), "Jan"}},
      {"X", 1, {"", "", "", ""}},
      {"O", 3, {"", "", "", ""}},  // past the table's end
      {"P", 0, {"", "", "", ""}},
  };
  // Parks the staff table on record 1, while the cases ask for its records 2 and 0, so a dialog
  // that moved the row and did not return would be caught after the loop.
  tables::Table* prac = workAreas().byAlias("PRAC");
  ASSERT_TRUE(prac->goTo(1).isOk());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + std::to_string(c.recno));
    MailingListWindow w(c.kind, c.recno);
    showActive(&w);
    EXPECT_EQ(w.windowTitle(), q("Dodaj do listy adresowej"));
    EXPECT_EQ(fieldsOf(&w), c.shown);
    for (QLineEdit* f : w.findChildren<QLineEdit*>()) EXPECT_TRUE(f->isReadOnly());
    click(&w, "Rezygnacja");
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(prac->recno(), 1u) << "the caller's row stays";
  EXPECT_EQ(workAreas().selected(), 2);
  EXPECT_EQ(workAreas().areaOf("A_LST"), 0) << "nothing was added, so no list was made";
}

TEST_F(MailingList, EachUseAddsOneRowToTheListOfTheRunAndRezygnacjaOrEscNone) {
  {
    MailingListWindow w("K", 1);
    showActive(&w);
    click(&w, "Dodaj do listy");
    EXPECT_FALSE(w.isVisible());
  }
  // dod_list is driven through whileModal: the first function opens the dialog, the second acts on
  // the window while it is up. Escape here must leave no row for code 7.
  whileModal([] { siblings::dod_list("P", 1); }, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  whileModal([] { siblings::dod_list("O", 1); },
             [](QWidget* w) { QTest::mouseClick(button(w, "Dodaj do listy"), Qt::LeftButton); });
  // Three uses, two rows: the second is appended to the list the first one made. Both have code
  // 120, so only the kind, K or O, tells the person from the firm.
  EXPECT_EQ(listed(), (std::vector<std::string>{"120|K|anna@auto.pl|Nowak|Anna",
                                                "120|O|biuro@auto.pl|Auto-Serwis|Sp. z o.o."}));
  EXPECT_EQ(workAreas().selected(), 2);
}

}  // namespace
}  // namespace sibtest
