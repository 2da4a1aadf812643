#pragma once
// The one source of "now" for the whole program. Tests set it, and the
// testable program sets it for the child processes a test starts; the
// program a user runs never does, so it always tells the system's time.
// Every routine is safe to call from any thread.

#include "platform/base/date.h"

namespace till {

class Clock {
 public:
  // The current local date and time in whole seconds (a set clock gives
  // what it was set to, milliseconds included).
  static DateTime now();
  static Date today() { return now().date(); }
  // Fixes the clock at t (it does not advance until set again or advanced).
  static void set(const DateTime& t);
  // Moves a set clock (fixed or running) forward by n seconds, backward
  // when n is negative; no effect on the system clock.
  static void advance(int64_t seconds);
  // Back to the system clock.
  static void reset();
  // Sets the clock at t and lets it run on in real time from this moment.
  static void setRunning(const DateTime& t);
};

}  // namespace till
