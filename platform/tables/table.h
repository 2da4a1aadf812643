#pragma once
// One open table or temporary cursor, with its record pointer, filter and
// locks: the object that a work area holds and every window using the alias
// shares.
//
// Contract shared by every routine that returns a Status: on failure the
// error has gone to the installed handler (errors.h), the step has had no
// effect on the file, and the record pointer is where it was, except where a
// routine says otherwise (a failed append leaves the table at end-of-file
// with no current row). Nothing throws.
//
// Shared use follows the dialect: replace, delete and recall take the row's
// lock unless this open holds it already, retried for autoLockWaitMs() and
// then failing with 108 and no effect; an append takes the header lock,
// re-reads the record count (from the file size when the file is longer by
// whole records), writes the row and the end-of-file byte, rewrites count and
// date and keeps the new row locked until unlock() or close. Before a locked
// row is changed it is read again from the disk, so another workstation's
// fields are never overwritten with stale ones. An explicit lockRecord()
// blocked by another workstation fails at once with 109.
//
// An exclusive open buffers appended rows and writes them on flush(), close
// or before anything reads them from the file (a process that dies before
// then loses them; a caller that needs each row in the file flushes); a
// shared open writes every change through at once, under its lock.
// flush(true) also syncs table, memo and index to disk (and, once, the
// folder of a new table).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/decimal.h"
#include "platform/base/value.h"
#include "platform/tables/dbf_format.h"
#include "platform/tables/errors.h"
#include "platform/tables/fpt_format.h"
#include "platform/tables/fs.h"

namespace till {
class ExprScope;
}

namespace till::tables {

class Table;

enum class Access { Shared, Exclusive, ReadOnly };

// Program-wide switches.
// Deleted rows hidden from navigation, counts of visible rows and copies
// (the dialect's default shows them; the program hides them at start-up).
void setDeletedHidden(bool hidden);
bool deletedHidden();
// Header validation on opening. Off (for the structure tools and the repair)
// a record count beyond the file is cut to the rows present instead of being
// reported as damage, and a memo pointing outside its memo file reads as
// empty, so that the rest of the row can be copied out; nothing is ever read
// past a buffer either way.
void setHeaderValidation(bool on);
bool headerValidation();
// How long an automatic lock (replace, delete, recall, append) keeps trying.
void setAutoLockWaitMs(int ms);
int autoLockWaitMs();

struct OpenOptions {
  Access access = Access::Shared;
  FileSystem* fs = nullptr;  // null: posixFileSystem()
};

struct CreateOptions {
  FileSystem* fs = nullptr;
  uint8_t codePageMark = kMark1250;
  bool overwrite = true;    // the program overwrites without asking
  std::string backlink;     // relative path of the owning container, "" for none
  uint8_t extraFlags = 0;   // kFlagDatabase for a container
  uint32_t memoBlockSize = kFptDefaultBlockSize;
};

// Read access to one row, for conditions, expressions and copies. Valid
// until the table moves or changes. field(i) and recno()/deleted() match
// what the expression language's row interface asks for, so an adapter is a
// one-liner. Field indexes are those of Table::fieldIndex().
class RowView {
 public:
  RowView(const Table* t, std::span<const uint8_t> rec, uint32_t recno)
      : t_(t), rec_(rec), recno_(recno) {}
  // The value of field i (memos read from the memo file; a memo that cannot
  // be read gives Null after its error went to the handler). Texts at full
  // width with trailing blanks, in Windows-1250.
  Value field(int i) const;
  int64_t recno() const { return recno_; }
  bool deleted() const { return !rec_.empty() && rec_[0] == '*'; }
  // Fast paths without a Value: an N/F/I/Y field as a Decimal (nullopt for
  // other types or null); the stored bytes of a field (not translated).
  std::optional<Decimal> number(int i) const;
  std::span<const uint8_t> rawField(int i) const;
  std::span<const uint8_t> record() const { return rec_; }
  const Table& table() const { return *t_; }

 private:
  const Table* t_;
  std::span<const uint8_t> rec_;
  uint32_t recno_;
};

using Condition = std::function<bool(const RowView&)>;

// A value for one field in replaceAll: constant, or computed from the row.
struct Assignment {
  std::string field;
  std::function<Value(const RowView&)> compute;  // used when set
  Value value;                                   // otherwise
};

enum class RowWrite { Append, Replace, Delete, Recall };

// The seam for index maintenance. When set on a table, it sees every write of
// a row: prepareWrite() before the row bytes are written (recno known, still
// under the row's lock; `before` is empty for an append), where a failure
// refuses the write with nothing written; then rowWritten() after them,
// where a failure makes the table put the row back as it was and fail the
// write; writeAbandoned() instead when the row write itself failed after a
// successful prepareWrite(). After pack and zap rebuilt() is called with the
// table reopened on its new files. Attaching one makes a table with the
// structural-index flag writable unless allowsWrites() says no.
class IndexMaintainer {
 public:
  virtual ~IndexMaintainer() = default;
  virtual Status prepareWrite(Table&, RowWrite, uint32_t /*recno*/, std::span<const uint8_t> /*before*/,
                              std::span<const uint8_t> /*after*/) {
    return Status::ok();
  }
  virtual Status rowWritten(Table& t, RowWrite kind, uint32_t recno,
                            std::span<const uint8_t> before, std::span<const uint8_t> after) = 0;
  virtual void writeAbandoned(Table&) {}
  virtual bool allowsWrites() const { return true; }
  virtual Status rebuilt(Table& t) = 0;
  // flush(true): the index file through to the disk (1105 when it fails).
  virtual Status sync() { return Status::ok(); }
};

class Table {
 public:
  // Opens a table file. Errors: 1 missing file; 1705 access refused, also
  // for an exclusive open while others have the table open and for a shared
  // open while someone holds it exclusively (as the dialect reports both);
  // 1718 a read-only file opened for writing; 2091 damaged header (path in
  // the ErrorInfo); 41 memo file missing or invalid; 1705 also when a pack
  // stopped past its commit point cannot be finished (always for ReadOnly,
  // which never renames). A table whose code-page mark is not known opens
  // for reading only, reported once (1718, the mark named), without failing.
  // The open mark is taken on the file opened and the path checked to still
  // name it afterwards (a pack elsewhere may have replaced it): opened again
  // when not. A table with the
  // structural-index flag (a container excepted) gets its index attached
  // and checked (index_maint.h): writable when every tag is reproduced,
  // otherwise it opens for reading only (writes refused with 1718) and the
  // opening has reported why (1718, 114 or 1707) without failing.
  static Status open(const std::string& path, const OpenOptions& opt, std::unique_ptr<Table>* out);

  // Creates an empty table (and its memo file when a field is a memo) and,
  // when out is given, opens it exclusively. An existing table is replaced
  // (unless opt.overwrite is off) but only when nobody has it open. Errors:
  // 1426 when a file cannot be created, 1705 when the table is open
  // elsewhere (the file is then left as it was), 9 for a field definition
  // that cannot be stored.
  static Status create(const std::string& path, const std::vector<FieldSpec>& fields,
                       const CreateOptions& opt, std::unique_ptr<Table>* out);

  // A temporary cursor: an in-memory table of any layout, opened
  // exclusively, living until it is closed.
  static Status createCursor(const std::vector<FieldSpec>& fields, std::unique_ptr<Table>* out,
                             uint8_t codePageMark = kMark1250);

  ~Table();  // close() with its errors reported
  // Writes what is buffered, releases every lock and the open mark. The
  // table is unusable afterwards. Safe to call twice.
  Status close();

  // --- facts ------------------------------------------------------------
  const std::string& path() const { return path_; }
  const DbfHeader& header() const { return hdr_; }
  Access access() const { return access_; }
  bool isCursor() const { return cursor_; }
  // Writes are refused (1718): opened ReadOnly, or a structural index is
  // present and no IndexMaintainer is attached or the attached one refuses
  // writes (a tag not reproduced, a damaged or missing index).
  bool writable() const;
  CodePage codePage() const { return cp_; }
  // User fields (the hidden _NullFlags field excluded).
  int fieldCount() const { return userFields_; }
  const FieldDesc& field(int i) const { return hdr_.fields[i]; }
  // Case-insensitive; -1 when absent.
  int fieldIndex(std::string_view name) const;
  // The fields as a definition list (for copy structure and cursors).
  std::vector<FieldSpec> structure() const;

  // --- navigation -------------------------------------------------------
  // Rows in the file, deleted ones counted; refreshed from the file in
  // shared use (another workstation may have appended).
  uint32_t recCount();
  // Current record number; recCount()+1 at end-of-file.
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  // Move over visible rows (the filter and the deleted switch apply).
  Status goTop();
  Status goBottom();
  // skip() past the end is no error: the pointer stays at end-of-file (and
  // before the first row at the first row, with bof set).
  Status skip(int64_t n = 1);
  // Physical positioning, ignoring filter and deleted switch; 5 outside
  // 1..recCount().
  Status goTo(uint32_t recno);
  // First visible row from the top meeting cond; eof when none (found()
  // false). continueLocate() goes on after the current row.
  Status locate(Condition cond);
  Status continueLocate();
  // The filter stays until clearFilter(); it does not move the pointer.
  void setFilter(Condition cond);
  void clearFilter();
  bool hasFilter() const { return static_cast<bool>(filter_); }
  // Expression-text forms of the above, compiled once against the table's
  // fields (parent: the program's variables and functions). A text that
  // does not compile is reported (10, 12 or 9, the expression and position
  // in the message) and nothing changes: the filter or the pending locate
  // stay as they were.
  Status locate(std::string_view condition, const ExprScope* parent = nullptr);
  Status setFilter(std::string_view condition, const ExprScope* parent = nullptr);

  // Index order: tag number of the structural index (or of a cursor's tags),
  // 0 = physical order; descending walks the tag against its own order.
  // The pointer does not move. 1683 (order unchanged) for no such tag.
  // goTop, goBottom, skip, locate and seek follow the order; scan, replaceAll
  // and deleteAll always go in physical order.
  Status setOrder(int tag, bool descending = false);
  int order() const { return order_; }
  bool descendingOrder() const { return descending_; }
  // Seeks in the current order (1683 in physical order). A key shorter
  // than the tag's finds the first key in walk order that begins with it.
  // Filter and deleted switch apply: the first visible row is taken. Found:
  // on that row, found() true. A miss: eof and found() false; with soft,
  // the first visible row after the sought key in walk order instead (at
  // or before it in key order for a descending walk), eof when none.
  // The raw form takes key bytes as the tag stores them; the value form
  // encodes a text (as its bytes in the table's code page, no padding), a number, a date, a
  // date-time or a logical by the tag's key type (9 for a mismatch).
  Status seekKey(std::string_view key, bool soft = false);
  Status seek(const Value& key, bool soft = false);

  // --- the current row --------------------------------------------------
  // At end-of-file every field reads as its type's blank.
  RowView row() const;
  bool deleted() const;
  Value value(int i) const;
  // The value by name; 12 (and Null) for an unknown name.
  Value value(std::string_view name) const;
  // Checked form: the handler saw any failure (12, 2091, 41).
  Status get(std::string_view name, Value* out) const;
  // The current row's values, in field order; memos only when withMemo
  // (otherwise Null in their places).
  std::vector<Value> scatter(bool withMemo = false) const;

  // --- writes -----------------------------------------------------------
  // Appends a blank row, makes it current and keeps it locked (shared use).
  // On failure: no row added, the table at end-of-file, no current row.
  Status appendBlank();
  // Appends a row holding these values (field index, value; the others
  // blank) as one step: the row, its values and every tag's entry written
  // once. Makes it current and keeps it locked (shared use), as
  // appendBlank(). A value refused (too wide 39, wrong type 9, no such
  // field 12) adds no row. A row with a memo value takes appendBlank()
  // then replaceRow(), since the memo is written first.
  Status appendRow(const std::vector<std::pair<int, Value>>& values);
  // Replaces one field of the current row; at end-of-file nothing happens
  // (the dialect's behaviour) and Ok is returned. A value too wide is
  // refused under 39 (Status::tooWide()), a value of the wrong type under 9;
  // the row is unchanged either way.
  Status replace(std::string_view name, const Value& v);
  Status replace(int field, const Value& v);
  // Several fields of the current row in one write (all or nothing).
  Status replaceRow(const std::vector<std::pair<int, Value>>& values);
  // Every visible row from the top meeting cond (all when empty); the pointer
  // ends at end-of-file. In shared use the whole table is locked first (and
  // released afterwards unless it was locked before; row locks held before
  // stay held), so a row locked elsewhere refuses the command with 108
  // before anything changed. Rows are written one at a time; a failure
  // after that (a value too wide, a disk error) stops the walk with the
  // earlier rows written, and is returned.
  Status replaceAll(const std::vector<Assignment>& set, const Condition& cond = {});
  Status replaceAll(const std::vector<Assignment>& set, std::string_view condition,
                    const ExprScope* parent = nullptr);
  // For copies between tables of one layout: stores the bytes of a field as
  // they are (the caller guarantees the same type, width and code page; no
  // translation, null flags untouched). Locks and refusals as replace().
  Status replaceRaw(int field, std::span<const uint8_t> bytes);
  // Stores bytes as the memo of a memo field of the current row with the
  // given block type, untranslated (copies of G memos keep their type this
  // way). Locks and refusals as replace().
  Status replaceMemo(int field, const std::string& bytes, uint32_t blockType);
  // Delete mark and recall of the current row (no effect at end-of-file).
  Status deleteRow();
  Status recall();
  // Delete mark on every visible row meeting cond, locked as replaceAll.
  Status deleteAll(const Condition& cond);
  // Writes values (as scatter gave them) into the current row; Null entries
  // and memos without withMemo are skipped.
  Status gather(const std::vector<Value>& values, bool withMemo = false);

  // --- locks ------------------------------------------------------------
  // The current row (or recno); 109 at once when another open holds it.
  Status lockRecord();
  Status lockRecord(uint32_t recno);
  // The whole table; 109 at once when blocked.
  Status lockFile();
  bool isLocked(uint32_t recno) const { return locks_.count(recno) != 0; }
  bool fileLocked() const { return fileLocked_; }
  // Releases every lock this open holds.
  void unlock();
  void unlockRecord(uint32_t recno);

  // Writes buffered rows; toDisk also syncs table and memo (fsync).
  Status flush(bool toDisk = true);

  // --- maintenance (exclusive use; 110 otherwise) ----------------------
  // Writes the new table (and a compacted memo file, and a new index built
  // from the kept rows) beside the old files and renames them over the old
  // ones only when all are complete and synced; a stop at any moment leaves
  // either the old or the new table whole with its memos and tags (an
  // opening for writing finishes a pack that had reached its commit point).
  // A key that cannot be computed for a kept row fails the pack (9) with
  // nothing changed.
  Status pack();
  Status zap();

  // --- bulk reading -----------------------------------------------------
  // Visits the visible rows meeting cond from the top in physical order,
  // reading many rows per system call; fn returns false to stop. The record
  // pointer is left on the last row visited (eof when all were visited).
  Status scan(const Condition& cond, const std::function<bool(const RowView&)>& fn);

  // Every row in physical order, deleted ones included and the filter
  // ignored, many rows per system call; fn returns false to stop. The
  // record pointer does not move.
  Status scanRaw(const std::function<bool(const RowView&)>& fn);

  // The file system the table lives on.
  FileSystem& fileSystem() const;

  // Row recno as the file holds it, for checks that must not mistake a
  // write under way for a disagreement: in shared use it is read under the
  // row's lock, taken without waiting and released at once (a lock this
  // open holds is used as it is). Busy when another open holds that lock,
  // Failed when the row is outside the table or cannot be read. Nothing is
  // reported and the record pointer does not move.
  enum class Peek { Ok, Busy, Failed };
  Peek peekRow(uint32_t recno, std::vector<uint8_t>* out);

  // --- index seam -------------------------------------------------------
  void setIndexMaintainer(std::shared_ptr<IndexMaintainer> m);
  IndexMaintainer* indexMaintainer() const { return index_.get(); }

  // --- memo access (used by RowView) -----------------------------------
  // The memo of field i in record bytes rec; false after reporting 2091/41.
  bool readMemo(int i, std::span<const uint8_t> rec, std::string* out) const;
  // The same, as stored (untranslated) and with its block type.
  bool readMemoBlock(int i, std::span<const uint8_t> rec, std::string* out, uint32_t* blockType) const;

  // The blank value of field i.
  Value blankValue(int i) const;

  // Writes the table-flags byte of the header (the structural-index flag);
  // exclusive use or a cursor.
  Status setTableFlags(uint8_t flags);

  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  struct Impl;

 private:
  // go top and go bottom: the first or the last visible row in the order in force.
  Status goEnd(bool bottom);
  // appendBlank() and appendRow(): fill (when given) puts the values into
  // the blank row before anything is written.
  Status appendWith(const std::function<Err(std::span<uint8_t>)>* fill);
  // pack() and zap(): the rebuild under one step.
  Status rebuildStep(const char* where, bool keepRows);
  // Runs change on every visible row meeting cond, in physical order, under
  // a lock of the whole table (shared use); stops at the first failure.
  Status eachRow(const char* where, const Condition& cond, const std::function<Status()>& change);
  Table();
  friend struct Impl;

  std::string path_;
  DbfHeader hdr_;
  Access access_ = Access::Shared;
  bool cursor_ = false;
  CodePage cp_ = CodePage::Win1250;
  int userFields_ = 0;
  uint32_t recno_ = 1;
  bool eof_ = true, bof_ = true, found_ = false;
  int order_ = 0;
  bool descending_ = false;
  Condition filter_;
  Condition locateCond_;
  std::set<uint32_t> locks_;
  bool fileLocked_ = false;
  std::shared_ptr<IndexMaintainer> index_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace till::tables
