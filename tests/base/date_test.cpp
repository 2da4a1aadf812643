// Dates and date-times: Julian day anchors (checked against Python's
// calendar), every day of two centuries through each text form, leap years,
// and the empty date.

#include "platform/base/date.h"

#include <gtest/gtest.h>

namespace till {

void PrintTo(const Date& d, std::ostream* os) { *os << d.toText() << " (" << d.julian() << ")"; }
void PrintTo(const DateTime& t, std::ostream* os) { *os << t.toText() << " +" << t.msOfDay() % 1000 << "ms"; }

namespace {

struct Anchor {
  int y, m, d;
  int64_t jdn;
  int dayOfWeek;
};
void PrintTo(const Anchor& a, std::ostream* os) { *os << a.y << "." << a.m << "." << a.d; }

class DateAnchor : public testing::TestWithParam<Anchor> {};

TEST_P(DateAnchor, MatchesTheJulianDayNumberOfTheFiles) {
  const Anchor& a = GetParam();
  std::optional<Date> d = Date::fromYmd(a.y, a.m, a.d);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->julian(), a.jdn);
  EXPECT_EQ(d->dayOfWeek(), a.dayOfWeek);
  Date back = Date::fromJulian(a.jdn);
  EXPECT_EQ(back.year(), a.y);
  EXPECT_EQ(back.month(), a.m);
  EXPECT_EQ(back.day(), a.d);
}

INSTANTIATE_TEST_SUITE_P(Table, DateAnchor,
                         testing::Values(Anchor{2000, 1, 1, 2451545, 6}, Anchor{1970, 1, 1, 2440588, 4},
                                         Anchor{1899, 12, 30, 2415019, 6}, Anchor{1900, 2, 28, 2415079, 3},
                                         Anchor{1900, 3, 1, 2415080, 4}, Anchor{1582, 10, 15, 2299161, 5},
                                         Anchor{2024, 2, 29, 2460370, 4}, Anchor{1, 1, 1, 1721426, 1},
                                         Anchor{9999, 12, 31, 5373484, 5}));

TEST(DateRoundTrip, EveryDayOfTwoCenturiesSurvivesEachForm) {
  Date start = *Date::fromYmd(1900, 1, 1);
  Date end = *Date::fromYmd(2100, 12, 31);
  Date prev;
  for (Date d = start; d <= end; d = d.addDays(1)) {
    std::optional<Date> ymd = Date::fromYmd(d.year(), d.month(), d.day());
    ASSERT_TRUE(ymd.has_value()) << d.julian();
    ASSERT_EQ(*ymd, d);
    ASSERT_EQ(Date::parse(d.toText()), d) << d.toText();
    ASSERT_EQ(Date::fromDtos(d.toDtos()), d) << d.toDtos();
    if (!prev.isEmpty()) {
      // Consecutive days step the calendar by exactly one day.
      bool nextDay = d.day() == prev.day() + 1 && d.month() == prev.month();
      bool nextMonth = d.day() == 1 && (d.month() == prev.month() + 1 || (d.month() == 1 && prev.month() == 12));
      ASSERT_TRUE(nextDay || nextMonth) << prev.toText() << " -> " << d.toText();
      ASSERT_EQ(d.dayOfWeek(), prev.dayOfWeek() % 7 + 1);
      ASSERT_EQ(prev.daysUntil(d), 1);
    }
    prev = d;
  }
}

struct LeapCase {
  int year;
  bool leap;
};
void PrintTo(const LeapCase& c, std::ostream* os) { *os << c.year; }

class DateLeapYear : public testing::TestWithParam<LeapCase> {};

TEST_P(DateLeapYear, HasTheTwentyNinthOfFebruaryExactlyInLeapYears) {
  const LeapCase& c = GetParam();
  EXPECT_EQ(Date::fromYmd(c.year, 2, 29).has_value(), c.leap);
  EXPECT_EQ(Date::fromYmd(c.year, 3, 1)->julian() - Date::fromYmd(c.year, 2, 28)->julian(), c.leap ? 2 : 1);
  EXPECT_EQ(Date::fromYmd(c.year + 1, 1, 1)->julian() - Date::fromYmd(c.year, 1, 1)->julian(), c.leap ? 366 : 365);
}

INSTANTIATE_TEST_SUITE_P(Table, DateLeapYear,
                         testing::Values(LeapCase{2000, true}, LeapCase{2024, true}, LeapCase{1996, true},
                                         LeapCase{1900, false}, LeapCase{2100, false}, LeapCase{2023, false},
                                         LeapCase{1600, true}));

TEST(DateText, RefusesWhatIsNotARealDate) {
  for (const char* t : {"2023.02.29", "2023.04.31", "2023.13.01", "2023.00.10", "2023.01.00", "2023.3.14",
                        "23.03.14", "2023.03-14", "2023 03 14", "abcd.ef.gh", "2023.03.14x", "0000.01.01"}) {
    EXPECT_FALSE(Date::parse(t).has_value()) << t;
  }
  for (const char* t : {"20230229", "2023031", "202303140", "2023-03-", "2023 314"}) {
    EXPECT_FALSE(Date::fromDtos(t).has_value()) << t;
  }
  EXPECT_EQ(Date::parse("2023-03-14"), Date::fromYmd(2023, 3, 14));
  EXPECT_EQ(Date::parse("2023/03/14"), Date::fromYmd(2023, 3, 14));
  EXPECT_EQ(Date::parse(" 2023.03.14 "), Date::fromYmd(2023, 3, 14));
}

TEST(DateEmpty, IsItsOwnValueInEveryForm) {
  Date e;
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(e.toText(), "    .  .  ");
  EXPECT_EQ(e.toDtos(), "        ");
  EXPECT_EQ(e.julian(), 0);
  EXPECT_EQ(e.year(), 0);
  EXPECT_EQ(e.dayOfWeek(), 0);
  EXPECT_EQ(Date::parse("    .  .  "), e);
  EXPECT_EQ(Date::parse(""), e);
  EXPECT_EQ(Date::fromDtos("        "), e);
  EXPECT_EQ(Date::fromJulian(0), e);
  EXPECT_EQ(Date::fromJulian(-5), e);
  EXPECT_TRUE(e.addDays(10).isEmpty());
  EXPECT_EQ(e.daysUntil(*Date::fromYmd(2023, 1, 1)), 0);
  // Empty sorts before every real date, as in an index of the field.
  EXPECT_LT(e, *Date::fromYmd(1, 1, 1));
}

TEST(DateTimeText, ReadsAndWritesSecondsAndTheStoredMilliseconds) {
  std::optional<DateTime> t = DateTime::parse("2023.03.14 13:05:09");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->toText(), "2023.03.14 13:05:09");
  EXPECT_EQ(t->toTtoc1(), "20230314130509");
  EXPECT_EQ(t->timeText(), "13:05:09");
  EXPECT_EQ(t->date(), Date::fromYmd(2023, 3, 14));
  EXPECT_EQ(t->msOfDay(), (13 * 3600 + 5 * 60 + 9) * 1000);
  EXPECT_EQ(*t, DateTime::fromJulianMs(t->date().julian(), t->msOfDay()));
  EXPECT_EQ(*t, DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 13, 5, 9));
  for (const char* bad : {"2023.03.14 24:00:00", "2023.03.14 12:60:00", "2023.03.14 12:00:60", "2023.03.14",
                          "2023.03.14T12:00:00", "2023.02.30 12:00:00", "2023.03.14 1:00:00"}) {
    EXPECT_FALSE(DateTime::parse(bad).has_value()) << bad;
  }
  EXPECT_FALSE(DateTime::fromParts(Date(), 1, 2, 3).has_value());
  EXPECT_TRUE(DateTime::parse("")->isEmpty());
  EXPECT_TRUE(DateTime::parse("    .  .     :  :  ")->isEmpty());
  EXPECT_EQ(DateTime().toText(), "    .  .     :  :  ");
}

TEST(DateTimeArithmetic, CarriesAcrossMidnightBothWays) {
  DateTime t = *DateTime::parse("2023.12.31 23:59:30");
  EXPECT_EQ(t.addSeconds(45).toText(), "2024.01.01 00:00:15");
  EXPECT_EQ(t.addSeconds(-86400 * 365).toText(), "2022.12.31 23:59:30");
  DateTime m = *DateTime::parse("2024.03.01 00:00:10");
  EXPECT_EQ(m.addSeconds(-20).toText(), "2024.02.29 23:59:50");
  // A stored time of day beyond midnight lands on the next day.
  DateTime over = DateTime::fromJulianMs(2451545, 86400000 + 1500);
  EXPECT_EQ(over.toText(), "2000.01.02 00:00:01");
  EXPECT_EQ(over.msOfDay(), 1500);
  EXPECT_TRUE(DateTime::fromJulianMs(0, 5000).isEmpty());
  EXPECT_TRUE(DateTime().addSeconds(5).isEmpty());
  EXPECT_LT(*DateTime::parse("2023.03.14 13:05:09"), *DateTime::parse("2023.03.14 13:05:10"));
}

}  // namespace
}  // namespace till
