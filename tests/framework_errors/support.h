#pragma once
// Shared ground of the error-handler and table-access tests: a temporary
// folder, a scripted Ui that fails the test on any unexpected prompt, the
// handler installed afresh with a recorded end hook and pause, and a fixed
// clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace errtest {

namespace fs = std::filesystem;
using till::ui::ScriptedUi;

// Expected texts are written in UTF-8 here; the program's texts are
// Windows-1250.
using till::testsupport::pl;
inline std::string readBytes(const fs::path& p) { return till::testsupport::readAll(p); }

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-errors");
    ASSERT_TRUE(box_->ok());
    dir = box_->root();
    till::globals::reset();
    till::tables::workAreas().closeAll();
    till::framework::installErrorHandler();
    till::framework::all_sets();
    till::framework::setEndHook([this] { ++endHookCalls; });
    till::framework::setPause([this](std::chrono::milliseconds ms) { pauses.push_back(ms); });
    box_->setClock(*till::DateTime::parse("2023.03.14 12:34:56"));
  }
  void TearDown() override {
    till::framework::finishEnd();
    till::tables::workAreas().closeAll();
    till::framework::setEndHook({});
    till::framework::setPause({});
    box_.reset();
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

  std::optional<till::testsupport::Sandbox> box_;
  fs::path dir;
  ScriptedUi ui{till::testsupport::failTest};
  till::ui::ScopedInstall installed{ui};
  int endHookCalls = 0;
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace errtest
