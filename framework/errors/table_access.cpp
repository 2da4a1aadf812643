// Table access: open_dbc, open_dbf, app_bl, locks and the path and number
// helpers.

#include "framework/errors/table_access.h"

#include "platform/base/picture.h"

#include <QString>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/key_functions.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

using tables::Access;
using tables::Database;
using tables::Table;
using tables::workAreas;

// Databases open_dbc opened, by their native path.
std::map<std::string, std::unique_ptr<Database>>& databases() {
  // Built on first use and owning every container open_dbc opened; the pointers openDatabase()
  // returns stay good until closeDatabases() empties the map.
  static std::map<std::string, std::unique_ptr<Database>> open;
  return open;
}

// Only the letters a to z change (97 - 32 = 65, "A"); Windows-1250 bytes above 127, such as Polish
// letters, stay as they are.
std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

// The length test comes first: for a shorter `s` the subtraction would wrap round and substr would
// throw.
bool endsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && upper(s.substr(s.size() - tail.size())) == upper(tail);
}

// Strips blanks only; tabs and other white space stay. Text of nothing but blanks gives "".
std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// The error_code form reports a failed look-up as false instead of throwing. A directory is not a
// file here, and the "" of an unmappable path is refused before the disk is asked.
bool fileExists(const std::string& native) {
  std::error_code ec;
  return !native.empty() && std::filesystem::is_regular_file(native, ec);
}

// Just an exact "S" means shared; "s", "" and anything else open exclusively.
Access accessOf(std::string_view mode) { return mode == "S" ? Access::Shared : Access::Exclusive; }

// glob_err is false for the moment of one attempt, whatever the attempt does.
template <class F>
auto quietly(F&& attempt) {
  // Afterwards the flag is set true, not put back to its earlier value, so attempts must not be
  // nested: the inner one would end the outer one's quiet.
  globals::setLogical("glob_err", false);
  auto r = attempt();
  globals::setLogical("glob_err", true);
  return r;
}

// The database of `path` (without extension), opened shared when it is not
// open yet; null when its container is missing or cannot be opened.
Database* openDatabase(std::string_view path) {
  std::string native = nativePath(std::string(path) + ".DBC");
  if (!fileExists(native)) return nullptr;
  std::error_code ec;
  // Two spellings of one path share one key, so a container is not opened twice. When the path
  // cannot be made canonical, the native path serves as the key.
  std::string key = std::filesystem::weakly_canonical(native, ec).string();
  if (ec) key = native;
  auto& open = databases();
  if (auto it = open.find(key); it != open.end()) return it->second.get();
  std::unique_ptr<Database> db;
  // The container is opened shared even when the caller wants the table exclusively; the mode
  // counts for the table alone. A failed opening is not remembered, so the next call tries again.
  if (!quietly([&] { return Database::open(native, Access::Shared, &db); }).isOk() || !db) return nullptr;
  // Taken before the move empties `db`; the object itself stays where it is when the map takes
  // ownership.
  Database* p = db.get();
  open.emplace(key, std::move(db));
  return p;
}

// A table of a database whose structural index cannot be read as an index
// at all is a damaged table: reported under 2091 naming the index, so that
// the repair is offered, and the table closed. (An index that reads but
// disagrees with its rows leaves the table open for reading only.)
bool unreadableIndex() {
  Table* t = workAreas().current();
  tables::StructuralIndex* si = t ? tables::structuralIndexOf(*t) : nullptr;
  // Both signs are needed: health Damaged and no index object. With an index object present the
  // table stays open.
  if (!si || si->health() != tables::IndexHealth::Damaged || si->index() != nullptr) return false;
  // The path is worked out first because `t` must not be used after the close. Closing comes
  // before the error is raised, so that this area no longer holds the table when the repair is
  // offered.
  const std::string index = tables::structuralIndexPath(t->path());
  workAreas().close();
  tables::raise(tables::Err::Damaged, "open", index);
  return true;
}

}  // namespace

std::string nativePath(std::string_view programPath) {
  ResolvedPath r = PathMap::current().resolveCp1250(programPath);
  return r.ok() ? r.native.toStdString() : std::string();
}

// "F:\ZORU\DANE\OPER_KAS" is cut to its last 12 characters, "ANE\OPER_KAS", and then to
// "OPER_KAS". A name longer than 12 characters therefore keeps only its tail.
std::string defaultAlias(std::string_view path) {
  std::string_view p = path;
  if (endsWithNoCase(p, ".DBF")) p.remove_suffix(4);
  if (p.size() > 12) p = p.substr(p.size() - 12);
  size_t cut = p.find_last_of("\\/:");
  if (cut != std::string_view::npos) p = p.substr(cut + 1);
  return std::string(p);
}

// Success is judged by whether the alias is open afterwards, not by the status of the opening,
// which is dropped. The database is opened first; when that fails, neither err_info nor any work
// area has been touched.
bool open_dbc(std::string_view database, std::string_view table, std::string_view mode,
              std::string_view alias, const OpenDbcExtra& extra) {
  if (!database.empty() && !openDatabase(database)) return false;

  globals::setText("err_info", alias);
  std::string name = alias.empty() ? defaultAlias(table) : std::string(alias);
  auto& wa = workAreas();
  // Remembered because every attempt, and the way out on failure, must return to the caller's area
  // whatever was selected in between.
  const int chosen = wa.selected();

  bool open = false;
  // Ends early once the alias is open or the end of the program is requested.
  for (int attempt = 0; attempt < 3 && !open && !endRequested(); ++attempt) {
    wa.select(chosen);
    wa.close();
    // Looked up anew on each attempt, so a file that disappears between two attempts is reported
    // as missing instead of being tried again.
    std::string native = nativePath(std::string(table) + ".DBF");
    if (!fileExists(native)) {
      ui::current().message(cp1250::fromUtf8("Brak pliku: ") + std::string(table),
                            cp1250::fromUtf8("Błąd wywołania..."), ui::Icon::Warning, ui::Buttons::Ok,
                            std::chrono::milliseconds(100));
      return false;
    }
    (void)quietly([&] {
      if (extra.again) {
        // A further shared open of a table another area holds under another
        // alias: the areas refuse the same file twice, so it is opened
        // beside them and put into the area.
        std::unique_ptr<Table> t;
        // `mode` plays no part on this path: the further opening is shared even if the caller
        // passed something other than "S".
        tables::Status s = Table::open(native, {.access = Access::Shared}, &t);
        return s.isOk() ? wa.put(std::move(t), name) : s;
      }
      return wa.use(native, accessOf(mode), name);
    });
    // The alias may be found in another area than the chosen one; that area is then selected and
    // counts as the result.
    if (int where = wa.areaOf(name); where != 0) {
      wa.select(where);
      open = true;
    }
  }
  if (!open) {
    wa.select(chosen);
    return false;
  }
  // Checked only for a table of a named database; a table opened with "" as database skips it. It
  // runs before glob_elp is reset, so a damaged index leaves that counter alone.
  if (!database.empty() && unreadableIndex()) return false;
  globals::setInt("glob_elp", 0);
  if (extra.selectOrder1) {
    // The outcome of setOrder is dropped: a table on which order 1 cannot be set still counts as
    // opened.
    wa.selectAlias(name);
    if (Table* t = wa.current()) (void)t->setOrder(1);
  }
  return true;
}

bool open_dbf(std::string_view path, std::string_view mode, std::string_view alias,
              const std::vector<std::string>& indexFiles) {
  // Refused before any area is selected or closed, so the caller's state is unchanged.
  if (!indexFiles.empty()) return false;
  std::string name = alias.empty() ? defaultAlias(path) : std::string(alias);
  auto& wa = workAreas();
  // The table holding the alias is closed first, in its own area; if there is none, the table of
  // the selected area gives way. An alias found at the end thus comes from this opening.
  if (int where = wa.areaOf(name); where != 0) wa.select(where);
  wa.close();
  std::string native = nativePath(path);
  if (native.empty()) native = std::string(path);  // the engine reports the missing file
  (void)quietly([&] { return wa.use(native, accessOf(mode), name); });
  return wa.areaOf(name) != 0;
}

// Without an open table the NoTable error is raised and nothing is appended. The caller gets no
// result to test.
void app_bl(std::string_view) {
  Table* t = workAreas().current();
  if (!t) {
    tables::raise(tables::Err::NoTable, "append blank", "");
    return;
  }
  (void)t->appendBlank();
}

// The missing table is raised outside quietly(), so the handler treats it as a real error; only
// the lock attempt itself runs with glob_err false.
bool rec_lock(std::string_view) {
  Table* t = workAreas().current();
  if (!t) {
    tables::raise(tables::Err::NoTable, "rlock", "");
    return false;
  }
  return quietly([&] { return t->lockRecord(); }).isOk();
}

// Works as rec_lock does, with the lock on the whole table instead of the current row.
bool file_lock(std::string_view) {
  Table* t = workAreas().current();
  if (!t) {
    tables::raise(tables::Err::NoTable, "flock", "");
    return false;
  }
  return quietly([&] { return t->lockFile(); }).isOk();
}

// " F:\DANE " becomes "F:\DANE\", while "/dane/" keeps its slash and gets nothing added.
std::string fun_pth(std::string_view path) {
  std::string p = trimmed(path);
  if (p.empty()) return "";
  if (p.back() != '\\' && p.back() != '/') p += '\\';
  return p;
}

// 7.5 in width 6 with 2 decimals is first "  7.50", then "007.50"; the loop stops at the first
// character that is not a blank. A width of 0 or less gives "", and negative decimals count as 0.
std::string strzero(const Decimal& number, int width, int decimals) {
  if (width <= 0) return "";
  std::optional<std::string> s = number.toField(width, decimals < 0 ? 0 : decimals);
  if (!s) return std::string(static_cast<size_t>(width), '*');
  for (char& c : *s) {
    if (c != ' ') break;
    c = '0';
  }
  return *s;
}

bool registerKeyFunctions() {
  // Makes a repeated call harmless: the function is not registered a second time.
  if (tables::keyFunctions().function("strzero")) return true;
  return tables::registerKeyFunction(
      {"strzero", 2, 3,
       [](std::span<const Value> a, Value* r, std::string* e) {
         // Types are checked before any asNumber(); a wrong one ends the call with a text in *e
         // and no result set.
         for (const Value& v : a)
           if (v.type() != ValueType::Number) {
             *e = "strzero takes numbers";
             return false;
           }
         // Read as 64-bit numbers and checked against 0 to 255 and 0 to 18 before they are
         // narrowed to int, so a huge argument cannot wrap into a valid width. A missing third
         // argument means no decimals.
         const int64_t width = a[1].asNumber().toInt64();
         const int64_t decimals = a.size() > 2 ? a[2].asNumber().toInt64() : 0;
         if (width < 0 || width > 255 || decimals < 0 || decimals > 18) {
           *e = "strzero: width or decimals out of range";
           return false;
         }
         *r = Value::text(strzero(a[0].asNumber(), int(width), int(decimals)));
         return true;
       },
       ValueType::Text, std::nullopt, 1});
}

// Zero in the picture "999.99" gives six blanks, so the column keeps its width.
std::string transzero(const Decimal& number, std::string_view pic) {
  if (number.isZero()) return std::string(pic.size(), ' ');
  return numberInPicture(number, pic);
}

// A slash does not count as a separator here, so a native path with slashes comes back whole; a
// path ending in a backslash gives "".
std::string ind_end(std::string_view path) {
  size_t cut = path.rfind('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Opens nothing: it only selects the area into which the caller can then open the table.
bool jest_plik(std::string_view path) {
  if (!fileExists(nativePath(std::string(path) + ".DBF"))) {
    ui::current().message(cp1250::fromUtf8("Brak tabeli: ") + std::string(path),
                          cp1250::fromUtf8("Tabela zostanie pominięta..."), ui::Icon::Warning,
                          ui::Buttons::Ok, std::chrono::seconds(4));
    return false;
  }
  workAreas().select(area::kTmp);
  return true;
}

// The order matters: tables go first, while the containers they were opened from still exist.
// Pointers to those databases are invalid afterwards.
void closeDatabases() {
  workAreas().closeAll();
  databases().clear();
}

// Compares the files themselves, not their names. A listed table whose file is missing makes the
// comparison fail with an error and is passed over.
bool listsTable(Database& db, const std::string& nativeTablePath) {
  for (const std::string& name : db.tables()) {
    std::string listed = db.tablePath(name);
    std::error_code ec;
    if (!listed.empty() && std::filesystem::equivalent(listed, nativeTablePath, ec) && !ec) return true;
  }
  return false;
}

// Searches only the containers open_dbc holds, in the order of their keys, and the first match
// wins. After closeDatabases() it finds nothing, so ask before closing.
std::string databaseListing(const std::string& nativeTablePath) {
  for (auto& [key, db] : databases())
    if (listsTable(*db, nativeTablePath)) return db->path();
  return "";
}

}  // namespace till::framework
