#pragma once
// The family's day-type editor `graf_dnia`: sets a run of days of the
// firm's, an employee's or a workstation's month records in DAY to a
// holiday, a day off or a working day with its hours.
//
// It works on the host's open DAY (and PRAC / MS for the caption); with DAY
// not open nothing is written. Every day is written under its row lock
// (taken through the lock helper, which tells a refusal) and flushed at
// once; a refused lock ends the run there, the days written before it
// staying. Texts are Windows-1250 bytes; GUI thread only; nothing throws.

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPushButton;

namespace till::calendar {

// One save of the editor: `days` days from `start`, those whose weekday
// (Monday first) is ticked, set to `kind` ('S', 'W' or 'R') with the hours
// from/to of a working day.
struct DayRun {
  Date start;
  std::string type;  // "F", "P", "D", "M"; "" counts as "F"
  int64_t code = 0;
  char kind = 'R';
  std::string from = "00:00", to = "00:00";
  int days = 1;
  std::array<bool, 7> weekdays{};
};

// Writes the run into DAY, creating a missing month record first as the
// family does (the firm's with the default month, any other as a copy of
// the firm's). Holidays and days off get 00:00-00:00, working days the
// hours as given. True when every chosen day was written; false when DAY
// is not open or a lock or a write failed (the days before it stay). The
// selected work area is kept.
bool writeDayRun(const DayRun& run);

// The window. "Zapisz" checks a working day's hours (HH:MM, hours 00-24,
// minutes 00-59, stored from raised to 00:00 and to within 00:01..23:59,
// the from-hour not after the to-hour; a refusal is told and nothing is
// written), writes the run, sets `glob_kal` to 1 and accepts. Esc rejects
// without writing. The window has no close box.
class DayTypeEditor : public QDialog {
  Q_OBJECT
 public:
  DayTypeEditor(const Date& day, std::string_view type, int64_t code, QWidget* parent = nullptr);

  QString caption() const;
  QString dayLabel() const;
  int kind() const;  // 1 holiday, 2 day off, 3 working day
  QString from() const;
  QString to() const;
  int days() const;
  bool weekday(int monday0) const;
  QPushButton* saveButton() const { return save_; }
  QLineEdit* fromField() const { return from_; }
  QLineEdit* toField() const { return to_; }
  QSpinBox* daysField() const { return days_; }
  QCheckBox* weekdayBox(int monday0) const { return weekdays_[size_t(monday0)]; }
  QAbstractButton* kindButton(int id) const;  // 1 holiday .. 3 working day

  // "Zapisz".
  void saveRun();

 private:
  Date day_;
  std::string type_;
  int64_t code_;
  QLabel* dayLabel_ = nullptr;
  QButtonGroup* kinds_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QSpinBox* days_ = nullptr;
  std::array<QCheckBox*, 7> weekdays_{};
  QPushButton* save_ = nullptr;
};

// Opens the editor modal over the active window for `day`, `type` and
// `code`; true when it saved.
bool graf_dnia(const Date& day, std::string_view type, int64_t code);

}  // namespace till::calendar
