#pragma once
// Shared ground of the start-up tests: a temporary root holding a start
// folder and a mapped C: drive, the program's globals emptied, a fixed
// clock, a QApplication for the windows, and a runner for real copies of
// the testable program driven by a script of answers.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/settings/loading.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/memvars/memfile.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace starttest {

namespace fs = std::filesystem;

using namespace till::testsupport;

inline void app() { till::testsupport::ensureApp("test_framework_startup"); }

// One line of a copy's log: what the user was shown.
struct Shown {
  std::string kind, title, text;  // UTF-8
};

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    box_.emplace("till-start");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    start_ = root_ / "start";
    drive_c_ = root_ / "c";
    install_ = root_ / "install.ini";
    ASSERT_TRUE(box_->enter(start_));
    ASSERT_TRUE(box_->mapDrive('C', drive_c_));
    box_->useInstallFile(install_);
    box_->setClock(*till::DateTime::parse("2023.03.14 10:00:00"));
    box_->freshGlobals();
    till::globals::setText("cur_dir", start_.string());
  }
  void TearDown() override { box_.reset(); }

  // The environment of a copy of the testable program: offscreen, the test's C: drive
  // and installation file, the test clock, the script and its log.
  QProcessEnvironment copyEnv(const fs::path& script, const fs::path& log,
                              const std::string& stopTimer = "") const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TILL_DRIVE_C", QString::fromStdString(drive_c_.string()));
    env.insert("TILL_INSTALL_FILE", QString::fromStdString(install_.string()));
    env.insert("TILL_SYSTEM_INSTALL_FILE", QString::fromStdString(systemInstall_.string()));
    env.insert("TILL_TEST_CLOCK", "2023.03.14 10:00:00");
    env.insert("TILL_TEST_UI_SCRIPT", QString::fromStdString(script.string()));
    env.insert("TILL_TEST_UI_LOG", QString::fromStdString(log.string()));
    if (!stopTimer.empty()) env.insert("TILL_TEST_STOP_TIMER", QString::fromStdString(stopTimer));
    else env.remove("TILL_TEST_STOP_TIMER");
    return env;
  }

  static QString program() { return QStringLiteral(TILL_BIN_DIR "/till_app_testable"); }

  // Where a copy looks for the system-wide installation file (none unless a
  // test puts one there).
  fs::path systemInstall_ = fs::temp_directory_path() / "till-no-system-file" / "install.ini";

  // Starts a copy in `folder` with the script's lines; the caller waits.
  std::unique_ptr<QProcess> startCopy(const fs::path& folder, const std::vector<std::string>& script,
                                      const std::string& tag, const std::string& stopTimer = "",
                                      const std::function<void(QProcessEnvironment&)>& adjust = {}) {
    const fs::path scriptFile = root_ / ("script-" + tag + ".txt");
    std::string text;
    for (const auto& l : script) text += l + "\n";
    writeAll(scriptFile, text);
    auto p = std::make_unique<QProcess>();
    p->setWorkingDirectory(QString::fromStdString(folder.string()));
    QProcessEnvironment env = copyEnv(scriptFile, logOf(tag), stopTimer);
    if (adjust) adjust(env);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program(), {});
    EXPECT_TRUE(p->waitForStarted(30000));
    return p;
  }

  fs::path logOf(const std::string& tag) const { return root_ / ("log-" + tag + ".txt"); }

  // Runs one copy in the start folder to its end (a few seconds at most
  // on a quiet machine; the bound only catches a copy that hangs, so it is
  // generous enough for a machine loaded by parallel builds).
  std::vector<Shown> runCopy(const std::vector<std::string>& script, const std::string& tag = "run") {
    auto p = startCopy(start_, script, tag);
    EXPECT_TRUE(p->waitForFinished(120000)) << "the copy did not end";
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

  std::optional<till::testsupport::Sandbox> box_;  // TILL_KEEP_TEST_FILES keeps the logs
  fs::path root_, start_, drive_c_, install_;
};

}  // namespace starttest
