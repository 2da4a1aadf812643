#pragma once
// Read-only questions about one sibling document or counterparty, for the
// payment page, the settlements page, the compensation dialog, the vehicle
// picker and the grids: a document's payment history as a pop-up text, the
// sums of its payments after or up to a day, a counterparty's short name
// and a vehicle status's short form.
//
// The sibling tables are those the openers leave in their work areas
// (WPL_WHX, WPL_WKX, WPL_VHX, WPL_IVX, ODB/ODBS, DST/DSTS, PRAC); the cash
// module's start opens OPK (the cash journal) and BNK (the bank statement
// headers). A table that is not open contributes nothing: its part of a
// text is empty, its sum 0, and it is not touched. Nothing here writes.
// Texts are Windows-1250; CR is "\r" alone; amounts are written with two
// decimals, no grouping, no leading blanks; dates as "2023.03.14".
//
// The history texts and the sums leave the tables they read selected (the
// histories end with OPK selected on tag 1, when it is open); the caller
// selects its own table again. fun_klio restores the selected work area.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/tables/expr.h"

namespace till::siblings {

// The payment history of a warehouse document (warehouse, registry number,
// document date): its WPL_WHX rows, each with a second line for a foreign
// currency, headed "Zarejestrowane wpłaty (wg danych WHX)" and 90 dashes;
// then, after two CRs, the cash desk's part (dane_kas of "WHX") headed
// "Zarejestrowane wpłaty (wg danych modułu ZORU)". "" when neither has rows.
std::string info_WHX(int64_t warehouse, int64_t numEwid, const Date& dataDok);

// The same for the workshop (WPL_WKX), vehicle-sales (WPL_VHX) and
// invoicing (WPL_IVX) systems, keyed by registry number, document date and
// document time, without the currency line. The workshop and invoicing
// rows match the time whole (trailing blanks aside); the vehicle-sales rows
// match its first five characters. `journalDate` is the date under which
// the cash desk's part is sought, the document date when not given.
std::string info_WKX(int64_t numEwid, const Date& dataDok, std::string_view time);
std::string info_VHX(int64_t numEwid, const Date& dataDok, std::string_view time,
                     std::optional<Date> journalDate = std::nullopt);
std::string info_IVX(int64_t numEwid, const Date& dataDok, std::string_view time,
                     std::optional<Date> journalDate = std::nullopt);

// The cash journal's rows of a sibling document (system code, document
// date, registry number, warehouse), OPK tag 2, one block each: when and by
// whom, where the money went (the desk, the bank statement the row names,
// or the compensation), the amount and currency, the description. A bank
// row names its own statement (bank, date and statement number); one that
// cannot be found still shows "  numer: " with nothing after it. "" when
// there are none. Leaves OPK selected on tag 2.
std::string dane_kas(std::string_view system, const Date& dataDok, int64_t numEwid, int64_t warehouse);

// The złoty sum of a document's payments dated after `reportDate`: kwota
// for "WHX", "WKX", "IVX", kwota_zl for "VHX"; 0 for another system code.
// The rows are found by the document's whole key (trailing blanks aside;
// the time is not part of the "WHX" key).
Decimal po_dniu(const Date& reportDate, std::string_view system, int64_t warehouse, int64_t numEwid,
                const Date& dataDok, std::string_view time);

// The sum of a document's payments dated on or before `day`, by the same
// keys: for "WHX" kwota when `currency` is "PLN", else kwota_dew; kwota for
// "WKX" and "IVX"; kwota_zl for "VHX"; 0 for another system code.
Decimal suma_wplat(const Date& day, std::string_view system, int64_t warehouse, int64_t numEwid,
                   const Date& dataDok, std::string_view time, std::string_view currency);

// The trimmed short name (nazwa) of a counterparty: kind "O" from ODB (ODBS
// while glob_kart is "L"), "D" from DST (DSTS while "L"), any other kind
// from PRAC, sought on tag 1. "" for the codes 9999 and 999999 (no lookup,
// nothing moved), for a code not found and when the register is not open.
// The register is left on tag 1 at the row sought; the selected work area
// is restored.
std::string fun_klio(std::string_view kind, int64_t code);

// Registers fun_klio(kind, code[, x, y]) as a text function of `scope` for
// grid columns and report layouts; the two last arguments are accepted and
// ignored. False when the scope refuses it (a name already registered).
bool registerFunKlio(ExprScope& scope);

// The three-character short form of a vehicle status: "SPR" -> "S  ",
// another status beginning "S" -> "S-" and its third character; likewise
// "Z" with "ZAM" and "M" with "MAG"; any other status unchanged.
std::string cnv_stat(std::string_view status);

}  // namespace till::siblings
