/*
 * Lets the user browse, correct and print the employee table. EmployeeRegister does the table work
 * and EmployeeRegisterWindow turns its state into widgets. open() notes the caller's area and
 * order and close() restores them; in between the methods count on the name order being set and on
 * shown_ naming the row on display, so helpers that change the order or move the table put both
 * back. Handlers such as next() and remove() change the register first and then redraw from it.
 * Typed text reaches the table through typed(), typedDates() and EmployeeRegister::save().
 */
#include "siblings/employee_register.h"

#include <QColor>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "framework/errors/program_scope.h"
#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/report/report.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_rules.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/edit_fields.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/picker_list.h"
#include "siblings/register_rights.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::workAreas;
using Field = EmployeeRegister::Field;

// Used for the printed list alone; browsing and search() run in tag::kName order.
constexpr int kSurnameTag = 4;

// Looked up again at each use instead of being kept; the methods test the result for null and then
// do nothing or return an empty result.
tables::Table* prac() { return workAreas().byAlias(family::kEmployeeAlias); }

std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

// Goes through QString so that Polish letters are lowered too, which a bytewise tolower would
// leave to the C locale.
std::string lowered(std::string_view text) { return cp1250::fromQString(cp1250::toQString(text).toLower()); }

// `stated` is the widest entry the window allows; width() lowers it where the table's own field is
// narrower.
struct FieldName {
  Field field;
  const char* name;
  int stated;
};
constexpr FieldName kWidths[] = {
    {Field::Kod, "kod", 6},           {Field::Imie, "imie", 15},       {Field::Nazwisko, "nazwisko", 30},
    {Field::Stanowisko, "stanowisko", 30}, {Field::Nazwa, "nazwa", 15}, {Field::Grupa, "grupa", 2},
    {Field::Dzial, "dzial", 7},       {Field::Telefon, "telefon", 20}, {Field::Komorka, "komorka", 20},
    {Field::Email, "email", 60},      {Field::Miasto, "miasto", 50},   {Field::Adres, "adres", 50},
};

// Windows-1250 has one byte per character, so cutting by bytes cannot split a letter. A negative
// width counts as 0 and gives an empty text.
std::string cut(std::string_view text, int width) {
  return std::string(text.substr(0, std::min<size_t>(text.size(), static_cast<size_t>(std::max(width, 0)))));
}

// Reads from the table's current row, so the caller positions it first. The texts lose their
// trailing blanks except inf_dod, which is taken as stored.
EmployeeRegister::Details readDetails(const tables::Table& t) {
  auto tx = [&t](const char* f) { return fields::trimRight(fields::text(t, f)); };
  EmployeeRegister::Details d;
  d.kod = fields::integer(t, "kod");
  d.imie = tx("imie");
  d.nazwisko = tx("nazwisko");
  d.stanowisko = tx("stanowisko");
  d.nazwa = tx("nazwa");
  d.grupa = tx("grupa");
  d.dzial = tx("dzial");
  d.infDod = fields::text(t, "inf_dod");
  d.telefon = tx("telefon");
  d.komorka = tx("komorka");
  d.email = tx("email");
  d.kodPoczt = tx("kod_poczt");
  d.miasto = tx("miasto");
  d.adres = tx("adres");
  d.dataZat = fields::date(t, "data_zat");
  d.dataZwol = fields::date(t, "data_zwol");
  d.lastBad = fields::date(t, "last_bad");
  d.nextBad = fields::date(t, "next_bad");
  d.dataUr = fields::date(t, "data_ur");
  return d;
}

}  // namespace

// Covers a register destroyed while still open; after an earlier close() this second call does
// nothing.
EmployeeRegister::~EmployeeRegister() { close(); }

void EmployeeRegister::open() {
  mode_ = Mode::View;
  tables::Table* t = prac();
  if (!t) return;
  // Area, order and direction are noted before the order changes below; the caller's row is not
  // noted, so close() does not bring it back.
  callerArea_ = workAreas().selected();
  callerOrder_ = t->order();
  callerDescending_ = t->descendingOrder();
  open_ = true;
  (void)t->setOrder(tag::kName);
  (void)t->goTop();
  // At end of file after goTop() there is no row to show, and 0 stands for that throughout the
  // class.
  show(t->eof() ? 0 : t->recno());
}

void EmployeeRegister::close() {
  if (!open_) return;
  // Cleared first, so that done() and the destructor can both call close() while the caller's
  // order and area are restored once.
  open_ = false;
  if (tables::Table* t = prac()) (void)t->setOrder(callerOrder_, callerDescending_);
  workAreas().select(callerArea_);
}

// Walks the table itself, moving its current row for every line, and so has to return to the shown
// row at the end.
std::vector<EmployeeRegister::Line> EmployeeRegister::lines() const {
  std::vector<Line> out;
  tables::Table* t = prac();
  if (!t || !open_) return out;
  for (uint32_t r : visibleRows(*t)) {
    (void)t->goTo(r);
    Line l;
    l.recno = r;
    l.imie = fields::text(*t, "imie");
    l.nazwisko = fields::text(*t, "nazwisko");
    const std::string stanowisko = fields::text(*t, "stanowisko");
    // Rows whose plan is "T" show the position in capitals, the others in small letters. This
    // touches the listed text only; details_ keeps the stored spelling.
    l.stanowisko = fields::text(*t, "plan") == "T" ? textpl::up_pl(stanowisko) : lowered(stanowisko);
    l.nazwa = fields::text(*t, "nazwa");
    l.kod = fields::integer(*t, "kod");
    l.dzial = fields::text(*t, "dzial");
    l.inactive = fields::text(*t, "stat_acc") == "A";
    out.push_back(std::move(l));
  }
  if (shown_) (void)t->goTo(shown_);
  return out;
}

void EmployeeRegister::show(uint32_t recno) {
  // Showing any row ends New or Edit, so whatever was typed and not saved is dropped. The window
  // relies on this when the user moves in the list or searches.
  mode_ = Mode::View;
  // State is emptied before the row is tried, so a failed goTo() leaves nothing shown instead of
  // the previous details. `recno` is a copy, which is why show(shown_) still works.
  shown_ = 0;
  plan_.clear();
  details_ = {};
  tables::Table* t = prac();
  if (!t || !open_ || recno == 0 || !t->goTo(recno).isOk()) return;
  shown_ = recno;
  // plan has no field in the window; it is kept aside here so that write() can store it again with
  // the corrected row.
  plan_ = fields::text(*t, "plan");
  details_ = readDetails(*t);
}

void EmployeeRegister::search(std::string_view typed) {
  tables::Table* t = prac();
  // The typed text is trimmed and put in capitals before it is sought in the name order left by
  // open().
  const std::string key = textpl::up_pl(textpl::trim(typed));
  if (t && open_ && !key.empty() && t->seekKey(key).isOk() && t->found()) {
    show(t->recno());
    return;
  }
  // A miss or an empty search keeps the row on display, but brings the table back to it and ends
  // any editing.
  show(shown_);
}

void EmployeeRegister::previous() {
  tables::Table* t = prac();
  if (!t || !open_ || !shown_ || !t->goTo(shown_).isOk()) return;
  (void)t->skip(-1);
  show(t->eof() ? shown_ : t->recno());
}

void EmployeeRegister::next() {
  tables::Table* t = prac();
  if (!t || !open_ || !shown_ || !t->goTo(shown_).isOk()) return;
  (void)t->skip(1);
  // Past the last row the table is at end of file, so the shown row is shown again, which also
  // moves the table back onto it.
  show(t->eof() ? shown_ : t->recno());
}

// Requires View, so the new, edit and remove actions are refused while an entry is being typed;
// canEdit() and canRemove() build on this.
bool EmployeeRegister::canNew() const { return open_ && mode_ == Mode::View && mayChangeRegisters(); }
bool EmployeeRegister::canEdit() const { return canNew() && shown_ != 0; }
bool EmployeeRegister::canRemove() const { return canEdit(); }

void EmployeeRegister::startNew() {
  tables::Table* t = prac();
  if (!canNew() || !t) return;
  int64_t highest = 0;
  (void)t->setOrder(tag::kCode);
  // The last row in code order holds the highest code: 41 there proposes 42, and an empty table
  // proposes 1. This is only a proposal, as nothing is locked yet; save() checks the code again.
  if (t->goBottom().isOk() && !t->eof()) highest = fields::integer(*t, "kod");
  (void)t->setOrder(tag::kName);
  if (shown_) (void)t->goTo(shown_);
  details_ = {};
  details_.kod = highest + 1;
  // Otherwise the new row would inherit the plan of the employee shown before.
  plan_.clear();
  mode_ = Mode::New;
}

void EmployeeRegister::startEdit() {
  if (canEdit()) mode_ = Mode::Edit;
}

// Returns the record number of the row with this code, or 0. On a hit the table stays on the found
// row, on a miss it goes back to the shown one; either way the name order is set again, since
// search(), next() and previous() depend on it.
uint32_t EmployeeRegister::findCode(int64_t kod) const {
  tables::Table* t = prac();
  if (!t) return 0;
  (void)t->setOrder(tag::kCode);
  const bool hit = t->seekKey(keys::register1(kod)).isOk() && t->found();
  const uint32_t at = hit ? t->recno() : 0;
  (void)t->setOrder(tag::kName);
  if (!hit && shown_) (void)t->goTo(shown_);
  return at;
}

std::string EmployeeRegister::shortName(std::string_view surname) const {
  // Cut last, after both conversions, so the result fits the short name field whatever they
  // return.
  return cut(textpl::up_pl(textpl::cnv_pl(surname, 'W', 'N')), width(Field::Nazwa));
}

int EmployeeRegister::width(Field f) const {
  tables::Table* t = prac();
  for (const FieldName& w : kWidths) {
    if (w.field != f) continue;
    const int i = t ? t->fieldIndex(w.name) : -1;
    // The smaller of the two wins: a stated 30 over a table field of 25 gives 25. Without the
    // table or the field the stated width holds.
    return i < 0 ? w.stated : std::min(w.stated, static_cast<int>(t->field(i).width));
  }
  return 0;
}

// Fills an existing row; the caller appends it first if it is new. Fields the table lacks are
// skipped, and the rest are gathered and handed over in a single replaceRow(). `withCode` is false
// for corrections, so they leave the code as stored.
bool EmployeeRegister::write(uint32_t recno, const Details& d, bool withCode) {
  tables::Table* t = prac();
  if (!t || !t->goTo(recno).isOk()) return false;
  std::vector<std::pair<int, Value>> row;
  auto text = [&](const char* name, std::string_view value) {
    const int i = t->fieldIndex(name);
    // Memo fields (type 'M') are stored whole, because their width in the table is not the length
    // of their text; other texts are cut to the field.
    if (i >= 0) row.emplace_back(i, Value::text(t->field(i).type == 'M' ? std::string(value)
                                                                         : cut(value, t->field(i).width)));
  };
  auto date = [&](const char* name, const Date& value) {
    if (const int i = t->fieldIndex(name); i >= 0) row.emplace_back(i, Value::date(value));
  };
  if (withCode) {
    if (const int i = t->fieldIndex("kod"); i >= 0) row.emplace_back(i, Value::number(Decimal::fromInt(d.kod)));
  }
  text("imie", d.imie);
  text("nazwisko", d.nazwisko);
  text("stanowisko", d.stanowisko);
  text("nazwa", textpl::up_pl(d.nazwa));
  text("grupa", textpl::up_pl(d.grupa));
  text("dzial", textpl::up_pl(d.dzial));
  text("inf_dod", d.infDod);
  text("telefon", d.telefon);
  text("komorka", d.komorka);
  text("email", d.email);
  text("kod_poczt", d.kodPoczt);
  text("miasto", d.miasto);
  text("adres", d.adres);
  // Comes from plan_ as show() or startNew() left it, not from `d`; anything other than "T" is
  // stored as a blank.
  text("plan", plan_ == "T" ? "T" : " ");
  date("data_zat", d.dataZat);
  date("data_zwol", d.dataZwol);
  date("last_bad", d.lastBad);
  date("next_bad", d.nextBad);
  date("data_ur", d.dataUr);
  const bool done = t->replaceRow(row).isOk();
  (void)t->flush(true);
  return done;
}

bool EmployeeRegister::save(const Details& typed) {
  tables::Table* t = prac();
  if (!t || mode_ == Mode::View) return false;
  KeepSelectedArea keep;
  // The lock helpers take no table argument and work on the selected area, so the register's area
  // is selected first; `keep` restores the caller's on every return.
  workAreas().select(workAreas().areaOf(family::kEmployeeAlias));
  uint32_t written = 0;
  if (mode_ == Mode::New) {
    // The code is checked again under the table's lock, so that two
    // workstations cannot both take it.
    if (!lockTableOrTell()) return false;
    // findCode() leaves the table on the other employee's row when it finds one, hence the return
    // to shown_ before the message. The mode stays New, so the user can change the code and save
    // again.
    if (findCode(typed.kod) != 0) {
      t->unlock();
      if (shown_) (void)t->goTo(shown_);
      ui::current().message(pl("Taki kod ma już inny pracownik..."), pl("Nic z tego..."), ui::Icon::Warning);
      return false;
    }
    // Append and write both happen before the unlock, so another workstation taking this lock
    // finds the new code already in place.
    if (t->appendBlank().isOk() && write(t->recno(), typed, true)) written = t->recno();
    t->unlock();
  } else {
    // Looks for the code that was loaded, not a typed one, and not for a record number, so the row
    // is found again wherever it now stands.
    uint32_t at = findCode(details_.kod);
    if (at == 0) {
      // The row went while it was being corrected: it is written anew.
      Details again = typed;
      again.kod = details_.kod;
      if (t->appendBlank().isOk() && write(t->recno(), again, true)) written = t->recno();
    } else if (write(at, typed, false)) {
      written = at;
    }
    t->unlockRecord(written ? written : at);
  }
  if (!written) return false;
  show(written);
  return true;
}

// Deletes only a row with neither first name nor surname. For a named one it switches stat_acc:
// "A" goes back to blank, anything else becomes "A" with plan set to "N". Reactivating does not
// restore the earlier plan.
void EmployeeRegister::remove() {
  tables::Table* t = prac();
  if (!t || !canRemove()) return;
  KeepSelectedArea keep;
  workAreas().select(workAreas().areaOf(family::kEmployeeAlias));
  const uint32_t recno = shown_;
  if (!t->goTo(recno).isOk() || !lockRowOrTell()) return;
  const bool unnamed = textpl::trim(fields::text(*t, "imie")).empty() && textpl::trim(fields::text(*t, "nazwisko")).empty();
  uint32_t after = recno;
  if (unnamed) {
    if (t->deleteRow().isOk()) {
      (void)t->skip(1);
      // Shows the row after the deleted one, or the last row if there is none after it; still at
      // end of file means the table is empty and nothing is shown.
      if (t->eof()) (void)t->goBottom();
      after = t->eof() ? 0 : t->recno();
    }
  } else if (fields::text(*t, "stat_acc") == "A") {
    (void)t->replace("stat_acc", Value::text(" "));
  } else {
    std::vector<std::pair<int, Value>> row;
    if (const int i = t->fieldIndex("stat_acc"); i >= 0) row.emplace_back(i, Value::text("A"));
    if (const int i = t->fieldIndex("plan"); i >= 0) row.emplace_back(i, Value::text("N"));
    (void)t->replaceRow(row);
  }
  (void)t->flush(true);
  // Unlocked by number, since after a deletion the table may already stand on another row.
  t->unlockRecord(recno);
  show(after);
}

bool EmployeeRegister::print(const print::Target& target) {
  tables::Table* t = prac();
  if (!t || !open_) return false;
  // The order is noted here rather than assumed, and put back after printing because the methods
  // above need it.
  const int order = t->order();
  const bool descending = t->descendingOrder();
  if (!t->setOrder(kSurnameTag).isOk()) return false;
  std::unique_ptr<report::RowSource> rows = report::tableRows(*t, report::Rows::All);
  print::PrintResult result;
  const report::ReportStatus st = report::printReport(report::layoutPath(family::kEmployeeListLayout), *rows,
                                                      &framework::programScope(), target, &result);
  // The row source reads from this table, so it is released before the order and the row change
  // under it.
  rows.reset();
  (void)t->setOrder(order, descending);
  if (shown_) {
    (void)t->goTo(shown_);
  } else {
    (void)t->goTop();
  }
  return st.ok();
}

// Hands the shown employee to the caller through three globals. It returns false and sets none of
// them when no row is shown or the row cannot be reached.
bool EmployeeRegister::choose() {
  tables::Table* t = prac();
  if (!t || !shown_ || !t->goTo(shown_).isOk()) return false;
  globals::setInt("glob_ktr", fields::integer(*t, "kod"));
  globals::setText("glob_nazwa_1", fields::text(*t, "imie"));
  globals::setText("glob_nazwa_2", fields::text(*t, "nazwisko"));
  return true;
}

// ---- the window -------------------------------------------------------------

namespace {

QString q(std::string_view cp) { return cp1250::toQString(cp); }
std::string b(const QString& s) { return cp1250::fromQString(s); }

QLineEdit* lineIn(QWidget* parent, const char* name, int maxLength) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::fromLatin1(name));
  // 0 means no limit of our own: the postal code field passes it because its input mask fixes the
  // length.
  if (maxLength > 0) f->setMaxLength(maxLength);
  return f;
}

}  // namespace

EmployeeRegisterWindow::EmployeeRegisterWindow(bool modal, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("get_prac"));
  setWindowTitle(QString::fromUtf8("Kartoteka pracowników"));
  setModal(modal);
  // Opened before the lists are filled, as lines() returns nothing from a register that is not
  // open.
  reg_.open();
  using F = EmployeeRegister::Field;

  list_ = makePickerList(this, {QString::fromUtf8("Imię"), QStringLiteral("Nazwisko"), QStringLiteral("Stanowisko"),
                                QString::fromUtf8("Skrót"), QStringLiteral("Kod"), QString::fromUtf8("Dział")});
  list_->setObjectName(QStringLiteral("lista_prac"));
  search_ = lineIn(this, "szukaj", reg_.width(F::Nazwa));

  kod_ = lineIn(this, "kod", reg_.width(F::Kod));
  // Digits only, but an empty field passes too; typed() then reads it as code 0.
  kod_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), kod_));
  imie_ = lineIn(this, "imie", reg_.width(F::Imie));
  nazwisko_ = lineIn(this, "nazwisko", reg_.width(F::Nazwisko));
  stanowisko_ = lineIn(this, "stanowisko", reg_.width(F::Stanowisko));
  nazwa_ = lineIn(this, "nazwa", reg_.width(F::Nazwa));
  grupa_ = lineIn(this, "grupa", reg_.width(F::Grupa));
  upperAsTyped(grupa_);
  dzial_ = lineIn(this, "dzial", reg_.width(F::Dzial));
  upperAsTyped(dzial_);
  // textEdited fires for the user's typing only, so loading a row does not recompute its stored
  // short name. Typing in the surname replaces the short name, including one entered by hand.
  connect(nazwisko_, &QLineEdit::textEdited, this,
          [this](const QString& t) { nazwa_->setText(q(reg_.shortName(b(t)))); });

  pages_ = new QTabWidget(this);
  auto* info = new QWidget(pages_);
  infDod_ = new QPlainTextEdit(info);
  infDod_->setObjectName(QStringLiteral("inf_dod"));
  telefon_ = lineIn(info, "telefon", reg_.width(F::Telefon));
  komorka_ = lineIn(info, "komorka", reg_.width(F::Komorka));
  email_ = lineIn(info, "email", reg_.width(F::Email));
  kodPoczt_ = lineIn(info, "kod_poczt", 0);
  kodPoczt_->setInputMask(QStringLiteral("99-999"));
  miasto_ = lineIn(info, "miasto", reg_.width(F::Miasto));
  adres_ = lineIn(info, "adres", reg_.width(F::Adres));
  auto* infoForm = new QFormLayout(info);
  infoForm->addRow(QStringLiteral("Inf.dod."), infDod_);
  infoForm->addRow(QStringLiteral("Telefon"), telefon_);
  infoForm->addRow(QString::fromUtf8("Komórka"), komorka_);
  infoForm->addRow(QStringLiteral("E-mail"), email_);
  infoForm->addRow(QStringLiteral("Kod pocz."), kodPoczt_);
  infoForm->addRow(QStringLiteral("Miasto"), miasto_);
  infoForm->addRow(QStringLiteral("Adres"), adres_);
  pages_->addTab(info, QStringLiteral("Informacje i telefony"));
  auto* dates = new QWidget(pages_);
  dataZat_ = dateField(dates, "data_zat");
  dataZwol_ = dateField(dates, "data_zwol");
  lastBad_ = dateField(dates, "last_bad");
  nextBad_ = dateField(dates, "next_bad");
  dataUr_ = dateField(dates, "data_ur");
  auto* datesForm = new QFormLayout(dates);
  datesForm->addRow(QStringLiteral("Data zatrudnienia"), dataZat_);
  datesForm->addRow(QStringLiteral("Data zwolnienia"), dataZwol_);
  datesForm->addRow(QString::fromUtf8("Ostatnie badanie lekarskie"), lastBad_);
  datesForm->addRow(QString::fromUtf8("Termin następnego"), nextBad_);
  datesForm->addRow(QStringLiteral("Data urodzenia"), dataUr_);
  pages_->addTab(dates, QString::fromUtf8("Ważne daty"));
  pages_->addTab(new QWidget(pages_), QString::fromUtf8("Grafik dyżurów, czynności, raporty"));
  pages_->setTabEnabled(2, false);

  auto* main = new QFormLayout;
  main->addRow(QStringLiteral("Kod:"), kod_);
  main->addRow(QString::fromUtf8("Imię"), imie_);
  main->addRow(QStringLiteral("Nazwisko"), nazwisko_);
  main->addRow(QStringLiteral("Stanowisko"), stanowisko_);
  main->addRow(QString::fromUtf8("Nazwa skrócona"), nazwa_);
  main->addRow(QStringLiteral("Grupa"), grupa_);
  main->addRow(QString::fromUtf8("Dział"), dzial_);

  new_ = new QPushButton(QStringLiteral("Nowy"), this);
  edit_ = new QPushButton(QStringLiteral("Edycja"), this);
  save_ = new QPushButton(QStringLiteral("Zapisz"), this);
  remove_ = new QPushButton(QString::fromUtf8("Usuń"), this);
  prev_ = new QPushButton(QStringLiteral("<"), this);
  next_ = new QPushButton(QStringLiteral(">"), this);
  print_ = new QPushButton(QString::fromUtf8("drukuj listę"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  close_ = new QPushButton(QStringLiteral("Koniec"), this);
  // Otherwise Enter in a text field would press one of these buttons, as QDialog makes its push
  // buttons auto-default.
  for (QPushButton* p : {new_, edit_, save_, remove_, prev_, next_, print_, ok_, close_}) p->setAutoDefault(false);
  connect(new_, &QPushButton::clicked, this, &EmployeeRegisterWindow::startNew);
  connect(edit_, &QPushButton::clicked, this, &EmployeeRegisterWindow::startEdit);
  connect(save_, &QPushButton::clicked, this, &EmployeeRegisterWindow::save);
  connect(remove_, &QPushButton::clicked, this, &EmployeeRegisterWindow::remove);
  connect(prev_, &QPushButton::clicked, this, &EmployeeRegisterWindow::previous);
  connect(next_, &QPushButton::clicked, this, &EmployeeRegisterWindow::next);
  connect(print_, &QPushButton::clicked, this, &EmployeeRegisterWindow::printList);
  connect(ok_, &QPushButton::clicked, this, &EmployeeRegisterWindow::choose);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(search_, &QLineEdit::textChanged, this, [this] { search(); });
  // Follows the keyboard as well as the mouse. syncing_ silences it while refreshList() fills the
  // table, when the current cell changes without the user moving.
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!syncing_) showRow(row);
  });
  // A click on the row that is already current changes no cell and so gives no currentCellChanged;
  // this shows the row again in that case.
  connect(list_, &QTableWidget::cellClicked, this, [this](int row, int) { showRow(row); });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // Shown first, because choose() hands back the register's shown row, not the list's selection.
    showRow(row);
    choose();
  });

  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(new QLabel(QStringLiteral("Szukaj"), this));
  searchRow->addWidget(search_);
  auto* left = new QVBoxLayout;
  left->addLayout(searchRow);
  left->addWidget(list_, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(main);
  right->addWidget(pages_, 1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 3);
  middle->addLayout(right, 2);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* p : {new_, edit_, save_, remove_, prev_, next_, print_}) buttons->addWidget(p);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(middle, 1);
  all->addLayout(buttons);
  resize(980, 560);

  refreshList();
  refreshDetails();
  list_->setFocus();
}

EmployeeRegisterWindow::~EmployeeRegisterWindow() = default;

void EmployeeRegisterWindow::done(int r) {
  // accept(), reject() and closing the window all pass through done(), so the caller's area and
  // order are back before exec() returns.
  reg_.close();
  QDialog::done(r);
}

void EmployeeRegisterWindow::showRow(int row) {
  // Maps a list row to its record number by asking for the lines again, in the same order
  // refreshList() used. Row -1, which Qt reports when no cell is current, is ignored.
  const std::vector<EmployeeRegister::Line> lines = reg_.lines();
  if (row < 0 || row >= static_cast<int>(lines.size())) return;
  reg_.show(lines[row].recno);
  refreshDetails();
}

void EmployeeRegisterWindow::search() {
  // Runs at every change of the search text, so the shown row follows the typing and an entry
  // being edited at that moment is abandoned.
  reg_.search(b(search_->text()));
  refreshList();
  refreshDetails();
}

void EmployeeRegisterWindow::startNew() {
  // If the register refuses, its mode and details stay as they were and the refresh below just
  // draws them again.
  reg_.startNew();
  refreshDetails();
  nazwisko_->setFocus();
}

void EmployeeRegisterWindow::startEdit() {
  reg_.startEdit();
  refreshDetails();
  imie_->setFocus();
}

void EmployeeRegisterWindow::save() {
  EmployeeRegister::Details d = typed();
  // Both early returns skip refreshDetails(), which would overwrite the fields with the stored
  // details; what the user typed stays there to be corrected.
  if (!typedDates(&d)) return;
  if (!reg_.save(d)) return;
  refreshList();
  refreshDetails();
  list_->setFocus();
}

void EmployeeRegisterWindow::remove() {
  reg_.remove();
  refreshList();
  refreshDetails();
}

void EmployeeRegisterWindow::previous() {
  reg_.previous();
  refreshList();
  refreshDetails();
}

void EmployeeRegisterWindow::next() {
  reg_.next();
  refreshList();
  refreshDetails();
}

void EmployeeRegisterWindow::printList() {
  (void)reg_.print(print::Target::prompt());
  refreshList();
}

void EmployeeRegisterWindow::choose() {
  if (reg_.choose()) accept();
}

EmployeeRegister::Details EmployeeRegisterWindow::typed() const {
  EmployeeRegister::Details d;
  // toLongLong() gives 0 for an empty field.
  d.kod = kod_->text().toLongLong();
  d.imie = b(imie_->text());
  d.nazwisko = b(nazwisko_->text());
  d.stanowisko = b(stanowisko_->text());
  d.nazwa = b(nazwa_->text());
  d.grupa = b(grupa_->text());
  d.dzial = b(dzial_->text());
  d.infDod = b(infDod_->toPlainText());
  d.telefon = b(telefon_->text());
  d.komorka = b(komorka_->text());
  d.email = b(email_->text());
  const std::string postal = textpl::trim(b(kodPoczt_->text()));
  // With the mask "99-999" an empty field still reads "-", because text() drops the blanks but
  // keeps the separator; that is stored as no postal code.
  d.kodPoczt = postal == "-" ? std::string() : postal;
  d.miasto = b(miasto_->text());
  d.adres = b(adres_->text());
  return d;
}

// Stops at the first field that does not parse, puts the cursor there and tells the user. Dates
// before it are already in `d`, so the caller must drop `d` when this returns false.
bool EmployeeRegisterWindow::typedDates(EmployeeRegister::Details* d) const {
  const std::pair<QLineEdit*, Date*> dates[] = {{dataZat_, &d->dataZat}, {dataZwol_, &d->dataZwol},
                                                 {lastBad_, &d->lastBad}, {nextBad_, &d->nextBad},
                                                 {dataUr_, &d->dataUr}};
  for (const auto& [field, out] : dates) {
    // displayText() keeps the blanks of unfilled mask positions, where text() would close them up
    // and shift the digits typed after them.
    const std::optional<Date> date = Date::parse(b(field->displayText()));
    if (!date) {
      field->setFocus();
      ui::current().message(pl("Podana data nie istnieje, popraw ją..."), pl("Nic z tego..."), ui::Icon::Warning);
      return false;
    }
    *out = *date;
  }
  return true;
}

void EmployeeRegisterWindow::refreshList() {
  // Set for the whole refill: a cell change taken for the user's would call show(), which ends
  // editing and may change the shown row.
  syncing_ = true;
  const std::vector<EmployeeRegister::Line> lines = reg_.lines();
  std::vector<std::vector<std::string>> rows;
  // Stays -1 when the shown row is not among the listed ones.
  int current = -1;
  for (const EmployeeRegister::Line& l : lines) {
    if (l.recno == reg_.current()) current = static_cast<int>(rows.size());
    rows.push_back({l.imie, l.nazwisko, l.stanowisko, l.nazwa, std::to_string(l.kod), l.dzial});
  }
  fillPickerList(list_, rows, current);
  for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
    // Inactive employees get the darker grey. The colours are set after the fill because they
    // belong to the items it creates.
    const QColor back = lines[r].inactive ? QColor(150, 150, 150) : QColor(235, 235, 235);
    for (int c = 0; c < list_->columnCount(); ++c)
      if (QTableWidgetItem* item = list_->item(r, c)) item->setBackground(back);
  }
  syncing_ = false;
}

void EmployeeRegisterWindow::refreshDetails() {
  // A reference into the register, valid to the end because setText() emits no textEdited and
  // search_ is not touched here, so nothing below loads another row.
  const EmployeeRegister::Details& d = reg_.details();
  const bool editing = reg_.mode() != EmployeeRegister::Mode::View;
  // A new entry has its proposed code to show even when no row is shown; without either, the field
  // is left empty instead of reading 0.
  const bool known = editing || reg_.current() != 0;
  kod_->setText(known ? QString::number(d.kod) : QString());
  const std::pair<QLineEdit*, const std::string*> texts[] = {
      {imie_, &d.imie},       {nazwisko_, &d.nazwisko}, {stanowisko_, &d.stanowisko}, {nazwa_, &d.nazwa},
      {grupa_, &d.grupa},     {dzial_, &d.dzial},       {telefon_, &d.telefon},       {komorka_, &d.komorka},
      {email_, &d.email},     {kodPoczt_, &d.kodPoczt}, {miasto_, &d.miasto},         {adres_, &d.adres}};
  for (const auto& [field, value] : texts) {
    field->setText(q(*value));
    field->setReadOnly(!editing);
  }
  infDod_->setPlainText(q(d.infDod));
  infDod_->setReadOnly(!editing);
  const std::pair<QLineEdit*, const Date*> dates[] = {
      {dataZat_, &d.dataZat}, {dataZwol_, &d.dataZwol}, {lastBad_, &d.lastBad}, {nextBad_, &d.nextBad},
      {dataUr_, &d.dataUr}};
  for (const auto& [field, value] : dates) {
    field->setText(dateText(*value));
    field->setReadOnly(!editing);
  }
  // The code can be typed only for a new employee; save() finds a corrected row by the code it was
  // loaded with.
  kod_->setReadOnly(reg_.mode() != EmployeeRegister::Mode::New);
  new_->setEnabled(reg_.canNew());
  edit_->setEnabled(reg_.canEdit());
  save_->setEnabled(reg_.canSave());
  remove_->setEnabled(reg_.canRemove());
  // Disabled during editing, so an employee cannot be handed back with unsaved changes still in
  // the fields.
  ok_->setEnabled(reg_.current() != 0 && !editing);
}

void get_prac(bool modal) {
  auto* window = new EmployeeRegisterWindow(modal);
  // The modal window is deleted here once exec() returns. The other one outlives this call, so
  // WA_DeleteOnClose makes it delete itself when closed.
  if (modal) {
    window->exec();
    delete window;
    return;
  }
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace till::siblings
