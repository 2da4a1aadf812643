/*
 * Draws month sheets for a firm, department or employee and turns clicks on a day into actions.
 * The constructor reads the visible hours and calls buildSheets(), which lays out the cells;
 * drawDay() fills each cell from the month record and the leave table, and fill_kto() adds the
 * bars, whose source table depends on the host code. Cells and bars are both ShapeKal items
 * carrying their day, so a click on either reaches the same method of the window through a queued
 * call. The chosen day is handed on through the shared variable glob_data, and at most one task
 * closing window is tracked through crs_obj().
 */
#include "common/work_calendar.h"

#include <QApplication>
#include <QBrush>
#include <QDialogButtonBox>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "common/calendar_rows.h"
#include "common/calendar_text.h"
#include "common/day_type_editor.h"
#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "framework/text/amounts.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/shared_routines.h"
#include "siblings/table_fields.h"

namespace till::calendar {

namespace {

namespace rows = siblings::rows;
namespace keys = siblings::keys;

constexpr double kLeft = 10, kCellW = 120, kCellH = 64, kHeadH = 46, kMonthGap = 24;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string trimmedField(const tables::Table& t, std::string_view field) { return rows::trimmed(rows::text(t, field)); }

tables::Table* openTable(std::string_view alias) { return tables::workAreas().byAlias(alias); }

// Empty until setHostDateField() is called, so dayDoubleClick() tests it before the call.
std::function<void(const Date&)>& hostDateField() {
  static std::function<void(const Date&)> field;
  return field;
}

// The names of the confirmation fields are passed in because the tables differ: tasks use TIME_AKT
// and USER_AKT, schedule entries TIME_POT and USER_POT. The registration line is added even
// without a stamp, the other two just when their time is set.
void addStamps(std::vector<std::string>& lines, const tables::Table& t, const char* confirmed,
               const char* confirmedBy) {
  lines.push_back("");
  lines.push_back("Zarejestrowano: " + userStamp(rows::dateTime(t, "TIME_REJ"), rows::text(t, "USER_REJ")));
  if (DateTime at = rows::dateTime(t, confirmed); !at.isEmpty())
    lines.push_back("Potwierdzono: " + userStamp(at, rows::text(t, confirmedBy)));
  if (DateTime at = rows::dateTime(t, "TIME_UPD"); !at.isEmpty())
    lines.push_back("Korygowano: " + userStamp(at, rows::text(t, "USER_UPD")));
}

// The last line gets its CR too; setTip() trims it from the displayed text.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r";
  return s;
}

// A missing employee gives a single blank, so the tooltip line keeps its caption.
std::string employeeNames(int64_t employee) {
  tables::Table* prac = rowOf(family::kEmployeeAlias, 1, keys::code6(employee));
  return prac ? trimmedField(*prac, "IMIE") + "  " + trimmedField(*prac, "NAZWISKO") : std::string(" ");
}

// Looks at the first character alone; an empty type counts as a blank and takes the default
// colour.
QColor entryColour(std::string_view typ) {
  const char t = typ.empty() ? ' ' : typ[0];
  switch (t) {
    case '1': return QColor(250, 128, 114);
    case '2': return QColor(143, 188, 143);
    case '3': return QColor(255, 165, 0);
    case '4': return QColor(127, 127, 0);
    default: return QColor(245, 222, 179);
  }
}

const QColor kWheat(245, 222, 179);

QGraphicsSimpleTextItem* label(QGraphicsScene* scene, const QString& text, double x, double y, int points,
                               bool bold = false, const QColor& colour = Qt::black) {
  auto* item = scene->addSimpleText(text);
  QFont f = item->font();
  f.setPointSize(points);
  f.setBold(bold);
  item->setFont(f);
  item->setBrush(colour);
  item->setPos(x, y);
  // The text takes no mouse buttons, so a click on it falls through to the cell or bar below.
  // Height 5 keeps it above the bars (1 and 2) and the ticks (3).
  item->setAcceptedMouseButtons(Qt::NoButton);
  item->setZValue(5);
  return item;
}

// An employee calendar falls back to the bare title when the table is not open; when it is open
// but has no such row, the code is shown with empty names. A department without a row also keeps
// its code.
std::string calendarCaption(char type, int64_t code) {
  const std::string codeText = std::to_string(code);
  switch (type) {
    case 'F':
      return "Kalendarz - firma: " + rows::trimmed(globals::text("line_adr1")) + " " +
             rows::trimmed(globals::text("line_adr2")) + " " + rows::trimmed(globals::text("line_adr3"));
    case 'P': {
      if (!openTable(family::kEmployeeAlias)) return "Kalendarz";
      tables::Table* prac = rowOf(family::kEmployeeAlias, 1, keys::code6(code));
      auto f = [&](const char* n) { return prac ? trimmedField(*prac, n) : std::string(); };
      return "Kalendarz - pracownik: (" + codeText + ")  " + f("IMIE") + " " + f("NAZWISKO") + "  -  " +
             f("STANOWISKO");
    }
    case 'D': {
      tables::Table* dz = rowOf(family::kDepartmentAlias, 3, keys::code6(code));
      auto f = [&](const char* n) { return dz ? trimmedField(*dz, n) : std::string(); };
      return pl("Kalendarz - dział: (") + codeText + ")  (" + f("KOD") + ") " + f("NAZWA_1") + "  -  " + f("NAZWA_2");
    }
    default:
      return "Kalendarz";
  }
}

// The open tasks of `employee` due on `day` (CRM order 8), by record number.
std::vector<uint32_t> openTasksOf(int64_t employee, const Date& day) {
  std::vector<uint32_t> out;
  tables::Table* crm = rowOf(family::kTaskAlias, 8, keys::code6(employee) + keys::date(day));
  // The rows of one employee and day lie together in this order, so the walk ends at the first row
  // that differs in either.
  while (crm && !crm->eof() && rows::integer(*crm, "PRACOWNIK") == employee && rows::date(*crm, "TERMIN") == day) {
    const std::string status = trimmedField(*crm, "STATUS");
    if ((status == "NEW" || status == "AKT") && rows::dateTime(*crm, "TIME_DEL").isEmpty())
      out.push_back(crm->recno());
    if (!crm->skip(1)) break;
  }
  return out;
}

}  // namespace

// ---- ShapeKal ---------------------------------------------------------------

ShapeKal::ShapeKal(const QRectF& rect, bool rounded, const QColor& fill, const Date& day, WorkCalendar* owner)
    : day_(day), comment_(QString::fromLatin1(day.toText())), rounded_(rounded), owner_(owner) {
  QPainterPath path;
  if (rounded)
    path.addRoundedRect(rect, 6, 6);
  else
    path.addRect(rect);
  setPath(path);
  setBrush(fill);
  setPen(Qt::NoPen);
  // Other buttons are not accepted, so presses of them are not delivered to this item.
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

QColor ShapeKal::fill() const { return brush().color(); }

// tip_ keeps the CR-separated original; Qt gets a converted copy with LF as the line break.
void ShapeKal::setTip(std::string tip) {
  tip_ = std::move(tip);
  QString shown = cp1250::toQString(tip_);
  shown.replace(u'\r', u'\n');
  setToolTip(shown.trimmed());
}

void ShapeKal::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  event->accept();
  if (!owner_) return;
  // The day and a guarded pointer are copied because the queued call runs later and must not touch
  // this item, which may be gone by then. The QPointer is tested again at that time.
  const Date d = day_;
  QPointer<WorkCalendar> owner = owner_;
  // Acted on after the event, so that a window opened by it does not run
  // inside the scene's mouse handling.
  if (event->button() == Qt::LeftButton)
    QMetaObject::invokeMethod(owner, [owner, d] { if (owner) owner->dayClick(d); }, Qt::QueuedConnection);
  else if (event->button() == Qt::RightButton)
    QMetaObject::invokeMethod(owner, [owner, d] { if (owner) owner->dayRightClick(d); }, Qt::QueuedConnection);
}

// Qt sends an ordinary press before the double click, so dayClick() for the same day has already
// been queued when this runs.
void ShapeKal::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  event->accept();
  if (!owner_ || event->button() != Qt::LeftButton) return;
  const Date d = day_;
  QPointer<WorkCalendar> owner = owner_;
  QMetaObject::invokeMethod(owner, [owner, d] { if (owner) owner->dayDoubleClick(d); }, Qt::QueuedConnection);
}

// ---- the window -------------------------------------------------------------------

WorkCalendar::WorkCalendar(const Date& start, int days, std::string_view type, int64_t code, std::string_view mode,
                           QWidget* parent)
    : QDialog(parent),
      type_(type.empty() || type[0] == ' ' ? "F" : std::string(type.substr(0, 1))),
      code_(code),
      pick_(mode == "D"),
      host_(rows::trimmed(globals::text("glob_sys"))) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(q("Kalendarz"));
  const std::optional<int> from = minutesOf(globals::text("grf_od")), to = minutesOf(globals::text("grf_do"));
  // True when both times can be read and the first is earlier. fill_kto() returns early without
  // it, which keeps one_kwa() and dod_time() from dividing by an empty span.
  window_ = from && to && *from < *to;
  if (window_) windowFrom_ = *from, windowTo_ = *to;

  auto* box = new QVBoxLayout(this);
  scene_ = new QGraphicsScene(this);
  view_ = new QGraphicsView(scene_, this);
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->addWidget(view_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(q("prawy klawisz - definicja czasu pracy"), this));
  bottom->addStretch();
  auto* cancel = new QPushButton(q("Rezygnacja"), this);
  cancel->setAutoDefault(false);
  bottom->addWidget(cancel);
  box->addLayout(bottom);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Held while the sheets are built, because drawDay() selects the day table's area on its way.
  siblings::KeepSelectedArea keep;
  // type_ holds exactly one character, "F" when none or a blank was passed, so reading its first
  // is valid.
  setWindowTitle(cp1250::toQString(calendarCaption(type_[0], code_)));
  buildSheets(start, days);
  view_->setMinimumWidth(int(kLeft * 2 + kCellW * 7 + 60));
  resize(int(kLeft * 2 + kCellW * 7 + 110), 620);
}

// Draws the month, the year and the weekday names, and returns the height at which the first week
// starts.
double WorkCalendar::drawHeading(int year, int month, double top) {
  const QString name = cp1250::toQString(amounts::mies(month));
  headings_.push_back(name + " " + QString::number(year));
  label(scene_, name, kLeft, top, 14, true);
  auto* y = label(scene_, QString::number(year), 0, top, 14, true);
  // The year is created at 0 and moved afterwards, since its width is known only once the font is
  // set; its right edge then meets that of the seventh column.
  y->setX(kLeft + kCellW * 7 - y->boundingRect().width());
  int col = 0;
  for (const char* d : {"poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota", "niedziela"})
    label(scene_, q(d), kLeft + kCellW * col++ + 4, top + 24, 9);
  return top + kHeadH;
}

// Stacks the months from top to bottom, drawing each one whole from its first to its last day. top
// carries the free height from month to month and ends as the height of the scene.
void WorkCalendar::buildSheets(const Date& start, int days) {
  double top = 8;
  for (const auto& [year, month] : monthsShown(start, days)) {
    top = drawHeading(year, month, top);
    double rowTop = top;
    const int count = amounts::dni_mies(year, month);
    for (int d = 1; d <= count; ++d) {
      const Date day = *Date::fromYmd(year, month, d);
      const int column = day.dayOfWeek();
      // The 6 pixels taken off leave a gap for the shadow. Column 3 starts at 10 + 240 + 2 = 252,
      // and each cell is 114 wide and 58 high.
      const QRectF rect(kLeft + kCellW * (column - 1) + 2, rowTop + 2, kCellW - 6, kCellH - 6);
      DayDrawing& out = drawn_[day];
      out.column = column;
      out.weekNumber = weekOfYear(day);
      drawDay(day, rect, out);
      // One test for both cases: a month whose last day falls in column 7 gets one week number and
      // one step down, not two.
      if (column == 7 || d == count) {
        label(scene_, QString::number(out.weekNumber), kLeft + kCellW * 7 + 6, rowTop + kCellH / 2 - 8, 9);
        rowTop += kCellH;
      }
    }
    top = rowTop + kMonthGap;
  }
  scene_->setSceneRect(0, 0, kLeft * 2 + kCellW * 7 + 40, top);
}

// Builds a cell in layers: shadow, cell, bars, then texts. The order of the lookups matters as
// well, for a later one overrides the colour and small text of an earlier one: leave wins over a
// holiday or a free day.
void WorkCalendar::drawDay(const Date& day, const QRectF& rect, DayDrawing& out) {
  // Added before the cell, because items of equal height are stacked in the order they enter the
  // scene.
  auto* shadow = scene_->addRect(rect.translated(3, 3), Qt::NoPen, QBrush(QColor(160, 160, 160)));
  shadow->setAcceptedMouseButtons(Qt::NoButton);
  out.cell = new ShapeKal(rect, false, QColor(240, 240, 240), day, this);
  scene_->addItem(out.cell);

  // The month record of the day is made when missing, as the family does.
  (void)siblings::dod_kal_m(day.year(), day.month(), type_, code_);
  const char letter = type_[0];
  // Runs after dod_kal_m() because it reads the month record which that call provides.
  if (letter == 'M' || letter == 'P') fill_kto(day, rect, out);

  std::string small;
  if (tables::Table* dayTable = openTable(family::kDayAlias)) {
    // lockRowOrTell() is given no table, so the day table's area has to be selected for it.
    tables::workAreas().select(tables::workAreas().areaOf(family::kDayAlias));
    // A month record without a type belongs to nobody.
    const std::string untyped = keys::dayMonth(day.year(), day.month(), ' ', 0).substr(0, 7);
    // Each pass seeks from the start again, as there may be several such records. A refused lock
    // or a failed deletion ends the loop, which would otherwise find the same record again and
    // never finish.
    while (dayTable->setOrder(1) && dayTable->seekKey(untyped) && dayTable->found()) {
      if (!siblings::lockRowOrTell()) break;
      const bool gone = dayTable->deleteRow().isOk();
      dayTable->unlockRecord(dayTable->recno());
      if (!gone) break;
    }
    if (tables::Table* t = rowOf(family::kDayAlias, 1, keys::dayMonth(day.year(), day.month(), letter, code_))) {
      // The month record has three fields for each day, numbered with two digits: day 5 reads
      // D_05, OD_05 and DO_05.
      const std::string n = two(day.day());
      const std::string kind = rows::text(*t, "D_" + n);
      if (kind == "S") {
        small = pl("święto");
        out.cell->setBrush(QColor(255, 0, 0));
      } else if (kind == "W") {
        small = pl("dzień wolny");
        out.cell->setBrush(QColor(200, 200, 200));
      } else {
        // A day neither "S" nor "W" shows its hours and keeps the cell's light grey.
        small = rows::text(*t, "OD_" + n) + " - " + rows::text(*t, "DO_" + n);
      }
    }
  }
  // Leave is looked up for employee calendars alone, and not under these four hosts.
  if (letter == 'P' && host_ != "WTX" && host_ != "VHX" && host_ != "WKX" && host_ != "HRX") {
    tables::Table* dwl = rowOf(family::kLeaveAlias, 4, keys::code6(code_));
    while (dwl && !dwl->eof() && rows::integer(*dwl, "PRACOWNIK") == code_) {
      // Both ends count as leave. The first record covering the day decides the text, and the
      // search stops there.
      if (rows::date(*dwl, "DATA_OD") <= day && day <= rows::date(*dwl, "DATA_DO")) {
        out.cell->setBrush(QColor(192, 192, 192));
        small = leaveText(int(rows::integer(*dwl, "RODZAJ")));
        break;
      }
      if (!dwl->skip(1)) break;
    }
  }
  // Drawn only now, when the month record and the leave table have both had their say on the text.
  out.smallText = label(scene_, cp1250::toQString(small), rect.left() + 3, rect.top() + 2, 8);
  auto* number = label(scene_, QString::number(day.day()), 0, rect.top() + 1, 16, true);
  number->setX(rect.right() - number->boundingRect().width() - 3);
}

// Draws the working-time bar of a day and then its entries: attendance for WTX, CRM tasks for VHX
// and WKX, schedule rows for the other hosts except HRX and WHX when the calendar is an
// employee's. Without a valid window of hours there is no scale to draw on, so nothing is added.
void WorkCalendar::fill_kto(const Date& day, const QRectF& rect, DayDrawing& out) {
  if (host_ == "WHX" || !window_) return;
  std::string kind, from, to;
  if (tables::Table* t =
          rowOf(family::kDayAlias, 1, keys::dayMonth(day.year(), day.month(), type_[0], code_))) {
    const std::string n = two(day.day());
    kind = rows::text(*t, "D_" + n), from = rows::text(*t, "OD_" + n), to = rows::text(*t, "DO_" + n);
  }
  std::optional<int> start = minutesOf(from), end = minutesOf(to);
  if (type_ == "P" && host_ != "WTX" && host_ != "HRX") {
    // For these calendars the day sheet replaces the month record's hours, so those are dropped
    // first. A sheet at 07:00 with CZAS 480 gives 420 to 900; without a sheet both stay 0.
    start = 0, end = 0;
    if (tables::Table* g = rowOf(family::kDaySheetAlias, 1, keys::code6(code_) + keys::date(day))) {
      if (std::optional<int> s = minutesOf(rows::text(*g, "GODZINA"))) {
        start = *s;
        end = *s + int(rows::integer(*g, "CZAS"));
      }
    }
  }
  // Just "R" counts as a working day; other kinds get neither the working bar nor, below, the hour
  // ticks.
  const bool working = kind == "R";
  if (working && start && end) out.workingBar = one_kwa(rect, day, *start, *end, true, QColor(255, 255, 0), false);

  // An entry wholly outside the visible hours yields no item, so out.bars holds no null pointers.
  auto bar = [&](int s, int e, const QColor& colour, bool rounded, std::string tip) {
    if (ShapeKal* b = one_kwa(rect, day, s, e, false, colour, rounded)) {
      b->setTip(std::move(tip));
      out.bars.push_back(b);
    }
  };
  const std::string date = keys::date(day);
  if (host_ == "WTX") {
    // The key parts follow the table's order: date, then employee, here and for the schedule, but
    // employee, then date, for the tasks below.
    tables::Table* rejo = rowOf(family::kAttendanceEntriesAlias, 2, date + keys::code6(code_));
    while (rejo && !rejo->eof() && rows::date(*rejo, "DATA") == day && rows::integer(*rejo, "PRACOWNIK") == code_) {
      const DateTime in = rows::dateTime(*rejo, "TIME_IN"), outAt = rows::dateTime(*rejo, "TIME_OUT");
      // A pair lacking either time has no length yet and gets no bar.
      if (!in.isEmpty() && !outAt.isEmpty()) {
        // Cuts a shift that crosses midnight to this day. In at 22:00 and out at 06:00 the next
        // day becomes 1320 to 1440; an entry from the day before starts at 0.
        const int s = in.date() < day ? 0 : int(in.secondsOfDay() / 60);
        const int e = outAt.date() > day ? 1440 : int(outAt.secondsOfDay() / 60);
        const std::vector<std::string> lines{date, hhmm(s) + " - " + hhmm(e), "Pracownik: " + employeeNames(code_)};
        bar(s, e, kWheat, false, joined(lines));
      }
      if (!rejo->skip(1)) break;
    }
    if (working) out.ticks = dod_time(rect);
  } else if (host_ == "VHX" || host_ == "WKX") {
    tables::Table* crm = rowOf(family::kTaskAlias, 8, keys::code6(code_) + date);
    while (crm && !crm->eof() && rows::date(*crm, "TERMIN") == day && rows::integer(*crm, "PRACOWNIK") == code_) {
      const std::optional<int> s = minutesOf(rows::text(*crm, "TERMIN_G"));
      // The status is not tested here, unlike in openTasksOf(), so closed tasks get a bar as well.
      // Deleted ones and those without a readable time do not.
      if (rows::dateTime(*crm, "TIME_DEL").isEmpty() && s) {
        const int minutes = int(rows::integer(*crm, "CZAS"));
        std::string customer;
        // VHX shows the customer as surname and first name, WKX as the two parts of a company
        // name. With no such customer the line stays empty.
        if (tables::Table* odb = rowOf(family::kCustomerAlias, 1, keys::code6(rows::integer(*crm, "KONTRAHENT"))))
          customer = host_ == "VHX" ? trimmedField(*odb, "NAZWISKO") + " " + trimmedField(*odb, "IMIE")
                                    : trimmedField(*odb, "NAZWA_1") + " " + trimmedField(*odb, "NAZWA_2");
        std::vector<std::string> lines{date,
                                       rows::text(*crm, "TERMIN_G") + "   Planowany czas: " + std::to_string(minutes) +
                                           " min  tj.do: " + hhmm(*s + minutes),
                                       customer,
                                       "",
                                       trimmedField(*crm, "TRESC"),
                                       "---",
                                       trimmedField(*crm, "KOMENTARZ"),
                                       "Pracownik: " + employeeNames(rows::integer(*crm, "PRACOWNIK"))};
        addStamps(lines, *crm, "TIME_AKT", "USER_AKT");
        bar(*s, *s + minutes, kWheat, false, joined(lines));
      }
      if (!crm->skip(1)) break;
    }
  } else if (host_ != "HRX" && type_ == "P") {
    tables::Table* sch = rowOf(family::kScheduleAlias, 2, date + keys::code6(code_));
    while (sch && !sch->eof() && rows::date(*sch, "DATA") == day && rows::integer(*sch, "PRACOWNIK") == code_) {
      const std::optional<int> s = minutesOf(rows::text(*sch, "GODZINA"));
      // A set TIME_SKS leaves the entry out, as does a start time that cannot be read.
      if (rows::dateTime(*sch, "TIME_SKS").isEmpty() && s) {
        const int minutes = int(rows::integer(*sch, "CZAS"));
        std::string client;
        {
          tables::Table* kli = rowOf(family::kClientAlias, 1, keys::code6(rows::integer(*sch, "KLIENT")));
          auto f = [&](const char* n) { return kli ? trimmedField(*kli, n) : std::string(); };
          client = f("NAZWISKO") + " " + f("IMIE") + "  (" + trimmedField(*sch, "KLN_OPIS") + ") " + f("TELEFON") +
                   "; " + f("KOMORKA");
        }
        std::vector<std::string> lines{date,
                                       rows::text(*sch, "GODZINA") + "   " + trimmedField(*sch, "OZNACZENIE") +
                                           "   Planowany czas: " + std::to_string(minutes) + " min  tj.do: " +
                                           hhmm(*s + minutes),
                                       client,
                                       "",
                                       trimmedField(*sch, "OPIS"),
                                       "---",
                                       trimmedField(*sch, "UWAGI"),
                                       "Pracownik: " + employeeNames(rows::integer(*sch, "PRACOWNIK"))};
        addStamps(lines, *sch, "TIME_POT", "USER_POT");
        // Either an order number or an order time is enough to count as linked; such entries are
        // drawn with rounded corners.
        const bool linked = rows::integer(*sch, "ZLECENIE") != 0 || !rows::dateTime(*sch, "ZLEC_TIME").isEmpty();
        bar(*s, *s + minutes, entryColour(rows::text(*sch, "TYP")), linked, joined(lines));
      }
      if (!sch->skip(1)) break;
    }
    if (working) out.ticks = dod_time(rect);
  }
}

// Maps minutes of the day to a bar inside the cell, after cutting them to the visible hours; null
// when nothing is left. With a window from 06:00 to 18:00, 114 pixels cover 720 minutes, so an
// entry from 08:00 to 10:00 starts 19 pixels in and is 19 wide.
ShapeKal* WorkCalendar::one_kwa(const QRectF& rect, const Date& day, int start, int end, bool working,
                                const QColor& colour, bool rounded) {
  const std::optional<std::pair<int, int>> part = clip(start, end, windowFrom_, windowTo_);
  if (!part) return nullptr;
  const double perMinute = rect.width() / double(windowTo_ - windowFrom_);
  const double left = rect.left() + std::round((part->first - windowFrom_) * perMinute);
  const double width = std::round((part->second - part->first) * perMinute);
  // In a cell 58 high the working bar covers 20 to 56 and an entry 26 to 52, so the working time
  // stays visible above and below the entries lying on it.
  const QRectF place = working ? QRectF(left, rect.top() + 20, width, rect.height() - 22)
                               : QRectF(left, rect.top() + 26, width, rect.height() - 32);
  auto* item = new ShapeKal(place, rounded, colour, day, this);
  item->setZValue(working ? 1 : 2);
  if (!working) item->setPen(QPen(Qt::black, 0));
  scene_->addItem(item);
  return item;
}

// Marks the full hours along the bottom of the cell and returns how many were drawn. It divides by
// the window's length, so it may be called only when window_ is set.
int WorkCalendar::dod_time(const QRectF& rect) {
  const double perMinute = rect.width() / double(windowTo_ - windowFrom_);
  int count = 0;
  // Starts at the first full hour after the window opens: both 07:00 and 07:30 begin with 08:00.
  // The closing hour is included, so 07:00 to 18:00 gives 11 ticks.
  for (int h = windowFrom_ / 60 + 1; h * 60 <= windowTo_; ++h) {
    const bool big = h == 12 || h == 15 || h == 18;
    const double w = big ? 2 : 1, ht = big ? 8 : 4;
    const double x = rect.left() + std::round((h * 60 - windowFrom_) * perMinute);
    auto* tick = scene_->addRect(QRectF(x, rect.bottom() - ht, w, ht), Qt::NoPen, QBrush(Qt::black));
    tick->setAcceptedMouseButtons(Qt::NoButton);
    tick->setZValue(3);
    ++count;
  }
  return count;
}

// Stores the day before branching, so the caller finds it in glob_data in either mode. In pick
// mode the click also closes the calendar; otherwise it leads to the day's tasks.
void WorkCalendar::dayClick(const Date& day) {
  if (host_ == "HRX") return;
  globals::setDate("glob_data", day);
  if (pick_) {
    accept();
    return;
  }
  openTasks(day);
}

void WorkCalendar::openTasks(const Date& day) {
  siblings::KeepSelectedArea keep;
  // The employee comes from has_prac, not from the calendar's own code, so the tasks need not
  // belong to the person whose calendar is shown.
  const std::vector<uint32_t> tasks = openTasksOf(globals::integer("has_prac"), day);
  // No task gives record number 0, for which the closing window opens empty. A single task is
  // opened directly, and just two or more lead to the list.
  uint32_t chosen = tasks.empty() ? 0 : tasks.front();
  if (tasks.size() > 1) {
    QDialog list(this);
    list.setWindowTitle(cp1250::toQString("Zadania z dnia " + keys::date(day)));
    auto* box = new QVBoxLayout(&list);
    auto* items = new QListWidget(&list);
    tables::Table* crm = openTable(family::kTaskAlias);
    // A row that cannot be reached still gets an item, with an empty line. The record number
    // travels in the item's data, so the choice does not depend on the text.
    for (uint32_t r : tasks) {
      std::string line;
      if (crm && crm->goTo(r))
        line = rows::text(*crm, "TERMIN_G") + "  " + trimmedField(*crm, "KTR_OPIS") + "  " + trimmedField(*crm, "TRESC");
      auto* item = new QListWidgetItem(cp1250::toQString(line), items);
      item->setData(Qt::UserRole, r);
    }
    items->setCurrentRow(0);
    box->addWidget(items);
    // The list has no OK button; activating an item, by Enter or the mouse, accepts it.
    connect(items, &QListWidget::itemActivated, &list, &QDialog::accept);
    // Cancelling returns here, before the window already open for another task is closed.
    if (list.exec() != QDialog::Accepted || !items->currentItem()) return;
    chosen = items->currentItem()->data(Qt::UserRole).toUInt();
  }
  // Closes the previous window before the new one takes its place. If the user has already closed
  // it, the QPointer has turned null and the step is skipped.
  if (QPointer<TaskClosingWindow>& open = crs_obj()) open->close();
  crs_obj() = crm_old(chosen);
}

// The calendar closes after the day graph whatever that call returned, and ends as rejected.
void WorkCalendar::dayRightClick(const Date& day) {
  (void)graf_dnia(day, type_, code_);
  reject();
}

// glob_data is set before the host's field is called, so the handler can already read the new day
// there.
void WorkCalendar::dayDoubleClick(const Date& day) {
  globals::setDate("glob_data", day);
  if (hostDateField()) hostDateField()(day);
  accept();
}

// Returns nothing: exec() blocks until the window ends, and the chosen day is left in glob_data.
void kalend(const Date& dt, int ild, std::string_view tp, int64_t kto, std::string_view tz) {
  WorkCalendar calendar(dt, ild, tp, kto, tz, QApplication::activeWindow());
  calendar.exec();
}

void setHostDateField(std::function<void(const Date&)> field) { hostDateField() = std::move(field); }

// Returned by reference so that openTasks() can store the new window in it. The pointer does not
// own the window and turns null when it is destroyed.
QPointer<TaskClosingWindow>& crs_obj() {
  static QPointer<TaskClosingWindow> window;
  return window;
}

}  // namespace till::calendar
