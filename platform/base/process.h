#pragma once
// Running an outside program and waiting for it.
//
// The program is started directly with its argument list (never through a
// command shell), so an argument taken from data is handed over as data:
// blanks, quotes, backslashes and shell characters arrive unchanged. The
// child's output goes to this program's own stdout/stderr; its input is
// empty.
//
// While waiting in a GUI program (a QGuiApplication exists and the caller
// is its thread) the event loop keeps running, so windows repaint and
// timers fire, but user input (mouse, keys, wheel, touch, shortcuts) is
// discarded for the whole wait: a second click cannot start a second run,
// neither during the wait nor afterwards. Elsewhere the wait simply blocks.
//
// The caller resolves the program's path (PathMap) before calling. Nothing
// throws; every outcome is in the result.

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace till {

struct RunResult {
  enum class Outcome {
    Exited,         // ended by itself; exitCode holds its code
    Crashed,        // ended by a signal
    TimedOut,       // ran past the time-out and was killed
    NotFound,       // no such program, or not executable
    FailedToStart,  // found but could not be started
  };
  Outcome outcome = Outcome::FailedToStart;
  int exitCode = -1;  // meaningful for Exited only
  // For the user, in Polish, naming the program; empty after an exit with
  // code 0.
  QString message;

  // The program ran to its end by itself (any exit code).
  bool exited() const { return outcome == Outcome::Exited; }
  // The program ran to its end with exit code 0.
  bool succeeded() const { return exited() && exitCode == 0; }
};

struct RunOptions {
  // No time-out when empty; otherwise the child is killed (SIGKILL) and
  // reaped once it has run this long.
  std::optional<std::chrono::milliseconds> timeout;
};

// Starts `program` (a path with a '/', or a name looked up in PATH) with
// `arguments` and waits as described above. A program that does not exist
// or cannot be executed gives NotFound with its message and starts
// nothing. Never returns while the child is still running.
RunResult runProgram(const QString& program, const QStringList& arguments,
                     const RunOptions& options = {});

}  // namespace till
