#pragma once
// The biorhythm diversion: the chart of a person's three cycles around a
// chosen day (`game1`, "Biorytmy") and the agreement of two people's cycles
// today (`game2`, "Powinowactwa"), plus the small test routines the program
// carries but never reaches.
//
// The arithmetic is plain functions over dates; the windows only show it.
// The windows are modal, on top and centred, need no log-in and touch no
// table or file. Nothing throws.

#include <QColor>
#include <QDialog>
#include <QRectF>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/print/printing.h"

class QDateEdit;
class QLabel;
class QFrame;

namespace till::games {

// The three cycles: physical "F" (23 days, green), psychical "P" (28 days,
// blue), intellectual "I" (33 days, red).
struct Cycle {
  char letter;
  int period;
  QColor color;
  const char* caption;  // UTF-8: "Cykl fizyczny", ...
};
const std::array<Cycle, 3>& cycles();

// The vertical offset in pixels of cycle `letter` on `day` for a person born
// on `birth`: -150 sin(2 pi p / T), p the days since birth modulo the period
// (negative lies above the axis); 0 for another letter.
double uklad(const Date& birth, const Date& day, char letter);

// One shape of the chart.
struct Shape {
  enum class Kind { Axis, Dot, Tick };
  Kind kind = Kind::Dot;
  QRectF rect;
  QColor color;
};

// The chart of `draw_bio` in a frame whose left edge, top edge and width
// are given: the axis 160 pixels below the top, and for the 50 days from 19
// before `day` to 30 after it (`day` is point 20), 20 pixels apart, a dot of
// 8 x 8 per cycle with its top at the axis plus the offset, and a day tick
// (the chosen day's taller and wider).
std::vector<Shape> bioChart(const Date& birth, const Date& day, double left, double top, double width);

// True when the chart may be redrawn: the birth date after 1410.07.15,
// before 2099.12.31 and not after `today`; the day after 1410.07.15, before
// 2099.12.31 and not before the birth date.
bool bioDatesAccepted(const Date& birth, const Date& day, const Date& today);

// The agreement of one cycle for two people today.
struct Agreement {
  double percent = 0;    // 100 same phase .. 0 opposite phases
  std::string caption;   // Windows-1250: "Cykl fizyczny - 100 %"
  int barWidth = 0;      // pixels of the full bar of 936
};
// The agreements of the three cycles in the order F, P, I.
std::array<Agreement, 3> agreements(const Date& first, const Date& second, const Date& today);
// True when neither birth date lies after `today`.
bool agreementDatesAccepted(const Date& first, const Date& second, const Date& today);

// The window "Biorytmy": both dates today at the start, drawn at once; each
// change of a date redraws when bioDatesAccepted, else the old chart stays.
class BioWindow : public QDialog {
  Q_OBJECT
 public:
  explicit BioWindow(QWidget* parent = nullptr);
  void setDates(const Date& birth, const Date& day);  // as typed by the user
  Date birth() const;
  Date day() const;
  // The shapes drawn now (their positions are relative to the chart area).
  const std::vector<Shape>& shapes() const;

 private:
  void dateChanged();
  QDateEdit* birth_ = nullptr;
  QDateEdit* day_ = nullptr;
  class Chart* chart_ = nullptr;
};

// The window "Powinowactwa": the first date today - 10 days, the second
// today - 20, computed at once; each change recomputes when
// agreementDatesAccepted.
class AgreementWindow : public QDialog {
  Q_OBJECT
 public:
  explicit AgreementWindow(QWidget* parent = nullptr);
  void setDates(const Date& first, const Date& second);
  // The caption and bar width shown for cycle 0 (F), 1 (P), 2 (I).
  QString caption(int cycle) const;
  int barWidth(int cycle) const;

 private:
  void dateChanged();
  QDateEdit* first_ = nullptr;
  QDateEdit* second_ = nullptr;
  std::array<QLabel*, 3> captions_{};
  std::array<QFrame*, 3> bars_{};
};

// Open the windows modally and return when "Powrót do pracy" closes them.
void game1();
void game2();

// --- test routines the program never reaches ---------------------------

// Shows the "option not available" notice (the error handler's blokada).
void main_kasa();
// Writes the sample letter into `file` (Windows-1250, CR LF): a line with
// today's weekday, month, day and year, then a few fixed lines. False when
// it cannot be written (an old file is then left as it was).
bool writeSampleLetter(const std::filesystem::path& file);
// `test`: the sample letter into letter.txt of the current folder, opened
// in the desktop's text editor.
void test();
// `test2`: two pairs of numbered sample lines in Courier 10 bold and Arial
// 20 italic between dashed lines, an end marker, a new page and a second
// end marker, printed on `target` (by default the default printer, or the
// prompt when there is none).
print::PrintResult test2(const print::Target& target);
print::PrintResult test2();

}  // namespace till::games
