#pragma once
// The cash module's start from the menu: settings, version gate, log-in,
// the module's own tables, the day's morning balances, the two empty work
// cursors, and the main window kept in `kas_obj`.

#include <QObject>
#include <functional>

namespace till::cashdesk {

// The cash module's tables in the order they open: work area, alias, table
// file. Area 15 stays free.
struct ModuleTable {
  int area;
  const char* alias;
  const char* table;
};
extern const ModuleTable kModuleTables[10];

// Opens the database ZORU of the data folder `sys_dir` (made the current
// folder) and each table of kModuleTables shared into its area under its
// alias, no index order current. False at the first table that cannot be
// opened (open_dbc has shown why; a missing container shows nothing); the
// tables opened before it stay open.
bool open_kasa();

// Makes and shows the main window; returns it, or null when it cannot be
// made. The window code fills it; until then START opens no window.
using WindowOpener = std::function<QObject*()>;
void setWindowOpener(WindowOpener opener);

// The steps of START that the tests may stop before the window: what stops
// the start and why.
enum class StartOutcome { WindowFocused, Refused, NoUser, TablesMissing, BalancesNotStored, Opened, NoWindow };

// The menu action "1 - START - ZORU". With a main window open already, only
// gives the focus to its exit button "bt_end". Otherwise: the run-time
// settings, the version gate (its refusal stops), the log-in (nobody logged
// in stops silently), the wait text "Inicjowanie modułu ZORU, czekaj..."
// while open_kasa runs, the registrations a stop left unfinished completed
// (plan::completePending), the roll-forward when `akt_day` is not today (its
// refusal stops with `akt_day` unchanged; else `akt_day` becomes today and
// AKT_DAY.MEM is saved at once), `fak_gotowka` and `fak_karta` 0.00, the
// work cursors KS and ZAL made empty, and the window opened and kept in
// `kas_obj`.
StartOutcome main_kasa();

}  // namespace till::cashdesk
