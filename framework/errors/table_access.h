#pragma once
// Table access for the whole program: opening tables of database containers
// and free tables into the selected work area, appending blank rows, row and
// table locks, and the small path and number-text helpers that build file
// paths and index keys.
//
// Paths are as the program holds them (Windows-1250 bytes, Windows forms
// such as "F:\ZORU\DANE\OPER_KAS" or native ones); they are resolved through
// the process-wide PathMap before the disk is touched. Around every open and
// lock attempt the handler's mode flag glob_err is false, so that a file in
// use passes the error handler quietly and the routine decides by the
// outcome. Nothing here throws; failure is a false result, after which the
// other work areas are as they were.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/decimal.h"
#include "platform/tables/dbc.h"

namespace till::framework {

// The fixed work areas. Each alias of the program lives in an area of its
// own; the caller selects the number before it opens the table.
namespace area {
inline constexpr int kTmp = 1;  // maintenance tools, the code-page pass over KODY
inline constexpr int kKats = 7, kAdrKnt = 8, kKonta = 9;  // the ledger of a year
inline constexpr int kFakt = 10, kOpk = 11, kStk = 12, kZal = 13, kNpr = 14;
inline constexpr int kBnk = 16, kLb = 17, kTabKur = 18, kEvs = 19, kRdz = 20;  // 15 stays free
inline constexpr int kPrac2 = 30;
inline constexpr int kKody = 44;
inline constexpr int kVerifyFirst = 198, kVerifyLast = 199;
inline constexpr int kWhxFirst = 201, kOdb = 202, kDst = 205, kWhxLast = 205;
inline constexpr int kOdc = 222, kKntk = 223;
inline constexpr int kWkxFirst = 301, kWkxLast = 303;
inline constexpr int kVhxFirst = 401, kVhxLast = 408;
inline constexpr int kIvxFirst = 501, kIvxLast = 506;
}  // namespace area

// The alias a table gets when the caller names none: of the last 12
// characters of the path, what follows the last backslash, slash or colon
// (a trailing ".DBF" of a free table's path is dropped first, since an alias
// holds no point). Never fails; "" for an empty path.
std::string defaultAlias(std::string_view path);

// The rarely used arguments of open_dbc beyond the usual four.
struct OpenDbcExtra {
  // Opens the table shared a further time under `alias` while another area
  // holds it under another alias.
  bool again = false;
  // After a successful opening selects the alias and sets index order 1.
  bool selectOrder1 = false;
};

// Opens table `table` (path without extension) of database `database` (path
// without extension, "" for none) into the selected work area under `alias`
// ("" for the default alias), shared for "S", exclusively for anything else.
// A named database whose ".DBC" is missing, or that cannot be opened, gives
// false at once without a message. A missing ".DBF" shows "Brak pliku: " +
// table (100 ms) and gives false. Otherwise up to three attempts, each
// closing the area first; when the alias is open in any area afterwards
// (also one another area held before) that area is selected, glob_elp is
// reset and the result is true. No index order is selected. err_info holds
// the alias as passed. On false the selected area is the one the caller
// selected (empty).
bool open_dbc(std::string_view database, std::string_view table, std::string_view mode,
              std::string_view alias, const OpenDbcExtra& extra = {});

// Opens a free table (path with its extension) under `alias` ("" for the
// default): when the alias is in use, its area is selected and the table is
// opened there instead. One attempt, no message of its own. Separate index
// files cannot be opened by this engine yet: passing any (or more than nine)
// gives false without opening the table.
bool open_dbf(std::string_view path, std::string_view mode = "S", std::string_view alias = {},
              const std::vector<std::string>& indexFiles = {});

// Appends one blank row to the table of the selected area and makes it
// current; the row keeps the engine's automatic lock until unlock or close.
// A failure went to the error handler; no row was added.
void app_bl(std::string_view tableName = {});

// Locks the current row / the whole table of the selected area. True when
// the lock was obtained; false when another workstation holds it (quietly)
// or no table is open (after the handler saw it). The argument is not used.
bool rec_lock(std::string_view tableName = {});
bool file_lock(std::string_view tableName = {});

// `path` trimmed, with one backslash added when it does not end in a
// separator (a backslash, or a slash of a native path); "" for a blank path.
std::string fun_pth(std::string_view path);

// `number` right-aligned in `width` characters with `decimals` decimals
// (rounded half away from zero), each leading blank replaced by "0"; a minus
// sign stays where it stands (-5 in width 4: "00-5"). A number that does not
// fit gives `width` asterisks.
std::string strzero(const Decimal& number, int width, int decimals = 0);

// Puts the program's functions that the family's index keys call (strzero)
// into the table engine's set of key functions, so that tags over them are
// kept current. Called once at start-up before the first table opens; tests
// and fixture builders make the same call. Calling it again changes nothing.
// True when the set holds them afterwards.
bool registerKeyFunctions();

// Blanks as long as `picture` when `number` is zero, else the number in the
// picture (digit places 9 or #, one '.', ',' separators, other characters
// kept; asterisks when it does not fit).
std::string transzero(const Decimal& number, std::string_view picture);

// What follows the last backslash of `path` (all of it when there is none).
std::string ind_end(std::string_view path);

// True, with work area 1 selected, when `path` + ".DBF" exists; otherwise
// shows "Brak tabeli: " + path titled "Tabela zostanie pominięta..." (4 s)
// and gives false, the selection unchanged.
bool jest_plik(std::string_view path);

// Every work area's table closed, then the database containers open_dbc
// opened closed and forgotten.
void closeDatabases();
// True when `db` lists the table file `nativeTablePath` (the same file,
// whatever the spelling of the path).
bool listsTable(tables::Database& db, const std::string& nativeTablePath);
// The container file of the database open now that lists `nativeTablePath`,
// "" when none does.
std::string databaseListing(const std::string& nativeTablePath);

// The native path of a program path (Windows-1250), or "" when it cannot be
// mapped.
std::string nativePath(std::string_view programPath);

}  // namespace till::framework
