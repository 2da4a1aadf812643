#pragma once
// Helpers of the interoperability, multi-process and crash tests: temporary
// folders, running outside programs and the workers, and reading the JSON
// lines that the dump tool and the reader scripts print.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace interop {

// Debian's interpreter (the readers are its packages), not a python on PATH.
inline const char* kPython = "/usr/bin/python3";

QString binDir();      // where the build put the programs
QString scriptsDir();  // tests/tables_interop/scripts

struct RunResult {
  int exitCode = -1;  // -1 when the program did not start or crashed
  QByteArray out, err;
};

// Runs a program to its end, feeding `input` on stdin.
RunResult run(const QString& program, const QStringList& args, const QByteArray& input = {});

// Splits output into JSON objects, one per non-empty line; a line that is not
// a JSON object becomes an object {"unparsed": line}.
std::vector<QJsonObject> jsonLines(const QByteArray& out);

// The objects that hold a "values" array (the rows), in output order.
std::vector<QJsonObject> rowsOf(const std::vector<QJsonObject>& lines);

// The Perl XBase::Index module's index_dump, the independent reader of
// compound indexes: whether it is installed, and one tag's entries as it
// lists them in file order ("<key> <recno>" lines, keys without trailing
// blanks). *err holds its complaint when it fails.
bool haveIndexReader();
std::vector<std::pair<std::string, uint32_t>> indexReaderEntries(const std::string& cdx, const std::string& tag,
                                                                  std::string* err);

// A worker process (tblworker) with line-wise access to its stdout.
class Worker {
 public:
  explicit Worker(const QStringList& args);
  // Any other program with the same line-wise access.
  Worker(const QString& program, const QStringList& args);
  ~Worker();  // kills the worker if it still runs
  bool started() const { return started_; }
  // The next line of output without its line end; empty on end or after
  // `seconds` (a safety bound only, far above any expected time).
  QByteArray readLine(int seconds = 60);
  // Every remaining line until the worker exits.
  std::vector<QByteArray> readAll(int seconds = 120);
  void write(const QByteArray& bytes);
  void closeInput();
  void kill();  // SIGKILL, then waits for the end
  int wait(int seconds = 120);  // exit code, -1 when it crashed or was killed
  qint64 pid() const { return proc_.processId(); }

 private:
  QProcess proc_;
  bool started_ = false;
};

}  // namespace interop
