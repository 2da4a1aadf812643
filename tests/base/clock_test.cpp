// The clock: fixed, running on from a set moment, advanced and reset.

#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace till {
namespace {

DateTime at(const char* text) { return DateTime::parse(text).value(); }

class ClockTest : public testing::Test {
 protected:
  void TearDown() override {
    Clock::reset();
  }
};

TEST_F(ClockTest, SetFixesNowUntilAdvanced) {
  Clock::set(at("2023.03.14 10:00:00"));
  EXPECT_EQ(Clock::now(), at("2023.03.14 10:00:00"));
  EXPECT_EQ(Clock::today(), Date::fromYmd(2023, 3, 14));
  Clock::advance(14 * 3600);
  EXPECT_EQ(Clock::now(), at("2023.03.15 00:00:00"));
  EXPECT_EQ(Clock::today(), Date::fromYmd(2023, 3, 15));
}

TEST_F(ClockTest, ResetReturnsToTheSystemClock) {
  Clock::set(at("1999.01.01 00:00:00"));
  Clock::reset();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  Date system = *Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // Allow for midnight passing between the two readings.
  EXPECT_LE(std::llabs(Clock::today().daysUntil(system)), 1);
  Clock::advance(86400 * 400);  // no effect on the system clock
  EXPECT_LE(std::llabs(Clock::today().daysUntil(system)), 1);
}

TEST_F(ClockTest, SetRunningRunsOnFromThatMoment) {
  Clock::setRunning(at("2023.03.14 23:59:59"));
  DateTime first = Clock::now();
  EXPECT_GE(first, at("2023.03.14 23:59:59"));
  EXPECT_LT(first, at("2023.03.15 00:10:00"));
  // Only a lower bound is checked: the clock must have moved on.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_GE(Clock::now(), at("2023.03.15 00:00:00"));
  Clock::advance(3600);
  EXPECT_GE(Clock::now(), at("2023.03.15 01:00:00"));
}

TEST_F(ClockTest, ConcurrentReadersSeeOnlyMomentsThatWereSet) {
  DateTime a = at("2023.01.01 00:00:00");
  DateTime b = at("2024.06.30 12:34:56");
  Clock::set(a);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        DateTime t = Clock::now();
        if (t != a && t != b) ++bad;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) Clock::set(i % 2 ? a : b);
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace till
