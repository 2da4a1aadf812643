#pragma once
// The definition of the program's own database ZORU, as data: the tables in
// creation order, each table's layout field by field, the index tags with
// their binding numbers, names and key expressions in creation order, the
// field renames a conversion carries over, and the fixed aliases and work
// areas under which the program opens the tables.
//
// This is the one place that defines the database. The structure tools read
// it to create and convert tables and to build tags; code that builds a
// cursor with a table's layout takes the layout from here. Nothing else
// creates or changes a table's structure.
//
// Everything here is constant data built into the program; the lookups
// never fail (an unknown name gives nullptr or an empty list) and never
// throw. Names are compared without regard to letter case; table and field
// names are stored upper case, tag names and key expressions as the tag
// list writes them (lower case).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tables/dbf_format.h"

namespace till::schema {

// The container: "ZORU.DBC" with its memo "ZORU.DCT" and index "ZORU.DCX",
// in the data folder. All three must exist, else the container is missing.
inline constexpr std::string_view kDatabase = "ZORU";
inline constexpr std::string_view kContainerFiles[] = {"ZORU.DBC", "ZORU.DCX", "ZORU.DCT"};

// The most fields a layout list holds.
inline constexpr int kMaxLayoutFields = 200;

// One field: name (upper case, at most 10 characters), type (C N D T M),
// width (8 for D and T, 0 for M) and decimals (N only).
struct FieldDef {
  std::string_view name;
  char type;
  int width;
  int decimals;
};

// One index tag: the table it belongs to, its number in that table (the
// number code selects it by), its name (unique across the database) and its
// key expression. Every tag is ascending, over all rows, keys not unique.
struct TagDef {
  std::string_view table;
  int number;
  std::string_view name;
  std::string_view key;
};

struct TableDef {
  std::string_view name;            // upper case, the bare file name
  std::span<const FieldDef> fields;  // the layout in stored order
};

// The 21 tables in creation order; every pass of the structure tools walks
// them in this order.
std::span<const TableDef> tables();

// The table of that name (any case), nullptr for a name outside the list.
const TableDef* table(std::string_view name);

// The layout of a table as the engine takes it for creating a table or a
// cursor; empty for a name outside the list.
std::vector<tables::FieldSpec> fieldSpecs(std::string_view table);
std::vector<tables::FieldSpec> fieldSpecs(const TableDef& table);

// Every tag in creation order (the order the structure tools build them).
// Within each table the tags come in ascending number, so a table whose
// tags are all built anew in this order gives each tag its listed number.
std::span<const TagDef> tagList();

// The tags of one table in number order (empty when it has none or the name
// is unknown); tag(table, n) is the n-th of them, nullptr when none.
std::vector<TagDef> tagsOf(std::string_view table);
const TagDef* tag(std::string_view table, int number);
// The tag of that name (any case) anywhere in the database, nullptr when
// none.
const TagDef* tagNamed(std::string_view name);

// A field that an older layout stored under another name: a conversion
// carries the stored field `from` into the layout's field `to`.
struct FieldRename {
  std::string_view from;
  std::string_view to;
};
std::span<const FieldRename> fieldRenames();

// Where a conversion puts each stored field of a table: for each name of
// `storedNames` (the old table's fields in stored order) the layout field
// of `table` that receives its values, upper case: the field of the same
// name when the layout has it, else the rename target when the layout has
// that and no stored field already bears that name, else "" (the stored
// field is dropped). No layout field is named twice.
std::vector<std::string> targetFields(const TableDef& table, const std::vector<std::string>& storedNames);

// The work areas and aliases the program opens its tables under.
struct AliasDef {
  int area;
  std::string_view alias;
  std::string_view table;
};

// The cash module's tables, in the order it opens them (area 15 stays
// free). The first failure ends the opening.
std::span<const AliasDef> cashModuleAliases();

// The user table, opened under its own name.
const AliasDef& kodyAlias();

// The registers opened when no sibling program's registers can be found.
// `ODB_CENT` is opened only when its table file exists.
std::span<const AliasDef> fallbackRegisterAliases();

// The work areas and aliases of the structure tools.
namespace tools {
inline constexpr int kPackArea = 1;     // each table in turn, alias TMP
inline constexpr int kOldArea = 198;    // the table being checked, alias PLK_OLD
inline constexpr int kWorkArea = 199;   // TMP_S and AKUKU, and each table for its tags, alias PLL_TMP
inline constexpr std::string_view kPackAlias = "TMP";
inline constexpr std::string_view kOldAlias = "PLK_OLD";
inline constexpr std::string_view kTagAlias = "PLL_TMP";
inline constexpr std::string_view kLayoutTable = "TMP_S";
inline constexpr std::string_view kNewTable = "AKUKU";
inline constexpr std::string_view kPackCopy = "tmp_file";
}  // namespace tools

}  // namespace till::schema
