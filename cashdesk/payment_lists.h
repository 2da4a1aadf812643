#pragma once
// The payment page's document lists, one definition per system and kind:
// the table that must be open, what the grid shows (the sibling table live,
// or the advance cursor ZAL filled from the sibling's payment table by
// status), the filter set on the vehicle-sales table, the columns and the
// row colour. One routine builds whichever definition the page chose.
//
// Nothing here throws. A table that is not open leaves the grid empty; the
// copy into ZAL reads only the rows of the listed statuses (it seeks each
// status on the status tag and stops at the first row of another) and one
// register row per listed advance.

#include <QColor>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cashdesk/live_table_model.h"
#include "cashdesk/work_area_model.h"

namespace till::cashdesk {

// The grid's colours.
extern const QColor kListGrey, kListOrange, kListYellow;

struct ListDefinition {
  const char* name;    // "whx_fak"
  const char* system;  // "WHX"
  const char* kind;    // "FAK"
  const char* alias;   // the table that must be open
  bool advance;        // true: ZAL from the payment table `alias`
  // Document lists of VHX: the filter set on FAKT_VHX before binding.
  std::function<bool(const tables::RowView&)> filter;
  // Advance lists.
  int statusTag = 0;
  bool descending = false;
  std::vector<std::string> statuses;
  bool recallDeleted = false;  // deleted rows of the statuses are restored and listed
  std::vector<GridColumn> columns;
  std::function<QColor(const tables::RowView&)> colour;
};

// The definition of a system and kind, null where the page offers no list.
const ListDefinition* listDefinition(std::string_view system, std::string_view kind);

// Builds the list into `model`: the VHX filter, or ZAL refilled and put on
// its first row; then the model bound to the source around its current
// row. False (the model emptied) when the definition's table is not open.
bool buildList(const ListDefinition& def, LiveTableModel& model);

// Fills ZAL from the payment table of an advance definition (ZAL emptied
// first; its own filter stays). False when either table is not open.
bool fillAdvances(const ListDefinition& def);

}  // namespace till::cashdesk
