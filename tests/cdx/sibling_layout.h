#pragma once
// Pages of a compound index laid out byte by byte from the published file
// description, not through the code under test, so that tests can hand the
// engine files as a sibling program leaves them. Leaves use 4-byte entries
// (22 record bits, 5 duplicate bits, 5 trailing bits), other widths than
// this program writes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace siblinglayout {

inline void le16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
inline void le32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline void be32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A header page pair: root, key length, options, expressions.
inline std::string header(uint32_t root, int keyLength, uint8_t options, const std::string& key,
                          const std::string& forExpr) {
  std::string b(1024, '\0');
  le32(b, 0, root);
  le32(b, 4, 0xFFFFFFFF);
  le16(b, 12, static_cast<uint16_t>(keyLength));
  b[14] = static_cast<char>(options);
  b[15] = 1;
  le16(b, 504, static_cast<uint16_t>(key.size() + 1));
  le16(b, 506, static_cast<uint16_t>(forExpr.size() + 1));
  le16(b, 510, static_cast<uint16_t>(key.size() + 1));
  b.replace(512, key.size(), key);
  b.replace(512 + key.size() + 1, forExpr.size(), forExpr);
  return b;
}

// A root leaf; keys are given whole and compressed here.
inline std::string leaf(const std::vector<std::pair<std::string, uint32_t>>& entries, int keyLength,
                        char padByte) {
  std::string b(512, '\0');
  le16(b, 0, 3);
  le16(b, 2, static_cast<uint16_t>(entries.size()));
  le32(b, 4, 0xFFFFFFFF);
  le32(b, 8, 0xFFFFFFFF);
  le32(b, 14, (1u << 22) - 1);
  b[18] = 0x1F;
  b[19] = 0x1F;
  b[20] = 22;
  b[21] = 5;
  b[22] = 5;
  b[23] = 4;
  size_t top = 512, used = 0;
  std::string prev;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string k = entries[i].first;
    k.resize(keyLength, padByte);
    size_t trail = 0;
    while (trail < k.size() && k[k.size() - 1 - trail] == padByte) ++trail;
    size_t dup = 0;
    while (i && dup < k.size() - trail && prev[dup] == k[dup]) ++dup;
    uint32_t v = entries[i].second | static_cast<uint32_t>(dup) << 22 | static_cast<uint32_t>(trail) << 27;
    le32(b, 24 + 4 * i, v);
    size_t len = k.size() - dup - trail;
    top -= len;
    b.replace(top, len, k.substr(dup, len));
    used += 4 + len;
    prev = k;
  }
  le16(b, 12, static_cast<uint16_t>(488 - used));
  return b;
}

}  // namespace siblinglayout
