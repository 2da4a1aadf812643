#pragma once
// Errors of the table engine: one program-wide handler and the table of
// error numbers.
//
// Every failing step of the engine builds an ErrorInfo and hands it to the
// one installed handler. The handler answers Continue (the step stays failed,
// has had no effect, and the routine returns a failed Status) or Retry (the
// step runs again; the program's handler answers so for 1718, a read-only
// file). With no handler installed every error is answered Continue.
//
// Numbers are the dialect's run-time error numbers, all inside the vocabulary
// of the program's error handler, except the contract violations of the last
// group below (unknown field, no table, wrong value type, record out of
// range, exclusive use needed): those are bugs of the calling code, reported
// under the dialect's own numbers, which the program's handler does not know
// and so answers by ending the program, as the dialect's run time would.

#include <functional>
#include <string>

namespace till::tables {

enum class Err : int {
  None = 0,
  FileNotFound = 1,          // file does not exist
  FileInUse = 3,             // the table is already open in this session
  AliasInUse = 24,           // alias already used by another work area
  NumericOverflow = 39,      // value too wide for its field (see TooWide)
  MemoInvalid = 41,          // memo file missing or invalid
  InUseElsewhere = 108,      // file in use by another workstation / auto lock timed out
  RecordLocked = 109,        // record locked by another workstation
  IndexMismatch = 114,       // index does not match the table
  TagNotFound = 1683,        // no tag of that number in the index
  CannotCreate = 1426,       // file cannot be created
  WriteFailed = 1105,        // the disk failed a write (disk full, broken share)
  AccessDenied = 1705,       // access refused: permissions, an open that conflicts with
                             // another's exclusive use
  StructuralIndexMissing = 1707,
  ReadOnly = 1718,           // file is read-only, or a write to a table opened for reading
  Damaged = 2091,            // table damaged; ErrorInfo::path names the file
  // Contract violations (outside the handler's vocabulary on purpose):
  OutOfRange = 5,            // record number outside the table
  DataTypeMismatch = 9,      // a value of the wrong type for the field
  Syntax = 10,               // an expression text that does not compile
  FieldNotFound = 12,        // no such field
  NoTable = 52,              // no table open in the work area
  ExclusiveNeeded = 110,     // pack/zap/structure change on a shared table
};

// The number of an error (its enum value).
inline int errorNumber(Err e) { return static_cast<int>(e); }

// The dialect's message text for a number; for Damaged the path is shown
// between apostrophes: "Table 'X.DBF' has become corrupted. ...".
std::string errorMessage(Err e, const std::string& path);

struct ErrorInfo {
  int number = 0;
  Err code = Err::None;
  std::string message;  // as errorMessage()
  std::string where;    // the engine routine that failed ("replace", "append" ...)
  std::string path;     // the file concerned, when there is one
};

enum class Answer { Continue, Retry };
using ErrorHandler = std::function<Answer(const ErrorInfo&)>;

// Installs the one handler (an empty function removes it). Returns the
// previous one, so that tests can restore it.
ErrorHandler setErrorHandler(ErrorHandler h);

// Hands e to the installed handler and returns its answer (Continue when
// none is installed). The engine calls this; the program does not need to.
Answer reportError(const ErrorInfo& e);

// The outcome of an engine routine. Ok, or the error that was reported to
// the handler. A value too wide for its field is reported under 39 and
// additionally marked tooWide(): the write did not happen and the caller must
// show its own message (39 passes the handler quietly).
class [[nodiscard]] Status {
 public:
  Status() = default;  // Ok
  static Status ok() { return Status(); }
  static Status fail(Err e) { Status s; s.err_ = e; return s; }
  bool isOk() const { return err_ == Err::None; }
  explicit operator bool() const { return isOk(); }
  Err code() const { return err_; }
  int number() const { return errorNumber(err_); }
  bool tooWide() const { return err_ == Err::NumericOverflow; }

 private:
  Err err_ = Err::None;
};

// How many handler calls are running now (the handler may itself close
// tables, as the repair does: the work areas then keep the closed objects
// alive until the engine routine that reported has returned).
int handlerDepth();

// Builds the ErrorInfo of e, reports it and returns its answer.
Answer raise(Err e, const std::string& where, const std::string& path);

// The stop of every write once the program has decided to end. The routine
// that met a fatal error or a damaged table still runs to its end before
// the main program closes everything; from stopWrites() on, every write,
// lock and flush of the engine in this process (rows, headers, index tags,
// containers, created tables and copied files) fails at once under 1705
// with no effect and without being reported, so that the rest of that
// routine changes nothing on disk. Reading, unlocking and closing go on; a
// close still writes what an exclusive open had accepted before the stop.
// resumeWrites() lifts the stop (the repair of a damaged table runs after
// every table was closed).
void stopWrites();
void resumeWrites();
bool writesStopped();

}  // namespace till::tables
