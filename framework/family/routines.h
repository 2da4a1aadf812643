#pragma once
// Routines this program shares with the other programs of its family: the
// contact-task (CRM) helpers, the attendance register's table work, the
// chain of replacement parts, the ledger posting package and a colour
// setting. They work on tables the caller has opened under the aliases of
// framework/family/defaults.h and on the program-wide globals.
//
// Texts are Windows-1250 bytes. Nothing here throws. A routine that writes
// checks every value against its field before it appends or replaces
// anything: a value too wide for its field is refused, the routine answers
// false and the table is left as it was. Table failures have gone to the
// error handler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/value.h"
#include "platform/tables/dbf_format.h"

namespace till::tables {
class Table;
}

namespace till::framework {

// A colour as the family's windows take it.
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// True when `v` can be stored in field `f` as it stands: a text whose
// length without trailing blanks fits the width, a number that fits the
// width and decimals, a date or date-time in a D or T field, a logical in an
// L field, any value in a memo. Null never fits.
bool valueFits(const tables::FieldDesc& f, const Value& v);

// ---- contact tasks ---------------------------------------------------------

// The name of a task category (1 to 12); otherwise "brak definicji - " and
// the number right-aligned in 6 characters.
std::string def_kat(int64_t category);
// The name of a sub-category (1 to 15); otherwise "niezdefiniowany - " and
// the number.
std::string def_skat(int64_t subCategory);
// " [" + the number in 2 characters + "]  " + the global `op_kat<n>` for 1
// to 10; otherwise "niezdefiniowana".
std::string fun_crmk(int64_t category);
// The colour of a task row by its status (trimmed), due date and due time
// (compared as text with the clock's hh:mm:ss), and the system code.
Rgb fun_kol_stat(std::string_view status, const Date& due, std::string_view dueTime,
                 std::string_view system);
// Appends a blank row to the table under `targetAlias` and copies into it
// the task fields of the current row of `sourceAlias`, then `rekord` (the
// source row's number) and `typ_crm` (the global `glob_tcrm`); the source's
// area is selected afterwards. False, nothing appended, when either alias is
// not open, a field is missing on either side or a value does not fit.
bool czyt_crm(std::string_view sourceAlias, std::string_view targetAlias);
// False when all three moments are empty, or when one that is not empty
// falls on a day before `day`; true otherwise.
bool test_first_c(const DateTime& a, const DateTime& b, const DateTime& c, const Date& day);

// ---- attendance register ---------------------------------------------------

// The attendance table under its alias; opened (and created, empty, when the
// file is missing) in the data folder when it is not open yet. The selected
// work area is kept. nullptr when it cannot be opened or created.
tables::Table* openAttendance();

struct AttendanceRecord {
  uint32_t recno = 0;
  std::string user;  // as stored, 4 characters
  DateTime time;
  std::string dir;   // "I" or "O"
};

struct AttendanceOutcome {
  enum class Kind { NoUser, NoTable, Accepted, Refused, WriteFailed };
  Kind kind = Kind::NoUser;
  std::string refusal;  // the text the window shows for Refused
};

// Registers an entry ("I") or exit ("O") of the logged user (`has_user`)
// at the clock's time, after the tests of the register: an exit needs an
// entry today, records of one user are a minute apart at least, an entry
// follows an exit and an exit an entry. The table is flushed in every case.
// No user: nothing is done. A refused or failed record appends nothing.
AttendanceOutcome rej_ob(std::string_view direction);

// One row of the window's list: the employee's name, the entry time and the
// exit time (one of the two "" ), hh:mm:ss.
struct AttendanceLine {
  std::string name, entry, exit;
  bool operator==(const AttendanceLine&) const = default;
};
// Today's records in record order, the names from the open users table
// KODY ("" when the login is not found there). Empty when the attendance
// table is not open.
std::vector<AttendanceLine> ref_ob();

// The window's three timers: clock, list, auto-close.
struct AttendanceTimers {
  int clockMs = 0, listMs = 0, autoCloseMs = 0;  // 0: stopped
};
// 250, 20000 and 100000 ms for "ON", all stopped for anything else.
AttendanceTimers ref_tim(std::string_view onOff);

// The last ten records in the table's order (all when fewer).
std::vector<AttendanceRecord> admin_opc();

// ---- replacement parts -----------------------------------------------------

// Adds to `zmn_tmp` every part that replaces `partCode` (rows of `zamien`
// with that `kod_prod`), then the parts that replace those, at most ten
// levels deep, skipping a replacing code already listed (so a cycle ends).
// Each row gets the price list's name ("---" when the part is not in `CNZ`),
// the supplier (`CN` when found, else the replacement row's), the code, the
// replacement's price, the price list's `indeks` and row (0 when not found)
// and the depth. `glob_level` is as it was afterwards. False when a table is
// not open, a field is missing or a value does not fit; rows added before
// stay.
bool get_in_z(std::string_view partCode);

// ---- ledger posting package --------------------------------------------------

// The two arguments that count only together.
struct LdxOptions {
  bool compact = true;        // false: write the optional tags even when empty
  std::string vatAlias;       // VAT rows by document number; "" or not open: none
};

// Writes the tagged posting package of the visible rows of `sourceAlias`
// (from the top, in its order) into the folder of `path`, under the file
// name of `path` with the extension ".cLDX", replacing that file whole. Rows
// with the same symbol, document and date, one after another, form one
// document. Without `options` the package is compact and has no VAT blocks.
// The source holds symbol, dokument, z_dnia, wskaznik, data_plat,
// forma_plat, kurs, dok_id, konto, strona, kwota, ilosc, waluta, opis,
// opis_2, kat_1, kat_2, symbol_k, dokument_k, z_dnia_k, nazwa, nazwa_1 to
// nazwa_4, nip, and nr_dok when VAT rows are wanted; the VAT table nr_dok,
// stawka, netto, vat, netto_pln, vat_pln. Texts go out as stored (only
// wskaznik trimmed), dates as yyyy-mm-dd, amounts without blanks; the
// counterparty block names the posting's own account.
// False, and no file written, when the alias is not open, a field the
// package needs is missing or the file cannot be written.
bool gen_cLDX(std::string_view sourceAlias, std::string_view path,
              const std::optional<LdxOptions>& options = std::nullopt);

// The text gen_cLDX writes, for tests and for callers that send it
// elsewhere; nullopt as gen_cLDX fails before writing.
std::optional<std::string> cldxText(std::string_view sourceAlias, std::string_view fileName,
                                    const std::optional<LdxOptions>& options);

// ---- colours --------------------------------------------------------------

// For a text contained in "123456789": the globals `kol_<text>r`,
// `kol_<text>g`, `kol_<text>b`, each held to 0..255; otherwise 240,240,240.
Rgb line_kol(std::string_view number);

}  // namespace till::framework
