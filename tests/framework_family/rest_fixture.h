#pragma once
// Shared ground of these tests: a temporary data folder, empty globals and
// work areas, a scripted Ui that fails the test on any unexpected prompt,
// a table-engine handler that records errors, and a fixed clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/errors.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace resttest {

namespace fs = std::filesystem;
using till::Decimal;
using till::Value;

using namespace till::testsupport;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-rest");
    ASSERT_TRUE(box_->ok());
    dir = box_->root();
    till::globals::reset();
    till::tables::workAreas().closeAll();
    previousHandler = till::tables::setErrorHandler([this](const till::tables::ErrorInfo& e) {
      errors.push_back(e.number);
      return till::tables::Answer::Continue;
    });
    till::globals::setText("sys_dir", dir.string() + "/");
    box_->setClock(*till::DateTime::parse("2023.03.14 12:00:00"));
  }
  void TearDown() override {
    till::tables::workAreas().closeAll();
    till::tables::setErrorHandler(previousHandler);
    box_.reset();
  }

  // A table at dir/name with `fields`, opened shared under `alias` in area
  // `area` (the area stays selected).
  till::tables::Table* makeTable(const std::string& name, const std::vector<till::tables::FieldSpec>& fields,
                                 const std::string& alias, int area) {
    using namespace till::tables;
    std::string path = (dir / name).string();
    EXPECT_TRUE(Table::create(path, fields, {}, nullptr).isOk());
    workAreas().select(area);
    EXPECT_TRUE(workAreas().use(path, Access::Shared, alias).isOk());
    return workAreas().current();
  }
  // Appends one row of (field, value) pairs.
  static void addRow(till::tables::Table& t, const std::vector<std::pair<std::string, Value>>& values) {
    ASSERT_TRUE(t.appendBlank().isOk());
    for (const auto& [f, v] : values) ASSERT_TRUE(t.replace(f, v).isOk()) << f;
    t.unlock();
  }
  static std::string text(const till::tables::Table& t, const char* field) {
    Value v = t.value(std::string_view(field));
    return v.type() == till::ValueType::Text ? v.asText() : std::string();
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& c : ui.calls())
      if (c.kind == till::ui::ScriptedUi::Kind::Message) out.push_back(c.text);
    return out;
  }

  std::optional<till::testsupport::Sandbox> box_;
  fs::path dir;
  std::vector<int> errors;
  till::tables::ErrorHandler previousHandler;
  till::ui::ScriptedUi ui{till::testsupport::failTest};
  till::ui::ScopedInstall installUi{ui};
};

inline Value txt(const std::string& s) { return Value::text(s); }
inline Value num(const char* s) { return Value::number(dec(s)); }

}  // namespace resttest
