/*
 * Starts outside programs through QProcess and turns their output into values that tests can
 * compare. One-shot programs go through run(), which gathers both output streams and an exit code;
 * the index reader is built on it. A Worker instead stays alive between calls, so a test can read
 * a line, act while the process holds its state, then close its input and collect the exit code.
 * All waiting is blocking and bounded, so no event loop is needed.
 */
#include "tests/tables_interop/support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

namespace interop {

QString binDir() {
  // A non-empty environment variable overrides the directory compiled in.
  QByteArray env = qgetenv("TILL_BIN_DIR");
  return env.isEmpty() ? QString(TILL_BIN_DIR) : QString::fromLocal8Bit(env);
}

QString scriptsDir() { return QString(TILL_SOURCE_DIR) + "/tests/tables_interop/scripts"; }

RunResult run(const QString& program, const QStringList& args, const QByteArray& input) {
  RunResult r;
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(30000)) {
    r.err = "cannot start " + program.toLocal8Bit();
    return r;
  }
  if (!input.isEmpty()) p.write(input);
  // Input still buffered is written before the channel closes; the program then sees end of input,
  // without which one that reads stdin to its end would not finish.
  p.closeWriteChannel();
  p.waitForFinished(300000);
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

std::vector<QJsonObject> jsonLines(const QByteArray& out) {
  std::vector<QJsonObject> lines;
  for (const QByteArray& line : out.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error == QJsonParseError::NoError && doc.isObject())
      lines.push_back(doc.object());
    else
      lines.push_back(QJsonObject{{"unparsed", QString::fromUtf8(line)}});
  }
  return lines;
}

std::vector<QJsonObject> rowsOf(const std::vector<QJsonObject>& lines) {
  std::vector<QJsonObject> rows;
  for (const QJsonObject& o : lines)
    if (o.contains("values")) rows.push_back(o);
  return rows;
}

Worker::Worker(const QStringList& args) : Worker(binDir() + "/tblworker", args) {}

Worker::Worker(const QString& program, const QStringList& args) {
  proc_.setProcessChannelMode(QProcess::SeparateChannels);
  proc_.start(program, args);
  started_ = proc_.waitForStarted(30000);
}

Worker::~Worker() {
  if (proc_.state() != QProcess::NotRunning) kill();
}

QByteArray Worker::readLine(int seconds) {
  while (!proc_.canReadLine()) {
    if (proc_.state() == QProcess::NotRunning) break;
    if (!proc_.waitForReadyRead(seconds * 1000)) break;
  }
  // Without a complete line, whatever is buffered is returned, so a last line lacking its newline
  // is not lost.
  QByteArray line = proc_.canReadLine() ? proc_.readLine() : proc_.readAll();
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

std::vector<QByteArray> Worker::readAll(int seconds) {
  proc_.waitForFinished(seconds * 1000);
  std::vector<QByteArray> lines;
  for (QByteArray l : proc_.readAllStandardOutput().split('\n'))
    if (!l.isEmpty()) lines.push_back(l);
  return lines;
}

bool haveIndexReader() { return QFile::exists("/usr/bin/index_dump") && QFile::exists("/usr/bin/perl"); }

std::vector<std::pair<std::string, uint32_t>> indexReaderEntries(const std::string& cdx, const std::string& tag,
                                                                  std::string* err) {
  RunResult r = run("/usr/bin/perl",
                    {"/usr/bin/index_dump", "--type=char", QString::fromStdString(cdx), QString::fromStdString(tag)});
  std::vector<std::pair<std::string, uint32_t>> out;
  if (r.exitCode != 0) *err = r.err.left(500).toStdString();
  for (const QByteArray& line : r.out.split('\n')) {
    if (line.isEmpty()) continue;
    // Splitting at the last blank keeps blanks inside a key: "NOWAK 4" splits at 5 into key
    // "NOWAK" and record 4.
    int sp = line.lastIndexOf(' ');
    out.emplace_back(line.left(sp).toStdString(), line.mid(sp + 1).toUInt());
  }
  return out;
}

void Worker::write(const QByteArray& bytes) {
  proc_.write(bytes);
  // Pushes the bytes out now, since no event loop runs to do it later.
  proc_.waitForBytesWritten(30000);
}

void Worker::closeInput() { proc_.closeWriteChannel(); }

void Worker::kill() {
  proc_.kill();
  proc_.waitForFinished(30000);
}

int Worker::wait(int seconds) {
  // waitForFinished also returns false for a process that has already ended, as after readAll(),
  // so only one still running counts as a timeout.
  if (!proc_.waitForFinished(seconds * 1000) && proc_.state() != QProcess::NotRunning) return -1;
  return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
}

}  // namespace interop
