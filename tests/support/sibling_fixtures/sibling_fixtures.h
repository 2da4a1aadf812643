#pragma once
// Stand-ins of the sibling programs' databases for tests: real database
// containers (.DBC with .DCT and .DCX) in a folder, their tables attached as
// DBF files with FPT memos and CDX tags, all written through the program's
// table engine.
//
// Each database carries the tables, fields and tags the program reads and
// writes in it (siblings/contract.h) plus plausible further fields. The
// registers (odbiorcy, dostawcy, odb_cent; prac) take the layouts and tags
// of the program's own copies (framework/database/schema.h) with ZGODA_3
// added; the vehicle-sales system's own customers and suppliers, the
// contact table and the documents have layouts of their own. Tag keys use
// built-in functions and strzero only, so the engine keeps every table
// writable once registerKeyFunctions() has run (create() makes that call).
// The vehicle table pojazdy carries fields of types the program never
// touches (I, Y, L and a memo), and its tag names sort in another order
// than their numbers.
//
// Usage:
//   fixtures::SiblingDb whx;
//   ASSERT_TRUE(fixtures::SiblingDb::create(root / "whx", fixtures::Db::Whx, {}, &whx)) << whx.error();
//   ASSERT_TRUE(whx.add("faktury", {{"NUM_EWID", N(1)}, {"DATA", D(2023, 3, 1)}, {"WARTOSC", M("123.00")}}))
//       << whx.error();
//   ASSERT_TRUE(whx.bulk("faktury", 100000, [](int64_t i) { return fixtures::Row{{"NUM_EWID", N(i + 1)}}; }));
//   ASSERT_TRUE(fixtures::createOwnDatabase(dataFolder));  // ZORU by the structure verification
//   Then point the spth_ settings at the folders (program form, e.g. the
//   native path with a trailing "/") and open them as the program does.
//
// Failure: every routine answers false and leaves a message in error() that
// names the table and the field or step. A row naming a field its table
// lacks, or a value too wide or of the wrong type for its field, is refused
// before anything is written; a write that fails later puts the table's
// files back as they were, so nothing is ever half written. Nothing throws.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/value.h"
#include "platform/tables/dbf_format.h"
#include "siblings/contract.h"

namespace till::fixtures {

namespace fs = std::filesystem;
using siblings::Db;

// One row: field name (any case) and value; fields not named stay blank.
// Texts are Windows-1250 bytes, as the program holds them.
using Row = std::vector<std::pair<std::string, Value>>;

struct Options {
  // WHX and PNX: whether the central register (odbiorcy, dostawcy) lives in
  // this database, and with it odb_cent and kontakty.
  bool withRegister = true;
  bool odbCent = true;
  bool kontakty = true;
  // Code page of every table: 'W' Windows-1250, 'L' IBM 852.
  char codePage = 'W';
};

// The layout and tags of one table of a stand-in database.
struct TagSpec {
  std::string name, key;
};
struct TableSpec {
  std::string name;  // the file name without ".dbf", as the contract names it
  std::vector<tables::FieldSpec> fields;
  std::vector<TagSpec> tags;  // in number order: tag n is tags[n - 1]
};
// The tables a database of that kind gets with those options.
std::vector<TableSpec> tablesOf(Db db, const Options& options = {});

class SiblingDb {
 public:
  SiblingDb() = default;

  // Creates `folder` when missing and in it the container of `db` (code +
  // ".DBC") with every table of tablesOf(db, options), empty, each with its
  // tags, attached to the container. Files of an earlier container there
  // are overwritten. False, with error() set, on the first step that fails.
  static bool create(const fs::path& folder, Db db, const Options& options, SiblingDb* out);

  // Appends rows to a table of this database (shared open, tags kept by
  // each write, as a workstation would).
  bool add(std::string_view table, const Row& row);
  bool add(std::string_view table, const std::vector<Row>& rows);
  // Bulk mode for large tables: the table opened exclusively, its tags set
  // aside, `count` rows appended (row(i) for i = 0 .. count-1), then every
  // tag built anew under its number and name.
  bool bulk(std::string_view table, int64_t count, const std::function<Row(int64_t)>& row);

  Db db() const { return db_; }
  const fs::path& folder() const { return folder_; }
  fs::path container() const;
  // The native path of a table's DBF file.
  fs::path tablePath(std::string_view table) const;
  // The folder as the spth_ settings hold it: native, with a trailing "/".
  std::string setting() const;
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string message);
  const TableSpec* layoutOf(std::string_view table);

  fs::path folder_;
  Db db_ = Db::Whx;
  Options options_;
  std::vector<TableSpec> specs_;
  std::string error_;
};

// Appends rows to any table file, the program's own tables included, with
// the checks and the all-or-nothing rule of SiblingDb::add; the table's tags
// are kept by each write. False with *error set otherwise.
bool addRowsTo(const fs::path& dbf, const std::vector<Row>& rows, std::string* error);
// The file of `table` in `folder` whatever the letter case of its name
// (folder / table + ".DBF" when there is none).
fs::path tableIn(const fs::path& folder, std::string_view table);

// The program's own database ZORU in `dataFolder`, made by the structure
// verification (no identifier asked, the program not ended). The caller has
// the path mapping, the Ui service and the error handler in place. False
// when the verification failed or left no container.
bool createOwnDatabase(const fs::path& dataFolder);

// Points the settings of the spth_ family at the folders given (the others
// stay): spth_whx, spth_wkx, spth_vhx, spth_ivx, spth_odb and spth_prc (PNX),
// spth_ldx (the ledger's base folder); spth_typ_odb and spth_typ_prc as given.
struct Folders {
  fs::path whx, wkx, vhx, ivx, pnx, ldx;
};
void pointSettingsAt(const Folders& folders, std::string_view registerHome = "WHX",
                     std::string_view employeeHome = "VHX");

// ---- values --------------------------------------------------------------
Value N(int64_t v);
Value M(const char* amount);  // a decimal from its text
Value C(std::string_view utf8);  // a text given in UTF-8, stored as Windows-1250
Value D(int y, int m, int d);
Value T(int y, int m, int d, int hh, int mm, int ss);

// ---- ready scenes ----------------------------------------------------------
// Each writes invented firms, people and numbers; the rows named in the
// comment are there afterwards, in addition to what the tables held.

// WHX invoice 1/23 of customer 120 (warehouse 1, registry 501, 2023-03-01,
// value 1230.00, 200.00 deducted advances, 300.00 paid by the sibling, 100.00
// paid at the desk) with two payment rows in wplaty (2023-03-02 cash 60.00,
// 2023-03-05 transfer 40.00) and a purchase document 7 of supplier 210; the
// customer and supplier cards in the register (when `reg` is given); two
// matching journal rows of OPER_KAS in the program's own database of
// `dataFolder` (open in no work area) when that folder is not empty.
bool sceneInvoiceWithPayments(SiblingDb& whx, SiblingDb* reg, const fs::path& dataFolder);
// Advance rows in every status: WHX wplaty rows "BLK", "NEW", "OLD", "ZWR";
// VHX wplaty rows "NEW", "OLD", "BLK", "ZWR", "CSJ" (one without a vehicle,
// pozycja 999999).
bool sceneAdvances(SiblingDb& whx, SiblingDb& vhx);
// Five vehicles in pojazdy (statuses "MAG", "ZAM", "SPR", "DPZ", "mag"),
// with chassis, engine, registration and commission numbers.
bool sceneVehicles(SiblingDb& vhx);
// A chart of accounts (KONTA with ADR_KNT) and categories (kategor) of both
// types, one pattern with "?".
bool sceneLedger(SiblingDb& ldx);

}  // namespace till::fixtures
