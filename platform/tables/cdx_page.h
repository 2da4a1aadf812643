#pragma once
// Page codec of compound index (.CDX) files.
//
// A file is a sequence of 512-byte pages. A tag header takes two pages: the
// first holds the root pointer, key length, options and sort order, the
// second the key expression text followed by the FOR expression text, each
// ended by a zero byte. Offset 0 holds the header of the directory, a tag
// whose keys are the tag names and whose record numbers are the offsets of
// the tag headers. Tree pages are interior nodes (full keys, each with a
// big-endian record number and child offset, the key being the last key of
// that child) or leaves, whose entries pack record number, duplicate count
// (bytes shared with the previous key) and trailing count (pad bytes cut
// off the end) into a few bytes with widths given by the leaf itself; the
// remaining key bytes are stacked from the end of the page backwards.
//
// Decoding checks every count, width and offset against the page, so a
// damaged page gives Status::Damaged and never a read outside the page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tables/cdx_memory.h"

namespace till::cdx {

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr int kMaxKeyLength = 240;
constexpr int kLeafHeadSize = 24;
constexpr int kInteriorHeadSize = 12;
constexpr int kLeafSpace = kPageSize - kLeafHeadSize;          // 488
constexpr int kInteriorSpace = kPageSize - kInteriorHeadSize;  // 500

// Header option bits.
constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptDirectory = 0x80;

enum class Status {
  Ok,
  NotFound,      // no such entry (an outcome, not a failure)
  DuplicateKey,  // a unique tag already holds the key; nothing changed
  BadArgument,   // wrong key length, bad tag name, text too long ...
  NoSuchTag,
  TagExists,
  ReadOnly,
  LockFailed,
  IoError,
  Damaged,       // the file contradicts itself; rebuild the index
};
const char* statusName(Status s);

// One decoded tree page. Keys are kept at full length, pad bytes restored.
struct Node {
  uint32_t offset = kNoPage;
  uint32_t owner = 0;  // header offset of the tag the page was decoded for
  bool leaf = true;
  bool dirty = false;
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  PageVector<uint8_t> keys;  // count() * keyLength bytes
  PageVector<uint32_t> recnos;
  PageVector<uint32_t> children;  // interior nodes only, one per entry
  uint64_t lastUse = 0;
  size_t charged = 0;  // bytes the page cache counts for it
  // A leaf's stored key bytes and largest record number, kept up to date by
  // single inserts and removals so that fitting a changed leaf need not walk
  // it; keyBytes < 0: not known, measured when next needed.
  int32_t keyBytes = -1;
  uint32_t maxRecno = 0;
  // A leaf's page as the encoder last wrote it, kept current through single
  // inserts and removals that leave its entry widths as they are, so that
  // writing a changed leaf need not encode it whole; empty: not kept.
  PageVector<uint8_t> image;

  size_t count() const { return recnos.size(); }
  const uint8_t* key(size_t i, int keyLength) const { return keys.data() + i * keyLength; }
};

// Decodes a 512-byte page of a tag with the given key length and pad byte.
// On success `out` holds the entries (offset, owner, dirty untouched) and
// *isRoot the root attribute; on Damaged `out` is unchanged. Child offsets
// are checked to be non-zero multiples of the page size; whether they lie
// inside the file is the caller's check.
Status decodeNode(const uint8_t* page, int keyLength, uint8_t pad, Node& out, bool* isRoot);

// Bytes that the entries [begin, end) of a leaf need in the leaf's space
// (entry array plus compressed keys); they fit when the result is at most
// kLeafSpace.
size_t leafBytes(const Node& n, size_t begin, size_t end, int keyLength, uint8_t pad);

// Size of one packed leaf entry when the leaf's largest record number is
// maxRecno.
int leafEntryBytes(uint32_t maxRecno, int keyLength);
// Key bytes a leaf stores for key k following prev in the same leaf
// (prev nullptr: k is the leaf's first key).
size_t leafKeyBytes(const uint8_t* prev, const uint8_t* k, int keyLength, uint8_t pad);

// How many entries an interior node holds.
inline size_t interiorCapacity(int keyLength) { return kInteriorSpace / (keyLength + 8); }

// True when the node fits one page.
bool nodeFits(const Node& n, int keyLength, uint8_t pad);
// The same, measuring a leaf only when its kept measurements are not known
// (and keeping them).
bool nodeFitsKept(Node& n, int keyLength, uint8_t pad);
// Keeps a leaf's measurements across the insert of entry i (already in
// place) or, before it is taken out, the removal of entry i.
void keptAfterInsert(Node& n, size_t i, int keyLength, uint8_t pad);
void keptBeforeRemove(Node& n, size_t i, int keyLength, uint8_t pad);
// The same for the kept page: after keptAfterInsert, or before
// keptBeforeRemove. A change the page cannot take in place (other entry
// widths, a leaf that would overflow or empty) drops it.
void imageAfterInsert(Node& n, size_t i, int keyLength, uint8_t pad);
void imageBeforeRemove(Node& n, size_t i, int keyLength, uint8_t pad);
// Writes the node's page like encodeNode: from the kept page when there is
// one (with the root flag and sibling links as the node has them now), else
// encoded whole, a leaf's page then kept.
bool writeNode(Node& n, bool isRoot, int keyLength, uint8_t pad, uint8_t* page);

// Writes the node into `page` (512 bytes, fully overwritten). Returns false,
// leaving `page` undefined, when the node does not fit.
bool encodeNode(const Node& n, bool isRoot, int keyLength, uint8_t pad, uint8_t* page);

// The fields of a tag header that this program reads or writes.
struct TagHeader {
  uint32_t root = kNoPage;
  uint32_t freeList = kNoPage;
  uint32_t version = 0;
  int keyLength = 0;
  uint8_t options = 0;
  uint8_t signature = 1;
  bool descending = false;
  std::string collation;  // bytes 494..501, zero bytes and blanks cut; "" when none
  std::string keyExpr;
  std::string forExpr;
};

// Decodes a 1024-byte header. Damaged when the key length is outside
// 1..240 or the expression lengths point outside the expression page.
Status decodeTagHeader(const uint8_t* bytes, TagHeader& out);

// Writes a fresh 1024-byte header; false (bytes undefined) when the two
// expression texts with their end bytes do not fit the 512-byte pool or
// contain a zero byte.
bool encodeTagHeader(const TagHeader& h, uint8_t* bytes);

// Little- and big-endian helpers shared by the index code.
inline uint32_t getLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t getLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t getBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void putLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void putLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void putBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

}  // namespace till::cdx
