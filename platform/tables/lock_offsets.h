#pragma once
// Where the locks of a table file lie. All byte-range locks of the engine are
// taken at these offsets and nowhere else.
//
// The record and header locks follow the public descriptions of the
// dialect's engine: one byte at a high offset counted down by the record
// number, the header (append) lock on the byte just above them, the whole
// file lock over the range that covers every record lock. These offsets are
// NOT yet confirmed against a running peer of the dialect on a shared folder.
//
// The open mark is this engine's own: the dialect's engine keeps its
// exclusive opens through the share mode of the Windows open, which a Linux
// client does not see, so a shared open holds a shared lock on one byte
// above every range the dialect uses, and an exclusive open takes that byte
// exclusively. The memo file uses its own header lock byte for allocations.

#include <cstdint>

namespace till::tables::lockoff {

constexpr uint64_t kBase = 0x7FFFFFFEull;
// Record n (1-based) locks one byte at kBase - n.
constexpr uint64_t record(uint32_t recno) { return kBase - recno; }
// Header lock: taken for an append and for rewriting the header.
constexpr uint64_t kHeader = kBase;
// Whole-file lock: every record byte and the header byte.
constexpr uint64_t kFileLen = 0x07FFFFFFull;
constexpr uint64_t kFileStart = kBase + 1 - kFileLen;
// Open mark (this engine's own, see above).
constexpr uint64_t kOpenMark = 0x80000010ull;
// Memo file allocation lock (on the .FPT).
constexpr uint64_t kMemoHeader = kBase;

}  // namespace till::tables::lockoff
