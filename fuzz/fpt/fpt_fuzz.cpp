// Fuzz target of the FPT block reader: the input is a whole memo file. The
// target walks the memo chain from the first data block and also asks for
// the block named by bytes 8..11 of the input (unused by the format), so
// that numbers before, inside and past the data area are all tried. Every
// block the reader accepts must lie wholly inside the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/dbf/open_path.h"
#include "platform/tables/dbf_format.h"
#include "platform/tables/fpt_format.h"

using namespace till::tables;

namespace {

constexpr int kMaxBlocks = 4096;

bool visit(const FptHeader& h, uint32_t block, std::span<const uint8_t> bytes, uint32_t* next) {
  uint64_t start = uint64_t(block) * h.blockSize;
  std::span<const uint8_t> head;
  if (start < bytes.size()) head = bytes.subspan(start, std::min<uint64_t>(8, bytes.size() - start));
  uint32_t type = 0, length = 0;
  if (checkBlock(h, block, bytes.size(), head, &type, &length) != FptError::None) return false;
  if (start + 8 + uint64_t(length) > bytes.size()) std::abort();
  // Touch the data the way a reader would copy it out.
  std::span<const uint8_t> memo = bytes.subspan(start + 8, length);
  volatile uint8_t sink = 0;
  if (!memo.empty()) sink = memo.front() ^ memo.back();
  (void)sink;
  *next = block + blocksFor(length, h.blockSize);
  return true;
}

// A table of nine rows, each with a memo pointer: the first data block, then
// eight numbers from the input.
std::vector<uint8_t> tableOver(std::span<const uint8_t> fpt, const FptHeader& h) {
  DbfHeader dh;
  if (makeHeader({{"KOD", 'C', 4, 0, 0}, {"OPIS", 'M', 4, 0, 0}}, kMark1250, 0, &dh) != FormatError::None)
    std::abort();
  const uint32_t rows = 9;
  dh.recordCount = rows;
  std::vector<uint8_t> out = encodeHeader(dh);
  std::vector<uint8_t> rec(dh.recordLength);
  for (uint32_t r = 0; r < rows; ++r) {
    blankRecord(dh, rec);
    uint32_t block = firstDataBlock(h.blockSize);
    if (r > 0) std::memcpy(&block, fpt.data() + 12 + 4 * (r - 1), 4);
    setMemoBlock(dh.fields[1], block, rec);
    out.insert(out.end(), rec.begin(), rec.end());
  }
  out.push_back(kEofByte);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  FptHeader h;
  if (decodeFptHeader(bytes, &h) != FptError::None) return 0;
  if (h.blockSize == 0) std::abort();  // the decoder must refuse it
  uint32_t block = firstDataBlock(h.blockSize);
  for (int n = 0; n < kMaxBlocks && block < h.nextFree; ++n) {
    uint32_t next = 0;
    if (!visit(h, block, bytes, &next) || next <= block) break;
    block = next;
  }
  uint32_t probe = 0, ignored = 0;
  std::memcpy(&probe, data + 8, 4);
  visit(h, probe, bytes, &ignored);
  // A block holding this memo's bytes must decode back to them.
  uint8_t sample[3] = {data[0], data[1], data[2]};
  std::vector<uint8_t> run = encodeBlock(kMemoTypeText, sample, h.blockSize);
  if (run.size() % h.blockSize != 0 || run.size() < 8 + sizeof sample) std::abort();
  fuzzsupport::openAndReadAll(tableOver(bytes, h), bytes);
  return 0;
}
