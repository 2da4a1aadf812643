#pragma once
// The repair of a damaged table, offered when the engine reports one (2091).
//
// It works only on a table listed by a database container the program has
// open (the repair empties a table, so it must never reach a file that merely
// happens to be named in a message), and only when the user confirms that
// nobody else works with the table. Before anything is changed the table,
// memo and index files are copied byte for byte (name_NNNN_ORG with their
// own extensions), and the readable rows are copied into a new table
// name_NNNN (NNNN: the last four digits of the seconds since midnight; a
// name already taken gets a counter; nothing is ever overwritten). Only
// when the row copy holds as many rows as were readable is the table
// emptied, packed and refilled from it. Every failure stops the repair with
// a message; up to the emptying the table is left as it was.

#include <cstdint>
#include <string>

namespace till::framework {

enum class RepairResult {
  Declined,  // the user answered anything but Yes
  Missing,   // no such file, or not a table of an open database
  Failed,    // a step failed; the message said what is left where
  Repaired,
};

// Repairs the table at `path` (native or program form; a path of its memo
// or index file means its table), `message` being the engine's message,
// shown in the question. Closes every work area and database on the way
// (only Declined and Missing leave them open); glob_open is kept and put
// back. *backupName (when given) receives the row copy's path without
// extension.
RepairResult napraw(const std::string& path, const std::string& message,
                    std::string* backupName = nullptr);

// The row copy's name for `tablePath` at `msOfDay` milliseconds after
// midnight: the path without its last four characters, "_", and the last
// four digits of the whole seconds (rounded) written in ten digits.
std::string backupNameFor(const std::string& tablePath, int64_t msOfDay);

}  // namespace till::framework
