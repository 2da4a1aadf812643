#pragma once
// A fresh run per test: an empty data folder made current, a C: drive of its
// own, a set clock, the shared globals declared, a scripted Ui installed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/scripted_ui.h"

namespace wordstest {

namespace fs = std::filesystem;

inline till::Date day(int y, int m, int d) { return *till::Date::fromYmd(y, m, d); }
inline till::Decimal dec(const char* t) { return *till::Decimal::parse(t); }
inline std::string cp(const char* utf8) { return till::cp1250::fromUtf8(utf8); }

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void writeAll(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The application object that printing and windows need; made once, kept
// to the end of the process.
inline void ensureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_framework_text";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "till-words-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    data_ = root_ / "dane";
    drive_c_ = root_ / "c";
    fs::create_directories(data_);
    fs::create_directories(drive_c_);
    old_cwd_ = fs::current_path();
    fs::current_path(data_);
    till::PathMap map;
    ASSERT_TRUE(map.mapDrive('C', QString::fromStdString(drive_c_.string())));
    till::PathMap::setCurrent(map);
    till::Clock::set(*till::DateTime::fromParts(day(2023, 3, 14), 10, 0, 0));
    till::globals::reset();
    till::globals::declareLoggedUser();
    till::globals::declareWorkGlobals(day(2023, 3, 14));
    ui_ = std::make_unique<till::ui::ScriptedUi>([](const std::string& what) { ADD_FAILURE() << what; });
    install_ = std::make_unique<till::ui::ScopedInstall>(*ui_);
  }
  void TearDown() override {
    install_.reset();
    ui_.reset();
    fs::current_path(old_cwd_);
    till::Clock::reset();
    till::PathMap::setCurrent(till::PathMap());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path root_, data_, drive_c_, old_cwd_;
  std::unique_ptr<till::ui::ScriptedUi> ui_;
  std::unique_ptr<till::ui::ScopedInstall> install_;
};

}  // namespace wordstest
