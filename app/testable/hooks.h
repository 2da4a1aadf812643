#pragma once
// What the testable program (till_app_testable) takes from its environment,
// so that a test can drive real copies of the program: the clock, the
// periods of the maintenance-break watcher and the installation files. The
// program a user runs links none of this and reads none of these variables.
//
//   TILL_TEST_CLOCK       "2023.03.14 10:00:00", optionally followed by
//                         "+run" to let the clock run on from that moment
//   TILL_TEST_STOP_TIMER  "idle_ms,counting_ms[,clock_step_seconds]"
//   TILL_INSTALL_FILE     the account's own installation file
//   TILL_SYSTEM_INSTALL_FILE  the system-wide installation file (the trust
//                         rule of platform/base/install_file.h still holds)
//
// An unreadable value is ignored (the program's usual behaviour stays) and
// named on standard error. Nothing throws.

#include <QProcessEnvironment>
#include <optional>
#include <string_view>

#include "framework/startup/break_watcher.h"
#include "platform/base/date.h"

namespace till::testable {

// A test clock setting: the moment, and whether it runs on from there.
struct TestClock {
  DateTime at;
  bool running = false;
};
std::optional<TestClock> parseTestClock(std::string_view text);

// The watcher periods of TILL_TEST_STOP_TIMER; both periods must be positive
// and the clock step not negative.
std::optional<framework::StopPeriods> parseStopTimer(std::string_view text);

// Applies every variable above that `env` holds.
void installHooks(const QProcessEnvironment& env);

}  // namespace till::testable
