/*
 * Sends ready-made bytes to a print queue that is known by its Windows name. QueueMap turns that
 * name into a spooler queue or a file, using the [queues] section of the settings, and deliver()
 * passes the job to the matching one. sendRaw() does this in one call, while RawOutput gathers
 * several writes into one job. That job leaves when endJob() runs: called directly, by a new
 * selection, by release(), by the destructor, or by a marker object that Qt deletes once the
 * running step is over.
 */
#include "platform/print/raw_queue.h"

#include "platform/base/install_file.h"
#include "platform/base/syserror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "platform/base/cp1250.h"
#include "platform/ui/ui.h"

namespace till::print {
namespace {

std::string text(const QString& s) { return cp1250::fromQString(s); }

// Makes lookups independent of letter case and outer spaces; add() and resolve() must both use it,
// or entries would not be found.
QString key(const QString& windowsName) { return windowsName.trimmed().toUpper(); }

bool isNetworkName(const QString& name) {
  return name.startsWith(QStringLiteral("\\\\")) || name.startsWith(QStringLiteral("//"));
}

// "file:/var/spool//lp" gives a File target with the path "/var/spool/lp", and "lp1" a Spooler
// target. "file:lp" is refused, because a relative path would depend on the working directory.
std::optional<QueueTarget> parseLocal(const QString& local) {
  const QString v = local.trimmed();
  if (v.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
    const QString path = v.mid(5);
    if (!path.startsWith(u'/')) return std::nullopt;
    return QueueTarget{QueueTarget::Kind::File, QDir::cleanPath(path).toStdString()};
  }
  if (v.isEmpty()) return std::nullopt;
  return QueueTarget{QueueTarget::Kind::Spooler, v.toStdString()};
}

// One job appended to a file in one write: a reader of the file never sees
// half of a job followed by another one.
RawStatus appendToFile(const std::string& path, std::string_view bytes) {
  // O_APPEND puts each write at the current end of the file, even when another process has added
  // to it since the opening.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return RawStatus::failure(text(QString::fromUtf8("Nie można otworzyć pliku kolejki %1: %2")
                                       .arg(QString::fromStdString(path), QString::fromStdString(systemErrorText(errno)))));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // write() may take fewer bytes than offered, so the loop goes on from where it stopped; a call
  // interrupted by a signal is simply repeated. An empty job writes nothing but still creates the
  // file.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved at once, since close() may overwrite errno before the message is built.
      const int e = errno;
      ::close(fd);
      return RawStatus::failure(text(QString::fromUtf8("Błąd zapisu do pliku kolejki %1: %2")
                                         .arg(QString::fromStdString(path), QString::fromStdString(systemErrorText(e)))));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on closing, so this result counts as part of the
  // delivery.
  if (::close(fd) != 0)
    return RawStatus::failure(text(QString::fromUtf8("Błąd zapisu do pliku kolejki %1").arg(QString::fromStdString(path))));
  return RawStatus::success();
}

RawStatus deliver(const QueueTarget& target, std::string_view bytes, const std::string& jobName, RawSpooler& spooler) {
  if (target.kind == QueueTarget::Kind::File) return appendToFile(target.local, bytes);
  return spooler.submit(target.local, bytes, jobName);
}

// Guards currentMap(). Both are function-local statics, created on first use, so they do not
// depend on the order in which globals are initialised.
std::mutex& currentMutex() {
  static std::mutex m;
  return m;
}
std::optional<QueueMap>& currentMap() {
  static std::optional<QueueMap> map;
  return map;
}

}  // namespace

QueueMap QueueMap::fromInstallation(const QProcessEnvironment& env, QStringList* problems) {
  QueueMap map;
  // All files fill the same map, so where two assign the same name the one read later wins.
  for (const QString& file : installFiles(env).mappingFiles()) map.readFile(file, problems);
  return map;
}

QueueMap QueueMap::fromFile(const QString& settingsFile, QStringList* problems) {
  QueueMap map;
  map.readFile(settingsFile, problems);
  return map;
}

void QueueMap::readFile(const QString& settingsFile, QStringList* problems) {
  QueueMap& map = *this;
  readInstallSection(settingsFile, QStringLiteral("queues"), [&](const QString& line, const QString& where) {
    // Only the first equals sign divides the line, so "A=b=c" assigns "b=c" to "A". A bad line is
    // reported if the caller gave a list, and reading goes on with the next.
    const qsizetype eq = line.indexOf(u'=');
    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
    if (eq < 0 || !map.add(cp1250::fromQString(line.left(eq)), value.trimmed().toStdString())) {
      if (problems)
        problems->append(QString::fromUtf8("%1: nieprawidłowe przypisanie kolejki wydruku \"%2\" (oczekiwano "
                                           "\"nazwa Windows = kolejka\" lub \"nazwa Windows = file:/ścieżka\")")
                             .arg(where, line));
    }
  });
}

bool QueueMap::add(std::string_view windowsName, std::string_view local) {
  const QString k = key(cp1250::toQString(windowsName));
  if (k.isEmpty()) return false;
  auto target = parseLocal(QString::fromUtf8(local.data(), static_cast<qsizetype>(local.size())));
  if (!target) return false;
  // A repeated name replaces its earlier target.
  entries_[k.toStdString()] = *target;
  return true;
}

// An assignment in the map goes first, so it can redirect any name, even one that is also a local
// queue. Without one, a network name such as "\\srv\lp" fails, and a plain name is taken as the
// spooler queue of the same name. Whether that queue exists is not checked here.
std::optional<QueueTarget> QueueMap::resolve(std::string_view windowsName, std::string* error) const {
  const QString name = cp1250::toQString(windowsName).trimmed();
  if (name.isEmpty()) {
    if (error) *error = text(QString::fromUtf8("Nie podano kolejki wydruku"));
    return std::nullopt;
  }
  auto it = entries_.find(key(name).toStdString());
  if (it != entries_.end()) return it->second;
  if (isNetworkName(name)) {
    if (error)
      *error = text(QString::fromUtf8("Kolejka wydruku \"%1\" nie ma odpowiednika na tym komputerze "
                                      "(plik ustawień instalacji, sekcja [queues])")
                        .arg(name));
    return std::nullopt;
  }
  return QueueTarget{QueueTarget::Kind::Spooler, name.toStdString()};
}

QueueMap QueueMap::current() {
  std::lock_guard<std::mutex> lock(currentMutex());
  // The settings are read on the first call only, under the lock, unless setCurrent() has already
  // supplied a map. The result is a copy, so a later setCurrent() does not alter it under the
  // caller.
  if (!currentMap()) currentMap() = fromInstallation(QProcessEnvironment::systemEnvironment());
  return *currentMap();
}

void QueueMap::setCurrent(const QueueMap& map) {
  std::lock_guard<std::mutex> lock(currentMutex());
  currentMap() = map;
}

RawStatus sendRaw(std::string_view windowsName, std::string_view bytes, const std::string& jobName,
                  const QueueMap& map, RawSpooler& spooler) {
  std::string error;
  const auto target = map.resolve(windowsName, &error);
  if (!target) return RawStatus::failure(error);
  return deliver(*target, bytes, jobName, spooler);
}

RawOutput::RawOutput(RawSpooler* spooler, const QueueMap* map) : spooler_(spooler), map_(map) {}

RawOutput::~RawOutput() {
  if (stepEnd_) {
    // The marker's handler holds this object's address, so it is disconnected before the marker is
    // deleted; otherwise the deletion would run it and could open a message box during
    // destruction. The endJob() below then sends what is left, and its status is dropped.
    QObject::disconnect(stepEnd_, nullptr, nullptr, nullptr);
    delete stepEnd_.data();
  }
  endJob();
}

void RawOutput::sendWhenTheStepEnds() {
  // One pending marker is enough for all writes of a step. Without an application object there is
  // no event loop to delete it, so the job waits for an explicit end.
  if (stepEnd_ || !QCoreApplication::instance()) return;
  // Qt deletes a deferred object only when control is back in the event
  // loop the deletion was asked in, which is the end of the running step.
  auto* marker = new QObject;
  QObject::connect(marker, &QObject::destroyed, [this]() {
    const RawStatus sent = endJob();
    if (!sent.ok())
      ui::current().message(sent.message, cp1250::fromUtf8("Wydruk nie został wysłany"), ui::Icon::Warning);
  });
  marker->deleteLater();
  stepEnd_ = marker;
}

RawSpooler& RawOutput::spooler() const { return spooler_ ? *spooler_ : systemSpooler(); }

// The buffered job goes out first, while its own target is still known. If that fails, the new
// name is not looked at. If the new name then proves unusable, the old selection is already gone,
// and the next write() goes to the default queue.
RawStatus RawOutput::select(std::string_view windowsName) {
  RawStatus sent = endJob();
  if (!sent.ok()) return sent;
  selected_.clear();
  target_.reset();
  std::string error;
  const QueueMap map = map_ ? *map_ : QueueMap::current();
  const auto target = map.resolve(windowsName, &error);
  if (!target) return RawStatus::failure(error);
  if (target->kind == QueueTarget::Kind::Spooler && !spooler().exists(target->local))
    return RawStatus::failure(text(QString::fromUtf8("Kolejka wydruku \"%1\" nie istnieje")
                                       .arg(cp1250::toQString(windowsName).trimmed())));
  selected_ = std::string(windowsName);
  target_ = *target;
  return RawStatus::success();
}

RawStatus RawOutput::write(std::string_view bytes) {
  // With nothing selected, the first write of a job looks up the default queue; if there is none,
  // it fails before anything is buffered.
  if (!target_) {
    const auto def = spooler().defaultQueue();
    if (!def) return RawStatus::failure(text(QString::fromUtf8("Brak drukarki domyślnej")));
    target_ = QueueTarget{QueueTarget::Kind::Spooler, *def};
  }
  buffer_.append(bytes);
  // Set even for empty bytes, so an empty write still produces a job.
  open_ = true;
  sendWhenTheStepEnds();
  return RawStatus::success();
}

// Clears the buffer and the open mark before delivering, so a job that fails is not sent a second
// time by a later call. A call with no open job succeeds and does nothing.
RawStatus RawOutput::endJob() {
  if (!open_) return RawStatus::success();
  std::string bytes;
  bytes.swap(buffer_);
  open_ = false;
  // An open job has a target, because write() sets it before open_. It is copied here since the
  // next line may reset it.
  const QueueTarget target = *target_;
  if (selected_.empty()) target_.reset();  // the default printer is looked up afresh for each job
  return deliver(target, bytes, jobName_, spooler());
}

// Unlike select(), this drops the selection even when sending fails; the status returned is that
// of the last job.
RawStatus RawOutput::release() {
  RawStatus r = endJob();
  selected_.clear();
  target_.reset();
  return r;
}

RawOutput& rawOutput() {
  static RawOutput output;
  return output;
}

}  // namespace till::print
