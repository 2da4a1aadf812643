// Tags of a table's structural index by name, over the engine's own tag
// operations.
#include "framework/database/tag_build.h"

#include <cctype>
#include <filesystem>
#include <memory>

#include "framework/database/schema.h"
#include "platform/tables/cdx_file.h"
#include "platform/tables/cdx_index.h"
#include "platform/tables/errors.h"
#include "platform/tables/fs.h"
#include "platform/tables/index_maint.h"

namespace till::framework {

namespace {

void say(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

// Compares byte by byte without regard to case. The cast to unsigned char is needed because
// std::toupper is undefined for negative values, which bytes above 127 would give where char is
// signed.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string failure(const char* what, std::string_view name, const tables::Table& table, const tables::Status& st) {
  return std::string(what) + " " + std::string(name) + " (" + table.path() + "): " +
         tables::errorMessage(st.code(), table.path()) + " [" + std::to_string(st.number()) + "]";
}

}  // namespace

// The folder and extension of `database` don't count, only the stem: "/data/zoru.dbc" gives
// "zoru", which matches in any letter case. A defined table without listed tags yields an empty
// vector, which is distinct from nullopt.
std::optional<std::vector<tables::NewTag>> ownRepairTags(const std::string& database, const std::string& tableName) {
  const std::string stem = std::filesystem::path(database).stem().string();
  if (!sameName(stem, schema::kDatabase) || !schema::table(tableName)) return std::nullopt;
  std::vector<tables::NewTag> out;
  for (const schema::TagDef& t : schema::tagsOf(tableName))
    out.push_back({.name = std::string(t.name), .key = std::string(t.key), .forExpr = {}});
  return out;
}

std::string structuralIndexPath(const std::string& tablePath) { return tables::structuralIndexPath(tablePath); }

bool structuralTag(TagOp op, tables::Table& table, std::string_view name, std::string_view keyExpr,
                   std::string* problem) {
  // Checked before the operation is looked at, so dropping an absent tag also fails on a shared
  // table or a cursor.
  if (table.access() != tables::Access::Exclusive || table.isCursor()) {
    say(problem, "the table " + table.path() + " is not open exclusively");
    return false;
  }
  if (op == TagOp::Create) {
    tables::NewTag tag;
    tag.name = std::string(name);
    tag.key = std::string(keyExpr);
    if (tables::Status st = tables::createTag(table, tag); !st) {
      say(problem, failure("cannot build the tag", name, table, st));
      return false;
    }
    return true;
  }
  // The engine drops by number, so the name is looked up first. The loop returns right after the
  // drop and never goes on with numbers taken before it.
  for (const tables::TagState& t : tables::tagList(table)) {
    if (!sameName(t.name, name)) continue;
    if (tables::Status st = tables::dropTag(table, t.number); !st) {
      say(problem, failure("cannot drop the tag", name, table, st));
      return false;
    }
    return true;
  }
  return true;  // absent already
}

// Read straight from the index file: the table may be open exclusively in a
// work area already, and a listing must not raise an opening's reports.
std::vector<StoredTag> structuralTags(const std::string& tablePath) {
  std::vector<StoredTag> out;
  const std::string path = structuralIndexPath(tablePath);
  if (!tables::posixFileSystem().exists(path)) return out;
  cdx::Status st = cdx::Status::Ok;
  std::unique_ptr<cdx::PageFile> file = cdx::openDiskFile(path, false, false, &st);
  std::unique_ptr<cdx::Index> index;
  // An index that cannot be opened gives the same empty list as a missing one, so a caller cannot
  // tell the two apart. The null test comes first because open() takes over the file.
  if (!file || cdx::Index::open(std::move(file), true, &index) != cdx::Status::Ok) return out;
  // Tag numbers start at 1, so tag 1 lands in out[0] as long as no number is skipped for lack of
  // an entry.
  for (int n = 1; n <= index->tagCount(); ++n)
    if (const cdx::TagInfo* t = index->tag(n)) out.push_back({t->name, t->keyExpr});
  return out;
}

}  // namespace till::framework
