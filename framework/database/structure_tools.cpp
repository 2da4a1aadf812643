// The structure verification, the tag passes and the packing.

#include "framework/database/structure_tools.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "framework/errors/error_handler.h"
#include "framework/settings/globals.h"
#include "framework/database/schema.h"
#include "framework/settings/families.h"
#include "framework/errors/table_access.h"
#include "framework/database/tag_build.h"
#include "framework/users/users.h"
#include "platform/base/secret.h"
#include "platform/base/cp1250.h"
#include "platform/memvars/memfile.h"
#include "platform/memvars/memstore.h"
#include "platform/tables/cdx_file.h"
#include "platform/tables/cdx_index.h"
#include "platform/tables/dbc.h"
#include "platform/tables/fs.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "platform/tables/transfer.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

using namespace std::chrono_literals;
using tables::Access;
using tables::FieldDesc;
using tables::FieldSpec;
using tables::FileSystem;
using tables::IoStatus;
using tables::Table;

namespace stdfs = std::filesystem;

constexpr const char* kErrorMarker = "ERROR_I.MEM";
constexpr const char* kVersionFile = "VERSION.MEM";

struct PassState {
  std::unique_ptr<tables::Database> db;  // the container of the running pass
  TagPass mode = TagPass::Create;
  int counter = 0;
  std::string folder;
  bool noDefinition = false;  // a table without a definition: the program ends
  // What the running pass could not do: tables left in their old layout or
  // not checked, tags not built. A pass with any of them stamps no version.
  std::vector<std::string> problems;
  std::set<std::string> leftAsTheyWere;  // upper-case names: their tags are not touched
  std::set<std::string> tagsStopped;     // a tag failed: the later ones would take its number
  std::set<std::string> cleared;         // unlisted tags looked at in this drop pass
  std::function<void(std::chrono::milliseconds)> pause;
  std::function<void(std::string_view)> stopHook;
};

PassState& state() {
  static PassState s;
  return s;
}

std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

FileSystem& disk() { return tables::posixFileSystem(); }

void pauseFor(std::chrono::milliseconds ms) {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  if (state().pause) state().pause(ms);
  else std::this_thread::sleep_for(ms);
}

void reached(std::string_view point) {
  if (state().stopHook) state().stopHook(point);
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// A file of the data folder (letter case of an existing file resolved).
std::string fileIn(const std::string& folder, std::string_view name) {
  std::string p = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
  return disk().resolve(p);
}

std::string tableFile(const std::string& folder, std::string_view table) {
  return fileIn(folder, upper(table) + ".DBF");
}

std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string memoFile(const std::string& tablePath) { return disk().resolve(stemOf(tablePath) + ".FPT"); }

bool exists(const std::string& path) { return disk().exists(path); }

void removeIfThere(const std::string& path) {
  if (exists(path)) disk().remove(path);
}

void message(const std::string& text, const std::string& title, ui::Timeout timeout = std::nullopt) {
  ui::current().message(text, title, ui::Icon::Information, ui::Buttons::Ok, timeout);
}

void failed(const std::string& text) { message(text, pl("Operacja nie powiodła się"), 10s); }

// A table the pass leaves as it was: told now, named again at the end, and
// its tags stay as they are.
void leftAsItWas(std::string_view table, const std::string& text) {
  PassState& s = state();
  failed(text);
  s.problems.push_back(text);
  s.leftAsTheyWere.insert(upper(table));
}

// A tag the pass could not build; the table's later tags are not built
// either, since each would take a number not its own.
void tagNotBuilt(std::string_view table, const std::string& text) {
  PassState& s = state();
  s.problems.push_back(text);
  s.tagsStopped.insert(upper(table));
}

void startPass() {
  PassState& s = state();
  s.problems.clear();
  s.leftAsTheyWere.clear();
  s.tagsStopped.clear();
  s.cleared.clear();
}

// --- the container ---------------------------------------------------------

std::string containerPath(const std::string& folder) { return fileIn(folder, "ZORU.DBC"); }

bool containerComplete(const std::string& folder) {
  for (std::string_view f : schema::kContainerFiles)
    if (!exists(fileIn(folder, f))) return false;
  return true;
}

bool openContainer(const std::string& folder, std::unique_ptr<tables::Database>* out) {
  globals::setText("glob_file", "ZORU");
  return static_cast<bool>(tables::Database::open(containerPath(folder), Access::Exclusive, out));
}

// A new container in place of an incomplete one. The container only lists
// tables, so nothing is lost: dod_bazy lists them again. Its index holds no
// tag yet; the table engine writes the container's own tags once it keeps
// them.
bool rebuildContainer(const std::string& folder) {
  const std::string dbc = containerPath(folder);
  if (exists(dbc)) {
    // In use elsewhere: leave it all as it is.
    std::unique_ptr<tables::Database> probe;
    if (!openContainer(folder, &probe)) return false;
  }
  if (!tables::Database::create(dbc)) return false;
  const std::string dcx = fileIn(folder, "ZORU.DCX");
  removeIfThere(dcx);
  cdx::Status st = cdx::Status::Ok;
  std::unique_ptr<cdx::PageFile> file = cdx::openDiskFile(dcx, true, true, &st);
  std::unique_ptr<cdx::Index> index;
  if (!file || cdx::Index::create(std::move(file), &index) != cdx::Status::Ok) return false;
  return index->sync() == cdx::Status::Ok;
}

// --- copying and replacing a table -----------------------------------------

bool copyFile(const std::string& from, const std::string& to) {
  std::unique_ptr<tables::File> in, out;
  if (disk().open(from, tables::OpenMode::ReadOnly, &in) != IoStatus::Ok) return false;
  if (disk().open(to, tables::OpenMode::CreateNew, &out) != IoStatus::Ok) return false;
  std::vector<uint8_t> buf(1 << 20);
  uint64_t off = 0, size = 0;
  if (in->size(&size) != IoStatus::Ok) return false;
  while (off < size) {
    size_t got = 0;
    if (in->readAt(off, buf.data(), buf.size(), &got) != IoStatus::Ok || got == 0) return false;
    if (out->writeAt(off, buf.data(), got) != IoStatus::Ok) return false;
    off += got;
  }
  uint64_t written = 0;
  return out->sync() == IoStatus::Ok && out->size(&written) == IoStatus::Ok && written == size;
}

// Copies the table's files under the first free backup name; *name receives
// it. Nothing is left of a copy that failed.
bool backUp(const std::string& tablePath, std::string* name) {
  const std::string stem = stemOf(tablePath);
  const std::string sources[] = {tablePath, memoFile(tablePath), structuralIndexPath(tablePath)};
  const char* exts[] = {".DBF", ".FPT", ".CDX"};
  for (int n = 1; n <= 9999; ++n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%04d", n);
    const std::string base = stem + digits;
    if (std::any_of(std::begin(exts), std::end(exts), [&](const char* e) { return exists(base + e); })) continue;
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
      if (!exists(sources[i])) continue;
      made.push_back(base + exts[i]);
      // A copy may hold what the live table no longer does (old passwords):
      // its owner alone reads it.
      if (!copyFile(sources[i], made.back()) || ::chmod(made.back().c_str(), S_IRUSR | S_IWUSR) != 0) {
        for (const std::string& m : made) removeIfThere(m);
        return false;
      }
    }
    disk().syncDir(base + exts[0]);
    *name = base;
    return true;
  }
  return false;
}

// The numbers of the table's byte copies ("<table>_NNNN" with any of the
// table's extensions), lowest first.
std::vector<int> copiesOf(const std::string& tablePath) {
  const stdfs::path table(tablePath);
  const std::string stem = upper(stemOf(table.filename().string())) + "_";
  std::vector<int> out;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(table.parent_path().empty() ? "." : table.parent_path(), ec)) {
    const std::string name = upper(e.path().filename().string());
    if (name.size() != stem.size() + 8 || name.compare(0, stem.size(), stem) != 0) continue;
    const std::string digits = name.substr(stem.size(), 4), ext = name.substr(stem.size() + 4);
    if (ext != ".DBF" && ext != ".FPT" && ext != ".CDX") continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const int n = std::stoi(digits);
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Removes the table's byte copies but the `keep` newest.
void pruneCopies(const std::string& tablePath, size_t keep) {
  std::vector<int> numbers = copiesOf(tablePath);
  if (numbers.size() <= keep) return;
  numbers.resize(numbers.size() - keep);
  const std::string stem = stemOf(tablePath);
  for (int n : numbers) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%04d", n);
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) removeIfThere(disk().resolve(stem + digits + ext));
  }
}

// True when a copy of the users table holds a password in clear (deleted
// rows included), or cannot be read.
bool holdsClearPassword(const std::string& copyPath) {
  tables::OpenOptions ro;
  ro.access = Access::ReadOnly;
  std::unique_ptr<Table> t;
  if (!Table::open(copyPath, ro, &t)) return true;
  const int field = t->fieldIndex("PASWORD");
  if (field < 0) return false;
  const bool hidden = tables::deletedHidden();
  tables::setDeletedHidden(false);
  bool clear = false;
  for (uint32_t r = 1; r <= t->recCount() && !clear; ++r) {
    if (!t->goTo(r)) {
      clear = true;
      break;
    }
    const Value v = t->value(field);
    if (v.type() != ValueType::Text) continue;
    std::string stored = v.asText();
    while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\0')) stored.pop_back();
    clear = !stored.empty() && !isHashed(stored);
  }
  tables::setDeletedHidden(hidden);
  return clear;
}

// Replaces every password of the users table still kept in clear by its
// hash, deleted rows included; true when none is left in clear. A value
// too long to hash into its field stays (the caller then keeps the copies).
bool hashPlainPasswords(const std::string& tablePath) {
  tables::OpenOptions rw;
  rw.access = Access::Exclusive;
  std::unique_ptr<Table> t;
  if (!Table::open(tablePath, rw, &t)) return false;
  const int field = t->fieldIndex("PASWORD");
  if (field < 0) return true;
  const bool hidden = tables::deletedHidden();
  tables::setDeletedHidden(false);
  bool allHashed = true;
  for (uint32_t r = 1; r <= t->recCount(); ++r) {
    if (!t->goTo(r)) {
      allHashed = false;
      continue;
    }
    const Value v = t->value(field);
    if (v.type() != ValueType::Text) continue;
    std::string stored = v.asText();
    while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\0')) stored.pop_back();
    if (stored.empty() || isHashed(stored)) continue;
    const std::string hash = passwordStoredForm(stored);
    if (hash.empty() || static_cast<int>(hash.size()) > t->field(field).width ||
        !t->replaceRow({{field, Value::text(hash)}})) {
      allHashed = false;
      continue;
    }
  }
  tables::setDeletedHidden(hidden);
  return static_cast<bool>(t->flush(true)) && static_cast<bool>(t->close()) && allHashed;
}

// The names under which the table engine finishes an interrupted swap on
// its next opening of the table: the complete new table waits as ".$PC"
// (the commit point) with its memo as ".$PM".
std::string committedName(const std::string& tablePath) { return stemOf(tablePath) + ".$PC"; }
std::string pendingMemoName(const std::string& tablePath) { return stemOf(tablePath) + ".$PM"; }

// Puts the complete work table (and its memo) in the table's place. The old
// memo goes when the new table has none; the old index always goes (its
// record numbers no longer hold). False when the commit point was not
// reached: the old table is then as it was.
bool swapIn(const std::string& workPath, const std::string& tablePath) {
  const std::string workMemo = memoFile(workPath);
  const std::string memo = memoFile(tablePath);
  const std::string committed = committedName(tablePath);
  const std::string pendingMemo = pendingMemoName(tablePath);
  if (exists(workMemo)) {
    if (disk().rename(workMemo, pendingMemo) != IoStatus::Ok) return false;
    if (disk().rename(workPath, committed) != IoStatus::Ok) {
      disk().rename(pendingMemo, workMemo);
      return false;
    }
    disk().syncDir(committed);
    reached("committed");
    // Past the commit point a failure here is finished by the next opening.
    if (disk().rename(pendingMemo, memo) != IoStatus::Ok) return true;
    if (disk().rename(committed, tablePath) != IoStatus::Ok) return true;
  } else {
    if (disk().rename(workPath, tablePath) != IoStatus::Ok) return false;
    disk().syncDir(tablePath);
    reached("committed");
    removeIfThere(memo);
  }
  removeIfThere(structuralIndexPath(tablePath));
  disk().syncDir(tablePath);
  return true;
}

bool blankValue(const Value& v) {
  switch (v.type()) {
    case ValueType::Null: return true;
    case ValueType::Text: return v.asText().find_first_not_of(' ') == std::string::npos;
    case ValueType::Number: return v.asNumber().isZero();
    case ValueType::Date: return v.asDate().isEmpty();
    case ValueType::DateTime: return v.asDateTime().isEmpty();
    case ValueType::Logical: return !v.asLogical();
  }
  return false;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool numberFits(const Decimal& d, const FieldDesc& to) {
  switch (to.type) {
    case 'N': case 'F': return d.round(to.decimals) == d && d.toField(to.width, to.decimals).has_value();
    case 'I': return d.round(0) == d && d >= Decimal::fromInt(INT32_MIN) && d <= Decimal::fromInt(INT32_MAX);
    case 'Y': return d.round(4) == d;
    default: return true;
  }
}

// The value a stored value becomes in a field of the new layout, or nullopt
// when it cannot be carried without loss. Blank values are never carried
// (the new row is blank already): *out stays Null.
std::optional<Value> carry(const Value& v, const FieldDesc& to) {
  if (blankValue(v)) return Value();
  switch (to.type) {
    case 'C':
    case 'V': {
      std::string t;
      if (v.type() == ValueType::Text) t = rtrim(v.asText());
      else if (v.type() == ValueType::Number) t = v.asNumber().toString();
      else return std::nullopt;
      if (static_cast<int>(t.size()) > to.width) return std::nullopt;
      return Value::text(t);
    }
    case 'M':
      if (v.type() == ValueType::Text) return v;
      if (v.type() == ValueType::Number) return Value::text(v.asNumber().toString());
      return std::nullopt;
    case 'N': case 'F': case 'I': case 'Y': case 'B': {
      std::optional<Decimal> d;
      if (v.type() == ValueType::Number) d = v.asNumber();
      else if (v.type() == ValueType::Text) d = Decimal::parse(rtrim(v.asText()));
      if (!d || !numberFits(*d, to)) return std::nullopt;
      return Value::number(*d);
    }
    case 'D':
      if (v.type() == ValueType::Date) return v;
      if (v.type() == ValueType::DateTime && v.asDateTime() == *DateTime::fromParts(v.asDateTime().date(), 0, 0, 0))
        return Value::date(v.asDateTime().date());
      return std::nullopt;
    case 'T':
      if (v.type() == ValueType::DateTime) return v;
      if (v.type() == ValueType::Date) return Value::dateTime(*DateTime::fromParts(v.asDate(), 0, 0, 0));
      return std::nullopt;
    case 'L':
      if (v.type() == ValueType::Logical) return v;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

struct Rewrite {
  std::string table;       // the name for messages
  std::string tablePath;
  std::string workPath;    // the new table's work name
  std::string problem;     // what stopped it, for the user
};

// Writes the old table's rows that are not marked deleted into a new table
// of `layout` at r.workPath (field i of the old table into targets[i], ""
// dropping it), checks it and swaps it in after backing up the old files.
// On false r.problem says what stopped it; the old table is then unchanged
// and no work file is left.
bool rewriteTable(Table& old, const std::vector<FieldSpec>& layout, const std::vector<std::string>& targets,
                  Rewrite& r) {
  std::string backup;
  // The table was not replaced, so its backup is of no use.
  auto giveUp = [&](std::string why) {
    removeIfThere(r.workPath);
    removeIfThere(memoFile(r.workPath));
    if (!backup.empty())
      for (const char* ext : {".DBF", ".FPT", ".CDX"}) removeIfThere(backup + ext);
    r.problem = std::move(why);
    return false;
  };
  // A memo left from a swap stopped before its commit point.
  if (!exists(committedName(r.tablePath))) removeIfThere(pendingMemoName(r.tablePath));

  if (!backUp(r.tablePath, &backup))
    return giveUp(pl("Nie mogę zrobić kopii plików tabeli ") + r.table + pl(", tabela pozostała bez zmian"));

  tables::CreateOptions opt;
  opt.codePageMark = old.header().codePageMark;
  opt.backlink = old.header().backlink;
  std::unique_ptr<Table> neu;
  if (!Table::create(r.workPath, layout, opt, &neu))
    return giveUp(pl("Nie mogę utworzyć nowej tabeli ") + r.table + pl(", tabela pozostała bez zmian"));

  std::vector<int> into(targets.size(), -1);
  for (size_t i = 0; i < targets.size(); ++i)
    if (!targets[i].empty()) into[i] = neu->fieldIndex(targets[i]);

  const bool hidden = tables::deletedHidden();
  tables::setDeletedHidden(false);
  uint32_t copied = 0;
  std::string misfit;
  bool writeFailed = false;
  tables::Status scanned = old.scan({}, [&](const tables::RowView& row) {
    if (row.deleted()) return true;
    std::vector<std::pair<int, Value>> values;
    for (size_t i = 0; i < into.size(); ++i) {
      if (into[i] < 0) continue;
      const Value v = row.field(static_cast<int>(i));
      std::optional<Value> c = carry(v, neu->field(into[i]));
      if (!c) {
        misfit = pl("Tabela ") + r.table + pl(" nie została przekształcona: wartość pola ") + old.field(int(i)).name +
                 pl(" w wierszu ") + std::to_string(row.recno()) + pl(" nie mieści się w polu ") +
                 neu->field(into[i]).name + pl(" nowej struktury. Tabela pozostała bez zmian.");
        return false;
      }
      if (!c->isNull()) values.emplace_back(into[i], std::move(*c));
    }
    if (!neu->appendBlank() || (!values.empty() && !neu->replaceRow(values))) {
      writeFailed = true;
      return false;
    }
    ++copied;
    reached("row");
    return true;
  });
  tables::setDeletedHidden(hidden);
  const bool closed = static_cast<bool>(neu->flush(true)) && static_cast<bool>(neu->close());
  neu.reset();
  if (!misfit.empty()) return giveUp(misfit);
  if (writeFailed || !scanned || !closed)
    return giveUp(pl("Nie mogę przepisać wierszy tabeli ") + r.table + pl(", tabela pozostała bez zmian"));

  // The new table is read back: it must hold exactly the rows written.
  {
    tables::OpenOptions ro;
    ro.access = Access::ReadOnly;
    std::unique_ptr<Table> check;
    if (!Table::open(r.workPath, ro, &check) || check->recCount() != copied)
      return giveUp(pl("Kopia tabeli ") + r.table + pl(" nie jest pełna, tabela pozostała bez zmian"));
  }
  reached("rows-written");
  if (!swapIn(r.workPath, r.tablePath))
    return giveUp(pl("Nie mogę podmienić tabeli ") + r.table + pl(", tabela pozostała bez zmian"));
  return true;
}

bool sameLayout(const std::vector<FieldSpec>& stored, const std::vector<FieldSpec>& wanted) {
  if (stored.size() != wanted.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const FieldSpec& a = stored[i];
    const FieldSpec& b = wanted[i];
    if (!sameName(a.name, b.name) || a.type != b.type || a.width != b.width || a.decimals != b.decimals) return false;
  }
  return true;
}

// The layout as the engine stores it (fixed widths filled in), so that a
// stored table and its definition compare field by field.
std::vector<FieldSpec> asStored(const std::vector<FieldSpec>& layout) {
  tables::DbfHeader h;
  if (tables::makeHeader(layout, tables::kMark1250, 0, &h) != tables::FormatError::None) return layout;
  std::vector<FieldSpec> out;
  for (const FieldDesc& f : h.fields)
    if (!f.isSystem()) out.push_back({f.name, f.type, f.width, f.decimals, 0});
  return out;
}

void ensureListed(const std::string& tablePath, std::string_view table) {
  tables::Database* db = state().db.get();
  if (db && !db->hasTable(lower(table))) (void)db->addTable(tablePath);
}

void closeWorkAreas() {
  tables::workAreas().closeArea(schema::tools::kOldArea);
  tables::workAreas().closeArea(schema::tools::kWorkArea);
}

void eraseTable(const std::string& path) {
  removeIfThere(path);
  removeIfThere(memoFile(path));
}

bool writeVersion(const std::string& folder) {
  globals::setText("ver_nr", kAppVersion);
  globals::setText("ver_dat", kAppVersionDate);
  // The version and its date alone: the other ver_ values of the run (the
  // system code, the description) are constants that the start-up's loader
  // of the file does not take.
  std::vector<MemVar> vars;
  for (const char* name : {"ver_nr", "ver_dat"})
    if (const MemVar* v = globals::store().find(name)) vars.push_back(*v);
  return writeMemFile(fileIn(folder, kVersionFile), vars).ok();
}

void eraseIdxFiles(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string ext = upper(e.path().extension().string());
    if (ext == ".IDX" && e.is_regular_file(ec)) disk().remove(e.path().string());
  }
}

// One verification pass; false when it could not run (container in use) or
// a table had no definition.
bool onePass(const std::string& folder) {
  PassState& s = state();
  startPass();
  if (!openContainer(folder, &s.db)) {
    s.db.reset();
    const std::string text = pl("Nie mogę otworzyć bazy danych ZORU na wyłączność, struktura nie została sprawdzona");
    failed(text);
    s.problems.push_back(text);
    return false;
  }
  test_dbf(folder, true, false);
  if (s.noDefinition) {
    s.db.reset();
    return false;
  }
  inde_dbf(TagPass::Drop, folder);
  inde_dbf(TagPass::Create, folder);
  // Only a database brought wholly into shape gets the program's version.
  if (s.problems.empty() && !writeVersion(folder))
    s.problems.push_back(pl("Nie mogę zapisać pliku ") + kVersionFile);
  s.db.reset();
  return true;
}

// The closing message of a pass that could not do everything.
void tellProblems(const std::string& heading) {
  std::string text = heading;
  for (const std::string& p : state().problems) text += "\r" + p;
  message(text, pl("Operacja nie powiodła się"));
}

// The number of the tag named `tag` in t's structural index, 0 when absent.
int tagNumber(const Table& t, std::string_view tag) {
  for (const tables::TagState& st : tables::tagList(t))
    if (sameName(st.name, tag)) return st.number;
  return 0;
}

// Tags in a table's index that the tag list does not name go, so that they
// never take a listed tag's number (an index holds derived data only).
void dropUnlistedTags(Table& t, std::string_view table) {
  const std::vector<schema::TagDef> listed = schema::tagsOf(table);
  for (const tables::TagState& st : tables::tagList(t)) {
    const bool known = std::any_of(listed.begin(), listed.end(),
                                   [&](const schema::TagDef& d) { return sameName(d.name, st.name); });
    if (known) continue;
    if (structuralTag(TagOp::Drop, t, st.name, st.key) && state().db &&
        sameName(state().db->findTag(st.name), table))
      (void)state().db->removeTag(lower(st.name));
  }
}

// An index that refused the drop of a tag is set aside whole, beside byte
// copies of the table's files, and the table is left without an index, so
// that the create pass builds every listed tag anew.
void setIndexAside(std::string_view table, const std::string& path) {
  PassState& s = state();
  std::string backup;
  const std::string index = structuralIndexPath(path);
  const std::string lost = pl("Indeks tabeli ") + std::string(table) + pl(" jest uszkodzony i nie mogę go zbudować od nowa");
  if (!backUp(path, &backup)) {
    leftAsItWas(table, lost);
    return;
  }
  if (exists(index) && disk().remove(index) != IoStatus::Ok) {
    leftAsItWas(table, lost);
    return;
  }
  std::unique_ptr<Table> t;
  tables::OpenOptions ex;
  ex.access = Access::Exclusive;
  if (!Table::open(path, ex, &t) ||
      (t->header().hasStructuralIndex() &&
       !t->setTableFlags(t->header().tableFlags & ~tables::kFlagStructuralIndex))) {
    leftAsItWas(table, lost);
    return;
  }
  (void)t->close();
  if (s.db)
    for (const schema::TagDef& d : schema::tagsOf(table))
      if (!s.db->findTag(std::string(d.name)).empty()) (void)s.db->removeTag(std::string(d.name));
  message(pl("Indeks tabeli ") + std::string(table) + pl(" był uszkodzony i zostanie zbudowany od nowa, kopia plików: ") +
              cp1250::fromUtf8(backup),
          "Uwaga", 10s);
}

}  // namespace

void setStructPause(std::function<void(std::chrono::milliseconds)> pause) { state().pause = std::move(pause); }
void setStructStopHook(std::function<void(std::string_view)> hook) { state().stopHook = std::move(hook); }

StructResult wer_struc() {
  PassState& s = state();
  const std::string folder;
  s.folder = folder;
  s.noDefinition = false;
  startPass();
  closeDatabases();
  eraseIdxFiles(folder);
  if (!containerComplete(folder)) {
    if (!rebuildContainer(folder)) {
      failed(pl("Nie mogę utworzyć bazy danych ZORU, struktura nie została sprawdzona"));
      closeDatabases();
      return StructResult::Incomplete;
    }
    dod_bazy(folder);
    closeDatabases();
  }
  globals::setLogical("rep_this", false);
  for (int counter = 0;; ++counter) {
    if (!onePass(folder)) break;
    if (counter > 3 || !globals::logical("rep_this")) break;
    globals::setLogical("rep_this", false);
  }
  closeDatabases();
  if (s.noDefinition) return StructResult::NoDefinition;
  if (s.problems.empty()) return StructResult::Done;
  tellProblems(pl("Struktura bazy danych nie została doprowadzona do porządku, wersja nie została zapisana:"));
  return StructResult::Incomplete;
}

bool rebuild_tags() {
  PassState& s = state();
  s.folder.clear();
  startPass();
  if (!openContainer(s.folder, &s.db)) {
    s.db.reset();
    failed(pl("Nie mogę otworzyć bazy danych ZORU na wyłączność, indeksy nie zostały przebudowane"));
    return false;
  }
  inde_dbf(TagPass::Drop, s.folder);
  inde_dbf(TagPass::Create, s.folder);
  s.db.reset();
  if (s.problems.empty()) return true;
  tellProblems(pl("Indeksy nie zostały przebudowane w całości:"));
  return false;
}

void dod_bazy(const std::string& folder) {
  const bool validation = tables::headerValidation();
  tables::setHeaderValidation(false);
  std::unique_ptr<tables::Database> db;
  if (tables::Database::open(containerPath(folder), Access::Exclusive, &db)) {
    std::vector<std::string> names;
    def_bazy(&names);
    for (const std::string& name : names) {
      const std::string path = tableFile(folder, name);
      if (!exists(path) || db->hasTable(lower(name))) continue;
      globals::setText("glob_file", name);
      if (tables::Database::clearBacklink(path)) (void)db->addTable(path);
    }
  }
  tables::setHeaderValidation(validation);
}

void test_dbf(const std::string& folder, bool full, bool special) {
  std::vector<std::string> names;
  def_bazy(&names);
  for (const std::string& name : names) {
    if (full) ui::current().showWait(name);
    pauseFor(10ms);
    globals::setLogical("glob_err", true);
    (void)test_dbf2(name, folder, special);
    globals::setLogical("glob_err", false);
    if (state().noDefinition) break;
  }
  if (full) ui::current().clearWait();
}

namespace {

// What the check of a table leaves of its byte copies: the two newest. The
// users table first has every password still in clear replaced by its hash
// (the log-in would do it only at each user's next log-in); then no copy of
// it is kept at all, as every copy made before holds those passwords.
void afterCheck(const std::string& path, std::string_view table) {
  if (sameName(table, "KODY")) {
    if (!hashPlainPasswords(path)) return;
    // Copies holding no clear password (a repair's, say) are kept.
    const std::string stem = stemOf(path);
    for (int n : copiesOf(path)) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "_%04d", n);
      const std::string copy = disk().resolve(stem + digits + ".DBF");
      if (exists(copy) && !holdsClearPassword(copy)) continue;
      for (const char* ext : {".DBF", ".FPT", ".CDX"}) removeIfThere(disk().resolve(stem + digits + ext));
    }
    return;
  }
  pruneCopies(path, 2);
}

}  // namespace

std::string test_dbf2(std::string_view table, const std::string& folder, bool /*special*/) {
  PassState& s = state();
  std::vector<FieldSpec> layout;
  if (def_baza(table, &layout) == 0) {
    message(pl("Nie znalazłem definicji struktury zbioru ") + std::string(table), "");
    s.noDefinition = true;
    return "";
  }
  const std::string path = tableFile(folder, table);
  const std::string layoutPath = fileIn(folder, std::string(schema::tools::kLayoutTable) + ".DBF");
  tables::WorkAreas& areas = tables::workAreas();
  globals::setText("glob_file", std::string(table));

  // The layout list, as the definition gives it.
  areas.select(schema::tools::kWorkArea);
  {
    std::unique_ptr<Table> list;
    if (!Table::create(layoutPath, tables::structureListFields(), {}, &list) ||
        !tables::writeStructureList(*list, layout) || !areas.put(std::move(list), schema::tools::kLayoutTable)) {
      leftAsItWas(table, pl("Nie mogę utworzyć tabeli roboczej ") + std::string(schema::tools::kLayoutTable) +
                             pl(", tabela ") + std::string(table) + pl(" pozostała bez zmian"));
      closeWorkAreas();
      return "";
    }
  }

  if (!exists(path)) {
    const std::string created = fileIn(folder, upper(table) + ".DBF");
    if (tables::createFromStructureList(*areas.current(), created)) ensureListed(created, table);
    else leftAsItWas(table, pl("Nie mogę utworzyć tabeli ") + std::string(table));
    closeWorkAreas();
    eraseTable(layoutPath);
    return "";
  }

  areas.select(schema::tools::kOldArea);
  if (!areas.use(path, Access::Exclusive, schema::tools::kOldAlias)) {
    // Another workstation has it: it stays as it is, listing included.
    leftAsItWas(table, pl("Nie mogę otworzyć pliku: ") + std::string(table) + pl(", tabela pozostała bez zmian"));
    closeWorkAreas();
    return "";
  }
  Table& old = *areas.current();
  const std::vector<FieldSpec> stored = old.structure();
  if (sameLayout(stored, asStored(layout))) {
    closeWorkAreas();
    ensureListed(path, table);
    afterCheck(path, table);
    return "";
  }

  ui::current().showWait(std::string(table) + " Konwersja danych");
  std::vector<std::string> storedNames;
  for (const FieldSpec& f : stored) storedNames.push_back(f.name);
  const schema::TableDef* def = schema::table(table);
  const std::vector<std::string> targets = schema::targetFields(*def, storedNames);
  Rewrite r;
  r.table = std::string(table);
  r.tablePath = path;
  r.workPath = fileIn(folder, std::string(schema::tools::kNewTable) + ".DBF");
  const bool done = rewriteTable(old, layout, targets, r);
  closeWorkAreas();
  if (!done) {
    ui::current().clearWait();
    leftAsItWas(table, r.problem);
    ensureListed(path, table);
    return "";
  }
  if (s.db) {
    (void)s.db->removeTable(lower(table));
    (void)s.db->addTable(tableFile(folder, table));
  }
  eraseTable(layoutPath);
  afterCheck(tableFile(folder, table), table);
  return "";
}

int inde_dbf(TagPass mode, const std::string& folder) {
  PassState& s = state();
  ui::Ui& u = ui::current();
  u.showWait(pl("Testowanie systemu... C Z E K A J..."));
  pauseFor(500ms);
  s.mode = mode;
  s.counter = 0;
  s.folder = folder;
  const int n = inde_dbf_bis(mode, folder, [](TagPass, const std::string&, const schema::TagDef& t) {
    kontrola(t.table, t.name, t.key);
  });
  u.clearWait();
  return n;
}

void kontrola(std::string_view table, std::string_view tag, std::string_view key) {
  PassState& s = state();
  tables::Database* db = s.db.get();
  const bool create = s.mode == TagPass::Create;
  const std::string name = upper(table);
  if (s.leftAsTheyWere.count(name) || (create && s.tagsStopped.count(name))) return;
  if (create && db && !db->findTag(std::string(tag)).empty()) return;
  if (db && !db->hasTable(lower(table))) return;
  char count[16];
  std::snprintf(count, sizeof count, "%5d", s.counter);
  ui::current().showWait(std::string(count) + ".  " + lower(table) + " " + std::string(tag) +
                         (create ? "  Testowanie systemu... S O R T O W A N I E..."
                                 : "  Testowanie systemu... C Z Y S Z C Z E N I E..."));
  ++s.counter;

  tables::WorkAreas& areas = tables::workAreas();
  areas.select(schema::tools::kWorkArea);
  globals::setText("glob_file", std::string(table));
  const std::string path = tableFile(s.folder, table);
  if (!exists(path) || !areas.use(path, Access::Exclusive, schema::tools::kTagAlias)) {
    const std::string text =
        pl("Nie mogę otworzyć pliku: ") + lower(table) + "  " + std::string(tag) + pl(", spróbuj ponownie");
    message(text, pl("Operacja nie powiodła się"));
    areas.closeArea(schema::tools::kWorkArea);
    // Its tags stay as they are, in this pass's both halves.
    s.problems.push_back(text);
    s.leftAsTheyWere.insert(name);
    return;
  }
  Table& t = *areas.current();
  if (!sameLayout(t.structure(), asStored(schema::fieldSpecs(table)))) {
    // A key names the fields of the current layout: a table still in an
    // older one keeps its tags until the structure verification converts it.
    areas.closeArea(schema::tools::kWorkArea);
    leftAsItWas(table, pl("Tabela ") + std::string(table) +
                           pl(" ma strukturę starszej wersji, jej indeksy nie zostały zbudowane - skorzystaj z opcji "
                              "'Struktura baz danych'"));
    return;
  }
  if (create) {
    const std::string marker = fileIn(s.folder, kErrorMarker);
    MemStore m;
    (void)m.set("kli_tmp", Value::text(std::string(tag)));
    (void)m.save("kli_tmp", marker);
    reached("tag");
    std::string why;
    const bool built = structuralTag(TagOp::Create, t, tag, key, &why);
    removeIfThere(marker);
    const schema::TagDef* listed = schema::tagNamed(tag);
    const int number = built ? tagNumber(t, tag) : 0;
    if (built && listed && number == listed->number) {
      if (db) (void)db->addTag(lower(table), lower(tag));
    } else {
      const std::string text = pl("Nie udało się zbudować indeksu: ") + lower(table) + "  " + std::string(tag);
      failed(built ? text : text + (why.empty() ? "" : " (" + why + ")"));
      tagNotBuilt(table, text);
    }
  } else {
    if (!s.cleared.count(name)) {
      s.cleared.insert(name);
      const tables::StructuralIndex* si = tables::structuralIndexOf(t);
      if (si && si->health() != tables::IndexHealth::Writable) {
        // An index that cannot be read, or not kept, gives no tag to drop.
        areas.closeArea(schema::tools::kWorkArea);
        setIndexAside(table, path);
        return;
      }
      dropUnlistedTags(t, table);
    }
    if (structuralTag(TagOp::Drop, t, tag, key)) {
      if (db) (void)db->removeTag(lower(tag));
    } else {
      areas.closeArea(schema::tools::kWorkArea);
      setIndexAside(table, path);
    }
  }
  areas.closeArea(schema::tools::kWorkArea);
}

void pack_dat() {
  ui::Ui& u = ui::current();
  u.showWait(pl("Poczekaj chwilę, bo jeśli nikt inny nie korzysta z programu to zrobię trochę porządku"));
  const bool validation = tables::headerValidation();
  tables::setHeaderValidation(false);
  const std::string folder = state().folder;
  tables::WorkAreas& areas = tables::workAreas();
  std::vector<std::string> names;
  def_bazy(&names);
  for (const std::string& name : names) {
    u.showWait(name);
    pauseFor(10ms);
    const std::string path = tableFile(folder, name);
    if (!exists(path)) continue;
    areas.select(schema::tools::kPackArea);
    globals::setText("glob_file", name);
    if (!areas.use(path, Access::Exclusive, schema::tools::kPackAlias)) continue;
    Table& t = *areas.current();
    const std::vector<StoredTag> tags = structuralTags(path);
    std::vector<std::string> same;
    for (const FieldSpec& f : t.structure()) same.push_back(f.name);
    Rewrite r;
    r.table = name;
    r.tablePath = path;
    r.workPath = fileIn(folder, std::string(schema::tools::kPackCopy) + ".DBF");
    const bool done = rewriteTable(t, t.structure(), same, r);
    areas.closeArea(schema::tools::kPackArea);
    if (!done) {
      failed(r.problem);
      continue;
    }
    // The packed table gets its tags again, in their old order.
    if (tags.empty() || !areas.use(path, Access::Exclusive, schema::tools::kPackAlias)) continue;
    for (const StoredTag& tag : tags)
      if (!structuralTag(TagOp::Create, *areas.current(), lower(tag.name), tag.key))
        failed(pl("Nie udało się zbudować indeksu: ") + lower(name) + "  " + lower(tag.name));
    areas.closeArea(schema::tools::kPackArea);
  }
  tables::setHeaderValidation(validation);
  u.clearWait();
}

}  // namespace till::framework
