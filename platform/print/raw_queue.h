#pragma once
// Raw print jobs: bytes handed to a print queue exactly as they are, past
// the printer driver (the fiscal printer's frames, single printer lines).
//
// Queue names in the program's settings are Windows names: a network form
// "\\komp1\fiskalna" or a plain name "Fiskalna". The installation settings file
// (the file platform/base/paths.h describes) maps them, in its section
// "[queues]", to what this machine has:
//
//   [queues]
//   ; the local CUPS queue "fiskalna"
//   \\komp1\fiskalna = fiskalna
//   ; the bytes appended to a file
//   Kasa fiskalna = file:/var/spool/till/fisk.bin
//
// Windows names are compared without regard to letter case (as Windows
// does); the file's text is UTF-8. A plain name that is not listed
// is taken as the local queue of the same name; a network name that is not
// listed is refused, since no local queue can be guessed from it. A "file:"
// queue needs an absolute path; each job is appended to the file in one
// write, so several jobs follow each other as a device would receive them.
//
// Which print system takes the local queues is a RawSpooler: CUPS's raw
// format on this platform (a Windows build fills the same interface with the
// spooler's raw data type). Nothing here throws; every routine reports
// failure to its caller, and a queue that does not exist is a failure, never
// a success.

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace till::print {

// The outcome of a raw-print step: ok, or a message for the user
// (Windows-1250, naming the queue).
struct RawStatus {
  std::string message;
  bool ok() const { return message.empty(); }
  static RawStatus success() { return {}; }
  static RawStatus failure(std::string m) { return {m.empty() ? std::string("?") : std::move(m)}; }
};

// Where a Windows queue name leads on this machine.
struct QueueTarget {
  enum class Kind { Spooler, File };
  Kind kind = Kind::Spooler;
  std::string local;  // Spooler: the local queue name (UTF-8); File: the native path
};

// The [queues] section of the installation settings.
class QueueMap {
 public:
  QueueMap() = default;

  // Reads the [queues] of the installation files in force for `env`
  // (platform/base/install_file.h: the system-wide file when trusted, then
  // the account's own, whose entries replace those of the same name). A
  // missing file gives an empty map. Lines it cannot use make `problems`
  // receive a message each (when given) and are skipped.
  static QueueMap fromInstallation(const QProcessEnvironment& env, QStringList* problems = nullptr);
  static QueueMap fromFile(const QString& settingsFile, QStringList* problems = nullptr);

  // Adds (or replaces) one mapping: `windowsName` in Windows-1250, `local`
  // (UTF-8) a local queue name or "file:/absolute/path".
  // False, with the map unchanged, for an empty Windows name or a value of
  // neither form (a relative file path, an empty name).
  bool add(std::string_view windowsName, std::string_view local);

  // Where `windowsName` (Windows-1250 bytes, blanks around ignored) leads;
  // nullopt with `error` set (when given) for an empty name or an unmapped
  // network name.
  std::optional<QueueTarget> resolve(std::string_view windowsName, std::string* error = nullptr) const;

  // The process-wide map: fromInstallation(system environment) until set.
  static QueueMap current();
  static void setCurrent(const QueueMap& map);

 private:
  void readFile(const QString& settingsFile, QStringList* problems);

  std::map<std::string, QueueTarget> entries_;  // key: upper-cased Windows name (UTF-8)
};

// A print system that takes raw jobs for its local queues.
class RawSpooler {
 public:
  virtual ~RawSpooler() = default;
  // Submits `bytes` as one job of the raw data type to the local queue.
  // Fails (and submits nothing) when the queue does not exist or the print
  // system cannot be reached; a job that fails half way is cancelled.
  virtual RawStatus submit(const std::string& queue, std::string_view bytes, const std::string& jobName) = 0;
  // True when the local queue exists (false also when the print system
  // cannot be reached).
  virtual bool exists(const std::string& queue) = 0;
  // The system's default queue; nullopt when there is none.
  virtual std::optional<std::string> defaultQueue() = 0;
};

// The platform's spooler (CUPS here). Lives for the whole program.
RawSpooler& systemSpooler();

// Sends `bytes` as one raw job to the queue named `windowsName`: resolved
// through `map`, then appended to the file or submitted to `spooler`.
// `jobName` (Windows-1250) names the job in the queue.
RawStatus sendRaw(std::string_view windowsName, std::string_view bytes, const std::string& jobName = "till",
                  const QueueMap& map = QueueMap::current(), RawSpooler& spooler = systemSpooler());

// The program's "current printer" for raw lines. It is the system's default
// printer until a queue is selected; the bytes written while a queue is
// selected are collected and leave as one raw job when it is released (or
// when another queue is selected), so that a sequence of frames reaches the
// device as one job, never interleaved with another workstation's.
//
// A job its caller left open leaves when the caller's step ends: once
// control is back in the event loop that ran the step (a box or dialog the
// step opens in between does not end it). Its failure is then shown through
// the Ui, titled "Wydruk nie został wysłany". Without an application object
// there are no steps, and an open job waits for endJob, release or the end.
class RawOutput {
 public:
  explicit RawOutput(RawSpooler* spooler = nullptr, const QueueMap* map = nullptr);
  ~RawOutput();  // a job still open is sent (its outcome cannot be reported)
  RawOutput(const RawOutput&) = delete;
  RawOutput& operator=(const RawOutput&) = delete;

  // Makes the queue `windowsName` current. An open job is sent first (its
  // failure is returned and the selection is then not made). Fails, leaving
  // the default printer current, when the name does not resolve or the
  // queue does not exist.
  RawStatus select(std::string_view windowsName);
  // Adds bytes to the current printer's open job (opening one). Always ok
  // for a selected queue; for the default printer it fails when there is
  // none.
  RawStatus write(std::string_view bytes);
  // Sends the open job; nothing open: ok, nothing sent. The job is gone
  // either way; on failure nothing of it reached the queue.
  RawStatus endJob();
  // endJob(), then the default printer is current again.
  RawStatus release();

  // The Windows name of the selected queue; "" while the default printer
  // is current.
  const std::string& selected() const { return selected_; }
  // Bytes waiting in the open job.
  std::size_t pending() const { return buffer_.size(); }

  void setJobName(std::string name) { jobName_ = std::move(name); }

 private:
  RawSpooler& spooler() const;
  // Sends the open job once the running step has ended.
  void sendWhenTheStepEnds();

  QPointer<QObject> stepEnd_;  // deleted, later, when the step that opened the job has ended

  RawSpooler* spooler_;
  const QueueMap* map_;
  std::string selected_;
  std::optional<QueueTarget> target_;  // where the open job goes
  std::string buffer_;
  bool open_ = false;
  std::string jobName_ = "till";
};

// The program-wide current printer for raw lines.
RawOutput& rawOutput();

}  // namespace till::print
