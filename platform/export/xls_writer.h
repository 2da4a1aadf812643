#pragma once
// The spreadsheet export: an Excel 5 workbook (BIFF5 records in the stream
// "Book" of a compound file) with one sheet. The first row holds the field
// names, then one row per record in the order the source gives them.
//
// Cells, by the type of each value:
// - text: a text cell in Windows-1250 (the workbook carries code page 1250);
//   an empty text is an empty cell;
// - number: a number cell (the exact decimal becomes the nearest double
//   here, the format's only number type);
// - date: a number cell with the format "yyyy.mm.dd"; a date-time likewise
//   with "yyyy.mm.dd hh:mm:ss"; the empty date is an empty cell; a date
//   before 1900-03-01, which spreadsheet programs do not read alike (their
//   calendar counts a 1900-02-29), is written as its text year.month.day;
// - logical: the text "T" or "F";
// - null: an empty cell.
//
// The format's limits are kept, never overrun: a sheet holds at most 16,384
// rows (the field names included) and 256 columns, a text cell at most 255
// characters. An export with more rows or columns is refused and writes
// nothing; a longer text is cut to 255 characters and every such cell is
// reported in the result, so that the caller can tell the user.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/value.h"

namespace till::xls {

constexpr int kMaxRows = 16384;  // rows of a sheet, the field names' row included
constexpr int kMaxColumns = 256;
constexpr int kMaxText = 255;    // characters of a text cell

enum class ColumnType { Text, Number, Date, DateTime, Logical };

struct Column {
  std::string name;  // Windows-1250
  ColumnType type = ColumnType::Text;
};

// What an export reads: the columns once, then the rows in order. Every row
// has one value per column; a value of another type than its column's is
// written by its own type.
class RowSource {
 public:
  enum class Fetch { Row, End, Failed };
  virtual ~RowSource() = default;
  virtual std::vector<Column> columns() const = 0;
  // The next row into `row` (resized to the column count); End after the
  // last; Failed when it cannot be read (failure() says why).
  virtual Fetch next(std::vector<Value>& row) = 0;
  // Windows-1250 text of the last failure.
  virtual std::string failure() const { return {}; }
};

// A text cell cut to the limit.
struct CutText {
  int row = 0;            // 1-based record number in the export (the field names' row not counted)
  std::string column;     // field name, Windows-1250
  int length = 0;         // the text's full length
};

// ok: the file was written (message then lists the texts cut, if any);
// otherwise nothing was written and message says why.
struct ExportResult {
  bool ok = false;
  std::string message;       // Windows-1250: why it was refused, or what was cut
  QString file;              // the native path written
  int records = 0;           // data rows written (or, when refused for rows, read)
  std::vector<CutText> cut;  // texts cut to 255 characters
};

// The workbook's bytes for the rows of `source`, the sheet named
// `sheetName` (Windows-1250; characters a sheet name cannot hold become
// "_", at most 31 kept; empty: "Arkusz1"). On refusal (too many rows or
// columns, a row that cannot be read) `result` says why and nullopt comes
// back. The source is read to its end either way (to count the rows that
// would not fit).
std::optional<std::string> buildWorkbook(RowSource& source, const std::string& sheetName, ExportResult* result);

// `path` (the program's form: a Windows path or a native one) with ".xls"
// appended when its file name has no extension.
QString withXlsExtension(const QString& path);

// Exports `source` to the file `path` (the program's form, resolved through
// `map` for writing, ".xls" appended when it has no extension). The sheet is
// named after the file. A file of the same name is replaced: the workbook is
// written beside it and renamed over it only when complete, so a refused or
// failed export leaves the old file as it was.
ExportResult exportWorkbook(RowSource& source, const QString& path, const PathMap& map = PathMap::current());

}  // namespace till::xls
