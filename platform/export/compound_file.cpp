#include "platform/export/compound_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace till::xls {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kPerFatSector = kSector / 4;       // 128 sector ids
constexpr uint32_t kHeaderDifat = 109;                // FAT sector ids in the header
constexpr uint32_t kPerDifatSector = kPerFatSector - 1;  // the last id links the next one
constexpr uint32_t kMiniCutoff = 4096;

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

void put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One 128-byte directory entry at `at`.
void dirEntry(std::string& out, size_t at, std::string_view name, uint8_t type, uint32_t child,
              uint32_t start, uint32_t size) {
  for (size_t i = 0; i < name.size(); ++i) put16(out, at + 2 * i, static_cast<unsigned char>(name[i]));
  put16(out, at + 64, name.empty() ? 0 : static_cast<uint16_t>(2 * (name.size() + 1)));
  out[at + 66] = static_cast<char>(type);
  out[at + 67] = static_cast<char>(type == 0 ? 0 : 1);  // black
  put32(out, at + 68, kNoStream);                      // left sibling
  put32(out, at + 72, kNoStream);                      // right sibling
  put32(out, at + 76, child);
  put32(out, at + 116, start);
  put32(out, at + 120, size);  // the high half (at + 124) stays 0 in version 3
}

}  // namespace

std::optional<std::string> compoundFile(std::string_view streamName, std::string_view data) {
  if (streamName.empty() || streamName.size() > 31) return std::nullopt;
  for (char c : streamName)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return std::nullopt;
  if (data.size() >= 0x80000000u) return std::nullopt;

  const uint32_t size = std::max<uint32_t>(static_cast<uint32_t>(data.size()), kMiniCutoff);
  const uint32_t dataSectors = (size + kSector - 1) / kSector;
  const uint32_t dirSectors = 1;

  // The FAT must also describe its own sectors and the DIFAT's: grow both
  // until they cover everything.
  uint32_t fatSectors = 1, difatSectors = 0;
  for (;;) {
    const uint32_t total = dataSectors + dirSectors + fatSectors + difatSectors;
    const uint32_t needFat = (total + kPerFatSector - 1) / kPerFatSector;
    const uint32_t needDifat =
        needFat > kHeaderDifat ? (needFat - kHeaderDifat + kPerDifatSector - 1) / kPerDifatSector : 0;
    if (needFat <= fatSectors && needDifat <= difatSectors) break;
    fatSectors = std::max(fatSectors, needFat);
    difatSectors = std::max(difatSectors, needDifat);
  }

  // Sector order: the stream, the directory, the FAT, the DIFAT.
  const uint32_t dirStart = dataSectors;
  const uint32_t fatStart = dirStart + dirSectors;
  const uint32_t difatStart = fatStart + fatSectors;
  const uint32_t sectors = difatStart + difatSectors;

  std::string out(kSector * (1 + static_cast<size_t>(sectors)), '\0');

  // Header.
  static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(kSignature[i]);
  put16(out, 24, 0x003E);  // minor version
  put16(out, 26, 0x0003);  // major version 3
  put16(out, 28, 0xFFFE);  // little-endian
  put16(out, 30, 9);       // 2^9 = 512-byte sectors
  put16(out, 32, 6);       // 64-byte mini sectors
  put32(out, 40, 0);       // directory sectors: always 0 in version 3
  put32(out, 44, fatSectors);
  put32(out, 48, dirStart);
  put32(out, 52, 0);
  put32(out, 56, kMiniCutoff);
  put32(out, 60, kEndOfChain);  // no mini FAT
  put32(out, 64, 0);
  put32(out, 68, difatSectors ? difatStart : kEndOfChain);
  put32(out, 72, difatSectors);
  for (uint32_t i = 0; i < kHeaderDifat; ++i) put32(out, 76 + 4 * i, i < fatSectors ? fatStart + i : kFree);

  auto sectorAt = [](uint32_t s) { return static_cast<size_t>(s + 1) * kSector; };

  // DIFAT sectors: the FAT sector ids beyond the header's 109.
  for (uint32_t d = 0; d < difatSectors; ++d) {
    const size_t at = sectorAt(difatStart + d);
    for (uint32_t i = 0; i < kPerDifatSector; ++i) {
      const uint32_t fat = kHeaderDifat + d * kPerDifatSector + i;
      put32(out, at + 4 * i, fat < fatSectors ? fatStart + fat : kFree);
    }
    put32(out, at + 4 * kPerDifatSector, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
  }

  // FAT.
  auto fatEntry = [&](uint32_t sector, uint32_t value) {
    put32(out, sectorAt(fatStart + sector / kPerFatSector) + 4 * (sector % kPerFatSector), value);
  };
  for (uint32_t s = 0; s < fatSectors * kPerFatSector; ++s) fatEntry(s, kFree);
  for (uint32_t s = 0; s < dataSectors; ++s) fatEntry(s, s + 1 < dataSectors ? s + 1 : kEndOfChain);
  fatEntry(dirStart, kEndOfChain);
  for (uint32_t s = 0; s < fatSectors; ++s) fatEntry(fatStart + s, kFatSect);
  for (uint32_t s = 0; s < difatSectors; ++s) fatEntry(difatStart + s, kDifSect);

  // Directory: the root and the one stream; the other two entries are unused.
  const size_t dir = sectorAt(dirStart);
  dirEntry(out, dir, "Root Entry", 5, 1, kEndOfChain, 0);
  dirEntry(out, dir + 128, streamName, 2, kNoStream, 0, size);
  for (int e = 2; e < 4; ++e) {
    put32(out, dir + 128 * e + 68, kNoStream);
    put32(out, dir + 128 * e + 72, kNoStream);
    put32(out, dir + 128 * e + 76, kNoStream);
  }

  out.replace(sectorAt(0), data.size(), data);  // the padding is already zero
  return out;
}

}  // namespace till::xls
