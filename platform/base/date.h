#pragma once
// Calendar dates and date-times with seconds, proleptic Gregorian, kept as a
// Julian day number (the numbering the xBase files use: 2000.01.01 is
// 2451545). An empty date is valid and distinct from every real date.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace till {

class Date {
 public:
  Date() = default;  // empty
  static std::optional<Date> fromYmd(int y, int m, int d);  // nullopt if not a real date
  static Date fromJulian(int64_t jdn);                       // jdn <= 0 gives empty
  // "2023.03.14" (also "-" or "/" as separators); blank or "    .  .  " text
  // gives an empty date; anything else nullopt.
  static std::optional<Date> parse(std::string_view text);
  // "20230314"; 8 blanks give an empty date.
  static std::optional<Date> fromDtos(std::string_view text);

  bool isEmpty() const { return jdn_ == 0; }
  int64_t julian() const { return jdn_; }  // 0 when empty
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 Monday .. 7 Sunday; 0 when empty

  std::string toText() const;  // "2023.03.14"; empty: "    .  .  "
  std::string toDtos() const;  // "20230314"; empty: 8 blanks
  Date addDays(int64_t n) const;
  int64_t daysUntil(const Date& later) const;  // later - this

  bool operator==(const Date&) const = default;
  std::strong_ordering operator<=>(const Date&) const = default;

 private:
  int64_t jdn_ = 0;
};

class DateTime {
 public:
  DateTime() = default;  // empty
  static std::optional<DateTime> fromParts(const Date& d, int h, int mi, int s);
  // Julian day plus milliseconds since midnight, as the T field stores them.
  static DateTime fromJulianMs(int64_t jdn, int64_t msOfDay);
  // "2023.03.14 13:05:09"; blank gives empty.
  static std::optional<DateTime> parse(std::string_view text);

  bool isEmpty() const { return date_.isEmpty(); }
  Date date() const { return date_; }
  int64_t msOfDay() const { return ms_; }
  int hour() const;
  int minute() const;
  int second() const;
  int64_t secondsOfDay() const { return ms_ / 1000; }

  std::string toText() const;   // "2023.03.14 13:05:09"
  std::string toTtoc1() const;  // "20230314130509" (14 digits)
  std::string timeText() const; // "13:05:09"
  DateTime addSeconds(int64_t n) const;

  bool operator==(const DateTime&) const = default;
  std::strong_ordering operator<=>(const DateTime&) const = default;

 private:
  Date date_;
  int64_t ms_ = 0;
};

}  // namespace till
