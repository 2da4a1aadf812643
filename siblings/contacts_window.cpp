/*
 * Shows the customer's contacts as a list above a detail panel, where they can be viewed, entered,
 * corrected, deleted, printed or chosen; the tables are reached only through book_. The window is
 * in one of three modes, 'S' viewing, 'N' new and 'K' correcting, which go together with the state
 * of the fields, boxes and buttons. Moving in the list calls book_.setCurrent() and then
 * pole_pok(), which fills the panel and returns to viewing; after a save or a deletion fillList()
 * runs before it. filling_ is set while the code changes the list or the fields, so that their
 * signals are not taken for the user's.
 */
#include "siblings/contacts_window.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "siblings/edit_fields.h"
#include "siblings/picker_list.h"

namespace till::siblings {

namespace {

// The book speaks Windows-1250 bytes and Qt its own strings: q() and b() convert at that border,
// while u() is for the UTF-8 literals of the source.
QString q(std::string_view cp) { return cp1250::toQString(cp); }
std::string b(const QString& s) { return cp1250::fromQString(s); }
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// A date field as typed; what is no date reads as the empty date.
Date dateOf(const QLineEdit* f) {
  const std::optional<Date> d = Date::parse(b(f->text()));
  return d ? *d : Date();
}

// The two greys of the list: a printed consent form light, none darker.
const QColor kPrinted(240, 240, 240);
const QColor kNotPrinted(192, 192, 192);

// Eats the clicks and keys of the panel's check boxes while they are
// read-only, so that a box shows its value and nothing changes it.
class ReadOnlyBoxes : public QObject {
 public:
  // Keeps a reference to the window's flag, not a copy, so setBoxesEditable() takes effect at once
  // without touching the filter.
  ReadOnlyBoxes(QObject* parent, const bool& editable) : QObject(parent), editable_(editable) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // False lets the event through to the box, true swallows it. Painting and the like still pass
    // in read-only mode, and setChecked() called from code is no event, so pole_pok() can always
    // fill the boxes.
    if (editable_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease: return true;
      default: return QObject::eventFilter(watched, event);
    }
  }

 private:
  const bool& editable_;
};

}  // namespace

// The third, partly checked state stands for a consent that is not stated.
ConsentBox::ConsentBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) { setTristate(true); }

Consent ConsentBox::value() const {
  switch (checkState()) {
    case Qt::Checked: return "T";
    case Qt::Unchecked: return "N";
    default: return "";
  }
}

void ConsentBox::setValue(const Consent& v) {
  setCheckState(v == "T" ? Qt::Checked : v == "N" ? Qt::Unchecked : Qt::PartiallyChecked);
}

// Qt would lead a click through all three states. Here a click only switches between yes and no:
// not stated becomes "T", the next click gives "N", then "T" again. So once the user has clicked,
// only code can bring back not stated.
void ConsentBox::nextCheckState() { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }

// book_ is built before any widget, which edit() needs, as it asks the book for the length of each
// field. The window is filled at the very end, when every widget that fillList() and pole_pok()
// touch exists.
ContactsWindow::ContactsWindow(std::string_view kind, int64_t code, std::string_view description, QWidget* parent)
    : QDialog(parent), book_(kind, code) {
  setObjectName(QStringLiteral("get_ktnt"));
  setWindowTitle(u("LISTA KONTAKTÓW - ") + q(description));
  setModal(true);

  // One caption for each of the 20 cells of ContactBook::cells(), in the same order. The first
  // "Rej." and "User" are the registration, the second pair the last correction.
  list_ = makePickerList(this, {u("Kod"), u("Imię i nazwisko"), u("Status"), u("Telefon"), u("Tel.kom."),
                                u("E-mail"), u("VIP"), u("Rej."), u("User"), u("Rej."), u("User"), u("T"), u("S"),
                                u("E"), u("P"), u("A"), u("B"), u("C"), u("RODO"), u("Lista hobby")});
  list_->setObjectName(QString::fromLatin1(kListName));
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setMinimumHeight(160);

  // The second argument is the KNTK field whose width bounds the input, so a wrong name here would
  // limit or disable the wrong box.
  imie_ = edit("pole_imie", "IMIE");
  nazwisko_ = edit("pole_nazwisko", "NAZWISKO");
  telefon_ = edit("pole_telefon", "TELEFON");
  komorka_ = edit("pole_komorka", "KOMORKA");
  eMail_ = edit("pole_email", "E_MAIL");
  kodPoczt_ = edit("pole_kod_poczt", "KOD_POCZT");
  miasto_ = edit("pole_miasto", "MIASTO");
  adres_ = edit("pole_adres", "ADRES");
  dataUr_ = dateField(this, "pole_data_ur");
  dataIm_ = dateField(this, "pole_data_im");
  pjKat_ = edit("pole_pj_kat", "PJ_KAT");
  pjNum_ = edit("pole_pj_num", "PJ_NUM");
  pjDat_ = dateField(this, "pole_pj_dat");
  dwNum_ = edit("pole_dw_num", "DW_NUM");
  dwDat_ = dateField(this, "pole_dw_dat");
  hobbys_ = edit("pole_hobbys", "HOBBYS");
  for (QLineEdit* f : {pjKat_, pjNum_, dwNum_}) upperAsTyped(f);
  // The ordering-system access is only ever shown as fixed masks.
  login_ = new QLineEdit(QStringLiteral("****"), this);
  login_->setObjectName(QStringLiteral("pole_login"));
  haslo_ = new QLineEdit(QStringLiteral("******"), this);
  haslo_->setObjectName(QStringLiteral("pole_haslo"));
  for (QLineEdit* f : {login_, haslo_}) {
    f->setReadOnly(true);
    f->setFocusPolicy(Qt::NoFocus);
  }

  woman_ = new QCheckBox(u("kobieta"), this);
  man_ = new QCheckBox(u("mężczyzna"), this);
  owner_ = new QCheckBox(u("właściciel / decydent"), this);
  employee_ = new QCheckBox(u("pracownik"), this);
  vip_ = new QCheckBox(u("VIP"), this);
  at_ = new QCheckBox(u("@"), this);
  markLabel_ = new QLabel(this);
  markLabel_->setObjectName(QStringLiteral("lab_vip"));
  markLabel_->setTextFormat(Qt::PlainText);
  const char* channelCaptions[] = {"telefon", "sms", "email", "przesyłka pocztowa"};
  for (size_t i = 0; i < 4; ++i) channels_[i] = new ConsentBox(u(channelCaptions[i]), this);
  const char* consentCaptions[] = {"zgoda - przetwarzanie", "zgoda - marketing wewn.", "zgoda - marketing zewn."};
  for (size_t i = 0; i < 3; ++i) consents_[i] = new ConsentBox(u(consentCaptions[i]), this);

  auto* kinds = new QButtonGroup(this);
  auto* kindBox = new QWidget(this);
  kindBox->setObjectName(QStringLiteral("opc_rodo"));
  auto* kindRow = new QHBoxLayout(kindBox);
  // The position stands for the kind when printConsent() reads the buttons. The preset looks at
  // the first letter of rodo_typ: "S" picks S, anything else, even "Z" or an empty text, picks F.
  const char* kindCaptions[] = {"S", "F", "Z"};
  for (size_t i = 0; i < 3; ++i) {
    formKinds_[i] = new QRadioButton(u(kindCaptions[i]), kindBox);
    kinds->addButton(formKinds_[i]);
    kindRow->addWidget(formKinds_[i]);
  }
  (globals::text("rodo_typ").substr(0, 1) == "S" ? formKinds_[0] : formKinds_[1])->setChecked(true);

  new_ = new QPushButton(u("Nowy kontakt"), this);
  correct_ = new QPushButton(u("Popraw dane"), this);
  remove_ = new QPushButton(u("Usuń kontakt"), this);
  save_ = new QPushButton(u("Zapisz"), this);
  print_ = new QPushButton(u("Zgody RODO"), this);
  ok_ = new QPushButton(u("OK"), this);
  cancel_ = new QPushButton(u("Rezygnacja"), this);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit field would
  // then press one of them.
  for (QPushButton* p : {new_, correct_, remove_, save_, print_, ok_, cancel_}) p->setAutoDefault(false);

  // The panel.
  auto* panel = new QGridLayout;
  const auto label = [&](const char* text, int row, int col) { panel->addWidget(new QLabel(u(text), this), row, col); };
  label("Imię", 0, 0);
  panel->addWidget(imie_, 0, 1);
  label("Nazwisko", 0, 2);
  panel->addWidget(nazwisko_, 0, 3, 1, 3);
  label("Tel.stacj.", 1, 0);
  panel->addWidget(telefon_, 1, 1);
  label("Tel.komórk.", 1, 2);
  panel->addWidget(komorka_, 1, 3);
  label("E-mail", 1, 4);
  panel->addWidget(eMail_, 1, 5);
  label("Adres", 2, 0);
  panel->addWidget(kodPoczt_, 2, 1);
  panel->addWidget(miasto_, 2, 2, 1, 2);
  panel->addWidget(adres_, 2, 4, 1, 2);
  label("Data urodz.", 3, 0);
  panel->addWidget(dataUr_, 3, 1);
  label("Data im.", 3, 2);
  panel->addWidget(dataIm_, 3, 3);
  label("Prawo jazdy:", 4, 0);
  label("Kat.", 4, 1);
  panel->addWidget(pjKat_, 4, 2);
  label("Numer", 4, 3);
  panel->addWidget(pjNum_, 4, 4);
  label("Data wyd.", 4, 5);
  panel->addWidget(pjDat_, 4, 6);
  label("Dowód osobisty:", 5, 0);
  panel->addWidget(dwNum_, 5, 1, 1, 2);
  label("Data wyd.", 5, 5);
  panel->addWidget(dwDat_, 5, 6);
  label("Dostęp do systemu zamówień", 6, 0);
  label("Login", 6, 1);
  panel->addWidget(login_, 6, 2);
  label("Hasło", 6, 3);
  panel->addWidget(haslo_, 6, 4);
  label("Hobby", 7, 0);
  panel->addWidget(hobbys_, 7, 1, 1, 5);
  label("(lista zainteresowań oddzielona przecinkami)", 8, 1);

  auto* boxes = new QGridLayout;
  boxes->addWidget(woman_, 0, 0);
  boxes->addWidget(man_, 1, 0);
  boxes->addWidget(owner_, 0, 1);
  boxes->addWidget(employee_, 1, 1);
  boxes->addWidget(new QLabel(u("Zgoda na kontakt za pomocą"), this), 0, 2);
  // Moved down by one row because the caption for the channels takes row 0 of this column.
  for (size_t i = 0; i < 4; ++i) boxes->addWidget(channels_[i], int(i) + 1, 2);
  for (size_t i = 0; i < 3; ++i) boxes->addWidget(consents_[i], int(i), 3);
  boxes->addWidget(vip_, 0, 4);
  boxes->addWidget(at_, 1, 4);
  boxes->addWidget(markLabel_, 2, 4);
  boxes->addWidget(kindBox, 3, 3);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* p : {new_, correct_, remove_, save_, print_}) buttons->addWidget(p);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* all = new QVBoxLayout(this);
  all->addWidget(list_, 1);
  all->addLayout(panel);
  all->addLayout(boxes);
  all->addLayout(buttons);

  connect(new_, &QPushButton::clicked, this, [this] { newContact(); });
  connect(correct_, &QPushButton::clicked, this, [this] { correct(); });
  connect(remove_, &QPushButton::clicked, this, [this] { removeContact(); });
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(print_, &QPushButton::clicked, this, [this] { printConsent(); });
  connect(ok_, &QPushButton::clicked, this, [this] { take(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // Also emitted while the list is being filled and when only the column changes. Without the
  // second test, a step sideways within the row would refill the panel and throw away what was
  // being typed.
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    if (filling_ || row == previous) return;
    book_.setCurrent(row);
    pole_pok();
  });
  // A click on the row that is already current changes no cell row, so the handler above does
  // nothing. This one still refills the panel, which makes such a click a way back from editing to
  // the stored values.
  connect(list_, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (filling_) return;
    book_.setCurrent(row);
    pole_pok();
  });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { take(); });
  chooseOnEnter(list_, [this] { take(); });
  // The signal comes for changes made by code too; guessSex() itself sorts those out by filling_
  // and the mode.
  connect(imie_, &QLineEdit::textChanged, this, [this] { guessSex(); });

  // Sex and role: exactly one of each pair; the marks: at most one.
  connect(woman_, &QCheckBox::clicked, this, [this] { pairTicked(woman_, man_, true); });
  connect(man_, &QCheckBox::clicked, this, [this] { pairTicked(man_, woman_, true); });
  connect(owner_, &QCheckBox::clicked, this, [this] { pairTicked(owner_, employee_, true); });
  connect(employee_, &QCheckBox::clicked, this, [this] { pairTicked(employee_, owner_, true); });
  connect(vip_, &QCheckBox::clicked, this, [this] { pairTicked(vip_, at_, false); });
  connect(at_, &QCheckBox::clicked, this, [this] { pairTicked(at_, vip_, false); });

  auto* readOnly = new ReadOnlyBoxes(this, boxesEditable_);
  // Has to run after all boxes are made, since it takes those that exist now; the consent boxes
  // are found as well because they derive from QCheckBox. The radio buttons for the form kind are
  // not, so the kind can be chosen while viewing, which is when printing is enabled.
  for (QCheckBox* c : findChildren<QCheckBox*>()) c->installEventFilter(readOnly);

  fillList();
  pole_pok();
  resize(1000, 640);
}

// Makes a text field of the panel whose length follows its KNTK field. The date fields do not come
// from here and get no such limit.
QLineEdit* ContactsWindow::edit(const char* name, std::string_view field) {
  auto* f = new QLineEdit(this);
  f->setObjectName(QString::fromLatin1(name));
  // A field the table lacks cannot be stored: it takes nothing.
  const int limit = book_.inputLimit(field);
  f->setMaxLength(limit > 0 ? limit : 0);
  if (limit <= 0) f->setEnabled(false);
  return f;
}

// Rebuilds the whole list from the book and selects the book's current row. The guard keeps that
// selection from coming back through currentCellChanged as a move by the user.
void ContactsWindow::fillList() {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < book_.size(); ++r) {
    const auto c = book_.cells(r);
    rows.emplace_back(c.begin(), c.end());
  }
  filling_ = true;
  fillPickerList(list_, rows, book_.current());
  for (int r = 0; r < list_->rowCount(); ++r) {
    const QColor grey = book_.printed(r) ? kPrinted : kNotPrinted;
    for (int c = 0; c < list_->columnCount(); ++c)
      if (QTableWidgetItem* item = list_->item(r, c)) item->setBackground(grey);
  }
  filling_ = false;
}

// Shows the book's current contact and ends any editing: whatever was typed and not saved is
// overwritten. With no current contact the texts are blank, "mężczyzna" and "pracownik" are ticked
// and the consents are not stated.
void ContactsWindow::pole_pok() {
  const ContactPanel p = book_.panel();
  filling_ = true;
  imie_->setText(q(p.imie));
  nazwisko_->setText(q(p.nazwisko));
  telefon_->setText(q(p.telefon));
  komorka_->setText(q(p.komorka));
  eMail_->setText(q(p.eMail));
  kodPoczt_->setText(q(p.kodPoczt));
  miasto_->setText(q(p.miasto));
  adres_->setText(q(p.adres));
  dataUr_->setText(dateText(p.dataUr));
  dataIm_->setText(dateText(p.dataIm));
  pjKat_->setText(q(p.pjKat));
  pjNum_->setText(q(p.pjNum));
  pjDat_->setText(dateText(p.pjDat));
  dwNum_->setText(q(p.dwNum));
  dwDat_->setText(dateText(p.dwDat));
  hobbys_->setText(q(p.hobbys));
  for (size_t i = 0; i < 4; ++i) channels_[i]->setValue(p.channels[i]);
  for (size_t i = 0; i < 3; ++i) consents_[i]->setValue(p.consents[i]);
  vip_->setChecked(p.vip == 1);
  at_->setChecked(p.vip == -1);
  woman_->setChecked(p.woman);
  man_->setChecked(!p.woman);
  owner_->setChecked(p.owner);
  employee_->setChecked(!p.owner);
  filling_ = false;
  // setChecked() does not emit clicked, so the label beside the marks has to be renewed by hand.
  showMark();
  setButtons(true);
  setBoxesEditable(false);
  pole_typ('S');
}

// Only the fields that can be stored are switched. login_ and haslo_ are left out, so they stay
// read-only in every mode.
void ContactsWindow::pole_typ(char m) {
  mode_ = m;
  const bool readOnly = m == 'S';
  for (QLineEdit* f : {imie_, nazwisko_, telefon_, komorka_, eMail_, kodPoczt_, miasto_, adres_, dataUr_, dataIm_,
                       pjKat_, pjNum_, pjDat_, dwNum_, dwDat_, hobbys_})
    f->setReadOnly(readOnly);
}

// Correcting, deleting and printing need a stored contact, so an empty list leaves only "Nowy
// kontakt" of the five. While editing it is the reverse and only "Zapisz" works. "OK" and
// "Rezygnacja" are not touched and stay usable throughout.
void ContactsWindow::setButtons(bool viewing) {
  const bool listed = viewing && book_.record() != 0;
  new_->setEnabled(viewing);
  correct_->setEnabled(listed);
  remove_->setEnabled(listed);
  print_->setEnabled(listed);
  save_->setEnabled(!viewing);
}

// Two things work together: the flag makes the event filter swallow clicks and keys, and the focus
// policy keeps Tab from stopping at a box that would not react.
void ContactsWindow::setBoxesEditable(bool on) {
  boxesEditable_ = on;
  std::vector<QCheckBox*> all{woman_, man_, owner_, employee_, vip_, at_};
  all.insert(all.end(), channels_.begin(), channels_.end());
  all.insert(all.end(), consents_.begin(), consents_.end());
  for (QCheckBox* c : all) c->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

// Only prepares the panel: the book and its current row stay as they are until save() appends the
// contact.
void ContactsWindow::newContact() {
  setButtons(false);
  setBoxesEditable(true);
  filling_ = true;
  for (QLineEdit* f : {imie_, nazwisko_, telefon_, komorka_, eMail_, kodPoczt_, miasto_, adres_, dataUr_, dataIm_,
                       pjKat_, pjNum_, pjDat_, dwNum_, dwDat_, hobbys_})
    f->clear();
  filling_ = false;
  man_->setChecked(true);
  woman_->setChecked(false);
  // The channels and the first consent start as a plain no; the other two start as not stated and
  // are saved so unless the user clicks them.
  for (ConsentBox* c : channels_) c->setValue("N");
  consents_[0]->setValue("N");
  consents_[1]->setValue("");
  consents_[2]->setValue("");
  vip_->setChecked(false);
  at_->setChecked(false);
  showMark();
  // Set once the fields are cleared and the boxes preset; from here on guessSex() reacts to the
  // name being typed.
  pole_typ('N');
  imie_->setFocus();
}

// The panel already shows the current contact, because the button works only while viewing; so
// nothing is read again and only the fields and boxes are opened.
void ContactsWindow::correct() {
  setButtons(false);
  setBoxesEditable(true);
  pole_typ('K');
  imie_->setFocus();
}

// The reverse of pole_pok(). man_ and employee_ are not read, since each is kept the opposite of
// its partner. Texts go out as typed, untrimmed.
ContactPanel ContactsWindow::panel() const {
  ContactPanel p;
  p.imie = b(imie_->text());
  p.nazwisko = b(nazwisko_->text());
  p.telefon = b(telefon_->text());
  p.komorka = b(komorka_->text());
  p.eMail = b(eMail_->text());
  p.kodPoczt = b(kodPoczt_->text());
  p.miasto = b(miasto_->text());
  p.adres = b(adres_->text());
  p.dataUr = dateOf(dataUr_);
  p.dataIm = dateOf(dataIm_);
  p.woman = woman_->isChecked();
  p.owner = owner_->isChecked();
  p.pjKat = b(pjKat_->text());
  p.pjNum = b(pjNum_->text());
  p.pjDat = dateOf(pjDat_);
  p.dwNum = b(dwNum_->text());
  p.dwDat = dateOf(dwDat_);
  p.hobbys = b(hobbys_->text());
  for (size_t i = 0; i < 4; ++i) p.channels[i] = channels_[i]->value();
  for (size_t i = 0; i < 3; ++i) p.consents[i] = consents_[i]->value();
  // VIP comes first, as in showMark(), so the value stored agrees with the label shown.
  p.vip = vip_->isChecked() ? 1 : at_->isChecked() ? -1 : 0;
  return p;
}

void ContactsWindow::save() {
  if (mode_ != 'N' && mode_ != 'K') return;
  ContactField focus = ContactField::None;
  // After a refusal the mode and the typed values stay, so the user can mend the field and save
  // again. With Gone the book has already read its list again and moved to another contact, so
  // both the list and the panel must follow.
  if (!book_.save(mode_ == 'N', panel(), &focus)) {
    switch (focus) {
      case ContactField::Telefon: telefon_->setFocus(); break;
      case ContactField::Komorka: komorka_->setFocus(); break;
      case ContactField::EMail: eMail_->setFocus(); break;
      case ContactField::Gone:
        fillList();
        pole_pok();
        break;
      case ContactField::None: break;
    }
    return;
  }
  fillList();
  pole_pok();
}

void ContactsWindow::removeContact() {
  if (!book_.remove()) return;
  fillList();
  pole_pok();
}

void ContactsWindow::printConsent() {
  // The middle button needs no test of its own: what is neither S nor Z is F.
  const char kind = formKinds_[0]->isChecked() ? 'S' : formKinds_[2]->isChecked() ? 'Z' : 'F';
  (void)book_.printConsent(kind, panel());
}

void ContactsWindow::take() {
  // Takes the book's current row, not the panel, so values typed but not saved are not handed on.
  book_.take();
  accept();
}

// Called for clicked, which setChecked() does not emit, so changing the partner does not call this
// again. With exclusiveBoth, unticking one ticks the other. Without it both may be off: with "@"
// on, a click on "VIP" moves the mark there, and a second click leaves none.
void ContactsWindow::pairTicked(QCheckBox* ticked, QCheckBox* other, bool exclusiveBoth) {
  if (ticked->isChecked()) {
    other->setChecked(false);
  } else if (exclusiveBoth) {
    other->setChecked(true);
  }
  if (ticked == vip_ || ticked == at_) showMark();
}

void ContactsWindow::showMark() {
  markLabel_->setText(vip_->isChecked() ? u("VIP") : at_->isChecked() ? u("@") : QString());
}

// Guesses from the last letter, anew at each change of the name: while "Anna" is typed the guess
// goes woman, man, man, woman. A box ticked by hand therefore holds only until the name changes
// again. An empty name gives man.
void ContactsWindow::guessSex() {
  if (filling_ || (mode_ != 'N' && mode_ != 'K')) return;
  const QString name = imie_->text().trimmed();
  const bool woman = name.endsWith(u("a"), Qt::CaseInsensitive) || name.endsWith(u("e"), Qt::CaseInsensitive);
  woman_->setChecked(woman);
  man_->setChecked(!woman);
}

// The window lives on the stack, so the book and its cursor are closed before this returns. The
// result of exec() is not needed: a choice shows in glob_nazwa_1 and glob_nazwa_2, which this
// window leaves alone when it is cancelled.
void get_ktnt(std::string_view kind, int64_t code, std::string_view description) {
  ContactsWindow w(kind, code, description);
  (void)w.exec();
}

}  // namespace till::siblings
