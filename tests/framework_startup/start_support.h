#pragma once
// Shared ground of the start-up tests: a temporary root holding a start
// folder and a mapped C: drive, the program's globals emptied, a fixed
// clock, a QApplication for the windows, and a runner for real copies of
// till_app driven by a script of answers.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/settings/loading.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/memvars/memfile.h"

namespace starttest {

namespace fs = std::filesystem;

inline std::string pl(std::string_view utf8) { return till::cp1250::fromUtf8(utf8); }

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "test_framework_startup";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);  // lives to the end of the process
  return *a;
}

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void writeAll(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The variables of a settings file by upper-case name.
inline std::map<std::string, till::MemVar> readMem(const fs::path& p) {
  std::vector<till::MemVar> vars;
  till::MemStatus st = till::readMemFile(p, &vars);
  EXPECT_TRUE(st.ok()) << st.message();
  std::map<std::string, till::MemVar> out;
  for (auto& v : vars) out[v.name] = v;
  return out;
}
inline void writeMem(const fs::path& p, const std::vector<till::MemVar>& vars) {
  fs::create_directories(p.parent_path());
  till::MemStatus st = till::writeMemFile(p, vars);
  ASSERT_TRUE(st.ok()) << st.message();
}
inline till::MemVar textVar(const char* name, const std::string& value) {
  return till::MemVar{till::memUpper(name), till::Value::text(value), 0, 0};
}
inline till::MemVar numVar(const char* name, int64_t value) {
  return till::MemVar{till::memUpper(name), till::Value::number(till::Decimal::fromInt(value)), 10, 0};
}

inline std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One line of a copy's log: what the user was shown.
struct Shown {
  std::string kind, title, text;  // UTF-8
};

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    std::string tmpl = (fs::temp_directory_path() / "till-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    start_ = root_ / "start";
    drive_c_ = root_ / "c";
    install_ = root_ / "install.ini";
    fs::create_directories(start_);
    fs::create_directories(drive_c_);
    old_cwd_ = fs::current_path();
    fs::current_path(start_);
    till::PathMap map;
    ASSERT_TRUE(map.mapDrive('C', QString::fromStdString(drive_c_.string())));
    till::PathMap::setCurrent(map);
    ::setenv("TILL_INSTALL_FILE", install_.c_str(), 1);
    till::Clock::set(*till::DateTime::parse("2023.03.14 10:00:00"));
    till::globals::reset();
    till::settings::skipReport().clear();
    till::setInstallSettings(till::InstallSettings());
    till::globals::setText("cur_dir", start_.string());
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    till::Clock::reset();
    ::unsetenv("TILL_INSTALL_FILE");
    std::error_code ec;
    if (!keep_) fs::remove_all(root_, ec);
  }

  // The environment of a copy of till_app: offscreen, the test's C: drive
  // and installation file, the test clock, the script and its log.
  QProcessEnvironment copyEnv(const fs::path& script, const fs::path& log,
                              const std::string& stopTimer = "") const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TILL_DRIVE_C", QString::fromStdString(drive_c_.string()));
    env.insert("TILL_INSTALL_FILE", QString::fromStdString(install_.string()));
    env.insert("TILL_TEST_CLOCK", "2023.03.14 10:00:00");
    env.insert("TILL_TEST_UI_SCRIPT", QString::fromStdString(script.string()));
    env.insert("TILL_TEST_UI_LOG", QString::fromStdString(log.string()));
    if (!stopTimer.empty()) env.insert("TILL_TEST_STOP_TIMER", QString::fromStdString(stopTimer));
    else env.remove("TILL_TEST_STOP_TIMER");
    return env;
  }

  static QString program() { return QStringLiteral(TILL_BIN_DIR "/till_app"); }

  // Starts a copy in `folder` with the script's lines; the caller waits.
  std::unique_ptr<QProcess> startCopy(const fs::path& folder, const std::vector<std::string>& script,
                                      const std::string& tag, const std::string& stopTimer = "") {
    const fs::path scriptFile = root_ / ("script-" + tag + ".txt");
    std::string text;
    for (const auto& l : script) text += l + "\n";
    writeAll(scriptFile, text);
    auto p = std::make_unique<QProcess>();
    p->setWorkingDirectory(QString::fromStdString(folder.string()));
    p->setProcessEnvironment(copyEnv(scriptFile, logOf(tag), stopTimer));
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program(), {});
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
  }

  fs::path logOf(const std::string& tag) const { return root_ / ("log-" + tag + ".txt"); }

  // Runs one copy in the start folder to its end (a few seconds at most).
  std::vector<Shown> runCopy(const std::vector<std::string>& script, const std::string& tag = "run") {
    auto p = startCopy(start_, script, tag);
    EXPECT_TRUE(p->waitForFinished(10000)) << "the copy did not end";
    if (p->state() != QProcess::NotRunning) p->kill(), p->waitForFinished(2000);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    return shownIn(tag);
  }

  std::vector<Shown> shownIn(const std::string& tag) const {
    std::vector<Shown> out;
    std::string all = readAll(logOf(tag));
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(at, end - at);
      at = end + 1;
      Shown s;
      size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
      s.kind = line.substr(0, t1);
      if (t2 != std::string::npos) {
        s.title = line.substr(t1 + 1, t2 - t1 - 1);
        s.text = line.substr(t2 + 1);
      }
      out.push_back(s);
    }
    return out;
  }

  // The shown lines of these kinds, as "kind|title|text".
  static std::vector<std::string> compact(const std::vector<Shown>& shown) {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(s.kind + "|" + s.title + "|" + s.text);
    return out;
  }

  // The pointer file names `dataFolder`.
  void pointTo(const fs::path& dataFolder) {
    writeMem(start_ / "TILL_APP.MEM", {textVar("sys_dir", dataFolder.string())});
  }

  fs::path root_, start_, drive_c_, install_, old_cwd_;
  bool keep_ = std::getenv("TILL_KEEP_TEST_FILES") != nullptr;  // for looking at the logs
};

}  // namespace starttest
