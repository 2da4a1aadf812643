#pragma once
// A fresh workstation for each test: a mapped C: drive of its own holding
// the data folder c:\zoru\dane with the database ZORU and a real KODY table
// of the program's layout, a set clock, the error handler, empty globals
// and a scripted Ui that fails the test on any prompt it did not expect.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/database/schema.h"
#include "framework/errors/table_access.h"
#include "framework/users/users.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/memvars/memfile.h"
#include "platform/tables/dbc.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace userstest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using till::ui::ScriptedUi;

inline void app() { till::testsupport::ensureApp("test_framework_users"); }

using till::testsupport::pl;

struct User {
  std::string kod = "";
  std::string imie = "Jan";
  std::string nazwisko = "Kowalski";
  std::string acc = "K";
  std::string pasword = "";  // as stored: empty, clear (older data) or a hash
  int kasa = 2;
  std::string folder = "";
  std::string folderPrt = "";
  std::string info = "";
};

class Workstation : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    box_.emplace("till-users");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    driveC_ = root_ / "c";
    data_ = driveC_ / "zoru" / "dane";
    logs_ = driveC_ / "pelnor" / "logs";
    fs::create_directories(data_);
    ASSERT_TRUE(box_->mapDrive('C', driveC_));
    box_->useInstallFile(root_ / "install.ini");
    box_->setClock(*till::DateTime::parse("2023.10.14 08:15:00"));

    till::tables::workAreas().closeAll();
    till::framework::closeDatabases();
    till::globals::reset();
    till::framework::installErrorHandler();
    till::framework::all_sets();
    till::framework::setPause([](std::chrono::milliseconds) {});
    till::globals::declareLoggedUser();
    till::globals::declareWorkGlobals(till::Clock::today());
    till::globals::setText("sys_dir", "c:\\zoru\\dane");

    // KODY stays a free table, as the log-in finds it beside the container.
    ASSERT_TRUE(till::testsupport::createDatabase(data_, {"KODY"}, /*contained=*/false));
  }

  void TearDown() override {
    till::tables::workAreas().closeAll();
    till::framework::closeDatabases();
    till::framework::setPause({});
    box_.reset();
  }

  std::string kodyPath() const { return (data_ / "KODY.DBF").string(); }

  // Appends a user to KODY through an open of its own (as another
  // workstation would).
  void addUser(const User& u) {
    std::unique_ptr<till::tables::Table> t;
    ASSERT_TRUE(till::tables::Table::open(kodyPath(), {}, &t).isOk());
    ASSERT_TRUE(t->appendBlank().isOk());
    auto text = [&](const char* f, const std::string& v) {
      ASSERT_TRUE(t->replace(f, till::Value::text(v)).isOk()) << f;
    };
    text("KOD", u.kod);
    text("IMIE", u.imie);
    text("NAZWISKO", u.nazwisko);
    text("ACC_MOD", u.acc);
    text("PASWORD", u.pasword);
    text("FOLDER", u.folder);
    text("FOLDER_PRT", u.folderPrt);
    text("INFO", u.info);
    ASSERT_TRUE(t->replace("KASA", till::Value::number(till::Decimal::fromInt(u.kasa))).isOk());
    ASSERT_TRUE(t->replace("NR_PRAC", till::Value::number(till::Decimal::fromInt(17))).isOk());
    ASSERT_TRUE(t->close().isOk());
  }

  // The stored fields of the user `kod` (4 characters), read from the file,
  // and "*DELETED"; empty when there is no such row.
  std::map<std::string, till::Value> row(const std::string& kod) const {
    std::unique_ptr<till::tables::Table> t;
    std::map<std::string, till::Value> out;
    if (!till::tables::Table::open(kodyPath(), {.access = till::tables::Access::ReadOnly}, &t).isOk()) return out;
    std::string key = kod;
    key.resize(4, ' ');
    const bool hidden = till::tables::deletedHidden();
    till::tables::setDeletedHidden(false);  // a deleted row is still a row here
    for (auto s = t->goTop(); s && !t->eof(); s = t->skip()) {
      if (t->value("KOD").asText() != key) continue;
      for (int i = 0; i < t->fieldCount(); ++i) out[t->field(i).name] = t->value(i);
      out["*DELETED"] = till::Value::logical(t->deleted());
      break;
    }
    till::tables::setDeletedHidden(hidden);
    return out;
  }
  std::string stored(const std::string& kod, const char* field) const {
    auto r = row(kod);
    auto it = r.find(field);
    return it == r.end() || it->second.type() != till::ValueType::Text ? std::string() : it->second.asText();
  }

  // Today's cache file of the fixed clock.
  fs::path todayCache() const { return logs_ / "20231014.has"; }
  static std::map<std::string, till::MemVar> readMem(const fs::path& p) { return till::testsupport::readMem(p); }
  static void writeMem(const fs::path& p, const std::vector<till::MemVar>& vars) {
    till::testsupport::writeMem(p, vars);
  }
  static till::MemVar textVar(const char* name, const std::string& value) {
    return till::testsupport::textVar(name, value);
  }

  // The messages shown so far, in order.
  std::vector<ScriptedUi::Call> messages() const {
    std::vector<ScriptedUi::Call> out;
    for (const auto& c : ui_.calls())
      if (c.kind == ScriptedUi::Kind::Message) out.push_back(c);
    return out;
  }

  // A user logged in before this test's dialog (the dialog runs again to
  // change the user).
  static void someoneLoggedIn() {
    till::globals::setText("has_user", "PREV");
    till::globals::setText("has_imie", "Ewa");
    till::globals::setText("has_nazwisko", "Nowak");
    till::globals::setText("has_status", "A,D");
    till::globals::setText("has_folder", "c:\\ewa\\");
  }
  static void expectNobody() {
    namespace g = till::globals;
    EXPECT_EQ(g::text("has_user"), "");
    EXPECT_EQ(g::text("has_imie"), "");
    EXPECT_EQ(g::text("has_nazwisko"), "");
    EXPECT_EQ(g::text("has_status"), "") << "no rights of anybody are left behind";
    EXPECT_EQ(g::text("has_folder"), "c:\\");
    EXPECT_EQ(g::text("has_fol_prt"), "");
    EXPECT_EQ(g::integer("has_kasa"), 1);
  }

  std::optional<till::testsupport::Sandbox> box_;
  fs::path root_, driveC_, data_, logs_;
  ScriptedUi ui_{till::testsupport::failTest};
  till::ui::ScopedInstall installed_{ui_};
};

}  // namespace userstest
