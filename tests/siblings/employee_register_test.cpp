// The employee register over the program's own PRAC, driven through its
// window: the list, new entries and their codes, corrections, the inactive
// mark and deletion under the row's lock, the search, the printed list and
// the choice.

#include "siblings/employee_register.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <cstdio>

#include "framework/settings/globals.h"
#include "platform/report/report.h"
#include "platform/tables/table.h"
#include "siblings/row_fields.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::EmployeeRegister;
using siblings::EmployeeRegisterWindow;
using tables::workAreas;

// Runs the register's window against a PRAC table built for the test, using clicks and keys, and
// compares what the widgets show with what the records hold afterwards. A test puts its rows in
// and opens the table first, then builds the window, since the window works on the table already
// open under the alias PRAC. The rights text, the lock wait and the work areas are shared by the
// whole process, so the set-up and the helpers put them in a known state. A held row comes from a
// second process, which has to report its lock before the window is used.
class Employees : public PickerRun {
 protected:
  void SetUp() override {
    PickerRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
    // With K alone the editing buttons stay disabled, so the tests that change rows need the D as
    // well.
    g::setText("has_status", "K,D");
    savedWait_ = tables::autoLockWaitMs();
  }
  void TearDown() override {
    // The wait belongs to the process, not to a test; one shortened to 150 ms here would otherwise
    // carry over into later tests.
    tables::setAutoLockWaitMs(savedWait_);
    PickerRun::TearDown();
  }
  fs::path pracFile() const { return tableIn(data_, "PRAC"); }
  // PRAC with `rows`, open in its work area on tag 1; area 2 selected.
  void openPrac(const std::vector<Row>& rows) {
    std::string err;
    // Rows go into the file before it is opened, in the order given, so in a new table the first
    // one is record 1.
    if (!rows.empty()) ASSERT_TRUE(addRowsTo(pracFile(), rows, &err)) << err;
    // use() opens into the selected area. Area 407 therefore has to be selected first, and area 2
    // selected at the end stands for the caller's own place, which the window must give back.
    workAreas().select(407);
    ASSERT_TRUE(workAreas().use(pracFile().string(), tables::Access::Shared, "PRAC").isOk());
    // Tag 1 differs from tag 2, which the window lists by, so a test can see whether the caller's
    // order was restored.
    ASSERT_TRUE(workAreas().current()->setOrder(1).isOk());
    workAreas().select(2);
  }
  // Short name and surname are separate arguments so that a test can make the two sort
  // differently. Plan and status are blank unless given.
  static Row person(int64_t kod, const char* imie, const char* nazwisko, const char* nazwa, const char* plan = "",
                    const char* stat = "", const char* stanowisko = "Doradca") {
    return {{"KOD", N(kod)},   {"IMIE", C(imie)},     {"NAZWISKO", C(nazwisko)},    {"NAZWA", C(nazwa)},
            {"PLAN", C(plan)}, {"STAT_ACC", C(stat)}, {"STANOWISKO", C(stanowisko)}};
  }
  // Four named employees and one entry without names; list order (tag 2):
  // the unnamed, ADAMSKA, AZIEL, KOWALSKI, NOWAK.
  void openStaff() {
    // Record numbers follow this order, not the list's: Kowalski is 1, Nowak 2, the unnamed entry
    // 3, Adamska 4, Zieliński 5. Zieliński's short name AZIEL puts him second among the named
    // employees in the list but last by surname, which tells the two orders apart.
    openPrac({person(41, "Jan", "Kowalski", "KOWALSKI", "T", "", "Doradca"),
              person(7, "Anna", "Nowak", "NOWAK", "N", "", "Kasjer"), person(12, "", "", ""),
              person(20, "Ewa", "Adamska", "ADAMSKA", "", "A", "Księgowa"),
              person(30, "Piotr", "Zieliński", "AZIEL", "", "", "Mechanik")});
  }
  tables::Table* prac() const { return workAreas().byAlias("PRAC"); }
  // A field of record `recno`, trimmed.
  std::string at(uint32_t recno, const char* field) const {
    tables::Table* t = prac();
    // The window uses the same record pointer, so reading a field must not move it. A pointer past
    // the end is left alone: with five records it stands at 6, which is no record to go back to.
    const uint32_t keep = t->recno();
    EXPECT_TRUE(t->goTo(recno).isOk());
    std::string v = cp1250::toUtf8(siblings::fields::trimRight(siblings::fields::text(*t, field)));
    if (keep <= t->recCount()) (void)t->goTo(keep);
    return v;
  }
  static QLineEdit* field(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
  // Typed key by key; letters beyond ASCII come as the keyboard sends them,
  // as text with no key code of their own.
  static void keys(QWidget* w, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClick(w, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  // The old text is deleted by key before the new one is typed, so the field's own input handling
  // sees the whole change, and an empty argument leaves the field empty.
  static void type(QWidget* w, const char* name, const char* utf8) {
    QLineEdit* f = field(w, name);
    f->setFocus();
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Delete);
    keys(f, QString::fromUtf8(utf8));
  }
  static QString shownCode(QWidget* w) { return field(w, "kod")->text(); }
  // Another workstation holding row `recno` of PRAC.
  void hold(QProcess& other, int recno) {
    // exec replaces the shell with the locker, so the pipes and the process held in `other` are
    // the locker's own and closing its input reaches it directly. The quotes keep a path with
    // spaces in one piece.
    other.start("/bin/sh", {"-c", QString("exec '%1/rowlocker' '%2' %3")
                                      .arg(TILL_BIN_DIR, QString::fromStdString(pracFile().string()))
                                      .arg(recno)});
    ASSERT_TRUE(other.waitForStarted());
    // Started does not yet mean locked. Without waiting for the LOCKED line the window could get
    // to the row first and the test would pass or fail by chance.
    ASSERT_TRUE(other.waitForReadyRead(60000));
    ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  }
  static void release(QProcess& other) {
    // The end of its input tells the locker to finish; waiting for its exit makes sure the row is
    // free when the test goes on.
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(60000));
  }
  int savedWait_ = 0;
};

TEST_F(Employees, TheListShowsPlannedPositionsInCapitalsAndInactiveRowsDarkerAsPlainText) {
  openStaff();
  EmployeeRegisterWindow w(true);
  showActive(&w);
  EXPECT_EQ(w.windowTitle(), q("Kartoteka pracowników"));
  EXPECT_EQ(column(w.list(), 1), (std::vector<QString>{"", "Adamska", q("Zieliński"), "Kowalski", "Nowak"}));
  // Only Kowalski has the plan mark T, so his position alone is in capitals; Nowak's N counts as
  // not planned.
  EXPECT_EQ(column(w.list(), 2), (std::vector<QString>{"doradca", q("księgowa"), "mechanik", "DORADCA", "kasjer"}));
  EXPECT_EQ(column(w.list(), 4), (std::vector<QString>{"12", "20", "30", "41", "7"}));
  // Row 1 is Adamska with status A, row 2 is Zieliński without a status.
  EXPECT_LT(w.list()->item(1, 0)->background().color().lightness(),
            w.list()->item(2, 0)->background().color().lightness());
  EXPECT_EQ(w.list()->currentRow(), 0);
  auto* pages = w.findChild<QTabWidget*>();
  ASSERT_EQ(pages->count(), 3);
  EXPECT_FALSE(pages->isTabEnabled(2));
  EXPECT_TRUE(field(&w, "kod")->isReadOnly());
  EXPECT_FALSE(button(&w, "Zapisz")->isEnabled());
  EXPECT_EQ(field(&w, "nazwisko")->maxLength(), 30);
  EXPECT_EQ(field(&w, "grupa")->maxLength(), 2);
  EXPECT_EQ(field(&w, "email")->maxLength(), 60);
  click(&w, "Koniec");
  EXPECT_EQ(prac()->order(), 1) << "the caller's order comes back";
  EXPECT_EQ(workAreas().selected(), 2);
}

TEST_F(Employees, NowyProposesTheNextCodeAndTheSurnameFillsThePlainShortName) {
  {
    // An empty table is the lower limit: with no highest code to add to, the first entry gets 1.
    openPrac({});
    EmployeeRegisterWindow w(true);
    showActive(&w);
    EXPECT_FALSE(button(&w, "Edycja")->isEnabled()) << "nothing to correct";
    click(&w, "Nowy");
    EXPECT_EQ(shownCode(&w), "1");
    EXPECT_FALSE(field(&w, "kod")->isReadOnly());
    // The surname has the focus at once, so the keys below need no click.
    EXPECT_EQ(QApplication::focusWidget(), field(&w, "nazwisko"));
    keys(field(&w, "nazwisko"), q("Łącki"));
    // Ł and ą lose their marks and the rest is put in capitals, giving LACKI while the surname
    // itself keeps its spelling.
    EXPECT_EQ(field(&w, "nazwa")->text(), "LACKI");
    type(&w, "imie", "Jan");
    type(&w, "dzial", "serwis");
    EXPECT_EQ(field(&w, "dzial")->text(), "SERWIS");
    click(&w, "Zapisz");
    EXPECT_TRUE(field(&w, "kod")->isReadOnly());
    EXPECT_EQ(column(w.list(), 1), (std::vector<QString>{q("Łącki")}));
  }
  // What an independent reader finds.
  QProcess py;
  // A separate process reads the file while PRAC is still open here, so the entry must have
  // reached the file and not just this program's buffers. repr() makes a blank PLAN visible as ''.
  py.start("/usr/bin/python3", {"-c",
                                "import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1250'):"
                                " print(int(r['KOD']), r['IMIE'], r['NAZWISKO'], r['NAZWA'], r['DZIAL'], repr(r['PLAN']))",
                                QString::fromStdString(pracFile().string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).toStdString(), "1 Jan Łącki LACKI SERWIS ''\n")
      << py.readAllStandardError().toStdString();

  // The first window is gone with its block, so its area can be closed and PRAC opened again with
  // the staff added.
  workAreas().closeAll();
  openStaff();
  EmployeeRegisterWindow w(true);
  showActive(&w);
  click(&w, "Nowy");
  EXPECT_EQ(shownCode(&w), "42") << "the highest code was 41";
}

TEST_F(Employees, ANewEntryWithACodeAlreadyHeldIsRefusedAndThatEmployeeKept) {
  openStaff();
  EmployeeRegisterWindow w(true);
  showActive(&w);
  click(&w, "Nowy");
  // 7 is Nowak's code, in record 2.
  type(&w, "kod", "7");
  type(&w, "nazwisko", "Nowicki");
  click(&w, "Zapisz");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Taki kod ma już inny pracownik...");
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  // A refusal must neither append a sixth record nor overwrite the holder of the code.
  EXPECT_EQ(prac()->recCount(), 5u);
  EXPECT_EQ(at(2, "NAZWISKO"), "Nowak");
  EXPECT_FALSE(field(&w, "kod")->isReadOnly()) << "the entry stays open for another code";
  // The lock taken for the check has to go even when nothing is saved, or other workstations would
  // stay blocked while the user thinks of another code.
  EXPECT_FALSE(prac()->fileLocked());

  // Only the code is retyped; the surname from the refused attempt is still in its field and gives
  // NOWICKI below.
  type(&w, "kod", "8");
  click(&w, "Zapisz");
  EXPECT_EQ(prac()->recCount(), 6u);
  // integer() reads the current record, so the pointer is put on the new one first.
  EXPECT_TRUE(prac()->goTo(6).isOk());
  EXPECT_EQ(siblings::fields::integer(*prac(), "KOD"), 8);
  EXPECT_EQ(at(6, "NAZWA"), "NOWICKI");
}

TEST_F(Employees, ANewEntryWhileAnotherWorkstationHoldsARowIsToldAndNothingAppended) {
  openStaff();
  // A short wait lets the save give up quickly instead of holding the test for the usual time.
  tables::setAutoLockWaitMs(150);
  QProcess other;
  // The row held is Nowak's, which the new entry does not touch; it still stops the append. The
  // macro is needed because an ASSERT inside a helper ends just the helper, not the test.
  ASSERT_NO_FATAL_FAILURE(hold(other, 2));
  EmployeeRegisterWindow w(true);
  showActive(&w);
  click(&w, "Nowy");
  type(&w, "nazwisko", "Nowicki");
  click(&w, "Zapisz");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie...");
  EXPECT_EQ(prac()->recCount(), 5u);
  ASSERT_NO_FATAL_FAILURE(release(other));
}

TEST_F(Employees, UsunTogglesTheInactiveMarkDeletesAnUnnamedEntryAndWaitsForAHeldRow) {
  openStaff();
  EmployeeRegisterWindow w(true);
  showActive(&w);
  clickRow(w.list(), 3);  // Kowalski, planned
  // The first press sets status A and turns plan T into N. The second clears the status but leaves
  // the plan at N, so the round trip does not bring the T back.
  click(&w, "Usuń");
  EXPECT_EQ(at(1, "STAT_ACC"), "A");
  EXPECT_EQ(at(1, "PLAN"), "N");
  click(&w, "Usuń");
  EXPECT_EQ(at(1, "STAT_ACC"), "");
  EXPECT_EQ(at(1, "PLAN"), "N");
  EXPECT_EQ(w.list()->currentRow(), 3);

  clickRow(w.list(), 0);  // the entry without names
  click(&w, "Usuń");
  // Deletion marks the record without removing it: record 3 can still be reached, while the list
  // no longer shows it.
  EXPECT_TRUE(prac()->goTo(3).isOk());
  EXPECT_TRUE(prac()->deleted());
  EXPECT_EQ(column(w.list(), 1), (std::vector<QString>{"Adamska", q("Zieliński"), "Kowalski", "Nowak"}));
  EXPECT_EQ(shownCode(&w), "20") << "the next row is shown";

  tables::setAutoLockWaitMs(150);
  QProcess other;
  ASSERT_NO_FATAL_FAILURE(hold(other, 2));
  // With the unnamed entry gone the rows moved up by one, so Nowak is now row 3 instead of 4; he
  // is still record 2.
  clickRow(w.list(), 3);  // Nowak, held elsewhere
  click(&w, "Usuń");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  // Both fields must keep their old values, since the press changes them together.
  EXPECT_EQ(at(2, "STAT_ACC"), "");
  EXPECT_EQ(at(2, "PLAN"), "N");
  ASSERT_NO_FATAL_FAILURE(release(other));
}

TEST_F(Employees, EdycjaSavesThePlanningMarkOnlyWhenItWasTAndARowChangeDropsTheInput) {
  openStaff();
  EmployeeRegisterWindow w(true);
  showActive(&w);
  clickRow(w.list(), 4);  // Nowak, plan "N"
  click(&w, "Edycja");
  EXPECT_TRUE(field(&w, "kod")->isReadOnly());
  type(&w, "stanowisko", "Kasjer główny");
  // Digits alone are typed; the field supplies the dash, and 00-950 is what gets stored.
  type(&w, "kod_poczt", "00950");
  type(&w, "data_zat", "20230301");
  w.findChild<QPlainTextEdit*>("inf_dod")->setFocus();
  // The tags must come back as typed, which shows that the note is handled as plain text.
  keys(w.findChild<QPlainTextEdit*>("inf_dod"), q("Zmiana <b>od</b> marca"));
  click(&w, "Zapisz");
  EXPECT_EQ(at(2, "STANOWISKO"), "Kasjer główny");
  EXPECT_EQ(at(2, "PLAN"), "") << "a loaded N is saved blank";
  EXPECT_EQ(at(2, "KOD_POCZT"), "00-950");
  EXPECT_TRUE(prac()->goTo(2).isOk());
  EXPECT_EQ(siblings::fields::date(*prac(), "DATA_ZAT"), *Date::fromYmd(2023, 3, 1));
  EXPECT_EQ(cp1250::toUtf8(siblings::fields::text(*prac(), "INF_DOD")), "Zmiana <b>od</b> marca");
  EXPECT_EQ(field(&w, "kod_poczt")->text(), "00-950");

  clickRow(w.list(), 3);  // Kowalski, plan "T"
  click(&w, "Edycja");
  type(&w, "imie", "Janusz");
  click(&w, "Zapisz");
  // A loaded T survives the save, unlike the N above.
  EXPECT_EQ(at(1, "PLAN"), "T");

  click(&w, "Edycja");
  type(&w, "imie", "Zmieniony");
  // Down moves from Kowalski to Nowak in the middle of a correction. The form leaves editing and
  // loads Anna, and Janusz from the earlier save stays in record 1.
  QTest::keyClick(w.list(), Qt::Key_Down);
  EXPECT_TRUE(field(&w, "imie")->isReadOnly());
  EXPECT_EQ(field(&w, "imie")->text(), "Anna");
  EXPECT_EQ(at(1, "IMIE"), "Janusz") << "the input was dropped";
  EXPECT_FALSE(button(&w, "Zapisz")->isEnabled());
}

TEST_F(Employees, WithoutTheRightsOfAManagerNothingCanBeChanged) {
  openStaff();
  // K without D, no rights at all, and marks that are neither.
  for (const char* rights : {"K", "", "S,B"}) {
    SCOPED_TRACE(rights);
    // Set before the window is built, so that each pass opens it under the rights being tried.
    g::setText("has_status", rights);
    EmployeeRegisterWindow w(true);
    showActive(&w);
    for (const char* b : {"Nowy", "Edycja", "Usuń", "Zapisz"}) EXPECT_FALSE(button(&w, b)->isEnabled()) << b;
    EXPECT_TRUE(button(&w, "OK")->isEnabled());
  }
}

TEST_F(Employees, TheSearchLandsOnTheShortNameAndAMissReturnsToTheRowShownBefore) {
  openStaff();
  EmployeeRegisterWindow w(true);
  showActive(&w);
  clickRow(w.list(), 4);
  QLineEdit* search = field(&w, "szukaj");
  search->setFocus();
  // Lower-case keys find KOWALSKI, so the search does not depend on the case typed.
  QTest::keyClicks(search, "kow");
  EXPECT_EQ(field(&w, "nazwisko")->text(), "Kowalski");
  EXPECT_EQ(w.list()->currentRow(), 3);
  EXPECT_EQ(prac()->order(), 2);
  // The text is now "kowx", which no short name begins with.
  QTest::keyClicks(search, "x");
  EXPECT_EQ(field(&w, "nazwisko")->text(), "Kowalski") << "a miss stays on the row shown before";
  click(&w, ">");
  EXPECT_EQ(field(&w, "nazwisko")->text(), "Nowak");
  click(&w, ">");
  EXPECT_EQ(field(&w, "nazwisko")->text(), "Nowak") << "> stays on the last row";
  click(&w, "<");
  EXPECT_EQ(field(&w, "nazwisko")->text(), "Kowalski");
}

TEST_F(Employees, ThePrintedListIsInSurnameOrderAndLeavesFolderAndRowAsTheyWere) {
  openStaff();
  report::setLayoutsFolder(fs::path(TILL_SOURCE_DIR) / "reports");
  EmployeeRegisterWindow w(true);
  showActive(&w);
  clickRow(w.list(), 4);
  // Printing must not leave the process in another folder, so the folder is noted before and
  // compared after.
  const fs::path folder = fs::current_path();
  // The window's printer prompt, cancelled: nothing printed, nothing shown.
  ui_.answerPrinter(std::nullopt);
  click(&w, "drukuj listę");
  EXPECT_TRUE(messages().empty());

  // The printing is checked on a register without a window, standing on record 2, so that its row,
  // its order and the table's pointer can be read directly.
  EmployeeRegister reg;
  reg.open();
  reg.show(2);
  const fs::path pdf = root_ / "prac.pdf";
  ASSERT_TRUE(reg.print(print::Target::pdf(pdf)));
  EXPECT_EQ(reg.current(), 2u);
  EXPECT_EQ(prac()->recno(), 2u);
  EXPECT_EQ(prac()->order(), 2);
  EXPECT_EQ(fs::current_path(), folder);
  std::string text;
  // The PDF's text goes to standard output through "-". If the tool cannot be run the text stays
  // empty and the check for Adamska fails.
  if (FILE* p = ::popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    ::pclose(p);
  }
  // Zieliński is expected last, although AZIEL puts him second in the window's list.
  const size_t a = text.find("Adamska"), k = text.find("Kowalski"), n = text.find("Nowak"),
               z = text.find("Zieliński");
  ASSERT_NE(a, std::string::npos) << text;
  EXPECT_LT(a, k);
  EXPECT_LT(k, n);
  EXPECT_LT(n, z);
  EXPECT_NE(text.find("Lista pracowników"), std::string::npos);
  report::setLayoutsFolder({});
}

TEST_F(Employees, OkAndADoubleClickHandTheEmployeeBackAndKoniecOrEscNothing) {
  openStaff();
  g::setInt("glob_ktr", 0);
  // The call blocks while the window is modal, so the second function does the clicking from
  // inside it. Row 3 is Kowalski, code 41.
  whileModal([] { siblings::get_prac(true); },
             [](QWidget* w) { doubleClickRow(w->findChild<QTableWidget*>("lista_prac"), 3); });
  EXPECT_EQ(g::integer("glob_ktr"), 41);
  // The name is handed over padded to 15 characters: three letters and twelve spaces.
  EXPECT_EQ(g::text("glob_nazwa_1"), std::string("Jan") + std::string(12, ' '));
  EXPECT_EQ(siblings::fields::trimRight(g::text("glob_nazwa_2")), "Kowalski");

  whileModal([] { siblings::get_prac(true); },
             [](QWidget* w) {
               clickRow(w->findChild<QTableWidget*>("lista_prac"), 4);
               QTest::mouseClick(button(w, "OK"), Qt::LeftButton);
             });
  EXPECT_EQ(g::integer("glob_ktr"), 7);

  // Kowalski is selected but the window is left with Esc, so the code must stay 7: selecting a row
  // is not yet choosing it.
  whileModal([] { siblings::get_prac(true); },
             [](QWidget* w) {
               clickRow(w->findChild<QTableWidget*>("lista_prac"), 3);
               QTest::keyClick(w->findChild<QTableWidget*>("lista_prac"), Qt::Key_Escape);
             });
  whileModal([] { siblings::get_prac(true); },
             [](QWidget* w) { QTest::mouseClick(button(w, "Koniec"), Qt::LeftButton); });
  EXPECT_EQ(g::integer("glob_ktr"), 7);

  // Not modal: the window stays open after the call returns.
  siblings::get_prac(false);
  QWidget* open = nullptr;
  // The open window is looked up by its object name among the visible top-level ones.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == "get_prac" && top->isVisible()) open = top;
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->isModal());
  open->close();
}

}  // namespace
}  // namespace sibtest
