#pragma once
// What the written-bytes tests share: a fixed stream of numbers (the same on
// every machine) to drive a sequence of work, and the sum the tests compare
// the files it leaves with.

#include <cstdint>
#include <vector>

namespace cdxtest {

inline uint64_t fnv1a(const std::vector<uint8_t>& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t c : b) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

struct Stream {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
};

}  // namespace cdxtest
