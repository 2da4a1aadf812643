#pragma once
// The FPT memo file format, as pure functions over byte spans.
//
// A 512-byte header: next free block (big-endian, 4 bytes), two unused bytes,
// block size (big-endian, 2 bytes). Blocks are counted from the start of the
// file, so the first usable block is 512 / block size (rounded up). A memo
// occupies whole blocks: an 8-byte block header (type big-endian: 0 picture,
// 1 text; length big-endian) followed by the data.

#include <cstdint>
#include <span>
#include <vector>

namespace till::tables {

constexpr uint32_t kFptHeaderSize = 512;
constexpr uint32_t kFptDefaultBlockSize = 64;
constexpr uint32_t kMemoTypePicture = 0;
constexpr uint32_t kMemoTypeText = 1;

struct FptHeader {
  uint32_t nextFree = 0;  // first block past the used part
  uint32_t blockSize = kFptDefaultBlockSize;
};

enum class FptError {
  None,
  TooShort,       // fewer than 512 bytes
  BadBlockSize,   // 0
  BlockOutside,   // a block number before the data area or past the file
  LengthOutside,  // a memo length running past the file
};

FptError decodeFptHeader(std::span<const uint8_t> bytes, FptHeader* out);
// 512 header bytes.
std::vector<uint8_t> encodeFptHeader(const FptHeader& h);

// The first usable block for a block size.
uint32_t firstDataBlock(uint32_t blockSize);
// Blocks a memo of `length` data bytes occupies (header included).
uint32_t blocksFor(uint32_t length, uint32_t blockSize);

// Checks that block `block` lies in a file of fileSize bytes and reads its
// type and length from the 8 bytes at its start (`head`). On success the
// data is at block * blockSize + 8, length bytes, all inside the file.
FptError checkBlock(const FptHeader& h, uint32_t block, uint64_t fileSize,
                    std::span<const uint8_t> head, uint32_t* type, uint32_t* length);

// The bytes of a memo block run: 8-byte head, data, zero padding to whole
// blocks.
std::vector<uint8_t> encodeBlock(uint32_t type, std::span<const uint8_t> data, uint32_t blockSize);

}  // namespace till::tables
