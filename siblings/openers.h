#pragma once
// Attaching the sibling programs' databases: each table of siblings/contract
// opened shared through open_dbc into its fixed work area under its alias,
// left in the order and on the row the contract gives.
//
// The document-system openers (open_whx, open_wkx, open_vhx, open_ivx) show
// "Inicjowanie połączenie z systemem XXX, czekaj..." while they work and
// clear it on every return; they reopen the central register from the
// source the settings name at that moment (spth_typ_odb: "WHX" the WHX
// database, otherwise PNX in spth_odb). The register routines (open_ktrs,
// open_ktrs2) keep a register table that is already open, whatever its
// source, and otherwise take the first source whose container is there:
// the setting's sibling, then PNX, then the program's own copies in ZORU.
//
// Failure: a table that does not open has shown the opener's own message
// ("Brak pliku: ..."); a document-system opener then answers false, a
// register routine leaves that table closed and omits its letter. A missing
// container is no message: false from a document-system opener, the next
// source for a register routine. A folder the path mapping refuses (an
// unmapped drive) shows the mapping's message once and counts as missing.
// Tables opened before a failure stay open; nothing here closes a sibling's
// table when it is done, and nothing locks.

#include <string>

namespace till::siblings {

// WHX: FAKT_WHX and DOST_WHX on tag 1, 20 rows before the last; WPL_WHX on
// tag 1; then ODB, KNTK, ODC (only when odb_cent.dbf is in the register's
// folder; an ODC already open stays otherwise) and DST, each afresh on tag
// 1. True when every table opened.
bool open_whx();
// WKX: FAKT_WKX (20 rows before the last when over 20) and WPL_WKX, each
// closed and opened with up to three calls; ODB closed and reopened from the
// register's source, KNTK and ODC kept when open; DST untouched. True when
// FAKT_WKX, WPL_WKX and ODB are open at the end.
bool open_wkx();
// VHX: FAKT_VHX (20 before the last when over 20), WPL_VHX, ODBS, DSTS, PJ,
// PRAC (always from VHX), then ODB, KNTK, ODC afresh from the register's
// source, then CRM; each on tag 1. True when every table opened.
bool open_vhx();
// IVX: FAKT_IVX and ZAK_IVX on tag 1 descending at their first row, WPL_IVX
// and TPK on tag 1; then ODB, ODC, DST afresh (from WHX when spth_typ_odb is
// "WHX" or PNX.DBC is missing, else from PNX) and KNTK kept when open. True
// when every table opened.
bool open_ivx();

// The customer registers: "C" for ODB open, another "C" for ODC, "L" for
// the vehicle-sales customers ODBS (opened when VHX.DBC is there); "" when
// none is open.
std::string open_ktrs();
// Customers, suppliers and employees: "O" for ODB, another "O" for ODC,
// "D" for DST, "P" for PRAC (from VHX when spth_typ_prc is "VHX" and its
// container is there, else from PNX in spth_prc, else ZORU's own).
std::string open_ktrs2();

// The ledger of the newest year found among this year and the two before:
// LDX.DBC in spth_ldx + year. Found: KONTA (area 9) opened, then ADR_KNT
// (area 8) when KONTA opened, either failing marks the ledger absent; and
// KATS (kategor, area 7) opened on tag 1 in any case. Not found in the
// three folders: nothing is opened.
struct LedgerYear {
  bool found = false;    // a folder held the container (KATS was tried)
  bool present = false;  // KONTA and ADR_KNT are open
  int year = 0;          // the folder's year when found
};
LedgerYear open_ldx();

// What a dialog appends to its caption while the ledger is present:
// "     (aktualne LDX - rok: " + year + ")".
std::string ledgerCaptionSuffix(int year);

}  // namespace till::siblings
