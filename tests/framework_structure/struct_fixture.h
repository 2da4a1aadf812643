/*
 * Lets a test write tables to disk, run one tool through check_sys with a scripted identifier, and
 * then examine the files and the recorded screen calls. Row lists go in through makeTable, which
 * closes its table so that the tool can take it, and come back as ReadRow through readRows. The
 * scripted screen's record grows over all runs within a test. A test that runs tools repeatedly
 * therefore notes the number of messages beforehand and looks only at later ones where that
 * matters.
 */
#pragma once
// A data folder for the structure tools: the administrator identifier set,
// the program's error handler installed, the waits cut short, and helpers
// that write tables with rows (in any layout, deleted rows included) and
// read them back.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/database/maintenance_entry.h"
#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/database/schema.h"
#include "framework/database/structure_tools.h"
#include "framework/errors/table_access.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/framework_settings/framework_fixture.h"

namespace sttest {

using namespace till;
using namespace fwtest;
using tables::FieldSpec;
using tables::Table;

struct Row {
  // Written in this order; a field left out stays as the appended blank row has it.
  std::vector<std::pair<std::string, Value>> values;
  bool deleted = false;
};

inline Value T(const char* s) { return Value::text(s); }
// Whole numbers only; amounts with decimals are built from a decimal text in the tests.
inline Value N(int64_t v) { return Value::number(Decimal::fromInt(v)); }
inline Value D(int y, int m, int d) { return Value::date(day(y, m, d)); }

// A layout of the definition with one field left out, or renamed.
inline std::vector<FieldSpec> layout(const char* table) { return schema::fieldSpecs(table); }
// Works on its own copy of the list and compares names exactly, so a name in another case removes
// nothing.
inline std::vector<FieldSpec> without(std::vector<FieldSpec> l, const char* field) {
  std::erase_if(l, [&](const FieldSpec& f) { return f.name == field; });
  return l;
}
// Keeps the field's place, type and width, which gives a table that differs from the definition in
// one name only.
inline std::vector<FieldSpec> renamed(std::vector<FieldSpec> l, const char* from, const char* to) {
  for (FieldSpec& f : l)
    if (f.name == from) f.name = to;
  return l;
}
inline std::vector<FieldSpec> widened(std::vector<FieldSpec> l, const char* field, int width) {
  for (FieldSpec& f : l)
    if (f.name == field) f.width = width;
  return l;
}

// One row as read: field name to value, and the delete mark.
struct ReadRow {
  std::map<std::string, Value> v;
  bool deleted = false;
  // Strips the blanks that pad a fixed-width field. An unknown field name throws here, whereas
  // v[...] would quietly add an empty value.
  std::string text(const char* f) const {
    std::string s = v.at(f).asText();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  int64_t num(const char* f) const { return v.at(f).asNumber().toInt64(); }
};

class Tools : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    ui_.setFailureHandler(till::testsupport::failTest);
    // Written in mixed case while run answers in lower case, so an accepted run also shows that
    // case does not matter.
    writeAll(install_, "[secrets]\nline_haslo = Ab12\n");
    setInstallSettings(InstallSettings::load(QString::fromStdString(install_.string())));
    framework::installErrorHandler();
    // Both pauses become empty functions, so repeated attempts take no time.
    framework::setPause([](std::chrono::milliseconds) {});
    framework::setStructPause([](std::chrono::milliseconds) {});
    framework::all_sets();
    globals::setText("ver_sys", "ZORU");
  }
  // Closes the databases and work areas before the base class finishes, and clears the stop hook
  // so that it does not reach the next test.
  void TearDown() override {
    framework::closeDatabases();
    tables::workAreas().closeAll();
    EXPECT_FALSE(framework::endRequested()) << "the error handler ended the program";
    framework::setStructStopHook({});
    Run::TearDown();
  }

  framework::ToolOutcome run(int tool, std::optional<std::string> id = "ab12") {
    // Queued before the call because check_sys asks for the phrase while it runs; nullopt plays a
    // cancelled prompt.
    ui_.answerPhrase(id);
    return framework::check_sys(tool);
  }

  std::string path(const std::string& name) const { return (data_ / name).string(); }

  void makeTable(const std::string& name, const std::vector<FieldSpec>& fields, const std::vector<Row>& rows) {
    std::unique_ptr<Table> t;
    // A failed ASSERT leaves only this helper, so the calling test continues after it.
    ASSERT_TRUE(Table::create(path(name + ".DBF"), fields, {}, &t));
    for (const Row& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      for (const auto& [f, v] : r.values) ASSERT_TRUE(t->replace(f, v)) << name << "." << f;
      if (r.deleted) {
        ASSERT_TRUE(t->deleteRow());
      }
    }
    ASSERT_TRUE(t->close());
  }

  // Every row in physical order, deleted ones with their mark.
  std::vector<ReadRow> readRows(const std::string& name, std::vector<FieldSpec>* fields = nullptr) {
    std::vector<ReadRow> out;
    tables::OpenOptions o;
    o.access = tables::Access::ReadOnly;
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::open(path(name + ".DBF"), o, &t)) << name;
    // An open that fails is recorded and gives an empty list, so callers assert the size before
    // they index.
    if (!t) return out;
    if (fields) *fields = t->structure();
    // Hiding deleted rows is a setting outside this table. It is switched off for the scan and
    // then put back as found.
    const bool hidden = tables::deletedHidden();
    tables::setDeletedHidden(false);
    (void)t->scan({}, [&](const tables::RowView& r) {
      ReadRow row;
      row.deleted = r.deleted();
      for (int i = 0; i < t->fieldCount(); ++i) row.v[t->field(i).name] = r.field(i);
      out.push_back(std::move(row));
      return true;
    });
    tables::setDeletedHidden(hidden);
    return out;
  }

  std::vector<ui::ScriptedUi::Call> calls(ui::ScriptedUi::Kind kind) const {
    std::vector<ui::ScriptedUi::Call> out;
    for (const auto& c : ui_.calls())
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  std::vector<ui::ScriptedUi::Call> messages() const { return calls(ui::ScriptedUi::Kind::Message); }
  // Compares the whole text, while messageShown accepts a part of it.
  bool waitShown(const std::string& text) const {
    for (const auto& c : calls(ui::ScriptedUi::Kind::WaitShown))
      if (c.text == text) return true;
    return false;
  }
  bool messageShown(const std::string& part) const {
    for (const auto& c : messages())
      if (c.text.find(part) != std::string::npos) return true;
    return false;
  }
  void expectFinished() const {
    auto m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().text, cp("Operacja zakończona, uruchom program ponownie..."));
    EXPECT_EQ(m.back().title, "Gotowe...");
    ASSERT_TRUE(m.back().timeout.has_value());
    EXPECT_EQ(*m.back().timeout, std::chrono::milliseconds(10000));
  }

  // The structure verification ended without doing all its work: its last
  // box names each of `named`, and nothing says it is done.
  void expectIncomplete(const std::vector<std::string>& named, size_t since = 0) const {
    auto m = messages();
    ASSERT_FALSE(m.empty());
    // Searching backwards from position 0 can match only at the start, so 0 means that the text
    // begins with this sentence.
    EXPECT_EQ(m.back().text.rfind(
                  cp("Struktura bazy danych nie została doprowadzona do porządku, wersja nie została zapisana:"), 0),
              0u)
        << m.back().text;
    EXPECT_EQ(m.back().title, cp("Operacja nie powiodła się"));
    EXPECT_FALSE(m.back().timeout.has_value());
    for (const std::string& n : named) EXPECT_NE(m.back().text.find(n), std::string::npos) << n;
    // Boxes before `since` belong to earlier runs of the same test, which may rightly have ended
    // with this title.
    for (size_t i = since; i < m.size(); ++i) EXPECT_NE(m[i].title, "Gotowe...");
  }

  ui::ScriptedUi ui_;
  // Declared after ui_, so it is destroyed first and the screen is uninstalled while ui_ still
  // exists.
  ui::ScopedInstall installed_{ui_};
};

}  // namespace sttest
