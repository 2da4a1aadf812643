// The testable program's hooks, and the program a user runs, which has none.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/testable/hooks.h"
#include "platform/base/clock.h"
#include "platform/memvars/memfile.h"

namespace till::testable {
namespace {

namespace fs = std::filesystem;

DateTime at(const char* text) { return DateTime::parse(text).value(); }

TEST(TestableHooks, ClockSettingsAreReadOrRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* at;
    bool running;
  } cases[] = {
      {"2023.03.14 10:00:00", true, "2023.03.14 10:00:00", false},
      {"2023.03.14 23:59:59+run", true, "2023.03.14 23:59:59", true},
      {"", false, "", false},
      {"tomorrow", false, "", false},
      {"2023.02.30 10:00:00", false, "", false},
      {"2023.03.14", false, "", false},
      {"+run", false, "", false},
      {"    .  .     :  :  ", false, "", false},
  };
  for (const Case& c : cases) {
    std::optional<TestClock> got = parseTestClock(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->at, at(c.at)) << c.text;
    EXPECT_EQ(got->running, c.running) << c.text;
  }
}

TEST(TestableHooks, WatcherPeriodsAreReadOrRefused) {
  std::optional<framework::StopPeriods> p = parseStopTimer("200,50,60");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->idle.count(), 200);
  EXPECT_EQ(p->counting.count(), 50);
  EXPECT_EQ(p->clockStepSeconds, 60);
  p = parseStopTimer("200,50");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->clockStepSeconds, 0);
  for (const char* bad : {"", "200", "0,50", "200,0", "200,50,-1", "a,b", "200,50,60,7", "200,50x"})
    EXPECT_FALSE(parseStopTimer(bad)) << bad;
}

TEST(TestableHooks, TheEnvironmentSetsTheClockAndTheWatcher) {
  QProcessEnvironment env;
  env.insert("TILL_TEST_CLOCK", "2023.03.14 10:00:00");
  env.insert("TILL_TEST_STOP_TIMER", "200,50,60");
  installHooks(env);
  EXPECT_EQ(Clock::now(), at("2023.03.14 10:00:00"));
  EXPECT_EQ(framework::stopPeriods().idle.count(), 200);
  EXPECT_EQ(framework::stopPeriods().clockStepSeconds, 60);
  // An unreadable value leaves what was there.
  env.insert("TILL_TEST_CLOCK", "soon");
  installHooks(env);
  EXPECT_EQ(Clock::now(), at("2023.03.14 10:00:00"));
  Clock::reset();
  framework::setStopPeriods(std::nullopt);
  EXPECT_EQ(framework::stopPeriods().idle.count(), 30000);
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShippedProgram : public testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);  // lives to the end of the process
    (void)app;
    std::string tmpl = (fs::temp_directory_path() / "till-shipped-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    for (const char* d : {"start", "home", "c", "dane"}) fs::create_directories(root_ / d);
    std::ofstream(root_ / "script.txt") << "sysdir ok\nmessage ok\nmenu Zakończenie pracy\n";
    std::ofstream(root_ / "install.ini") << "[secrets]\nline_haslo = WYMYSLONY1\n";
  }
  void TearDown() override {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Starts the program in the start folder with every test variable set.
  void start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto path = [&](const char* name) { return QString::fromStdString((root_ / name).string()); };
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", path("home"));
    env.remove("XDG_CONFIG_HOME");
    env.insert("TILL_DRIVE_C", path("c"));
    env.insert("TILL_TEST_CLOCK", "2001.02.03 10:00:00");
    env.insert("TILL_TEST_UI_SCRIPT", path("script.txt"));
    env.insert("TILL_TEST_UI_LOG", path("log.txt"));
    env.insert("TILL_TEST_STOP_TIMER", "50,10,86400");
    env.insert("TILL_INSTALL_FILE", path("install.ini"));
    env.insert("TILL_SYSTEM_INSTALL_FILE", path("install.ini"));
    proc_.setProcessEnvironment(env);
    proc_.setWorkingDirectory(path("start"));
    proc_.setProcessChannelMode(QProcess::ForwardedChannels);
    proc_.start(QStringLiteral(TILL_BIN_DIR "/till_app"), {});
    ASSERT_TRUE(proc_.waitForStarted(10000));
  }

  fs::path root_;
  QProcess proc_;
};

// Whether `bytes` hold `name` as 8-bit text or as the UTF-16 of a Qt literal.
bool holds(const std::string& bytes, std::string_view name) {
  std::string wide;
  for (char c : name) wide += std::string{c, '\0'};
  return bytes.find(name) != std::string::npos || bytes.find(wide) != std::string::npos;
}

TEST_F(ShippedProgram, HoldsNoTestHookAtAll) {
  const std::string bytes = readAll(TILL_BIN_DIR "/till_app");
  ASSERT_FALSE(bytes.empty());
  for (const char* name : {"TILL_TEST_"}) EXPECT_FALSE(holds(bytes, name)) << name;
  // The testable program does hold them, so the search above can find them.
  const std::string testable = readAll(TILL_BIN_DIR "/till_app_testable");
  for (const char* name : {"TILL_TEST_UI_SCRIPT", "TILL_TEST_CLOCK", "TILL_TEST_STOP_TIMER"})
    EXPECT_TRUE(holds(testable, name)) << name;
}

TEST_F(ShippedProgram, IgnoresTheTestClockAndScriptAndWaitsForAPerson) {
  // A data folder already chosen: the start writes its settings files with
  // today's date, then waits in the database warning for someone to read it.
  till::MemStatus st = till::writeMemFile(root_ / "start" / "TILL_APP.MEM",
                                          {till::MemVar{"SYS_DIR", till::Value::text((root_ / "dane").string()), 0, 0}});
  ASSERT_TRUE(st.ok()) << st.message();
  start();
  std::vector<till::MemVar> vars;
  QElapsedTimer waited;
  waited.start();
  const fs::path kursy = root_ / "dane" / "KURSY.MEM";
  while (waited.elapsed() < 60000 && proc_.state() == QProcess::Running) {
    vars.clear();
    if (fs::exists(kursy) && till::readMemFile(kursy, &vars).ok() && !vars.empty()) break;
    proc_.waitForFinished(100);
  }
  ASSERT_EQ(proc_.state(), QProcess::Running) << "the program ended instead of waiting for a person";
  std::optional<Date> written;
  for (const till::MemVar& v : vars)
    if (v.name == "KRS_DATA" && v.value.type() == ValueType::Date) written = v.value.asDate();
  ASSERT_TRUE(written) << "KURSY.MEM holds no date";
  Clock::reset();
  EXPECT_LE(std::llabs(written->daysUntil(Clock::today())), 1) << written->toText();
  // The script's runner writes its log as the program starts; there is none.
  EXPECT_FALSE(fs::exists(root_ / "log.txt"));
  // The box is still waiting: nothing answered it.
  EXPECT_FALSE(proc_.waitForFinished(1500));
  EXPECT_FALSE(fs::exists(root_ / "log.txt"));
}

TEST_F(ShippedProgram, TheFirstStartDialogWaitsForAPerson) {
  start();
  // A script would cancel the dialog at once ("sysdir ok" and so on); a
  // person has not answered it, so the program keeps waiting.
  EXPECT_FALSE(proc_.waitForFinished(3000));
  EXPECT_FALSE(fs::exists(root_ / "log.txt"));
  EXPECT_FALSE(fs::exists(root_ / "start" / "TILL_APP.MEM"));
}

}  // namespace
}  // namespace till::testable
