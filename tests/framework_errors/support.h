#pragma once
// Shared ground of the error-handler and table-access tests: a temporary
// folder, a scripted Ui that fails the test on any unexpected prompt, the
// handler installed afresh with a recorded end hook and pause, and a fixed
// clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"

namespace errtest {

namespace fs = std::filesystem;
using till::ui::ScriptedUi;

// Expected texts are written in UTF-8 here; the program's texts are
// Windows-1250.
inline std::string pl(std::string_view utf8) { return till::cp1250::fromUtf8(utf8); }

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("till_errors_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    till::globals::reset();
    till::tables::workAreas().closeAll();
    till::framework::installErrorHandler();
    till::framework::all_sets();
    till::framework::setEndHook([this] { ++endHookCalls; });
    till::framework::setPause([this](std::chrono::milliseconds ms) { pauses.push_back(ms); });
    till::Clock::set(*till::DateTime::parse("2023.03.14 12:34:56"));
  }
  void TearDown() override {
    till::framework::finishEnd();
    till::tables::workAreas().closeAll();
    till::framework::setEndHook({});
    till::framework::setPause({});
    till::Clock::reset();
    fs::remove_all(dir);
  }

  // The messages shown so far (kind Message), in order.
  std::vector<ScriptedUi::Call> messages() const {
    std::vector<ScriptedUi::Call> out;
    for (const auto& c : ui.calls())
      if (c.kind == ScriptedUi::Kind::Message) out.push_back(c);
    return out;
  }

  // A table of NR N(6), OPIS C(20) with `rows` rows numbered from 1.
  std::string makeTable(const std::string& name, int rows, bool memo = false) {
    using namespace till::tables;
    std::vector<FieldSpec> fields = {{.name = "NR", .type = 'N', .width = 6},
                                     {.name = "OPIS", .type = 'C', .width = 20}};
    if (memo) fields.push_back({.name = "UWAGI", .type = 'M'});
    std::string path = (dir / name).string();
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::create(path, fields, {}, &t).isOk());
    for (int i = 1; i <= rows; ++i) {
      EXPECT_TRUE(t->appendBlank().isOk());
      EXPECT_TRUE(t->replace("NR", till::Value::number(till::Decimal::fromInt(i))).isOk());
      EXPECT_TRUE(t->replace("OPIS", till::Value::text("wiersz " + std::to_string(i))).isOk());
      if (memo) {
        EXPECT_TRUE(t->replace("UWAGI", till::Value::text("uwagi " + std::to_string(i))).isOk());
      }
    }
    EXPECT_TRUE(t->close().isOk());
    return path;
  }

  fs::path dir;
  ScriptedUi ui{[](const std::string& what) { ADD_FAILURE() << what; }};
  till::ui::ScopedInstall installed{ui};
  int endHookCalls = 0;
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace errtest
