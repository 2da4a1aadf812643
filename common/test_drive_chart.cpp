/*
 * Draws one day's test drives as bars on a time scale, one row for each vehicle slot, and returns
 * the vehicle the user picks. The constructor builds the empty rows once and ends with fill(),
 * which reads the slots from the shared variables, removes the old bars and has drawBars() turn
 * the schedule rows into new ones. Window activation calls fill() again, so the bars follow
 * changes made elsewhere. A "?" button stores the vehicle number and accepts the dialog, and
 * poj_graf() passes that number on after the modal loop ends. Clicks on a bar go to one handler
 * shared by all charts.
 */
#include "common/test_drive_chart.h"

#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/calendar_rows.h"
#include "common/calendar_text.h"
#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/table_fields.h"

namespace till::calendar {

namespace {

namespace rows = siblings::rows;
namespace keys = siblings::keys;

// Minutes after midnight, like the times in this file. The 960 minutes between them share 720
// pixels, so kScale is 0.75 pixel a minute and an hour takes 45 pixels.
constexpr int kStart = 6 * 60, kEnd = 22 * 60;
constexpr double kBandHeight = 22, kMargin = 3;
constexpr double kScale = TestDriveChart::kBandWidth / double(kEnd - kStart);

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
std::string trimmedField(const tables::Table& t, std::string_view field) { return rows::trimmed(rows::text(t, field)); }

// One handler for the whole program, kept in a function-local static so that it exists on first
// use, whatever the start-up order.
std::function<void(const std::string&)>& orderBarHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

// Minutes as hours with one decimal, halves rounded up: 90 -> "1.5".
std::string hoursOf(int minutes) {
  // Adding 30, half the divisor, rounds the tenths: 45 minutes give (450 + 30) / 60 = 8, so "0.8".
  // Negative minutes count as 0 and give "0.0".
  const int tenths = (std::max(minutes, 0) * 10 + 30) / 60;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// A text longer than the width is returned whole, not cut.
std::string rightAligned(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The moment drawBars() compares deletion stamps with; empty when the variable is missing or holds
// something other than a date with time.
DateTime deletionMoment() {
  const MemVar* v = globals::store().find("glob_del");
  return v && v->value.type() == ValueType::DateTime ? v->value.asDateTime() : DateTime();
}

// Colours a bar by the status of the CRM task its visit key leads to (order 9). Wheat stands for
// no visit or no such task; the last grey is for a status other than the three tested.
QColor visitColour(std::string_view visit) {
  const QColor wheat(245, 222, 179);
  if (rows::trimmed(visit).empty()) return wheat;
  tables::Table* crm = rowOf(family::kTaskAlias, 9, std::string(visit));
  if (crm == nullptr) return wheat;
  const std::string status = trimmedField(*crm, "STATUS");
  if (status == "NEW") return QColor(0, 255, 0);
  if (status == "OLD") return QColor(240, 240, 240);
  if (status == "AKT") return QColor(255, 128, 0);
  return QColor(200, 200, 200);
}

}  // namespace

OrderBar::OrderBar(const QRectF& rect, std::string comment, std::string tag)
    : QGraphicsRectItem(rect), comment_(std::move(comment)), tag_(std::move(tag)) {}

// The handler is tested first because calling an empty std::function throws.
void OrderBar::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  event->accept();
  if (orderBarHandler()) orderBarHandler()(tag_);
}

void setOrderBarHandler(std::function<void(const std::string&)> handler) { orderBarHandler() = std::move(handler); }

TestDriveChart::TestDriveChart(const Date& day, QWidget* parent) : QDialog(parent), day_(day) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(q("Pojazdy przewidziane w grafiku jazd testowych"));
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel(QString::fromLatin1(day.toText()), this));
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(1);
  // The scale over the first band.
  auto* scale = new QWidget(this);
  scale->setFixedSize(int(kBandWidth), 16);
  for (const auto& [text, hour] : {std::pair{"6:00", 6}, std::pair{"12:00", 12}, std::pair{"16:00", 16},
                                    std::pair{"19:00", 19}}) {
    auto* l = new QLabel(q(text), scale);
    // Places a label by the same scale as the bars: 12:00 gives (720 - 360) * 0.75 = 270. The
    // upper limit leaves 34 pixels for the text at the right end.
    l->move(std::min(int((hour * 60 - kStart) * kScale), int(kBandWidth) - 34), 0);
  }
  grid->addWidget(scale, 0, 3);
  // Slots count from 1 and rows_ from 0. The slot count must not exceed the 22 elements of rows_.
  for (int n = 1; n <= family::kTestDriveSlots; ++n) {
    Row& row = rows_[size_t(n - 1)];
    grid->addWidget(new QLabel(QString::number(n) + ".", this), n, 0);
    row.number = new QLineEdit(this);
    row.number->setReadOnly(true);
    row.number->setFixedWidth(60);
    row.description = new QLineEdit(this);
    row.description->setReadOnly(true);
    row.description->setFixedWidth(200);
    row.scene = new QGraphicsScene(0, 0, kBandWidth, kBandHeight, this);
    row.view = new QGraphicsView(row.scene, this);
    row.view->setFixedSize(int(kBandWidth) + 2, int(kBandHeight) + 2);
    row.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row.view->setFrameShape(QFrame::NoFrame);
    row.pick = new QPushButton("?", this);
    // Push buttons in a QDialog are auto-default, so without this Enter could pick a vehicle.
    row.pick->setAutoDefault(false);
    row.pick->setFixedWidth(28);
    grid->addWidget(row.number, n, 1);
    grid->addWidget(row.description, n, 2);
    grid->addWidget(row.view, n, 3);
    grid->addWidget(row.pick, n, 4);
    // The slot variable is read again at the click, so the number returned is the slot's current
    // one, even if it changed since the row was drawn.
    connect(row.pick, &QPushButton::clicked, this, [this, n] {
      picked_ = globals::integer("grf_nrp" + std::to_string(n));
      accept();
    });
  }
  box->addLayout(grid);
  auto* cancel = new QPushButton(q("Rezygnacja"), this);
  cancel->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cancel);
  box->addLayout(bottom);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because fill() uses the widgets and scenes of the rows created above.
  fill();
}

// Refills before the dialog's own handling, which still gets the event.
bool TestDriveChart::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) fill();
  return QDialog::event(e);
}

void TestDriveChart::fill() {
  siblings::KeepSelectedArea keep;
  for (int n = 1; n <= family::kTestDriveSlots; ++n) {
    Row& row = rows_[size_t(n - 1)];
    // Deleting a graphics item also takes it out of its scene. The list is emptied right after, so
    // no pointer to a deleted bar remains; ticks are not in the list and stay.
    for (DriveBar& b : row.bars) {
      delete b.upper;
      delete b.lower;
    }
    row.bars.clear();
    const int64_t vehicle = globals::integer("grf_nrp" + std::to_string(n));
    // 0 marks a slot without a vehicle. Its old bars are already gone, and its button is disabled
    // so that the empty slot cannot be picked.
    if (vehicle == 0) {
      row.number->setVisible(false);
      row.description->clear();
      row.scene->setBackgroundBrush(QColor(240, 240, 240));
      row.pick->setEnabled(false);
      continue;
    }
    row.number->setVisible(true);
    row.number->setText(QString::number(vehicle));
    row.scene->setBackgroundBrush(Qt::white);
    row.pick->setEnabled(true);
    std::string text;
    if (tables::Table* pj = rowOf(family::kVehicleAlias, 1, keys::code6(vehicle)))
      text = trimmedField(*pj, "MODEL") + " " + trimmedField(*pj, "WERSJA");
    row.description->setText(cp1250::toQString(text));
    // The ticks go once into the first row found with a vehicle; later refills leave them in
    // place.
    if (!ticksDrawn_) drawTicks(row);
    drawBars(row, n, vehicle);
  }
}

void TestDriveChart::drawTicks(Row& row) {
  ticksDrawn_ = true;
  for (int h = 7; h <= 21; ++h) {
    const bool big = h == 12 || h == 16;
    const double w = big ? 3 : 1, ht = big ? 5 : 4;
    // Centred on the hour: the 12:00 tick is 3 wide and starts at 270 - 1.5 = 268.5. Height 3 in
    // the stacking order puts it above both bars.
    auto* tick = row.scene->addRect(QRectF((h * 60 - kStart) * kScale - w / 2, 0, w, ht), Qt::NoPen, QBrush(Qt::black));
    tick->setZValue(3);
    ++ticks_;
  }
}

// Walks the schedule rows of one slot and day, and for each builds the tooltip, the tag for the
// handler and the pair of bars. Lookups in the other tables go through rowOf() and leave the walk
// over the schedule to its own skip().
void TestDriveChart::drawBars(Row& row, int slot, int64_t vehicle) {
  const std::string host = rows::trimmed(globals::text("glob_sys"));
  const DateTime deletedAfter = deletionMoment();
  tables::Table* sch = rowOf(family::kScheduleAlias, 3, keys::code6(slot) + keys::date(day_));
  // PRACOWNIK is compared with the slot number here. The rows of one slot and day lie together in
  // order 3, so the first row that differs ends the walk.
  for (; sch && !sch->eof() && rows::integer(*sch, "PRACOWNIK") == slot && rows::date(*sch, "DATA") == day_;
       (void)sch->skip(1)) {
    const DateTime deleted = rows::dateTime(*sch, "TIME_SKS");
    // A deleted entry is left out when its deletion is later than the moment in glob_del; one
    // deleted at or before that moment is still drawn.
    if (!deleted.isEmpty() && deleted > deletedAfter) continue;
    const std::optional<int> at = minutesOf(rows::text(*sch, "GODZINA"));
    if (!at) continue;
    const int minutes = int(rows::integer(*sch, "CZAS"));
    // Cuts the entry to the chart's hours. One at 05:30 for 90 minutes runs from 330 to 420, is
    // cut to 360..420 and drawn at 0, 45 pixels wide. The least length of 5 minutes gives 3.75,
    // rounded to 4 pixels, so a very short entry can still be seen and clicked.
    const int start = std::max(*at, kStart), end = std::min(*at + minutes, kEnd);
    const int length = std::max(end - start, 5);
    const double left = std::round((start - kStart) * kScale);
    const double width = std::round(length * kScale);
    const QRectF place(left, kMargin, width, kBandHeight - 2 * kMargin);

    std::vector<std::string> lines;
    if (host == "VHX")
      if (tables::Table* pj = rowOf(family::kVehicleAlias, 1, keys::code6(vehicle)))
        lines.push_back(trimmedField(*pj, "MARKA") + " " + trimmedField(*pj, "MODEL") + " " + trimmedField(*pj, "WERSJA"));
    const uint32_t recno = sch->recno();
    const std::string godzina = rows::text(*sch, "GODZINA"), label = trimmedField(*sch, "OZNACZENIE");
    lines.push_back("");
    // Uses the recorded start and duration, not the clipped ones, so the text tells the real end
    // even when the bar is cut.
    lines.push_back(godzina + "   " + label + "   Planowany czas: " + hoursOf(minutes) + " godz.  tj.do: " +
                    hhmm(*at + minutes));
    lines.push_back(trimmedField(*sch, "OPIS"));
    lines.push_back("---");
    lines.push_back(trimmedField(*sch, "UWAGI"));
    if (host == "WKX") lines.push_back("Termin wydania: niezdefiniowany");
    const int64_t client = rows::integer(*sch, "KLIENT");
    if (host == "VHX" && client != 0) {
      tables::Table* odb = rowOf(family::kCustomerAlias, 1, keys::code6(client));
      lines.push_back("Klient: " + (odb ? trimmedField(*odb, "NAZWISKO") + " " + trimmedField(*odb, "IMIE") : " "));
    }
    lines.push_back(std::string(30, '~'));
    lines.push_back("Zarejestrowano: " + userStamp(rows::dateTime(*sch, "TIME_REJ"), rows::text(*sch, "USER_REJ")));
    if (DateTime t = rows::dateTime(*sch, "TIME_POT"); !t.isEmpty())
      lines.push_back("Potwierdzono: " + userStamp(t, rows::text(*sch, "USER_POT")));
    if (DateTime t = rows::dateTime(*sch, "TIME_UPD"); !t.isEmpty())
      lines.push_back("Korygowano: " + userStamp(t, rows::text(*sch, "USER_UPD")));
    std::string tip;
    for (size_t i = 0; i < lines.size(); ++i) tip += (i ? "\r" : "") + lines[i];
    // Qt breaks tooltip lines at LF, so just the shown copy is converted; bar.tip keeps the CRs.
    QString shown = cp1250::toQString(tip);
    shown.replace(u'\r', u'\n');

    const std::string date = keys::date(day_);
    // The handler receives nothing but this string, so the order and widths of its parts matter.
    // The record number is padded to 7 places, 42 becoming five blanks and "42", and the position
    // to 10.
    const std::string tag = rightAligned(std::to_string(recno), 7) + date +
                            rightAligned(std::to_string(int64_t(left) + 16), 10) + date + " " + label + " " + godzina +
                            "  ok." + hoursOf(minutes) + " h   (" + std::to_string(client) + ") " +
                            trimmedField(*sch, "KLN_OPIS");
    DriveBar bar;
    bar.from = start, bar.to = start + length, bar.tip = tip;
    // The lower bar fills 16 of the band's 22 pixels. The upper one is inset by 2 at top and
    // bottom, so a strip of the VIP blue or the grey stays visible above and below it.
    bar.lower = row.scene->addRect(place, Qt::NoPen,
                                   QBrush(rows::integer(*sch, "VIP") == 1 ? QColor(0, 0, 255) : QColor(128, 128, 128)));
    bar.lower->setToolTip(shown.trimmed());
    bar.upper = new OrderBar(place.adjusted(0, 2, 0, -2), trimmedField(*sch, "OPIS"), tag);
    bar.upper->setPen(QPen(Qt::black, 1));
    bar.upper->setBrush(visitColour(rows::text(*sch, "WIZYTA")));
    bar.upper->setToolTip(shown.trimmed());
    bar.upper->setZValue(2);
    // From here the scene owns the bar; row.bars keeps plain pointers, which fill() uses to delete
    // it.
    row.scene->addItem(bar.upper);
    row.bars.push_back(bar);
  }
}

// exec() blocks until the dialog ends, so the chart can live on the stack and picked() is final
// when read.
std::optional<int64_t> poj_graf(const Date& day, int64_t* nr_poj) {
  TestDriveChart chart(day, QApplication::activeWindow());
  chart.exec();
  if (chart.picked() && nr_poj) *nr_poj = *chart.picked();
  return chart.picked();
}

}  // namespace till::calendar
