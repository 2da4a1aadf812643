#include "siblings/openers.h"

#include <QFileInfo>
#include <chrono>
#include <set>

#include "framework/database/schema.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/contract.h"

namespace till::siblings {

namespace {

using tables::workAreas;

std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

// The wait text of a document-system opener, cleared on every way out.
class WaitText {
 public:
  explicit WaitText(std::string_view code) {
    ui::current().showWait(pl("Inicjowanie połączenie z systemem ") + std::string(code) + ", czekaj...");
  }
  ~WaitText() { ui::current().clearWait(); }
  WaitText(const WaitText&) = delete;
  WaitText& operator=(const WaitText&) = delete;
};

// Whether files are there, through the path mapping. A path the mapping
// refuses counts as missing; its message is shown once per routine.
class Probe {
 public:
  bool exists(const std::string& programPath) {
    ResolvedPath r = PathMap::current().resolveCp1250(programPath);
    if (!r.ok()) {
      if (shown_.insert(r.error.toStdString()).second)
        ui::current().message(cp1250::fromQString(r.error), pl("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok,
                              std::chrono::seconds(4));
      return false;
    }
    return QFileInfo(r.native).isFile();
  }
  bool container(const std::string& folder, Db db) { return exists(folder + std::string(databaseDef(db).container)); }

 private:
  std::set<std::string> shown_;
};

bool isOpen(std::string_view alias) { return workAreas().areaOf(alias) != 0; }

void closeAlias(std::string_view alias) {
  if (int a = workAreas().areaOf(alias)) workAreas().closeArea(a);
}

// Leaves the alias's table as the contract says.
void place(std::string_view alias, Placement how) {
  tables::Table* t = workAreas().byAlias(alias);
  if (!t) return;
  switch (how) {
    case Placement::NoOrder: return;
    case Placement::Tag1: (void)t->setOrder(1); return;
    case Placement::Tag1DescendingTop:
      if (t->setOrder(1, true)) (void)t->goTop();
      return;
    case Placement::Tag1TwentyBeforeLast:
    case Placement::Tag1TwentyBeforeLastOver20: {
      if (!t->setOrder(1)) return;
      const uint32_t rows = t->recCount();
      if (how == Placement::Tag1TwentyBeforeLastOver20 ? rows > 20 : rows > 0) {
        if (t->goBottom()) (void)t->skip(-20);
      }
      return;
    }
  }
}

// One call of the table opener for the alias, from database `database`
// (path without extension) and table file `table` of `folder`.
bool openOnce(const AliasDef& a, const std::string& database, const std::string& folder, std::string_view table) {
  workAreas().select(a.area);
  if (!framework::open_dbc(database, folder + std::string(table), "S", a.alias)) return false;
  place(a.alias, a.placement);
  return true;
}

// Up to three calls of the opener until the alias is open.
bool openTries(const AliasDef& a, const std::string& database, const std::string& folder, std::string_view table) {
  for (int i = 0; i < 3; ++i)
    if (openOnce(a, database, folder, table)) return true;
  return false;
}

const AliasDef& def(std::string_view alias) { return *aliasDef(alias); }

// Where a register lies: a sibling's database, or the program's own.
struct Source {
  std::string folder;
  std::string database;  // path without extension
  bool own = false;
  Db db = Db::Whx;  // the sibling's, when not own

  // The table file of a register alias in this source.
  std::string_view table(std::string_view alias) const {
    if (own)
      for (const schema::AliasDef& r : schema::fallbackRegisterAliases())
        if (r.alias == alias) return r.table;
    return def(alias).table;
  }
  bool hasContacts() const { return !own; }
  bool hasOdbCent(Probe& p) const {
    return p.exists(folder + (own ? std::string(table("ODC")) + ".DBF" : std::string(kOdbCentFile)));
  }
};

Source siblingSource(const std::string& folder, Db db) { return {folder, databasePath(folder, db), false, db}; }
Source ownSource() { return {"", std::string(schema::kDatabase), true, Db::Whx}; }

bool registerInWhx() { return globals::text(kRegisterHomeSetting) == code::kWhx; }

// The register a document-system opener reopens: as the setting says.
Source documentRegister() {
  const Db db = registerInWhx() ? Db::Whx : Db::Pnx;
  return siblingSource(folderOf(db), db);
}

// The register of the register routines: the setting's sibling when its
// container is there, then PNX, then the own copies.
Source registerSource(Probe& p) {
  if (registerInWhx() && p.container(folderOf(Db::Whx), Db::Whx)) return siblingSource(folderOf(Db::Whx), Db::Whx);
  if (p.container(folderOf(Db::Pnx), Db::Pnx)) return siblingSource(folderOf(Db::Pnx), Db::Pnx);
  return ownSource();
}

// A register table for the register routines: kept when open (set to tag
// 1), else up to three calls of the opener.
bool keepOrOpen(std::string_view alias, const Source& s) {
  if (isOpen(alias)) {
    place(alias, Placement::Tag1);
    return true;
  }
  return openTries(def(alias), s.database, s.folder, s.table(alias));
}

// ODB, KNTK, ODC of the register routines; true for ODB and ODC open.
struct Customers {
  bool odb = false, odc = false;
};
Customers keepCustomers(const Source& s, Probe& p) {
  Customers c;
  c.odb = keepOrOpen("ODB", s);
  if (s.hasContacts()) (void)keepOrOpen("KNTK", s);
  if (s.hasOdbCent(p)) (void)keepOrOpen("ODC", s);
  c.odc = isOpen("ODC");
  return c;
}

// The register of the document-system openers, each table afresh; false at
// the first table that fails.
bool reopenRegister(const Source& s, Probe& p, bool withSuppliers) {
  if (!p.container(s.folder, s.db)) return false;
  if (!openOnce(def("ODB"), s.database, s.folder, s.table("ODB"))) return false;
  if (!openOnce(def("KNTK"), s.database, s.folder, s.table("KNTK"))) return false;
  if (s.hasOdbCent(p) && !openOnce(def("ODC"), s.database, s.folder, s.table("ODC"))) return false;
  return !withSuppliers || openOnce(def("DST"), s.database, s.folder, s.table("DST"));
}

// Opens the document system's own tables in order; false at the first failure.
bool openAll(Db db, std::initializer_list<std::string_view> names) {
  const std::string folder = folderOf(db);
  const std::string database = databasePath(folder, db);
  for (std::string_view n : names)
    if (!openOnce(def(n), database, folder, def(n).table)) return false;
  return true;
}

}  // namespace

bool open_whx() {
  WaitText wait(code::kWhx);
  Probe p;
  if (!p.container(folderOf(Db::Whx), Db::Whx)) return false;
  if (!openAll(Db::Whx, {"FAKT_WHX", "WPL_WHX", "DOST_WHX"})) return false;
  return reopenRegister(documentRegister(), p, true);
}

bool open_wkx() {
  WaitText wait(code::kWkx);
  Probe p;
  const std::string folder = folderOf(Db::Wkx);
  if (!p.container(folder, Db::Wkx)) return false;
  const std::string database = databasePath(folder, Db::Wkx);
  for (std::string_view n : {"FAKT_WKX", "WPL_WKX"}) {
    closeAlias(n);
    if (!openTries(def(n), database, folder, def(n).table)) return false;
  }
  closeAlias("ODB");
  const Source s = documentRegister();
  if (p.container(s.folder, s.db)) {
    (void)openTries(def("ODB"), s.database, s.folder, s.table("ODB"));
    (void)keepOrOpen("KNTK", s);
    if (s.hasOdbCent(p)) (void)keepOrOpen("ODC", s);
  }
  return isOpen("FAKT_WKX") && isOpen("WPL_WKX") && isOpen("ODB");
}

bool open_vhx() {
  WaitText wait(code::kVhx);
  Probe p;
  if (!p.container(folderOf(Db::Vhx), Db::Vhx)) return false;
  if (!openAll(Db::Vhx, {"FAKT_VHX", "WPL_VHX", "ODBS", "DSTS", "PJ", "PRAC"})) return false;
  closeAlias("ODB");
  if (!reopenRegister(documentRegister(), p, false)) return false;
  return openAll(Db::Vhx, {"CRM"});
}

bool open_ivx() {
  WaitText wait(code::kIvx);
  Probe p;
  if (!p.container(folderOf(Db::Ivx), Db::Ivx)) return false;
  if (!openAll(Db::Ivx, {"FAKT_IVX", "ZAK_IVX", "WPL_IVX", "TPK"})) return false;
  const bool fromWhx = registerInWhx() || !p.container(folderOf(Db::Pnx), Db::Pnx);
  const Db db = fromWhx ? Db::Whx : Db::Pnx;
  const Source s = siblingSource(folderOf(db), db);
  if (!p.container(s.folder, s.db)) return false;
  const bool odbCent = s.hasOdbCent(p);
  workAreas().closeArea(area::kOdb);
  if (odbCent) workAreas().closeArea(area::kOdc);
  workAreas().closeArea(area::kDst);
  if (!openOnce(def("ODB"), s.database, s.folder, s.table("ODB"))) return false;
  if (odbCent && !openOnce(def("ODC"), s.database, s.folder, s.table("ODC"))) return false;
  if (!openOnce(def("DST"), s.database, s.folder, s.table("DST"))) return false;
  return keepOrOpen("KNTK", s);
}

std::string open_ktrs() {
  Probe p;
  const Source s = registerSource(p);
  const Customers c = keepCustomers(s, p);
  std::string letters;
  if (c.odb) letters += "C";
  if (c.odc) letters += "C";
  const std::string vhx = folderOf(Db::Vhx);
  if (p.container(vhx, Db::Vhx) && keepOrOpen("ODBS", siblingSource(vhx, Db::Vhx))) letters += "L";
  return letters;
}

std::string open_ktrs2() {
  Probe p;
  const Source s = registerSource(p);
  const Customers c = keepCustomers(s, p);
  const bool dst = keepOrOpen("DST", s);

  Source employees = ownSource();
  if (globals::text(kEmployeeHomeSetting) == code::kVhx && p.container(folderOf(Db::Vhx), Db::Vhx))
    employees = siblingSource(folderOf(Db::Vhx), Db::Vhx);
  else if (p.container(pnxEmployeeFolder(), Db::Pnx))
    employees = siblingSource(pnxEmployeeFolder(), Db::Pnx);
  const bool prac = keepOrOpen("PRAC", employees);

  std::string letters;
  if (c.odb) letters += "O";
  if (c.odc) letters += "O";
  if (dst) letters += "D";
  if (prac) letters += "P";
  return letters;
}

LedgerYear open_ldx() {
  Probe p;
  LedgerYear out;
  const int thisYear = Clock::today().year();
  for (int year = thisYear; year >= thisYear - 2 && !out.found; --year)
    if (p.container(ledgerFolder(year), Db::Ldx)) {
      out.found = true;
      out.year = year;
    }
  if (!out.found) return out;
  const std::string folder = ledgerFolder(out.year);
  const std::string database = databasePath(folder, Db::Ldx);
  out.present = openOnce(def("KONTA"), database, folder, def("KONTA").table) &&
                openOnce(def("ADR_KNT"), database, folder, def("ADR_KNT").table);
  (void)openOnce(def("KATS"), database, folder, def("KATS").table);
  return out;
}

std::string ledgerCaptionSuffix(int year) {
  return "     (aktualne LDX - rok: " + std::to_string(year) + ")";
}

}  // namespace till::siblings
