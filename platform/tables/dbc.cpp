#include "platform/tables/dbc.h"

#include <filesystem>

#include "platform/tables/lock_offsets.h"

// What a container holds here. The public description gives the container's
// layout (OBJECTID I, PARENTID I, OBJECTTYPE C(10), OBJECTNAME C(128),
// PROPERTY M, CODE M, RIINFO C(6), USER M) and the kinds of object rows, but
// not the binary encoding of the PROPERTY memo. So the rows written are:
// - a new container: the five database rows the dialect's containers begin
//   with ("Database" objects "Database", "TransactionLog",
//   "StoredProceduresSource", "StoredProceduresObject",
//   "StoredProceduresDependencies"), all with parent 1;
// - per attached table: one "Table" row (parent 1) and one "Field" row per
//   field (parent: the table's row);
// - per tag: one "Index" row under its table;
// all names in lower case, every memo left empty. A listed table's file is
// taken to lie beside the container under its name, since the path would be
// one of the properties. Whether the dialect's own engine accepts these rows
// without their properties is not confirmed.

namespace till::tables {

namespace {

const std::vector<FieldSpec>& containerFields() {
  static const std::vector<FieldSpec> f = {
      {"OBJECTID", 'I', 4, 0},      {"PARENTID", 'I', 4, 0},        {"OBJECTTYPE", 'C', 10, 0},
      {"OBJECTNAME", 'C', 128, 0},  {"PROPERTY", 'M', 4, 0, kFieldBinary}, {"CODE", 'M', 4, 0, kFieldBinary},
      {"RIINFO", 'C', 6, 0},        {"USER", 'M', 4, 0}};
  return f;
}

enum Col { kId = 0, kParent = 1, kType = 2, kName = 3 };

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string withExtension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".DBC";
  return path;
}

std::string stemName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

struct Obj {
  uint32_t recno;
  int64_t id, parent;
  std::string type, name;
};

std::vector<Obj> objects(Table& t) {
  std::vector<Obj> out;
  bool hidden = deletedHidden();
  (void)t.scan({}, [&](const RowView& r) {
    if (r.deleted() && !hidden) return true;
    out.push_back({uint32_t(r.recno()), r.number(kId)->toInt64(), r.number(kParent)->toInt64(),
                   rtrim(r.field(kType).asText()), rtrim(r.field(kName).asText())});
    return true;
  });
  return out;
}

bool sameName(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

Status appendObject(Table& t, int64_t parent, const std::string& type, const std::string& name, int64_t* idOut) {
  int64_t id = 0;
  for (const Obj& o : objects(t)) id = std::max(id, o.id);
  ++id;
  if (Status s = t.appendBlank(); !s) return s;
  Status s = t.replaceRow({{kId, Value::number(Decimal::fromInt(id))},
                           {kParent, Value::number(Decimal::fromInt(parent))},
                           {kType, Value::text(type)},
                           {kName, Value::text(name)}});
  if (t.access() == Access::Shared) t.unlockRecord(t.recno());
  if (s && idOut) *idOut = id;
  return s;
}

// Writes the backlink of a table file in place (its 263 bytes after the
// field descriptors), with the table held exclusively for the moment.
Status writeBacklink(const std::string& tablePath, const std::string& link, FileSystem& fs) {
  std::string p = fs.resolve(tablePath);
  std::unique_ptr<File> f;
  IoStatus s = fs.open(p, OpenMode::ReadWrite, &f);
  if (s == IoStatus::NotFound) {
    raise(Err::FileNotFound, "backlink", p);
    return Status::fail(Err::FileNotFound);
  }
  if (s != IoStatus::Ok || f->tryLock(lockoff::kOpenMark, 1, LockKind::Exclusive) != IoStatus::Ok) {
    raise(Err::AccessDenied, "backlink", p);
    return Status::fail(Err::AccessDenied);
  }
  uint8_t fixed[32];
  size_t got = 0;
  uint16_t hl = 0;
  DbfHeader h;
  std::vector<uint8_t> hb;
  if (f->readAt(0, fixed, 32, &got) == IoStatus::Ok &&
      peekHeaderLength(std::span<const uint8_t>(fixed, got), &hl) == FormatError::None) {
    hb.resize(hl);
    if (f->readAt(0, hb.data(), hl, &got) != IoStatus::Ok || got < hl) hb.clear();
  }
  if (hb.empty() || decodeHeader(hb, &h) != FormatError::None) {
    raise(Err::Damaged, "backlink", p);
    return Status::fail(Err::Damaged);
  }
  if (!h.hasBacklinkArea || link.size() > kBacklinkSize) {
    // An older file type has no room for it; attaching would mean
    // rewriting the whole table, which nothing here asks for.
    raise(Err::AccessDenied, "backlink", p);
    return Status::fail(Err::AccessDenied);
  }
  std::vector<uint8_t> area(kBacklinkSize, 0);
  std::copy(link.begin(), link.end(), area.begin());
  uint64_t at = 32 + 32 * h.fields.size() + 1;
  if (f->writeAt(at, area.data(), area.size()) != IoStatus::Ok || f->sync() != IoStatus::Ok) {
    raise(Err::AccessDenied, "backlink", p);
    return Status::fail(Err::AccessDenied);
  }
  return Status::ok();
}

// The container's path relative to the table's folder, in the Windows form
// the family's programs read.
std::string relativeLink(const std::string& container, const std::string& table) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path c = fs::absolute(container, ec), t = fs::absolute(table, ec);
  fs::path rel = c.lexically_relative(t.parent_path());
  std::string s = rel.empty() ? c.filename().string() : rel.string();
  for (char& ch : s)
    if (ch == '/') ch = '\\';
  return lower(s);
}

}  // namespace

Database::~Database() = default;

const std::string& Database::path() const { return t_->path(); }

Status Database::create(const std::string& path, FileSystem* fs) {
  std::string p = withExtension(path);
  CreateOptions o;
  o.fs = fs;
  o.extraFlags = kFlagDatabase;
  std::unique_ptr<Table> t;
  if (Status s = Table::create(p, containerFields(), o, &t); !s) return s;
  for (const char* name :
       {"Database", "TransactionLog", "StoredProceduresSource", "StoredProceduresObject", "StoredProceduresDependencies"})
    if (Status s = appendObject(*t, 1, "Database", name, nullptr); !s) return s;
  return t->close();
}

Status Database::open(const std::string& path, Access access, std::unique_ptr<Database>* out, FileSystem* fs) {
  std::string p = withExtension(path);
  OpenOptions o;
  o.access = access;
  o.fs = fs;
  std::unique_ptr<Table> t;
  if (Status s = Table::open(p, o, &t); !s) return s;
  bool ok = t->header().isDatabase() && t->fieldIndex("OBJECTID") == kId && t->fieldIndex("PARENTID") == kParent &&
            t->fieldIndex("OBJECTTYPE") == kType && t->fieldIndex("OBJECTNAME") == kName;
  if (!ok) {
    raise(Err::Damaged, "open database", t->path());
    return Status::fail(Err::Damaged);
  }
  std::unique_ptr<Database> d(new Database());
  d->t_ = std::move(t);
  d->fs_ = fs ? fs : &posixFileSystem();
  *out = std::move(d);
  return Status::ok();
}

std::vector<std::string> Database::tables() {
  std::vector<std::string> out;
  for (const Obj& o : objects(*t_))
    if (sameName(o.type, "Table")) out.push_back(o.name);
  return out;
}

bool Database::hasTable(const std::string& name) {
  for (const std::string& n : tables())
    if (sameName(n, name)) return true;
  return false;
}

std::string Database::tablePath(const std::string& name) {
  if (!hasTable(name)) return {};
  std::string folder = path().substr(0, path().find_last_of('/') + 1);
  return fs_->resolve(folder + lower(name) + ".dbf");
}

Status Database::addTable(const std::string& tablePath) {
  std::string name = lower(stemName(tablePath));
  if (hasTable(name)) return Status::ok();
  // The field rows need the table's layout; reading it also proves the file.
  std::unique_ptr<Table> tab;
  OpenOptions o;
  o.access = Access::ReadOnly;
  o.fs = fs_;
  if (Status s = Table::open(tablePath, o, &tab); !s) return s;
  std::vector<FieldSpec> fields = tab->structure();
  tab.reset();
  if (Status s = writeBacklink(tablePath, relativeLink(path(), fs_->resolve(tablePath)), *fs_); !s) return s;
  int64_t id = 0;
  if (Status s = appendObject(*t_, 1, "Table", name, &id); !s) return s;
  for (const FieldSpec& f : fields)
    if (Status s = appendObject(*t_, id, "Field", lower(f.name), nullptr); !s) return s;
  return t_->flush(true);
}

Status Database::removeTable(const std::string& name) {
  std::vector<Obj> all = objects(*t_);
  int64_t id = -1;
  for (const Obj& o : all)
    if (sameName(o.type, "Table") && sameName(o.name, name)) id = o.id;
  if (id < 0) return Status::ok();
  std::string file = tablePath(name);
  for (const Obj& o : all)
    if (o.id == id || o.parent == id) {
      if (Status s = t_->goTo(o.recno); !s) return s;
      if (Status s = t_->deleteRow(); !s) return s;
    }
  if (!file.empty() && fs_->exists(file))
    if (Status s = writeBacklink(file, "", *fs_); !s) return s;
  return t_->flush(true);
}

Status Database::clearBacklink(const std::string& tablePath, FileSystem* fs) {
  return writeBacklink(tablePath, "", fs ? *fs : posixFileSystem());
}

Status Database::addTag(const std::string& table, const std::string& tag) {
  int64_t id = -1;
  for (const Obj& o : objects(*t_))
    if (sameName(o.type, "Table") && sameName(o.name, table)) id = o.id;
  if (id < 0) {
    raise(Err::FileNotFound, "add tag", table);
    return Status::fail(Err::FileNotFound);
  }
  if (!findTag(tag).empty()) return Status::ok();
  return appendObject(*t_, id, "Index", lower(tag), nullptr);
}

Status Database::removeTag(const std::string& tag) {
  for (const Obj& o : objects(*t_))
    if (sameName(o.type, "Index") && sameName(o.name, tag)) {
      if (Status s = t_->goTo(o.recno); !s) return s;
      if (Status s = t_->deleteRow(); !s) return s;
    }
  return Status::ok();
}

std::string Database::findTag(const std::string& tag) {
  std::vector<Obj> all = objects(*t_);
  for (const Obj& o : all)
    if (sameName(o.type, "Index") && sameName(o.name, tag))
      for (const Obj& p : all)
        if (p.id == o.parent && sameName(p.type, "Table")) return p.name;
  return {};
}

}  // namespace till::tables
