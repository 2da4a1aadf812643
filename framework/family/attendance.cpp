/*
 * Keeps the state of the attendance register and changes it on button presses and timer ticks,
 * with no screen of its own. open() must succeed first; it starts the timers and fills the texts
 * and the list. entry() and exit() both go through record(), which runs the log-in, reads the user
 * from the globals, registers the row and rebuilds the list. Timers exist here only as intervals
 * and restart counts, which the window turns into real ones.
 */
#include "framework/family/attendance.h"

#include <chrono>

#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {
constexpr int kInfoMs = 2000;
constexpr int kInfoAfterRefusalMs = 5000;
}  // namespace

AttendanceRegister::AttendanceRegister(LogIn logIn) : logIn_(std::move(logIn)) {}

std::string AttendanceRegister::caption() { return "Rejestr czasu pracy"; }

// The count grows even when the interval stays the same; that is how the window learns to start
// again from zero.
void AttendanceRegister::restart(Timer& t, int ms) {
  t.intervalMs = ms;
  ++t.restarts;
}

bool AttendanceRegister::open() {
  if (!openAttendance()) {
    ui::current().message("Nie uda\xB3o si\xEA otworzy\xE6 rejestru czasu pracy: " +
                              fun_pth(globals::text("sys_dir")) + std::string(family::kAttendanceTable),
                          "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok, std::chrono::milliseconds(family::kRefusalMs));
    // With closed_ set, later calls of record() and close() do nothing.
    closed_ = true;
    return false;
  }
  AttendanceTimers on = ref_tim("ON");
  restart(timers_.clock, on.clockMs);
  restart(timers_.list, on.listMs);
  restart(timers_.autoClose, on.autoCloseMs);
  restart(timers_.info, kInfoMs);
  tickClock();
  activate();
  list_ = ref_ob();
  return true;
}

void AttendanceRegister::activate() {
  // The literal is split because "c" is a hex digit: unsplit, it would be read as part of the \x9C
  // escape.
  day_ = "Lista obecno\x9C" "ci w dniu: " + Clock::today().toText();
}

void AttendanceRegister::tickClock() { clock_ = Clock::now().timeText(); }

void AttendanceRegister::tickList() { list_ = ref_ob(); }

void AttendanceRegister::tickInfo() {
  info_.clear();
  // The first tick after a refusal clears its text and returns from 5000 ms to 2000.
  if (timers_.info.intervalMs != kInfoMs) restart(timers_.info, kInfoMs);
}

void AttendanceRegister::record(const char* direction) {
  if (closed_) return;
  buttons_ = false;
  restart(timers_.autoClose, ref_tim("ON").autoCloseMs);
  if (logIn_) logIn_();
  // Either name alone is enough to count as logged in.
  const bool loggedIn = !textpl::trim(globals::text("has_imie")).empty() ||
                        !textpl::trim(globals::text("has_nazwisko")).empty();
  if (loggedIn) {
    AttendanceOutcome out = rej_ob(direction);
    if (out.kind == AttendanceOutcome::Kind::Refused) {
      info_ = out.refusal;
      restart(timers_.info, kInfoAfterRefusalMs);
    }
  }
  list_ = ref_ob();
  focus_ = Focus::Close;
  buttons_ = true;
}

void AttendanceRegister::entry() { record("I"); }

void AttendanceRegister::exit() {
  record("O");
  // Restarted once more, so the wait counts from the end of the log-in; skipped when closed, or
  // the stopped timer would run again.
  if (!closed_) restart(timers_.autoClose, ref_tim("ON").autoCloseMs);
}

void AttendanceRegister::close() {
  if (closed_) return;
  closed_ = true;
  AttendanceTimers off = ref_tim("OFF");
  timers_.clock.intervalMs = off.clockMs;
  timers_.list.intervalMs = off.listMs;
  timers_.autoClose.intervalMs = off.autoCloseMs;
  timers_.info.intervalMs = 0;
}

std::vector<AttendanceRecord> AttendanceRegister::lastRecords() const { return admin_opc(); }

}  // namespace till::framework
