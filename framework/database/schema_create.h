#pragma once
// The three routines through which the structure tools read the database
// definition (framework/database/schema.h): the table list, one table's layout, and
// the walk over the tag list that hands each tag to the tools' per-tag step.
//
// They only read constant data: they never fail, never throw and touch no
// file; what a pass does with a tag is the per-tag step's business.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/database/schema.h"
#include "platform/tables/dbf_format.h"

namespace till::framework {

// Replaces *names with the table names in creation order and returns how
// many there are (21).
int def_bazy(std::vector<std::string>* names);

// Replaces *layout with the fields of `table` (any letter case) in stored
// order and returns their count; for a name outside the table list *layout
// becomes empty and the result is 0, which the tools treat as a table
// without a definition. A layout never exceeds schema::kMaxLayoutFields.
int def_baza(std::string_view table, std::vector<tables::FieldSpec>* layout);

// What a pass over the tag list does: drop the listed tags or create them.
enum class TagPass : char { Drop = 'E', Create = 'C' };

// The per-tag step: called with the pass, the folder the pass works in
// ("" for the data folder) and one entry of the tag list.
using TagStep = std::function<void(TagPass pass, const std::string& folder, const schema::TagDef& tag)>;

// Hands every entry of the tag list to `step`, in creation order, and
// returns how many were handed. An empty step is not called (0 returned).
// The walk does not stop early: a step that cannot handle its tag deals
// with that itself and the next entry follows.
int inde_dbf_bis(TagPass pass, const std::string& folder, const TagStep& step);

}  // namespace till::framework
