/*
 * Copies one person or firm out of a register row into a MailingEntry, shows it in a dialog and,
 * on request, appends it to a shared cursor. The dialog reads its entry once, when it is built,
 * and add stores that same copy, so what is shown is what is stored. The cursor is found by its
 * alias on each call, so no handle to it is kept between calls.
 */
#include "siblings/mailing_list.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "framework/family/defaults.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/window_rules.h"
#include "siblings/area_guard.h"
#include "siblings/picker_list.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::workAreas;

// Used both to cut the values in shown and to lay out the cursor, so the two stay in step and the
// texts read here fit their columns.
constexpr size_t kMailWidth = 64, kNameWidth = 50;

struct Source {
  char kind;
  std::string_view alias, name1, name2;
};
// Maps a kind letter to its table and to the two fields that supply the name. A further kind needs
// a row here and a larger array size.
constexpr std::array<Source, 4> kSources{{
    {'O', "ODB", "nazwa_1", "nazwa_2"},
    {'D', "DST", "nazwa_1", "nazwa_2"},
    {'P', "PRAC", "nazwisko", "imie"},
    {'K', "KNTK", "nazwisko", "imie"},
}};

std::string shown(const tables::Table& t, std::string_view field, size_t width) {
  // Trimmed before the cut, so leading blanks do not use up the width.
  std::string s = textpl::trim(fields::text(t, field));
  if (s.size() > width) s.resize(width);
  return s;
}

std::vector<tables::FieldSpec> listLayout() {
  return {{"E_MAIL", 'C', static_cast<int>(kMailWidth)},
          {"NAZWISKO", 'C', static_cast<int>(kNameWidth)},
          {"IMIE", 'C', static_cast<int>(kNameWidth)},
          {"KOD", 'N', 6},
          {"TYP", 'C', 1}};
}

}  // namespace

// Fills the entry only after the move to the row succeeds, and then puts the row pointer back. The
// kind must be exactly one capital letter from kSources; "o" or "OD" finds no source and gives an
// empty entry.
MailingEntry mailingEntry(std::string_view kind, uint32_t recno) {
  MailingEntry e;
  const Source* src = nullptr;
  for (const Source& s : kSources)
    if (kind.size() == 1 && kind[0] == s.kind) src = &s;
  tables::Table* t = src ? workAreas().byAlias(src->alias) : nullptr;
  if (!t || recno == 0 || recno > t->recCount()) return e;
  // The end-of-table state is noted separately because a move to a record number alone would not
  // bring it back.
  const bool atEnd = t->eof();
  const uint32_t keep = t->recno();
  if (t->goTo(recno).isOk()) {
    e.kod = fields::integer(*t, "kod");
    const std::string_view mail = t->fieldIndex(family::kMailField) >= 0 ? family::kMailField : family::kMailFieldElse;
    e.email = shown(*t, mail, kMailWidth);
    e.nazwisko = shown(*t, src->name1, kNameWidth);
    e.imie = shown(*t, src->name2, kNameWidth);
    e.typ = std::string(1, src->kind);
  }
  // A pointer that stood past the last row is returned there by going to the bottom and one step
  // on. If goBottom already ends at eof, no row is in view and the step is left out.
  if (!atEnd) {
    (void)t->goTo(keep);
  } else if (t->goBottom().isOk() && !t->eof()) {
    (void)t->skip(1);
  }
  return e;
}

// Each call appends a row, with no check for an address already listed. The guard selects the
// caller's area again on every return, also after the cursor was made in another one.
bool addToMailingList(const MailingEntry& e) {
  KeepSelectedArea keep;
  int area = workAreas().areaOf(family::kMailingListAlias);
  if (!area) {
    area = workAreas().lowestFree();
    // The free area is selected first because createCursor is given no area number.
    if (!area || !workAreas().select(area) ||
        !workAreas().createCursor(family::kMailingListAlias, listLayout()).isOk())
      return false;
  }
  tables::Table* t = workAreas().table(area);
  if (!t || !t->appendBlank().isOk()) return false;
  return t->replaceRow({{t->fieldIndex("E_MAIL"), Value::text(e.email)},
                        {t->fieldIndex("NAZWISKO"), Value::text(e.nazwisko)},
                        {t->fieldIndex("IMIE"), Value::text(e.imie)},
                        {t->fieldIndex("KOD"), Value::number(Decimal::fromInt(e.kod))},
                        {t->fieldIndex("TYP"), Value::text(e.typ.empty() ? std::string(" ") : e.typ)}})
      .isOk();
}

MailingListWindow::MailingListWindow(std::string_view kind, uint32_t recno, QWidget* parent)
    : QDialog(parent), entry_(mailingEntry(kind, recno)) {
  formPicker(this, false);
  setObjectName(QStringLiteral("dod_list"));
  setWindowTitle(QStringLiteral("Dodaj do listy adresowej"));
  // The fields have the dialog as parent, which deletes them with itself. The cursor is set to the
  // start so that a long value shows its beginning, not its end.
  auto field = [this](const char* name, const std::string& value) {
    auto* f = new QLineEdit(cp1250::toQString(value), this);
    f->setObjectName(QString::fromLatin1(name));
    f->setReadOnly(true);
    f->setCursorPosition(0);
    return f;
  };
  auto* form = new QFormLayout;
  // Code 0 marks an entry without a code and is shown as an empty field.
  form->addRow(QStringLiteral("Kod"), field("kod", entry_.kod ? std::to_string(entry_.kod) : std::string()));
  form->addRow(QStringLiteral("Adres e-mail"), field("e_mail", entry_.email));
  form->addRow(QStringLiteral("Nazwisko / Nazwa-1"), field("nazwisko", entry_.nazwisko));
  form->addRow(QString::fromUtf8("Imię / Nazwa-2"), field("imie", entry_.imie));
  auto* add = new QPushButton(QStringLiteral("Dodaj do listy"), this);
  auto* cancel = new QPushButton(QStringLiteral("Rezygnacja"), this);
  connect(add, &QPushButton::clicked, this, &MailingListWindow::add);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(add);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(480, 180);
  // Enter therefore adds the entry.
  add->setDefault(true);
}

void MailingListWindow::add() {
  (void)addToMailingList(entry_);
  accept();
}

void MailingListWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::centreOnScreen(this);
}

// exec blocks until the window is closed, so the window can live on the stack.
void dod_list(std::string_view kind, uint32_t recno) {
  MailingListWindow window(kind, recno);
  window.exec();
}

}  // namespace till::siblings
