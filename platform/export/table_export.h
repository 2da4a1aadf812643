#pragma once
// The spreadsheet export of an open table or cursor: every visible row from
// its first one, in the order and under the filter in force, one column per
// field in field order (memo fields included as text). Character fields lose
// the trailing blanks that fill them to their width.
//
// The export walks the table with its own record pointer: afterwards the
// pointer is at end-of-file, as after any copy of the whole table. A read
// error has gone to the engine's error handler and refuses the export.

#include <QString>

#include "platform/base/paths.h"
#include "platform/export/xls_writer.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"

namespace till::xls {

// The rows of `table` (not owned; it must stay open while the source is read).
class TableRowSource final : public RowSource {
 public:
  explicit TableRowSource(tables::Table& table) : table_(table) {}
  std::vector<Column> columns() const override;
  Fetch next(std::vector<Value>& row) override;
  std::string failure() const override { return failure_; }

 private:
  tables::Table& table_;
  bool started_ = false;
  std::string failure_;
};

// Exports `table` to `path` as exportWorkbook does.
ExportResult exportTable(tables::Table& table, const QString& path, const PathMap& map = PathMap::current());

// Exports the table of work area `area` of `areas`; an empty area is refused
// with a message and writes nothing.
ExportResult exportArea(const tables::WorkAreas& areas, int area, const QString& path,
                        const PathMap& map = PathMap::current());

}  // namespace till::xls
