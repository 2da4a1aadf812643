#pragma once
// The attendance register "Rejestr czasu pracy": what its window shows and
// does, without a screen. Employees identify themselves through the log-in
// and record their entry or exit of the day; the window lists today's
// records, shows the clock, and closes itself 100 seconds after the last
// entry or exit.
//
// The window (framework/family/attendance_window.h) shows the texts and the list
// kept here, calls the operations named after its controls and runs its
// timers as timers() says: a timer whose restart count grew is started
// again from zero. Messages go through the Ui service. Texts are
// Windows-1250 bytes. Nothing here throws.

#include <functional>
#include <string>
#include <vector>

#include "framework/family/routines.h"

namespace till::framework {

class AttendanceRegister {
 public:
  // Runs the log-in dialog; its outcome is read from the logged-user
  // variables afterwards (nobody when first name and surname are empty).
  using LogIn = std::function<void()>;

  explicit AttendanceRegister(LogIn logIn);

  // The opening: the attendance table opened (created when missing), the
  // three timers started, the list built, the clock set. False when the
  // table cannot be opened: the message has been shown and the window must
  // not appear.
  bool open();

  // The window became active: the day label shows today.
  void activate();

  // "WEJŚCIE" / "WYJŚCIE": the buttons disabled, the auto-close timer
  // restarted, the log-in run; for a logged user the record is registered
  // (a refusal goes to the info field, whose timer then waits 5 s); the
  // list rebuilt; the focus to "Zamknij rejestr"; the buttons enabled.
  // A log-in that fails records nothing.
  void entry();
  void exit();

  // "Zamknij rejestr", and the auto-close timer's tick: the window closes
  // and its timers stop.
  void close();

  // A right click on "Zamknij rejestr": the last ten records for the
  // read-only list.
  std::vector<AttendanceRecord> lastRecords() const;

  // The timers' ticks.
  void tickClock();
  void tickList();
  void tickInfo();
  void tickAutoClose() { close(); }

  struct Timer {
    int intervalMs = 0;  // 0: stopped
    int restarts = 0;    // grows each time the timer is to start again from zero
  };
  struct Timers {
    Timer clock, list, autoClose, info;
  };
  const Timers& timers() const { return timers_; }

  enum class Focus { None, Close };

  static std::string caption();
  const std::string& clockText() const { return clock_; }
  const std::string& dayLabel() const { return day_; }
  const std::string& info() const { return info_; }
  const std::vector<AttendanceLine>& list() const { return list_; }
  bool buttonsEnabled() const { return buttons_; }
  bool closed() const { return closed_; }
  Focus focus() const { return focus_; }

 private:
  void record(const char* direction);
  static void restart(Timer& t, int ms);

  LogIn logIn_;
  Timers timers_;
  std::string clock_, day_, info_;
  std::vector<AttendanceLine> list_;
  bool buttons_ = true;
  bool closed_ = false;
  Focus focus_ = Focus::None;
};

}  // namespace till::framework
