// Fuzz target of the compound index decoder. The first byte chooses:
//  even: one page (byte 1 gives the key length, byte 2 the pad) is decoded;
//        what decodes must encode and decode back to the same entries;
//  odd:  the rest is a whole index file, opened, walked, verified and
//        changed; every write must stay on page boundaries and either inside
//        the pages the file had or appended after them.
// Any crash, hang or stray write is a finding; statuses are not.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/tables/cdx_index.h"

using namespace till::cdx;

namespace {

class CheckedFile : public PageFile {
 public:
  explicit CheckedFile(std::vector<uint8_t> b) : original_(b.size()) { mem_.setBytes(std::move(b)); }
  Status read(uint64_t off, uint8_t* buf, size_t n) override { return mem_.read(off, buf, n); }
  Status write(uint64_t off, const uint8_t* buf, size_t n) override {
    if (off % kPageSize != 0 || n % kPageSize != 0) std::abort();
    // Inside the old pages, or appended without a gap after them.
    uint64_t end = (original_ + kPageSize - 1) / kPageSize * kPageSize;
    uint64_t now = 0;
    mem_.size(&now);
    now = (now + kPageSize - 1) / kPageSize * kPageSize;
    if (off < end && off + n > end) std::abort();
    if (off > now) std::abort();
    return mem_.write(off, buf, n);
  }
  Status size(uint64_t* out) override { return mem_.size(out); }
  Status sync() override { return Status::Ok; }

 private:
  MemoryFile mem_;
  uint64_t original_;
};

void fuzzPage(const uint8_t* data, size_t size) {
  if (size < 3) return;
  int kl = 1 + data[1] % kMaxKeyLength;
  uint8_t pad = data[2] & 1 ? 0x20 : 0x00;
  uint8_t page[kPageSize] = {};
  std::memcpy(page, data + 3, std::min<size_t>(size - 3, kPageSize));
  Node n;
  bool root = false;
  if (decodeNode(page, kl, pad, n, &root) != Status::Ok) return;
  if (n.keys.size() != n.count() * kl) std::abort();
  uint8_t again[kPageSize];
  if (!nodeFits(n, kl, pad)) return;  // a foreign page may pack tighter than we do
  if (!encodeNode(n, root, kl, pad, again)) std::abort();
  Node m;
  if (decodeNode(again, kl, pad, m, nullptr) != Status::Ok) std::abort();
  if (m.keys != n.keys || m.recnos != n.recnos || m.children != n.children) std::abort();
}

void fuzzFile(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return;
  std::vector<uint8_t> bytes(data, data + size);
  std::unique_ptr<Index> ix;
  if (Index::open(std::make_unique<CheckedFile>(std::move(bytes)), false, &ix) != Status::Ok) return;
  for (int t = 1; t <= ix->tagCount(); ++t) {
    const TagInfo* info = ix->tag(t);
    if (info->keyLength == 8 && (data[0] & 2)) ix->setKeyType(t, KeyType::Numeric);
    Cursor c(*ix, t, (data[0] & 4) ? Direction::Backward : Direction::Forward);
    int steps = 0;
    if (c.first() == Status::Ok)
      while (!c.eof() && steps++ < 100000 && c.next() == Status::Ok) {
      }
    VerifyReport rep;
    ix->verify(t, 1000000, -1, &rep);
    std::string key(info->keyLength, 'M');
    bool found = false;
    c.seek(key.substr(0, 1 + data[0] % info->keyLength), true, &found);
    ix->insert(t, key, 77);
    ix->remove(t, key, 77);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1)
    fuzzFile(data + 1, size - 1);
  else
    fuzzPage(data, size);
  return 0;
}
