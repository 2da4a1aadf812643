#pragma once
// Copying rows between tables, cursors and text files: copy structure,
// create from a structure list, copy to (a table, fixed-width text,
// tab-separated text), append from (a table by field name, fixed-width
// text, tab-separated text), and the filtered copy into a cursor.
//
// Every routine reads the source's visible rows from the top in physical
// order (filter and deleted switch apply) and leaves the source's record
// pointer at end-of-file. Values pass by field name; a field of another
// type or width is converted as the dialect converts on append (texts cut to
// the target width, numbers refused when too wide: such a row fails the
// copy with 39). Fields of types the program does not use (I Y B G V Q W ...)
// pass byte for byte when both sides have the same type and width.
// A routine that fails has reported its error; a target table it was
// creating is removed, rows it appended to an existing table stay.
//
// Text files are Windows-1250, one row per line ending in CR LF.
// Fixed-width: each field in its stored text form at its full width (D as
// yyyymmdd, L as T/F, N right-aligned), memos left out. Tab-separated: the
// same values trimmed, text fields in double quotes unless quoteText is off.

#include <memory>
#include <string>
#include <vector>

#include "platform/tables/errors.h"
#include "platform/tables/table.h"

namespace till::tables {

struct CopySpec {
  std::vector<std::string> fields;  // subset by name; empty: all fields
  Condition cond;                   // empty: every visible row
  // The condition as expression text (used when cond is empty), compiled
  // once against the source table before anything is written; parent gives
  // the program's variables and functions. A text that does not compile
  // fails the routine with 10, 12 or 9 and nothing is created.
  std::string forText;
  const ExprScope* parent = nullptr;
  FileSystem* fs = nullptr;         // for files written or read
};

// A new empty table with the source's layout (or the subset).
Status copyStructure(Table& src, const std::string& path, const CopySpec& spec = {});

// A structure list as the structure tools keep it: a table with the fields
// FIELD_NAME C 10, FIELD_TYPE C 1, FIELD_LEN N 3, FIELD_DEC N 3.
std::vector<FieldSpec> structureListFields();
// Writes one row per field of `fields` into the structure-list table t.
Status writeStructureList(Table& t, const std::vector<FieldSpec>& fields);
// Reads a structure list (visible rows from the top).
Status readStructureList(Table& t, std::vector<FieldSpec>* out);
// Creates an empty table from a structure list.
Status createFromStructureList(Table& list, const std::string& path, const CreateOptions& opt = {});

Status copyToTable(Table& src, const std::string& path, const CopySpec& spec = {},
                   uint8_t codePageMark = kMark1250);
Status copyToSdf(Table& src, const std::string& path, const CopySpec& spec = {});
Status copyToTab(Table& src, const std::string& path, const CopySpec& spec = {},
                 bool quoteText = true);

// Appends into dst the source's rows; spec.cond applies to the source rows,
// spec.fields limits the target fields filled.
Status appendFromTable(Table& dst, const std::string& path, const CopySpec& spec = {});
Status appendFromTable(Table& dst, Table& src, const CopySpec& spec = {});
// Fixed-width lines cut by the target's field widths (memos skipped).
Status appendFromSdf(Table& dst, const std::string& path, const CopySpec& spec = {});
// Tab-separated lines; a value may be enclosed in double quotes (a doubled
// quote inside stands for one).
Status appendFromTab(Table& dst, const std::string& path, const CopySpec& spec = {});

// A new cursor holding the source's visible rows meeting spec.cond, with the
// layout of spec.fields (all fields when empty).
Status selectIntoCursor(Table& src, const CopySpec& spec, std::unique_ptr<Table>* out);

}  // namespace till::tables
