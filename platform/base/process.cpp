#include "platform/base/process.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>

namespace till {
namespace {

// Swallows user input for as long as it is installed on the application.
// Excluding input from the wait loop (ExcludeUserInputEvents) would only
// postpone it: the queued click would arrive after the wait and start the
// same action again. Dropping it is what the wait promises.
class InputBlocker : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
        return true;
      default:
        return false;
    }
  }
};

bool inGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
}

QString located(const QString& program) {
  if (program.contains(u'/')) {
    QFileInfo fi(program);
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

}  // namespace

RunResult runProgram(const QString& program, const QStringList& arguments,
                     const RunOptions& options) {
  RunResult r;
  const QString path = program.isEmpty() ? QString() : located(program);
  if (path.isEmpty()) {
    r.outcome = RunResult::Outcome::NotFound;
    r.message = QStringLiteral("Nie znaleziono programu \"%1\" (brak pliku albo nie można go "
                               "uruchomić).")
                    .arg(program);
    return r;
  }

  QProcess proc;
  proc.setProgram(path);
  proc.setArguments(arguments);
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.start();
  if (!proc.waitForStarted(-1)) {
    r.outcome = RunResult::Outcome::FailedToStart;
    r.message = QStringLiteral("Nie udało się uruchomić programu \"%1\": %2")
                    .arg(program, proc.errorString());
    return r;
  }

  bool timedOut = false;
  const int limit = options.timeout ? static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                                          0, std::min<std::chrono::milliseconds::rep>(
                                                 options.timeout->count(), INT32_MAX)))
                                    : -1;
  if (inGuiThread()) {
    QEventLoop loop;
    InputBlocker blocker;
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    QCoreApplication::instance()->installEventFilter(&blocker);
    if (limit >= 0) timer.start(limit);
    if (proc.state() != QProcess::NotRunning) loop.exec();
    QCoreApplication::instance()->removeEventFilter(&blocker);
  } else {
    timedOut = !proc.waitForFinished(limit) && proc.state() != QProcess::NotRunning;
  }

  if (timedOut && proc.state() != QProcess::NotRunning) {
    proc.kill();
    proc.waitForFinished(-1);
    r.outcome = RunResult::Outcome::TimedOut;
    r.message = QStringLiteral("Program \"%1\" nie zakończył się w ciągu %2 s i został zatrzymany.")
                    .arg(program)
                    .arg(limit / 1000.0, 0, 'g', 3);
    return r;
  }
  // The child may have ended just as the timer fired; its own end counts.
  if (proc.state() != QProcess::NotRunning) proc.waitForFinished(-1);

  if (proc.exitStatus() == QProcess::CrashExit) {
    r.outcome = RunResult::Outcome::Crashed;
    r.message = QStringLiteral("Program \"%1\" zakończył się awarią.").arg(program);
    return r;
  }
  r.outcome = RunResult::Outcome::Exited;
  r.exitCode = proc.exitCode();
  if (r.exitCode != 0)
    r.message = QStringLiteral("Program \"%1\" zakończył się z kodem %2.").arg(program).arg(r.exitCode);
  return r;
}

}  // namespace till
