#pragma once
// The rows a report prints: either the current row of a table (a voucher, an
// invoice) or every row of a table or cursor from its first row, in the
// order and under the filter in force. The renderer only walks forward and
// reads fields; it copies each row it needs, so a source may reuse its row
// object between steps.
//
// TableRows adapts an open table of the table engine. Walking all rows
// leaves the table at end-of-file, as printing a whole table always has;
// printing the current row does not move it.

#include <memory>
#include <vector>

#include "platform/report/layout.h"
#include "platform/tables/expr.h"

namespace till::tables {
class Table;
}

namespace till::report {

class RowSource {
 public:
  virtual ~RowSource() = default;
  // The fields expressions may name, in field order.
  virtual std::vector<ExprField> fields() const = 0;
  // Positions on the first row to print (or at the end when there is none).
  virtual ReportStatus start() = 0;
  // True when no row is left.
  virtual bool atEnd() const = 0;
  // The row to print now; valid until next(). Called only when !atEnd().
  virtual const ExprRow& row() const = 0;
  // Moves to the following row.
  virtual ReportStatus next() = 0;
};

enum class Rows { Current, All };

// The current row of `table` (none at end-of-file), or all its visible rows
// from the first. The table must stay open while the report is rendered.
std::unique_ptr<RowSource> tableRows(tables::Table& table, Rows which);

}  // namespace till::report
