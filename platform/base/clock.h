#pragma once
// The one source of "now" for the whole program. Tests set it; a test build
// (TILL_TEST_HOOKS) also takes it from the environment variable
// TILL_TEST_CLOCK ("2023.03.14 10:00:00", optionally followed by "+run" to let
// it advance in real time from there), so that child processes a test starts
// share the test's clock. Every routine is safe to call from any thread.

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
  // Reads TILL_TEST_CLOCK when the build has test hooks; no effect otherwise.
  // Returns true when the clock was set from it; a missing or unreadable
  // value returns false and leaves the clock as it was. Each program's
  // start calls this once, before anything asks for the time.
  static bool installFromEnvironment();
};

}  // namespace till
