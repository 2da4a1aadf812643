/*
 * Runs three dialogs, for a data folder, a customer browser and invoice options, plus launchers
 * that return a caption and say whether a class is held. Each dialog has a logic object working on
 * globals and tables, and a window that hands its input to that object and shows the result. The
 * browser's selection is the current row of the table open under kBrowserAlias, and the global
 * first_s tells its search whether to start afresh or go on. Invoice options travel from the
 * globals into the edit fields on activation, and back through save into the globals and two
 * files.
 */
#include "framework/family/class_library.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "framework/settings/families.h"
#include "framework/settings/loading.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework::biblioteka {

using tables::Table;

namespace {

constexpr std::string_view kHeld[] = {"get_sys_dir", "kart_cent", "opcje_fak"};

std::string upper(std::string_view s) { return textpl::up_pl(s); }

// A value that is neither text nor number comes back as an empty string.
std::string fieldText(const Table& t, std::string_view name) {
  Value v = t.value(name);
  if (v.type() == ValueType::Text) return v.asText();
  if (v.type() == ValueType::Number) return v.asNumber().toString();
  return "";
}

// Looked up anew on each call instead of being kept, so a table closed in the meantime is noticed.
// The result may be null and callers must test it.
Table* browsed() { return tables::workAreas().byAlias(family::kBrowserAlias); }

void refuse(const std::string& text) {
  ui::current().message(text, "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok,
                        std::chrono::milliseconds(family::kRefusalMs));
}

}  // namespace

// Both sides are upper-cased, so "KART_CENT" and "kart_cent" are the same class.
bool holds(std::string_view className) {
  const std::string wanted = upper(className);
  return std::any_of(std::begin(kHeld), std::end(kHeld), [&](std::string_view c) { return upper(c) == wanted; });
}

// ---- the older data-folder dialog -----------------------------------------

std::string OldSysDir::systemLabel() {
  return "Okre\x9Cl folder roboczy systemu " + std::string(family::kLibraryAppName);
}

std::string OldSysDir::folderLabel() {
  return "Okre\x9Cl po\xB3o\xBF" "enie foldera roboczego programu VHX";
}

void OldSysDir::browse() {
  // A field that does not resolve to a path makes the picker start with an empty folder.
  ResolvedPath start = PathMap::current().resolveCp1250(field);
  std::optional<std::filesystem::path> chosen =
      ui::current().pickFolder(start.ok() ? start.native.toStdString() : std::string(), folderLabel());
  // Cancelling the picker leaves field as it was; so does a folder that has no stored form.
  if (!chosen) return;
  if (std::optional<std::string> stored =
          PathMap::current().storedFormCp1250(QString::fromStdString(chosen->string())))
    field = *stored;
}

void OldSysDir::done() {
  // The global changes only here; browse touches nothing but field.
  globals::setText("sys_dir", field);
  closed = true;
}

// ---- the vehicle-sales customer browser ------------------------------------

CustomerBrowser::Shown CustomerBrowser::shown() const {
  Shown s;
  Table* t = browsed();
  // With no table, or past the last row, every text is blank. That is how a search without a hit
  // empties the window's fields.
  if (!t || t->eof()) return s;
  s.code = fieldText(*t, family::kBrowserCodeField);
  s.firstName = fieldText(*t, "NAZWA_1");
  s.surname = fieldText(*t, "NAZWA_2");
  s.address1 = fieldText(*t, "NAZWA_3");
  s.address2 = fieldText(*t, "NAZWA_4");
  s.nip = fieldText(*t, family::kBrowserNipField);
  s.name = fieldText(*t, family::kBrowserNameField);
  s.info = fieldText(*t, "INFO");
  return s;
}

void CustomerBrowser::moveTo(uint32_t recno) {
  // Makes the next search start afresh instead of continuing after the row just chosen.
  globals::setLogical("first_s", true);
  if (Table* t = browsed()) (void)t->goTo(recno);
}

void CustomerBrowser::typeSearch(std::string_view text) {
  searchText = std::string(text);
  globals::setLogical("first_s", true);
  Table* t = browsed();
  if (!t) return;
  const std::string trimmed = textpl::trim(text);
  // The first character decides: a digit searches by NIP, anything else, including empty text, by
  // name.
  const bool byNip = !trimmed.empty() && trimmed[0] >= '0' && trimmed[0] <= '9';
  // The key each row is found by, and the key sought.
  const int field = t->fieldIndex(byNip ? family::kBrowserNipField : family::kBrowserNameField);
  if (field < 0) return;
  // The same conversion is applied here and to each row's key, so the two are compared in one
  // form.
  const std::string sought = byNip ? textpl::cnv_nip(trimmed) : upper(trimmed);
  std::optional<std::pair<std::string, uint32_t>> best;
  (void)t->scan({}, [&](const tables::RowView& r) {
    Value v = r.field(field);
    if (v.type() != ValueType::Text) return true;
    std::string key = byNip ? textpl::cnv_nip(v.asText()) : upper(v.asText());
    // A NIP must match as a whole, a name only at its start. Typing "kow" gives KOW, which fits
    // both KOWAL and KOWALSKI; the smaller key, KOWAL, wins below. Empty text fits every name and
    // so selects the smallest one.
    bool match = byNip ? key == sought : key.compare(0, sought.size(), sought) == 0;
    // The strict comparison keeps the first row scanned when two keys are equal.
    if (match && (!best || key < best->first)) best = {key, static_cast<uint32_t>(r.recno())};
    return true;
  });
  // Without a match the table is moved past its last row on purpose, so that shown() returns
  // blanks and ok() stores no code.
  if (best) {
    (void)t->goTo(best->second);
  } else {
    (void)t->goBottom();
    (void)t->skip(1);
  }
}

void CustomerBrowser::search() {
  Table* t = browsed();
  if (!t) return;
  ui::current().showWait("Poczekaj chwil\xEA... szukam...");
  const std::string sought = upper(textpl::trim(searchText));
  // A field the table lacks has a negative index here and is skipped in the condition.
  const int f[] = {t->fieldIndex("NAZWA"), t->fieldIndex("NAZWA_1"), t->fieldIndex("NAZWA_2"),
                   t->fieldIndex("NAZWA_3"), t->fieldIndex("NAZWA_4")};
  tables::Condition matches = [f, sought](const tables::RowView& r) {
    // The texts are joined without a separator, so the sought fragment may also run across the
    // border of two fields. An empty fragment matches each row, which makes the search step one
    // row at a time.
    std::string joined;
    for (int i : f) {
      if (i < 0) continue;
      Value v = r.field(i);
      if (v.type() == ValueType::Text) joined += v.asText();
    }
    return upper(joined).find(sought) != std::string::npos;
  };
  // first_s is set by typing or by choosing a row, and cleared here so that repeated presses go on
  // from the last hit. With hits in rows 4 and 9, the first press finds 4, the second 9, the third
  // runs to the end, and the fourth starts over because of eof.
  if (globals::logical("first_s") || t->eof()) {
    globals::setLogical("first_s", false);
    (void)t->locate(matches);
  } else {
    // Skips before testing, otherwise the current hit would be found again.
    for ((void)t->skip(1); !t->eof() && !matches(t->row()); (void)t->skip(1)) {
    }
  }
  ui::current().clearWait();
}

void CustomerBrowser::ok() {
  Table* t = browsed();
  // Past the end the chosen-code global keeps its earlier value; the dialog closes either way.
  if (t && !t->eof()) globals::setValue(family::kChosenCodeVariable, t->value(family::kBrowserCodeField));
  closed = true;
}

// ---- the invoice options -----------------------------------------------------

void InvoiceOptions::activate() {
  // Overwrites whatever the members held with the current globals.
  nip = globals::text("std_nip");
  nip2 = globals::text("std_nip2");
  konto = globals::text("std_konto");
  opis = globals::text("std_opis");
  copies = globals::number("std_il_fak");
  lastInvoice = globals::number("num_fv");
  lastCorrection = globals::number("num_fvk");
}

bool InvoiceOptions::save() {
  // The trimmed, upper-cased copies are what gets measured and stored; the members stay as typed.
  const std::string n1 = upper(textpl::trim(nip)), n2 = upper(textpl::trim(nip2));
  if (n1.size() > 14 || n2.size() > 14) {
    refuse("Numer NIP mie\x9C" "ci najwy\xBF" "ej 14 znak\xF3w");
    return false;
  }
  // Valid invoice numbers are whole and run from 0 to 999999, matching the width of 6 with which
  // they are stored below.
  const Decimal six = Decimal::fromInt(999999);
  if (lastInvoice.sign() < 0 || lastInvoice > six || lastCorrection.sign() < 0 || lastCorrection > six ||
      lastInvoice.scale() > 0 || lastCorrection.scale() > 0) {
    refuse("Numer faktury ma najwy\xBF" "ej sze\x9C\xE6 cyfr");
    return false;
  }
  // Looked up before any global changes, so a missing family ends the save with nothing altered.
  const settings::FamilyDef* stdFamily = settings::family("STD");
  if (!stdFamily) return false;
  // Both files are written from a copy, so that a refused write leaves the
  // globals as the user found them.
  MemStore before = globals::store();
  globals::setText("std_nip", n1);
  globals::setText("std_nip2", n2);
  globals::setText("std_konto", konto);
  globals::setText("std_opis", opis);
  // Stored one digit wide, hence the cap: 12 copies become 9.
  globals::setNumber("std_il_fak", std::min(copies, Decimal::fromInt(9)), 1, 0);
  globals::setNumber("num_fv", lastInvoice, 6, 0);
  globals::setNumber("num_fvk", lastCorrection, 6, 0);
  MemStatus s = settings::saveFamily(*stdFamily);
  // Runs only if the family was saved. The pattern takes num_fv and num_fvk, and any other global
  // whose name begins with num_.
  if (s.ok()) s = globals::store().save("num_*", std::filesystem::path("NUM_DOK.MEM"));
  if (!s.ok()) {
    // Puts the whole store back, not just the seven values set above.
    globals::store() = before;
    refuse(s.message());
    return false;
  }
  closed = true;
  return true;
}

void InvoiceOptions::cancel() {
  // Reloading the family replaces its values in memory with the saved ones.
  if (const settings::FamilyDef* stdFamily = settings::family("STD")) (void)settings::reloadFamily(*stdFamily);
  closed = true;
}

// ---- the launchers ---------------------------------------------------------

namespace {
LaunchOutcome ask(std::string_view className, std::string caption) {
  LaunchOutcome out;
  out.caption = std::move(caption);
  // The caption is filled in either case; missingClass is what tells the caller that the class is
  // not held. Neither "Params2" nor "imp_vhx", the two names asked for below, is in kHeld, so both
  // launchers set it.
  if (!holds(className)) out.missingClass = std::string(className);
  return out;
}
}  // namespace

LaunchOutcome sys_params(ColourScheme* colours, FontTexts* fonts) {
  LaunchOutcome out = ask("Params2", std::string(kAppName) + " " + kAppVersion + "   Ustawianie parametr\xF3w pracy");
  // The current directory serves as the data folder, so the result depends on where the process
  // stands at the time of the call.
  const std::filesystem::path data = std::filesystem::current_path();
  ColourScheme c = INIT_KOLOR(data);
  FontTexts f;
  (void)INIT_FONT(data, &f);
  // Colours and fonts are loaded in any case; a null pointer only means that the caller does not
  // want that result.
  if (colours) *colours = c;
  if (fonts) *fonts = f;
  return out;
}

LaunchOutcome imp_dat() { return ask("imp_vhx", "Import danych do WIN-VHX"); }

}  // namespace till::framework::biblioteka

// ---- the windows -----------------------------------------------------------


namespace till::framework::biblioteka {

namespace {
// q and b are each other's inverse at the border between window and logic: the logic holds
// Windows-1250 bytes, Qt holds Unicode. Labels written in this source as UTF-8 go through
// QString::fromUtf8 instead and must not be passed to q.
QString q(std::string_view cp1250) { return cp1250::toQString(cp1250); }
std::string b(const QString& s) { return cp1250::fromQString(s); }
constexpr Qt::WindowFlags kOnTop = Qt::Window | Qt::WindowStaysOnTopHint;

// The parent owns the button; the layout only places it, and may itself be attached to the window
// later.
QPushButton* button(QWidget* parent, const char* utf8, QLayout* into) {
  auto* bt = new QPushButton(QString::fromUtf8(utf8), parent);
  into->addWidget(bt);
  return bt;
}
}  // namespace

OldSysDirWindow::OldSysDirWindow(QWidget* parent) : QDialog(parent, kOnTop) {
  field_ = new QLineEdit(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(q(OldSysDir::systemLabel()), this));
  layout->addWidget(new QLabel(q(OldSysDir::folderLabel()), this));
  layout->addWidget(field_);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  connect(button(this, "Przeglądaj...", row), &QPushButton::clicked, this, &OldSysDirWindow::browse);
  connect(button(this, "Gotowe", row), &QPushButton::clicked, this, &OldSysDirWindow::done);
}

void OldSysDirWindow::browse() {
  // Hands over the typed text first, so the picker starts from it and a cancelled pick writes the
  // same text back.
  logic_.field = b(field_->text());
  logic_.browse();
  field_->setText(q(logic_.field));
}

void OldSysDirWindow::done() {
  logic_.field = b(field_->text());
  logic_.done();
  accept();
}

CustomerBrowserWindow::CustomerBrowserWindow(QWidget* parent) : QDialog(parent, kOnTop) {
  setWindowTitle(QStringLiteral("..."));
  grid_ = new QTableWidget(0, 2, this);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->hide();
  if (Table* t = browsed()) {
    (void)t->scan({}, [&](const tables::RowView& r) {
      int row = grid_->rowCount();
      grid_->insertRow(row);
      // Grows in step with the grid, so recnos_[row] is the record behind that grid row. Sorting
      // or removing grid rows without doing the same here would make moveTo select the wrong
      // customer.
      recnos_.push_back(static_cast<uint32_t>(r.recno()));
      int fk = t->fieldIndex(family::kBrowserCodeField), fn = t->fieldIndex(family::kBrowserNameField);
      Value k = fk >= 0 ? r.field(fk) : Value(), n = fn >= 0 ? r.field(fn) : Value();
      grid_->setItem(row, 0, new QTableWidgetItem(k.type() == ValueType::Number ? q(k.asNumber().toString()) : QString()));
      grid_->setItem(row, 1, new QTableWidgetItem(n.type() == ValueType::Text ? q(n.asText()) : QString()));
      return true;
    });
  }
  auto* form = new QFormLayout;
  // The order must match the values array in show(), which pairs the two by index.
  const char* labels[] = {"Kod", "Imię", "Nazwisko", "Adres:", "", "NIP", "Nazwa", "Info"};
  for (const char* l : labels) {
    auto* f = new QLineEdit(this);
    f->setReadOnly(true);
    fields_.push_back(f);
    form->addRow(QString::fromUtf8(l), f);
  }
  auto* searchField = new QLineEdit(this);
  auto* buttons = new QHBoxLayout;
  connect(button(this, "szukaj", buttons), &QPushButton::clicked, this, &CustomerBrowserWindow::search);
  connect(button(this, "OK", buttons), &QPushButton::clicked, this, &CustomerBrowserWindow::ok);
  connect(button(this, "Rezygnacja", buttons), &QPushButton::clicked, this, &CustomerBrowserWindow::cancel);
  button(this, "?", buttons);  // does nothing
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  layout->addLayout(form);
  layout->addWidget(searchField);
  layout->addLayout(buttons);
  connect(searchField, &QLineEdit::textEdited, this, &CustomerBrowserWindow::typeSearch);
  // Connected after the grid has been filled, so that filling it cannot move the table.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { moveTo(row); });
}

void CustomerBrowserWindow::show(const CustomerBrowser::Shown& s) {
  // Eight entries for the eight fields created in the constructor; a further label there needs an
  // entry here, or the loop reads past the array.
  const std::string* values[] = {&s.code, &s.firstName, &s.surname, &s.address1, &s.address2, &s.nip, &s.name, &s.info};
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(q(*values[i]));
}

void CustomerBrowserWindow::typeSearch(const QString& text) {
  logic_.typeSearch(b(text));
  show(logic_.shown());
}

void CustomerBrowserWindow::search() {
  logic_.search();
  show(logic_.shown());
}

void CustomerBrowserWindow::moveTo(int gridRow) {
  // Qt reports row -1 when no cell is current.
  if (gridRow < 0 || gridRow >= static_cast<int>(recnos_.size())) return;
  logic_.moveTo(recnos_[static_cast<size_t>(gridRow)]);
  show(logic_.shown());
}

void CustomerBrowserWindow::ok() {
  logic_.ok();
  accept();
}

void CustomerBrowserWindow::cancel() {
  logic_.cancel();
  reject();
}

InvoiceOptionsWindow::InvoiceOptionsWindow(QWidget* parent) : QDialog(parent, kOnTop) {
  auto* form = new QFormLayout;
  auto field = [&](const char* label, int maxLength) {
    auto* f = new QLineEdit(this);
    // 0 leaves Qt's own length limit in place. The limits of 14 and 6 passed below repeat the
    // checks in InvoiceOptions::save.
    if (maxLength > 0) f->setMaxLength(maxLength);
    form->addRow(QString::fromUtf8(label), f);
    return f;
  };
  nip_ = field("Numer NIP:", 14);
  nip2_ = field("EURO NIP", 14);
  konto_ = field("Numer konta :", 0);
  opis_ = field("Konc.num.faktury:", 0);
  form->addRow(QString(), new QLabel(QString::fromUtf8(" (działa tylko dla nowych faktur)"), this));
  copies_ = field("Ilość egz.faktury:", 1);
  fv_ = field("Numer ostatniej faktury", 6);
  fvk_ = field("Numer ostatniej korekty", 6);
  // setText does not emit textEdited, so changing the text inside the handler does not call it
  // again.
  for (QLineEdit* f : {nip_, nip2_})
    connect(f, &QLineEdit::textEdited, f, [f](const QString& t) { f->setText(t.toUpper()); });
  auto* buttons = new QHBoxLayout;
  connect(button(this, "Zapis", buttons), &QPushButton::clicked, this, &InvoiceOptionsWindow::save);
  connect(button(this, "Rezygnacja", buttons), &QPushButton::clicked, this, &InvoiceOptionsWindow::cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

bool InvoiceOptionsWindow::event(QEvent* e) {
  // Happens on each activation, not just the first, so the fields always restart from the globals.
  // The event still goes on to QDialog.
  if (e->type() == QEvent::WindowActivate) activate();
  return QDialog::event(e);
}

void InvoiceOptionsWindow::activate() {
  logic_.activate();
  nip_->setText(q(logic_.nip));
  nip2_->setText(q(logic_.nip2));
  konto_->setText(q(logic_.konto));
  opis_->setText(q(logic_.opis));
  copies_->setText(q(logic_.copies.toString()));
  fv_->setText(q(logic_.lastInvoice.toString()));
  fvk_->setText(q(logic_.lastCorrection.toString()));
}

void InvoiceOptionsWindow::save() {
  logic_.nip = b(nip_->text());
  logic_.nip2 = b(nip2_->text());
  logic_.konto = b(konto_->text());
  logic_.opis = b(opis_->text());
  std::optional<Decimal> copies = Decimal::parse(b(copies_->text())), fv = Decimal::parse(b(fv_->text())),
                         fvk = Decimal::parse(b(fvk_->text()));
  // The numbers are parsed before any of them reaches the logic, whose save expects ready
  // Decimals.
  if (!copies || !fv || !fvk) {
    refuse("Ilo\x9C\xE6 egzemplarzy i numery faktur to liczby");
    return;
  }
  logic_.copies = *copies;
  logic_.lastInvoice = *fv;
  logic_.lastCorrection = *fvk;
  // A refused save keeps the dialog open, since only success accepts it.
  if (logic_.save()) accept();
}

void InvoiceOptionsWindow::cancel() {
  // The logic reloads the saved family before the dialog is rejected.
  logic_.cancel();
  reject();
}

}  // namespace till::framework::biblioteka
