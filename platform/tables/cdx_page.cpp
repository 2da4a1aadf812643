/*
 * Turns index nodes into fixed-size pages and back, and does the same for the header of a tag. A
 * leaf page holds bit-packed entries growing up from its head and compressed key bytes growing
 * down from its end; an interior page holds whole keys with record and child numbers. Whether a
 * leaf fits depends on its stored key bytes and its largest record number, which the node keeps up
 * to date through single inserts and removals. A written leaf also keeps an image of its page,
 * which the same changes patch in place so that writeNode can copy it instead of encoding anew. A
 * negative keyBytes means the measurements are unknown; they are then taken afresh, and the image
 * is dropped at the next change.
 */
#include "platform/tables/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace till::cdx {

// The results are string literals, so callers neither free nor copy them; a value outside the enum
// yields "?".
const char* statusName(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "not found";
    case Status::DuplicateKey: return "duplicate key";
    case Status::BadArgument: return "bad argument";
    case Status::NoSuchTag: return "no such tag";
    case Status::TagExists: return "tag exists";
    case Status::ReadOnly: return "read only";
    case Status::LockFailed: return "lock failed";
    case Status::IoError: return "i/o error";
    case Status::Damaged: return "damaged index";
  }
  return "?";
}

namespace {

// Zero still takes one bit, so no field of an entry is ever zero bits wide. For example, 0 gives
// 1, 10 gives 4 and 1000 gives 10.
int bitsFor(uint32_t v) { return std::max(1, static_cast<int>(std::bit_width(v))); }

// countBits is the width of each of the two counts, so an entry uses recBits + 2 * countBits bits
// of its entryBytes.
struct LeafShape {
  int entryBytes, recBits, countBits;
};

// Widths for a leaf: the duplicate and trailing counts get the bits that
// hold the key length, the record number the rest of the smallest whole
// number of bytes (at least three) that holds the largest record number.
LeafShape shapeFor(uint32_t maxRecno, int keyLength) {
  // With keyLength 10 and largest record number 1000, kb is 4 and need is 10 + 8 = 18 bits, so the
  // entry takes the minimum of 3 bytes and the record number gets 24 - 8 = 16 bits. Record number
  // 70000 needs 17 + 8 = 25 bits, which makes every entry of the leaf 4 bytes wide.
  int kb = bitsFor(static_cast<uint32_t>(keyLength));
  int need = bitsFor(maxRecno) + 2 * kb;
  int bytes = std::max(3, (need + 7) / 8);
  // Record numbers are 32-bit, so bits beyond that stay unused in a wide entry.
  int rec = std::min(32, bytes * 8 - 2 * kb);
  return {bytes, rec, kb};
}

// Both counts run over every key of every leaf measured or written, so they
// compare eight bytes at a time where the byte order lets them, and are
// built into their callers rather than called.
constexpr bool kWordCompare = std::endian::native == std::endian::little;

uint64_t word(const uint8_t* p) {
  // Copied rather than read through a cast pointer, because keys and entries lie at any alignment.
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Counts pad bytes from the key's end. In a little-endian word the last byte in memory is the
// highest, so the leading zero bits of the XOR with a word of pads, divided by 8, are the pad
// bytes before the first difference. A key of pads only gives keyLength.
[[gnu::always_inline]] inline size_t trailOf(const uint8_t* k, int keyLength, uint8_t pad) {
  const size_t n = static_cast<size_t>(keyLength);
  size_t t = 0;
  if constexpr (kWordCompare) {
    const uint64_t pads = 0x0101010101010101ull * pad;
    for (; n - t >= 8; t += 8)
      if (uint64_t x = word(k + n - t - 8) ^ pads) return t + static_cast<size_t>(std::countl_zero(x) / 8);
  }
  while (t < n && k[n - 1 - t] == pad) ++t;
  return t;
}

// Counts equal leading bytes, at most limit. Here the first byte in memory is the lowest of the
// word, so the trailing zero bits tell where the keys part. Callers pass the key length less the
// key's own trailing pads as limit, so that the two counts of an entry never add up to more than
// the key length.
[[gnu::always_inline]] inline size_t dupOf(const uint8_t* prev, const uint8_t* k, size_t limit) {
  size_t d = 0;
  if constexpr (kWordCompare) {
    for (; d + 8 <= limit; d += 8)
      if (uint64_t x = word(prev + d) ^ word(k + d)) return d + static_cast<size_t>(std::countr_zero(x) / 8);
    if (d + 4 <= limit) {
      uint32_t a, b;
      std::memcpy(&a, prev + d, 4);
      std::memcpy(&b, k + d, 4);
      if (uint32_t x = a ^ b) return d + static_cast<size_t>(std::countr_zero(x) / 8);
      d += 4;
    }
  }
  while (d < limit && prev[d] == k[d]) ++d;
  return d;
}

}  // namespace

int leafEntryBytes(uint32_t maxRecno, int keyLength) {
  return shapeFor(maxRecno, keyLength).entryBytes;
}

// A null prev stands for the first key of a leaf, which shares nothing. With length 10 and blank
// pads, "SMYTHE" after "SMITH" has 4 trailing blanks and shares "SM", so 10 - 4 - 2 = 4 bytes are
// stored. A key equal to the one before stores none.
size_t leafKeyBytes(const uint8_t* prev, const uint8_t* k, int keyLength, uint8_t pad) {
  size_t room = keyLength - trailOf(k, keyLength, pad);
  return room - (prev ? dupOf(prev, k, room) : 0);
}

// Measures keys begin to end - 1 as a leaf of their own: the key at begin is taken without a
// shared prefix even if the node has a key before it, and the entry width follows the largest
// record number of the range alone.
size_t leafBytes(const Node& n, size_t begin, size_t end, int keyLength, uint8_t pad) {
  if (end <= begin) return 0;
  uint32_t maxRec = 0;
  size_t data = 0;
  for (size_t i = begin; i < end; ++i) {
    maxRec = std::max(maxRec, n.recnos[i]);
    const uint8_t* k = n.key(i, keyLength);
    size_t trail = trailOf(k, keyLength, pad);
    size_t room = keyLength - trail;
    size_t dup = i == begin ? 0 : dupOf(n.key(i - 1, keyLength), k, room);
    data += room - dup;
  }
  return (end - begin) * shapeFor(maxRec, keyLength).entryBytes + data;
}

// Measures the whole node each time and leaves the kept values alone; nodeFitsKept gives the
// answer from those.
bool nodeFits(const Node& n, int keyLength, uint8_t pad) {
  if (n.leaf) return leafBytes(n, 0, n.count(), keyLength, pad) <= static_cast<size_t>(kLeafSpace);
  return n.count() <= interiorCapacity(keyLength);
}

namespace {

// Stored bytes of key i given the key before it in the leaf.
size_t storedAt(const Node& n, size_t i, int keyLength, uint8_t pad) {
  return leafKeyBytes(i ? n.key(i - 1, keyLength) : nullptr, n.key(i, keyLength), keyLength, pad);
}

// Only key bytes are summed, without the entries, since the entry width can change with the
// largest record number while the key bytes stay the same.
void measure(Node& n, int keyLength, uint8_t pad) {
  size_t data = 0;
  uint32_t maxRec = 0;
  for (size_t i = 0; i < n.count(); ++i) {
    data += storedAt(n, i, keyLength, pad);
    maxRec = std::max(maxRec, n.recnos[i]);
  }
  n.keyBytes = static_cast<int32_t>(data);
  n.maxRecno = maxRec;
}

}  // namespace

bool nodeFitsKept(Node& n, int keyLength, uint8_t pad) {
  if (!n.leaf) return n.count() <= interiorCapacity(keyLength);
  // The full pass over the keys runs only when the measurements are unknown; after that, single
  // changes adjust them.
  if (n.keyBytes < 0) measure(n, keyLength, pad);
  if (n.count() == 0) return true;
  size_t used = n.count() * shapeFor(n.maxRecno, keyLength).entryBytes + static_cast<size_t>(n.keyBytes);
  return used <= static_cast<size_t>(kLeafSpace);
}

// The new key's own bytes, and the key after it now shares its prefix with
// the new key instead of with the one before.
void keptAfterInsert(Node& n, size_t i, int keyLength, uint8_t pad) {
  // The new key must already be in the node at i. Unknown measurements stay unknown. For example,
  // with length 4, putting "BERT" between "ADAM" and "BETH" adds 4 bytes for itself, while "BETH"
  // goes from 4 to 2 because it now shares "BE", so keyBytes grows by 2.
  if (n.keyBytes < 0) return;
  int64_t bytes = n.keyBytes + static_cast<int64_t>(storedAt(n, i, keyLength, pad));
  if (i + 1 < n.count()) {
    const uint8_t* next = n.key(i + 1, keyLength);
    bytes += static_cast<int64_t>(leafKeyBytes(n.key(i, keyLength), next, keyLength, pad)) -
             static_cast<int64_t>(leafKeyBytes(i ? n.key(i - 1, keyLength) : nullptr, next, keyLength, pad));
  }
  n.keyBytes = static_cast<int32_t>(bytes);
  n.maxRecno = std::max(n.maxRecno, n.recnos[i]);
}

void keptBeforeRemove(Node& n, size_t i, int keyLength, uint8_t pad) {
  // The key must still be in the node at i, since its stored length and that of the key after it
  // are worked out from the neighbours. Removing "BERT" from between "ADAM" and "BETH" takes off 4
  // bytes and gives 2 back to "BETH".
  if (n.keyBytes < 0) return;
  if (n.recnos[i] == n.maxRecno) {
    n.keyBytes = -1;  // the largest record number goes: measure anew
    return;
  }
  int64_t bytes = n.keyBytes - static_cast<int64_t>(storedAt(n, i, keyLength, pad));
  if (i + 1 < n.count()) {
    const uint8_t* next = n.key(i + 1, keyLength);
    bytes += static_cast<int64_t>(leafKeyBytes(i ? n.key(i - 1, keyLength) : nullptr, next, keyLength, pad)) -
             static_cast<int64_t>(leafKeyBytes(n.key(i, keyLength), next, keyLength, pad));
  }
  n.keyBytes = static_cast<int32_t>(bytes);
}

// Every refusal comes before the page is first written, so a false result leaves the caller's
// buffer as it was.
bool encodeNode(const Node& n, bool isRoot, int keyLength, uint8_t pad, uint8_t* page) {
  // A leaf's counts are taken once, for its size and for its entries; no
  // entry takes less than three bytes, which bounds how many can fit.
  constexpr size_t kMostEntries = kLeafSpace / 3;
  uint8_t dups[kMostEntries], trails[kMostEntries];
  size_t used = 0;
  uint32_t maxRec = 0;
  if (n.leaf) {
    if (n.count() > kMostEntries) return false;
    for (size_t i = 0; i < n.count(); ++i) {
      maxRec = std::max(maxRec, n.recnos[i]);
      const uint8_t* k = n.key(i, keyLength);
      size_t trail = trailOf(k, keyLength, pad);
      size_t room = keyLength - trail;
      size_t dup = i == 0 ? 0 : dupOf(n.key(i - 1, keyLength), k, room);
      trails[i] = static_cast<uint8_t>(trail);
      dups[i] = static_cast<uint8_t>(dup);
      used += room - dup;
    }
    // Kept measurements that disagree would have fitted the leaf wrongly.
    if (n.keyBytes >= 0 && (static_cast<size_t>(n.keyBytes) != used || (n.count() && n.maxRecno != maxRec)))
      return false;
    if (n.count()) used += n.count() * shapeFor(maxRec, keyLength).entryBytes;
    if (used > static_cast<size_t>(kLeafSpace)) return false;
  } else if (n.count() > interiorCapacity(keyLength)) {
    return false;
  }
  std::memset(page, 0, kPageSize);
  // Bit 1 marks a leaf and bit 0 the root, so a tree of a single leaf has 3 here.
  putLe16(page, static_cast<uint16_t>((n.leaf ? 2 : 0) | (isRoot ? 1 : 0)));
  putLe16(page + 2, static_cast<uint16_t>(n.count()));
  putLe32(page + 4, n.left);
  putLe32(page + 8, n.right);
  if (!n.leaf) {
    uint8_t* p = page + kInteriorHeadSize;
    for (size_t i = 0; i < n.count(); ++i) {
      // Interior keys are stored at full length, uncompressed, and their numbers are big-endian,
      // unlike the little-endian fields of the head.
      std::memcpy(p, n.key(i, keyLength), keyLength);
      putBe32(p + keyLength, n.recnos[i]);
      putBe32(p + keyLength + 4, n.children[i]);
      p += keyLength + 8;
    }
    return true;
  }
  LeafShape s = shapeFor(maxRec, keyLength);
  // This is the gap between the last entry and the lowest key byte. The image functions work out
  // where the keys begin from it, so it has to be exact.
  putLe16(page + 12, static_cast<uint16_t>(kLeafSpace - used));
  // Shifting a 32-bit one by 32 is undefined, hence the separate case for full-width record
  // numbers.
  putLe32(page + 14, s.recBits >= 32 ? 0xFFFFFFFFu : ((1u << s.recBits) - 1));
  page[18] = static_cast<uint8_t>((1u << s.countBits) - 1);
  page[19] = static_cast<uint8_t>((1u << s.countBits) - 1);
  page[20] = static_cast<uint8_t>(s.recBits);
  page[21] = static_cast<uint8_t>(s.countBits);
  page[22] = static_cast<uint8_t>(s.countBits);
  page[23] = static_cast<uint8_t>(s.entryBytes);
  // The entries first, as whole words where the page has room: a word's
  // bytes past its entry are zero (every field fits the entry), so they
  // leave the free space as it was, and the keys written next overwrite
  // any that reach them.
  uint8_t* entry = page + kLeafHeadSize;
  for (size_t i = 0; i < n.count(); ++i) {
    // The record number takes the lowest bits, then the duplicate count, then the trailing count.
    // With 16 and 4 bits, record 5 with dup 2 and trail 4 gives 0x420005, stored as the bytes 05
    // 00 42.
    uint64_t v = uint64_t(n.recnos[i]) | uint64_t(dups[i]) << s.recBits |
                 uint64_t(trails[i]) << (s.recBits + s.countBits);
    if (kWordCompare && entry + 8 <= page + kPageSize) {
      std::memcpy(entry, &v, 8);
    } else {
      for (int b = 0; b < s.entryBytes; ++b) entry[b] = static_cast<uint8_t>(v >> (8 * b));
    }
    entry += s.entryBytes;
  }
  // Key bytes are laid from the page's end downwards, so the first key lies highest. No offsets
  // are stored; a reader finds a key by adding up the lengths before it.
  size_t top = kPageSize;
  for (size_t i = 0; i < n.count(); ++i) {
    size_t len = keyLength - trails[i] - dups[i];
    top -= len;
    std::memcpy(page + top, n.key(i, keyLength) + dups[i], len);
  }
  return true;
}

namespace {

// The kept page's entry fields, as encodeNode laid them out.
struct ImageShape {
  int entryBytes, recBits, countBits;
  uint32_t countMask;
};

ImageShape imageShape(const uint8_t* page) {
  // One count width is enough, because encodeNode writes the same width for both counts.
  return {page[23], page[20], page[21], (1u << page[21]) - 1};
}

uint64_t entryAt(const uint8_t* page, const ImageShape& s, size_t i) {
  const uint8_t* e = page + kLeafHeadSize + i * s.entryBytes;
  if (kWordCompare && e + 8 <= page + kPageSize) {
    // A word read also picks up bytes of the entries that follow, which the mask cuts off; a
    // 3-byte entry keeps the low 24 bits. An 8-byte entry is set apart because a shift by 64 is
    // undefined.
    const uint64_t mask = s.entryBytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * s.entryBytes)) - 1;
    return word(e) & mask;
  }
  uint64_t v = 0;
  for (int b = 0; b < s.entryBytes; ++b) v |= uint64_t(e[b]) << (8 * b);
  return v;
}

void putEntry(uint8_t* page, const ImageShape& s, size_t i, uint32_t recno, size_t dup, size_t trail) {
  uint64_t v = uint64_t(recno) | uint64_t(dup) << s.recBits | uint64_t(trail) << (s.recBits + s.countBits);
  uint8_t* e = page + kLeafHeadSize + i * s.entryBytes;
  // Written byte by byte, as a whole word would clear the start of the entry after this one, which
  // is already in place here.
  for (int b = 0; b < s.entryBytes; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
}

// Stored length of the entry with value v.
size_t storedLength(uint64_t v, const ImageShape& s, int keyLength) {
  size_t dup = (v >> s.recBits) & s.countMask, trail = (v >> (s.recBits + s.countBits)) & s.countMask;
  return keyLength - dup - trail;
}

// Where the stored bytes of entry i end (they run down from there): the
// page's end less what the entries before it store.
size_t keyTop(const uint8_t* page, const ImageShape& s, size_t i, int keyLength) {
  // The two counts of an entry together: what it does not store.
  const int shift = s.recBits;
  // Both counts are taken out in one step and then split. With length 10 and two entries that
  // leave out 4 and 6 bytes, entry 2 ends 20 - 10 = 10 bytes below the page's end. The walk covers
  // all entries before i, so its cost grows with i.
  const uint64_t both = (uint64_t{1} << (2 * s.countBits)) - 1;
  const uint32_t mask = s.countMask;
  size_t cut = 0;
  for (size_t j = 0; j < i; ++j) {
    uint64_t c = (entryAt(page, s, j) >> shift) & both;
    cut += (c & mask) + (c >> s.countBits);
  }
  return kPageSize - (i * static_cast<size_t>(keyLength) - cut);
}

bool sameShape(const ImageShape& s, uint32_t maxRecno, int keyLength) {
  // An image can be patched only while the entry layout stays the same; a larger record number
  // that widens the fields would mean repacking all the entries.
  LeafShape w = shapeFor(maxRecno, keyLength);
  return w.entryBytes == s.entryBytes && w.recBits == s.recBits && w.countBits == s.countBits;
}

}  // namespace

// Expects the new entry in the node at i and keptAfterInsert already done, because keyBytes and
// maxRecno are read as the values after the insert. The image itself still holds the page before
// it. Where patching is not possible the image is cleared, and writeNode encodes the node in full.
void imageAfterInsert(Node& n, size_t i, int keyLength, uint8_t pad) {
  if (n.image.empty()) return;
  uint8_t* page = n.image.data();
  const ImageShape s = imageShape(page);
  const size_t count = n.count();  // with the new entry
  if (n.keyBytes < 0 || count < 2 || !sameShape(s, n.maxRecno, keyLength) ||
      count * s.entryBytes + static_cast<size_t>(n.keyBytes) > static_cast<size_t>(kLeafSpace)) {
    n.image.clear();
    return;
  }
  const size_t kl = static_cast<size_t>(keyLength);
  const uint8_t* k = n.key(i, keyLength);
  const uint8_t* prev = i ? n.key(i - 1, keyLength) : nullptr;
  const size_t kTrail = trailOf(k, keyLength, pad), kDup = prev ? dupOf(prev, k, kl - kTrail) : 0;
  const size_t kLen = kl - kTrail - kDup;
  const size_t top = keyTop(page, s, i, keyLength);
  const size_t usedOld = static_cast<size_t>(kLeafSpace) - getLe16(page + 12);
  // The lowest key byte in use: the used space less the old entries is the length of all stored
  // keys.
  const size_t oldBottom = kPageSize - (usedOld - (count - 1) * s.entryBytes);
  // The entry that followed the new one now shares its prefix with it.
  size_t nextOld = 0, nextLen = 0, nextDup = 0, nextTrail = 0;
  const bool hasNext = i + 1 < count;
  if (hasNext) {
    // The image does not have the new entry yet, so the key at i + 1 in the node is still entry i
    // here.
    nextOld = storedLength(entryAt(page, s, i), s, keyLength);
    const uint8_t* q = n.key(i + 1, keyLength);
    nextTrail = trailOf(q, keyLength, pad);
    nextDup = dupOf(k, q, kl - nextTrail);
    nextLen = kl - nextTrail - nextDup;
  }
  // Keys after the two rewritten ones keep their bytes and move.
  const size_t restTop = top - nextOld;
  // The change can be negative. With length 4, putting "A" first, before "A  B", stores 1 byte for
  // each where "A  B" took 4 alone, so delta is 2 - 4 = -2.
  const ptrdiff_t delta = static_cast<ptrdiff_t>(kLen + nextLen) - static_cast<ptrdiff_t>(nextOld);
  // The later keys have to move before the two rewritten ones are copied in, which may land on
  // their old place. The entries grow only afterwards, since with a negative delta they may reach
  // into space the keys have just left.
  std::memmove(page + oldBottom - delta, page + oldBottom, restTop - oldBottom);
  // Bytes given up by the keys become free space, which is kept zero as encodeNode leaves it.
  if (delta < 0) std::memset(page + oldBottom, 0, static_cast<size_t>(-delta));
  std::memcpy(page + top - kLen, k + kDup, kLen);
  if (hasNext) std::memcpy(page + top - kLen - nextLen, n.key(i + 1, keyLength) + nextDup, nextLen);
  // Entries from i on move one place up; the new one and the next are set.
  uint8_t* entries = page + kLeafHeadSize;
  std::memmove(entries + (i + 1) * s.entryBytes, entries + i * s.entryBytes, (count - 1 - i) * s.entryBytes);
  putEntry(page, s, i, n.recnos[i], kDup, kTrail);
  if (hasNext) putEntry(page, s, i + 1, n.recnos[i + 1], nextDup, nextTrail);
  putLe16(page + 2, static_cast<uint16_t>(count));
  putLe16(page + 12, static_cast<uint16_t>(kLeafSpace - count * s.entryBytes - n.keyBytes));
}

// Runs while the entry is still in the node at i. Removing the largest record number drops the
// image, since the fields might then be narrower, and so does removing the only entry.
void imageBeforeRemove(Node& n, size_t i, int keyLength, uint8_t pad) {
  if (n.image.empty()) return;
  uint8_t* page = n.image.data();
  const ImageShape s = imageShape(page);
  const size_t count = n.count();  // still with the entry
  if (n.keyBytes < 0 || count < 2 || n.recnos[i] == n.maxRecno) {
    n.image.clear();
    return;
  }
  const size_t kl = static_cast<size_t>(keyLength);
  const size_t top = keyTop(page, s, i, keyLength);
  const size_t used = static_cast<size_t>(kLeafSpace) - getLe16(page + 12);
  const size_t oldBottom = kPageSize - (used - count * s.entryBytes);
  // Lengths being replaced are read from the image, while the new ones are worked out from the
  // node's keys.
  const size_t kLen = storedLength(entryAt(page, s, i), s, keyLength);
  size_t nextOld = 0, nextLen = 0, nextDup = 0, nextTrail = 0;
  const bool hasNext = i + 1 < count;
  if (hasNext) {
    nextOld = storedLength(entryAt(page, s, i + 1), s, keyLength);
    const uint8_t* q = n.key(i + 1, keyLength);
    const uint8_t* prev = i ? n.key(i - 1, keyLength) : nullptr;
    nextTrail = trailOf(q, keyLength, pad);
    // The following key loses its old neighbour and is compressed against the key before the
    // removed one, or stored without a shared prefix if it becomes the first.
    nextDup = prev ? dupOf(prev, q, kl - nextTrail) : 0;
    nextLen = kl - nextTrail - nextDup;
  }
  const size_t restTop = top - kLen - nextOld;
  const ptrdiff_t delta = static_cast<ptrdiff_t>(kLen + nextOld) - static_cast<ptrdiff_t>(nextLen);
  std::memmove(page + oldBottom + delta, page + oldBottom, restTop - oldBottom);
  if (delta > 0) std::memset(page + oldBottom, 0, static_cast<size_t>(delta));
  if (hasNext) std::memcpy(page + top - nextLen, n.key(i + 1, keyLength) + nextDup, nextLen);
  uint8_t* entries = page + kLeafHeadSize;
  std::memmove(entries + i * s.entryBytes, entries + (i + 1) * s.entryBytes, (count - 1 - i) * s.entryBytes);
  // The last entry's old slot turns into free space and is cleared like the rest of it.
  std::memset(entries + (count - 1) * s.entryBytes, 0, s.entryBytes);
  if (hasNext) putEntry(page, s, i, n.recnos[i + 1], nextDup, nextTrail);
  const size_t keysLeft = used - count * s.entryBytes - static_cast<size_t>(delta);
  putLe16(page + 2, static_cast<uint16_t>(count - 1));
  putLe16(page + 12, static_cast<uint16_t>(kLeafSpace - (count - 1) * s.entryBytes - keysLeft));
}

bool writeNode(Node& n, bool isRoot, int keyLength, uint8_t pad, uint8_t* page) {
  // The count check turns away an image that missed an insert or a removal. It sees only the
  // count, so code that changes keys or record numbers in place has to clear the image itself.
  if (n.leaf && !n.image.empty() && getLe16(n.image.data() + 2) == n.count()) {
    std::memcpy(page, n.image.data(), kPageSize);
    // The root flag and the sibling links can change without touching the image, so they are set
    // from the node on each write.
    putLe16(page, static_cast<uint16_t>(2 | (isRoot ? 1 : 0)));
    putLe32(page + 4, n.left);
    putLe32(page + 8, n.right);
    return true;
  }
  n.image.clear();
  if (!encodeNode(n, isRoot, keyLength, pad, page)) return false;
  // An image is kept only along with known measurements, as the image functions would clear it at
  // once without them.
  if (n.leaf && n.keyBytes >= 0) {
    n.image.resize(kPageSize);
    std::memcpy(n.image.data(), page, kPageSize);
  }
  return true;
}

// Builds into a local node and hands it over at the end, so out and isRoot are unchanged when
// Damaged is returned. isRoot may be null.
Status decodeNode(const uint8_t* page, int keyLength, uint8_t pad, Node& out, bool* isRoot) {
  if (keyLength < 1 || keyLength > kMaxKeyLength) return Status::Damaged;
  uint16_t attr = getLe16(page);
  if (attr > 3) return Status::Damaged;
  size_t count = getLe16(page + 2);
  Node n;
  n.leaf = (attr & 2) != 0;
  n.left = getLe32(page + 4);
  n.right = getLe32(page + 8);
  if (!n.leaf) {
    // An interior page must have at least one child, whereas a leaf may be empty.
    if (count == 0 || count > interiorCapacity(keyLength)) return Status::Damaged;
    n.keys.resize(count * keyLength);
    n.recnos.resize(count);
    n.children.resize(count);
    const uint8_t* p = page + kInteriorHeadSize;
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(n.keys.data() + i * keyLength, p, keyLength);
      n.recnos[i] = getBe32(p + keyLength);
      uint32_t child = getBe32(p + keyLength + 4);
      // A child is a page position within the file, so it must be a nonzero multiple of the page
      // size.
      if (child == 0 || child == kNoPage || child % kPageSize != 0) return Status::Damaged;
      n.children[i] = child;
      p += keyLength + 8;
    }
  } else {
    uint32_t recMask = getLe32(page + 14);
    uint8_t dupMask = page[18], trailMask = page[19];
    int recBits = page[20], dupBits = page[21], trailBits = page[22], entryBytes = page[23];
    if (count > 0) {
      // The widths come from the page and need not match what shapeFor would choose. They must fit
      // the 64-bit value an entry is read into; with no entries they are not used to read
      // anything.
      if (entryBytes < 1 || entryBytes > 8 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
          recBits + dupBits + trailBits > entryBytes * 8)
        return Status::Damaged;
      if (count * static_cast<size_t>(entryBytes) > static_cast<size_t>(kLeafSpace))
        return Status::Damaged;
    }
    n.keys.resize(count * keyLength);
    n.recnos.resize(count);
    const size_t entryEnd = kLeafHeadSize + count * entryBytes;
    size_t top = kPageSize;
    const uint8_t* entry = page + kLeafHeadSize;
    uint8_t* prev = nullptr;
    const uint64_t entryMask = entryBytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * entryBytes)) - 1;
    for (size_t i = 0; i < count; ++i) {
      uint64_t v = 0;
      if (kWordCompare && entry + 8 <= page + kPageSize) {
        v = word(entry) & entryMask;
      } else {
        for (int b = 0; b < entryBytes; ++b) v |= uint64_t(entry[b]) << (8 * b);
      }
      entry += entryBytes;
      uint32_t recno = static_cast<uint32_t>(v & recMask);
      size_t dup = static_cast<size_t>((v >> recBits) & dupMask);
      size_t trail = static_cast<size_t>((v >> (recBits + dupBits)) & trailMask);
      if (dup + trail > static_cast<size_t>(keyLength)) return Status::Damaged;
      // The first key has no key before it to take a prefix from, and prev is still null.
      if (i == 0 && dup != 0) return Status::Damaged;
      size_t len = keyLength - dup - trail;
      // Keeps the key bytes from running down into the entries. Adding len to the left end,
      // instead of subtracting it from top, avoids an unsigned wrap.
      if (top < entryEnd + len) return Status::Damaged;
      top -= len;
      uint8_t* k = n.keys.data() + i * keyLength;
      // The key is put together from the prefix of the key before it, its stored bytes and the
      // pads. prev points into the keys array, which is sized before the loop and so does not
      // move.
      if (dup) std::memcpy(k, prev, dup);
      std::memcpy(k + dup, page + top, len);
      std::memset(k + dup + len, pad, trail);
      n.recnos[i] = recno;
      prev = k;
    }
  }
  out.leaf = n.leaf;
  out.left = n.left;
  out.right = n.right;
  out.keys = std::move(n.keys);
  out.recnos = std::move(n.recnos);
  out.children = std::move(n.children);
  // A peer may store a key less compressed than this encoder would, so the
  // page's own lengths are not the measurements a change is fitted by.
  out.keyBytes = -1;
  out.image.clear();
  if (isRoot) *isRoot = (attr & 1) != 0;
  return Status::Ok;
}

// Reads the header proper and the expression text pool that starts one page after it. out is
// assigned only on success.
Status decodeTagHeader(const uint8_t* b, TagHeader& out) {
  TagHeader h;
  h.root = getLe32(b);
  h.freeList = getLe32(b + 4);
  h.version = getBe32(b + 8);
  h.keyLength = getLe16(b + 12);
  h.options = b[14];
  h.signature = b[15];
  h.descending = getLe16(b + 502) != 0;
  // The collation name has at most 8 bytes and no end byte when it fills them all.
  for (int i = 494; i < 502 && b[i] != 0; ++i) h.collation += char(b[i]);
  while (!h.collation.empty() && h.collation.back() == ' ') h.collation.pop_back();
  if (h.keyLength < 1 || h.keyLength > kMaxKeyLength) return Status::Damaged;
  if (h.root == 0 || h.root == kNoPage || h.root % kPageSize != 0) return Status::Damaged;
  // The key text starts the pool and the FOR text follows its end byte; the
  // stored lengths count the end bytes.
  size_t keyLen = getLe16(b + 510), forLen = getLe16(b + 506);
  size_t keyPos = getLe16(b + 508);
  // Checking keyPos first keeps the subtraction from wrapping.
  if (keyPos > kPageSize || keyLen > kPageSize - keyPos) return Status::Damaged;
  const uint8_t* pool = b + kPageSize;
  auto text = [&](size_t pos, size_t len) {
    std::string s(reinterpret_cast<const char*>(pool + pos), len);
    // The stored length includes the end byte, so the text is cut at the first zero.
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
  };
  h.keyExpr = text(keyPos, keyLen);
  size_t forPos = keyPos + keyLen;
  if (forLen > kPageSize - std::min<size_t>(forPos, kPageSize)) return Status::Damaged;
  h.forExpr = forLen ? text(forPos, forLen) : std::string();
  out = std::move(h);
  return Status::Ok;
}

// Both texts with their end bytes must share one page-sized pool, and b must hold kHeaderSize
// bytes. A refusal comes before anything is written.
bool encodeTagHeader(const TagHeader& h, uint8_t* b) {
  size_t keyLen = h.keyExpr.size() + 1, forLen = h.forExpr.size() + 1;
  if (keyLen + forLen > kPageSize) return false;
  // A zero byte inside a text would end it early when decodeTagHeader reads it back.
  if (h.keyExpr.find('\0') != std::string::npos || h.forExpr.find('\0') != std::string::npos)
    return false;
  std::memset(b, 0, kHeaderSize);
  putLe32(b, h.root);
  putLe32(b + 4, h.freeList);
  putBe32(b + 8, h.version);
  putLe16(b + 12, static_cast<uint16_t>(h.keyLength));
  b[14] = h.options;
  b[15] = h.signature;
  std::memcpy(b + 494, h.collation.data(), std::min<size_t>(h.collation.size(), 8));
  putLe16(b + 502, h.descending ? 1 : 0);
  // A key text of 11 characters has keyLen 12, so the FOR text starts at 12. An empty FOR text
  // still has length 1 for its end byte and reads back as empty.
  putLe16(b + 504, static_cast<uint16_t>(keyLen));  // where the FOR text starts
  putLe16(b + 506, static_cast<uint16_t>(forLen));
  putLe16(b + 508, 0);
  putLe16(b + 510, static_cast<uint16_t>(keyLen));
  // The end bytes are not copied; they are left from the clearing above.
  std::memcpy(b + kPageSize, h.keyExpr.data(), h.keyExpr.size());
  std::memcpy(b + kPageSize + keyLen, h.forExpr.data(), h.forExpr.size());
  return true;
}

}  // namespace till::cdx
