/*
 * Works on one kind's categories in the shared KTRG table and puts a window over them.
 * CategoryDictionary holds the state: open() filters and orders the table, entries() and show()
 * read it, a start call turns editing on, and save() writes and normally drops back to viewing.
 * The window acts on the dictionary first and then redraws its fields and buttons from the
 * dictionary's state. The table has a single row position shared by all of this, so reading the
 * list puts it back afterwards. Nothing can be listed or shown before open().
 */
#include "siblings/category_dictionary.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_rules.h"
#include "siblings/keys.h"
#include "siblings/picker_list.h"
#include "siblings/register_rights.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::workAreas;

constexpr int kCodeTag = 1;
constexpr int kStatedCodeDigits = 6;

tables::Table* ktrg() { return workAreas().byAlias(family::kCategoryAlias); }

std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

// The fallback covers both a table that is not open and a field the table lacks, so the window can
// still size its inputs.
int widthOf(const tables::Table* t, std::string_view field, int fallback) {
  if (!t) return fallback;
  const int i = t->fieldIndex(field);
  return i < 0 ? fallback : t->field(i).width;
}

// Skips whatever is not a digit, so "12 a3" gives 123 and an empty text gives 0, which save()
// takes as no code. Stopping once n passes 99999999 keeps the result to nine digits, so it cannot
// overflow.
int64_t codeOf(std::string_view typed) {
  int64_t n = 0;
  for (char c : typed) {
    if (c < '0' || c > '9') continue;
    if (n > 99999999) break;  // wider than any code field
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// kind_ is exactly one character from here on: a longer kind is cut and an empty one becomes a
// blank. open() reads kind_[0] and relies on this.
CategoryDictionary::CategoryDictionary(std::string_view kind) : kind_(kind.substr(0, 1)) {
  if (kind_.empty()) kind_ = " ";
}

CategoryDictionary::~CategoryDictionary() { close(); }

std::string CategoryDictionary::caption(std::string_view kind) {
  if (kind == "F") return "KATEGORIE - FIRMY";
  if (kind == "C") return "KATEGORIE - LUDZIE";
  return "KATEGORIE - POJAZDY";
}

void CategoryDictionary::open() {
  // Reset before the table is looked up, so an earlier choice does not survive even when KTRG is
  // not open.
  globals::setText("glob_kat", "0");
  mode_ = Mode::View;
  shown_ = {};
  tables::Table* t = ktrg();
  if (!t) return;
  // The caller's area, order and direction are noted before setOrder and the filter change
  // anything; close() gives them back.
  callerArea_ = workAreas().selected();
  callerOrder_ = t->order();
  callerDescending_ = t->descendingOrder();
  open_ = true;
  (void)t->setOrder(kCodeTag);
  const int rodzaj = t->fieldIndex("rodzaj");
  const char kind = kind_[0];
  // The filter outlives this call, so it captures the field index and the kind by value. A row
  // whose rodzaj is empty or not text belongs only to the blank kind.
  t->setFilter([rodzaj, kind](const tables::RowView& r) {
    if (rodzaj < 0) return false;
    const Value v = r.field(rodzaj);
    return v.type() == ValueType::Text && !v.asText().empty() ? v.asText()[0] == kind : kind == ' ';
  });
  (void)t->goTop();
  show(t->eof() ? 0 : t->recno());
}

void CategoryDictionary::close() {
  // The window closes the dictionary in done() and the destructor closes it again. The flag makes
  // the second call do nothing, so it cannot undo an order or area selected in between.
  if (!open_) return;
  open_ = false;
  if (tables::Table* t = ktrg()) {
    t->clearFilter();
    (void)t->setOrder(callerOrder_, callerDescending_);
  }
  workAreas().select(callerArea_);
}

std::vector<CategoryDictionary::Entry> CategoryDictionary::entries() const {
  std::vector<Entry> out;
  tables::Table* t = ktrg();
  if (!t || !open_) return out;
  // Walking the rows moves the table's position, so the current row is noted and returned to; 0
  // stands for end of file, where there is no row to return to.
  const uint32_t keep = t->eof() ? 0 : t->recno();
  for (uint32_t r : visibleRows(*t)) {
    (void)t->goTo(r);
    out.push_back({r, fields::integer(*t, "kod"), fields::text(*t, "opis")});
  }
  if (keep) (void)t->goTo(keep);
  return out;
}

// Mode and shown entry are cleared before any check, so a row that cannot be reached leaves the
// empty position and not the previous category.
void CategoryDictionary::show(uint32_t recno) {
  mode_ = Mode::View;
  shown_ = {};
  tables::Table* t = ktrg();
  if (!t || !open_ || recno == 0 || !t->goTo(recno).isOk()) return;
  shown_ = {recno, fields::integer(*t, "kod"), fields::text(*t, "opis")};
}

void CategoryDictionary::startNew() {
  if (!canNew()) return;
  mode_ = Mode::New;
  // With shown_ empty, a new entry whose write fails ends on the empty position, because save()
  // falls back to shown_.recno.
  shown_ = {};
}

void CategoryDictionary::startCorrection() {
  if (canCorrect()) mode_ = Mode::Correction;
}

bool CategoryDictionary::canNew() const { return mode_ == Mode::View && open_ && mayChangeRegisters(); }
// A row with code 0 counts as no category: it can be neither corrected nor chosen.
bool CategoryDictionary::canCorrect() const { return canNew() && shown_.kod != 0; }
bool CategoryDictionary::canChoose() const { return mode_ == Mode::View && shown_.kod != 0; }

// The narrower of six digits and the table's own field wins: a field of 4 gives 4, a field of 8
// gives 6.
int CategoryDictionary::codeWidth() const { return std::min(kStatedCodeDigits, widthOf(ktrg(), "kod", 6)); }
int CategoryDictionary::opisWidth() const { return widthOf(ktrg(), "opis", 40); }

// The key is kind followed by code, which fits tag 1 only, so no seek is tried under another
// order. A hit leaves the table standing on the found row; a miss returns it to where it was.
uint32_t CategoryDictionary::find(int64_t kod) const {
  tables::Table* t = ktrg();
  if (!t || t->order() != kCodeTag) return 0;
  const uint32_t keep = t->eof() ? 0 : t->recno();
  const bool hit = t->seekKey(keys::categoryCode(kind_, kod)).isOk() && t->found();
  const uint32_t at = hit ? t->recno() : 0;
  if (!hit && keep) (void)t->goTo(keep);
  return at;
}

bool CategoryDictionary::writeOpis(uint32_t recno, std::string_view opis) const {
  tables::Table* t = ktrg();
  if (!t || !t->goTo(recno).isOk()) return false;
  const std::string cut(opis.substr(0, std::min<size_t>(opis.size(), opisWidth())));
  // The result is kept aside because the flush and the unlock must follow a refused write too;
  // otherwise the record could stay locked for other workstations.
  const bool done = t->replace("opis", Value::text(cut)).isOk();
  (void)t->flush(true);
  t->unlockRecord(recno);
  return done;
}

CategoryDictionary::Saved CategoryDictionary::save(std::string_view code, std::string_view opis) {
  tables::Table* t = ktrg();
  if (mode_ == Mode::View || !t) return Saved::Nothing;
  const int64_t kod = codeOf(code);
  uint32_t written = 0;
  if (mode_ == Mode::New) {
    // KeptOpen returns before show(), so the mode stays New and the user can type another code.
    if (kod == 0) return Saved::KeptOpen;
    if (const uint32_t held = find(kod)) {
      if (!ui::current().question(pl("Podany kod kategorii już istnieje, zastąpić?"), pl("Na pewno?")))
        return Saved::KeptOpen;
      if (writeOpis(held, opis)) written = held;
    } else if (t->appendBlank().isOk()) {
      const uint32_t recno = t->recno();
      const std::string cut(opis.substr(0, std::min<size_t>(opis.size(), opisWidth())));
      // The three fields go in with one call, so kind and code, which together form the key of tag
      // 1, are not written separately.
      const bool done = t->replaceRow({{t->fieldIndex("rodzaj"), Value::text(kind_)},
                                       {t->fieldIndex("kod"), Value::number(Decimal::fromInt(kod))},
                                       {t->fieldIndex("opis"), Value::text(cut)}})
                            .isOk();
      (void)t->flush(true);
      t->unlockRecord(recno);
      if (done) written = recno;
    }
  } else if (const uint32_t held = find(kod)) {
    if (writeOpis(held, opis)) written = held;
  }
  // Viewing resumes on the written row or, when nothing was written, on the row shown before;
  // show() also ends the editing mode.
  const uint32_t back = written ? written : shown_.recno;
  show(back);
  return written ? Saved::Written : Saved::Nothing;
}

bool CategoryDictionary::choose() {
  if (!canChoose()) return false;
  globals::setText("glob_kat", std::to_string(shown_.kod));
  return true;
}

// ---- the window -------------------------------------------------------------

CategoryDictionaryWindow::CategoryDictionaryWindow(std::string_view kind, QWidget* parent)
    : QDialog(parent), dict_(kind) {
  formPicker(this, false);
  setObjectName(QStringLiteral("get_ktrg"));
  setWindowTitle(cp1250::toQString(CategoryDictionary::caption(kind)));
  list_ = makePickerList(this, {QStringLiteral("Kod"), QStringLiteral("Opis")});
  list_->setObjectName(QStringLiteral("lista_ktrg"));
  kod_ = new QLineEdit(this);
  kod_->setObjectName(QStringLiteral("kod"));
  opis_ = new QLineEdit(this);
  opis_->setObjectName(QStringLiteral("opis"));
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Rezygnacja"), this);
  new_ = new QPushButton(QStringLiteral("Nowa"), this);
  correct_ = new QPushButton(QStringLiteral("Popraw"), this);
  save_ = new QPushButton(QStringLiteral("Zapisz"), this);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Kod"), this), 0, 0);
  fields->addWidget(kod_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Opis"), this), 1, 0);
  fields->addWidget(opis_, 1, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {new_, correct_, save_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(520, 400);

  // The dictionary is opened before the list and fields are filled from it. The signals are
  // connected only after this first fill, so it does not run through follow().
  dict_.open();
  kod_->setMaxLength(dict_.codeWidth());
  kod_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), kod_));
  opis_->setMaxLength(dict_.opisWidth());
  refreshList();
  refreshFields();

  connect(ok_, &QPushButton::clicked, this, &CategoryDictionaryWindow::choose);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(new_, &QPushButton::clicked, this, &CategoryDictionaryWindow::startNew);
  connect(correct_, &QPushButton::clicked, this, &CategoryDictionaryWindow::startCorrection);
  connect(save_, &QPushButton::clicked, this, &CategoryDictionaryWindow::save);
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { follow(row); });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    follow(row);
    choose();
  });
  chooseOnEnter(list_, [this] { choose(); });
  list_->setFocus();
}

CategoryDictionaryWindow::~CategoryDictionaryWindow() = default;

void CategoryDictionaryWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::centreOnScreen(this);
}

// OK, Rezygnacja and Esc all end here, so the caller's order, filter state and area are restored
// before exec() returns. glob_kat has been set by then.
void CategoryDictionaryWindow::done(int r) {
  dict_.close();
  QDialog::done(r);
}

// Moving to another row while editing abandons the entry, since show() returns to viewing. A row
// outside the list, such as -1, gives the empty position.
void CategoryDictionaryWindow::follow(int row) {
  dict_.show(row >= 0 && row < static_cast<int>(entries_.size()) ? entries_[row].recno : 0);
  refreshFields();
}

void CategoryDictionaryWindow::choose() {
  if (dict_.choose()) accept();
}

void CategoryDictionaryWindow::startNew() {
  dict_.startNew();
  // refreshFields() leaves the fields alone during editing, so they are emptied here, and only if
  // the dictionary really started a new entry.
  if (dict_.editing()) {
    kod_->clear();
    opis_->clear();
  }
  refreshFields();
  kod_->setFocus();
}

void CategoryDictionaryWindow::startCorrection() {
  dict_.startCorrection();
  refreshFields();
  opis_->setFocus();
}

void CategoryDictionaryWindow::save() {
  const CategoryDictionary::Saved s =
      dict_.save(cp1250::fromQString(kod_->text()), cp1250::fromQString(opis_->text()));
  // Editing is still on, so the refresh keeps the typed text; the list is unchanged and need not
  // be read again.
  if (s == CategoryDictionary::Saved::KeptOpen) {
    refreshFields();
    return;
  }
  refreshList();
  refreshFields();
  list_->setFocus();
}

void CategoryDictionaryWindow::refreshList() {
  // Rows are built in the order of entries_, because follow() uses the row number as an index into
  // it.
  entries_ = dict_.entries();
  std::vector<std::vector<std::string>> rows;
  int current = -1;
  for (const CategoryDictionary::Entry& e : entries_) {
    if (e.recno == dict_.shown().recno) current = static_cast<int>(rows.size());
    rows.push_back({std::to_string(e.kod), e.opis});
  }
  fillPickerList(list_, rows, current);
}

void CategoryDictionaryWindow::refreshFields() {
  const bool editing = dict_.editing();
  // An entry being made keeps what is typed; a row in view is shown.
  if (!editing) {
    const CategoryDictionary::Entry& e = dict_.shown();
    // The empty position shows a blank code, not "0".
    kod_->setText(e.recno == 0 ? QString() : QString::number(e.kod));
    opis_->setText(cp1250::toQString(fields::trimRight(e.opis)));
  }
  kod_->setReadOnly(!editing);
  opis_->setReadOnly(!editing);
  ok_->setEnabled(dict_.canChoose());
  new_->setEnabled(dict_.canNew());
  correct_->setEnabled(dict_.canCorrect());
  save_->setEnabled(dict_.canSave());
}

void get_ktrg(std::string_view kind) {
  CategoryDictionaryWindow window(kind);
  window.exec();
}

}  // namespace till::siblings
