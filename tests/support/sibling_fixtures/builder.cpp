// Creating the stand-in databases and writing their rows through the engine.

#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "framework/database/structure_tools.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/tables/codepage.h"
#include "platform/tables/dbc.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tests/support/sibling_fixtures/sibling_fixtures.h"

namespace till::fixtures {

namespace {

using tables::Access;
using tables::Table;

// Changes only a to z, so bytes of Polish letters stay as they are in any code page.
std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

std::string describe(const tables::Status& s) { return "engine error " + std::to_string(s.number()); }

// Why a value cannot be stored in a field; "" when it can.
std::string unfit(const tables::FieldDesc& f, const Value& v) {
  // A null fits every field type, because appendRow leaves nulls out of what it writes.
  if (v.isNull()) return "";
  auto wrongType = [&] { return std::string("a value of the wrong type"); };
  switch (f.type) {
    case 'C':
      if (v.type() != ValueType::Text) return wrongType();
      // The width is compared in bytes. Text made by C() is already Windows-1250, so "Łódź" counts
      // as 4, although it takes 7 bytes in UTF-8.
      return v.asText().size() > size_t(f.width) ? "a text of " + std::to_string(v.asText().size()) +
                                                       " characters, wider than " + std::to_string(f.width)
                                                 : "";
    case 'M':
      return v.type() == ValueType::Text ? "" : wrongType();
    case 'N': case 'F':
      if (v.type() != ValueType::Number) return wrongType();
      return v.asNumber().toField(f.width, f.decimals) ? "" : "a number too wide for " + std::to_string(f.width) + "," +
                                                                  std::to_string(f.decimals);
    case 'I': {
      if (v.type() != ValueType::Number) return wrongType();
      const Decimal& d = v.asNumber();
      // The limits of a signed 32-bit integer, both included: 2147483647 passes and 2147483648 is
      // refused.
      return d >= Decimal::fromInt(-2147483647LL - 1) && d <= Decimal::fromInt(2147483647LL) ? ""
                                                                                             : "a number out of range";
    }
    case 'Y': return v.type() == ValueType::Number ? "" : wrongType();
    case 'D': return v.type() == ValueType::Date ? "" : wrongType();
    case 'T': return v.type() == ValueType::DateTime ? "" : wrongType();
    case 'L': return v.type() == ValueType::Logical ? "" : wrongType();
    default: return "a field type the builder does not write";
  }
}

// The files of a table (DBF, FPT, CDX) as bytes, to put back after a
// failed write.
class Backup {
 public:
  // Reads each file whole into memory, so it must run before the table is opened for writing.
  explicit Backup(const fs::path& dbf) {
    for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
      fs::path p = dbf;
      p.replace_extension(ext);
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) {
        // Remembers that the file did not exist, so that restore deletes one created in the
        // meantime.
        files_[p] = std::nullopt;
        continue;
      }
      std::ifstream in(p, std::ios::binary);
      files_[p] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  void restore() const {
    for (const auto& [p, bytes] : files_) {
      std::error_code ec;
      if (!bytes) {
        fs::remove(p, ec);
        continue;
      }
      // Truncating drops whatever the failed write added beyond the old length.
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out.write(bytes->data(), std::streamsize(bytes->size()));
    }
  }

 private:
  std::map<fs::path, std::optional<std::string>> files_;
};

}  // namespace

// ---- values -------------------------------------------------------------

Value N(int64_t v) { return Value::number(Decimal::fromInt(v)); }
// Takes the amount as text so that no binary fraction comes in. A text that does not parse becomes
// the default Decimal without any report.
Value M(const char* amount) { return Value::number(Decimal::parse(amount).value_or(Decimal())); }
// Converts to the program's code page here, so that the rows hold the same bytes as the files.
Value C(std::string_view utf8) { return Value::text(cp1250::fromUtf8(utf8)); }
Value D(int y, int m, int d) { return Value::date(Date::fromYmd(y, m, d).value_or(Date())); }
// The time is only built on a valid day; an invalid day or time of day gives the default DateTime.
Value T(int y, int m, int d, int hh, int mm, int ss) {
  std::optional<Date> day = Date::fromYmd(y, m, d);
  std::optional<DateTime> t = day ? DateTime::fromParts(*day, hh, mm, ss) : std::nullopt;
  return Value::dateTime(t.value_or(DateTime()));
}

// ---- the database -------------------------------------------------------

bool SiblingDb::fail(std::string message) {
  // Stores the message and returns false, so that a caller can report and leave in one statement.
  error_ = std::move(message);
  return false;
}

fs::path SiblingDb::container() const { return folder_ / std::string(siblings::databaseDef(db_).container); }

fs::path SiblingDb::tablePath(std::string_view table) const { return folder_ / (std::string(table) + ".dbf"); }

// Ends in a slash because table names are appended to such a setting directly.
std::string SiblingDb::setting() const { return folder_.string() + "/"; }

// Compares names without regard to ASCII case. The pointer leads into specs_, so it must not be
// kept across another create. For an unknown name the error is already set when null comes back.
const TableSpec* SiblingDb::layoutOf(std::string_view table) {
  for (const TableSpec& t : specs_)
    if (upper(t.name) == upper(table)) return &t;
  fail(std::string(siblings::databaseDef(db_).code) + " has no table " + std::string(table));
  return nullptr;
}

// Builds the container first, then for each table the file, its entry in the container and its
// tags. It stops at the first failure, with the reason kept in out, and leaves behind the files
// made so far.
bool SiblingDb::create(const fs::path& folder, Db db, const Options& options, SiblingDb* out) {
  SiblingDb& s = *out;
  s = SiblingDb();
  s.folder_ = folder;
  s.db_ = db;
  s.options_ = options;
  s.specs_ = tablesOf(db, options);
  // Has to come before any tag is created, since an index key may call strzero.
  if (!framework::registerKeyFunctions()) return s.fail("strzero could not be registered for keys");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return s.fail("cannot create " + folder.string() + ": " + ec.message());

  const std::string dbc = s.container().string();
  if (tables::Status st = tables::Database::create(dbc); !st) return s.fail(dbc + ": " + describe(st));
  std::unique_ptr<tables::Database> container;
  if (tables::Status st = tables::Database::open(dbc, Access::Exclusive, &container); !st)
    return s.fail(dbc + ": " + describe(st));

  tables::CreateOptions co;
  co.codePageMark = options.codePage == 'L' ? tables::kMark852 : tables::kMark1250;
  for (const TableSpec& t : s.specs_) {
    const std::string path = s.tablePath(t.name).string();
    std::unique_ptr<Table> table;
    if (tables::Status st = Table::create(path, t.fields, co, &table); !st)
      return s.fail(t.name + ": cannot be created, " + describe(st));
    (void)table->close();
    // The table is closed before it is attached and then opened again exclusively to build its
    // tags. Each tag is created in the table first and listed in the container afterwards.
    if (tables::Status st = container->addTable(path); !st)
      return s.fail(t.name + ": cannot be attached, " + describe(st));
    if (tables::Status st = Table::open(path, {Access::Exclusive}, &table); !st)
      return s.fail(t.name + ": cannot be opened, " + describe(st));
    for (const TagSpec& tag : t.tags) {
      if (tables::Status st = tables::createTag(*table, {tag.name, tag.key, "", false, false}); !st)
        return s.fail(t.name + " tag " + tag.name + " (" + tag.key + "): " + describe(st));
      if (tables::Status st = container->addTag(t.name, tag.name); !st)
        return s.fail(t.name + " tag " + tag.name + ": cannot be listed, " + describe(st));
    }
    if (tables::Status st = table->close(); !st) return s.fail(t.name + ": " + describe(st));
  }
  return true;
}

namespace {

// Every value of the rows fits its field of the table at `dbf`.
bool checkRows(const fs::path& dbf, const std::string& name, const std::vector<Row>& rows, std::string* error) {
  // Looks at every value before anything is written, so one bad field in the last row means that
  // no row is added. The probe is closed on return, before the table is opened for writing.
  std::unique_ptr<Table> probe;
  if (tables::Status st = Table::open(dbf.string(), {Access::ReadOnly}, &probe); !st) {
    *error = name + ": cannot be opened, " + describe(st);
    return false;
  }
  for (const Row& r : rows)
    for (const auto& [field, value] : r) {
      int i = probe->fieldIndex(field);
      if (i < 0) {
        *error = name + "." + field + ": no such field";
        return false;
      }
      if (std::string why = unfit(probe->field(i), value); !why.empty()) {
        *error = name + "." + upper(field) + ": " + why;
        return false;
      }
    }
  return true;
}

// Runs body over the table opened shared or exclusively; when it fails the
// table's files are put back as they were.
bool writeTable(const fs::path& dbf, const std::string& name, const std::function<bool(Table&)>& body,
                bool exclusive, std::string* error) {
  // Taken before the table is opened, so that it holds the files as they were before this call.
  const Backup backup(dbf);
  std::unique_ptr<Table> table;
  if (tables::Status st = Table::open(dbf.string(), {exclusive ? Access::Exclusive : Access::Shared}, &table); !st) {
    *error = name + ": cannot be opened, " + describe(st);
    return false;
  }
  bool ok = body(*table);
  // A failing close also makes the write fail, but if the body has failed already, its own message
  // is kept.
  if (tables::Status st = table->close(); !st && ok) {
    *error = name + ": " + describe(st);
    ok = false;
  }
  // The table object must be gone before the files are rewritten beneath it.
  table.reset();
  if (!ok) backup.restore();
  return ok;
}

// Appends one row already checked against the table's fields.
tables::Status appendRow(Table& t, const Row& r) {
  std::vector<std::pair<int, Value>> values;
  values.reserve(r.size());
  for (const auto& [name, value] : r)
    if (!value.isNull()) values.emplace_back(t.fieldIndex(name), value);
  // The values were gathered beforehand, so the new record is filled in one replaceRow call. A row
  // with no values, or with nulls alone, stays the blank record, and the lock is released even
  // when replaceRow fails.
  if (tables::Status st = t.appendBlank(); !st) return st;
  tables::Status st = values.empty() ? tables::Status::ok() : t.replaceRow(values);
  t.unlock();
  return st;
}

}  // namespace

// Works in two passes, check and then write, and keeps the tags in place; bulk is the way for
// large numbers of rows.
bool addRowsTo(const fs::path& dbf, const std::vector<Row>& rows, std::string* error) {
  const std::string name = dbf.stem().string();
  if (!checkRows(dbf, name, rows, error)) return false;
  return writeTable(dbf, name, [&](Table& tab) {
    for (const Row& r : rows)
      if (tables::Status st = appendRow(tab, r); !st) {
        *error = name + ": a row was refused, " + describe(st);
        return false;
      }
    return true;
  }, false, error);
}

// Finds the file whatever the case of its name, so "KODY" matches kody.dbf as well. Without a
// match, or when the folder cannot be read, it returns the path with an upper-case extension, and
// opening that path then reports the problem.
fs::path tableIn(const fs::path& folder, std::string_view table) {
  const std::string want = upper(std::string(table) + ".DBF");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (upper(e.path().filename().string()) == want) return e.path();
  return folder / (std::string(table) + ".DBF");
}

bool SiblingDb::add(std::string_view table, const Row& row) { return add(table, std::vector<Row>{row}); }

bool SiblingDb::add(std::string_view table, const std::vector<Row>& rows) {
  const TableSpec* t = layoutOf(table);
  return t && addRowsTo(tablePath(t->name), rows, &error_);
}

// Sets the tags aside, appends the rows without them and builds each tag once at the end. Rows are
// made one at a time for 0 to count - 1 and checked as they come, so they are never all in memory.
// If one is bad, writeTable puts the files back, dropped tags included.
bool SiblingDb::bulk(std::string_view table, int64_t count, const std::function<Row(int64_t)>& row) {
  const TableSpec* t = layoutOf(table);
  if (!t) return false;
  return writeTable(tablePath(t->name), t->name, [&](Table& tab) {
    const std::vector<tables::TagState> tags = tables::tagList(tab);
    // Goes from the highest number down, for example 3, 2, 1, so that dropping one tag cannot
    // shift the numbers still to come.
    for (int n = int(tags.size()); n >= 1; --n)
      if (tables::Status st = tables::dropTag(tab, n); !st) return fail(t->name + ": tag " + std::to_string(n) +
                                                                        " cannot be set aside, " + describe(st));
    for (int64_t i = 0; i < count; ++i) {
      const Row r = row(i);
      for (const auto& [name, value] : r) {
        int f = tab.fieldIndex(name);
        if (f < 0) return fail(t->name + "." + name + ": no such field (row " + std::to_string(i) + ")");
        if (std::string why = unfit(tab.field(f), value); !why.empty())
          return fail(t->name + "." + upper(name) + ": " + why + " (row " + std::to_string(i) + ")");
      }
      if (tables::Status st = appendRow(tab, r); !st)
        return fail(t->name + ": row " + std::to_string(i) + " was refused, " + describe(st));
    }
    // Rebuilt in their former sequence, because tags are also chosen by number, as in setOrder(1).
    for (const tables::TagState& s : tags)
      if (tables::Status st = tables::createTag(tab, {s.name, s.key, s.forExpr, s.descending, s.unique}); !st)
        return fail(t->name + " tag " + s.name + ": cannot be built, " + describe(st));
    return true;
  }, true, &error_);
}

// ---- the program's side -------------------------------------------------

bool createOwnDatabase(const fs::path& dataFolder) {
  std::error_code ec;
  const fs::path before = fs::current_path(ec);
  fs::create_directories(dataFolder, ec);
  // wer_struc is given no folder, so the data folder is made the current one for the call.
  fs::current_path(dataFolder, ec);
  if (ec) return false;
  // Replaces the pause with one that returns at once; the replacement stays in force after this
  // function.
  framework::setStructPause([](std::chrono::milliseconds) {});
  const bool ok = framework::wer_struc() == framework::StructResult::Done;
  // The result is held in ok until the former folder is current again, so a failed build does not
  // leave the process elsewhere.
  fs::current_path(before, ec);
  return ok && fs::is_regular_file(dataFolder / "ZORU.DBC", ec);
}

void pointSettingsAt(const Folders& f, std::string_view registerHome, std::string_view employeeHome) {
  auto set = [](const char* name, const fs::path& p) {
    // An empty path leaves the setting as it was, so a test can point at only some of the
    // databases. The two home settings below are written in every case, even when empty.
    if (!p.empty()) globals::setText(name, cp1250::fromUtf8(p.string() + "/"));
  };
  set("spth_whx", f.whx);
  set("spth_wkx", f.wkx);
  set("spth_vhx", f.vhx);
  set("spth_ivx", f.ivx);
  set("spth_odb", f.pnx);
  set("spth_prc", f.pnx);
  set("spth_ldx", f.ldx);
  globals::setText("spth_typ_odb", registerHome);
  globals::setText("spth_typ_prc", employeeHome);
}

}  // namespace till::fixtures
