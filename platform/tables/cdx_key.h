#pragma once
// Index key bytes of compound index tags.
//
// A tag compares its keys as raw bytes, unsigned, left to right, so every
// value is turned into bytes whose byte order is the value order:
//  - Character: the text's bytes as given (the engine gives them in the
//    table's code page), cut or padded with blanks to the key length; the
//    machine collation.
//  - Numeric, Date, DateTime: an 8-byte IEEE double in big-endian order with
//    the sign bit set for values >= 0 and every bit inverted for negatives.
//    Dates are the Julian day number; date-times the Julian day plus the
//    fraction of the day; an empty date or date-time is 0.
//  - Logical: one byte, "T" or "F".
//  - Integer (a key that is one integer field): the 4-byte value in
//    big-endian order with the sign bit inverted.
// Compressed leaves drop trailing pad bytes; the pad is a blank for
// character and logical keys and a zero byte for the binary kinds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/value.h"

namespace till::cdx {

enum class KeyType { Character, Numeric, Date, DateTime, Logical, Integer };

// The byte that trailing-count compression removes for keys of this type.
inline uint8_t padByte(KeyType t) {
  return (t == KeyType::Character || t == KeyType::Logical) ? 0x20 : 0x00;
}

// The fixed key length of the binary kinds (8, 4 or 1); 0 for Character, whose
// length is the length of its expression's result.
int fixedKeyLength(KeyType t);

// Order-preserving 8-byte encoding of a double (-0 is taken as 0). NaN is
// not a key value; it yields nullopt.
std::optional<std::string> encodeDouble(double v);
// Inverse of encodeDouble; nullopt unless `key` is exactly 8 bytes.
std::optional<double> decodeDouble(std::string_view key);

// The key bytes of `v` for a tag of type `t` and length `keyLength`.
// Expects a value of the matching kind (Text for Character; Number for
// Numeric; Date for Date; DateTime, or a Date taken as its midnight, for
// DateTime; Logical for Logical; a whole Number within 32 bits for Integer)
// and, for the binary kinds, keyLength equal to fixedKeyLength(t). Returns
// nullopt on any mismatch, on a Null value and on keyLength outside
// 1..240; nothing else can fail.
std::optional<std::string> encodeInteger(int64_t v);  // nullopt outside 32 bits
std::optional<int32_t> decodeInteger(std::string_view key);  // nullopt unless 4 bytes
std::optional<std::string> encodeKey(const Value& v, KeyType t, int keyLength);

}  // namespace till::cdx
