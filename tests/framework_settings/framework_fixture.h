#pragma once
// A fresh run for each test: an empty start folder with its data folder made
// current, a mapped C: drive of its own, its own installation file, a set
// clock, and empty globals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

namespace fwtest {

namespace fs = std::filesystem;
using namespace till::testsupport;
inline std::string cp(const char* utf8) { return till::testsupport::pl(utf8); }

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-fw");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    start_ = root_ / "start";
    data_ = start_ / "dane";
    drive_c_ = root_ / "c";
    install_ = root_ / "install.ini";
    ASSERT_TRUE(box_->enter(data_));
    ASSERT_TRUE(box_->mapDrive('C', drive_c_));
    box_->useInstallFile(install_);
    box_->setClock(*till::DateTime::fromParts(day(2023, 3, 14), 10, 0, 0));
    box_->freshGlobals();
    till::globals::setText("cur_dir", start_.string());
  }
  void TearDown() override { box_.reset(); }

  // Writes a settings file with these variables.
  static void writeMem(const fs::path& p, const std::vector<till::MemVar>& vars) {
    till::testsupport::writeMem(p, vars);
  }
  // The variables of a settings file by name.
  static std::map<std::string, till::MemVar> readMem(const fs::path& p) { return till::testsupport::readMem(p); }
  std::vector<std::string> dataFiles() const { return till::testsupport::namesIn(data_); }
  // True when a skip report entry names that file, variable and reason.
  static bool reported(const std::string& file, const std::string& name, till::settings::SkipReason why) {
    for (const auto& e : till::settings::skipReport().entries())
      if (e.file == file && e.name == name && e.reason == why) return true;
    return false;
  }

  std::optional<till::testsupport::Sandbox> box_;
  fs::path root_, start_, data_, drive_c_, install_;
};

}  // namespace fwtest
