/*
 * Changes process-wide state for one test and undoes it afterwards. Each set-up step that succeeds
 * raises its own flag, and the destructor puts back only what is flagged. The globals have no
 * flag: freshGlobals empties them and nothing restores them. The free functions beside the class
 * create the application object and the program's database files.
 */
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <memory>

#include "framework/database/schema.h"
#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/settings/loading.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/tables/dbc.h"
#include "platform/tables/table.h"

namespace till::testsupport {

Sandbox::Sandbox(std::string_view prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X characters inside the buffer, so afterwards tmpl holds the real folder
  // name.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "no temporary folder " << tmpl;
    return;
  }
  root_ = tmpl;
  ok_ = true;
}

Sandbox::~Sandbox() {
  // The old folder is entered again before the root is removed, so the process is not left
  // standing in a deleted folder. The error codes keep these calls from throwing out of a
  // destructor.
  if (entered_) {
    std::error_code ec;
    fs::current_path(oldCwd_, ec);
  }
  if (mapped_) PathMap::setCurrent(PathMap());
  if (install_) redirectInstallFiles(std::nullopt);
  if (clock_) Clock::reset();
  if (ok_ && std::getenv("TILL_KEEP_TEST_FILES") == nullptr) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

bool Sandbox::mapDrive(char letter, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  PathMap map;
  if (ec || !map.mapDrive(letter, QString::fromStdString(folder.string()))) {
    ADD_FAILURE() << "drive " << letter << ": not mapped to " << folder;
    return ok_ = false;
  }
  PathMap::setCurrent(map);
  mapped_ = true;
  return true;
}

bool Sandbox::enter(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path before = fs::current_path();
  // Skipped when the folder could not be created, so that the first error is the one reported.
  if (!ec) fs::current_path(folder, ec);
  if (ec) {
    ADD_FAILURE() << "cannot enter " << folder << ": " << ec.message();
    return ok_ = false;
  }
  // Only the first call stores the folder to return to. After entering A and then B, the
  // destructor goes back to where the test was before A.
  if (!entered_) oldCwd_ = before;
  entered_ = true;
  return true;
}

void Sandbox::useInstallFile(const fs::path& file) {
  // No system-wide file: the account's own file is the installation file.
  redirectInstallFiles(InstallFileLocations{QString::fromStdString((file.parent_path() / "system-install.ini").string()),
                                            QString::fromStdString(file.string())});
  setInstallSettings(InstallSettings());
  install_ = true;
}

void Sandbox::setClock(const DateTime& when) {
  Clock::set(when);
  clock_ = true;
}

void Sandbox::freshGlobals() {
  globals::reset();
  settings::skipReport().clear();
}

void failTest(const std::string& what) { ADD_FAILURE() << what; }

void ensureApp(const char* name) {
  if (QApplication::instance()) return;
  // QApplication keeps references to argc and argv for its whole life, so they are static, as is
  // the text they point to.
  static int argc = 1;
  static std::string kept;
  kept = name;
  static char* argv[] = {kept.data(), nullptr};
  new QApplication(argc, argv);
}

bool createDatabase(const fs::path& folder, const std::vector<std::string>& tables, bool contained) {
  const std::string dbc = (folder / "ZORU.DBC").string();
  if (!tables::Database::create(dbc).isOk()) {
    ADD_FAILURE() << "no container " << dbc;
    return false;
  }
  std::unique_ptr<tables::Database> db;
  // The container is opened only for contained tables; otherwise db stays null and is not used
  // below.
  if (contained && !tables::Database::open(dbc, tables::Access::Exclusive, &db).isOk()) {
    ADD_FAILURE() << "cannot open " << dbc;
    return false;
  }
  for (const std::string& name : tables) {
    const std::string path = (folder / (name + ".DBF")).string();
    tables::CreateOptions opt;
    if (contained) opt.backlink = "ZORU.DBC";
    std::unique_ptr<tables::Table> t;
    if (!tables::Table::create(path, schema::fieldSpecs(name), opt, &t).isOk() || !t->close().isOk() ||
        (contained && !db->addTable(path).isOk())) {
      ADD_FAILURE() << "cannot create " << path;
      return false;
    }
  }
  return true;
}

}  // namespace till::testsupport
