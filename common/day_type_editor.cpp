/*
 * Lets the user set a run of calendar days to a holiday, a day off or a working day, kept in month
 * records with a group of fields for each day. The dialog gathers the choices, saveRun checks them
 * and fills a DayRun, and writeDayRun walks its days, finding or creating the month's record
 * before each write. The window closes as accepted only after the whole run went through.
 */
#include "common/day_type_editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/calendar_text.h"
#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "framework/text/amounts.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/shared_routines.h"
#include "siblings/table_fields.h"

namespace till::calendar {

namespace {

QString q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
// Blanks on the left fill the number up to eight characters, the key form the workstation lookup
// uses: 42 becomes six blanks and "42". A longer number is kept whole.
std::string right8(int64_t code) {
  const std::string s = std::to_string(code);
  return s.size() >= 8 ? s : std::string(8 - s.size(), ' ') + s;
}
// Only the first character of a type counts; an empty or blank one is the firm's.
char letterOf(std::string_view type) { return type.empty() || type[0] == ' ' ? 'F' : type[0]; }

void refuse(const char* utf8) {
  ui::current().message(pl(utf8), pl("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok,
                        std::chrono::seconds(family::kRefusalMs / 1000));
}

std::string trimmedText(const tables::Table& t, std::string_view field) {
  return siblings::rows::trimmed(siblings::rows::text(t, field));
}

// Finds the month record of the day, creating it when missing; the table
// is locked while it is created, so that two workstations reaching a new
// month at once make one record.
bool seekMonth(tables::Table& day, int year, int month, char letter, int64_t code) {
  const std::string key = siblings::keys::dayMonth(year, month, letter, code);
  if (day.setOrder(1) && day.seekKey(key) && day.found()) return true;
  // The table lock is taken only after the seek has missed, so a month that already exists costs
  // no lock.
  if (!siblings::lockTableOrTell()) return false;
  const bool made = siblings::dod_kal_m(year, month, std::string(1, letter), code);
  // Released before `made` is looked at, so a failed creation does not leave the table locked.
  day.unlock();
  // The new record is sought again because the caller locks and writes the row the table stands
  // on.
  return made && day.setOrder(1) && day.seekKey(key) && day.found();
}

std::string editorCaption(std::string_view type, int64_t code) {
  const std::string codeText = std::to_string(code);
  switch (letterOf(type)) {
    case 'F':
      return pl("GRAFIK - firma: ") + siblings::rows::trimmed(globals::text("line_adr1")) + " " +
             siblings::rows::trimmed(globals::text("line_adr2")) + " " +
             siblings::rows::trimmed(globals::text("line_adr3"));
    case 'P': {
      std::string names = "  - ";
      if (tables::Table* prac = tables::workAreas().byAlias(family::kEmployeeAlias);
          prac && prac->setOrder(1) && prac->seekKey(siblings::keys::code6(code)) && prac->found())
        names = trimmedText(*prac, "IMIE") + "  " + trimmedText(*prac, "NAZWISKO") + " - " +
                trimmedText(*prac, "STANOWISKO");
      return pl("GRAFIK - pracownik: (") + codeText + ")   " + names;
    }
    case 'M': {
      std::string names = " ";
      if (tables::Table* ms = tables::workAreas().byAlias(family::kWorkstationAlias);
          ms && ms->setOrder(1) && ms->seekKey(right8(code)) && ms->found())
        names = trimmedText(*ms, "NAZWA") + " " + trimmedText(*ms, "BAR_ID");
      return pl("GRAFIK - stanowisko: (") + codeText + ")   " + names;
    }
    // Type "D" has no case of its own and ends here, as any unknown letter does.
    default:
      return "...";
  }
}

}  // namespace

bool writeDayRun(const DayRun& run) {
  siblings::KeepSelectedArea keep;
  const int area = tables::workAreas().areaOf(family::kDayAlias);
  tables::Table* day = tables::workAreas().byAlias(family::kDayAlias);
  if (day == nullptr || run.start.isEmpty()) return false;
  // The lock helpers and dod_kal_m are given no table, so DAY has to be the selected area before
  // the loop reaches them.
  tables::workAreas().select(area);
  const char letter = letterOf(run.type);
  // Hours passed along with a holiday or a day off are ignored.
  const bool working = run.kind == 'R';
  const std::string from = working ? run.from : "00:00";
  const std::string to = working ? run.to : "00:00";
  // Clamped here as well, since a caller may come without the dialog: 0 writes one day, 500 stops
  // at 99.
  for (int i = 0; i < std::clamp(run.days, 1, 99); ++i) {
    const Date d = run.start.addDays(i);
    // A skipped weekday still uses up one of the days: 30 days with only Monday ticked span 30
    // calendar days and write four or five Mondays.
    if (!run.weekdays[size_t(d.dayOfWeek() - 1)]) continue;
    // Sought anew for each day because a run can pass a month's end: five days from 30 January
    // reach February's record on the third.
    if (!seekMonth(*day, d.year(), d.month(), letter, run.code)) return false;
    if (!siblings::lockRowOrTell()) return false;
    // The fields carry the day in two digits: the 5th is in D_05, OD_05 and DO_05.
    const std::string n = two(d.day());
    const bool ok = day->replace("D_" + n, Value::text(std::string(1, run.kind))) &&
                    day->replace("OD_" + n, Value::text(from)) && day->replace("DO_" + n, Value::text(to)) &&
                    day->flush();
    // Unlocked before `ok` is tested, so a failed write does not keep the row locked.
    day->unlockRecord(day->recno());
    if (!ok) return false;
  }
  return true;
}

DayTypeEditor::DayTypeEditor(const Date& day, std::string_view type, int64_t code, QWidget* parent)
    : QDialog(parent), day_(day), type_(type), code_(code) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(cp1250::toQString(editorCaption(type, code)));
  auto* box = new QVBoxLayout(this);
  dayLabel_ = new QLabel(cp1250::toQString(day.toText() + " - " + amounts::dzien(day)), this);
  box->addWidget(dayLabel_);

  kinds_ = new QButtonGroup(this);
  auto* kindRow = new QHBoxLayout;
  // The ids follow the order of the texts from 1. saveRun turns them into 'S', 'W' and 'R', and
  // the presets below pick buttons 1 and 3, so a new order has to be carried through there too.
  int id = 1;
  for (const char* k : {"święto", "dzień wolny", "dzień roboczy"}) {
    auto* r = new QRadioButton(q(k), this);
    kinds_->addButton(r, id++);
    kindRow->addWidget(r);
  }
  box->addLayout(kindRow);

  auto* hours = new QGridLayout;
  from_ = new QLineEdit(this);
  to_ = new QLineEdit(this);
  for (QLineEdit* e : {from_, to_}) {
    // The mask admits digits but does not check a time: "45:70" can be typed, so saveRun parses
    // the text again.
    e->setInputMask("99:99");
    e->setText("00:00");
  }
  hours->addWidget(new QLabel(q("Od godziny"), this), 0, 0);
  hours->addWidget(from_, 0, 1);
  hours->addWidget(new QLabel(q("Do godziny"), this), 1, 0);
  hours->addWidget(to_, 1, 1);
  box->addLayout(hours);

  auto* count = new QHBoxLayout;
  days_ = new QSpinBox(this);
  days_->setRange(1, 99);
  count->addWidget(new QLabel(q("Zapisz grafik na kolejne:"), this));
  count->addWidget(days_);
  count->addWidget(new QLabel(q("dni"), this));
  box->addLayout(count);

  box->addWidget(new QLabel(q("Uwzględnij tylko:"), this));
  auto* weekdays = new QGridLayout;
  int i = 0;
  for (const char* w : {"poniedziałki", "wtorki", "środy", "czwartki", "piątki", "soboty", "niedziele"}) {
    weekdays_[size_t(i)] = new QCheckBox(q(w), this);
    // Four boxes to a row, so Friday (index 4) starts the second one.
    weekdays->addWidget(weekdays_[size_t(i)], i / 4, i % 4);
    ++i;
  }
  box->addLayout(weekdays);
  save_ = new QPushButton(q("Zapisz"), this);
  // Buttons in a QDialog are auto-default; without this, Enter in an hour field would press
  // "Zapisz".
  save_->setAutoDefault(false);
  box->addWidget(save_);
  connect(save_, &QPushButton::clicked, this, [this] { saveRun(); });

  const int weekday = day.dayOfWeek();
  // A Sunday opens as a holiday for one day, any other day as a working day for 30, with the hours
  // DAY already holds for it.
  if (weekday == 7) {
    kinds_->button(1)->setChecked(true);
    days_->setValue(1);
  } else {
    kinds_->button(3)->setChecked(true);
    days_->setValue(30);
    siblings::KeepSelectedArea keep;
    if (tables::Table* t = tables::workAreas().byAlias(family::kDayAlias);
        t && !day.isEmpty() && t->setOrder(1) &&
        t->seekKey(siblings::keys::dayMonth(day.year(), day.month(), letterOf(type), code)) && t->found()) {
      const std::string n = two(day.day());
      from_->setText(cp1250::toQString(siblings::rows::text(*t, "OD_" + n).substr(0, 5)));
      to_->setText(cp1250::toQString(siblings::rows::text(*t, "DO_" + n).substr(0, 5)));
    }
  }
  // A weekday below 1 would index before the array, so it ticks nothing.
  if (weekday >= 1) weekdays_[size_t(weekday - 1)]->setChecked(true);
}

QString DayTypeEditor::caption() const { return windowTitle(); }
QString DayTypeEditor::dayLabel() const { return dayLabel_->text(); }
QAbstractButton* DayTypeEditor::kindButton(int id) const { return kinds_->button(id); }
int DayTypeEditor::kind() const { return kinds_->checkedId(); }
QString DayTypeEditor::from() const { return from_->text(); }
QString DayTypeEditor::to() const { return to_->text(); }
int DayTypeEditor::days() const { return days_->value(); }
// `monday0` runs from 0 for Monday to 6 for Sunday and is not range-checked.
bool DayTypeEditor::weekday(int monday0) const { return weekdays_[size_t(monday0)]->isChecked(); }

void DayTypeEditor::saveRun() {
  DayRun run;
  run.start = day_;
  run.type = type_;
  run.code = code_;
  run.kind = kind() == 1 ? 'S' : kind() == 2 ? 'W' : 'R';
  run.days = std::clamp(days_->value(), 1, 99);
  for (size_t i = 0; i < 7; ++i) run.weekdays[i] = weekdays_[i]->isChecked();
  if (run.kind == 'R') {
    const std::string from = cp1250::fromQString(from_->text()), to = cp1250::fromQString(to_->text());
    // storedHours compares plain text without reading it, so the form has to be proved first.
    if (!minutesOf(from) || !minutesOf(to)) return refuse("Niepoprawna godzina...");
    const WorkingHours stored = storedHours(from, to);
    // Compares the hours as they will be stored; equal hours pass.
    if (stored.from > stored.to) return refuse("Godzina początkowa jest późniejsza od końcowej...");
    run.from = stored.from;
    run.to = stored.to;
  }
  // After a failed write the window stays open with its values, and glob_kal is left alone.
  if (!writeDayRun(run)) return;
  globals::setInt("glob_kal", 1);
  accept();
}

bool graf_dnia(const Date& day, std::string_view type, int64_t code) {
  DayTypeEditor editor(day, type, code, QApplication::activeWindow());
  return editor.exec() == QDialog::Accepted;
}

}  // namespace till::calendar
