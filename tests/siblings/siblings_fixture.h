#pragma once
// A run for the sibling layer's tests: a sandbox with its data folder
// current, drive C: mapped, the clock set, the settings families at their
// defaults, the program's error handler and a strict scripted Ui, and a
// folder per sibling database below the sandbox's root.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/database/schema.h"
#include "framework/errors/error_handler.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"
#include "tests/support/sibling_fixtures/sibling_fixtures.h"
#include "tests/support/workstations.h"

namespace sibtest {

using namespace till;
using namespace till::fixtures;
namespace fs = std::filesystem;

// Workstations of this folder: copies of this test program, each running
// the test `filter` names (see testsupport::runWorkstations).
inline std::vector<QList<QByteArray>> runWorkstations(const std::vector<QProcessEnvironment>& envs,
                                                      const QString& filter) {
  return testsupport::runWorkstations(QString::fromUtf8(TILL_BIN_DIR "/test_siblings"), envs, filter);
}

class SiblingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-sib");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    data_ = root_ / "dane";
    ASSERT_TRUE(box_->enter(data_));
    ASSERT_TRUE(box_->mapDrive('C', root_ / "c"));
    box_->useInstallFile(root_ / "install.ini");
    box_->setClock(*DateTime::fromParts(testsupport::day(2026, 3, 14), 10, 0, 0));
    box_->freshGlobals();
    ui_.setFailureHandler(testsupport::failTest);
    framework::installErrorHandler();
    framework::all_sets();
    folders_ = {root_ / "whx", root_ / "wkx", root_ / "vhx", root_ / "ivx", root_ / "pnx", root_ / "ldx"};
  }
  void TearDown() override {
    framework::closeDatabases();
    tables::workAreas().closeAll();
    EXPECT_FALSE(framework::endRequested()) << "the error handler ended the program";
    box_.reset();
  }

  // Builds one database into its folder (the ledger: below the year).
  SiblingDb build(Db db, const Options& o = {}, int year = 0) {
    fs::path where = folderOf(db);
    if (db == Db::Ldx) where /= std::to_string(year);
    SiblingDb out;
    EXPECT_TRUE(SiblingDb::create(where, db, o, &out)) << out.error();
    return out;
  }
  fs::path folderOf(Db db) const {
    switch (db) {
      case Db::Whx: return folders_.whx;
      case Db::Wkx: return folders_.wkx;
      case Db::Vhx: return folders_.vhx;
      case Db::Ivx: return folders_.ivx;
      case Db::Pnx: return folders_.pnx;
      case Db::Ldx: return folders_.ldx;
    }
    return {};
  }
  void pointSettings(std::string_view registerHome = "WHX", std::string_view employeeHome = "VHX") {
    pointSettingsAt(folders_, registerHome, employeeHome);
  }

  // The cash module's own tables in their work areas, as its start opens
  // them (the own database must exist).
  void openCashModule() {
    for (const schema::AliasDef& a : schema::cashModuleAliases()) {
      tables::workAreas().select(a.area);
      ASSERT_TRUE(framework::open_dbc(std::string(schema::kDatabase), std::string(a.table), "S", a.alias)) << a.alias;
    }
  }
  // Rows added to one of the program's own tables of the data folder.
  void ownRows(std::string_view table, const std::vector<Row>& rows) {
    std::string err;
    ASSERT_TRUE(addRowsTo(tableIn(data_, std::string(table)), rows, &err)) << err;
  }
  void expectCashModuleOpen() const {
    for (const schema::AliasDef& a : schema::cashModuleAliases())
      EXPECT_EQ(tables::workAreas().areaOf(a.alias), a.area) << a.alias;
  }

  std::vector<ui::ScriptedUi::Call> calls(ui::ScriptedUi::Kind kind) const {
    std::vector<ui::ScriptedUi::Call> out;
    for (const auto& c : ui_.calls())
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  std::vector<ui::ScriptedUi::Call> messages() const { return calls(ui::ScriptedUi::Kind::Message); }

  std::optional<testsupport::Sandbox> box_;
  fs::path root_, data_;
  Folders folders_;
  ui::ScriptedUi ui_;
  ui::ScopedInstall installed_{ui_};
};

}  // namespace sibtest
