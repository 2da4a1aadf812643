#pragma once
// A fresh run of the program's shared state for one test: a temporary root
// folder of its own, and on request a mapped drive, a current folder, an
// installation file, a set clock and emptied globals. Whatever it changed is
// put back when it goes: the current folder, the path map (empty), the
// installation-file variable, the clock; the root is removed unless
// TILL_KEEP_TEST_FILES is set (for looking at what a test left).
//
// A step that cannot be done records a test failure and leaves the state as
// it was; a test checks ok() after setting up, or uses ASSERT_* around it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace till::testsupport {

namespace fs = std::filesystem;

class Sandbox {
 public:
  // A new empty folder under the system's temporary folder, named after
  // `prefix` with six random characters.
  explicit Sandbox(std::string_view prefix);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  bool ok() const { return ok_; }
  const fs::path& root() const { return root_; }

  // `folder` (created) as the drive `letter` of the process-wide path map,
  // which then holds that drive alone.
  bool mapDrive(char letter, const fs::path& folder);
  // `folder` (created) made the current folder.
  bool enter(const fs::path& folder);
  // `file` (not created) is the account's own installation file, with no
  // system-wide file beside it, and the installation settings of the run
  // are the empty ones.
  void useInstallFile(const fs::path& file);
  // The settable clock stands at `when`.
  void setClock(const DateTime& when);
  // The program-wide globals empty and the settings skip report cleared.
  void freshGlobals();

 private:
  fs::path root_, oldCwd_;
  bool ok_ = false, entered_ = false, mapped_ = false, install_ = false, clock_ = false;
};

// The failure handler of a scripted Ui that fails the test on any prompt
// its script did not expect: ScriptedUi ui{testsupport::failTest}.
void failTest(const std::string& what);

// The application object that windows and printing need; made once, with
// `name` as its program name, and kept to the end of the process.
void ensureApp(const char* name);

// The database container `folder`/ZORU.DBC, empty, and beside it each of
// `tables` in the program's layout, added to the container when `contained`
// and left free otherwise; all closed again. False, with a test failure, on
// the first step that fails.
bool createDatabase(const fs::path& folder, const std::vector<std::string>& tables = {}, bool contained = true);

}  // namespace till::testsupport
