#pragma once
// Building and dropping the tags of a table's structural index (the .CDX of
// the table's own name beside it), for the structure tools.
//
// The table engine builds the tags (every row, deleted ones included) and
// sets the table's structural-index flag with the first tag (clearing it,
// and removing the file, with the last); this layer names tags by name, as
// the structure tools do, and says in words why a step failed.
//
// The table must be open exclusively, which keeps every other open away
// while its files change.
// A failed step reports why in *problem and leaves the index as it was,
// apart from a write that failed half-way, after which the next create of
// that tag rebuilds it. Nothing here throws.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tables/index_maint.h"

#include "platform/tables/table.h"

namespace till::framework {

enum class TagOp { Create, Drop };

// Create: builds the tag `name` with key `keyExpr` in the structural index
// of `table` (created when missing); a tag of that name already there is
// filled anew, keeping its number. A new tag goes after the tags already
// present, so tags created in order get numbers 1, 2, 3 ...
// Drop: removes the tag when present (true when it was absent already).
// False, with *problem (when given) saying why, when the key expression does
// not compile or gives no key of fixed length, when a row gives no key, or
// when a file cannot be read or written.
bool structuralTag(TagOp op, tables::Table& table, std::string_view name, std::string_view keyExpr,
                   std::string* problem = nullptr);

// The tags (name upper case, key expression as stored) in the structural
// index of the table file at `tablePath`, in number order; empty when there
// is no index file or it cannot be read.
struct StoredTag {
  std::string name;
  std::string key;
};
std::vector<StoredTag> structuralTags(const std::string& tablePath);

// The path of the structural index of the table file at `tablePath` (an
// existing file of any letter case is found; otherwise ".CDX" or ".cdx"
// after the case of the table's extension).
std::string structuralIndexPath(const std::string& tablePath);

// The tags, in number order, that a table of the program's own database
// (the container named ZORU, any folder) is rebuilt with after a repair:
// the database's tag list for `tableName`. nullopt for a table of another
// database or one the program does not define. The start-up hands this to
// the repair (setRepairTagSource).
std::optional<std::vector<tables::NewTag>> ownRepairTags(const std::string& database, const std::string& tableName);

}  // namespace till::framework
