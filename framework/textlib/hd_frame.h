#pragma once
// The HD protocol's frames: STX, the command name and TAB, fields of a
// two-letter name and a value each followed by TAB, "#", the CRC of
// everything between STX and "#" in upper-case hexadecimal, ETX. Replies of
// the printer are frames of the same form; an error reply carries a field
// "?" followed by the printer's code.
//
// Pure: the routines never fail, never throw and never change their input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace till::textpl {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kTab = '\x09';

// The CRC-16/XMODEM of the bytes of `text` (polynomial 0x1021, start 0, no
// reflection, no final xor) as upper-case hexadecimal without leading
// zeros; a CRC of 0 gives "00".
std::string sum_16(std::string_view text);

// The CRC itself, for callers that compare numbers.
uint16_t crc16Xmodem(std::string_view text);

using HdFields = std::vector<std::pair<std::string, std::string>>;

// One frame of `command` with `fields` (names of two letters, or "?" in a
// reply, values without TAB, STX, ETX or "#", which the caller removes).
std::string hdFrame(std::string_view command, const HdFields& fields = {});

// One frame read back. `crcOk` is false when the frame's CRC does not match
// its contents (the command and fields are still given, for a report).
struct HdMessage {
  std::string command;
  HdFields fields;
  bool crcOk = false;
  // The value of the first field named `name`, if any.
  std::optional<std::string> field(std::string_view name) const;
  // The printer's error code when the frame carries a "?" field.
  std::optional<std::string> error() const { return field("?"); }
};

// Reads the first whole frame of `bytes` (bytes before its STX are
// skipped). `used` receives the count of bytes up to and including its ETX.
// nullopt, `used` untouched, while no whole frame has arrived.
std::optional<HdMessage> readHdFrame(std::string_view bytes, std::size_t* used = nullptr);

}  // namespace till::textpl
