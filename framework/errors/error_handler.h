#pragma once
// The program's environment settings and its one error handler.
//
// Every failure of the table engine, and every error the program's own code
// reports, goes to P_ErrHandle, which decides by the error number (and for
// some numbers by the mode flag glob_err): it ignores the error, raises a
// flag, shows a timed message, asks for a retry, or ends the program. Ending
// is a request: the handler never closes a table under the routine that is
// still running inside the engine. From the request on the table engine
// refuses every write, lock and flush of the process (quietly, as failed
// steps), so the rest of that routine has no effect; the handler tells the
// main program (the end hook) to leave its event loop and makes every later
// error quiet; the main program then calls finishEnd(), which closes every
// table and database, runs a pending repair of a damaged table, and
// releases the handler's variables. Nothing here throws; no error log is
// written anywhere.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/tables/errors.h"

namespace till::framework {

// The program's name, version and version date, as the report block shows
// them.
inline constexpr const char* kAppName = "Pelnor-ZORU";
inline constexpr const char* kAppVersion = "v.1.44p";
inline constexpr const char* kAppVersionDate = "2023.03.14";

// The handler's variables live in the program-wide store (globals.h):
// glob_err (logical, true: false for the moment of an open or lock
// attempt), glob_elp (errors 24 since the last successful open_dbc),
// err_info (the alias open_dbc is opening), glob_file (the table in the
// messages of 24 and 1705), rep_this (the structure verification's repeat
// flag), glob_er_ops (shown behind the 1231 message), glob_out (cleared by
// 1723) and glob_open ("SELECT"). Declares, with its start value, each of
// them that does not exist yet; existing values are kept.
void declareHandlerGlobals();

// One error as the handler receives it. Texts are Windows-1250.
struct ErrorCall {
  int number = 0;
  std::string message;    // the error's message text
  std::string line;       // the failed source line (the engine routine and file)
  std::string procedure;  // the routine that ran it
  int lineNo = 0;
  std::string path;       // the file concerned; for 2091 the damaged file
};

// The error report block: CR, then the nine lines separated by CR (dashes,
// the clock's date and time, name and version, dashes, number, message,
// source line, line number, procedure).
std::string errorReportBlock(const ErrorCall& e);

// Decides one error as the decision table says and answers the engine:
// Retry only for 1718 when the user chose to try again; Continue otherwise
// (the failed step has had no effect). Once an end has been requested every
// error is answered Continue without anything shown.
tables::Answer P_ErrHandle(const ErrorCall& e);

// Installs P_ErrHandle as the engine's handler, keeping the one it replaces
// for the fatal branch to put back, and declares the handler's variables
// that are missing. Clears an earlier end request (writes are allowed
// again).
void installErrorHandler();

// The environment every run works under. Applies each setting that can
// change while the program runs (deleted rows hidden from every command,
// list, count and copy) and sets err_info to "". The other settings are
// fixed where they are met and nothing changes them, so there is nothing to
// apply: the status bar with its 24-hour clock is the frame's; dates are
// shown, typed and converted only as year.month.day with the century;
// tables are created over an existing file and settings files replaced
// whole without a question; tables open shared unless a tool asks for
// exclusive use; a field is left only by Enter, Tab or the mouse; an open
// table keeps any number of row locks at once; there is one program-wide
// set of work areas; every text is Windows-1250 and a table without a
// code-page mark is read as such; no window position or preference is kept
// between runs but the frame's geometry in SCR.MEM; nothing is echoed.
// Safe to run any number of times.
void all_sets();

// Shows "Wciśnij ENTER ..." titled "OPCJA CHWILOWO NIEDOSTĘPNA !!!" (OK,
// closing itself after 5 s).
void blokada();

// --- ending the program -------------------------------------------------

enum class EndReason { None, Fatal, Damaged };

// Called once when the handler requests the end (the main program tells its
// event loop to end there). An empty hook only records the request.
void setEndHook(std::function<void()> hook);
bool endRequested();
EndReason endReason();
// What the main program runs after its event loop ended on a request:
// every work area and database closed, the repair of a damaged table (the
// one request in which tables are written again) with its closing message,
// then every global variable released. Nothing is saved; writes stay
// refused afterwards. Runs once per request; no effect when no end was
// requested.
void finishEnd();

// How the handler waits while a timed wait text stands (1705). Tests
// replace it; an empty function brings back the real sleep.
void setPause(std::function<void(std::chrono::milliseconds)> pause);

// --- routines that nothing in the program calls ---------------------------

// "r,g,b" of palette index 1..16; any other index "255,255,255".
std::string check_kolor(int index);

struct ColourScheme {
  // Palette indices (see check_kolor) of the text and background colours
  // of normal and read-only fields; COLORS.MEM stores them as the numbers
  // `kol_fore`, `kol_back`, `kol_fczyt` and `kol_bczyt`.
  int foreIndex = 2, backIndex = 7, foreReadOnlyIndex = 2, backReadOnlyIndex = 5;
  std::string normal;     // "r,g,b,r,g,b": text colour, then background
  std::string readOnly;
  std::string pairs[10];  // input fields' colour scheme 1
  std::string col_FORE, col_BACK, col_Fczyt, col_Bczyt;  // "r,g,b"
  std::string col_sort = "206,204,187";
};
// The colour scheme: the palette indices from their defaults, read over from
// COLORS.MEM in `dataFolder` when it is there and readable (an unreadable
// file is ignored), give the normal and read-only pairs; the file's
// `wyn_01`..`wyn_10` texts, where present, replace the pairs they name.
ColourScheme INIT_KOLOR(const std::filesystem::path& dataFolder);

// Sets men_akt_1 and men_akt_2 ("\"Arial\",14" and "\"Arial\",18" unless
// FONTY.MEM in `dataFolder` says otherwise) and gives "".
struct FontTexts {
  std::string men_akt_1, men_akt_2;
};
std::string INIT_FONT(const std::filesystem::path& dataFolder, FontTexts* out);

// A warning box titled "Error!" for a lock failure (108, 109, 130) or any
// other message.
void err_fix(int number, const std::string& message);

}  // namespace till::framework
