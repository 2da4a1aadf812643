#pragma once
// The repair of a damaged table, offered when the engine reports one (2091).
//
// It works only on a table that the database named by the request lists
// (the repair empties a table, so it must never reach a file that merely
// happens to be named in a message), and only when the user confirms that
// nobody else works with the table. It runs after every table and database
// was closed. Before anything is changed the table and memo files are
// copied byte for byte and the structural index is moved aside beside them
// (name_NNNN_ORG with their own extensions), and the readable rows are
// copied into a new table name_NNNN (NNNN: the last four digits of the
// seconds since midnight; a name already taken gets a counter; nothing is
// ever overwritten). The table is worked on without its index, so a
// damaged index or one still holding a lost row never stands in the way.
// Only when the row copy holds as many rows as were readable is the table
// emptied, packed and refilled from it; then its tags are built anew, in
// their numbers: for the program's own tables from the database's tag list
// (repairTagSource), for another program's table from the definitions
// still readable in its index (a table with an index whose definitions
// cannot be read is refused before anything is touched). Every failure
// stops the repair with a message naming where the rows are; a failure
// before the emptying takes this try's copies back and leaves the table as
// it was.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/tables/index_maint.h"

namespace till::framework {

enum class RepairResult {
  Declined,  // the user answered anything but Yes
  Missing,   // no such file, or not a table of the request's database
  Failed,    // a step failed; the message said what is left where
  Repaired,
};

// The table a damaged file belongs to: the path itself, or for a memo or
// index file (".FPT", ".CDX") the table of the same name (".DBF").
std::string tableOfDamagedFile(const std::string& nativePath);

// The tag definitions, in number order, of table `tableName` (upper case,
// no extension) of the database whose container is `database`, when the
// program itself defines that database; nullopt otherwise.
using RepairTagSource =
    std::function<std::optional<std::vector<tables::NewTag>>(const std::string& database, const std::string& tableName)>;
void setRepairTagSource(RepairTagSource source);

// Repairs the table at `path` (native or program form; a path of its memo
// or index file means its table) of the database whose container file is
// `database`, `message` being the engine's message, shown in the question.
// Closes every work area and database first (only Declined leaves them
// open); glob_open is kept and put back. *backupName (when given) receives
// the row copy's path without extension.
RepairResult napraw(const std::string& path, const std::string& message, const std::string& database,
                    std::string* backupName = nullptr);

// The row copy's name for `tablePath` at `msOfDay` milliseconds after
// midnight: the path without its last four characters, "_", and the last
// four digits of the whole seconds (rounded) written in ten digits.
std::string backupNameFor(const std::string& tablePath, int64_t msOfDay);

}  // namespace till::framework
