#pragma once
// The maintenance-break watcher: every running copy watches the small text
// file "STOP." + program code (STOP.KAS) that an administrator puts into the
// data folder or into the root folder of the data folder's mapped drive.
// The number in its first two characters tells the copies what to do:
//   0          a break is requested: the first copy to see it writes "20";
//   1 .. 98    a break in that many minutes: each copy counts down, tells
//              the user to leave and rewrites the minutes left;
//   99 and up  present, nothing happens;
//   below 0    the break has begun: running copies end, starts are refused.
// Nothing here creates or deletes the file. Writes replace its first two
// bytes only, are forced to disk, and are skipped when the file cannot be
// opened for writing. Nothing throws.
//
// StopWatch is the protocol without a screen or a timer (tests drive it with
// the program's clock); StopSys is the invisible watcher of a running
// program: a timer over StopWatch that talks to the user through the Ui
// service and ends the program through the hook it was given.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"

namespace till::framework {

// The value of the file's bytes: the number spelled by the first two
// characters (leading blanks and a minus sign allowed, anything that is not
// a number counts as 0), or 0 when the file is empty or 127 bytes or more.
int stopValueOf(std::string_view bytes);

// The value of the file at `nativePath`: as stopValueOf, or 9999 when the
// file cannot be opened.
int readStopValue(const QString& nativePath);

// The native path of the file for program code `code` ("KAS"): the one in
// the current folder (the data folder), else the one in the root folder of
// the current folder's mapped drive or share; nullopt when neither exists.
// A current folder under no mapping has no root to look in.
std::optional<QString> findStopFile(std::string_view code);

// Writes the two characters `two` at the start of the file and forces them
// to disk. False, the file untouched, when it cannot be opened for writing.
bool writeStopValue(const QString& nativePath, std::string_view two);

// How often the watcher looks, and how far each look moves the program's
// clock on (0 in the program a user runs).
struct StopPeriods {
  std::chrono::milliseconds idle{30000};
  std::chrono::milliseconds counting{5000};
  int64_t clockStepSeconds = 0;
};

// The periods of the run: 30 s and 5 s, unless others were set (the testable
// program does, so that tests can run several real copies through a whole
// countdown in moments). Watchers made afterwards take the new periods;
// nullopt goes back to the usual ones.
StopPeriods stopPeriods();
void setStopPeriods(const std::optional<StopPeriods>& periods);

class StopWatch {
 public:
  enum class Act {
    None,       // nothing for the user
    ShowWait,   // show (or replace) the wait text `waitText`
    ClearWait,  // remove the wait text
    EndKod3,    // tell the user the break has begun ("kod.3"), then end
    EndQuiet,   // end without a message (this copy's countdown ran out)
  };
  struct Step {
    Act act = Act::None;
    std::string waitText;  // Windows-1250
  };

  // `code`: the program code, kept in upper case ("KAS").
  explicit StopWatch(std::string_view code);

  // At start: true when the file exists and holds a value below 2 other
  // than 0 (a break has begun or is about to). Changes nothing.
  bool refusesStart() const;

  // One look at the file by the protocol; may write the file. Uses the
  // program's clock for the countdown.
  Step tick();

  bool counting() const { return !deadline_.isEmpty(); }
  // The period before the next look.
  std::chrono::milliseconds period(const StopPeriods& p) const { return counting() ? p.counting : p.idle; }

  static constexpr int kDefaultMinutes = 20;

 private:
  std::string code_;
  int lastValue_ = 0;
  DateTime deadline_;
  bool waitShown_ = false;
};

// The messages of a refused start and of a begun break.
inline constexpr const char* kStopText = "Przepraszam ale spróbuj ponownie za kilka minut...";  // UTF-8
inline constexpr const char* kStopTitleKod1 = "TRWA KRÓTKA PRZERWA TECHNICZNA (kod.1)";
inline constexpr const char* kStopTitleKod3 = "TRWA KRÓTKA PRZERWA TECHNICZNA (kod.3)";

class StopSys : public QObject {
  Q_OBJECT
 public:
  // `end` ends the program (it is called at most once, from the timer or
  // from start()).
  StopSys(std::string_view code, std::function<void()> end, QObject* parent = nullptr);

  // Opens the watcher: a refused start shows the "kod.1" message (5 s) and
  // calls the end hook, answering false; otherwise the timer starts and the
  // answer is true.
  bool start();

  // One look, as the timer takes it: the protocol's step shown to the user
  // through the Ui service (or the end), then every open table flushed to
  // disk, then the timer set for the next look.
  void tick();

  const StopWatch& watch() const { return watch_; }

 private:

  StopWatch watch_;
  std::function<void()> end_;
  StopPeriods periods_;
  QTimer timer_;
  bool ended_ = false;
};

}  // namespace till::framework
