#pragma once
// The version gate, and the small shared printer-code and format routines
// of the same group that nothing in the program calls (kept so that the
// group is complete; they read globals nothing sets).
//
// The data folder records in VERSION.MEM (family ver_: ver_nr, ver_dat and
// the splash texts ver_sys, ver_opis) which version of the program last
// verified its database. A version that differs in its first six
// characters ("v.1.44") needs the structure verification first; a later
// letter only is recorded silently.
//
// Texts are Windows-1250 bytes. Nothing here throws.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/memvars/memfile.h"

namespace till::framework {

// The gate before the cash module. Sets ver_nr and ver_dat to "" and reads
// the ver_ variables of the data folder's VERSION.MEM (`sys_dir`, else the
// current folder) over them; a missing or unreadable file leaves them "".
// When the first six characters of ver_nr differ from the program's
// version it shows the five-line message titled "NOWA WERSJA PROGRAMU " +
// the program's name (OK, closing itself after 10 s), leaves the file as it
// was and answers false. Otherwise, when the stored version or date differs
// from the program's, it sets both to the program's and saves the whole ver_
// family to VERSION.MEM (replaced whole or not at all), and answers true;
// a failed save is put into *saveStatus (when given) and still answers true,
// since the database already suits this version. Never creates the file.
bool check_ver(MemStatus* saveStatus = nullptr);

// Where sprawdz_druk sent the printer output.
struct PrintRoute {
  enum class Kind { File, Printer, Port };
  Kind kind = Kind::File;
  std::string target;  // "RAPORT.TXT", the chosen printer ("" when cancelled), "LPT" + pri_prn
};

// Sets the printer control-code globals (scl1 scl0 land1 land0 nlq1 nlq0 n1
// n0 p5 p10 p12 p15 p20 und1 und0 wysuw) for the printer kind `pri_prt`:
// "P" and "H" printer-language codes, "E" the dot-matrix codes, anything
// else none (all empty, the page feed aside). Then routes by `pri_prn`: "0…"
// to the text file RAPORT.TXT (true); "W" through the printer prompt (true);
// anything else to a parallel port, which this program cannot drive, so the
// printer counts as not ready (false). *route receives the route.
bool sprawdz_druk(PrintRoute* route = nullptr);

// Ends the output sprawdz_druk routed. When `pri_prn` is "0" it returns the
// report file the caller should show the user; otherwise nullopt.
std::optional<std::string> stop_druk();

// The two-digit year of a date (2023.03.14 gives 23); 0 for the empty date.
int rto2(const Date& day);

// The colour of month 1..12 from the global `kol_MM`, else from `kol_bad`
// (0 when the variable is missing).
int64_t fun_kol_mies(int month);
// Red (255) when `day` is after `limit`, else fun_kol_mies(month).
int64_t fun_kol_miesR(int month, const Date& day, const Date& limit);

// Writes `number` in `picture` (digit places 9 or #, one '.', ','
// separators, other characters kept; asterisks when it does not fit),
// trimmed, into *line so that its last character stands at 0-based
// `column`; *line is extended with blanks as needed and characters before
// column 0 are dropped.
void dr_liczba(std::string* line, const Decimal& number, std::string_view picture, int column);

// `text` with every blank replaced by "_".
std::string fill_space(std::string_view text);

// Whether a ledger account ("NNN-NNNN-NNNNNN") fits `pattern`: a "-" of the
// pattern at position 4 or 9 and a "?" anywhere match anything, every other
// character must be equal, over the pattern's length (at most 15). In
// strict mode the account must also lie on the level the pattern's length
// names (3: synthetic, 8: first analytic, longer: the last level).
bool test_zgod(std::string_view account, std::string_view pattern, bool strict = false);

}  // namespace till::framework
