// Running outside programs, with the stand-in program argecho.

#include "platform/base/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cerrno>

using namespace std::chrono_literals;

namespace till {
namespace {

const QString kArgecho = QStringLiteral(TILL_BIN_DIR "/argecho");

// Reads argecho's "<length>:<bytes>\n" records.
QList<QByteArray> readEchoed(const QString& file) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  const QByteArray all = f.readAll();
  QList<QByteArray> out;
  qsizetype pos = 0;
  while (pos < all.size()) {
    const qsizetype colon = all.indexOf(':', pos);
    if (colon < 0) break;
    const qsizetype len = all.mid(pos, colon - pos).toLongLong();
    out.append(all.mid(colon + 1, len));
    pos = colon + 1 + len + 1;  // the record's line break
  }
  return out;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    ASSERT_TRUE(QFileInfo(kArgecho).isExecutable()) << kArgecho.toStdString();
  }
  QString file(const char* name) const { return tmp_.filePath(QString::fromUtf8(name)); }
  QTemporaryDir tmp_;
};

TEST_F(ProcessTest, ArgumentsArriveUnchangedWithoutAShell) {
  const QStringList args = {
      QStringLiteral("two words"),
      QStringLiteral("\"quoted\" and 'single'"),
      QStringLiteral("C:\\PELNOR\\EXE\\"),
      QStringLiteral("back\\\\slash\\\"quote"),
      QStringLiteral("$HOME `id` $(id) a;b|c&d>e<f *"),
      QString(),
      QStringLiteral("  "),
      QStringLiteral("line\nbreak"),
      QStringLiteral("zażółć gęślą jaźń"),
      QStringLiteral("--exit"),  // after "--" an option-like text is just data
  };
  const QString out = file("args.txt");
  RunResult r = runProgram(kArgecho, QStringList{"--out", out, "--"} + args);
  ASSERT_TRUE(r.succeeded()) << r.message.toStdString();
  EXPECT_TRUE(r.message.isEmpty());
  const QList<QByteArray> got = readEchoed(out);
  ASSERT_EQ(got.size(), args.size());
  for (qsizetype i = 0; i < args.size(); ++i) EXPECT_EQ(got[i], args[i].toUtf8()) << i;

  // The same through the stand-in's JSON form, read by Qt's own parser.
  const QString json = file("args.json");
  r = runProgram(kArgecho, QStringList{"--json", "--out", json, "--"} + args);
  ASSERT_TRUE(r.succeeded()) << r.message.toStdString();
  QFile f(json);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).array().toVariantList(),
            QJsonArray::fromStringList(args).toVariantList());
}

TEST_F(ProcessTest, ExitCodeIsReported) {
  for (int code : {0, 1, 3, 255}) {
    RunResult r = runProgram(kArgecho, {"--exit", QString::number(code)});
    EXPECT_EQ(r.outcome, RunResult::Outcome::Exited) << code;
    EXPECT_EQ(r.exitCode, code);
    EXPECT_EQ(r.succeeded(), code == 0);
    EXPECT_EQ(r.message.isEmpty(), code == 0) << r.message.toStdString();
  }
}

TEST_F(ProcessTest, MissingProgramGivesItsMessageAndFalse) {
  QFile notExecutable(file("qlr_transfer.exe"));
  ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
  notExecutable.close();
  const QString cases[] = {
      file("qz_ask_nip.exe"),                      // no such file
      file("qlr_transfer.exe"),                    // a file that cannot run
      tmp_.path(),                                 // a folder
      QStringLiteral("till-no-such-program-here"),  // not in PATH
      QString(),
  };
  for (const QString& program : cases) {
    RunResult r = runProgram(program, {"x"});
    EXPECT_EQ(r.outcome, RunResult::Outcome::NotFound) << program.toStdString();
    EXPECT_FALSE(r.exited());
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(r.message.contains(program)) << r.message.toStdString();
  }
}

TEST_F(ProcessTest, TimeOutIsReportedAndTheChildIsKilled) {
  const QString pidFile = file("pid");
  RunResult r = runProgram(kArgecho, {"--pid", pidFile, "--sleep", "60000"}, {.timeout = 200ms});
  EXPECT_EQ(r.outcome, RunResult::Outcome::TimedOut);
  EXPECT_FALSE(r.succeeded());
  EXPECT_FALSE(r.message.isEmpty());
  QFile f(pidFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const pid_t pid = f.readAll().trimmed().toInt();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), -1);  // gone and reaped, not left running
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProcessTest, ProgramThatEndsWithinTheTimeOutIsNotKilled) {
  RunResult r = runProgram(kArgecho, {"--exit", "4"}, {.timeout = 60000ms});
  EXPECT_EQ(r.outcome, RunResult::Outcome::Exited);
  EXPECT_EQ(r.exitCode, 4);
}

TEST_F(ProcessTest, CrashIsReported) {
  RunResult r = runProgram(kArgecho, {"--crash"});
  EXPECT_EQ(r.outcome, RunResult::Outcome::Crashed);
  EXPECT_FALSE(r.exited());
  EXPECT_FALSE(r.message.isEmpty());
}

// Counts the user input that reaches it.
class InputWindow : public QWindow {
 public:
  int presses = 0;
  int keys = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

void postClickAndKey(QWindow* w) {
  const QPointF at(5, 5);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
}

TEST_F(ProcessTest, WaitInGuiProgramKeepsEventsFlowingButDropsUserInput) {
  static int argc = 1;
  static char arg0[] = "test_base";
  static char* argv[] = {arg0, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  InputWindow window;
  window.resize(50, 50);
  window.show();

  // Control: outside a wait the same input arrives.
  postClickAndKey(&window);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.presses, 1);
  ASSERT_EQ(window.keys, 1);

  // During the wait: a timer (as a repaint would) still runs, the click and
  // the key posted meanwhile never arrive, not even after the wait.
  bool timerRan = false;
  QTimer::singleShot(0, &window, [&] {
    timerRan = true;
    postClickAndKey(&window);
  });
  RunResult r = runProgram(kArgecho, {"--sleep", "60000"}, {.timeout = 300ms});
  EXPECT_EQ(r.outcome, RunResult::Outcome::TimedOut);
  EXPECT_TRUE(timerRan);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(window.presses, 1);
  EXPECT_EQ(window.keys, 1);

  // The loop also ends as soon as the program does, with its code.
  r = runProgram(kArgecho, {"--exit", "7"});
  EXPECT_EQ(r.outcome, RunResult::Outcome::Exited);
  EXPECT_EQ(r.exitCode, 7);

  // And input flows again afterwards.
  postClickAndKey(&window);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.presses, 2);
}

}  // namespace
}  // namespace till
