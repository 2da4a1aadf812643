#pragma once
// Calendar dates and date-times with seconds, proleptic Gregorian, kept as a
// Julian day number (the numbering the xBase files use: 2000.01.01 is
// 2451545). An empty date is valid and distinct from every real date; it
// sorts before all of them. No routine here throws; text that is not a
// date gives nullopt.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace till {

class Date {
 public:
  Date() = default;  // empty
  // Years 1..9999; nullopt if not a real date (2023.02.29, month 13).
  static std::optional<Date> fromYmd(int y, int m, int d);
  // The day with that Julian day number; jdn <= 0 gives empty.
  static Date fromJulian(int64_t jdn);
  // "2023.03.14" (also "-" or "/" as separators, two digits for month and
  // day, blanks around ignored); blank or "    .  .  " text gives an empty
  // date; anything else nullopt.
  static std::optional<Date> parse(std::string_view text);
  // "20230314"; 8 blanks (or no text) give an empty date; anything else
  // that is not a real date nullopt.
  static std::optional<Date> fromDtos(std::string_view text);

  bool isEmpty() const { return jdn_ == 0; }
  int64_t julian() const { return jdn_; }  // 0 when empty
  int year() const;                        // 0 when empty (as month, day)
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 Monday .. 7 Sunday; 0 when empty

  std::string toText() const;  // "2023.03.14"; empty: "    .  .  "
  std::string toDtos() const;  // "20230314"; empty: 8 blanks
  // n days later (earlier when negative); empty stays empty.
  Date addDays(int64_t n) const;
  // later - this in days; 0 when either is empty.
  int64_t daysUntil(const Date& later) const;

  bool operator==(const Date&) const = default;
  std::strong_ordering operator<=>(const Date&) const = default;

 private:
  int64_t jdn_ = 0;
};

class DateTime {
 public:
  DateTime() = default;  // empty
  // nullopt for an empty date or a time outside 00:00:00..23:59:59.
  static std::optional<DateTime> fromParts(const Date& d, int h, int mi, int s);
  // Julian day plus milliseconds since midnight, as the T field stores them;
  // milliseconds beyond one day (or below zero) carry into the date. The
  // milliseconds are kept as given. jdn <= 0 gives empty.
  static DateTime fromJulianMs(int64_t jdn, int64_t msOfDay);
  // "2023.03.14 13:05:09" (date as Date::parse, blanks, hh:mm:ss); blank
  // text or the empty mask "    .  .     :  :  " gives empty; else nullopt.
  static std::optional<DateTime> parse(std::string_view text);

  bool isEmpty() const { return date_.isEmpty(); }
  Date date() const { return date_; }
  int64_t msOfDay() const { return ms_; }
  int hour() const;
  int minute() const;
  int second() const;  // milliseconds are not rounded into the second
  int64_t secondsOfDay() const { return ms_ / 1000; }

  std::string toText() const;    // "2023.03.14 13:05:09"; empty: "    .  .     :  :  "
  std::string toTtoc1() const;   // "20230314130509" (14 digits); empty: 14 blanks
  std::string timeText() const;  // "13:05:09"; empty: "  :  :  "
  // n seconds later (earlier when negative), across midnights; empty stays
  // empty.
  DateTime addSeconds(int64_t n) const;

  bool operator==(const DateTime&) const = default;
  std::strong_ordering operator<=>(const DateTime&) const = default;

 private:
  Date date_;
  int64_t ms_ = 0;
};

}  // namespace till
