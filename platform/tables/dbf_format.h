#pragma once
// The DBF table file format, as pure functions over byte spans: header and
// field descriptors, the container backlink, and the codec of one field of a
// record. Nothing here does I/O, so the same code serves the engine, the
// dump tool and the fuzz targets.
//
// Layout in brief: a 32-byte header (file type, date of last update, record
// count, header length, record length, table flags, code-page mark), one
// 32-byte descriptor per field, the terminator 0x0D, for the container-aware
// file types (0x30, 0x31, 0x32) the 263-byte backlink (relative path of the
// owning container, or zeros), then the records, each a delete mark (' ' or
// '*') followed by the fields, and an end-of-file byte 0x1A.
//
// Every decoder checks each offset against the span it was given and reports
// damage instead of reading past it; decoding never throws and never
// allocates more than the descriptors need.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/value.h"
#include "platform/tables/codepage.h"

namespace till::tables {

constexpr uint8_t kFlagStructuralIndex = 0x01;  // table flags, header byte 28
constexpr uint8_t kFlagMemo = 0x02;
constexpr uint8_t kFlagDatabase = 0x04;

constexpr uint8_t kFieldSystem = 0x01;  // field flags, descriptor byte 18
constexpr uint8_t kFieldNullable = 0x02;
constexpr uint8_t kFieldBinary = 0x04;
constexpr uint8_t kFieldAutoInc = 0x08;

constexpr size_t kBacklinkSize = 263;
constexpr uint8_t kEofByte = 0x1A;

// One field as the caller defines it when creating a table.
struct FieldSpec {
  std::string name;  // at most 10 characters; stored upper case
  char type = 'C';   // C N F D T L M I Y B G V Q W
  int width = 0;     // ignored for types of fixed width (D T L M I Y B G W)
  int decimals = 0;
  uint8_t flags = 0;  // kFieldNullable, kFieldBinary
};

// One field of an existing table, decoded from its descriptor.
struct FieldDesc {
  std::string name;  // as stored, without the NUL padding
  char type = 'C';
  uint32_t offset = 0;  // position in the record (the delete mark is at 0)
  int width = 0;
  int decimals = 0;
  uint8_t flags = 0;
  uint32_t autoNext = 0;
  uint8_t autoStep = 0;
  int nullBit = -1;    // bit of _NullFlags that says the value is null
  int varLenBit = -1;  // V and Q: bit that says the length is in the last byte

  bool isSystem() const { return flags & kFieldSystem; }
  bool nullable() const { return flags & kFieldNullable; }
  bool binary() const { return flags & kFieldBinary; }
  bool isMemo() const { return type == 'M' || type == 'G' || type == 'W' || type == 'P'; }
  // What the value type of field() is for this field.
  ValueType valueType() const;
};

struct DbfHeader {
  uint8_t fileType = 0x30;
  int updYear = 0, updMonth = 0, updDay = 0;  // date of last update
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  uint8_t tableFlags = 0;
  uint8_t codePageMark = 0;
  std::vector<FieldDesc> fields;  // in stored order, the system field included
  bool hasBacklinkArea = false;   // the 263 bytes are present
  std::string backlink;           // up to the first NUL
  int nullFlagsField = -1;        // index of _NullFlags in fields, or -1

  bool hasStructuralIndex() const { return tableFlags & kFlagStructuralIndex; }
  bool hasMemo() const { return tableFlags & kFlagMemo; }
  bool isDatabase() const { return tableFlags & kFlagDatabase; }
  CodePage codePage() const { return codePageOfMark(codePageMark); }
  // Offset of the first record / of record n (1-based).
  uint64_t recordOffset(uint32_t recno) const {
    return headerLength + uint64_t(recno - 1) * recordLength;
  }
};

enum class FormatError {
  None,
  TooShort,           // fewer bytes than a header
  BadHeaderLength,    // header length smaller than its descriptors or past the file
  BadDescriptor,      // a descriptor past the header, no terminator, bad type or width
  RecordLength,       // record length disagrees with the fields
  CountBeyondFile,    // record count larger than the rows the file holds
  BadFieldSpec,       // makeHeader: a field definition that cannot be stored
};

// Reads the fixed 32 bytes: enough to learn the header length. Fails with
// TooShort on fewer than 32 bytes.
FormatError peekHeaderLength(std::span<const uint8_t> bytes, uint16_t* headerLength);

// Decodes the header from the first headerLength bytes of the file (more are
// allowed and ignored). Checks: terminator within the header, descriptors
// within it, each field inside the record, field widths summing to the
// record length minus 1, known field types.
FormatError decodeHeader(std::span<const uint8_t> bytes, DbfHeader* out);

// The number of records a file of fileSize bytes holds under this header:
// the header's count, or the count of whole records the file holds when that
// is larger (another workstation's append in progress). CountBeyondFile when
// the header promises rows the file does not hold; with `lenient` the count
// is then cut to the rows present instead.
FormatError effectiveCount(const DbfHeader& h, uint64_t fileSize, bool lenient, uint32_t* count);

// Builds the header of a new table: offsets, record length, _NullFlags when a
// field is nullable or of type V/Q, the backlink area, table flags (memo from
// the fields; `extraFlags` may add the structural-index or database flag).
// BadFieldSpec when a name is empty, too long or repeated, or a type or width
// cannot be stored.
FormatError makeHeader(const std::vector<FieldSpec>& fields, uint8_t codePageMark,
                       uint8_t extraFlags, DbfHeader* out);

// The header bytes (length headerLength) for h, with the backlink.
std::vector<uint8_t> encodeHeader(const DbfHeader& h);
// Only the first 32 bytes (count, date ...), for the rewrite after an append.
void encodeFixedHeader(const DbfHeader& h, uint8_t out[32]);

// Writes each field's blank into rec (recordLength bytes): blanks for C N F D
// L V, zero bytes for I Y B T and the memo pointers, a clear _NullFlags (a
// nullable field's blank is its empty value, not null). Delete mark ' '.
void blankRecord(const DbfHeader& h, std::span<uint8_t> rec);

// Field codec. `rec` is one whole record of h. Texts are returned in
// Windows-1250 (translated from cp unless the field is binary), at full width
// with trailing blanks for C; V without its padding.
//   C V: Text    N F: Number (blank reads 0)    D: Date    T: DateTime
//   L: Logical (blank reads false)    I: Number    Y: Number with 4 decimals
//   B: Number from the double (up to the field's decimals, at least 0)
//   Q: Text of the raw bytes    M G W: not decoded here (memoBlock)
//   a null-flagged value: Null
Value decodeField(const DbfHeader& h, int field, std::span<const uint8_t> rec, CodePage cp);

// The memo block number stored in a memo field (0: none). A 10-character
// text pointer of the older file types is read too.
uint32_t memoBlock(const FieldDesc& f, std::span<const uint8_t> rec);
void setMemoBlock(const FieldDesc& f, uint32_t block, std::span<uint8_t> rec);

// Is the value null by the _NullFlags bits?
bool isNullValue(const DbfHeader& h, int field, std::span<const uint8_t> rec);

enum class EncodeResult { Ok, TooWide, TypeMismatch, NullNotAllowed };

// Writes v into field of rec. TooWide when the value does not fit (an N with
// more integer digits than the width holds, a text longer than the width
// beyond trailing blanks, an I out of 32 bits); TypeMismatch when v is of
// another type (a Number into C, ...); NullNotAllowed for Null into a field
// without the nullable flag. On any failure rec is left unchanged.
// Memo fields are refused (TypeMismatch): memos go through the memo file.
EncodeResult encodeField(const DbfHeader& h, int field, const Value& v, CodePage cp,
                         std::span<uint8_t> rec);

// Case-insensitive field lookup; -1 when absent. System fields are found too.
int findField(const DbfHeader& h, std::string_view name);

// Year stored in the header's date byte: the dialect writes year - 1900.
int headerYearToFull(int stored);

}  // namespace till::tables
