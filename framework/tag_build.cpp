// Tags of a table's structural index built from its rows with the
// expression language and the compound index codec.

#include "framework/tag_build.h"

#include <memory>

#include "platform/tables/cdx_file.h"
#include "platform/tables/cdx_index.h"
#include "platform/tables/cdx_key.h"
#include "platform/tables/expr.h"
#include "platform/tables/fs.h"

namespace till::framework {

namespace {

using tables::FieldDesc;
using tables::FileSystem;
using tables::IoStatus;

constexpr uint64_t kTableFlagsOffset = 28;

void say(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

ValueType exprType(const FieldDesc& f) {
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'Y': case 'B': return ValueType::Number;
    case 'D': return ValueType::Date;
    case 'T': return ValueType::DateTime;
    case 'L': return ValueType::Logical;
    default: return ValueType::Text;
  }
}

class RowAdapter final : public ExprRow {
 public:
  explicit RowAdapter(const tables::RowView* r) : r_(r) {}
  Value field(int index) const override { return r_->field(index); }
  int64_t recno() const override { return r_->recno(); }
  bool deleted() const override { return r_->deleted(); }

 private:
  const tables::RowView* r_;
};

// Sets or clears the structural-index flag in the table file's header. The
// caller's exclusive open keeps every engine open away meanwhile.
bool setIndexFlag(const std::string& tablePath, bool on, std::string* problem) {
  FileSystem& fs = tables::posixFileSystem();
  std::unique_ptr<tables::File> f;
  if (fs.open(tablePath, tables::OpenMode::ReadWrite, &f) != IoStatus::Ok) {
    say(problem, "cannot open " + tablePath + " to mark its index");
    return false;
  }
  uint8_t flags = 0;
  size_t got = 0;
  if (f->readAt(kTableFlagsOffset, &flags, 1, &got) != IoStatus::Ok || got != 1) {
    say(problem, "cannot read the header of " + tablePath);
    return false;
  }
  const uint8_t want = on ? uint8_t(flags | tables::kFlagStructuralIndex)
                          : uint8_t(flags & ~tables::kFlagStructuralIndex);
  if (want == flags) return true;
  if (f->writeAt(kTableFlagsOffset, &want, 1) != IoStatus::Ok || f->sync() != IoStatus::Ok) {
    say(problem, "cannot mark the index in " + tablePath);
    return false;
  }
  return true;
}

// Every row's key, deleted rows included.
bool collectKeys(tables::Table& table, const Expression& key, cdx::KeyType type, int length, cdx::KeyList* keys,
                 std::string* problem) {
  const bool hidden = tables::deletedHidden();
  tables::setDeletedHidden(false);
  bool ok = true;
  keys->reserve(table.recCount());
  tables::Status st = table.scan({}, [&](const tables::RowView& r) {
    RowAdapter row(&r);
    Value v;
    ExprStatus es = key.evaluate(&row, &v);
    std::optional<std::string> bytes;
    if (es.ok()) bytes = cdx::encodeKey(v, type, length);
    if (!bytes || !keys->add(*bytes, uint32_t(r.recno()))) {
      say(problem, "row " + std::to_string(r.recno()) + " gives no key for " + key.text() +
                       (es.ok() ? std::string() : ": " + es.message()));
      ok = false;
    }
    return ok;
  });
  tables::setDeletedHidden(hidden);
  if (!st && ok) {
    say(problem, "cannot read the rows of " + table.path());
    ok = false;
  }
  return ok;
}

std::unique_ptr<cdx::Index> openIndex(const std::string& path, bool create, std::string* problem) {
  cdx::Status st = cdx::Status::Ok;
  std::unique_ptr<cdx::PageFile> file = cdx::openDiskFile(path, true, create, &st);
  std::unique_ptr<cdx::Index> index;
  if (file) st = create ? cdx::Index::create(std::move(file), &index) : cdx::Index::open(std::move(file), false, &index);
  if (!index) say(problem, std::string("cannot open the index ") + path + ": " + cdx::statusName(st));
  return index;
}

bool createTag(tables::Table& table, std::string_view name, std::string_view keyExpr, std::string* problem) {
  ExprScope scope;
  std::vector<ExprField> fields;
  for (int i = 0; i < table.fieldCount(); ++i) {
    const FieldDesc& f = table.field(i);
    fields.push_back({f.name, exprType(f), f.isMemo() ? 0 : f.width, f.decimals});
  }
  scope.setFields(std::move(fields));
  Expression key;
  if (ExprStatus es = Expression::compile(keyExpr, scope, &key); !es.ok()) {
    say(problem, es.message());
    return false;
  }
  cdx::KeyType type = cdx::KeyType::Character;
  int length = 0;
  switch (key.resultType().value_or(ValueType::Null)) {
    case ValueType::Text: length = key.fixedWidth().value_or(0); break;
    case ValueType::Number: type = cdx::KeyType::Numeric; break;
    case ValueType::Date: type = cdx::KeyType::Date; break;
    case ValueType::DateTime: type = cdx::KeyType::DateTime; break;
    case ValueType::Logical: type = cdx::KeyType::Logical; break;
    default: break;
  }
  if (type != cdx::KeyType::Character) length = cdx::fixedKeyLength(type);
  if (length < 1 || length > 240) {
    say(problem, "the key " + std::string(keyExpr) + " has no fixed length an index can hold");
    return false;
  }
  cdx::KeyList keys(length);
  if (!collectKeys(table, key, type, length, &keys, problem)) return false;

  const std::string path = structuralIndexPath(table.path());
  const bool exists = tables::posixFileSystem().exists(path);
  std::unique_ptr<cdx::Index> index = openIndex(path, !exists, problem);
  if (!index) return false;
  cdx::Status st;
  if (int n = index->findTag(name); n > 0) {
    st = index->setKeyType(n, type);
    if (st == cdx::Status::Ok) st = index->rebuildTag(n, keys);
  } else {
    cdx::TagDefinition spec;
    spec.name = std::string(name);
    spec.keyExpr = std::string(keyExpr);
    spec.type = type;
    spec.keyLength = length;
    int number = 0;
    st = index->createTag(spec, keys, &number);
  }
  if (st == cdx::Status::Ok) st = index->sync();
  if (st != cdx::Status::Ok) {
    say(problem, "cannot write the tag " + std::string(name) + " into " + path + ": " + cdx::statusName(st));
    return false;
  }
  index.reset();
  return setIndexFlag(table.path(), true, problem);
}

bool dropTag(tables::Table& table, std::string_view name, std::string* problem) {
  const std::string path = structuralIndexPath(table.path());
  FileSystem& fs = tables::posixFileSystem();
  if (!fs.exists(path)) return true;
  std::unique_ptr<cdx::Index> index = openIndex(path, false, problem);
  if (!index) return false;
  if (int n = index->findTag(name); n > 0) {
    cdx::Status st = index->dropTag(n);
    if (st == cdx::Status::Ok) st = index->sync();
    if (st != cdx::Status::Ok) {
      say(problem, "cannot drop the tag " + std::string(name) + " from " + path + ": " + cdx::statusName(st));
      return false;
    }
  }
  const bool empty = index->tagCount() == 0;
  index.reset();
  if (!empty) return true;
  // The flag goes first: a stop between the two leaves an unmarked table
  // beside an empty index, which nothing reads.
  if (!setIndexFlag(table.path(), false, problem)) return false;
  if (fs.remove(path) != IoStatus::Ok) {
    say(problem, "cannot remove the empty index " + path);
    return false;
  }
  return true;
}

}  // namespace

std::string structuralIndexPath(const std::string& tablePath) {
  FileSystem& fs = tables::posixFileSystem();
  const size_t slash = tablePath.find_last_of('/');
  const size_t dot = tablePath.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? tablePath.substr(0, dot) : tablePath;
  const bool lower = hasExt && dot + 1 < tablePath.size() && tablePath[dot + 1] >= 'a' && tablePath[dot + 1] <= 'z';
  return fs.resolve(stem + (lower ? ".cdx" : ".CDX"));
}

bool structuralTag(TagOp op, tables::Table& table, std::string_view name, std::string_view keyExpr,
                   std::string* problem) {
  if (table.access() != tables::Access::Exclusive || table.isCursor()) {
    say(problem, "the table " + table.path() + " is not open exclusively");
    return false;
  }
  return op == TagOp::Create ? createTag(table, name, keyExpr, problem) : dropTag(table, name, problem);
}

std::vector<StoredTag> structuralTags(const std::string& tablePath) {
  std::vector<StoredTag> out;
  const std::string path = structuralIndexPath(tablePath);
  if (!tables::posixFileSystem().exists(path)) return out;
  cdx::Status st = cdx::Status::Ok;
  std::unique_ptr<cdx::PageFile> file = cdx::openDiskFile(path, false, false, &st);
  std::unique_ptr<cdx::Index> index;
  if (!file || cdx::Index::open(std::move(file), true, &index) != cdx::Status::Ok) return out;
  for (int n = 1; n <= index->tagCount(); ++n)
    if (const cdx::TagInfo* t = index->tag(n)) out.push_back({t->name, t->keyExpr});
  return out;
}

}  // namespace till::framework
