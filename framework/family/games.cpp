/*
 * Draws biorhythm curves for a birth date and compares the cycles of two people, each in a modal
 * window, and adds a sample letter and a printed test page. The arithmetic sits in plain functions
 * that turn dates into shapes or percentages; the windows read their date fields, check the pair
 * and pass the results to their widgets. The table from cycles() is shared by all of this, and its
 * order also indexes the remarks, captions and bars. Each window sets its starting dates and shows
 * a first result before it connects the change signals; later a refused pair leaves the previous
 * picture standing.
 */
#include "framework/family/games.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "framework/text/amounts.h"
#include "framework/errors/error_handler.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"

namespace till::games {

namespace {

constexpr int kPoints = 50;
constexpr double kStep = 20;
// The axis lies 10 below the amplitude, so the highest dot starts at 160 - 150 = 10 and stays
// inside the frame.
constexpr double kAxisBelowTop = 160;
constexpr double kAmplitude = 150;
// The bar's width in pixels at 100 %, so one percent is 9.36 pixels.
constexpr int kFullBar = 936;

QDate toQDate(const Date& d) { return QDate::fromJulianDay(d.julian()); }
// An invalid Qt date becomes an empty Date instead of a conversion of a meaningless day number.
Date fromQDate(const QDate& d) { return d.isValid() ? Date::fromJulian(d.toJulianDay()) : Date(); }

// Both limits are themselves excluded by bioDatesAccepted, which compares strictly.
Date earliest() { return *Date::fromYmd(1410, 7, 15); }
Date latest() { return *Date::fromYmd(2099, 12, 31); }

QDateEdit* dateField() {
  auto* e = new QDateEdit;
  e->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
  e->setCalendarPopup(true);
  // Qt's own default minimum lies in 1752, which would block earlier dates that bioDatesAccepted
  // takes. The field's range is wider than the accepted one, so the check is still needed.
  e->setMinimumDate(QDate(1000, 1, 1));
  e->setMaximumDate(QDate(9999, 12, 31));
  return e;
}

void centre(QWidget* w) {
  // The size must be settled first, because the centring below is computed from the frame's
  // rectangle.
  w->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = w->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    w->move(r.topLeft());
  }
}

QPushButton* backButton(QDialog* d) {
  // Made without a parent; the button gets its owner when the caller adds it to the dialog's
  // layout.
  auto* b = new QPushButton(QStringLiteral("Powrót do pracy"));
  QObject::connect(b, &QPushButton::clicked, d, &QDialog::accept);
  return b;
}

// One sentence on what agreement in each cycle means.
const char* const kRemarks[] = {
    "Zgodność fizyczna mówi, czy macie podobną energię i chęć do wspólnego działania.",
    "Zgodność psychiczna mówi, jak dobrze rozumiecie wzajemnie swoje nastroje i uczucia.",
    "Zgodność intelektualna mówi, jak łatwo porozumiewacie się i razem rozwiązujecie problemy.",
};

}  // namespace

const std::array<Cycle, 3>& cycles() {
  // The order is a rule: kRemarks and the agreement window's captions and bars use the same index.
  // The captions are UTF-8 here and are converted where they are used.
  static const std::array<Cycle, 3> c = {{
      {'F', 23, QColor(0, 255, 0), "Cykl fizyczny"},
      {'P', 28, QColor(0, 0, 255), "Cykl psychiczny"},
      {'I', 33, QColor(255, 0, 0), "Cykl intelektualny"},
  }};
  return c;
}

double uklad(const Date& birth, const Date& day, char letter) {
  int period = 0;
  for (const Cycle& c : cycles())
    if (c.letter == letter) period = c.period;
  // An unknown letter gives 0, a point on the axis, and never reaches the remainder below with a
  // zero divisor.
  if (period == 0) return 0;
  const int64_t d = birth.daysUntil(day);
  // The sign of a negative day count is kept, which does no harm because the sine repeats: for the
  // 23-day cycle, -5 gives the same value as 18. Such counts do occur, since the chart begins 19
  // days before the chosen day.
  const int64_t p = d % period;  // truncated toward zero, as the whole part of d/T
  // The minus turns the curve over, because y grows downward on the screen. Six days into the
  // 23-day cycle gives about -149.7, so the dot sits near the top.
  return -kAmplitude * std::sin(2 * std::numbers::pi * static_cast<double>(p) / period);
}

std::vector<Shape> bioChart(const Date& birth, const Date& day, double left, double top, double width) {
  std::vector<Shape> shapes;
  const double axis = top + kAxisBelowTop;
  // Shapes are painted in list order, so the axis goes first and the dots and ticks lie over it.
  shapes.push_back({Shape::Kind::Axis, QRectF(left, axis, width, 2), Qt::black});
  for (int i = 1; i <= kPoints; ++i) {
    // Point 20 is the chosen day itself; the chart therefore runs from 19 days before it (i = 1)
    // to 30 days after it (i = 50).
    const Date d = day.addDays(i - 20);
    const double x = left + kStep * i;
    for (const Cycle& c : cycles())
      shapes.push_back({Shape::Kind::Dot, QRectF(x, axis + uklad(birth, d, c.letter), 8, 8), c.color});
    // The tall, thicker tick marks the chosen day among the short daily ones. This number must
    // change together with the offset in the addDays call above.
    if (i == 20)
      shapes.push_back({Shape::Kind::Tick, QRectF(x, axis - 30, 3, 60), Qt::black});
    else
      shapes.push_back({Shape::Kind::Tick, QRectF(x, axis - 5, 1, 10), Qt::black});
  }
  return shapes;
}

bool bioDatesAccepted(const Date& birth, const Date& day, const Date& today) {
  // The birth date may be today and may equal the chosen day, but neither date may lie on or
  // beyond the two limits. The chosen day may be in the future.
  return birth > earliest() && birth < latest() && !(birth > today) && day > earliest() && day < latest() &&
         !(day < birth);
}

std::array<Agreement, 3> agreements(const Date& first, const Date& second, const Date& today) {
  std::array<Agreement, 3> out;
  // Both ages are counted to the same day. agreementDatesAccepted keeps future births out, so the
  // remainders below are not negative.
  const int64_t a1 = first.daysUntil(today), a2 = second.daysUntil(today);
  for (size_t k = 0; k < 3; ++k) {
    const Cycle& c = cycles()[k];
    const double half = c.period / 2.0;
    double w1 = static_cast<double>(a1 % c.period), w2 = static_cast<double>(a2 % c.period);
    double distance = std::fabs(w1 - w2);
    // Positions in different halves may be closer across the cycle's end than directly. Exactly
    // half counts as the first half.
    if ((w1 > half) != (w2 > half)) {
      const double f1 = w1 > half ? c.period - w1 : w1;
      const double f2 = w2 > half ? c.period - w2 : w2;
      // The shorter way round wins. In the 23-day cycle, positions 2 and 20 are 18 apart directly
      // but 2 + 3 = 5 across the end, while 10 and 20 keep their direct 10 against 13.
      distance = std::min(f1 + f2, distance);
    }
    Agreement& a = out[k];
    // The shorter way is never longer than half a cycle, so the result stays between 0 and 100. A
    // distance of 5 in the 23-day cycle gives 100 - 5 / 11.5 * 100, about 56.5: the caption says
    // 57 % and the bar is 529 pixels wide.
    a.percent = 100 - distance / half * 100;
    char number[16];
    // Padding to three places keeps the captions' numbers equally long, from "  0" to "100".
    std::snprintf(number, sizeof number, "%3ld", std::lround(a.percent));
    a.caption = cp1250::fromUtf8(c.caption) + " - " + number + " %";
    // Taken from the unrounded percentage, so the bar can be finer than the number in its caption.
    a.barWidth = static_cast<int>(std::lround(a.percent * kFullBar / 100));
  }
  return out;
}

bool agreementDatesAccepted(const Date& first, const Date& second, const Date& today) {
  // There is no lower limit and no order between the two people; both may be born today.
  return !(first > today) && !(second > today);
}

// --- the chart window ---------------------------------------------------

class Chart : public QFrame {
 public:
  Chart() {
    setFrameShape(QFrame::Box);
    // The width is 20 * 51 + 8 = 1028, while the last dot ends at 1008. The lowest dot ends at 160
    // + 150 + 8 = 318, inside the height of 330. New chart constants need this size checked again.
    setFixedSize(static_cast<int>(kStep * (kPoints + 1) + 8), 330);
  }
  void draw(const Date& birth, const Date& day) {
    // width() is already final here because the constructor fixes the size, so the chart may be
    // drawn before the window is shown.
    shapes_ = bioChart(birth, day, 0, 0, width());  // the old shapes go
    update();
  }
  const std::vector<games::Shape>& shapes() const { return shapes_; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without an outline each shape keeps exactly the size computed for it; the one-pixel ticks
    // would otherwise grow.
    p.setPen(Qt::NoPen);
    for (const games::Shape& s : shapes_) {
      p.setBrush(s.color);
      if (s.kind == games::Shape::Kind::Dot)
        p.drawEllipse(s.rect);
      else
        p.drawRect(s.rect);
    }
  }

 private:
  std::vector<games::Shape> shapes_;
};

BioWindow::BioWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("games1"));
  setWindowTitle(QStringLiteral("Biorytmy"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* legend = new QHBoxLayout;
  for (const Cycle& c : cycles()) {
    auto* swatch = new QFrame;
    swatch->setFixedSize(16, 16);
    swatch->setAutoFillBackground(true);
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, c.color);
    swatch->setPalette(pal);
    legend->addWidget(swatch);
    legend->addWidget(new QLabel(QString::fromUtf8(c.caption)));
    legend->addSpacing(16);
  }
  legend->addStretch();
  layout->addLayout(legend);
  auto* form = new QFormLayout;
  birth_ = dateField();
  day_ = dateField();
  form->addRow(QStringLiteral("Dla osoby urodzonej:"), birth_);
  form->addRow(QStringLiteral("Na dzień:"), day_);
  layout->addLayout(form);
  chart_ = new Chart;
  layout->addWidget(chart_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(backButton(this));
  layout->addLayout(buttons);

  const Date today = Clock::today();
  birth_->setDate(toQDate(today));
  day_->setDate(toQDate(today));
  // Drawn by hand because the signals are connected below, after the dates are set.
  chart_->draw(today, today);
  connect(birth_, &QDateEdit::dateChanged, this, [this] { dateChanged(); });
  connect(day_, &QDateEdit::dateChanged, this, [this] { dateChanged(); });
}

void BioWindow::setDates(const Date& birth, const Date& day) {
  // Each setter that changes its field triggers a check, so the first may meet a mixed pair of new
  // birth date and old day. That pair may be drawn or refused; the last change always meets the
  // final pair.
  birth_->setDate(toQDate(birth));
  day_->setDate(toQDate(day));
}

Date BioWindow::birth() const { return fromQDate(birth_->date()); }
Date BioWindow::day() const { return fromQDate(day_->date()); }
const std::vector<Shape>& BioWindow::shapes() const { return chart_->shapes(); }

void BioWindow::dateChanged() {
  // A refused pair gives no message: the fields show the new dates while the chart keeps the last
  // accepted ones.
  if (bioDatesAccepted(birth(), day(), Clock::today())) chart_->draw(birth(), day());
}

// --- the agreement window -------------------------------------------------

AgreementWindow::AgreementWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("games2"));
  setWindowTitle(QStringLiteral("Powinowactwa"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  first_ = dateField();
  second_ = dateField();
  form->addRow(QStringLiteral("Osoba pierwsza:"), first_);
  form->addRow(QStringLiteral("Osoba druga:"), second_);
  layout->addLayout(form);
  for (size_t k = 0; k < 3; ++k) {
    captions_[k] = new QLabel;
    bars_[k] = new QFrame;
    bars_[k]->setFixedHeight(18);
    bars_[k]->setAutoFillBackground(true);
    QPalette pal = bars_[k]->palette();
    pal.setColor(QPalette::Window, cycles()[k].color);
    bars_[k]->setPalette(pal);
    layout->addWidget(captions_[k]);
    layout->addWidget(bars_[k], 0, Qt::AlignLeft);
    auto* remark = new QLabel(QString::fromUtf8(kRemarks[k]));
    remark->setWordWrap(true);
    layout->addWidget(remark);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(backButton(this));
  layout->addLayout(buttons);
  // Leaves room for a full bar of 936 pixels plus the layout's margins.
  setMinimumWidth(kFullBar + 40);

  const Date today = Clock::today();
  // Starting ages of 10 and 20 days give the bars something to show: the physical cycle begins at
  // 13 %, not at the 100 % of two equal dates.
  first_->setDate(toQDate(today.addDays(-10)));
  second_->setDate(toQDate(today.addDays(-20)));
  dateChanged();
  connect(first_, &QDateEdit::dateChanged, this, [this] { dateChanged(); });
  connect(second_, &QDateEdit::dateChanged, this, [this] { dateChanged(); });
}

void AgreementWindow::setDates(const Date& first, const Date& second) {
  first_->setDate(toQDate(first));
  second_->setDate(toQDate(second));
}

// `cycle` must be 0, 1 or 2, in the order of cycles().
QString AgreementWindow::caption(int cycle) const { return captions_[static_cast<size_t>(cycle)]->text(); }
int AgreementWindow::barWidth(int cycle) const { return bars_[static_cast<size_t>(cycle)]->width(); }

void AgreementWindow::dateChanged() {
  const Date first = fromQDate(first_->date()), second = fromQDate(second_->date()), today = Clock::today();
  if (!agreementDatesAccepted(first, second, today)) return;
  const std::array<Agreement, 3> a = agreements(first, second, today);
  for (size_t k = 0; k < 3; ++k) {
    captions_[k]->setText(cp1250::toQString(a[k].caption));
    bars_[k]->setFixedWidth(std::max(a[k].barWidth, 0));
    // At 0 % the bar is hidden altogether. This happens in the 28-day cycle when the two positions
    // are exactly 14 days apart.
    bars_[k]->setVisible(a[k].barWidth > 0);
  }
}

void game1() {
  BioWindow w;
  centre(&w);
  w.exec();
}

void game2() {
  AgreementWindow w;
  centre(&w);
  w.exec();
}

// --- test routines --------------------------------------------------------

void main_kasa() { framework::blokada(); }

bool writeSampleLetter(const std::filesystem::path& file) {
  const Date today = Clock::today();
  std::string text = textpl::trim(amounts::dzien(today)) + ", " + amounts::mies(today.month()) + " " +
                     std::to_string(today.day()) + ", " + std::to_string(today.year()) + "\r\n\r\n";
  text += cp1250::fromUtf8(
      "Szanowni Państwo,\r\n"
      "to jest próbny list programu.\r\n"
      "Służy wyłącznie do sprawdzenia zapisu pliku i edytora.\r\n"
      "\r\n"
      "Z poważaniem\r\n");
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
  // leaves an existing letter as it was.
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly)) return false;
  // A short write counts as a failure too, so no partial letter is committed.
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

void test() {
  const std::filesystem::path file = std::filesystem::current_path() / "letter.txt";
  // The editor is started only for a letter that was saved; on failure nothing opens and nothing
  // is said.
  if (writeSampleLetter(file)) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

print::PrintResult test2(const print::Target& target) {
  print::PrintJob job;
  job.name = "test2";
  job.setup.marginsMm = QMarginsF(15, 15, 15, 15);
  job.paint = [](QPainter& p, const print::PageInfo& info) {
    const QRectF area = info.area;
    // The position starts at the top again for each page, because the paint function runs once per
    // page. Both helpers below move it down as they draw.
    double y = area.top();
    auto line = [&](const QString& text, const QFont& font) {
      p.setFont(font);
      const double h = p.fontMetrics().height();
      p.drawText(QRectF(area.left(), y, area.width(), h), Qt::AlignLeft | Qt::AlignVCenter, text);
      y += h * 1.2;
    };
    auto dashes = [&] {
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
      // The solid pen is put back so that the dashes do not carry over to later drawing.
      p.setPen(QPen(Qt::black));
      // Four millimetres at the printer's own resolution, so the gap is the same on every device.
      y += 4 * info.dotsPerMmY;
    };
    QFont courier(QStringLiteral("Courier"), 10);
    courier.setBold(true);
    QFont arial(QStringLiteral("Arial"), 20);
    arial.setItalic(true);
    const QFont plain(QStringLiteral("Courier"), 10);
    if (info.number == 1) {
      for (int pass = 0; pass < 2; ++pass) {
        dashes();
        line(QStringLiteral("1. Wiersz próbny czcionką Courier 10, pogrubioną"), courier);
        line(QStringLiteral("2. Wiersz próbny czcionką Arial 20, pochyłą"), arial);
      }
      dashes();
      line(QStringLiteral("*** koniec ***"), plain);
      // Asks for a second page, which carries just the closing line; this also tries out the page
      // change.
      return print::PageResult::More;
    }
    line(QStringLiteral("*** koniec ***"), plain);
    return print::PageResult::Last;
  };
  return print::print(job, target);
}

print::PrintResult test2() { return test2(print::Target::named(print::systemPrinters().defaultPrinter())); }

}  // namespace till::games
