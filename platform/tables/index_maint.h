#pragma once
// A table's structural index (the .CDX of the table's own name) kept
// current, and the tag operations of the structure tools.
//
// For the structure tools: createTag(), dropTag(), reindex() and tagList()
// below are the whole interface for building tags; nothing outside the
// table engine needs the compound index codec to make or rebuild one.
//
// Opening. Table::open attaches a StructuralIndex to every table that
// carries the structural-index flag (a container excepted: its .DCX is the
// container code's). Every tag's key and FOR texts are
// compiled against the table's fields, and every tag is checked against
// the rows: each entry must carry the key computed from its row, and the
// rows a tag covers must be exactly the rows whose FOR holds (one entry
// per key for a unique tag). The outcome is one of:
//  - Writable: every tag is reproduced; every write keeps every tag current.
//  - NotReproduced: a tag uses a function or type the engine lacks, or its
//    stored keys differ from the keys computed from the rows although the
//    tree is sound (a collation other than the machine one, or an option
//    the engine does not know). Reported once at opening under 1718 with
//    the table and the tag named; the table reads and seeks but refuses
//    every write with 1718, so no write is ever left half done, and nothing
//    in the files is changed.
//  - Damaged: the tree contradicts itself or its table (an unreadable page,
//    keys out of order, a record number past the end, a wrong number of
//    keys). Reported under 114 with the index path; reading goes on in
//    physical order and writes are refused until reindex() rebuilds it.
//  - Missing: the flag is set and no index file is there (1707).
// The opening does not walk the tags: it compiles them, checks each tag
// header against its key (length, type, FOR text) and compares a bounded
// sample of stored keys (first, last, and keys spread over the leaves,
// preferring keys with bytes above 127) with the keys computed from their
// rows. Each tag's sample is taken under the index file's lock, held for
// that tag alone, and a row another open holds locked is passed over, so a
// write under way elsewhere is never taken for a disagreement. The full
// comparison is verifyStructuralIndex(). Every change of the index runs
// under the index file's lock (its header byte).
//
// Writes. Before a row is written, every tag's old and new key are
// computed (an expression that fails to evaluate refuses the write); after
// the row is written the changes go to the index as one step under its
// lock. When that step fails the table puts the row back, so table and
// index never disagree. Deleted rows keep their keys until a pack.
//
// Temporary cursors get the same tags in memory.
//
// Nothing here throws; every failure went to the error handler (errors.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tables/cdx_index.h"
#include "platform/tables/expr.h"
#include "platform/tables/table.h"

namespace till::tables {

// ---- expressions over table rows -----------------------------------------

// The fields of t as an expression scope sees them (memos as texts of
// width 0).
std::vector<ExprField> exprFields(const Table& t);

// A RowView seen through the expression language's row interface.
class RowExpr : public ExprRow {
 public:
  explicit RowExpr(const RowView& r) : r_(r) {}
  Value field(int index) const override { return r_.field(index); }
  int64_t recno() const override { return r_.recno(); }
  bool deleted() const override { return r_.deleted(); }

 private:
  const RowView& r_;
};

// Compiles a condition text against t's fields (and, through parent, the
// program's variables and functions) into a Condition. A text that does
// not compile is reported to the handler under 10 (syntax), 12 (unknown
// name) or 9 (type), with the expression and position in the message;
// *detail, when given, receives the compiler's own report; *out is left
// alone on failure. A row on which the condition fails to evaluate does not
// meet it.
Status compileCondition(const Table& t, std::string_view text, Condition* out, const ExprScope* parent = nullptr,
                        ExprStatus* detail = nullptr);

// ---- tags ----------------------------------------------------------------

struct NewTag {
  std::string name;     // 1..10 letters, digits or _, not starting with a digit
  std::string key;      // key expression
  std::string forExpr;  // empty: every row
  bool descending = false;
  bool unique = false;
};

struct TagState {
  int number = 0;        // 1.. in creation order
  std::string name;      // upper case
  std::string key, forExpr;
  bool descending = false, unique = false;
  cdx::KeyType type = cdx::KeyType::Character;
  int keyLength = 0;
};

enum class IndexHealth { Writable, NotReproduced, Damaged, Missing };

// The index file of a table path: an existing file of that stem with any
// letter case, else the stem with ".CDX" (".cdx" after a lower-case table
// extension).
std::string structuralIndexPath(const std::string& tablePath, FileSystem* fs = nullptr);

class StructuralIndex : public IndexMaintainer {
 public:
  ~StructuralIndex() override;

  // Opens and checks the index of t and attaches it (Table::open calls
  // this for a table with the flag). Returns Ok whenever the table can be
  // read; health() says whether it can be written. Missing and damaged
  // indexes and tags not reproduced are reported as described above.
  static Status attach(Table& t);

  IndexHealth health() const { return health_; }
  // The first problem found at opening ("" when writable).
  const std::string& problem() const { return problem_; }
  int tagCount() const { return int(tags_.size()); }
  // Tag n (1..tagCount()), nullptr otherwise.
  const TagState* tag(int n) const;
  cdx::Index* index() { return index_.get(); }

  // The key of the row in rec for tag n into *key; *covered false (key
  // untouched) when the tag's FOR excludes it. False when the key or FOR
  // does not evaluate.
  bool keyOf(int n, const RowView& row, std::string* key, bool* covered) const;

  // Shared use: drops the cached pages of the index when tag n's update
  // counter (bytes 8..11 of its header, which every change of the tag
  // moves) or the size of the file changed since this open last saw them,
  // so that a walk or seek sees what other workstations wrote at the cost
  // of one small read and a size query. Changes of the index itself always
  // re-read everything under the lock (the codec's rule), so a stale cache
  // can mislead a read but never a write.
  void refreshIfChanged(int n);

  // IndexMaintainer. These do not report: the table reports their
  // failures under its own path.
  Status prepareWrite(Table& t, RowWrite kind, uint32_t recno, std::span<const uint8_t> before,
                      std::span<const uint8_t> after) override;
  Status rowWritten(Table& t, RowWrite kind, uint32_t recno, std::span<const uint8_t> before,
                    std::span<const uint8_t> after) override;
  void writeAbandoned(Table& t) override;
  bool allowsWrites() const override { return health_ == IndexHealth::Writable; }
  Status rebuilt(Table& t) override;
  Status sync() override;

  // Pack, zap and reindex of a table on disk write a whole new index file
  // beside the live one from the rows they keep, and swap it in together
  // with the table's own files, so that a stop at any moment leaves table
  // and index of one generation. beginRebuild() readies one key list per
  // tag; addRow() adds the keys of a row as it will stand (its recno the new
  // number; false after reporting 9 when a key cannot be computed);
  // writeRebuild() writes the new file at path with every tag of this index
  // and syncs it (on failure nothing is left at path); adoptRebuilt()
  // reopens the index on its own path once the swap is done.
  void beginRebuild();
  bool addRow(const Table& t, const RowView& row);
  Status writeRebuild(FileSystem& fs, const std::string& path);
  Status adoptRebuilt(Table& t);
  const std::string& indexPath() const;

  struct Tag;
  struct Files;

 private:
  StructuralIndex();
  friend Status createTag(Table&, const NewTag&, int*);
  friend Status dropTag(Table&, int);
  friend Status reindex(Table&);
  friend Status verifyStructuralIndex(Table&, std::string*);
  Status loadTags(Table& t, std::string* problem, bool* reproduced);
  Status check(Table& t);
  Status sampleCheck(Table& t);
  Status notReproduced(const Table& t, const TagState& ts, const std::string& why);
  Status buildKeys(Table& t, int n, cdx::KeyList* out);
  uint32_t holderOf(int n, const std::string& key);
  bool uniqueChanges(Table& t, int n, uint32_t recno, const std::string* oldK, const std::string* newK);

  std::unique_ptr<Files> files_;
  std::unique_ptr<cdx::Index> index_;
  std::vector<std::unique_ptr<Tag>> tagImpl_;
  std::vector<TagState> tags_;
  IndexHealth health_ = IndexHealth::Missing;
  std::string problem_;
  bool compiled_ = false;  // every tag's texts compiled and its header agrees
  std::vector<cdx::Change> pending_;
  std::vector<cdx::KeyList> rebuildKeys_;
  std::vector<std::pair<uint32_t, uint32_t>> seen_;  // tag header offset, counter
  uint64_t seenSize_ = 0;
  bool readCounter(uint32_t headerOffset, uint32_t* out);
  void noteCounters(const std::vector<cdx::Change>& changes);
};

// The full check of t's index: every tag walked, every entry against the
// key computed from its row, the rows each tag covers against its entries.
// *problem receives the first problem, or "" when every tag is whole (a
// table without an index: "" too). Nothing is written or reported, and the
// health found at opening stays as it was. The rows compared are those
// counted at the start; it is meant for a table nobody is writing (the
// structure tools, the dump tool), since it holds no lock.
Status verifyStructuralIndex(Table& t, std::string* problem);

// The structural index attached to t, nullptr when none.
StructuralIndex* structuralIndexOf(const Table& t);

// Tag operations. Each needs the table open exclusively (110 otherwise) or
// a temporary cursor. createTag and dropTag run as one step (on failure the
// index is as it was) and touch no index that is not writable: 1718 while
// a tag is not reproduced, 114 while the index is damaged (reindex() first;
// an index whose directory cannot be read at all is removed and its tags
// created anew). The keys cover every row, deleted ones included.
//
// createTag: a new tag after the tags present (its number is the next
// one); the index file is created and the table's flag set when there was
// none. A tag of that name already present with the same key, FOR and
// options is filled anew and keeps its number; with other texts it is
// dropped and created anew at the end. Refused with 10/12/9 when a text
// does not compile, 9 when the key has no fixed length or a row gives no
// key, 1426 when the index file cannot be created, 114 when it cannot be
// written.
Status createTag(Table& t, const NewTag& want, int* number = nullptr);
// Drops tag n (later tags' numbers move down by one); 1683 for no such
// tag. Dropping the last tag removes the index file and clears the flag.
Status dropTag(Table& t, int number);
// Rebuilds every tag from the rows (also a damaged index, as long as its
// directory can still be read; 114 otherwise; 1718 while a tag is not
// reproduced): a new index file is written beside the old one and renamed
// over it once complete and synced, so a failure or a stop leaves the old
// index as it was. Afterwards the table is writable.
Status reindex(Table& t);
// The tags of t's index in number order (empty when it has none).
std::vector<TagState> tagList(const Table& t);

}  // namespace till::tables
