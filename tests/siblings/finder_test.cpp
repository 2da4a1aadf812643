// The counterparty finder over stand-in registers: the shown window driven
// by keys and clicks, and its logic where the window only shows it.

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include <fstream>
#include <memory>

#include "framework/settings/globals.h"
#include "platform/ui/window_rules.h"
#include "siblings/finder.h"
#include "siblings/finder_window.h"
#include "siblings/keys.h"
#include "siblings/openers.h"
#include "tests/siblings/finder_driving.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

namespace sib = till::siblings;
namespace g = till::globals;
using sib::FinderWindow;
using till::testsupport::pl;

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The tax number goes in twice: as written in NIP and in its key form in NIP_0, so that a search
// by tax number can find the card.
Row card(int64_t kod, const char* nazwa, const char* nazwa1, const char* nip = "") {
  return Row{{"KOD", N(kod)}, {"NAZWA", C(nazwa)}, {"NAZWA_1", C(nazwa1)}, {"NIP", C(nip)},
             {"NIP_0", Value::text(till::siblings::keys::nip(pl(nip)))}};
}

class Finder : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    // Qt needs its application object before the first widget is made.
    till::testsupport::ensureApp("test_siblings");
    till::ui::installWindowRules();
    whx_ = build(Db::Whx);
    pointSettings();
  }
  void TearDown() override {
    // The window goes first, while the tables it shows are still open. The openers outlive a test
    // and may refer to its local variables, so they are cleared as well.
    window_.reset();
    sib::setArchiveOpener({});
    sib::setContactsOpener({});
    SiblingRun::TearDown();
  }

  void add(SiblingDb& db, const char* table, const std::vector<Row>& rows) {
    ASSERT_TRUE(db.add(table, rows)) << db.error();
  }
  // The finder shown, as a caller opens it (get_kli runs the same window modally).
  FinderWindow& show(const char* kind, const char* source = "") {
    // A second call builds the new window before the old one is destroyed, and any reference to
    // the old one is dead afterwards.
    window_ = std::make_unique<FinderWindow>(kind, source);
    window_->show();
    // Focus and mouse events need a window that is really on the screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }
  template <class W = QLineEdit>
  W* child(const char* name) const {
    // Widgets are found by object name; a name that matches nothing is reported here with the name
    // itself.
    W* w = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text(const char* name) const { return child<QLineEdit>(name)->text(); }
  QColor colour(const char* name) const { return child<QLineEdit>(name)->palette().color(QPalette::Text); }
  // Keys are added to what the field already holds, so "1" and then "2" makes "12". Every key is
  // an event of its own, and the finder seeks after each.
  void type(const char* keys) {
    QLineEdit* seek = child(FinderWindow::kSeekName);
    seek->setFocus();
    QTest::keyClicks(seek, QString::fromUtf8(keys));
  }
  // Emptied by key, so the window handles it as a user's edit.
  void clearSeek() {
    QLineEdit* seek = child(FinderWindow::kSeekName);
    seek->setFocus();
    seek->selectAll();
    QTest::keyClick(seek, Qt::Key_Backspace);
  }
  void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
  // The code of the list's current row, -1 when it has none.
  int currentCode() const {
    // Column 0 of the list holds the card's code.
    const QModelIndex at = window_->grid()->currentIndex();
    return at.isValid() ? window_->listModel()->index(at.row(), 0).data().toInt() : -1;
  }

  SiblingDb whx_;
  std::unique_ptr<FinderWindow> window_;
};

TEST_F(Finder, TheListedTableFollowsTheKindAndTheRegisterSwitch) {
  struct Case {
    const char *kind, *kart;
    sib::Listed listed;
    const char* caption;
  } cases[] = {
      {"O", "C", sib::Listed::Odb, "Znajdź odbiorcę"},   {"O", "L", sib::Listed::Odbs, "Znajdź odbiorcę"},
      {"O", "X", sib::Listed::Odb, "Znajdź odbiorcę"},   {"D", "C", sib::Listed::Dst, "Znajdź dostawcę"},
      {"D", "L", sib::Listed::Dsts, "Znajdź dostawcę"},  {"P", "L", sib::Listed::Prac, "Znajdź pracownika"},
      {"", "C", sib::Listed::Prac, "Znajdź pracownika"},
  };
  for (const Case& c : cases) {
    // The kind picks customers, suppliers or employees, and the switch then picks the register: L
    // gives the vehicle-sales table, while C and an unknown X give the central one. An employee
    // list ignores the switch, and an empty kind counts as employees.
    g::setText("glob_kart", c.kart);
    sib::CounterpartyFinder f(c.kind);
    EXPECT_EQ(f.listed(), c.listed) << c.kind << c.kart;
    EXPECT_EQ(f.caption(), pl(c.caption)) << c.kind;
    EXPECT_EQ(g::text("src"), std::string(sib::aliasOf(c.listed))) << c.kind << c.kart;
    // The two vehicle-sales tables have their tax numbers on tag 3; the other tables here use 6.
    EXPECT_EQ(f.nipTag(), c.listed == sib::Listed::Odbs || c.listed == sib::Listed::Dsts ? 3 : 6);
  }
}

TEST_F(Finder, TypingSeeksTheCodeThenTheShortNameThenTheTaxNumber) {
  // The cards compete on purpose: 7 has a short name beginning with 12, 123 is also the start of
  // card 41's tax number, and card 40's tax number begins with letters.
  add(whx_, "odbiorcy",
      {card(12, "ALFA", "Alfa Sp. z o.o.", "111-222-33-44"), card(7, "12 KRZESEL", "Dwanascie Krzesel"),
       card(123, "BETA", "Beta SA"), card(40, "GAMMA", "Gamma", "PL1234567890"),
       card(41, "DELTA", "Delta", "123-456-78-90")});
  ASSERT_TRUE(sib::open_whx());
  FinderWindow& w = show("O");
  EXPECT_EQ(w.windowTitle(), u("Znajdź odbiorcę"));
  EXPECT_TRUE(child(FinderWindow::kSeekName)->hasFocus());
  ASSERT_EQ(w.listModel()->rowCount(), 5);

  type("1");
  EXPECT_EQ(currentCode(), 7) << "no code 1: the short name beginning with 1";
  EXPECT_EQ(colour(FinderWindow::kShortName), QColor(255, 0, 0));
  EXPECT_EQ(colour(FinderWindow::kCodeName), QColor(Qt::black));
  // The text is now "12". Card 12 has that code, and a code wins over the short name "12 KRZESEL",
  // so the red mark moves from the name to the code.
  type("2");
  EXPECT_EQ(currentCode(), 12);
  EXPECT_EQ(text(FinderWindow::kCodeName), "12");
  EXPECT_EQ(colour(FinderWindow::kCodeName), QColor(255, 0, 0));
  EXPECT_EQ(colour(FinderWindow::kShortName), QColor(Qt::black));
  EXPECT_EQ(w.logic().table()->order(), 1);

  clearSeek();
  // Not a number, so the short names are sought, whatever the case of the letters.
  type("gam");
  EXPECT_EQ(currentCode(), 40);
  EXPECT_EQ(w.logic().table()->order(), 2);
  clearSeek();
  type("PL12");
  EXPECT_EQ(currentCode(), 40) << "letters and digits of the tax number, on the tax-number tag";
  EXPECT_EQ(w.logic().table()->order(), 6);
  EXPECT_EQ(colour(FinderWindow::kCodeName), QColor(Qt::black));
  EXPECT_EQ(colour(FinderWindow::kShortName), QColor(Qt::black));

  // The first group of a tax number typed with dashes is a code while a card has it.
  clearSeek();
  type("123-456-78");
  // Card 41's tax number fits the whole text, but card 123 is taken.
  EXPECT_EQ(currentCode(), 123);
  // Without dashes the seventh digit leaves the codes: the tax number.
  clearSeek();
  type("1234567");
  // Card 40 has the same digits but after PL, so its number does not begin with them.
  EXPECT_EQ(currentCode(), 41);

  // A text without a letter or digit seeks nothing: no card begins with it.
  clearSeek();
  type("-");
  EXPECT_EQ(currentCode(), -1);

  clearSeek();
  type("ZZZ");
  EXPECT_EQ(currentCode(), -1) << "a miss leaves no current row";
  EXPECT_EQ(text(FinderWindow::kCodeName), "0");
  EXPECT_EQ(text(FinderWindow::lineName(1).toLatin1().constData()), "");
  // Preset to a real card's code, so that the 0 expected below shows OK overwriting it and not
  // leaving it as it was.
  g::setInt("glob_odb", 12);
  click(FinderWindow::kOkName);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(g::integer("glob_odb"), 0);
  EXPECT_TRUE(w.logic().table()->eof()) << "the list is left as the search left it";
  EXPECT_EQ(tables::workAreas().selected(), tables::workAreas().areaOf("ODB"));
}

TEST_F(Finder, SzukajGoesThroughTheMatchesThenPastTheEndAndBeginsAgain) {
  // The word is in the name of the first card and, in lower case, in the INFO text of the second;
  // the third has neither.
  Row a = card(1, "AAA", "Firma Nowak");
  Row b = card(2, "BBB", "Inna firma");
  b.push_back({"INFO", C("kontakt: p. nowak")});
  Row c = card(3, "CCC", "Trzecia");
  add(whx_, "odbiorcy", {a, b, c, card(12345, "DUZY", "Duzy kod")});
  ASSERT_TRUE(sib::open_whx());
  show("O");
  // Typing compares beginnings only, and "Nowak" stands inside the texts, so no row is current
  // before the first press.
  type("Nowak");
  ASSERT_EQ(currentCode(), -1) << "no short name, code or tax number begins so";
  // The first two presses stop at cards 1 and 2, the third runs past the last match and the fourth
  // still finds nothing; the fifth is back at card 1.
  const int wanted[] = {1, 2, -1, -1, 1};
  for (int i = 0; i < 5; ++i) {
    click(FinderWindow::kSeekButtonName);
    EXPECT_EQ(currentCode(), wanted[i]) << "press " << i + 1;
  }
  EXPECT_TRUE(window_->grid()->hasFocus());
  int waits = 0;
  // One waiting text for each press, also for those that find nothing, and none left showing after
  // the last.
  for (const auto& c : calls(ui::ScriptedUi::Kind::WaitShown)) waits += c.text == pl("Poczekaj chwilę... szukam...");
  EXPECT_EQ(waits, 5);
  EXPECT_FALSE(ui_.waitText().has_value());

  // Digits that form a code jump to it; a hand-picked row in between.
  clearSeek();
  type("12345");
  // The row is moved away from 12345 by hand, so the press has to go back by the code instead of
  // continuing from the current row.
  clickRowOf(*window_, 3);
  ASSERT_EQ(currentCode(), 3);
  click(FinderWindow::kSeekButtonName);
  EXPECT_EQ(currentCode(), 12345);
  // Digits that form no code are sought as text, from the top.
  clearSeek();
  // No card has code 99 and no text contains it, so the search ends without a row.
  type("99");
  click(FinderWindow::kSeekButtonName);
  EXPECT_EQ(currentCode(), -1);
}

TEST_F(Finder, ACardAppendedElsewhereIsListedAtTheNextKeystroke) {
  add(whx_, "odbiorcy", {card(1, "ALFA", "Alfa"), card(2, "BETA", "Beta")});
  ASSERT_TRUE(sib::open_whx());
  FinderWindow& w = show("O");
  type("B");
  ASSERT_EQ(currentCode(), 2);
  // The card reaches the table behind the open window's back, as from another workstation.
  add(whx_, "odbiorcy", {card(3, "BZYK", "Bzyk")});
  // The text becomes "BZ", which fits just the new card. Card 2 would stay current if the window
  // kept to the rows it first read.
  type("Z");
  EXPECT_EQ(currentCode(), 3);
  EXPECT_EQ(w.listModel()->rowCount(), 3);
}

TEST_F(Finder, TheHeadersOrderTheListByCodeAndByShortName) {
  add(whx_, "odbiorcy", {card(3, "ALFA", "a"), card(1, "CELINA", "c"), card(2, "BOREK", "b")});
  ASSERT_TRUE(sib::open_whx());
  FinderWindow& w = show("O");
  QHeaderView* header = w.grid()->horizontalHeader();
  // Codes in the order the list shows them, from top to bottom.
  auto codes = [&] {
    std::vector<int> out;
    for (int r = 0; r < w.listModel()->rowCount(); ++r) out.push_back(w.listModel()->index(r, 0).data().toInt());
    return out;
  };
  // Five pixels inside the section's left edge and halfway down, so the click lands in the
  // header's section and not on its border.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  // ALFA, BOREK and CELINA carry the codes 3, 2 and 1, so the order by name is the reverse of the
  // order by code.
  EXPECT_EQ(codes(), (std::vector<int>{3, 2, 1}));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
  EXPECT_EQ(codes(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w.logic().table()->order(), 1);
  EXPECT_TRUE(w.grid()->hasFocus());
}

TEST_F(Finder, ChoosingFillsTheMailboxesByTheListedTable) {
  Row odb = card(15, "FIRMA", "Firma", "555-111-22-33");
  for (auto [f, v] : {std::pair{"NAZWA_2", "Druga"}, {"NAZWA_3", "00-950 Warszawa"}, {"NAZWA_4", "ul. Prosta 1"}})
    odb.push_back({f, C(v)});
  add(whx_, "odbiorcy", {odb});
  SiblingDb vhx = build(Db::Vhx);
  // Code 501 points to central card 15 through KART_CENT, so the two code mailboxes must differ
  // for this card.
  add(vhx, "odbiorcy",
      {Row{{"KOD", N(501)}, {"NAZWA", C("NOWAK")}, {"IMIE", C("Jan")}, {"NAZWISKO", C("Nowak")},
           {"NIP", C("777-888-99-00")}, {"NIP_0", C("7778889900")}, {"KART_CENT", N(15)}}});
  add(vhx, "prac",
      {Row{{"KOD", N(9)}, {"NAZWA", C("KOWAL")}, {"IMIE", C("Anna")}, {"NAZWISKO", C("Kowal")},
           {"TYP_PRAC", C("AKT")}},
       Row{{"KOD", N(10)}, {"NAZWA", C("LIS")}, {"TYP_PRAC", C("OLD")}}, Row{{"KOD", N(11)}, {"NAZWA", C("ZAJAC")}}});
  ASSERT_TRUE(sib::open_whx());
  ASSERT_TRUE(sib::open_vhx());

  auto mailboxes = [] {
    // The text mailboxes are padded with spaces and are trimmed here. For a blank one
    // find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty string.
    std::vector<std::string> out{std::to_string(g::integer("glob_odb")), std::to_string(g::integer("glob_cent"))};
    for (int i = 1; i <= 4; ++i) {
      std::string s = g::text("glob_nazwa_" + std::to_string(i));
      out.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
    }
    std::string nip = g::text("glob_nip");
    out.push_back(nip.substr(0, nip.find_last_not_of(' ') + 1));
    return out;
  };

  g::setText("glob_kart", "C");
  show("O");
  QTest::keyClick(window_->grid(), Qt::Key_Return);
  EXPECT_EQ(window_->result(), QDialog::Accepted);
  // A central card is its own central code, so 15 stands in both places.
  EXPECT_EQ(mailboxes(), (std::vector<std::string>{"15", "15", "Firma", "Druga", "00-950 Warszawa", "ul. Prosta 1",
                                                    "555-111-22-33"}));

  g::setText("glob_kart", "L");
  show("O");
  // The tax number's prefix finds the vehicle-sales card on its own tag.
  type("777-88");
  EXPECT_EQ(currentCode(), 501);
  QTableView* grid = window_->grid();
  // A double click as the system delivers it: press, release, double click, release.
  const QPoint at = grid->visualRect(grid->currentIndex()).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(window_->result(), QDialog::Accepted);
  // First name and surname take the first two lines. The third and fourth must be emptied, as the
  // earlier choice left an address there.
  EXPECT_EQ(mailboxes(), (std::vector<std::string>{"501", "15", "Jan", "Nowak", "", "", "777-888-99-00"}));

  // glob_kart is still L here, yet employees are listed.
  show("P");
  EXPECT_EQ(child<QLabel>(FinderWindow::kNameLabelName)->text(), u("Nazwisko i Imię"));
  EXPECT_FALSE(child<QWidget>(FinderWindow::kStatusName)->isVisible());
  EXPECT_FALSE(child<QPushButton>(FinderWindow::kContactsName)->isVisible());
  // Rows are coloured by TYP_PRAC across all four columns: AKT green, OLD red, a blank one grey.
  const QColor want[] = {QColor(0, 255, 0), QColor(255, 0, 0), QColor(227, 228, 232)};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(window_->listModel()->index(r, c).data(Qt::BackgroundRole).value<QColor>(), want[r]) << r << c;
  EXPECT_EQ(window_->listModel()->index(0, 2).data().toString(), "Anna Kowal");
  click(FinderWindow::kOkName);
  // An employee has no central card, so code 9 is handed back as both codes.
  EXPECT_EQ(mailboxes(), (std::vector<std::string>{"9", "9", "Anna", "Kowal", "", "", ""}));

  // Esc leaves the caller's preset code.
  g::setInt("glob_odb", 777);
  show("P");
  QTest::keyClick(window_->grid(), Qt::Key_Escape);
  EXPECT_EQ(window_->result(), QDialog::Rejected);
  EXPECT_EQ(g::integer("glob_odb"), 777);
}

TEST_F(Finder, TheVehicleSalesSuppliersShowPostalCodeAndTownInLineThreeAndNoCentralFields) {
  SiblingDb vhx = build(Db::Vhx);
  add(vhx, "dostawcy",
      {Row{{"KOD", N(70)}, {"NAZWA", C("HURT")}, {"NAZWA_1", C("Hurtownia")}, {"NAZWA_2", C("Części")},
           {"KOD_POCZT", C("00-95")}, {"MIASTO", C("Łódź")}, {"ADRES", C("ul. Długa 5")}, {"NIP", C("1112223344")},
           {"INFO", C("nie pokazywane")}}});
  ASSERT_TRUE(sib::open_vhx());
  g::setText("glob_kart", "L");
  FinderWindow& w = show("D");
  EXPECT_EQ(w.logic().listed(), sib::Listed::Dsts);
  // Line three is put together from two fields, with two spaces after this five-character postal
  // code. The list's own column has town and street without the code.
  const QString want[] = {"Hurtownia", u("Części"), u("00-95  Łódź"), u("ul. Długa 5")};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text(FinderWindow::lineName(i + 1).toLatin1().constData()), want[i]) << i;
  EXPECT_EQ(text(FinderWindow::kNipName), "1112223344");
  EXPECT_EQ(w.listModel()->index(0, 3).data().toString(), u("Łódź ul. Długa 5"));
  EXPECT_EQ(text(FinderWindow::kPeselName), "");
  EXPECT_EQ(child<QPlainTextEdit>(FinderWindow::kInfoName)->toPlainText(), "");
  EXPECT_FALSE(child<QPushButton>(FinderWindow::kContactsName)->isVisible());
  click(FinderWindow::kOkName);
  EXPECT_EQ(g::integer("glob_odb"), 70);
  // With no central card the supplier's own code is given for both.
  EXPECT_EQ(g::integer("glob_cent"), 70);
  // The composed line is for display; the mailbox for line three stays empty.
  EXPECT_EQ(g::text("glob_nazwa_3"), "");
}

TEST_F(Finder, TheDetailPanelShowsTheArrearsBeforeTheInfoAsPlainTextWithTheContacts) {
  // Markup in the names must appear letter for letter in the panel and in the list.
  Row r = card(20, "<b>GRUBY", "<i>Firma</i>", "1234567890");
  for (auto [f, v] : {std::pair{"INFO", "<b>ważny klient</b>"}, {"REGON", "123456785"}, {"KRAJ", "DE"},
                      {"KOD_BIS", "KB-1"}, {"STATUS", "U"}})
    r.push_back({f, C(v)});
  add(whx_, "odbiorcy", {r});
  // The central record has no card code here; the shared tax number links it to card 20.
  add(whx_, "odb_cent", {Row{{"NIP", C("1234567890")}, {"NIP_0", C("1234567890")}, {"NAZWA_1", C("Firma C")},
                             {"ZALEGA_1", M("150.00")}}});
  // The second contact has the same code 20 but kind D, so it must not appear with a customer.
  add(whx_, "kontakty", {Row{{"RODZAJ", C("O")}, {"KOD", N(20)}, {"IMIE", C("Ewa")}, {"NAZWISKO", C("Lis")},
                             {"TELEFON", C("22 1")}, {"KOMORKA", C("600")}, {"E_MAIL", C("e@x.pl")}},
                         Row{{"RODZAJ", C("D")}, {"KOD", N(20)}, {"IMIE", C("Obcy")}}});
  ASSERT_TRUE(sib::open_whx());
  show("O");
  EXPECT_EQ(text(FinderWindow::kShortName), "<b>GRUBY");
  EXPECT_EQ(text(FinderWindow::lineName(1).toLatin1().constData()), "<i>Firma</i>");
  // For this card the field shows the REGON number.
  EXPECT_EQ(text(FinderWindow::kPeselName), "123456785");
  EXPECT_EQ(text(FinderWindow::kKrajName), "DE");
  EXPECT_EQ(text(FinderWindow::kKbisName), "KB-1");
  EXPECT_TRUE(window_->findChildren<QRadioButton*>().at(1)->isChecked()) << "unia";
  // The arrears come first, then a blank line, then the card's own INFO with its tags untouched.
  EXPECT_EQ(child<QPlainTextEdit>(FinderWindow::kInfoName)->toPlainText(),
            u("Centr.baz.dan.> Firma C   [1] 150.00 zł, \n\n<b>ważny klient</b>"));
  EXPECT_EQ(child<QPlainTextEdit>(FinderWindow::kContactsBoxName)->toPlainText(),
            u("Ewa Lis 22 1 600 e@x.pl\n----------------------\n"));
  EXPECT_EQ(window_->listModel()->index(0, 1).data().toString(), "<b>GRUBY");
  // The finder was opened without a source, so there are no unpaid invoices to look up.
  EXPECT_FALSE(child<QWidget>(FinderWindow::kUnpaidPanelName)->isVisible());
}

TEST_F(Finder, ThePictureOfTheCardIsScaledWithItsProportionsOrLeftOut) {
  fs::create_directories(root_ / "c" / "obrazy");
  // Four times as wide as high, which makes the scaled height easy to check.
  QImage wide(400, 100, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  ASSERT_TRUE(wide.save(QString::fromStdString((root_ / "c" / "obrazy" / "karta.png").string())));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // window reads it.
  std::ofstream(root_ / "c" / "obrazy" / "tekst.png") << "nie obraz";
  // In turn: a path in capitals for a file in lower case, a missing file, a drive with no folder
  // behind it, a file that is no picture, and no path at all. The first is found all the same.
  const char* const pictures[] = {"C:\\OBRAZY\\KARTA.PNG", "C:\\obrazy\\brak.png", "Q:\\obrazy\\karta.png",
                                  "C:\\obrazy\\tekst.png", ""};
  std::vector<Row> rows;
  for (int i = 0; i < 5; ++i) {
    Row r = card(i + 1, "K", "Karta");
    r.push_back({"PIC_PLK", C(pictures[i])});
    rows.push_back(r);
  }
  add(whx_, "odbiorcy", rows);
  ASSERT_TRUE(sib::open_whx());
  show("O");
  QLabel* picture = child<QLabel>(FinderWindow::kPictureName);
  for (int i = 0; i < 5; ++i) {
    // The good picture comes first, so the empty label expected after it also proves that the
    // previous card's picture was taken away.
    clickRowOf(*window_, i + 1);
    const QPixmap shown = picture->pixmap();
    if (i == 0) {
      ASSERT_FALSE(shown.isNull());
      EXPECT_EQ(shown.width(), picture->width());
      // A 400 by 100 picture fitted to the label's width keeps its ratio, so the height is a
      // quarter of the width.
      EXPECT_EQ(shown.height(), picture->width() / 4);
    } else {
      EXPECT_TRUE(shown.isNull()) << pictures[i];
    }
  }
  EXPECT_TRUE(messages().empty()) << "an unmapped drive or a file that is no picture says nothing";
}

class Unpaid : public Finder {
 protected:
  // `number` serves as both record id and invoice number, so invoice 3 can be recognised in the
  // listing as 3/06/FV, with year 6 written in two digits.
  Row invoice(int64_t buyer, int64_t payer, const char* value, const char* paid, Date due, int number) {
    return Row{{"NUM_EWID", N(number)}, {"MAGAZYN", N(1)}, {"DATA", D(2026, 2, 1)}, {"FAKTURA", N(number)},
               {"ROK", N(6)}, {"OPIS", C("FV")}, {"WARTOSC", M(value)}, {"ZAPLACONO", M(paid)},
               {"TERMIN", Value::date(due)}, {"NABYWCA", N(buyer)}, {"PLATNIK", N(payer)}};
  }
  // Due dates are set against this fixed day, so "1 day overdue" stays true whenever the tests
  // run.
  const Date today = till::testsupport::day(2026, 3, 14);
  const Date yesterday = till::testsupport::day(2026, 3, 13);
};

TEST_F(Unpaid, TheOpenInvoicesOfTheBuyerWithTheirSumsAndDueDates) {
  add(whx_, "odbiorcy", {card(5, "KUPIEC", "Kupiec"), card(6, "INNY", "Inny")});
  // Invoice 2 belongs to another buyer and 5 is fully paid, so both are left out. Invoice 3 has
  // another payer but counts, because the buyer decides.
  add(whx_, "faktury",
      {invoice(5, 5, "1000.00", "400.00", yesterday, 1), invoice(6, 6, "50.00", "0", yesterday, 2),
       invoice(5, 9, "300.00", "0", today, 3), invoice(5, 5, "100.00", "150.00", yesterday, 4),
       invoice(5, 5, "80.00", "80.00", yesterday, 5), invoice(5, 5, "10.00", "0", Date(), 6)});
  ASSERT_TRUE(sib::open_whx());
  show("O", "WHX");
  EXPECT_TRUE(child<QWidget>(FinderWindow::kUnpaidPanelName)->isVisible());
  EXPECT_EQ(text(FinderWindow::kSourceName), "WHX");
  type("5");
  ASSERT_EQ(currentCode(), 5);
  // 600 overdue + 300 due today - 50 overpaid and overdue + 10 without a due date, not overdue.
  EXPECT_EQ(text(FinderWindow::kUnpaidName), "      860.00");
  // 600 - 50 = 550: the overpaid invoice is past its date too and lowers the overdue sum. One due
  // today is not yet overdue.
  EXPECT_EQ(text(FinderWindow::kOverdueName), "      550.00");
  const std::string rule = "\r" + std::string(50, '-') + "\r";
  // Lines come in invoice order, each closed by a rule between carriage returns. Invoice 6 shows
  // an empty date in place of its due date.
  EXPECT_EQ(window_->shown().unpaid.lines,
            pl("2026.02.01  1/06/FV     600.00 zł       po terminie - dni: 1") + rule +
                pl("2026.02.01  3/06/FV     300.00 zł       termin: 2026.03.14") + rule +
                pl("2026.02.01  4/06/FV     -50.00 zł       po terminie - dni: 1") + rule +
                pl("2026.02.01  6/06/FV     10.00 zł       termin:     .  .  ") + rule);
  // The listing is the last part of the card's information text.
  EXPECT_TRUE(window_->shown().info.ends_with(window_->shown().unpaid.lines));

  tables::Table* fakt = tables::workAreas().byAlias("FAKT_WHX");
  // The sums are found by order 5 and not by a filter, so nothing is left behind that would hide
  // invoices from other users of this work area.
  EXPECT_FALSE(fakt->hasFilter());
  EXPECT_EQ(fakt->order(), 5);
  EXPECT_TRUE(fakt->eof() || fakt->value("NABYWCA").asNumber() != Decimal::fromInt(5))
      << "past the buyer's last invoice";
  // Reading the invoices moves to another area; the finder must come back to its own.
  EXPECT_EQ(tables::workAreas().selected(), tables::workAreas().areaOf("ODB"));
}

TEST_F(Unpaid, ThePanelBySourceAndKind) {
  // This register is built but gets no deliveries, so its panel is shown with zero sums. That
  // differs from a source without a panel, where nothing is shown at all.
  SiblingDb wkx = build(Db::Wkx);
  add(whx_, "dostawcy", {card(8, "DOST", "Dostawca")});
  // The document number has spaces on both sides; the leading ones are gone from the line expected
  // below.
  add(whx_, "dostawy", {Row{{"NUM_EWID", N(1)}, {"DATA", D(2026, 3, 1)}, {"DOKUMENT", C("  FZ 12/2026 ")},
                            {"DOSTAWCA", N(8)}, {"WARTOSC_Z", M("200.00")}, {"TERMIN", D(2026, 3, 20)}}});
  ASSERT_TRUE(sib::open_whx());
  ASSERT_TRUE(sib::open_wkx());
  struct Case {
    const char *kind, *source;
    bool shown;
    const char* unpaid;
  } cases[] = {{"D", "WHX", true, "      200.00"}, {"D", "WKX", true, "        0.00"}, {"D", "IVX", false, ""},
               {"D", "VHX", false, ""},          {"D", "", false, ""}};
  for (const Case& c : cases) {
    show(c.kind, c.source);
    EXPECT_EQ(child<QWidget>(FinderWindow::kUnpaidPanelName)->isVisible(), c.shown) << c.source;
    if (!c.shown) continue;
    EXPECT_EQ(text(FinderWindow::kUnpaidName), c.unpaid) << c.source;
    EXPECT_EQ(text(FinderWindow::kOverdueName), "        0.00") << c.source;
  }
  show("D", "WHX");
  // Due on 20 March, after the fixed day, so the 200.00 is unpaid but not overdue.
  EXPECT_EQ(window_->shown().unpaid.lines,
            pl("2026.03.01  FZ 12/2026    200.00 zł       termin: 2026.03.20\r") + std::string(50, '-') + "\r");
  show("D", "WKX");
  EXPECT_EQ(window_->shown().unpaid.lines, "");
}

TEST_F(Finder, TheButtonsHandTheCardToTheArchiveAndTheContactsOrSayThereIsNone) {
  // The trailing spaces must not end up between the parts of the joined name.
  Row r = card(30, "FIRMA", "Firma  ");
  r.push_back({"NAZWA_2", C("Oddział")});
  r.push_back({"NAZWA_3", C("Kraków")});
  add(whx_, "odbiorcy", {r});
  ASSERT_TRUE(sib::open_whx());
  std::vector<sib::ArchiveRequest> archive;
  std::vector<sib::ContactsRequest> contacts;
  // The requests are copied into local vectors instead of opening a window, and the tear-down
  // removes both openers again.
  sib::setArchiveOpener([&](const sib::ArchiveRequest& a) { archive.push_back(a); });
  sib::setContactsOpener([&](const sib::ContactsRequest& c) { contacts.push_back(c); });

  show("O");
  g::setText("std_pth_dok", "D:\\dokumenty\\");
  // A filled std_pth_dok decides the folder by itself.
  click(FinderWindow::kDocumentsName);
  // Blank counts as not set, so spth_typ_odb now chooses: WHX takes spth_whx and PNX takes
  // spth_odb. An unknown type gives an empty folder, and the archive is still opened.
  g::setText("std_pth_dok", "  ");
  g::setText("spth_typ_odb", "WHX");
  g::setText("spth_whx", "F:\\WHX\\");
  g::setText("spth_odb", "G:\\PNX\\");
  click(FinderWindow::kDocumentsName);
  g::setText("spth_typ_odb", "PNX");
  click(FinderWindow::kDocumentsName);
  g::setText("spth_typ_odb", "XYZ");
  click(FinderWindow::kDocumentsName);
  ASSERT_EQ(archive.size(), 4u);
  const char* const folders[] = {"D:\\dokumenty\\", "F:\\WHX\\", "G:\\PNX\\", ""};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(archive[i].folder, folders[i]) << i;
    EXPECT_EQ(archive[i].kind, "O");
    EXPECT_EQ(archive[i].code, 30);
    // The archive gets the first two name lines joined; the contacts' title below has the third as
    // well and ends with a space.
    EXPECT_EQ(archive[i].name, pl("Firma Oddział"));
  }
  click(FinderWindow::kContactsName);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].kind, "O");
  EXPECT_EQ(contacts[0].code, 30);
  EXPECT_EQ(contacts[0].title, pl("Firma Oddział Kraków "));

  // A miss leaves no current card, so each button gives its message and opens nothing: two
  // messages, and the request counts unchanged.
  type("NIKT");
  click(FinderWindow::kDocumentsName);
  click(FinderWindow::kContactsName);
  ASSERT_EQ(messages().size(), 2u);
  for (const auto& m : messages()) {
    EXPECT_EQ(m.text, pl("Najpierw wskaż klienta..."));
    EXPECT_EQ(m.title, "Nic z tego...");
    EXPECT_EQ(m.timeout, std::chrono::milliseconds(4000));
  }
  EXPECT_EQ(archive.size(), 4u);
  EXPECT_EQ(contacts.size(), 1u);

  // Without the contact persons' table the button does nothing at all.
  tables::workAreas().closeArea(tables::workAreas().areaOf("KNTK"));
  clearSeek();
  // Pressed with an empty search text and again after a miss. Neither press may add a request or
  // the message seen above.
  click(FinderWindow::kContactsName);
  type("NIKT");
  click(FinderWindow::kContactsName);
  EXPECT_EQ(contacts.size(), 1u);
  EXPECT_EQ(messages().size(), 2u);
}

TEST_F(Finder, ARegisterThatIsNotOpenListsNothingAndHandsBackNoCode) {
  g::setInt("glob_odb", 5);
  // No register was opened beforehand, so there is no table behind the list. Typing, searching and
  // OK must all cope with that, and OK replaces the preset 5 by 0.
  show("D");
  EXPECT_EQ(window_->listModel()->rowCount(), 0);
  type("ABC");
  click(FinderWindow::kSeekButtonName);
  click(FinderWindow::kOkName);
  EXPECT_EQ(g::integer("glob_odb"), 0);
}

TEST_F(Finder, GetKliRunsTheWindowModallyAndTheFrameClosesItAsRezygnacja) {
  add(whx_, "odbiorcy", {card(44, "FIRMA", "Firma")});
  ASSERT_TRUE(sib::open_whx());
  g::setInt("glob_odb", 3);
  bool seen = false;
  // get_kli blocks until the window closes, so the actions are queued first and run inside the
  // window's own event loop.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<FinderWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    // Noted in a flag and checked after the call, which also fails the test if the queued function
    // was not run.
    seen = w->isModal() && w->windowTitle() == u("Znajdź odbiorcę");
    w->close();
  });
  sib::get_kli(1, "O");
  EXPECT_TRUE(seen);
  // Closing by the frame counts as giving up, so the preset 3 stays.
  EXPECT_EQ(g::integer("glob_odb"), 3);

  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<FinderWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    // The list has one card and it is already current, so Enter in the list chooses it.
    QTest::keyClick(w->grid(), Qt::Key_Enter);
  });
  sib::get_kli(1, "O");
  EXPECT_EQ(g::integer("glob_odb"), 44);
}

}  // namespace
}  // namespace sibtest
