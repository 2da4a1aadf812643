// A real copy of the program under a real X server with a window manager:
// the maintenance break's wait text takes neither the focus nor the clicks,
// and the menus stay usable from the keyboard under it. Skipped where Xvfb,
// openbox or xdotool is missing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include "start_support.h"

namespace starttest {
namespace {

// Waits, looking every 50 ms, until `done` holds; false after `limitMs`.
// The limit only stops a broken run: nothing here depends on how fast the
// other side is.
bool waitUntil(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QThread::msleep(50);
  }
  return true;
}

class RealX : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    if (!QFileInfo::exists(program())) GTEST_SKIP() << "built without the testable program (TILL_TEST_HOOKS)";
    // Xvfb picks a free display itself and names it once it takes clients.
    xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
      xvfb_.waitForReadyRead(50);
      out += xvfb_.readAllStandardOutput();
      return out.contains('\n') || xvfb_.state() == QProcess::NotRunning;
    })) << "Xvfb named no display";
    ASSERT_TRUE(out.contains('\n')) << "Xvfb did not start";
    display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), display_);
    wm_.setProcessEnvironment(env_);
    wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(waitUntil([&] {
      return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
          .contains(QStringLiteral("window id"));
    })) << "openbox did not take the screen";
  }
  void TearDown() override {
    if (copy_) stop(*copy_);
    stop(wm_);
    stop(xvfb_);
    StartTest::TearDown();
  }
  static void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill(), p.waitForFinished(5000);
  }

  // An X tool's standard output ("" when it failed).
  QString tool(const QString& name, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(name, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  }
  QStringList windowsOfCopy(const QString& name = {}) const {
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(copy_->processId())};
    if (!name.isEmpty()) args << QStringLiteral("--name") << name;
    else args << QStringLiteral("--name") << QStringLiteral(".*");
    const QString out = tool(QStringLiteral("xdotool"), args);
    return out.isEmpty() ? QStringList() : out.split(u'\n');
  }
  QRect geometryOf(const QString& id) const {
    QRect r;
    for (const QString& l : tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                             QStringLiteral("--shell"), id})
                                .split(u'\n')) {
      const int v = l.section(u'=', 1).toInt();
      if (l.startsWith(u"X=")) r.moveLeft(v);
      if (l.startsWith(u"Y=")) r.moveTop(v);
      if (l.startsWith(u"WIDTH=")) r.setWidth(v);
      if (l.startsWith(u"HEIGHT=")) r.setHeight(v);
    }
    return r;
  }
  QString activeWindow() const { return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}); }
  bool logHas(const std::string& tag, const std::string& kind, const std::string& text = {}) const {
    for (const Shown& s : shownIn(tag))
      if (s.kind == kind && (text.empty() || s.text == text)) return true;
    return false;
  }

  QProcess xvfb_, wm_;
  std::unique_ptr<QProcess> copy_;
  QString display_;
  QProcessEnvironment env_;
};

TEST_F(RealX, TheBreakCountdownLeavesTheFocusAndTheMenusToTheUserWhoEndsByKeyboard) {
  const fs::path data = start_ / "dane";
  pointTo(data);
  fs::create_directories(data);
  writeAll(data / "STOP.KAS", "30");  // a break in 30 minutes: the countdown
  copy_ = startCopy(start_, {"waits shown"}, "realx", "100,100", [&](QProcessEnvironment& env) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display_);
  });

  // The frame is up and has the focus, and the wait text is on the screen.
  QString frame, wait;
  ASSERT_TRUE(waitUntil([&] {
    const QStringList frames = windowsOfCopy(QStringLiteral("^Pelnor-ZORU"));
    frame = frames.isEmpty() ? QString() : frames.front();
    wait.clear();
    for (const QString& w : windowsOfCopy())
      if (w != frame) wait = w;
    return !frame.isEmpty() && !wait.isEmpty() && logHas("realx", "wait") && activeWindow() == frame;
  })) << "frame " << frame.toStdString() << ", wait text " << wait.toStdString() << ", active "
      << activeWindow().toStdString();
  const QRect frameRect = geometryOf(frame), waitRect = geometryOf(wait);
  EXPECT_FALSE(waitRect.intersects(frameRect)) << "the wait text covers the frame";

  // A click on the wait text passes through it: it never becomes active.
  tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                   QString::number(waitRect.center().x()), QString::number(waitRect.center().y()),
                                   QStringLiteral("click"), QStringLiteral("1")});
  EXPECT_NE(activeWindow().toStdString(), wait.toStdString()) << "the click made the wait text active";
  if (activeWindow() != frame)
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), frame});

  // Alt+K opens "Koniec"; Z chooses the exact exit.
  const int before = static_cast<int>(windowsOfCopy().size());
  tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+k")});
  ASSERT_TRUE(waitUntil([&] { return windowsOfCopy().size() > before; })) << "no popup opened";
  tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("z")});
  ASSERT_TRUE(waitUntil([&] { return copy_->waitForFinished(50) || copy_->state() == QProcess::NotRunning; })) << "the copy did not end";
  EXPECT_TRUE(logHas("realx", "exit", "exact")) << readAll(logOf("realx"));
  EXPECT_TRUE(fs::exists(data / "SCR.MEM"));
}

}  // namespace
}  // namespace starttest
