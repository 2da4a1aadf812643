#pragma once
// A fresh run for each test: an empty start folder with its data folder made
// current, a mapped C: drive of its own, its own installation file, a set
// clock, and empty globals.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QProcessEnvironment>
#include <algorithm>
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

namespace fwtest {

namespace fs = std::filesystem;

inline till::Date day(int y, int m, int d) { return *till::Date::fromYmd(y, m, d); }
inline till::Decimal dec(const char* t) { return *till::Decimal::parse(t); }
inline std::string cp(const char* utf8) { return till::cp1250::fromUtf8(utf8); }

inline till::MemVar textVar(const char* name, const std::string& value) {
  return till::MemVar{till::memUpper(name), till::Value::text(value), 0, 0};
}
inline till::MemVar numVar(const char* name, int64_t value) {
  return till::MemVar{till::memUpper(name), till::Value::number(till::Decimal::fromInt(value)), 10, 0};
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

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "till-fw-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    start_ = root_ / "start";
    data_ = start_ / "dane";
    drive_c_ = root_ / "c";
    install_ = root_ / "install.ini";
    fs::create_directories(data_);
    fs::create_directories(drive_c_);
    old_cwd_ = fs::current_path();
    fs::current_path(data_);
    till::PathMap map;
    ASSERT_TRUE(map.mapDrive('C', QString::fromStdString(drive_c_.string())));
    till::PathMap::setCurrent(map);
    ::setenv("TILL_INSTALL_FILE", install_.c_str(), 1);
    till::Clock::set(*till::DateTime::fromParts(day(2023, 3, 14), 10, 0, 0));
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
    fs::remove_all(root_, ec);
  }

  // Writes a settings file with these variables.
  static void writeMem(const fs::path& p, const std::vector<till::MemVar>& vars) {
    fs::create_directories(p.parent_path());
    till::MemStatus st = till::writeMemFile(p, vars);
    ASSERT_TRUE(st.ok()) << st.message();
  }
  // The variables of a settings file by name.
  static std::map<std::string, till::MemVar> readMem(const fs::path& p) {
    std::vector<till::MemVar> vars;
    till::MemStatus st = till::readMemFile(p, &vars);
    EXPECT_TRUE(st.ok()) << st.message();
    std::map<std::string, till::MemVar> out;
    for (auto& v : vars) out[v.name] = v;
    return out;
  }
  std::vector<std::string> dataFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(data_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // True when a skip report entry names that file, variable and reason.
  static bool reported(const std::string& file, const std::string& name, till::settings::SkipReason why) {
    for (const auto& e : till::settings::skipReport().entries())
      if (e.file == file && e.name == name && e.reason == why) return true;
    return false;
  }

  fs::path root_, start_, data_, drive_c_, install_, old_cwd_;
};

}  // namespace fwtest
