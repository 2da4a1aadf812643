#pragma once
// A compound index (.CDX): a directory of named tags, each a B+ tree of
// (key bytes, record number) entries, opened in place and kept in the
// layout the sibling programs write and read.
//
// Keys are bytes of the tag's fixed key length (see cdx_key.h for how
// values become keys); comparing them is unsigned byte order. A tag stores
// its entries in ascending key order, within equal keys ascending record
// numbers; a descending tag is stored the same way and its cursors walk it
// from the end (so its equal keys come in descending record order). A unique
// tag keeps one entry per key, the first one inserted (a bulk build keeps
// the lowest record number). FOR texts are stored and returned; deciding
// which rows satisfy them is the caller's job.
//
// Tag numbers. Code selects tags by number. The directory is keyed by tag
// name, so its own order is alphabetical and says nothing about creation;
// a tag's header, however, is placed when the tag is created, after
// everything already in the file, and never moves (a rebuild reuses it).
// So the number of a tag is its rank by header offset: 1 for the header
// nearest the start of the file. Files this program writes follow the rule
// by construction (a new header always goes to the end of the file, never
// into a freed page); for a sibling's file the rule reads the numbers its
// creation order gave.
//
// Writes. Every change (insert, remove, create, drop, rebuild) runs as one
// step: it is prepared on cached pages, then only the pages it changed are
// written, under the write lock when one is set. A step that fails before
// writing (a damaged page, a wrong argument, a failed lock) has no effect
// at all. Every step moves the change counter of the directory header
// (bytes 8..11) besides the counters of the tags it changed. With a lock
// set (a shared file), the directory, the tag list and the free chain are
// re-read, and the cache dropped, after a lock acquisition that finds the
// file's size or one of those counters moved, since another program
// changed the file; tag numbers can then change if that program created or
// dropped tags.
//
// Pages freed by removals go on the file's free chain (headed at bytes
// 4..7 of the directory header, each free page holding the next one's
// offset in its first four bytes) and are reused by any later step, of
// this program or another; pages of dropped or rebuilt tags are not reused
// (recreating the index compacts it). Nothing here throws.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tables/cdx_file.h"
#include "platform/tables/cdx_key.h"
#include "platform/tables/cdx_page.h"

namespace till::cdx {

struct TagDefinition {
  std::string name;     // 1..10 of A-Z a-z 0-9 _, not starting with a digit
  std::string keyExpr;  // non-empty
  std::string forExpr;  // empty: no FOR clause
  KeyType type = KeyType::Character;
  int keyLength = 0;    // Character: 1..240; other types: 0 or their length
  bool descending = false;
  bool unique = false;
};

struct TagInfo {
  int number = 0;
  std::string name;  // upper case, as stored
  std::string keyExpr;
  std::string forExpr;
  int keyLength = 0;
  KeyType type = KeyType::Character;
  bool descending = false;
  bool unique = false;
  std::string collation;  // as the header names it; "" when it names none
  uint32_t headerOffset = 0;
};

// Keys for a bulk build: fixed-length keys stored end to end.
class KeyList {
 public:
  explicit KeyList(int keyLength) : keyLength_(keyLength) {}
  // Adds one entry; false (nothing added) when key.size() != keyLength().
  bool add(std::string_view key, uint32_t recno);
  void reserve(size_t n);
  size_t size() const { return recnos_.size(); }
  int keyLength() const { return keyLength_; }
  std::string_view key(size_t i) const {
    return std::string_view(bytes_).substr(i * keyLength_, keyLength_);
  }
  uint32_t recno(size_t i) const { return recnos_[i]; }

 private:
  int keyLength_;
  std::string bytes_;
  std::vector<uint32_t> recnos_;
};

struct Change {
  enum Kind { Insert, Remove };
  Kind kind = Insert;
  int tag = 0;
  std::string key;
  uint32_t recno = 0;
};

struct VerifyReport {
  uint64_t keys = 0;    // entries found
  int depth = 0;        // levels of the tree
  std::string problem;  // first inconsistency found, empty when none
};

// Walk direction relative to the tag's own order: Forward walks an
// ascending tag in ascending and a descending tag in descending key order;
// Backward the other way.
enum class Direction { Forward, Backward };

namespace detail {
struct PathStep {
  std::shared_ptr<Node> node;
  size_t idx = 0;
};
struct IndexImpl;
}  // namespace detail

class Index {
 public:
  // Writes an empty index (a directory without tags) into an empty file.
  // BadArgument when the file is not empty; IoError on a failed write.
  static Status create(std::unique_ptr<PageFile> file, std::unique_ptr<Index>* out);
  // Opens an existing index and reads its directory and tag headers.
  // Damaged when any of them is inconsistent; *out is untouched on failure.
  static Status open(std::unique_ptr<PageFile> file, bool readOnly, std::unique_ptr<Index>* out);
  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  int tagCount() const;
  // The tag with this number (1..tagCount()), nullptr otherwise. The pointer
  // lives until the next change of the tag list or refresh().
  const TagInfo* tag(int number) const;
  // The number of the tag of this name (any letter case), 0 when none.
  int findTag(std::string_view name) const;
  // Tells the index what kind of keys a tag read from a file holds (the
  // file does not say); it decides the pad byte that compressed leaves
  // drop. Tags read from a file are read as Character until then, and
  // changes to them (apply, rebuildTag) are refused with BadArgument, since
  // a wrong pad would store other keys than the caller gave. The type set
  // is kept across refresh(). BadArgument when the type's fixed length
  // differs from the tag's key length.
  Status setKeyType(int number, KeyType type);

  // The write lock (not owned; nullptr: the file is used exclusively).
  void setWriteLock(WriteLock* lock);
  // Upper bound for decoded pages kept in memory (default 256 MiB).
  void setCacheLimit(size_t bytes);
  // Drops every cached page and re-reads the directory and tag headers.
  Status refresh();
  // The change counter this open last read or wrote in the header at
  // headerOffset (0: the directory's), and the file's size as it knows it;
  // 0 for an unknown header.
  uint32_t knownCounter(uint32_t headerOffset) const;
  uint64_t knownSize() const;

  // Creates a tag and fills it from `keys` (any order; keyLength must match
  // the tag's). *number receives its number. TagExists, BadArgument.
  Status createTag(const TagDefinition& def, const KeyList& keys, int* number);
  // Replaces every entry of a tag with `keys`; works on a damaged tree.
  Status rebuildTag(int number, const KeyList& keys);
  // Removes a tag from the directory; later tags' numbers move down by one.
  Status dropTag(int number);

  // Adds or removes one entry (see apply()).
  Status insert(int number, std::string_view key, uint32_t recno);
  Status remove(int number, std::string_view key, uint32_t recno);
  // Applies the changes in order as one step. Per change, an insert of an
  // entry that is already there, or of a key a unique tag already holds,
  // has outcome DuplicateKey and a removal of an entry that is not there
  // NotFound; these change nothing and do not fail the step. A change to
  // a tag whose key type was never given (see setKeyType) is a
  // BadArgument. Any other
  // failure (BadArgument, NoSuchTag, Damaged, IoError, LockFailed, ReadOnly)
  // aborts the step with nothing changed, except an IoError while writing,
  // after which the file must be taken as damaged.
  Status apply(const std::vector<Change>& changes, std::vector<Status>* outcomes = nullptr);

  // Checks a tag against itself and its table: every page readable and
  // consistent, entries in order (unique keys for a unique tag), interior
  // keys equal to their children's last keys, leaf links matching, record
  // numbers within 1..recordCount and, when expectedKeys >= 0, that many
  // entries. Damaged with report->problem set on the first inconsistency.
  Status verify(int number, uint32_t recordCount, int64_t expectedKeys, VerifyReport* report);

  // A bounded look at a tag without walking it: up to `leaves` leaves
  // spread evenly over the tree (the first and the last among them), every
  // entry of each handed to visit in stored order; `chosen` marks its
  // first and last entries and up to two entries whose keys hold a byte
  // above 127. With a write
  // lock set the lock is held for this call alone and the directory is
  // re-read under it first, so that visit sees entries no write elsewhere
  // is changing (visit may check them against the table meanwhile; it
  // returns false to stop early). Damaged when a visited page is
  // unreadable or its keys are out of order; LockFailed when the lock
  // cannot be had; NoSuchTag.
  Status sample(int number, int leaves,
                const std::function<bool(std::string_view key, uint32_t recno, bool chosen)>& visit);

  Status sync();

 private:
  Index();
  friend class Cursor;
  std::unique_ptr<detail::IndexImpl> d_;
};

// A position in one tag. Seeks and steps report failures as statuses; eof()
// says the cursor is past the last entry in its direction (or a seek
// missed). A cursor survives changes of the index: its next step re-finds
// its entry first (or the entry after it, when that one was removed).
class Cursor {
 public:
  Cursor(Index& index, int tagNumber, Direction dir = Direction::Forward);

  // To the first entry in walk order.
  Status first();
  // To the next entry in walk order; at the end eof() becomes true.
  Status next();
  // Seeks `key`, which may be shorter than the key length: a key matches
  // when it begins with these bytes. Lands on the first matching entry in
  // walk order (*found true). On a miss with soft, lands on the first entry
  // that follows the sought key in walk order (so a Backward soft seek on
  // an ascending tag finds the greatest key before it), or eof; without
  // soft, a miss leaves eof() true.
  Status seek(std::string_view key, bool soft, bool* found);

  bool eof() const { return eof_; }
  std::string_view key() const { return key_; }
  uint32_t recno() const { return recno_; }

 private:
  Status load();
  Status relocate();
  Index* index_;
  int tagNumber_;
  uint32_t tagHeader_ = 0;
  Direction dir_;
  std::vector<detail::PathStep> path_;
  std::string key_;
  uint32_t recno_ = 0;
  bool eof_ = true;
  uint64_t stamp_ = 0;
};

}  // namespace till::cdx
