#pragma once
// Loading and saving the settings families (framework/settings/families.h)
// into the program-wide store (framework/settings/globals.h): the start-up order, the
// create and load-only modes, the per-user copies, the letterhead fallback,
// the fix-ups that follow some loads, the reload after a log-in and the
// reload that a writer does just before it saves.
//
// What a file may set:
// - a family's own file in the data folder sets the names that match the
//   family's pattern (an undeclared one, such as a value a later version
//   added, is loaded as well);
// - a per-user copy sets only the declared variables of its family;
// - the files of additional values (FK, RTC, S_INFO) set only declared
//   settings of any family;
// - no file sets a name the program keeps as its own global (the logged
//   user, the installation data, the mailboxes, `sys_dir`, ...) unless the
//   family itself declares it (`sys_dir` in the pointer file);
// - a value whose type differs from its declared variable's is not taken:
//   the variable keeps its value (the code counters of STP then become 0).
// Every value not taken is reported once per file, name and reason in the
// skip report, which the program shows or logs.
//
// Settings files are named as the program speaks of them (a bare name is in
// the current folder, the data folder) and reach the disk through the
// process-wide path mapping, which finds names regardless of letter case.
// A file that cannot be read or written, or that is damaged, gives a failed
// status naming it; the store is left as it was for that file. Nothing
// throws.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "framework/settings/families.h"
#include "platform/memvars/memfile.h"

namespace till::settings {

enum class SkipReason {
  NotASetting,    // a global the program keeps itself
  OutsideFamily,  // does not match the family's pattern
  Undeclared,     // no family declares it (where only declared ones count)
  WrongType,      // of another type than its declared variable
  Unreadable,     // an array or a record of a type the program does not read
};

struct SkippedValue {
  std::string file;  // the file as the program named it
  std::string name;  // upper-case
  SkipReason reason;
};

// The values settings files held that were not taken, each entry once.
class SkipReport {
 public:
  // Adds the entry unless the same file, name and reason is there already;
  // answers whether it was new.
  bool add(const SkippedValue& v);
  const std::vector<SkippedValue>& entries() const { return entries_; }
  // One Polish line per entry, for the screen or a log.
  QStringList messages() const;
  void clear() { entries_.clear(); }

 private:
  std::vector<SkippedValue> entries_;
};
SkipReport& skipReport();

// Which names a load may set (see above).
enum class Scope { OwnFamily, OwnFamilyDeclared, DeclaredSettings };

struct LoadResult {
  MemStatus status = MemStatus::success();
  bool loaded = false;  // the file existed and its values were applied
  std::vector<std::string> wrongType;  // declared names skipped for their type
};

// Sets every variable of `fam` to its default.
void declareFamily(const FamilyDef& fam, const DefaultInputs& in);

// Loads the file at `path` (a program path; resolved through the path
// mapping) on behalf of `fam`, within `scope`. A missing file, or one on a
// drive that is not mapped, gives ok with loaded false. Applies no fix-up.
LoadResult loadFile(const FamilyDef& fam, const QString& path, Scope scope);

// Declares `fam` and loads its own file by its start-up mode (create writes
// the defaults when the file is missing), then applies its fix-ups.
MemStatus startFamily(const FamilyDef& fam, const DefaultInputs& in);

// Whether the last failure of startFamily (and of the steps made of it) was
// a file that could not be written rather than read: the start-up reports
// the two under different numbers.
bool lastFailureWasWrite();

// Writes every settings variable of the store matching the family's pattern
// into the family's file, replacing it atomically (on failure the old file
// stays). Invalid for the files of additional values, which are never
// written.
MemStatus saveFamily(const FamilyDef& fam);

// The reload before a save: loads the family's own file again, when it
// exists, with its fix-ups, so that what another workstation saved meanwhile
// survives the save that follows. Per-user copies are not read.
MemStatus reloadFamily(const FamilyDef& fam);

// Steps of the start after the common initialisation: declares the logged
// user (nobody logged in) and the work globals, then declares and loads STP,
// STD, SPATHS, KURSY, FK, AKT_DAY, VTST, FISK (and its per-user copy),
// S_INFO, WIEK, LOGO (its fallback and its per-user copy), NAL, RTC, the
// per-user FISK again, BANK, ZORU, WALUTY and RODO, in this order. Stops at
// the first file that fails, with that failure; what was loaded before
// stays.
MemStatus loadStartupSettings(const DefaultInputs& in);

// After a successful log-in (`has_folder` now the user's folder): the user's
// FISK copy, `lp_fisk` 0, the user's LOGO copy, the letterhead's first
// lines from the owner's line. Nothing is unloaded.
MemStatus reloadAfterLogIn();

// The user's base folder as a program path: `has_folder`, or "c:\" when it
// is empty or holds a blank.
QString perUserFolder();

}  // namespace till::settings
