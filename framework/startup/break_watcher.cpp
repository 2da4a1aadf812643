/*
 * Polls a small shared text file and turns its number into a countdown, a message or the end of
 * the program. StopWatch holds the protocol state, chiefly the deadline, and answers each look
 * with one step; StopSys carries that step out, flushes the open tables and sets its timer again.
 * Copies of the program coordinate only through the file: the one whose countdown runs out first
 * writes "-1", which the others then read as the end. Changed periods must be set before a StopSys
 * is constructed, because it copies them.
 */
#include "framework/startup/break_watcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

// Works across midnight: from 23:59:50 to 00:00:10 the next day is 86400 - 86380 = 20. Fractions
// are cut towards zero, so 900 ms left counts as 0.
int64_t secondsBetween(const DateTime& from, const DateTime& to) {
  int64_t days = to.date().julian() - from.date().julian();
  return days * 86400 + (to.msOfDay() - from.msOfDay()) / 1000;
}

std::string rightAligned(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

bool isFile(const QString& native) {
  QFileInfo fi(native);
  return fi.exists() && !fi.isDir();
}

}  // namespace

// Two characters limit the result to -9 .. 99: "-1" gives -1, "5 min" gives 5 and "120" gives 12.
int stopValueOf(std::string_view bytes) {
  if (bytes.empty() || bytes.size() >= 127) return 0;
  std::string_view head = bytes.substr(0, 2);
  size_t i = 0;
  while (i < head.size() && head[i] == ' ') ++i;
  bool negative = false;
  if (i < head.size() && (head[i] == '-' || head[i] == '+')) {
    negative = head[i] == '-';
    ++i;
  }
  int n = 0;
  while (i < head.size() && head[i] >= '0' && head[i] <= '9') n = n * 10 + (head[i++] - '0');
  return negative ? -n : n;
}

int readStopValue(const QString& nativePath) {
  int fd = ::open(nativePath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 9999;
  struct stat st {};
  int value = 0;
  // The upper limit is the buffer's size. An empty or longer file leaves the value 0, which tick()
  // takes as a request for a break.
  if (::fstat(fd, &st) == 0 && st.st_size >= 1 && st.st_size <= 126) {
    char buf[126];
    ssize_t got = ::read(fd, buf, static_cast<size_t>(st.st_size));
    if (got > 0) value = stopValueOf(std::string_view(buf, static_cast<size_t>(got)));
  }
  ::close(fd);
  return value;
}

bool writeStopValue(const QString& nativePath, std::string_view two) {
  // Without O_CREAT and O_TRUNC a file that has gone is not created again, and the bytes after the
  // first two stay.
  int fd = ::open(nativePath.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, two.data(), two.size(), 0) == static_cast<ssize_t>(two.size());
  // fsync stands first so that it runs even after a failed write; `ok` still keeps that failure.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  return ok;
}

std::optional<QString> findStopFile(std::string_view code) {
  const QString name = QStringLiteral("STOP.") + QString::fromLatin1(code.data(), static_cast<int>(code.size()));
  const PathMap map = PathMap::current();
  ResolvedPath here = map.resolve(name);
  if (here.ok() && isFile(here.native)) return here.native;
  // "\NAME" is the root of the current folder's drive; a folder outside
  // every mapping would make that the machine's own root, which is no
  // drive of the data folder.
  if (!map.windowsForm(QDir::currentPath())) return std::nullopt;
  ResolvedPath root = map.resolve(QStringLiteral("\\") + name);
  if (root.ok() && isFile(root.native)) return root.native;
  return std::nullopt;
}

namespace {
std::optional<StopPeriods>& periodsOverride() {
  static std::optional<StopPeriods> p;
  return p;
}
}  // namespace

StopPeriods stopPeriods() { return periodsOverride().value_or(StopPeriods{}); }

void setStopPeriods(const std::optional<StopPeriods>& periods) { periodsOverride() = periods; }

StopWatch::StopWatch(std::string_view code) {
  // Keeps at most three characters and raises only ASCII letters, so "kasa" becomes "KAS".
  for (char c : code.substr(0, 3)) code_ += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

bool StopWatch::refusesStart() const {
  std::optional<QString> file = findStopFile(code_);
  if (!file) return false;
  int v = readStopValue(*file);
  // Refuses at 1 and below 0. A file that cannot be opened reads as 9999 and does not stop the
  // start.
  return v < 2 && v != 0;
}

StopWatch::Step StopWatch::tick() {
  Step step;
  std::optional<QString> file = findStopFile(code_);
  if (!file) {
    // Removing the file cancels the countdown; a file that appears later starts a new one.
    deadline_ = DateTime();
    if (waitShown_) step.act = Act::ClearWait;
    waitShown_ = false;
    return step;
  }
  lastValue_ = readStopValue(*file);
  const int v = lastValue_;
  if (v < 0) {
    step.act = Act::EndKod3;
    return step;
  }
  if (v == 0) {
    // The deadline is not set here: the next look reads the 20 and starts the countdown.
    if (isFile(*file)) writeStopValue(*file, "20");
    return step;
  }
  // The deadline is set once, from the first number seen. Later numbers from 1 up do not move it,
  // so the minutes that the copies write back cannot stretch the countdown.
  if (v < 99 && !counting()) {
    deadline_ = Clock::now().addSeconds(int64_t{v} * 60);
    return step;
  }
  if (!counting()) return step;

  const DateTime now = Clock::now();
  const int64_t left = secondsBetween(now, deadline_);
  if (left <= 0) {
    if (isFile(*file)) writeStopValue(*file, "-1");
    step.act = Act::EndQuiet;
    return step;
  }
  // 90 seconds left give 120 / 60 = 2, 89 give 1 and 29 give 0.
  const int64_t minutes = (left + 30) / 60;  // halves upwards
  step.act = Act::ShowWait;
  step.waitText = cp1250::fromUtf8("Krótka przerwa techniczna, wyjdź z programu...  (pozostało minut: ") +
                  std::to_string(minutes) + ")   " + rightAligned(left, 8);
  waitShown_ = true;
  // A written 0 would read as a new request and 99 as no break, so both are left out. Padding
  // replaces both old digits: 9 over "10" is written as " 9".
  if (minutes >= 1 && minutes <= 98 && minutes != v) writeStopValue(*file, rightAligned(minutes, 2));
  return step;
}

StopSys::StopSys(std::string_view code, std::function<void()> end, QObject* parent)
    : QObject(parent), watch_(code), end_(std::move(end)), periods_(stopPeriods()) {
  // Single shot: each look sets the timer for the next one at its end, so the timer cannot start a
  // look while another waits in a message.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &StopSys::tick);
}

bool StopSys::start() {
  if (watch_.refusesStart()) {
    ended_ = true;
    ui::current().message(cp1250::fromUtf8(kStopText), cp1250::fromUtf8(kStopTitleKod1), ui::Icon::Warning,
                          ui::Buttons::Ok, std::chrono::milliseconds(5000));
    if (end_) end_();
    return false;
  }
  timer_.start(watch_.period(periods_));
  return true;
}

void StopSys::tick() {
  if (ended_) return;
  // The clock moves before the look: with a step of 60, a 20-minute countdown ends within 20
  // further looks.
  if (periods_.clockStepSeconds > 0) Clock::advance(periods_.clockStepSeconds);
  StopWatch::Step step = watch_.tick();
  switch (step.act) {
    case StopWatch::Act::None:
      break;
    case StopWatch::Act::ShowWait:
      ui::current().showWait(step.waitText);
      break;
    case StopWatch::Act::ClearWait:
      ui::current().clearWait();
      break;
    case StopWatch::Act::EndKod3:
      // Set before the message and the hook, so a tick() arriving during either returns at once
      // and the hook is not called twice.
      ended_ = true;
      ui::current().clearWait();
      ui::current().message(cp1250::fromUtf8(kStopText), cp1250::fromUtf8(kStopTitleKod3), ui::Icon::Warning,
                            ui::Buttons::Ok, std::chrono::milliseconds(5000));
      if (end_) end_();
      return;
    case StopWatch::Act::EndQuiet:
      ended_ = true;
      ui::current().clearWait();
      if (end_) end_();
      return;
  }
  // Every open table to disk, so that other workstations see it. Not while
  // a modal box waits inside other work (a nested event loop): a routine may
  // then be halfway through a table.
  if (QThread::currentThread()->loopLevel() <= 1) {
    tables::WorkAreas& areas = tables::workAreas();
    for (int n = 1; n <= tables::WorkAreas::kMaxAreas; ++n)
      if (tables::Table* t = areas.table(n)) (void)t->flush(true);
  }
  // The period is asked for after the step, so a countdown that has just begun is looked at again
  // after 5 seconds, not 30, with the usual periods.
  timer_.start(watch_.period(periods_));
}

}  // namespace till::framework
