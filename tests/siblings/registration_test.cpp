// Entering and correcting counterparty cards in the finder, and the flag
// boxes of a customer card with their log: the shown window driven by keys
// and clicks, the registers read back after each save.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "framework/settings/families.h"
#include "platform/base/cp1250.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "platform/ui/window_rules.h"
#include "siblings/finder_window.h"
#include "siblings/keys.h"
#include "siblings/openers.h"
#include "siblings/registration.h"
#include "siblings/registration_window.h"
#include "siblings/table_fields.h"
#include "tests/siblings/finder_driving.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace sib = till::siblings;
namespace g = till::globals;
using sib::CardEditor;
using sib::FinderWindow;
using till::testsupport::pl;

// Drives the counterparty finder with keys and clicks and reads the registers, the stored counters
// and the log back after each step. SetUp builds the central register and the program's own
// database and sets the user, the rights and the kind of list; a test then adds its rows, opens
// the tables with open() and puts a finder on screen with show(). The helpers that click and type
// work on the window held in window_, which show() replaces. The last two tests leave the window
// out: one runs the test program as two more processes that save cards into the same register at
// the same time.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// NIP_0 is made by the program's own function and holds the bare digits, 1112223344 for
// 111-222-33-44. Looking for a tax number that is already taken relies on it.
Row card(int64_t kod, const char* nazwa, const char* nazwa1, const char* nip = "") {
  return Row{{"KOD", N(kod)}, {"NAZWA", C(nazwa)}, {"NAZWA_1", C(nazwa1)}, {"NIP", C(nip)},
             {"NIP_0", Value::text(sib::keys::nip(pl(nip)))}};
}

std::string trimmed(const std::string& s) { return sib::rows::trimmed(s); }

class Registration : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    // Qt needs an application object before the first widget is made.
    till::testsupport::ensureApp("test_siblings");
    till::ui::installWindowRules();
    whx_ = build(Db::Whx);
    pointSettings();
    ASSERT_TRUE(createOwnDatabase(data_));
    // ADAM is the name expected in the stamps of saved cards and in the log. Status D allows the
    // warning, block and cash-only boxes, and C lists the central register; tests change these
    // before they call show().
    g::setText("has_user", "ADAM");
    g::setText("has_status", "D");
    g::setText("glob_kart", "C");
  }
  void TearDown() override {
    // The window works on the open tables, so it goes before the base class tears down.
    window_.reset();
    SiblingRun::TearDown();
  }
  void open() {
    ASSERT_NO_FATAL_FAILURE(openCashModule());
    ASSERT_TRUE(sib::open_whx());
  }
  void add(SiblingDb& db, const char* table, const std::vector<Row>& rows) {
    ASSERT_TRUE(db.add(table, rows)) << db.error();
  }
  FinderWindow& show(const char* kind) {
    // The new finder is built before the old one is destroyed. Widgets and references taken from
    // the old one are invalid after this line, so tests fetch them again.
    window_ = std::make_unique<FinderWindow>(kind);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }
  template <class W = QLineEdit>
  W* child(const QString& name) const {
    // findChild also returns hidden widgets, which lets tests ask whether the take-over button is
    // visible.
    W* w = window_->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  template <class W = QLineEdit>
  W* child(const char* name) const {
    return child<W>(QString::fromLatin1(name));
  }
  // Lines count from 1 here and match NAZWA_1 onwards; CardInput::lines counts from 0.
  QLineEdit* line(int n) const { return child(FinderWindow::lineName(n)); }
  void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
  void clickBox(const char* name) {
    QCheckBox* b = child<QCheckBox>(name);
    // Clicks 8 pixels from the left edge, where the box is drawn. The middle of a wide check box
    // can lie beyond its text, where a click does nothing.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
  }
  // Types into a field as the user does (the field focused first).
  void typeInto(QLineEdit* f, const char* utf8) {
    f->setFocus();
    for (const QChar c : u(utf8)) {
      // Letters outside ASCII come as the text of a key, as a Polish keyboard sends them.
      if (c.unicode() < 128)
        QTest::keyClick(f, char(c.unicode()));
      else
        QTest::sendKeyEvent(QTest::Click, f, Qt::Key_A, QString(c), Qt::NoModifier);
    }
  }
  // A new card typed and saved; the code shown afterwards.
  int64_t enter(const char* shortName, const char* line1, const char* nip = "") {
    click(CardEditor::kNewName);
    typeInto(child(FinderWindow::kShortName), shortName);
    typeInto(line(1), line1);
    if (*nip) typeInto(child(FinderWindow::kNipName), nip);
    click(CardEditor::kSaveName);
    // A new card shows 0 until it is saved, so 0 means that no code was given.
    return child(FinderWindow::kCodeName)->text().toLongLong();
  }
  // The fields of the row of `code` in the table of `alias`, "" when absent.
  std::string field(const char* alias, int64_t code, const char* name) {
    tables::Table* t = tables::workAreas().byAlias(alias);
    EXPECT_NE(t, nullptr);
    if (t == nullptr || !t->setOrder(1).isOk() || !t->seekKey(sib::keys::register1(code)).isOk() || !t->found())
      return "<none>";
    Value v;
    if (!t->get(name, &v).isOk()) return "<no field>";
    // Numbers come back as whole numbers in text, such as "-1", and dates in the form 2026.03.14,
    // so one string comparison serves all field types.
    if (v.type() == ValueType::Number) return std::to_string(v.asNumber().toInt64());
    if (v.type() == ValueType::Date) return sib::keys::date(v.asDate());
    return trimmed(v.asText());
  }
  int64_t storedCounter(const char* name) {
    // The impossible -5 goes in first, so that a reload which brings nothing from the file is
    // noticed. Afterwards the variable in memory holds the stored value.
    g::setInt(name, -5);
    EXPECT_TRUE(settings::reloadFamily(*settings::family("STP")).ok());
    return g::integer(name);
  }
  void setStoredCounter(const char* name, int64_t value) {
    // Sets the variable and saves its whole family, so memory and file agree before the next card
    // takes its code.
    g::setInt(name, value);
    ASSERT_TRUE(settings::saveFamily(*settings::family("STP")).ok());
  }
  std::vector<std::string> messageLines() const {
    std::vector<std::string> out;
    for (const auto& m : messages()) out.push_back(cp1250::toUtf8(m.title) + " | " + cp1250::toUtf8(m.text));
    return out;
  }
  uint32_t logRows() { return tables::workAreas().byAlias("LB")->recCount(); }

  SiblingDb whx_;
  std::unique_ptr<FinderWindow> window_;
};

TEST_F(Registration, ANewCardTakesTheFirstFreeCodeAboveTheCounterAndIsStoredAsTyped) {
  // Codes 1 to 500 without 17.
  ASSERT_TRUE(whx_.bulk("odbiorcy", 499, [](int64_t i) {
    // Indexes 0 to 15 give codes 1 to 16 and indexes 16 to 498 give 18 to 500, which leaves 17 as
    // the one gap.
    const int64_t code = i < 16 ? i + 1 : i + 2;
    return Row{{"KOD", N(code)}, {"NAZWA", C("K")}, {"NAZWA_1", C("k")}};
  })) << whx_.error();
  // Without the file the first save has to create it, which is checked further down.
  fs::remove(data_ / "STP.MEM");
  g::setInt("stp_nr_odb", 0);
  ASSERT_NO_FATAL_FAILURE(open());
  show("O");

  // Saving is possible only after a new card or a correction has been started.
  EXPECT_FALSE(child<QPushButton>(CardEditor::kSaveName)->isEnabled());
  click(CardEditor::kNewName);
  // Typed texts end at the register's field widths.
  EXPECT_EQ(child(FinderWindow::kShortName)->maxLength(), 15);
  EXPECT_EQ(line(1)->maxLength(), 50);
  EXPECT_EQ(child(FinderWindow::kNipName)->maxLength(), 14);
  EXPECT_EQ(child(FinderWindow::kPeselName)->maxLength(), 16);
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "0");
  EXPECT_EQ(child(FinderWindow::kKrajName)->text(), "PL");
  EXPECT_TRUE(child(FinderWindow::kShortName)->hasFocus());
  EXPECT_FALSE(child<QPushButton>(FinderWindow::kDocumentsName)->isEnabled());
  EXPECT_FALSE(child<QPushButton>(CardEditor::kCorrectName)->isEnabled());
  typeInto(child(FinderWindow::kShortName), "łódź");
  typeInto(line(1), "Łódź Sp. z o.o.");
  typeInto(line(3), "90-001 Łódź");
  typeInto(child(FinderWindow::kNipName), "725-000-11-22");
  // Letters don't get into the stored number: 12ab34 ends up in REGON as 1234.
  typeInto(child(FinderWindow::kPeselName), "12ab34");
  // "kraj" puts PL into the country; the other two leave it.
  QLineEdit* kraj = child(FinderWindow::kKrajName);
  kraj->clear();
  // The country is turned into capitals while it is typed.
  typeInto(kraj, "de");
  EXPECT_EQ(kraj->text(), "DE");
  // Clicks near the left edge for the same reason as clickBox().
  const auto choose = [&](const char* name) {
    QRadioButton* b = child<QRadioButton>(name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
  };
  choose("opc_zagranica");
  EXPECT_EQ(kraj->text(), "DE");
  choose("opc_kraj");
  EXPECT_EQ(kraj->text(), "PL");
  // This choice is stored as STATUS U, while the country stays at the PL set just before.
  choose("opc_unia");
  click(CardEditor::kSaveName);
  // The search starts above the counter's 0, finds 1 to 16 taken and stops at the gap.
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "17");
  EXPECT_TRUE(fs::exists(data_ / "STP.MEM")) << "the save creates the settings file";
  EXPECT_EQ(storedCounter("stp_nr_odb"), 17);
  EXPECT_TRUE(child(FinderWindow::kShortName)->isReadOnly());
  EXPECT_FALSE(child<QPushButton>(CardEditor::kSaveName)->isEnabled());
  EXPECT_TRUE(child(FinderWindow::kSeekName)->hasFocus());

  // The short name is stored in capitals without Polish letters, the other lines as typed. NIP
  // keeps its dashes and NIP_0 has the digits alone. Both dates are the day of the test clock.
  const std::pair<const char*, std::string> stored[] = {
      {"NAZWA", "LODZ"},         {"NAZWA_1", pl("Łódź Sp. z o.o.")}, {"NAZWA_3", pl("90-001 Łódź")},
      {"NIP", "725-000-11-22"},  {"NIP_0", "7250001122"},           {"REGON", "1234"},
      {"FORMA", "G"},            {"STATUS", "U"},                    {"KRAJ", "PL"},
      {"SYSTEM", "KAS"},         {"SYSTEM_OPR", "KAS"},              {"USER", "ADAM"},
      {"DATA_REJ", "2026.03.14"}, {"DATA_OPR", "2026.03.14"},
  };
  for (const auto& [name, want] : stored) EXPECT_EQ(field("ODB", 17, name), want) << name;
  EXPECT_EQ(window_->shown().code, 17) << "the saved card is the current row";

  // From 17 onwards the codes 18 to 500 are taken, so the next free one is 501.
  EXPECT_EQ(enter("DRUGI", "Drugi"), 501);
  EXPECT_EQ(storedCounter("stp_nr_odb"), 501);
  // A counter at the end of the codes: past the highest code and the row count.
  setStoredCounter("stp_nr_odb", 999999);
  // Nothing is free above 999999. The highest code is now 501, and so is the number of rows (499 +
  // 2), so the card gets 502 and the counter drops back to it.
  EXPECT_EQ(enter("TRZECI", "Trzeci"), 502);
  EXPECT_EQ(storedCounter("stp_nr_odb"), 502);
  EXPECT_TRUE(messages().empty()) << testing::PrintToString(messageLines());

  // What an independent reader finds in the register.
  QProcess py;
  py.start("/usr/bin/python3",
           {"-c",
            "import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
            " if r['KOD'] in (17, 501, 502): print(int(r['KOD']), r['NAZWA'], r['NAZWA_1'], r['FORMA'])",
            QString::fromStdString((folderOf(Db::Whx) / "odbiorcy.dbf").string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.readAllStandardOutput().toStdString(), "17 LODZ Łódź Sp. z o.o. G\n501 DRUGI Drugi G\n502 TRZECI Trzeci G\n");
}

TEST_F(Registration, TooLittleDataABadOrTakenNipAndNoFreeCodeWriteNothing) {
  // The card with code 999999 blocks both ways to a code later on: above a counter of 999999 there
  // is nothing, and after the highest code there is nothing either.
  add(whx_, "odbiorcy", {card(12, "ALFA", "Alfa", "111-222-33-44"), card(999999, "OSTATNI", "Ostatni")});
  ASSERT_NO_FATAL_FAILURE(open());
  setStoredCounter("stp_nr_odb", 0);
  show("O");
  const uint32_t rows = tables::workAreas().byAlias("ODB")->recCount();

  click(CardEditor::kNewName);
  // Enter goes on to the next field and never closes the finder.
  QTest::keyClick(child(FinderWindow::kShortName), Qt::Key_Return);
  EXPECT_TRUE(window_->isVisible());
  // A result of 0 means that the dialog wasn't accepted by the Enter key.
  EXPECT_EQ(window_->result(), 0);
  EXPECT_FALSE(child(FinderWindow::kShortName)->hasFocus());
  // The short name is still empty, so saving must be refused, and the focus goes to the field that
  // is lacking.
  typeInto(line(1), "Bez skrotu");
  click(CardEditor::kSaveName);
  ASSERT_EQ(messageLines(), std::vector<std::string>{"Ble... | Nie założyłem, za mało danych"});
  EXPECT_TRUE(child<QPushButton>(CardEditor::kSaveName)->isEnabled()) << "the edit state stays";
  EXPECT_FALSE(line(1)->isReadOnly());
  EXPECT_TRUE(child(FinderWindow::kShortName)->hasFocus());

  // A short tax number is told when the field is left, and kept.
  QLineEdit* nip = child(FinderWindow::kNipName);
  // Nine digits, one fewer than the ten asked for. This is a warning and doesn't stop the save, as
  // the end of the test shows.
  typeInto(nip, "123456789");
  QTest::keyClick(nip, Qt::Key_Tab);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messageLines()[1], "Minimum 10 znaków | Jakiś marny ten NIP, popraw...");
  EXPECT_EQ(nip->text(), "123456789");
  EXPECT_TRUE(child(FinderWindow::kShortName)->hasFocus());

  // The tax number of another card, typed with other dashes, is refused and emptied.
  nip->clear();
  // Without dashes this is 1112223344, the number of card 12, so the comparison goes by digits and
  // not by the text as typed.
  typeInto(nip, "11-12-22-33-44");
  QTest::keyClick(nip, Qt::Key_Tab);
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_EQ(messageLines()[2], "Taki NIP ma już kontrahent: 12 | Wpisz inny NIP albo w ogóle się wycofaj...");
  EXPECT_EQ(nip->text(), "");

  // No free code above the counter and none after the highest one.
  typeInto(child(FinderWindow::kShortName), "NOWY");
  // With the short name and first line filled in, the lack of a free code is the one reason left
  // to refuse.
  setStoredCounter("stp_nr_odb", 999999);
  click(CardEditor::kSaveName);
  ASSERT_EQ(messages().size(), 4u);
  EXPECT_EQ(messageLines()[3], "Nie założyłem | Nie ma wolnego kodu, najwyższy możliwy to 999999...");
  // A refused save leaves no blank row behind and doesn't move the counter.
  EXPECT_EQ(tables::workAreas().byAlias("ODB")->recCount(), rows);
  EXPECT_EQ(storedCounter("stp_nr_odb"), 999999);
  EXPECT_TRUE(child<QPushButton>(CardEditor::kSaveName)->isEnabled());

  // Saved with the short tax number as typed once a code is free.
  setStoredCounter("stp_nr_odb", 0);
  typeInto(nip, "987654321");
  click(CardEditor::kSaveName);
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "1");
  EXPECT_EQ(field("ODB", 1, "NIP"), "987654321");
  EXPECT_EQ(field("ODB", 1, "NAZWA_1"), "Bez skrotu");
}

TEST_F(Registration, TheTypedNipIsLookedUpInTheBranchTableAndItsNamesTakenOver) {
  add(whx_, "odbiorcy", {card(12, "ALFA", "Alfa", "111-222-33-44")});
  // Known in the branch table but without a card. It has codes in branches 0 and 2, and a debt in
  // branch 2.
  Row entry{{"NIP", C("555-666-77-88")}, {"NIP_0", C("5556667788")}, {"NAZWA", C("GAMMA")},
            {"NAZWA_1", C("Gamma")},     {"NAZWA_2", C("Spółka")},     {"NAZWA_3", C("00-001 Warszawa")},
            {"KOD_0", N(15)},            {"KOD_2", N(30)},             {"ZALEGA_2", M("120.5")}};
  // This one has the tax number of card 12, so taking it over must be refused.
  Row known{{"NIP", C("111-222-33-44")}, {"NIP_0", C("1112223344")}, {"NAZWA", C("ALFA")}, {"NAZWA_1", C("Alfa")},
            {"KOD_1", N(12)}};
  add(whx_, "odb_cent", {entry, known});
  ASSERT_NO_FATAL_FAILURE(open());
  show("O");
  QPlainTextEdit* info = child<QPlainTextEdit>(FinderWindow::kInfoName);
  // Kept to compare with the text shown when the card is loaded again later.
  const QString loaded = info->toPlainText();

  click(CardEditor::kNewName);
  // Blanks and dashes don't count: the digits 555666 are the beginning of 5556667788.
  typeInto(child(FinderWindow::kNipName), "555 666");
  // Branch 1 is left out because the entry has no code there, and the debt stands at branch 2
  // alone, written with two decimals.
  EXPECT_EQ(info->toPlainText(),
            u("NIP: 555-666-77-88\nGamma Spółka\n00-001 Warszawa\n - oddz.0 kod: 15\n - oddz.2 kod: 30  zalega: 120.50 zł"));
  // Yellow marks an entry that was found; the grey further down is the colour when there is none.
  EXPECT_EQ(info->palette().color(QPalette::Base), QColor(255, 255, 0));
  EXPECT_TRUE(child<QPushButton>(CardEditor::kTakeName)->isVisible());
  QTest::keyClick(child(FinderWindow::kNipName), Qt::Key_9);
  EXPECT_EQ(info->toPlainText(), "") << "no entry begins so";
  EXPECT_EQ(info->palette().color(QPalette::Base), QColor(240, 240, 240));
  EXPECT_FALSE(child<QPushButton>(CardEditor::kTakeName)->isVisible());
  // Takes the 9 away again, so the digits are 555666 once more and the entry is offered anew.
  QTest::keyClick(child(FinderWindow::kNipName), Qt::Key_Backspace);
  click(CardEditor::kTakeName);
  EXPECT_EQ(child(FinderWindow::kShortName)->text(), "GAMMA");
  EXPECT_EQ(child(FinderWindow::kNipName)->text(), "555-666-77-88");
  EXPECT_EQ(line(2)->text(), u("Spółka"));
  EXPECT_EQ(line(3)->text(), "00-001 Warszawa");
  EXPECT_FALSE(child<QPushButton>(CardEditor::kTakeName)->isVisible());
  EXPECT_EQ(window_->logic().table()->recCount(), 1u) << "nothing written before zapisz";

  // An entry whose tax number is on a card already: refused, the card shown.
  EXPECT_FALSE(child<QPushButton>(CardEditor::kNewName)->isEnabled());
  // Selects the number taken over, so that typing replaces it instead of adding to it.
  child(FinderWindow::kNipName)->selectAll();
  typeInto(child(FinderWindow::kNipName), "1112");
  EXPECT_EQ(child(FinderWindow::kNipName)->text(), "1112");
  EXPECT_TRUE(child<QPushButton>(CardEditor::kTakeName)->isVisible()) << info->toPlainText().toStdString();
  // The beginning 1112 was enough to offer the entry, but its full number is on card 12. The typed
  // card is given up and card 12 is loaded.
  click(CardEditor::kTakeName);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messageLines(), std::vector<std::string>{"Przycisk odmawia współpracy | Masz już kontrahenta o takim NIP-ie w kartotece..."});
  EXPECT_EQ(messages()[0].timeout, std::chrono::seconds(4));
  EXPECT_FALSE(child<QPushButton>(CardEditor::kSaveName)->isEnabled()) << "the edit state ends";
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "12");
  EXPECT_EQ(info->toPlainText(), loaded) << "a card loaded again shows its own info";

  // Without the branch table every tax number is unknown.
  const int selected = tables::workAreas().selected();
  tables::workAreas().closeArea(tables::workAreas().areaOf("ODC"));
  // Puts the selected area back, so that closing the branch table is the one change the window
  // meets.
  tables::workAreas().select(selected);
  click(CardEditor::kNewName);
  typeInto(child(FinderWindow::kNipName), "555");
  EXPECT_EQ(info->toPlainText(), "");
  EXPECT_EQ(info->palette().color(QPalette::Base), QColor(240, 240, 240));
  EXPECT_FALSE(child<QPushButton>(CardEditor::kTakeName)->isVisible());
}

TEST_F(Registration, CorrectionsAndCardsOfOtherKindsGoIntoTheirOwnRegister) {
  // Starts with a blank FORMA, another user and an old date, so that the change made by the
  // correction can be seen in each of them.
  Row cashless = card(12, "ALFA", "Alfa", "111-222-33-44");
  cashless.push_back({"FORMA", C(" ")});
  cashless.push_back({"USER", C("EWA")});
  cashless.push_back({"DATA_REJ", D(2020, 1, 1)});
  add(whx_, "odbiorcy", {cashless});
  SiblingDb vhx = build(Db::Vhx);
  // KART_CENT ties this customer of the vehicle register to card 12 of the central one.
  add(vhx, "odbiorcy", {Row{{"KOD", N(501)}, {"NAZWA", C("NOWAK")}, {"NAZWISKO", C("Nowak")}, {"KART_CENT", N(12)}}});
  add(vhx, "prac", {Row{{"KOD", N(9)}, {"NAZWA", C("KOWAL")}, {"IMIE", C("Anna")}, {"NAZWISKO", C("Kowal")},
                        {"KOD_POCZT", C("00-950")}, {"MIASTO", C("Warszawa")}, {"ADRES", C("Prosta 1")}}});
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(sib::open_vhx());
  setStoredCounter("stp_nr_odb", 0);
  setStoredCounter("stp_nr_prac", 0);

  // A correction stamps the card again and makes it cash-only, without a log row.
  show("O");
  const uint32_t logged = logRows();
  click(CardEditor::kCorrectName);
  EXPECT_TRUE(child(FinderWindow::kNipName)->isReadOnly()) << "a card with a NIP keeps it";
  EXPECT_FALSE(line(1)->isReadOnly());
  line(2)->setFocus();
  QTest::keyClicks(line(2), "Druga");
  click(CardEditor::kSaveName);
  EXPECT_EQ(field("ODB", 12, "NAZWA_2"), "Druga");
  EXPECT_EQ(field("ODB", 12, "FORMA"), "G");
  EXPECT_EQ(field("ODB", 12, "USER"), "ADAM");
  EXPECT_EQ(field("ODB", 12, "DATA_REJ"), "2026.03.14");
  EXPECT_EQ(tables::workAreas().byAlias("ODB")->recCount(), 1u);
  EXPECT_EQ(logRows(), logged);
  EXPECT_EQ(storedCounter("stp_nr_odb"), 0) << "a correction takes no code";

  // The vehicle-sales list: a new customer goes into the central register; no correction.
  g::setText("glob_kart", "L");
  // The finder is made anew because the kind of list was changed in the line before.
  show("O");
  EXPECT_EQ(window_->findChild<QCheckBox*>(CardEditor::kVipName), nullptr);
  // Code 1 is free in the central register, where 12 is the sole code in use. The listed card 501
  // doesn't matter for the search.
  enter("NOWY", "Nowy");
  EXPECT_EQ(field("ODB", 1, "NAZWA"), "NOWY");
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "501") << "the listed card is shown again";
  EXPECT_EQ(window_->logic().table()->recCount(), 1u) << "the list still shows the vehicle-sales register";
  click(CardEditor::kCorrectName);
  EXPECT_EQ(messageLines().back(), "Nic z tego... | Tę kartę można poprawić tylko w kartotece centralnej...");
  EXPECT_FALSE(child<QPushButton>(CardEditor::kSaveName)->isEnabled());

  // An employee loaded and saved unchanged keeps its postal code and town.
  show("P");
  EXPECT_EQ(window_->findChild<QCheckBox*>(CardEditor::kVipName), nullptr);
  // Nothing is typed between correcting and saving, so a field lost on the way from the row to the
  // screen and back would show up here.
  click(CardEditor::kCorrectName);
  click(CardEditor::kSaveName);
  for (auto [name, want] : {std::pair{"KOD_POCZT", "00-950"}, {"MIASTO", "Warszawa"}, {"NAZWISKO", "Kowal"},
                            {"IMIE", "Anna"}, {"ADRES", "Prosta 1"}, {"NAZWA", "KOWAL"}})
    EXPECT_EQ(field("PRAC", 9, name), want) << name;
  // A new employee stores its names and address only.
  click(CardEditor::kNewName);
  typeInto(child(FinderWindow::kShortName), "lis");
  typeInto(line(1), "Lis");
  typeInto(line(2), "Jan");
  // Postal code and town share one line on the screen and are split when saved: 31-000 goes to
  // KOD_POCZT and Kraków to MIASTO.
  typeInto(line(3), "31-000 Kraków");
  typeInto(line(4), "Rynek 2");
  // Typed on purpose, although an employee's card is expected to keep NIP empty.
  typeInto(child(FinderWindow::kNipName), "123-456-78-90");
  click(CardEditor::kSaveName);
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "1");
  for (auto [name, want] : {std::pair{"NAZWA", "LIS"}, {"NAZWISKO", "Lis"}, {"IMIE", "Jan"}, {"KOD_POCZT", "31-000"},
                            {"MIASTO", "Kraków"}, {"ADRES", "Rynek 2"}, {"NIP", ""}})
    EXPECT_EQ(field("PRAC", 1, name), name == std::string("MIASTO") ? pl(want) : want) << name;
  // Employees take their codes from a counter of their own.
  EXPECT_EQ(storedCounter("stp_nr_prac"), 1);
}

// ---- the flags ----

TEST_F(Registration, EachFlagClickIsWrittenAtOnceAndLogged) {
  // VIP holds 1 for the VIP box and -1 for the marker box. TEST_2 holds "1" for the warning and
  // "2" for the full block.
  Row vip = card(1, "VIP", "Vip");
  vip.push_back({"VIP", N(1)});
  Row warned = card(2, "UWAGA", "Uwaga");
  warned.push_back({"TEST_2", C("1")});
  Row both = card(3, "OBA", "Oba");
  both.push_back({"VIP", N(1)});
  both.push_back({"TEST_2", C("1")});
  // A value in TEST_2 other than the usual ones is shown as a full block, so an unknown mark isn't
  // overlooked.
  Row odd = card(4, "INNY", "Inny");
  odd.push_back({"TEST_2", C("X")});
  add(whx_, "odbiorcy", {vip, warned, both, odd});
  ASSERT_NO_FATAL_FAILURE(open());
  show("O");
  tables::Table* lb = tables::workAreas().byAlias("LB");
  ASSERT_EQ(tables::workAreas().areaOf("LB"), 17);
  // Joins the newest log row into one text: customer, kind, VIP before and after, block before and
  // after, user. "1;O;1;-1;;;ADAM;" is customer 1 going from VIP to marker with no block mark.
  auto lastLog = [&] {
    EXPECT_TRUE(lb->goBottom().isOk());
    std::string s;
    for (const char* f : {"KONTRAHENT", "TYP_KTR", "VIP_1", "VIP_2", "BLOK_1", "BLOK_2", "USER"}) {
      Value v;
      EXPECT_TRUE(lb->get(f, &v).isOk());
      s += (v.type() == ValueType::Number ? std::to_string(v.asNumber().toInt64()) : trimmed(v.asText())) + ";";
    }
    return s;
  };
  // Gives one character per box in the order VIP, marker, warning, full block, cash-only, then the
  // label, so "-x--- !" means that the marker alone is ticked.
  auto ticked = [&] {
    std::string s;
    for (const char* b : {CardEditor::kVipName, CardEditor::kMarkerName, CardEditor::kWarningName,
                          CardEditor::kFullBlockName, CardEditor::kCashOnlyName})
      s += child<QCheckBox>(b)->isChecked() ? "x" : "-";
    return s + " " + child<QLabel>(CardEditor::kFlagLabelName)->text().toStdString();
  };

  clickRowOf(*window_, 1);
  EXPECT_EQ(ticked(), "x---- VIP");
  EXPECT_EQ(logRows(), 0u) << "loading writes nothing";
  // VIP and marker share one field, so ticking the marker unticks VIP and turns 1 into -1.
  clickBox(CardEditor::kMarkerName);
  EXPECT_EQ(ticked(), "-x--- !");
  EXPECT_EQ(field("ODB", 1, "VIP"), "-1");
  EXPECT_EQ(lastLog(), "1;O;1;-1;;;ADAM;");
  // The first click turns -1 into 1 and the second turns 1 into 0. With the marker click before,
  // that makes three log rows.
  clickBox(CardEditor::kVipName);
  clickBox(CardEditor::kVipName);
  EXPECT_EQ(ticked(), "----- ");
  EXPECT_EQ(field("ODB", 1, "VIP"), "0");
  EXPECT_EQ(lastLog(), "1;O;1;0;;;ADAM;");
  EXPECT_EQ(logRows(), 3u);

  clickRowOf(*window_, 2);
  EXPECT_EQ(ticked(), "--x-- uwaga!");
  // Warning and full block share TEST_2, so the block takes the place of the warning and the log
  // shows 1 turned into 2.
  clickBox(CardEditor::kFullBlockName);
  EXPECT_EQ(ticked(), "---x- blokada");
  EXPECT_EQ(field("ODB", 2, "TEST_2"), "2");
  EXPECT_EQ(lastLog(), "2;O;0;0;1;2;ADAM;");
  // A click on this box still adds a log row, with equal values before and after.
  clickBox(CardEditor::kCashOnlyName);
  EXPECT_EQ(field("ODB", 2, "FORMA"), "G");
  EXPECT_EQ(lastLog(), "2;O;0;0;2;2;ADAM;") << "the cash-only mark itself is not logged";

  clickRowOf(*window_, 3);
  // VIP and warning can be ticked together, and the label then shows the warning.
  EXPECT_EQ(ticked(), "x-x-- uwaga!");
  clickRowOf(*window_, 4);
  EXPECT_EQ(ticked(), "---x- blokada");
  // Unticking the block empties the field, and the log keeps the old X as it was stored.
  clickBox(CardEditor::kFullBlockName);
  EXPECT_EQ(field("ODB", 4, "TEST_2"), "");
  EXPECT_EQ(lastLog(), "4;O;0;0;X;;ADAM;");

  // "załóż nowego" unticks the boxes on the screen only.
  clickRowOf(*window_, 3);
  const uint32_t before = logRows();
  click(CardEditor::kNewName);
  // Compares the first four boxes; cash-only, the fifth, is left out.
  EXPECT_EQ(ticked().substr(0, 4), "----");
  EXPECT_EQ(logRows(), before);
  EXPECT_EQ(field("ODB", 3, "VIP"), "1");
  EXPECT_FALSE(child<QCheckBox>(CardEditor::kVipName)->isEnabled()) << "no flag while a card is typed";
  // A row of the list ends the edit state without saving; the boxes show that card.
  clickRowOf(*window_, 1);
  EXPECT_FALSE(child<QPushButton>(CardEditor::kSaveName)->isEnabled());
  EXPECT_TRUE(child(FinderWindow::kShortName)->isReadOnly());
  EXPECT_TRUE(child<QCheckBox>(CardEditor::kVipName)->isEnabled());
  EXPECT_EQ(tables::workAreas().byAlias("ODB")->recCount(), 4u);

  // Without the right D only the VIP boxes can be clicked.
  g::setText("has_status", "A");
  show("O");
  clickRowOf(*window_, 2);
  for (const char* b : {CardEditor::kWarningName, CardEditor::kFullBlockName, CardEditor::kCashOnlyName})
    EXPECT_FALSE(child<QCheckBox>(b)->isEnabled()) << b;
  clickBox(CardEditor::kVipName);
  EXPECT_EQ(field("ODB", 2, "VIP"), "1");
  // The log row carries the unchanged block mark of card 2 along with the new VIP value.
  EXPECT_EQ(lastLog(), "2;O;0;1;2;2;ADAM;");
  EXPECT_TRUE(messages().empty()) << testing::PrintToString(messageLines());

  // What an independent reader finds in the log.
  QProcess py;
  py.start("/usr/bin/python3", {"-c",
                                "import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1]):\n"
                                " print(r['KONTRAHENT'], r['VIP_1'], r['VIP_2'], repr(r['BLOK_2']), r['DATA'])",
                                QString::fromStdString(tableIn(data_, "LOG_BLOK").string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  const QList<QByteArray> out = py.readAllStandardOutput().trimmed().split('\n');
  // One printed line per log row, so the count agrees with what the engine reports.
  ASSERT_EQ(out.size(), int(logRows()));
  EXPECT_EQ(out.front().toStdString(), "1 1 -1 '' 2026-03-14");
  EXPECT_EQ(out.back().toStdString(), "2 0 1 '2' 2026-03-14");
}

TEST_F(Registration, AFlagOfACardHeldElsewhereIsToldAndNeitherWrittenNorLogged) {
  Row vip = card(1, "VIP", "Vip");
  vip.push_back({"VIP", N(1)});
  add(whx_, "odbiorcy", {vip});
  ASSERT_NO_FATAL_FAILURE(open());
  show("O");
  QProcess other;
  // exec puts the helper in place of the shell, so closing the input and waiting for the end act
  // on the helper itself.
  other.start("/bin/sh", {"-c", QString("exec '%1/rowlocker' '%2' 1")
                                    .arg(TILL_BIN_DIR, QString::fromStdString((folderOf(Db::Whx) / "odbiorcy.dbf").string()))});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(60000));
  // From here on the other process holds the first row.
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  const int saved = tables::autoLockWaitMs();
  // Keeps both refused saves short; the old wait is restored before the lock is released.
  tables::setAutoLockWaitMs(150);

  clickBox(CardEditor::kMarkerName);
  EXPECT_EQ(messageLines(), std::vector<std::string>{"Nic z tego... | Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie..."});
  // The refused click has changed nothing in the row, and with an empty log below it is clear that
  // nothing is logged before the write succeeds.
  EXPECT_EQ(field("ODB", 1, "VIP"), "1");
  EXPECT_EQ(logRows(), 0u);
  EXPECT_TRUE(child<QCheckBox>(CardEditor::kVipName)->isChecked()) << "the boxes show the card again";
  EXPECT_FALSE(child<QCheckBox>(CardEditor::kMarkerName)->isChecked());

  // A new card while the register is held elsewhere: told, nothing written.
  const uint32_t rows = tables::workAreas().byAlias("ODB")->recCount();
  // A lock on one row of the register is enough to refuse a new card as well.
  enter("NOWY", "Nowy");
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(tables::workAreas().byAlias("ODB")->recCount(), rows);
  EXPECT_TRUE(child<QPushButton>(CardEditor::kSaveName)->isEnabled());
  tables::setAutoLockWaitMs(saved);
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  // The refused card is still in the edit state, so saving again is enough and nothing has to be
  // typed twice. Code 1 is taken, so it gets 2.
  click(CardEditor::kSaveName);
  EXPECT_EQ(child(FinderWindow::kCodeName)->text(), "2");
}

}  // namespace
}  // namespace sibtest

namespace sibtest {
namespace {

// ---- several workstations at once ----

// One workstation of the multi-process test: works on the register and the
// settings file of the run in TILL_REG_ROOT, waits for a line on its input,
// then saves TILL_REG_COUNT new customers, printing "N <code>" per card
// saved and "R" per refusal.
TEST_F(Registration, Workstation) {
  // In an ordinary run the variable isn't set and the test is skipped; the test below sets it for
  // the processes it starts.
  const char* root = std::getenv("TILL_REG_ROOT");
  if (!root) GTEST_SKIP() << "run by the multi-process test only";
  const fs::path parent(root);
  fs::current_path(parent / "dane");
  // SetUp has already built databases for this process. Pointing the settings at the parent's
  // folders before open_whx() makes it work on the shared register instead.
  pointSettingsAt({parent / "whx", parent / "wkx", parent / "vhx", parent / "ivx", parent / "pnx", parent / "ldx"});
  ASSERT_TRUE(sib::open_whx());
  // Two minutes, so that a save waits for its turn while the other process holds a lock, instead
  // of being refused.
  tables::setAutoLockWaitMs(120000);
  std::printf("READY\n");
  // Output into a pipe is held back in a buffer; without the flush the waiting process wouldn't
  // see READY.
  std::fflush(stdout);
  char line[16];
  // Waits for the starting line, so that both processes begin saving together. When the input ends
  // without one, nothing is saved.
  if (!std::fgets(line, sizeof line, stdin)) return;
  const std::string me = std::getenv("TILL_REG_NAME");
  const int count = std::atoi(std::getenv("TILL_REG_COUNT"));
  for (int i = 0; i < count; ++i) {
    sib::CardInput in;
    // Gives P0, P1 and so on for one process and Q0, Q1 for the other. The lines are built from
    // this name, so a row mixed from two cards can be recognised.
    in.shortName = me + std::to_string(i);
    in.lines[0] = "Firma " + in.shortName;
    in.lines[1] = "Druga linia " + in.shortName;
    // Saves without a window and returns the code given, or 0 when the card was refused.
    const int64_t code = sib::saveCard("O", in);
    if (code != 0)
      std::printf("N %lld\n", static_cast<long long>(code));
    else
      std::printf("R\n");
  }
  std::fflush(stdout);
}

TEST_F(Registration, TwoWorkstationsSavingAtOnceGetTwoCodesAndTwoWholeRows) {
  add(whx_, "odbiorcy", {card(1, "A", "a"), card(2, "B", "b"), card(3, "C", "c")});
  // With codes 1 to 3 taken and the counter at 0, the first card saved gets 4.
  setStoredCounter("stp_nr_odb", 0);
  const int perStation = 12;
  std::vector<QProcessEnvironment> envs;
  for (const char* name : {"P", "Q"}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_REG_ROOT", QString::fromStdString(root_.string()));
    env.insert("TILL_REG_NAME", name);
    env.insert("TILL_REG_COUNT", QString::number(perStation));
    // Lets the started processes run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    envs.push_back(env);
  }
  std::vector<int64_t> codes;
  for (const QList<QByteArray>& lines : runWorkstations(envs, "Registration.Workstation")) {
    for (const QByteArray& l : lines) {
      EXPECT_FALSE(l.startsWith("R")) << "a save was refused";
      // Skips the letter and the blank, so "N 17" gives 17.
      if (l.startsWith("N ")) codes.push_back(l.mid(2).toLongLong());
    }
  }
  const std::set<int64_t> distinct(codes.begin(), codes.end());
  ASSERT_EQ(codes.size(), size_t(2 * perStation));
  EXPECT_EQ(distinct.size(), codes.size()) << "a code was given twice";
  // 24 different codes with 4 as the lowest and 27 as the highest fill the range without a gap, so
  // no code was lost between the two processes.
  EXPECT_EQ(*distinct.begin(), 4);
  EXPECT_EQ(*distinct.rbegin(), 3 + 2 * perStation);
  EXPECT_EQ(storedCounter("stp_nr_odb"), 3 + 2 * perStation);

  // Every row whole, as an independent reader finds them.
  QProcess py;
  py.start("/usr/bin/python3",
           {"-c",
            "import sys,dbfread\nrows=list(dbfread.DBF(sys.argv[1]))\nprint(len(rows), len({r['KOD'] for r in rows}))\n"
            "for r in rows[3:]:\n"
            " n=r['NAZWA']\n"
            " if r['NAZWA_1']!='Firma '+n or r['NAZWA_2']!='Druga linia '+n or r['FORMA']!='G': print('bad', r['KOD'])",
            QString::fromStdString((folderOf(Db::Whx) / "odbiorcy.dbf").string())});
  ASSERT_TRUE(py.waitForFinished(60000));
  // 3 + 2 * 12 = 27 rows with 27 different codes, and nothing printed after that.
  EXPECT_EQ(py.readAllStandardOutput().toStdString(),
            std::to_string(3 + 2 * perStation) + " " + std::to_string(3 + 2 * perStation) + "\n");
}

}  // namespace
}  // namespace sibtest
