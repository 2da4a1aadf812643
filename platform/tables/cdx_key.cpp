/*
 * Turns table values into fixed-length byte strings whose unsigned byte order matches the order of
 * the values, so that keys can be compared without knowing their type. encodeKey checks the value
 * against the key type and length, then hands numbers, dates and times to encodeDouble or
 * encodeInteger, which store the high byte first. The decoders undo those two encodings. A value
 * that cannot be represented yields nullopt, not an approximate key.
 */
#include "platform/tables/cdx_key.h"

#include <cmath>
#include <cstring>

namespace till::cdx {

// Zero means the type fixes no length, so the tag's own key length applies.
int fixedKeyLength(KeyType t) {
  switch (t) {
    case KeyType::Numeric:
    case KeyType::Date:
    case KeyType::DateTime: return 8;
    case KeyType::Logical: return 1;
    case KeyType::Integer: return 4;
    case KeyType::Character: return 0;
  }
  return 0;
}

// For example, 1.0 (3FF0 and zeros) becomes BFF0 and zeros, while -1.0 (BFF0 and zeros) becomes
// 400F followed by FF bytes, which sorts lower.
std::optional<std::string> encodeDouble(double v) {
  if (std::isnan(v)) return std::nullopt;
  if (v == 0) v = 0;  // folds -0 into +0 so that both give one key
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  // Positive values sort above negatives once the sign bit is set; inverting
  // a negative reverses its magnitude order.
  bits = (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (56 - 8 * i));
  return out;
}

std::optional<double> decodeDouble(std::string_view key) {
  if (key.size() != 8) return std::nullopt;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(key[i]);
  // A set top bit marks a key made from zero or a positive value, the reverse of the sign bit in a
  // double.
  bits = (bits >> 63) ? (bits & ~(uint64_t{1} << 63)) : ~bits;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::optional<std::string> encodeInteger(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  // Flipping the sign bit puts negatives first: -1 becomes 7FFFFFFF, 0 becomes 80000000.
  uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(v)) ^ 0x80000000u;
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(bits >> (24 - 8 * i));
  return out;
}

std::optional<int32_t> decodeInteger(std::string_view key) {
  if (key.size() != 4) return std::nullopt;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<uint8_t>(key[i]);
  return static_cast<int32_t>(bits ^ 0x80000000u);
}

std::optional<std::string> encodeKey(const Value& v, KeyType t, int keyLength) {
  if (keyLength < 1 || keyLength > 240) return std::nullopt;
  if (t != KeyType::Character && keyLength != fixedKeyLength(t)) return std::nullopt;
  switch (t) {
    case KeyType::Character: {
      if (v.type() != ValueType::Text) return std::nullopt;
      // Longer text is cut, so texts that differ only beyond keyLength share a key; shorter text
      // is padded with blanks.
      std::string s = v.asText().substr(0, static_cast<size_t>(keyLength));
      s.resize(static_cast<size_t>(keyLength), ' ');
      return s;
    }
    case KeyType::Numeric:
      if (v.type() != ValueType::Number) return std::nullopt;
      return encodeDouble(v.asNumber().toDouble());
    case KeyType::Date:
      if (v.type() != ValueType::Date) return std::nullopt;
      return encodeDouble(static_cast<double>(v.asDate().julian()));
    case KeyType::DateTime: {
      if (v.type() == ValueType::Date)
        return encodeDouble(static_cast<double>(v.asDate().julian()));
      if (v.type() != ValueType::DateTime) return std::nullopt;
      const DateTime& dt = v.asDateTime();
      if (dt.isEmpty()) return encodeDouble(0.0);
      // The time is a fraction of a day: noon, 43200000 ms, adds 0.5. A plain Date therefore gets
      // the same key as its midnight.
      return encodeDouble(static_cast<double>(dt.date().julian()) +
                          static_cast<double>(dt.msOfDay()) / 86400000.0);
    }
    case KeyType::Logical:
      if (v.type() != ValueType::Logical) return std::nullopt;
      return std::string(1, v.asLogical() ? 'T' : 'F');
    case KeyType::Integer: {
      if (v.type() != ValueType::Number) return std::nullopt;
      int64_t i = v.asNumber().toInt64();
      // Converting back and comparing rejects numbers that an integer cannot hold exactly, such as
      // 2.5.
      if (!(Decimal::fromInt(i) == v.asNumber())) return std::nullopt;
      return encodeInteger(i);
    }
  }
  return std::nullopt;
}

}  // namespace till::cdx
