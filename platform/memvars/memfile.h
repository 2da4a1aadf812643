#pragma once
// Memory-variable files: the byte form in which the xBase programs of the
// family keep named single values (settings, the log-in cache, markers), and
// the atomic file write behind every save.
//
// Decoding checks the whole input before it answers, so a caller that applies
// the result only on success never applies half a file. Encoding refuses what
// the format cannot hold instead of truncating it. Writing a file replaces it
// through a temporary file beside it and a rename, so the old file stays
// whole until the new one is complete on disk. No routine here throws.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/value.h"

namespace till {

// One variable as a file holds it. The name is upper-case; the value is Text
// (bytes, Windows-1250 in this program), Number, Date or Logical. width and
// decimals describe a Number for the file (field width and digits after the
// point); they are 0 for the other types.
struct MemVar {
  std::string name;
  Value value;
  int width = 0;
  int decimals = 0;

  bool operator==(const MemVar&) const = default;
};

// A record that a file holds but that is no single value this program reads
// (an array, or a type it does not know). It is stepped over whole; the
// name (upper-case) and the stored type byte say which one it was.
struct MemSkipped {
  std::string name;
  unsigned char type = 0;

  bool operator==(const MemSkipped&) const = default;
};

// Why a memory-variable routine failed.
enum class MemError {
  None,
  Missing,  // the file does not exist
  Damaged,  // truncated, unknown record type, length beyond the end, bad value
  Io,       // the file could not be read, written or renamed
  Invalid,  // a bad argument: name, pattern, type, or a value the format cannot hold
};

// Outcome of a memory-variable routine: ok(), or the kind of failure and a
// message for the user that names the file concerned.
class [[nodiscard]] MemStatus {
 public:
  static MemStatus success() { return MemStatus(); }
  static MemStatus failure(MemError e, std::string message) {
    MemStatus s;
    s.error_ = e;
    s.message_ = std::move(message);
    return s;
  }
  bool ok() const { return error_ == MemError::None; }
  MemError error() const { return error_; }
  const std::string& message() const { return message_; }

 private:
  MemError error_ = MemError::None;
  std::string message_;
};

// Longest variable name accepted (the long-name record's own limit is wider).
inline constexpr int kMemMaxNameLength = 128;
// Longest text value the format holds: its length with the terminating NUL
// must fit the 16-bit length of a record.
inline constexpr size_t kMemMaxTextLength = 65534;

// True when `name` can name a variable: 1..kMemMaxNameLength bytes of ASCII
// letters, digits, underscores or bytes of 0x80 and above, not starting with
// a digit. Letter case does not matter.
bool memNameIsValid(std::string_view name);

// ASCII upper-case copy of `name` (the form files and lookups use).
std::string memUpper(std::string_view name);

// Decodes the bytes of a memory-variable file into `out` (replaced only on
// success), in file order. `label` names the file in messages. Records of
// arrays and of types this code does not know are stepped over and listed in
// `*skipped` (replaced only on success; may be null). Damage (truncation, a
// missing end mark, a length beyond the end, a record that cannot be stepped
// over, an unreadable date, a bad name) fails with Damaged and leaves `out`
// and `*skipped` unchanged. Messages are Polish (Windows-1250).
MemStatus decodeMem(std::string_view bytes, std::string_view label, std::vector<MemVar>* out,
                    std::vector<MemSkipped>* skipped = nullptr);

// Encodes `vars` in file order into `out` (replaced only on success). Fails
// with Invalid, `out` unchanged, for a bad name, a Null value, a Number whose
// width/decimals do not fit a record or whose value is not finite as a
// double, or a text longer than kMemMaxTextLength. `label` names the file in
// messages.
MemStatus encodeMem(const std::vector<MemVar>& vars, std::string_view label, std::string* out);

// Reads and decodes the file at `path` into `out` (replaced only on success).
// Missing when there is no such file, Io when it cannot be read, else as
// decodeMem.
MemStatus readMemFile(const std::filesystem::path& path, std::vector<MemVar>* out,
                      std::vector<MemSkipped>* skipped = nullptr);

// Encodes `vars` and writes them to `path`, replacing any file there. The new
// bytes go to a temporary file in the same folder, are flushed to disk and
// then renamed over `path`; on any failure the temporary file is removed and
// whatever was at `path` is left exactly as it was. A replaced file keeps its
// permission bits.
MemStatus writeMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars);

}  // namespace till
