// One process-wide clock. It is in one of three states: the system clock,
// a fixed moment, or a moment that runs on in real time from when it was
// installed (measured on the steady clock, so changes of the wall clock do
// not disturb a test). A mutex guards the state; reads are short.

#include "platform/base/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace till {
namespace {

enum class Mode { System, Fixed, Running };

struct State {
  std::mutex mu;
  Mode mode = Mode::System;
  DateTime base;                                  // Fixed / Running
  std::chrono::steady_clock::time_point started;  // Running
  // The system time last converted: every written row asks for the date,
  // and the local-time conversion is the costly part of asking.
  std::time_t lastSecond = -1;
  DateTime lastNow;
};

State& state() {
  static State s;
  return s;
}

DateTime localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  std::optional<Date> d = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // A leap second (tm_sec 60) is shown as the last ordinary second.
  std::optional<DateTime> dt = d ? DateTime::fromParts(*d, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec)
                                 : std::nullopt;
  return dt ? *dt : DateTime();
}

}  // namespace

DateTime Clock::now() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  switch (s.mode) {
    case Mode::Fixed:
      return s.base;
    case Mode::Running: {
      auto elapsed = std::chrono::steady_clock::now() - s.started;
      int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
      return s.base.addSeconds(secs);
    }
    case Mode::System:
      break;
  }
  std::time_t t = std::time(nullptr);
  if (t != s.lastSecond) {
    s.lastNow = localTime(t);
    s.lastSecond = t;
  }
  return s.lastNow;
}

void Clock::set(const DateTime& t) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.mode = Mode::Fixed;
  s.base = t;
}

void Clock::advance(int64_t seconds) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.mode == Mode::System) return;
  s.base = s.base.addSeconds(seconds);
}

void Clock::reset() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.mode = Mode::System;
  s.base = DateTime();
}

void Clock::setRunning(const DateTime& t) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.mode = Mode::Running;
  s.base = t;
  s.started = std::chrono::steady_clock::now();
}

}  // namespace till
