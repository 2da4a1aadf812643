// Dates as Julian day numbers; conversions use the integer Gregorian
// formulas, valid for every day from 4800 BC on, far beyond any record.

#include "platform/base/date.h"

#include <cstdio>

namespace till {
namespace {

constexpr int64_t kMsPerDay = 86400000;

struct Ymd {
  int y = 0, m = 0, d = 0;
};

int64_t toJulian(int y, int m, int d) {
  int64_t a = (14 - m) / 12;
  int64_t yy = y + 4800 - a;
  int64_t mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

Ymd fromJulianDay(int64_t j) {
  int64_t a = j + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  Ymd r;
  r.d = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  r.m = static_cast<int>(m + 3 - 12 * (m / 10));
  r.y = static_cast<int>(100 * b + d - 4800 + m / 10);
  return r;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// True for blank text and for the empty input mask ("    .  .  ", with or
// without a "  :  :  " time part).
bool isEmptyMask(std::string_view t) {
  for (char c : t) {
    if (c != ' ' && c != '.' && c != '-' && c != '/' && c != ':') return false;
  }
  return true;
}

bool digitsAt(std::string_view t, size_t pos, size_t n, int& out) {
  if (pos + n > t.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  out = v;
  return true;
}

// "yyyy.mm.dd" (or with '-' or '/', the same one twice) filling all of t.
std::optional<Date> parseYmd(std::string_view t) {
  if (t.size() != 10) return std::nullopt;
  char sep = t[4];
  if ((sep != '.' && sep != '-' && sep != '/') || t[7] != sep) return std::nullopt;
  int y, m, d;
  if (!digitsAt(t, 0, 4, y) || !digitsAt(t, 5, 2, m) || !digitsAt(t, 8, 2, d)) return std::nullopt;
  return Date::fromYmd(y, m, d);
}

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::optional<Date> Date::fromYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
  Date r;
  r.jdn_ = toJulian(y, m, d);
  return r;
}

Date Date::fromJulian(int64_t jdn) {
  Date r;
  r.jdn_ = jdn > 0 ? jdn : 0;
  return r;
}

std::optional<Date> Date::parse(std::string_view text) {
  std::string_view t = trim(text);
  if (isEmptyMask(t)) {
    // Only blanks, or blanks with the separators of one empty mask.
    return Date();
  }
  return parseYmd(t);
}

std::optional<Date> Date::fromDtos(std::string_view text) {
  if (trim(text).empty()) return Date();
  if (text.size() != 8) return std::nullopt;
  int y, m, d;
  if (!digitsAt(text, 0, 4, y) || !digitsAt(text, 4, 2, m) || !digitsAt(text, 6, 2, d)) return std::nullopt;
  return fromYmd(y, m, d);
}

int Date::year() const { return isEmpty() ? 0 : fromJulianDay(jdn_).y; }
int Date::month() const { return isEmpty() ? 0 : fromJulianDay(jdn_).m; }
int Date::day() const { return isEmpty() ? 0 : fromJulianDay(jdn_).d; }

int Date::dayOfWeek() const {
  // Julian day 0 was a Monday.
  return isEmpty() ? 0 : static_cast<int>(jdn_ % 7) + 1;
}

std::string Date::toText() const {
  if (isEmpty()) return "    .  .  ";
  Ymd v = fromJulianDay(jdn_);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", v.y, v.m, v.d);
  return buf;
}

std::string Date::toDtos() const {
  if (isEmpty()) return std::string(8, ' ');
  Ymd v = fromJulianDay(jdn_);
  // Every stored date and every key of one goes through here: digits by
  // hand for the years that have four.
  if (v.y >= 0 && v.y <= 9999) {
    std::string r(8, '0');
    int n = v.y * 10000 + v.m * 100 + v.d;
    for (int i = 7; i >= 0; --i, n /= 10) r[static_cast<size_t>(i)] = static_cast<char>('0' + n % 10);
    return r;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.y, v.m, v.d);
  return buf;
}

Date Date::addDays(int64_t n) const { return isEmpty() ? Date() : fromJulian(jdn_ + n); }

int64_t Date::daysUntil(const Date& later) const {
  if (isEmpty() || later.isEmpty()) return 0;
  return later.jdn_ - jdn_;
}

std::optional<DateTime> DateTime::fromParts(const Date& d, int h, int mi, int s) {
  if (d.isEmpty() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
  DateTime r;
  r.date_ = d;
  r.ms_ = ((h * 60 + mi) * 60 + s) * 1000LL;
  return r;
}

DateTime DateTime::fromJulianMs(int64_t jdn, int64_t msOfDay) {
  DateTime r;
  if (jdn <= 0) return r;
  int64_t days = floorDiv(msOfDay, kMsPerDay);
  int64_t ms = msOfDay - days * kMsPerDay;
  Date d = Date::fromJulian(jdn + days);
  if (d.isEmpty()) return r;
  r.date_ = d;
  r.ms_ = ms;
  return r;
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
  std::string_view t = trim(text);
  if (isEmptyMask(t)) return DateTime();
  if (t.size() < 10) return std::nullopt;
  std::optional<Date> d = parseYmd(t.substr(0, 10));
  if (!d) return std::nullopt;
  std::string_view rest = t.substr(10);
  if (rest.empty() || rest.front() != ' ') return std::nullopt;
  rest = trim(rest);
  int h, mi, s;
  if (rest.size() != 8 || rest[2] != ':' || rest[5] != ':' || !digitsAt(rest, 0, 2, h) || !digitsAt(rest, 3, 2, mi) ||
      !digitsAt(rest, 6, 2, s)) {
    return std::nullopt;
  }
  return fromParts(*d, h, mi, s);
}

int DateTime::hour() const { return static_cast<int>(ms_ / 3600000); }
int DateTime::minute() const { return static_cast<int>(ms_ / 60000 % 60); }
int DateTime::second() const { return static_cast<int>(ms_ / 1000 % 60); }

std::string DateTime::timeText() const {
  if (isEmpty()) return "  :  :  ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour(), minute(), second());
  return buf;
}

std::string DateTime::toText() const { return date_.toText() + " " + timeText(); }

std::string DateTime::toTtoc1() const {
  if (isEmpty()) return std::string(14, ' ');
  return date_.toDtos() + timeText().erase(5, 1).erase(2, 1);
}

DateTime DateTime::addSeconds(int64_t n) const {
  if (isEmpty()) return DateTime();
  return fromJulianMs(date_.julian(), ms_ + n * 1000);
}

}  // namespace till
