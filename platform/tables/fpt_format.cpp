#include "platform/tables/fpt_format.h"

#include <cstring>

namespace till::tables {

namespace {
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
void putBe32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
}  // namespace

FptError decodeFptHeader(std::span<const uint8_t> bytes, FptHeader* out) {
  if (bytes.size() < kFptHeaderSize) return FptError::TooShort;
  FptHeader h;
  h.nextFree = be32(&bytes[0]);
  h.blockSize = (uint32_t(bytes[6]) << 8) | bytes[7];
  if (h.blockSize == 0) return FptError::BadBlockSize;
  *out = h;
  return FptError::None;
}

std::vector<uint8_t> encodeFptHeader(const FptHeader& h) {
  std::vector<uint8_t> b(kFptHeaderSize, 0);
  putBe32(&b[0], h.nextFree);
  b[6] = uint8_t(h.blockSize >> 8);
  b[7] = uint8_t(h.blockSize);
  return b;
}

uint32_t firstDataBlock(uint32_t blockSize) { return (kFptHeaderSize + blockSize - 1) / blockSize; }

uint32_t blocksFor(uint32_t length, uint32_t blockSize) {
  uint64_t total = uint64_t(length) + 8;
  return uint32_t((total + blockSize - 1) / blockSize);
}

FptError checkBlock(const FptHeader& h, uint32_t block, uint64_t fileSize, std::span<const uint8_t> head,
                    uint32_t* type, uint32_t* length) {
  if (h.blockSize == 0) return FptError::BadBlockSize;
  if (block < firstDataBlock(h.blockSize)) return FptError::BlockOutside;
  uint64_t off = uint64_t(block) * h.blockSize;
  if (off + 8 > fileSize || head.size() < 8) return FptError::BlockOutside;
  uint32_t t = be32(&head[0]);
  uint32_t n = be32(&head[4]);
  if (off + 8 + uint64_t(n) > fileSize) return FptError::LengthOutside;
  *type = t;
  *length = n;
  return FptError::None;
}

std::vector<uint8_t> encodeBlock(uint32_t type, std::span<const uint8_t> data, uint32_t blockSize) {
  uint32_t n = blocksFor(uint32_t(data.size()), blockSize);
  std::vector<uint8_t> b(size_t(n) * blockSize, 0);
  putBe32(&b[0], type);
  putBe32(&b[4], uint32_t(data.size()));
  if (!data.empty()) std::memcpy(&b[8], data.data(), data.size());
  return b;
}

}  // namespace till::tables
