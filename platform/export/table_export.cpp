#include "platform/export/table_export.h"

#include "platform/base/cp1250.h"
#include "platform/tables/errors.h"

namespace till::xls {
namespace {

ColumnType typeOf(char fieldType) {
  switch (fieldType) {
    case 'N': case 'F': case 'I': case 'Y': case 'B':
      return ColumnType::Number;
    case 'D':
      return ColumnType::Date;
    case 'T':
      return ColumnType::DateTime;
    case 'L':
      return ColumnType::Logical;
    default:
      return ColumnType::Text;
  }
}

}  // namespace

std::vector<Column> TableRowSource::columns() const {
  std::vector<Column> cols;
  for (int i = 0; i < table_.fieldCount(); ++i) cols.push_back({table_.field(i).name, typeOf(table_.field(i).type)});
  return cols;
}

RowSource::Fetch TableRowSource::next(std::vector<Value>& row) {
  const tables::Status moved = started_ ? table_.skip(1) : table_.goTop();
  started_ = true;
  if (!moved) {
    failure_ = tables::errorMessage(moved.code(), table_.path());
    return Fetch::Failed;
  }
  if (table_.eof()) return Fetch::End;
  std::vector<Value> values = table_.scatter(true);
  row.assign(values.size(), Value());
  for (size_t i = 0; i < values.size(); ++i) {
    Value& v = values[i];
    const char type = table_.field(static_cast<int>(i)).type;
    if (type == 'C' && v.type() == ValueType::Text) {
      std::string t = v.asText();
      t.erase(t.find_last_not_of(' ') + 1);
      v = Value::text(std::move(t));
    }
    row[i] = std::move(v);
  }
  return Fetch::Row;
}

ExportResult exportTable(tables::Table& table, const QString& path, const PathMap& map) {
  TableRowSource source(table);
  return exportWorkbook(source, path, map);
}

ExportResult exportArea(const tables::WorkAreas& areas, int area, const QString& path, const PathMap& map) {
  tables::Table* t = areas.table(area);
  if (!t) {
    ExportResult r;
    r.message = cp1250::fromUtf8("Brak otwartej tabeli do eksportu");
    return r;
  }
  return exportTable(*t, path, map);
}

}  // namespace till::xls
