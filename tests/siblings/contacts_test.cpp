// The contact window of a customer: the list, the panel and its modes, the
// save's checks and stamps, the customer's consents, the deletion, the
// consent-form print and the taking of a contact, driven with keys and
// clicks on the shown window over a stand-in central register.

#include "siblings/contacts_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "framework/settings/common_init.h"
#include "framework/settings/families.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "platform/report/report.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "siblings/contacts.h"
#include "siblings/contract.h"
#include "siblings/openers.h"
#include "siblings/picker_list.h"
#include "siblings/table_fields.h"
#include "tests/siblings/picker_driving.h"

namespace sibtest {
namespace {

namespace g = till::globals;
using siblings::ContactsWindow;
using tables::workAreas;
using testsupport::pl;
using Kind = ui::ScriptedUi::Kind;

// Every test works on this customer, and the expected rows spell the number out as text, as in
// "O|123|", so the two must change together.
constexpr int64_t kCustomer = 123;

// Builds a contact row of kind "O" for the test customer. Whatever `more` holds is appended after
// the four base fields; fields not given stay empty, which several tests rely on as "not stated".
Row contact(const char* imie, const char* nazwisko, Row more = {}) {
  Row r{{"RODZAJ", C("O")}, {"KOD", N(kCustomer)}, {"IMIE", C(imie)}, {"NAZWISKO", C(nazwisko)}};
  r.insert(r.end(), more.begin(), more.end());
  return r;
}

// The fixture behind each test here: one customer with no contacts and no consents on the card, a
// signed-in user and the consent texts. A test adds its rows with contacts(), opens the register
// with open(), and only then shows a window.
class Contacts : public PickerRun {
 protected:
  void SetUp() override {
    PickerRun::SetUp();
    whx_ = build(Db::Whx);
    pointSettings();
    // These two are what a save stamps on a row: the tests expect USER_REJ or USER_UPD to be ADAM
    // and the matching PRAC field to be 17.
    g::setText("has_user", "ADAM");
    g::setInt("has_prac", 17);
    // The consent texts as the start-up declares them (RODO.MEM written with its defaults).
    ASSERT_TRUE(settings::startFamily(*settings::family("RODO"), commini::startInputs()).ok());
    report::setLayoutsFolder(fs::path(TILL_SOURCE_DIR) / "reports");
    // The consent fields are left out on purpose, so whatever customerConsents() finds in them
    // later was put there by a save. NAZWA_1 to NAZWA_4 come back in the printed form's
    // description.
    ASSERT_TRUE(whx_.add("odbiorcy", Row{{"KOD", N(kCustomer)}, {"NAZWA", C("FIRMA")}, {"NAZWA_1", C("Firma")},
                                         {"NAZWA_2", C("Handlowa")}, {"NAZWA_3", C("Poznań")},
                                         {"NAZWA_4", C("ul. Długa 1")}, {"NIP", C("779-000-00-00")}}))
        << whx_.error();
  }
  void TearDown() override {
    // The target outlives a test, and the tests set it to a lambda that refers to their local
    // `pdf` path. It has to be dropped here, before another test could call it with that path
    // gone.
    siblings::setConsentPrintTarget({});
    report::setLayoutsFolder({});
    PickerRun::TearDown();
  }

  // Tests call this before open(). An ASSERT inside a helper leaves only the helper, so a failure
  // here is recorded but the test body goes on.
  void contacts(const std::vector<Row>& rows) { ASSERT_TRUE(whx_.add("kontakty", rows)) << whx_.error(); }
  void open() { ASSERT_TRUE(siblings::open_whx()); }

  // Gives a fresh window for the customer and makes it the active one, so that keys and focus
  // checks reach it. The caller owns it, and it closes with the caller's scope.
  std::unique_ptr<ContactsWindow> show() {
    auto w = std::make_unique<ContactsWindow>("O", kCustomer, pl("Firma Handlowa Poznań ul. Długa 1"));
    showActive(w.get());
    return w;
  }
  template <class W = QLineEdit>
  static W* child(QWidget* w, const char* name) {
    // Looks the widget up by object name and by type; the type is a line edit unless the caller
    // names another, as with the QLabel "lab_vip".
    W* c = w->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Check boxes are found by their visible caption, so the first box with that text wins and a
  // changed caption fails the test by name.
  static QCheckBox* box(QWidget* w, const char* caption) {
    for (QCheckBox* c : w->findChildren<QCheckBox*>())
      if (c->text() == QString::fromUtf8(caption)) return c;
    ADD_FAILURE() << "no box " << caption;
    return nullptr;
  }
  // Replaces what a field holds by typing.
  static void typeInto(QWidget* w, const char* name, const char* utf8) {
    QLineEdit* f = child(w, name);
    // The click gives the field the focus. Select and Backspace then empty it, so the field passes
    // through the empty state before the first new letter, and an empty `utf8` just clears it.
    QTest::mouseClick(f, Qt::LeftButton);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    typeText(f, utf8);
  }
  static void tick(QWidget* w, const char* caption) {
    QCheckBox* c = box(w, caption);
    // The click lands 6 pixels from the left edge, on the tick mark. Qt ignores clicks outside a
    // box's mark and caption, and the middle of a widely stretched box may lie there.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
  }

  // The customer's contact rows as python's dbfread reads them: one line a
  // row of "|"-joined fields.
  std::vector<std::string> readContacts(const char* fields) {
    // Reads the file on disk and not the open work area, so a test sees what another program would
    // see after a save.
    return readTable(whx_.tablePath("kontakty"), fields);
  }
  // Runs dbfread in a process of its own, which makes the check independent of the table engine
  // under test. Deleted rows are skipped, a null field prints as nothing, and padding is stripped.
  static std::vector<std::string> readTable(const fs::path& file, const char* fields) {
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import sys,dbfread\n"
              "for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
              "  print('|'.join('' if r[f] is None else str(r[f]).strip() for f in sys.argv[2].split(',')))",
              QString::fromStdString(file.string()), QString::fromLatin1(fields)});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    std::vector<std::string> out;
    // Empty lines are dropped, so a row read for one single field that is empty does not appear at
    // all. With two or more fields the bars keep the line, as in "Lis|".
    for (const QString& line : QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
      out.push_back(line.toStdString());
    return out;
  }
  // One customer is set up, so the first row is the one. "123|T|N|" reads as first consent given,
  // second refused, third not stated.
  std::string customerConsents() {
    const auto rows = readTable(whx_.tablePath("odbiorcy"), "KOD,ZGODA,ZGODA_2,ZGODA_3");
    return rows.empty() ? "" : rows[0];
  }

  // A free table of `fields` with one tag, written by the table engine and closed.
  static void tableWithTag(const fs::path& file, const std::vector<tables::FieldSpec>& fields,
                           const tables::NewTag& tag) {
    fs::create_directories(file.parent_path());
    std::unique_ptr<tables::Table> t;
    // The ASSERTs leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test as well. The table is closed at the end so that it can be opened again by its path.
    ASSERT_TRUE(tables::Table::create(file.string(), fields, {}, &t).isOk());
    ASSERT_TRUE(tables::createTag(*t, tag).isOk());
    ASSERT_TRUE(t->close().isOk());
  }

  // What the user was told or asked (the opening's wait text left out).
  std::vector<ui::ScriptedUi::Call> userCalls() const {
    // Returns everything since the start of the test, not since the last click. A test that looks
    // at one step must note the size before it and skip that many calls.
    std::vector<ui::ScriptedUi::Call> out;
    for (const auto& c : ui_.calls())
      if (c.kind != Kind::WaitShown && c.kind != Kind::WaitCleared) out.push_back(c);
    return out;
  }

  SiblingDb whx_;
};

TEST_F(Contacts, TheListShowsTheCustomersContactsInTwoGreysAndThePanelTheFirstReadOnly) {
  // Four rows, of which two may show: the third belongs to customer 124 and the fourth has kind
  // "D" with the same number. The tags in the surname and the hobby must come out as plain
  // characters, not as formatting.
  contacts({contact("Ewa", "<b>Lis</b>",
                    {{"PREZES", C("T")}, {"TELEFON", C("22 123 45 67")}, {"VIP", N(1)}, {"ZGODA_A", C("T")},
                     {"ZGODA_B", C("N")}, {"USER_REJ", C("OLA")}, {"TIME_REJ", T(2025, 1, 2, 3, 4, 5)},
                     {"TIME_ROD", T(2025, 2, 1, 8, 0, 0)}, {"HOBBYS", C("<i>żagle</i>")}}),
            contact("Jan", "Nowak", {{"PLEC", C("M")}, {"VIP", N(-1)}}),
            Row{{"RODZAJ", C("O")}, {"KOD", N(124)}, {"IMIE", C("Obcy")}},
            Row{{"RODZAJ", C("D")}, {"KOD", N(kCustomer)}, {"IMIE", C("Dostawca")}}});
  open();
  auto w = show();
  EXPECT_EQ(w->windowTitle(), q("LISTA KONTAKTÓW - Firma Handlowa Poznań ul. Długa 1"));
  QTableWidget* list = w->list();
  ASSERT_EQ(list->rowCount(), 2);
  ASSERT_EQ(list->columnCount(), 20);
  const std::vector<QString> first = [&] {
    std::vector<QString> c;
    for (int i = 0; i < 20; ++i) c.push_back(cell(list, 0, i));
    return c;
  }();
  // Codes are turned into words here: PREZES "T" shows as "prezes" and VIP 1 as "VIP", while the
  // second row's missing PREZES gives "pracownik" and its VIP -1 gives "@". Consents keep their
  // letters, with an empty cell for one not stated.
  EXPECT_EQ(first, (std::vector<QString>{"123", "Ewa <b>Lis</b>", "prezes", "22 123 45 67", "", "", "VIP",
                                         "2025.01.02 03:04:05", "OLA", "", "", "", "", "", "", "T", "N", "",
                                         "2025.02.01 08:00:00", q("<i>żagle</i>")}));
  EXPECT_EQ(cell(list, 1, 2), "pracownik");
  EXPECT_EQ(cell(list, 1, 6), "@");
  // The shade changes from row to row, 240 for the first and 192 for the second, and is read from
  // a column in the middle.
  EXPECT_EQ(list->item(0, 3)->background().color(), QColor(240, 240, 240));
  EXPECT_EQ(list->item(1, 3)->background().color(), QColor(192, 192, 192));

  EXPECT_EQ(w->mode(), 'S');
  EXPECT_EQ(child(w.get(), "pole_nazwisko")->text(), "<b>Lis</b>");
  EXPECT_TRUE(child(w.get(), "pole_nazwisko")->isReadOnly());
  EXPECT_FALSE(w->boxesEditable());
  EXPECT_EQ(child<QLabel>(w.get(), "lab_vip")->text(), "VIP");
  // Consents have three states: "T" is ticked, "N" is unticked, and an empty field is the partial
  // state. Saving must keep the last two apart, since a refusal is not the same as no answer.
  EXPECT_EQ(box(w.get(), "zgoda - przetwarzanie")->checkState(), Qt::Checked);
  EXPECT_EQ(box(w.get(), "zgoda - marketing wewn.")->checkState(), Qt::Unchecked);
  EXPECT_EQ(box(w.get(), "zgoda - marketing zewn.")->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(box(w.get(), "właściciel / decydent")->isChecked());
  EXPECT_FALSE(button(w.get(), "Zapisz")->isEnabled());
  // A click on a read-only box changes nothing.
  tick(w.get(), "zgoda - marketing zewn.");
  EXPECT_EQ(box(w.get(), "zgoda - marketing zewn.")->checkState(), Qt::PartiallyChecked);

  clickRow(list, 1);
  EXPECT_EQ(child(w.get(), "pole_imie")->text(), "Jan");
  EXPECT_EQ(child<QLabel>(w.get(), "lab_vip")->text(), "@");
  // Jan's row holds no consents, so the box must go from ticked to partial; a value left over from
  // Ewa's row would show here.
  EXPECT_EQ(box(w.get(), "zgoda - przetwarzanie")->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(userCalls().empty());
}

TEST_F(Contacts, TheSaveChecksRefuseInTheirOrderPutTheCursorThereAndWriteNothing) {
  open();
  // Each case gets past the checks before the one it aims at. Digits alone are counted:
  // "12-34-56-78" has 8, "600 100" has 6 and "abc" has 0. An empty landline raises no question,
  // whereas an empty mobile or e-mail does, so the fifth case answers Yes for the mobile and No
  // for the e-mail.
  struct Case {
    const char *telefon, *komorka, *email;
    std::vector<bool> answers;  // to the questions asked, in order
    const char* message;        // the refusal told, "" for none
    const char* focus;
  } const cases[] = {
      {"12-34-56-78", "600100200", "a@b.pl", {},
       "Telefon stacjonarny powinien mieć wraz z prefiksem co najmniej 9 znaków a ma tylko: 8...", "pole_telefon"},
      {"abc", "600100200", "a@b.pl", {},
       "Telefon stacjonarny powinien mieć wraz z prefiksem co najmniej 9 znaków a ma tylko: 0...", "pole_telefon"},
      {"", "", "a@b.pl", {false}, "", "pole_komorka"},
      {"", "600 100", "a@b.pl", {}, "Telefon komórkowy powinien mieć co najmniej 9 znaków a ma tylko: 6...",
       "pole_komorka"},
      {"", "", "", {true, false}, "", "pole_email"},
      {"", "600100200", "ab.pl", {}, "Adres e-mail powinien zawierać znak '@'...", "pole_email"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.telefon + std::string("/") + c.komorka + "/" + c.email);
    auto w = show();
    click(w.get(), "Nowy kontakt");
    typeInto(w.get(), "pole_imie", "Ola");
    typeInto(w.get(), "pole_telefon", c.telefon);
    typeInto(w.get(), "pole_komorka", c.komorka);
    typeInto(w.get(), "pole_email", c.email);
    // Answers are queued before the click, because the question is asked and answered while the
    // click is still being handled.
    for (bool yes : c.answers) ui_.answerQuestion(yes);
    const size_t before = userCalls().size();
    click(w.get(), "Zapisz");
    const std::vector<ui::ScriptedUi::Call> all = userCalls();
    // Calls pile up over the cases, so only those made after this case's Save are looked at.
    const std::vector<ui::ScriptedUi::Call> asked(all.begin() + long(before), all.end());
    size_t questions = 0;
    for (const auto& call : asked)
      if (call.kind == Kind::Question) {
        EXPECT_EQ(call.title, pl("Na pewno?!"));
        ++questions;
      }
    // The number of questions must match the answers exactly. Together with the check for no
    // pending answers this shows that nothing was asked too often and nothing was skipped.
    EXPECT_EQ(questions, c.answers.size());
    if (*c.message) {
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.back().kind, Kind::Message);
      EXPECT_EQ(cp1250::toUtf8(asked.back().text), c.message);
      EXPECT_EQ(cp1250::toUtf8(asked.back().title), "Popraw lub wyczyść pole...");
      EXPECT_EQ(asked.back().timeout, std::chrono::milliseconds(4000));
    }
    // When the last answer was No, no message follows, so the last call is the question itself and
    // its text can be compared.
    if (!c.answers.empty() && !c.answers.back()) {
      EXPECT_EQ(cp1250::toUtf8(asked.back().text),
                std::string(c.focus) == std::string("pole_komorka")
                    ? "Chcesz zapisać osobę kontaktową bez podania numeru komórki?"
                    : "Chcesz zapisać osobę kontaktową bez adresu e-mail?");
    }
    EXPECT_EQ(QApplication::focusWidget(), child(w.get(), c.focus));
    // A refused save leaves the window in its new-contact mode, so the user can correct the field
    // and save again.
    EXPECT_EQ(w->mode(), 'N');
    EXPECT_EQ(ui_.pendingAnswers(), 0u);
  }
  EXPECT_TRUE(readContacts("IMIE").empty());
}

TEST_F(Contacts, ANewContactIsStampedAndItsConsentsGoOntoTheCustomerCard) {
  // Ewa's refusal is there to differ from the new contact's consent: the card must end up with "T"
  // from Anna and not with "N" from the first row.
  contacts({contact("Ewa", "Lis", {{"TIME_ROD", T(2025, 2, 1, 8, 0, 0)}, {"ZGODA_A", C("N")}})});
  open();
  auto w = show();
  click(w.get(), "Nowy kontakt");
  EXPECT_EQ(w->mode(), 'N');
  EXPECT_TRUE(w->boxesEditable());
  EXPECT_FALSE(button(w.get(), "Nowy kontakt")->isEnabled());
  EXPECT_EQ(child(w.get(), "pole_imie")->text(), "");
  EXPECT_EQ(QApplication::focusWidget(), child(w.get(), "pole_imie"));
  EXPECT_TRUE(box(w.get(), "mężczyzna")->isChecked());
  EXPECT_EQ(box(w.get(), "telefon")->checkState(), Qt::Unchecked);
  // The starting state decides how many clicks are needed further down: the processing consent
  // starts as a refusal, the marketing one as not stated. One click makes the first a yes, and two
  // make the second a no.
  EXPECT_EQ(box(w.get(), "zgoda - przetwarzanie")->checkState(), Qt::Unchecked);
  EXPECT_EQ(box(w.get(), "zgoda - marketing wewn.")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(child(w.get(), "pole_haslo")->text(), "******");

  // Typed straight into the focused field, without clearing it first, as a user would after
  // pressing the button. The sex boxes follow the name from the default man to woman.
  typeText(child(w.get(), "pole_imie"), "Anna");
  EXPECT_TRUE(box(w.get(), "kobieta")->isChecked());
  EXPECT_FALSE(box(w.get(), "mężczyzna")->isChecked());
  typeInto(w.get(), "pole_nazwisko", "Żak");
  typeInto(w.get(), "pole_telefon", "61 855 12 34");
  typeInto(w.get(), "pole_komorka", "600-100-200");
  typeInto(w.get(), "pole_email", "anna@firma.pl");
  typeInto(w.get(), "pole_dw_num", "abc123");
  EXPECT_EQ(child(w.get(), "pole_dw_num")->text(), "ABC123");
  // The date goes in as eight digits and comes out of the table as 1980-05-21.
  typeInto(w.get(), "pole_data_ur", "19800521");
  // The panel's limit, below the field's width in the table.
  EXPECT_EQ(child(w.get(), "pole_komorka")->maxLength(), 20);
  EXPECT_EQ(child(w.get(), "pole_pj_kat")->maxLength(), 5);
  EXPECT_EQ(child(w.get(), "pole_miasto")->maxLength(), 50);
  tick(w.get(), "zgoda - przetwarzanie");   // no -> yes
  tick(w.get(), "zgoda - marketing wewn.");  // not stated -> yes
  tick(w.get(), "zgoda - marketing wewn.");  // yes -> no
  tick(w.get(), "sms");                      // no -> yes
  // VIP and "@" exclude each other, yet both may be off: ticking "@" clears VIP, and a second
  // click on "@" leaves neither, stored as 0. The sex and role pairs differ, as one of the two is
  // always ticked there.
  tick(w.get(), "VIP");
  EXPECT_EQ(child<QLabel>(w.get(), "lab_vip")->text(), "VIP");
  tick(w.get(), "@");
  EXPECT_FALSE(box(w.get(), "VIP")->isChecked());
  tick(w.get(), "@");
  EXPECT_EQ(child<QLabel>(w.get(), "lab_vip")->text(), "");
  tick(w.get(), "pracownik");  // unticking one of the role pair ticks the other
  EXPECT_TRUE(box(w.get(), "właściciel / decydent")->isChecked());
  click(w.get(), "Zapisz");
  // Nothing is asked or told, since the landline and the mobile have 9 digits each and the address
  // has its "@".
  EXPECT_TRUE(userCalls().empty());

  EXPECT_EQ(w->mode(), 'S');
  ASSERT_EQ(w->list()->rowCount(), 2);
  EXPECT_EQ(siblings::currentRow(w->list()), 1) << "the last contact is current";
  EXPECT_EQ(cell(w->list(), 0, 18), "2025.02.01 08:00:00") << "the print times are kept";
  EXPECT_EQ(cell(w->list(), 1, 1), q("Anna Żak"));
  EXPECT_EQ(cell(w->list(), 1, 7), "2026.03.14 10:00:00");
  const auto rows = readContacts(
      "RODZAJ,KOD,IMIE,NAZWISKO,PLEC,PREZES,TELEFON,KOMORKA,E_MAIL,DW_NUM,DATA_UR,ZGODA_T,ZGODA_S,ZGODA_A,ZGODA_B,"
      "ZGODA_C,VIP,TIME_REJ,USER_REJ,PRAC_REJ,USER_LOG,USER_PAS,TIME_UPD");
  ASSERT_EQ(rows.size(), 2u);
  // After the birth date come the channel boxes, "N" for the untouched telephone and "T" for sms,
  // then the consents T, N and empty. The password field stays empty although the panel showed
  // "******", so the mask is not stored, and TIME_UPD is empty because this is no correction.
  EXPECT_EQ(rows[1],
            "O|123|Anna|Żak|K|T|61 855 12 34|600-100-200|anna@firma.pl|ABC123|1980-05-21|N|T|T|N||0|"
            "2026-03-14 10:00:00|ADAM|17|||");
  EXPECT_EQ(customerConsents(), "123|T|N|");
}

TEST_F(Contacts, ACorrectionStampsItKeepsWhatWasNotTouchedAndNeverShowsThePassword) {
  // The row has no PLEC and no creation stamp. The panel then shows a man, and the first
  // correction has to fill in a stamp. The mobile and e-mail are given so that the save asks
  // nothing.
  contacts({contact("Jan", "Lis",
                    {{"USER_LOG", C("JL01")}, {"USER_PAS", C("tajne")}, {"DW_NUM", C("AXX123")},
                     {"DW_DAT", D(2020, 5, 1)}, {"ZGODA_A", C("T")}, {"ZGODA_B", C("T")}, {"ZGODA_C", C("N")},
                     {"KOMORKA", C("600100200")}, {"E_MAIL", C("jan@lis.pl")}})});
  // The customer card held other consents: the contact saved last wins.
  open();
  auto w = show();
  // Goes through the whole set of line edits, so a field added to the panel later is covered too.
  // The password and login may appear only as a mask.
  for (QLineEdit* f : w->findChildren<QLineEdit*>()) {
    EXPECT_FALSE(f->text().contains("tajne")) << f->objectName().toStdString();
    EXPECT_FALSE(f->text().contains("JL01")) << f->objectName().toStdString();
  }
  for (int c = 0; c < w->list()->columnCount(); ++c) EXPECT_FALSE(cell(w->list(), 0, c).contains("tajne"));
  EXPECT_EQ(child(w.get(), "pole_login")->text(), "****");
  EXPECT_TRUE(box(w.get(), "mężczyzna")->isChecked());
  click(w.get(), "Popraw dane");
  EXPECT_EQ(w->mode(), 'K');
  EXPECT_EQ(child(w.get(), "pole_imie")->text(), "Jan");
  EXPECT_TRUE(child(w.get(), "pole_login")->isReadOnly());
  typeInto(w.get(), "pole_nazwisko", "Lisowski");
  click(w.get(), "Zapisz");
  EXPECT_TRUE(userCalls().empty());
  // A missing creation stamp is filled with the time of the correction, a marker and -1 in place
  // of a user, while the update fields get the real user. ZGODA_T comes back empty: a box nobody
  // touched must not turn "not stated" into a refusal.
  const auto rows = readContacts(
      "NAZWISKO,USER_LOG,USER_PAS,DW_NUM,DW_DAT,ZGODA_T,TIME_REJ,USER_REJ,PRAC_REJ,TIME_UPD,USER_UPD,PRAC_UPD");
  ASSERT_EQ(rows.size(), 1u);
  // The creator's field is four wide: the marker is stored as its width takes it.
  EXPECT_EQ(rows[0],
            "Lisowski|JL01|tajne|AXX123|2020-05-01||2026-03-14 10:00:00|S_AU|-1|2026-03-14 10:00:00|ADAM|17");
  // The card takes all three consents from the contact even though the correction changed only a
  // surname.
  EXPECT_EQ(customerConsents(), "123|T|T|N");

  // A second correction keeps the creation stamp.
  box_->setClock(*DateTime::fromParts(testsupport::day(2026, 3, 15), 9, 0, 0));
  click(w.get(), "Popraw dane");
  typeInto(w.get(), "pole_imie", "Janusz");
  click(w.get(), "Zapisz");
  EXPECT_EQ(readContacts("IMIE,TIME_REJ,USER_REJ,TIME_UPD")[0],
            "Janusz|2026-03-14 10:00:00|S_AU|2026-03-15 09:00:00");
}

TEST_F(Contacts, ChoosingAnotherRowWhileEditingDropsWhatWasTyped) {
  contacts({contact("Ewa", "Lis"), contact("Jan", "Nowak")});
  open();
  auto w = show();
  click(w.get(), "Popraw dane");
  typeInto(w.get(), "pole_nazwisko", "Zmiana");
  // Selecting a row ends the correction without a question. The file is read below to show that
  // neither row took the typed surname.
  clickRow(w->list(), 1);
  EXPECT_EQ(w->mode(), 'S');
  EXPECT_EQ(child(w.get(), "pole_nazwisko")->text(), "Nowak");
  EXPECT_FALSE(button(w.get(), "Zapisz")->isEnabled());
  EXPECT_EQ(readContacts("NAZWISKO"), (std::vector<std::string>{"Lis", "Nowak"}));
}

TEST_F(Contacts, DeletingAsksWithTheNameAndYesRemovesTheRow) {
  contacts({contact("Ewa", "Lis"), contact("Jan", "Nowak")});
  open();
  auto w = show();
  clickRow(w->list(), 1);
  // No comes first, to show that the question really guards the row; only the second click,
  // answered with Yes, deletes it.
  ui_.answerQuestion(false);
  click(w.get(), "Usuń kontakt");
  ASSERT_EQ(userCalls().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(userCalls()[0].text), "Czy aby na pewno usunąć ten kontakt z kartoteki?");
  // The title is the first name, two spaces and the surname.
  EXPECT_EQ(userCalls()[0].title, "Jan  Nowak");
  EXPECT_EQ(w->list()->rowCount(), 2);
  ui_.answerQuestion(true);
  click(w.get(), "Usuń kontakt");
  EXPECT_EQ(w->list()->rowCount(), 1);
  EXPECT_EQ(readContacts("NAZWISKO"), (std::vector<std::string>{"Lis"})) << "dbfread skips deleted rows";
  ui_.answerQuestion(true);
  click(w.get(), "Usuń kontakt");  // the last one
  EXPECT_EQ(w->list()->rowCount(), 0);
  EXPECT_FALSE(button(w.get(), "Usuń kontakt")->isEnabled());
  EXPECT_FALSE(button(w.get(), "Zgody RODO")->isEnabled());
  // With no contact left the panel shows every consent and channel state it has nothing for as
  // partial, and the buttons that need a contact are off.
  EXPECT_EQ(box(w.get(), "telefon")->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(readContacts("NAZWISKO").empty());
  EXPECT_EQ(ui_.pendingAnswers(), 0u);
}

TEST_F(Contacts, TakingAContactFillsTheNameMailboxesAndAnEmptyListEmptiesThem) {
  open();
  {
    // Old values are planted so that the test can tell a cleared mailbox from one that was never
    // touched: OK on an empty list must empty both.
    g::setText("glob_nazwa_1", "stare");
    g::setText("glob_nazwa_2", "stare");
    auto w = show();
    click(w.get(), "OK");
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(g::text("glob_nazwa_1"), "");
    EXPECT_EQ(g::text("glob_nazwa_2"), "");
  }
  // The window of the block above is gone by now. The areas are closed before rows are added to
  // the table from outside and opened again to pick them up.
  workAreas().closeAll();
  contacts({contact("Ewa", "Lis"), contact("Jan", "Nowak")});
  open();
  {
    auto w = show();
    clickRow(w->list(), 1);
    // Return on the list does the same as OK. The first mailbox gets the surname and the second
    // the first name, the reverse of the order in the list.
    QTest::keyClick(w->list(), Qt::Key_Return);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(g::text("glob_nazwa_1"), "Nowak");
    EXPECT_EQ(g::text("glob_nazwa_2"), "Jan");
  }
  {
    g::setText("glob_nazwa_1", "stare");
    auto w = show();
    click(w.get(), "Rezygnacja");
    EXPECT_EQ(w->result(), QDialog::Rejected);
    // Cancelling leaves the mailboxes alone, unlike OK on an empty list.
    EXPECT_EQ(g::text("glob_nazwa_1"), "stare");
  }
}

TEST_F(Contacts, TheConsentPrintStampsTheFirstAndEveryPrintAndACancelledPromptNeither) {
  contacts({contact("Ewa", "Lis", {{"KOMORKA", C("600100200")}, {"ZGODA_A", C("T")}, {"ZGODA_B", C("N")},
                                   {"ZGODA_S", C("T")}})});
  open();
  const fs::path pdf = root_ / "zgoda.pdf";
  // With a target set, the print goes to this file and no printer prompt appears. The lambda
  // refers to the local path, so it is valid for this test only.
  siblings::setConsentPrintTarget([&] { return print::Target::pdf(pdf); });
  auto w = show();
  ui_.answerQuestion(true);
  click(w.get(), "Zgody RODO");
  ASSERT_EQ(userCalls().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(userCalls()[0].text), "Czy mam wydrukować formularz zgody na przetwarzanie?");
  EXPECT_EQ(userCalls()[0].title, "Ewa  Lis");
  QProcess text;
  text.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  // Runs of spaces and line breaks are squeezed into one space, so the checks below don't depend
  // on the layout of the page.
  const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  EXPECT_TRUE(printed.contains(q("Imię i nazwisko: Ewa Lis"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains("600100200"));
  EXPECT_TRUE(printed.contains("NIP: 779-000-00-00"));
  EXPECT_TRUE(printed.contains(q("Wyrażam zgodę na przetwarzanie moich danych osobowych przez")));
  // The form has one cross per answer: a "T" in the first consent sets rod_at and an "N" in the
  // second sets rod_bn.
  EXPECT_EQ(g::text("rod_at"), "X");
  EXPECT_EQ(g::text("rod_bn"), "X");
  EXPECT_EQ(g::text("rod_s"), "X");
  EXPECT_EQ(g::text("rod_p"), "");
  // The four name lines are joined in pairs, 1 with 2 and 3 with 4, with a carriage return between
  // the pairs.
  EXPECT_EQ(g::text("rod_opis"), pl("Firma Handlowa\rPoznań ul. Długa 1"));
  // The first print fills both pairs of fields alike. TIME_ROD and USER_ROD keep the first print
  // from then on, while TIME_RDR and USER_RDR follow the latest one.
  EXPECT_EQ(readContacts("TIME_ROD,USER_ROD,TIME_RDR,USER_RDR")[0],
            "2026-03-14 10:00:00|ADAM|2026-03-14 10:00:00|ADAM");

  // Both the clock and the user change, so that each of the four fields shows whether it was kept
  // or written again.
  box_->setClock(*DateTime::fromParts(testsupport::day(2026, 3, 16), 11, 30, 0));
  g::setText("has_user", "OLA");
  ui_.answerQuestion(true);
  click(w.get(), "Zgody RODO");
  EXPECT_EQ(readContacts("TIME_ROD,USER_ROD,TIME_RDR,USER_RDR")[0],
            "2026-03-14 10:00:00|ADAM|2026-03-16 11:30:00|OLA");

  // A cancelled printer prompt, and a No to the question, stamp nothing.
  box_->setClock(*DateTime::fromParts(testsupport::day(2026, 3, 17), 8, 0, 0));
  siblings::setConsentPrintTarget({});
  // Without a target the print asks for a printer, and the empty answer stands for cancelling that
  // prompt. The question before it is still answered with Yes.
  ui_.answerQuestion(true).answerPrintDialog(std::nullopt);
  click(w.get(), "Zgody RODO");
  ui_.answerQuestion(false);
  click(w.get(), "Zgody RODO");
  EXPECT_EQ(readContacts("TIME_RDR")[0], "2026-03-16 11:30:00");
  EXPECT_EQ(ui_.pendingAnswers(), 0u);
}

TEST_F(Contacts, AConsentTextMissingFromTheSettingsIsToldAndPrintsEmpty) {
  contacts({contact("Ewa", "Lis")});
  open();
  const fs::path pdf = root_ / "zgoda.pdf";
  siblings::setConsentPrintTarget([&] { return print::Target::pdf(pdf); });
  auto w = show();
  QRadioButton* z = nullptr;
  for (QRadioButton* r : w->findChildren<QRadioButton*>())
    if (r->text() == "Z") z = r;
  ASSERT_NE(z, nullptr);
  // A radio button is clicked near its left edge for the same reason as a check box in tick().
  QTest::mouseClick(z, Qt::LeftButton, {}, QPoint(6, z->height() / 2));
  ASSERT_TRUE(z->isChecked());
  ui_.answerQuestion(true);
  click(w.get(), "Zgody RODO");
  const auto told = messages();
  // Each text missing for the chosen form is told once, the clause first and then the three
  // consents. The messages carry a timeout, and the form is printed all the same with those places
  // empty.
  ASSERT_EQ(told.size(), 4u);
  const char* names[] = {"rodo_infoZ", "rodo_AZ", "rodo_BZ", "rodo_CZ"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(told[i].text.find(names[i]), std::string::npos) << told[i].text;
    EXPECT_TRUE(told[i].timeout.has_value());
  }
  EXPECT_EQ(g::text("rod_a"), "");
  EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(Contacts, ACorrectionOfARowHeldElsewhereIsToldAndWritesNothing) {
  // The mobile and the e-mail are filled in so that the save asks nothing and goes straight to the
  // locked row.
  contacts({contact("Ewa", "Lis", {{"KOMORKA", C("600100200")}, {"E_MAIL", C("e@x.pl")}})});
  open();
  QProcess other;
  other.start(QString::fromUtf8(TILL_BIN_DIR "/rowlocker"), {QString::fromStdString(whx_.tablePath("kontakty").string()), "1"});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(60000));
  // Waits until the other process says it holds row 1; without this the save could get there first
  // and succeed.
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  // The wait for a lock is cut to 150 ms to keep the test short. It is put back before the checks,
  // because a failing ASSERT would leave the test and let the short wait reach the tests after it.
  const int saved = tables::autoLockWaitMs();
  tables::setAutoLockWaitMs(150);
  auto w = show();
  click(w.get(), "Popraw dane");
  typeInto(w.get(), "pole_nazwisko", "Zmiana");
  click(w.get(), "Zapisz");
  tables::setAutoLockWaitMs(saved);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].title), "Nic z tego...");
  EXPECT_EQ(w->mode(), 'K') << "what was typed stays to be saved again";
  // Closing its input makes the other process finish, and the table is read only once that has
  // happened.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  EXPECT_EQ(readContacts("NAZWISKO,TIME_UPD")[0], "Lis|");
}

TEST_F(Contacts, ACorrectionOfAContactDeletedMeanwhileIsToldAndWritesNothing) {
  contacts({contact("Ewa", "Lis", {{"KOMORKA", C("600100200")}, {"E_MAIL", C("e@x.pl")}}), contact("Jan", "Nowak")});
  open();
  auto w = show();
  click(w.get(), "Popraw dane");
  typeInto(w.get(), "pole_nazwisko", "Zmiana");
  {  // Another workstation deletes the contact meanwhile.
    std::unique_ptr<tables::Table> other;
    ASSERT_TRUE(tables::Table::open(whx_.tablePath("kontakty").string(), {}, &other).isOk());
    // Row 1 is Ewa, the one being corrected, as rows are numbered from 1 in the order they were
    // added.
    ASSERT_TRUE(other->goTo(1).isOk());
    ASSERT_TRUE(other->deleteRow().isOk());
    ASSERT_TRUE(other->close().isOk());
  }
  click(w.get(), "Zapisz");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(cp1250::toUtf8(messages()[0].text), "Ten kontakt został w międzyczasie usunięty na innym stanowisku...");
  // Unlike a row that is merely locked, a deleted one can't be saved again later, so the window
  // leaves the correction and reads the list anew.
  EXPECT_EQ(w->mode(), 'S');
  ASSERT_EQ(w->list()->rowCount(), 1);
  EXPECT_EQ(cell(w->list(), 0, 1), "Jan Nowak");
  EXPECT_EQ(readContacts("NAZWISKO"), (std::vector<std::string>{"Nowak"}));
}

TEST_F(Contacts, TheFirstNameGuessesTheSexWhileTypingAndTheUserMayChangeIt) {
  open();
  auto w = show();
  click(w.get(), "Nowy kontakt");
  // The guess follows the ending of the name, whatever its case and with spaces at the end
  // ignored, as "MARIE " shows. "Kuba" is a man's name that is guessed as a woman's, which is why
  // the user can change it, and an empty name falls back to man.
  struct Case {
    const char *name, *ticked;
  } const cases[] = {{"Anna", "kobieta"}, {"Jan", "mężczyzna"}, {"MARIE ", "kobieta"}, {"OLGA", "kobieta"},
                     {"Kuba", "kobieta"}, {"Piotr", "mężczyzna"}, {"", "mężczyzna"}};
  for (const Case& c : cases) {
    typeInto(w.get(), "pole_imie", c.name);
    EXPECT_TRUE(box(w.get(), c.ticked)->isChecked()) << c.name;
    EXPECT_FALSE(box(w.get(), std::string(c.ticked) == "kobieta" ? "mężczyzna" : "kobieta")->isChecked()) << c.name;
  }
  typeInto(w.get(), "pole_imie", "Kuba");
  tick(w.get(), "mężczyzna");
  EXPECT_FALSE(box(w.get(), "kobieta")->isChecked());
  tick(w.get(), "mężczyzna");  // unticking one of the pair ticks the other
  EXPECT_TRUE(box(w.get(), "kobieta")->isChecked());
}

TEST_F(Contacts, EditFieldsTakeNoMoreThanThePanelAndTheContactTableAllow) {
  // A contact table of a sibling whose fields are narrower than the panel's limits.
  const fs::path file = root_ / "waskie" / "kontakty.dbf";
  // The tag joins the kind and the customer number padded to six places, so customer 123 has the
  // key "O   123".
  ASSERT_NO_FATAL_FAILURE(tableWithTag(file,
                                       {{"RODZAJ", 'C', 1}, {"KOD", 'N', 6}, {"IMIE", 'C', 15}, {"NAZWISKO", 'C', 30},
                                        {"TELEFON", 'C', 12}, {"KOMORKA", 'C', 40}, {"E_MAIL", 'C', 40},
                                        {"PJ_KAT", 'C', 3}},
                                       {"kntk_kod", "rodzaj+str(kod,6)", ""}));
  // The table is put into the contacts' work area by hand instead of through open(), so that the
  // window works on these narrow fields.
  workAreas().select(siblings::area::kKntk);
  ASSERT_TRUE(workAreas().use(file.string(), tables::Access::Shared, "KNTK").isOk());
  auto w = show();
  // The smaller of the two limits holds: the mobile is 40 wide in the table but 20 in the panel
  // and gets 20, and the licence field is 3 in the table against 5 and gets 3.
  struct Case {
    const char* field;
    int limit;
  } const cases[] = {{"pole_imie", 15},   {"pole_nazwisko", 30}, {"pole_telefon", 12},
                     {"pole_komorka", 20}, {"pole_email", 40},    {"pole_pj_kat", 3}};
  for (const Case& c : cases) EXPECT_EQ(child(w.get(), c.field)->maxLength(), c.limit) << c.field;
  // A field the table lacks takes nothing.
  EXPECT_FALSE(child(w.get(), "pole_hobbys")->isEnabled());
  click(w.get(), "Nowy kontakt");
  typeText(child(w.get(), "pole_imie"), "Bartłomiejówna-Kowalska");
  // The limit counts characters: these are exactly 15, although two of the letters take two bytes
  // each in UTF-8. In the table's own encoding each takes one, so the text fits the field.
  EXPECT_EQ(child(w.get(), "pole_imie")->text(), q("Bartłomiejówna-"));
}

TEST_F(Contacts, EscAndADoubleClickCloseTheWindowAsTheyShould) {
  contacts({contact("Ewa", "Lis"), contact("Jan", "Nowak")});
  open();
  g::setText("glob_nazwa_1", "stare");
  {
    auto w = show();
    QTest::keyClick(w->list(), Qt::Key_Escape);
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(w->isVisible());
    // Esc counts as cancelling, so the mailbox planted above stays.
    EXPECT_EQ(g::text("glob_nazwa_1"), "stare");
  }
  auto w = show();
  doubleClickRow(w->list(), 1);
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(g::text("glob_nazwa_1"), "Nowak");
  EXPECT_EQ(g::text("glob_nazwa_2"), "Jan");
}

TEST_F(Contacts, ASaveKeepsTheCustomersSearchKeysWhenAKeyTableIsOpen) {
  const fs::path file = root_ / "klucze" / "klucze.dbf";
  // The tag covers the key, the kind and the customer together, so the same telephone number can
  // stand once for each customer.
  ASSERT_NO_FATAL_FAILURE(tableWithTag(file,
                                       {{"KLUCZ", 'C', 50}, {"RODZAJ", 'C', 1}, {"KOD_CENT", 'N', 6},
                                        {"VIP", 'N', 2}, {"TIME_REJ", 'T', 8}},
                                       {"klucz", "klucz+rodzaj+str(kod_cent,6)", ""}));
  // The e-mail's key is there already; another customer holds the landline's.
  std::string err;
  // Telephone keys are the digits in reverse order: "61 855 12 34" gives 618551234 and so
  // 432155816.
  ASSERT_TRUE(addRowsTo(file,
                        {Row{{"KLUCZ", C("anna@firma.pl")}, {"RODZAJ", C("O")}, {"KOD_CENT", N(kCustomer)}},
                         Row{{"KLUCZ", C("432155816")}, {"RODZAJ", C("O")}, {"KOD_CENT", N(999)}}},
                        &err))
      << err;
  open();
  workAreas().select(230);
  // The save finds this table through the open work area; the other tests open none and save
  // without it.
  ASSERT_TRUE(workAreas().use(file.string(), tables::Access::Shared, "KLUCZE").isOk());
  auto w = show();
  click(w.get(), "Nowy kontakt");
  typeInto(w.get(), "pole_imie", "Anna");
  typeInto(w.get(), "pole_telefon", "61 855 12 34");
  typeInto(w.get(), "pole_komorka", "600-100-200");
  // The space and the capitals are there to show that the address is trimmed and put in lower case
  // before it is looked up, so it meets the key already present.
  typeInto(w.get(), "pole_email", " Anna@Firma.PL");
  tick(w.get(), "VIP");
  click(w.get(), "Zapisz");
  // The existing e-mail row gets the VIP mark but no new time, and no second row is added for it.
  // Customer 999 keeps his row untouched while customer 123 gets one of his own for the same
  // landline, then one for the mobile.
  EXPECT_EQ(readTable(file, "KLUCZ,RODZAJ,KOD_CENT,VIP,TIME_REJ"),
            (std::vector<std::string>{"anna@firma.pl|O|123|1|", "432155816|O|999||",
                                      "432155816|O|123|1|2026-03-14 10:00:00",
                                      "002001006|O|123|1|2026-03-14 10:00:00"}));
}

TEST_F(Contacts, TheInvoicingSystemsFormPrintsItsOwnTexts) {
  contacts({contact("Ewa", "Lis")});
  open();
  g::setText("rodo_info_ivx", pl("Klauzula systemu fakturowania."));
  g::setText("rodo_a1_ivx", pl("Pierwsza część zgody A,"));
  g::setText("rodo_a2_ivx", pl("druga część zgody A."));
  ASSERT_TRUE(settings::saveFamily(*settings::family("RODO")).ok());
  // Blanking the text in memory after the save means the clause on the page can only have come
  // from the file.
  g::setText("rodo_info_ivx", "");  // RODO.MEM is read again at the print
  const fs::path pdf = root_ / "zgoda2.pdf";
  siblings::setConsentPrintTarget([&] { return print::Target::pdf(pdf); });
  auto w = show();
  for (QRadioButton* r : w->findChildren<QRadioButton*>())
    if (r->text() == "F") QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
  ui_.answerQuestion(true);
  click(w.get(), "Zgody RODO");
  EXPECT_EQ(g::text("rod_info"), pl("Klauzula systemu fakturowania."));
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins.
  EXPECT_EQ(g::text("rodo_info").rfind(pl("Zgodnie z art. 13"), 0), 0u) << "the clause of the S form is left as read";
  QProcess text;
  text.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  EXPECT_TRUE(printed.contains(q("Klauzula systemu fakturowania."))) << printed.toStdString();
  // The two halves are stored apart and must read as one sentence on the page.
  EXPECT_TRUE(printed.contains(q("Pierwsza część zgody A, druga część zgody A."))) << printed.toStdString();
  EXPECT_EQ(readContacts("USER_ROD")[0], "ADAM");
}

// A workstation of the multi-process test below: opens the registers of
// the run in TILL_KNT_ROOT, waits for a line on its input, then saves
// TILL_KNT_COUNT new contacts of customer 123, printing "S" per contact
// saved and "R" per refusal.
TEST_F(Contacts, Workstation) {
  const char* root = std::getenv("TILL_KNT_ROOT");
  // In an ordinary run the variable isn't set and the test is skipped; only the test below starts
  // it with a value.
  if (!root) GTEST_SKIP() << "run by the multi-process test only";
  const fs::path parent(root);
  fs::current_path(parent / "dane");
  // SetUp has already built a set of registers for this process. The settings must be turned to
  // the parent's folders before the opening, or each workstation would write to its own tables.
  pointSettingsAt({parent / "whx", parent / "wkx", parent / "vhx", parent / "ivx", parent / "pnx", parent / "ldx"});
  ASSERT_TRUE(siblings::open_whx());
  // Two minutes is far longer than the saves need, so a station that finds the table busy waits
  // its turn instead of being refused.
  tables::setAutoLockWaitMs(120000);
  std::printf("READY\n");
  // Output to a pipe is held back until the buffer fills, so without the flush the parent would
  // not see the line while this process waits for its answer.
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return;
  const std::string me = std::getenv("TILL_KNT_NAME");
  const int count = std::atoi(std::getenv("TILL_KNT_COUNT"));
  siblings::ContactBook book("O", kCustomer);
  for (int i = 0; i < count; ++i) {
    siblings::ContactPanel p;
    p.imie = me + std::to_string(i);
    p.nazwisko = "Nazwisko " + p.imie;
    // The number has nine digits, from 600100100 upwards, so it passes the check on length; this
    // holds for up to 900 contacts.
    p.komorka = "600100" + std::to_string(100 + i);
    p.eMail = p.imie + "@firma.pl";
    // The second consent alternates, "N" for even and "T" for odd numbers, and the third is left
    // not stated.
    p.consents = {"T", i % 2 ? "T" : "N", ""};
    std::printf(book.save(true, p) ? "S\n" : "R\n");
  }
  std::fflush(stdout);
}

TEST_F(Contacts, TwoWorkstationsSavingAtOnceKeepEveryContactWhole) {
  const int perStation = 10;
  std::vector<QProcessEnvironment> envs;
  // The names become the start of each first name, P0 to P9 and Q0 to Q9, so no two contacts are
  // alike and each can be traced to its station.
  for (const char* name : {"P", "Q"}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TILL_KNT_ROOT", QString::fromStdString(root_.string()));
    env.insert("TILL_KNT_NAME", name);
    env.insert("TILL_KNT_COUNT", QString::number(perStation));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    envs.push_back(env);
  }
  int saved = 0;
  for (const QList<QByteArray>& lines : runWorkstations(envs, "Contacts.Workstation"))
    for (const QByteArray& l : lines) {
      // Refusals and saves are told apart by the first letter alone. READY starts with "R" as
      // well, so it must not be among the lines handed over here.
      EXPECT_FALSE(l.startsWith("R")) << "a save was refused";
      saved += l.startsWith("S") ? 1 : 0;
    }
  EXPECT_EQ(saved, 2 * perStation);
  const std::vector<std::string> rows = readContacts("RODZAJ,KOD,IMIE,NAZWISKO,E_MAIL,USER_REJ");
  ASSERT_EQ(rows.size(), size_t(2 * perStation));
  std::set<std::string> names;
  for (const std::string& r : rows) {
    // "O|123|" is six characters long, so the first name starts at 6 and runs to the next bar: in
    // "O|123|P0|Nazwisko P0|" that bar is at 8 and the length is 2.
    const std::string imie = r.substr(6, r.find('|', 6) - 6);
    names.insert(imie);
    // The whole row is built again from its first name, so a row with fields from two different
    // saves would not match.
    EXPECT_EQ(r, "O|123|" + imie + "|Nazwisko " + imie + "|" + imie + "@firma.pl|ADAM") << "a torn row";
  }
  // As many different names as rows means that no contact was stored twice in another one's place.
  EXPECT_EQ(names.size(), rows.size());
  // The customer card carries the consents of one of the contacts saved last.
  const std::string card = customerConsents();
  // Either value of the second consent is accepted, since which save reached the card last isn't
  // fixed; anything else would mean the card was left unwritten or mixed.
  EXPECT_TRUE(card == "123|T|T|" || card == "123|T|N|") << card;
}

}  // namespace
}  // namespace sibtest
