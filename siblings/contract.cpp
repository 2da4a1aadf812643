/*
 * Holds the sibling databases and their table aliases as two constant tables, and answers lookups
 * and folder paths from them. A path is built in steps: databaseDef() gives the setting's name,
 * folderOf() reads that setting and normalises it, and ledgerFolder() or databasePath() appends to
 * the result. Settings are read again on each call, so a changed folder setting shows in the next
 * path built.
 */
#include "siblings/contract.h"

#include <cstdio>

#include "framework/settings/globals.h"

namespace till::siblings {

namespace {

// The rows must stand in the order of the Db enumerators, because databaseDef() uses the
// enumerator's value as the index.
constexpr DatabaseDef kDatabases[] = {
    {Db::Whx, "WHX", "WHX.DBC", "spth_whx"}, {Db::Wkx, "WKX", "WKX.DBC", "spth_wkx"},
    {Db::Vhx, "VHX", "VHX.DBC", "spth_vhx"}, {Db::Ivx, "IVX", "IVX.DBC", "spth_ivx"},
    {Db::Pnx, "PNX", "PNX.DBC", "spth_odb"}, {Db::Ldx, "LDX", "LDX.DBC", "spth_ldx"},
};

using P = Placement;
// Table names repeat between databases ("faktury" stands under three aliases), so only the alias
// identifies a row.
constexpr AliasDef kAliases[] = {
    {"FAKT_WHX", "faktury", Home::Whx, area::kFaktWhx, P::Tag1TwentyBeforeLast},
    {"WPL_WHX", "wplaty", Home::Whx, area::kWplWhx, P::Tag1},
    {"DOST_WHX", "dostawy", Home::Whx, area::kDostWhx, P::Tag1TwentyBeforeLast},
    {"ODB", "odbiorcy", Home::Register, area::kOdb, P::Tag1},
    {"KNTK", "kontakty", Home::Register, area::kKntk, P::Tag1},
    {"ODC", "odb_cent", Home::Register, area::kOdc, P::Tag1},
    {"DST", "dostawcy", Home::Register, area::kDst, P::Tag1},
    {"FAKT_WKX", "faktury", Home::Wkx, area::kFaktWkx, P::Tag1TwentyBeforeLastOver20},
    {"WPL_WKX", "wplaty", Home::Wkx, area::kWplWkx, P::Tag1},
    {"FAKT_VHX", "rejestr", Home::Vhx, area::kFaktVhx, P::Tag1TwentyBeforeLastOver20},
    {"WPL_VHX", "wplaty", Home::Vhx, area::kWplVhx, P::Tag1},
    {"ODBS", "odbiorcy", Home::Vhx, area::kOdbs, P::Tag1},
    {"DSTS", "dostawcy", Home::Vhx, area::kDsts, P::Tag1},
    {"PJ", "pojazdy", Home::Vhx, area::kPj, P::Tag1},
    {"PRAC", "prac", Home::Employees, area::kPrac, P::Tag1},
    {"CRM", "crm", Home::Vhx, area::kCrm, P::Tag1},
    {"FAKT_IVX", "faktury", Home::Ivx, area::kFaktIvx, P::Tag1DescendingTop},
    {"ZAK_IVX", "kntr_kst", Home::Ivx, area::kZakIvx, P::Tag1DescendingTop},
    {"WPL_IVX", "wplaty", Home::Ivx, area::kWplIvx, P::Tag1},
    {"TPK", "typy_kl", Home::Ivx, area::kTpk, P::Tag1},
    {"KATS", "kategor", Home::Ledger, area::kKats, P::Tag1},
    {"ADR_KNT", "ADR_KNT", Home::Ledger, area::kAdrKnt, P::NoOrder},
    {"KONTA", "KONTA", Home::Ledger, area::kKonta, P::NoOrder},
};

// Folds only the letters a to z, independent of locale; other bytes must match exactly. "fakt_whx"
// equals "FAKT_WHX" because 'f' (102) becomes 'F' (70).
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::span<const DatabaseDef> databases() { return kDatabases; }

const DatabaseDef& databaseDef(Db db) { return kDatabases[static_cast<size_t>(db)]; }

std::string folderOf(Db db) { return framework::fun_pth(globals::text(databaseDef(db).setting)); }

std::string pnxEmployeeFolder() { return framework::fun_pth(globals::text("spth_prc")); }

// The year is padded to four digits, so 987 gives "0987\" after the base folder.
std::string ledgerFolder(int year) {
  char y[8];
  std::snprintf(y, sizeof y, "%04d", year);
  return folderOf(Db::Ldx) + y + "\\";
}

std::string databasePath(const std::string& folder, Db db) { return folder + std::string(databaseDef(db).code); }

std::span<const AliasDef> aliases() { return kAliases; }

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const AliasDef* aliasDef(std::string_view alias) {
  for (const AliasDef& a : kAliases)
    if (sameName(a.alias, alias)) return &a;
  return nullptr;
}

namespace code {
bool isNoCounterparty(int64_t c) { return c == kNoCounterparty || c == kNoCounterparty6; }
}  // namespace code

}  // namespace till::siblings
