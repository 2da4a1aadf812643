#pragma once
// Shared ground of these tests: a temporary data folder, empty globals and
// work areas, a scripted Ui that fails the test on any unexpected prompt,
// a table-engine handler that records errors, and a fixed clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/errors.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"

namespace resttest {

namespace fs = std::filesystem;
using till::Decimal;
using till::Value;

inline Decimal dec(const char* t) { return *Decimal::parse(t); }
// Expected texts are written in UTF-8 here; the program's are Windows-1250.
inline std::string pl(std::string_view utf8) { return till::cp1250::fromUtf8(utf8); }

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void writeAll(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "till-rest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    till::globals::reset();
    till::tables::workAreas().closeAll();
    previousHandler = till::tables::setErrorHandler([this](const till::tables::ErrorInfo& e) {
      errors.push_back(e.number);
      return till::tables::Answer::Continue;
    });
    till::globals::setText("sys_dir", dir.string() + "/");
    till::Clock::set(*till::DateTime::parse("2023.03.14 12:00:00"));
  }
  void TearDown() override {
    till::tables::workAreas().closeAll();
    till::tables::setErrorHandler(previousHandler);
    till::Clock::reset();
    fs::remove_all(dir);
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

  fs::path dir;
  std::vector<int> errors;
  till::tables::ErrorHandler previousHandler;
  till::ui::ScriptedUi ui{[](const std::string& what) { ADD_FAILURE() << what; }};
  till::ui::ScopedInstall installUi{ui};
};

inline Value txt(const std::string& s) { return Value::text(s); }
inline Value num(const char* s) { return Value::number(dec(s)); }

}  // namespace resttest
