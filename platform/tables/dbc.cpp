#include "platform/tables/dbc.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/tables/cdx_index.h"
#include "platform/tables/engine_pages.h"
#include "platform/tables/expr.h"
#include "platform/tables/index_maint.h"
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
//
// The container's index. The dialect keeps a structural compound index
// beside every container (.DCX) with two tags, created in this order:
//   OBJECTNAME  STR(parentid)+objecttype+LOWER(objectname)  (148 bytes)
//   OBJECTTYPE  STR(parentid)+objecttype                    (20 bytes)
// both over the rows that are not deleted, machine collation, neither
// unique nor descending; the header then carries the structural-index flag
// beside the container flag. The keys are computed by the expression
// language from the stored texts, so they are exactly what the texts say.
// The FOR text is stored as ".NOT.DELETED()", the form the dialect is seen
// to store; that its own engine writes it so is not confirmed.
//
// In shared use the index's write lock is the header byte of the .DCX, the
// same place the table files' header lock lies; not confirmed against a
// running peer either.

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
  // Past every id the container has given, deleted objects' too: an id
  // handed out again would tie old references to the new object.
  int64_t id = 0;
  if (Status s = t.scanRaw([&](const RowView& r) {
        if (std::optional<Decimal> n = r.number(kId)) id = std::max(id, n->toInt64());
        return true;
      });
      !s)
    return s;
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
  if (writesStopped()) return Status::fail(Err::AccessDenied);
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


// ------------------------------------------------------------ the index --

struct TagText {
  const char* name;
  const char* key;
};
constexpr TagText kTags[] = {
    {"OBJECTNAME", "STR(parentid)+objecttype+LOWER(objectname)"},
    {"OBJECTTYPE", "STR(parentid)+objecttype"},
};
constexpr int kTagCount = 2;
constexpr const char* kFor = ".NOT.DELETED()";

// Expression texts compared as the dialect reads them: letter case and
// blanks do not count, and "!" is ".NOT.".
std::string normalExpr(const std::string& e) {
  std::string out;
  for (char c : e)
    if (c != ' ') out += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (out.rfind(".NOT.", 0) == 0) out = "!" + out.substr(5);
  return out;
}

std::string indexPathOf(const std::string& dbcPath, FileSystem& fs) {
  size_t dot = dbcPath.find_last_of('.');
  bool lowerExt = dot + 1 < dbcPath.size() && dbcPath[dot + 1] >= 'a' && dbcPath[dot + 1] <= 'z';
  return fs.resolve(dbcPath.substr(0, dot) + (lowerExt ? ".dcx" : ".DCX"));
}

// The key expressions compiled against the container's first four fields
// (their places are checked when a container is opened).
struct Keys {
  ExprScope scope;
  Expression key[kTagCount];
  Expression cover;
  int length[kTagCount] = {};

  bool compile() {
    scope.setFields({{"OBJECTID", ValueType::Number, 10, 0},
                     {"PARENTID", ValueType::Number, 10, 0},
                     {"OBJECTTYPE", ValueType::Text, 10, 0},
                     {"OBJECTNAME", ValueType::Text, 128, 0}});
    for (int i = 0; i < kTagCount; ++i) {
      if (!Expression::compile(kTags[i].key, scope, &key[i]).ok() || !key[i].fixedWidth()) return false;
      length[i] = *key[i].fixedWidth();
    }
    return Expression::compile(kFor, scope, &cover).ok();
  }
  // The keys of a row for every tag; false when the FOR excludes it or an
  // expression fails (which the container's fixed layout rules out).
  bool of(const RowView& row, std::string out[kTagCount]) const {
    RowExpr r(row);
    bool holds = false;
    if (!cover.test(&r, &holds).ok() || !holds) return false;
    for (int i = 0; i < kTagCount; ++i) {
      Value v;
      if (!key[i].evaluate(&r, &v).ok() || v.type() != ValueType::Text) return false;
      out[i] = v.asText();
      out[i].resize(size_t(length[i]), ' ');
    }
    return true;
  }
};

// Every row's keys, read from the container.
Status collectKeys(Table& t, const Keys& k, std::vector<cdx::KeyList>* out) {
  out->clear();
  for (int i = 0; i < kTagCount; ++i) out->emplace_back(k.length[i]);
  return t.scanRaw([&](const RowView& r) {
    std::string keys[kTagCount];
    if (k.of(r, keys))
      for (int i = 0; i < kTagCount; ++i) (*out)[size_t(i)].add(keys[i], uint32_t(r.recno()));
    return true;
  });
}

}  // namespace

// The container's open index and its upkeep.
class Database::Index : public IndexMaintainer {
 public:
  // Writes a new index for the rows of t beside it (over a temporary file,
  // renamed into place when complete) and opens it.
  static Status build(Table& t, FileSystem& fs, std::shared_ptr<Index>* out);
  // Opens the index of t; *problem says why it cannot be used ("" when it
  // can); *missing when there is no file; *foreign when it has tags of its
  // own that a rebuild would lose.
  static Status open(Table& t, FileSystem& fs, std::shared_ptr<Index>* out, std::string* problem,
                     bool* missing, bool* foreign);

  Status rowWritten(Table& t, RowWrite, uint32_t recno, std::span<const uint8_t> before,
                    std::span<const uint8_t> after) override {
    std::vector<cdx::Change> changes;
    std::string was[kTagCount], now[kTagCount];
    bool had = !before.empty() && keys_.of(RowView(&t, before, recno), was);
    bool has = keys_.of(RowView(&t, after, recno), now);
    for (int i = 0; i < kTagCount; ++i) {
      if (had && has && was[i] == now[i]) continue;
      if (had) changes.push_back({cdx::Change::Remove, tag_[i], was[i], recno});
      if (has) changes.push_back({cdx::Change::Insert, tag_[i], now[i], recno});
    }
    if (changes.empty()) return Status::ok();
    // Not reported here: the table reports the write's failure itself.
    return failed(idx_->apply(changes), nullptr);
  }

  Status rebuilt(Table& t) override {
    std::vector<cdx::KeyList> lists;
    if (Status s = collectKeys(t, keys_, &lists); !s) return s;
    for (int i = 0; i < kTagCount; ++i)
      if (cdx::Status s = idx_->rebuildTag(tag_[i], lists[size_t(i)]); s != cdx::Status::Ok)
        return failed(s, "reindex");
    return sync();
  }

  Status sync() { return failed(idx_->sync(), "flush"); }

 private:
  // The status of a failed step of the index, reported unless where is
  // null.
  Status failed(cdx::Status s, const char* where) {
    if (s == cdx::Status::Ok) return Status::ok();
    Err e = s == cdx::Status::LockFailed ? Err::InUseElsewhere : s == cdx::Status::ReadOnly ? Err::ReadOnly
                                                                                             : Err::IndexMismatch;
    if (where) raise(e, where, path_);
    return Status::fail(e);
  }
  // Takes the opened codec over and finds the container's tags in it.
  bool adopt(std::unique_ptr<cdx::Index> idx, EnginePageFile* pages, bool shared) {
    idx_ = std::move(idx);
    for (int i = 0; i < kTagCount; ++i) {
      tag_[i] = idx_->findTag(kTags[i].name);
      if (!tag_[i] || idx_->setKeyType(tag_[i], cdx::KeyType::Character) != cdx::Status::Ok) return false;
    }
    if (shared) idx_->setWriteLock(pages);
    return true;
  }

  Keys keys_;
  std::unique_ptr<cdx::Index> idx_;
  int tag_[kTagCount] = {};
  std::string path_;
};

Status Database::Index::build(Table& t, FileSystem& fs, std::shared_ptr<Index>* out) {
  std::shared_ptr<Index> x(new Index());
  x->path_ = indexPathOf(t.path(), fs);
  auto cannot = [&]() {
    raise(Err::CannotCreate, "index", x->path_);
    return Status::fail(Err::CannotCreate);
  };
  if (!x->keys_.compile()) return cannot();
  std::vector<cdx::KeyList> lists;
  if (Status s = collectKeys(t, x->keys_, &lists); !s) return s;
  std::string tmp = x->path_.substr(0, x->path_.size() - 4) + ".$DX";
  {
    std::unique_ptr<File> f;
    if (fs.open(tmp, OpenMode::CreateTruncate, &f) != IoStatus::Ok) return cannot();
    std::unique_ptr<cdx::Index> idx;
    bool ok = cdx::Index::create(std::make_unique<EnginePageFile>(std::move(f)), &idx) == cdx::Status::Ok;
    for (int i = 0; ok && i < kTagCount; ++i) {
      cdx::TagDefinition d;
      d.name = kTags[i].name;
      d.keyExpr = kTags[i].key;
      d.forExpr = kFor;
      d.keyLength = x->keys_.length[i];
      int n = 0;
      ok = idx->createTag(d, lists[size_t(i)], &n) == cdx::Status::Ok;
    }
    if (!ok || idx->sync() != cdx::Status::Ok) {
      idx.reset();
      (void)fs.remove(tmp);
      return cannot();
    }
  }
  if (fs.rename(tmp, x->path_) != IoStatus::Ok) {
    (void)fs.remove(tmp);
    return cannot();
  }
  (void)fs.syncDir(x->path_);
  std::unique_ptr<File> f;
  if (fs.open(x->path_, OpenMode::ReadWrite, &f) != IoStatus::Ok) return cannot();
  auto pages = std::make_unique<EnginePageFile>(std::move(f));
  EnginePageFile* lock = pages.get();
  std::unique_ptr<cdx::Index> idx;
  if (cdx::Index::open(std::move(pages), false, &idx) != cdx::Status::Ok ||
      !x->adopt(std::move(idx), lock, t.access() == Access::Shared))
    return cannot();
  *out = std::move(x);
  return Status::ok();
}

Status Database::Index::open(Table& t, FileSystem& fs, std::shared_ptr<Index>* out, std::string* problem,
                             bool* missing, bool* foreign) {
  *missing = *foreign = false;
  problem->clear();
  std::shared_ptr<Index> x(new Index());
  x->path_ = indexPathOf(t.path(), fs);
  if (!x->keys_.compile()) {
    *problem = "key expressions";
    return Status::ok();
  }
  bool readOnly = t.access() == Access::ReadOnly;
  std::unique_ptr<File> f;
  IoStatus io = fs.open(x->path_, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite, &f);
  if (io == IoStatus::NotFound) {
    *missing = true;
    *problem = "missing";
    return Status::ok();
  }
  if (io != IoStatus::Ok) {
    raise(Err::AccessDenied, "open database", x->path_);
    return Status::fail(Err::AccessDenied);
  }
  auto pages = std::make_unique<EnginePageFile>(std::move(f));
  EnginePageFile* lock = pages.get();
  if (t.access() == Access::Shared && lock->acquire() != cdx::Status::Ok) {
    raise(Err::InUseElsewhere, "open database", x->path_);
    return Status::fail(Err::InUseElsewhere);
  }
  // Checked under the lock, so that another workstation's write is not
  // caught half done.
  auto check = [&]() -> std::string {
    std::unique_ptr<cdx::Index> idx;
    if (cdx::Index::open(std::move(pages), readOnly, &idx) != cdx::Status::Ok) return "unreadable";
    if (idx->tagCount() != kTagCount) {
      for (int n = 1; n <= idx->tagCount(); ++n) {
        bool ours = false;
        for (const TagText& tt : kTags) ours = ours || sameName(idx->tag(n)->name, tt.name);
        if (!ours) *foreign = true;
      }
      if (*foreign) return "tags of its own";
    }
    if (!x->adopt(std::move(idx), lock, false)) return "tags";
    for (int i = 0; i < kTagCount; ++i) {
      const cdx::TagInfo* ti = x->idx_->tag(x->tag_[i]);
      if (normalExpr(ti->keyExpr) != normalExpr(kTags[i].key) || normalExpr(ti->forExpr) != normalExpr(kFor) ||
          ti->keyLength != x->keys_.length[i] ||
          ti->descending || ti->unique)
        return "tag definitions";
    }
    std::vector<cdx::KeyList> lists;
    if (!collectKeys(t, x->keys_, &lists)) return "rows";
    for (int i = 0; i < kTagCount; ++i) {
      // The stored order: keys ascending, equal keys by record number.
      const cdx::KeyList& l = lists[size_t(i)];
      std::vector<size_t> order(l.size());
      for (size_t j = 0; j < order.size(); ++j) order[j] = j;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return l.key(a) != l.key(b) ? l.key(a) < l.key(b) : l.recno(a) < l.recno(b);
      });
      cdx::Cursor c(*x->idx_, x->tag_[i]);
      if (c.first() != cdx::Status::Ok) return "unreadable";
      for (size_t j : order) {
        if (c.eof() || c.key() != l.key(j) || c.recno() != l.recno(j)) return "keys";
        if (c.next() != cdx::Status::Ok) return "unreadable";
      }
      if (!c.eof()) return "keys";
    }
    return {};
  };
  *problem = check();
  // The pages live on in the codec once it opened; otherwise closing them
  // dropped the lock already.
  if (t.access() == Access::Shared && x->idx_) lock->release();
  if (!problem->empty()) return Status::ok();
  if (t.access() == Access::Shared) x->idx_->setWriteLock(lock);
  *out = std::move(x);
  return Status::ok();
}

namespace {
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
  if (Status s = t->flush(true); !s) return s;
  // The header claims the index only once the index is complete, so that a
  // stop in between leaves a container that says it has none.
  std::shared_ptr<Index> idx;
  if (Status s = Index::build(*t, fs ? *fs : defaultFileSystem(), &idx); !s) return s;
  t->setIndexMaintainer(idx);
  if (Status s = t->setTableFlags(uint8_t(t->header().tableFlags | kFlagStructuralIndex)); !s) return s;
  return t->close();
}

Status Database::open(const std::string& path, Access access, std::unique_ptr<Database>* out, FileSystem* fs) {
  std::string p = withExtension(path);
  FileSystem& files = fs ? *fs : defaultFileSystem();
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
  std::shared_ptr<Index> idx;
  if (t->header().hasStructuralIndex()) {
    std::string problem;
    bool missing = false, foreign = false;
    if (Status s = Index::open(*t, files, &idx, &problem, &missing, &foreign); !s) return s;
    if (!problem.empty()) {
      std::string ip = indexPathOf(t->path(), files);
      if (access != Access::Exclusive || foreign) {
        Err e = missing ? Err::StructuralIndexMissing : Err::IndexMismatch;
        raise(e, "open database", ip);
        return Status::fail(e);
      }
      // The tags are fixed and follow from the rows alone, so an exclusive
      // open can always write them anew.
      if (Status s = Index::build(*t, files, &idx); !s) return s;
    }
    t->setIndexMaintainer(idx);
  }
  std::unique_ptr<Database> d(new Database());
  d->t_ = std::move(t);
  d->fs_ = &files;
  d->idx_ = std::move(idx);
  *out = std::move(d);
  return Status::ok();
}

Status Database::syncIndex() { return idx_ ? idx_->sync() : Status::ok(); }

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
  if (Status s = t_->flush(true); !s) return s;
  return syncIndex();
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
  if (Status s = t_->flush(true); !s) return s;
  return syncIndex();
}

Status Database::clearBacklink(const std::string& tablePath, FileSystem* fs) {
  return writeBacklink(tablePath, "", fs ? *fs : defaultFileSystem());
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
  if (Status s = appendObject(*t_, id, "Index", lower(tag), nullptr); !s) return s;
  return syncIndex();
}

Status Database::removeTag(const std::string& tag) {
  for (const Obj& o : objects(*t_))
    if (sameName(o.type, "Index") && sameName(o.name, tag)) {
      if (Status s = t_->goTo(o.recno); !s) return s;
      if (Status s = t_->deleteRow(); !s) return s;
    }
  return syncIndex();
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
