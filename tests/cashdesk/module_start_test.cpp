// The cash module's tables opened from the data folder into their areas.

#include "cashdesk/module_start.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>

#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::testsupport;
using namespace till::tables;

namespace {

// Every test runs in its own sandbox with the data folder mapped as drive F, and a scripted UI
// records messages in place of real windows.
class OpenKasa : public ::testing::Test {
 protected:
  // The order counts: the sandbox must exist before its root can be used, and the scripted UI must
  // exist before it is installed.
  void SetUp() override {
    box_.emplace("till-kasa");
    ASSERT_TRUE(box_->ok());
    data_ = box_->root() / "dane";
    ASSERT_TRUE(box_->enter(box_->root()));  // put back after open_kasa moved into the data folder
    ASSERT_TRUE(box_->mapDrive('F', data_));
    box_->freshGlobals();
    globals::setLogical("glob_err", true);
    globals::setText("sys_dir", "F:\\");
    ui_ = std::make_unique<ui::ScriptedUi>(failTest);
    install_ = std::make_unique<ui::ScopedInstall>(*ui_);
  }
  // Databases and areas are closed while the sandbox still exists, because box_ is destroyed after
  // TearDown. install_ goes before ui_, since it was built on a reference to it.
  void TearDown() override {
    framework::closeDatabases();
    workAreas().closeAll();
    install_.reset();
    ui_.reset();
  }
  // Without the last table the list is one short. The missing-table test expects that one to be
  // READ_ZAL, so it depends on the order of kModuleTables.
  std::vector<std::string> tables(bool withLast) {
    std::vector<std::string> out;
    for (const auto& t : cashdesk::kModuleTables) out.push_back(t.table);
    if (!withLast) out.pop_back();
    return out;
  }

  std::optional<Sandbox> box_;
  fs::path data_;
  std::unique_ptr<ui::ScriptedUi> ui_;
  std::unique_ptr<ui::ScopedInstall> install_;
};

}  // namespace

TEST_F(OpenKasa, EveryTableOpensSharedInItsAreaUnderItsAliasInRecordOrder) {
  ASSERT_TRUE(createDatabase(data_, tables(true)));
  ASSERT_TRUE(cashdesk::open_kasa());
  // open_kasa changes the working directory. Both paths are made canonical so that links or a
  // different spelling do not matter.
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(data_));
  for (const auto& t : cashdesk::kModuleTables) {
    SCOPED_TRACE(t.alias);
    EXPECT_EQ(workAreas().areaOf(t.alias), t.area);
    ASSERT_NE(workAreas().table(t.area), nullptr);
    EXPECT_EQ(workAreas().table(t.area)->access(), Access::Shared);
    EXPECT_EQ(workAreas().table(t.area)->order(), 0);
  }
  EXPECT_EQ(workAreas().table(15), nullptr);
  EXPECT_TRUE(ui_->calls().empty());
}

TEST_F(OpenKasa, AMissingTableStopsWithItsNameAndLeavesTheOthersOpen) {
  ASSERT_TRUE(createDatabase(data_, tables(false)));
  EXPECT_FALSE(cashdesk::open_kasa());
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, "Brak pliku: F:\\READ_ZAL");
  // Compares two truth values: an alias has an area exactly when its table is not READ_ZAL.
  for (const auto& t : cashdesk::kModuleTables)
    EXPECT_EQ(workAreas().areaOf(t.alias) != 0, std::string(t.table) != "READ_ZAL") << t.alias;
}

TEST_F(OpenKasa, AMissingDatabaseStopsWithoutAMessage) {
  fs::create_directories(data_);
  EXPECT_FALSE(cashdesk::open_kasa());
  EXPECT_TRUE(ui_->calls().empty());
  EXPECT_EQ(workAreas().areaOf("NPR"), 0);
}

TEST_F(OpenKasa, StartWithTheWindowOpenOnlyFocusesItsExitButton) {
  ensureApp("test_cashdesk");
  QWidget window;
  auto* other = new QPushButton(QStringLiteral("inny"), &window);
  auto* exit = new QPushButton(QStringLiteral("KONIEC PRACY"), &window);
  exit->setObjectName(QStringLiteral("bt_end"));
  window.show();
  // Focus starts on the other button, so finding it on bt_end proves that main_kasa moved it.
  other->setFocus();
  globals::others().kas_obj = &window;
  bool opened = false;
  cashdesk::setWindowOpener([&]() -> QObject* {
    opened = true;
    return nullptr;
  });
  EXPECT_EQ(cashdesk::main_kasa(), cashdesk::StartOutcome::WindowFocused);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(ui_->calls().empty());  // no gate, no log-in, no wait text
  EXPECT_EQ(workAreas().areaOf("NPR"), 0);
  EXPECT_EQ(window.focusWidget(), exit);
  // The opener captures a local and kas_obj points at a local window, so both are cleared before
  // the test returns.
  cashdesk::setWindowOpener({});
  globals::others().kas_obj = nullptr;
}
