#pragma once
// Where the locks of a table file lie. All byte-range locks of the engine are
// taken at these offsets and nowhere else.
//
// The dialect's engine has two schemes, chosen by the structural-index flag
// of the table's header:
// - with the flag: record n locks one byte at 0x7FFFFFFE - n, the header
//   (append) lock is the byte 0x7FFFFFFE itself, and the whole-file lock
//   covers the 0x07FFFFFF bytes that end just before the header byte;
// - without it: the header lock is the byte 0x40000000, record n locks the
//   byte 0x40000000 + its own offset in the file (header length + (n - 1) x
//   record length), and the whole-file lock covers 0x3FFFFFFD bytes from
//   0x40000001.
// A table without an index is what the outside programs write most often
// (the lead service's import table is one), so both schemes must meet a
// peer's locks byte for byte.
//
// The open mark is this engine's own: the dialect's engine keeps its
// exclusive opens through the share mode of the Windows open, which a Linux
// client does not see, so a shared open holds a shared lock on one byte
// above every range the dialect uses, and an exclusive open takes that byte
// exclusively. The memo and index files use their own header lock byte
// (kHeader) for allocations and changes.

#include <cstdint>

namespace till::tables::lockoff {

constexpr uint64_t kBase = 0x7FFFFFFEull;
// Header lock of an indexed table, and of the memo and index files.
constexpr uint64_t kHeader = kBase;
// Whole-file lock of an indexed table: up to, not including, the header byte.
constexpr uint64_t kFileLen = 0x07FFFFFFull;
constexpr uint64_t kFileStart = kBase - kFileLen;
// The scheme of a table without the structural-index flag.
constexpr uint64_t kPlainBase = 0x40000000ull;
constexpr uint64_t kPlainFileStart = kPlainBase + 1;
constexpr uint64_t kPlainFileLen = 0x3FFFFFFDull;
// Open mark (this engine's own, see above).
constexpr uint64_t kOpenMark = 0x80000010ull;
// Memo file allocation lock (on the .FPT).
constexpr uint64_t kMemoHeader = kBase;

// The offsets of one table, fixed by its header.
struct Scheme {
  bool indexed = true;
  uint64_t headerLength = 0, recordLength = 0;

  uint64_t header() const { return indexed ? kHeader : kPlainBase; }
  uint64_t record(uint32_t recno) const {
    return indexed ? kBase - recno : kPlainBase + headerLength + uint64_t(recno - 1) * recordLength;
  }
  uint64_t fileStart() const { return indexed ? kFileStart : kPlainFileStart; }
  uint64_t fileLen() const { return indexed ? kFileLen : kPlainFileLen; }
};

inline Scheme schemeOf(bool structuralIndex, uint64_t headerLength, uint64_t recordLength) {
  return Scheme{structuralIndex, headerLength, recordLength};
}

}  // namespace till::tables::lockoff
