// Fuzz target of the DBF header and record decoder: the input is a whole
// table file. Damage must come back as a FormatError; every record the
// decoder accepts is decoded field by field, and a value read from a
// Windows-1250 table must survive being written back and read again (a
// decoder and encoder that disagree would corrupt a sibling's row on the
// first replace). The same bytes are then opened as a table through the
// engine, beside a valid empty memo file, and read whole.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/dbf/open_path.h"
#include "platform/tables/dbf_format.h"
#include "platform/tables/fpt_format.h"

using namespace till::tables;

namespace {

// A bound on the rows looked at per input, so a huge count in a small file
// cannot stall the run; the decoder's own checks are what is under test.
constexpr uint32_t kMaxRows = 4096;

void roundTrip(const DbfHeader& h, int i, const till::Value& v, std::span<const uint8_t> rec) {
  const FieldDesc& f = h.fields[i];
  if (v.isNull() || f.isMemo() || f.isSystem()) return;
  // Only the types whose stored form is text or exact integers; B is a double
  // and Q raw bytes, compared elsewhere.
  if (f.type != 'C' && f.type != 'N' && f.type != 'D' && f.type != 'L' && f.type != 'T' &&
      f.type != 'I' && f.type != 'Y')
    return;
  if (h.codePage() != CodePage::Win1250) return;  // a DOS page maps some bytes to '?'
  std::vector<uint8_t> copy(rec.begin(), rec.end());
  if (encodeField(h, i, v, h.codePage(), copy) != EncodeResult::Ok) return;
  till::Value again = decodeField(h, i, copy, h.codePage());
  if (!(again == v)) std::abort();
}

void decodeDirectly(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  uint16_t headerLength = 0;
  if (peekHeaderLength(bytes, &headerLength) != FormatError::None) return;
  DbfHeader h;
  if (decodeHeader(bytes, &h) != FormatError::None) return;
  uint32_t count = 0;
  (void)effectiveCount(h, size, false, &count);
  if (effectiveCount(h, size, true, &count) != FormatError::None) return;
  for (uint32_t recno = 1; recno <= count && recno <= kMaxRows; ++recno) {
    uint64_t off = h.recordOffset(recno);
    // A lenient count must never promise a row the file does not hold.
    if (off + h.recordLength > size) std::abort();
    std::span<const uint8_t> rec = bytes.subspan(off, h.recordLength);
    for (int i = 0; i < static_cast<int>(h.fields.size()); ++i) {
      const FieldDesc& f = h.fields[i];
      if (f.isMemo()) {
        (void)memoBlock(f, rec);
        continue;
      }
      (void)isNullValue(h, i, rec);
      roundTrip(h, i, decodeField(h, i, rec, h.codePage()), rec);
    }
  }
  // A header the decoder accepted must encode to bytes it accepts again.
  std::vector<uint8_t> encoded = encodeHeader(h);
  DbfHeader again;
  if (decodeHeader(encoded, &again) != FormatError::None) std::abort();
  if (again.fields.size() != h.fields.size() || again.recordLength != h.recordLength) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  decodeDirectly(bytes);
  static const std::vector<uint8_t> emptyMemo = encodeFptHeader(FptHeader{firstDataBlock(64), 64});
  fuzzsupport::openAndReadAll(bytes, emptyMemo);
  return 0;
}
