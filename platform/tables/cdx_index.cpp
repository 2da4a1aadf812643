#include "platform/tables/cdx_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <unordered_set>

namespace till::cdx {

using detail::PathStep;
using NodeRef = std::shared_ptr<Node>;
using Path = std::vector<PathStep>;

namespace {

constexpr size_t kMaxDepth = 32;  // far above any real tree; guards loops

bool validTagName(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  if (n[0] >= '0' && n[0] <= '9') return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

size_t nodeMemory(const Node& n) {
  return n.keys.size() + 4 * n.recnos.size() + 4 * n.children.size() + n.image.size() + 96;
}

}  // namespace

bool KeyList::add(std::string_view key, uint32_t recno) {
  if (key.size() != static_cast<size_t>(keyLength_)) return false;
  bytes_.append(key);
  recnos_.push_back(recno);
  return true;
}

void KeyList::reserve(size_t n) {
  bytes_.reserve(n * keyLength_);
  recnos_.reserve(n);
}

namespace detail {

// Decoded pages by page number: offsets are dense, so a vector beats a
// hash table on the hot path of every seek.
class PageCache {
 public:
  NodeRef* find(uint32_t off) {
    size_t i = off / kPageSize;
    return i < slots_.size() && slots_[i] ? &slots_[i] : nullptr;
  }
  // Stores n under its offset; returns the node it replaced, if any.
  NodeRef put(const NodeRef& n) {
    size_t i = n->offset / kPageSize;
    if (i >= slots_.size()) slots_.resize(std::max(i + 1, slots_.size() * 2));
    NodeRef old = std::move(slots_[i]);
    if (!old) {
      ++count_;
      used_.push_back(static_cast<uint32_t>(i));
      if (used_.size() > 2 * count_ + 1024) compact();
    }
    slots_[i] = n;
    return old;
  }
  NodeRef erase(uint32_t off) {
    NodeRef* p = find(off);
    if (!p) return nullptr;
    --count_;
    return std::move(*p);
  }
  // Empties the cache in time proportional to what it holds, so that a
  // shared file that drops its cache at every lock stays cheap.
  void clear() {
    for (uint32_t i : used_) slots_[i].reset();
    used_.clear();
    count_ = 0;
  }
  size_t size() const { return count_; }
  // Calls f once for every cached node that still carries its offset.
  template <class F>
  void forEach(F f) {
    compact();
    for (uint32_t i : used_)
      if (slots_[i]->offset / kPageSize == i) f(slots_[i]);
  }

 private:
  // used_ lists every slot filled since the last clear, possibly twice.
  void compact() {
    std::vector<uint32_t> live;
    live.reserve(count_);
    for (uint32_t i : used_)
      if (slots_[i]) live.push_back(i);
    std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());
    used_ = std::move(live);
  }
  std::vector<NodeRef> slots_;
  std::vector<uint32_t> used_;
  size_t count_ = 0;
};

struct Tag {
  TagInfo info;
  std::array<uint8_t, kHeaderSize> raw{};
  uint32_t header = 0;  // offset of the header
  uint32_t root = 0;
  int keyLength = 0;
  uint8_t pad = 0x20;
  bool descending = false;
  bool unique = false;
  // A file does not say what its keys are; until the caller does, the tag
  // is read as Character and not written, since a wrong pad byte would
  // store other keys than the caller gave.
  bool typeKnown = false;
};

struct IndexImpl {
  std::unique_ptr<PageFile> file;
  bool readOnly = false;
  WriteLock* lock = nullptr;
  Tag dir;
  std::vector<std::unique_ptr<Tag>> tags;  // by header offset: number = index + 1
  std::unordered_set<uint32_t> headerPages;
  uint64_t fileEnd = 0;
  // The file's free pages: a chain from the directory header (bytes 4..7),
  // each free page holding the next one's offset in its first four bytes.
  uint32_t freeHead = kNoPage;
  PageCache cache;
  size_t cacheBytes = 0;
  size_t cacheLimit = size_t{256} << 20;
  uint64_t clock = 0;
  uint64_t stamp = 1;  // changes whenever cached positions may be stale

  // The step in progress.
  bool inStep = false;
  bool locked = false;
  std::vector<NodeRef> dirty;
  std::vector<uint32_t> freedInStep;
  std::vector<uint32_t> takenInStep;  // pages this step took off the free chain
  std::vector<Tag*> touched;
  struct Saved {
    uint64_t fileEnd;
    uint32_t freeHead;
    std::vector<std::pair<Tag*, uint32_t>> roots;
  } saved;
  // Pages written as a block by a bulk build of this step.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
  // Buffers kept from step to step.
  std::vector<NodeRef> piecesBuf;
  std::vector<uint8_t> runBuf;

  Tag* tagByNumber(int n) {
    return n >= 1 && n <= static_cast<int>(tags.size()) ? tags[n - 1].get() : nullptr;
  }

  // ---- comparisons ----
  // Every tag is stored in ascending key order, a descending one too (its
  // cursors walk it from the end), as the sibling programs store them.
  static int cmpEntry(const Tag& t, const uint8_t* k1, uint32_t r1, const uint8_t* k2, uint32_t r2) {
    int c = std::memcmp(k1, k2, t.keyLength);
    if (c) return c;
    return r1 < r2 ? -1 : (r1 > r2 ? 1 : 0);
  }
  static int cmpPrefix(const Tag&, const uint8_t* k, const uint8_t* sought, size_t len) {
    return std::memcmp(k, sought, len);
  }

  // ---- cache and pages ----
  void evictIfNeeded() {
    if (cacheBytes <= cacheLimit) return;
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(cache.size());
    cache.forEach([&](const NodeRef& n) {
      if (!n->dirty) order.emplace_back(n->lastUse, n->offset);
    });
    size_t drop = order.size() / 2;
    std::nth_element(order.begin(), order.begin() + drop, order.end());
    for (size_t i = 0; i < drop; ++i) forget(order[i].second);
  }

  void forget(uint32_t off) {
    if (NodeRef n = cache.erase(off)) cacheBytes -= n->charged;
  }

  // Drops the clean cached pages of one tag.
  void forgetTag(uint32_t header) {
    std::vector<uint32_t> offs;
    cache.forEach([&](const NodeRef& n) {
      if (n->owner == header && !n->dirty) offs.push_back(n->offset);
    });
    for (uint32_t off : offs) forget(off);
  }

  void dropCache() {
    cache.clear();
    cacheBytes = 0;
    ++stamp;
  }

  void putCache(const NodeRef& n) {
    if (NodeRef old = cache.put(n)) cacheBytes -= old->charged;
    n->charged = nodeMemory(*n);
    cacheBytes += n->charged;
  }

  Status load(Tag& t, uint32_t off, NodeRef* out) {
    if (NodeRef* hit = cache.find(off)) {
      if ((*hit)->owner != t.header) return Status::Damaged;
      (*hit)->lastUse = ++clock;
      *out = *hit;
      return Status::Ok;
    }
    if (off == 0 || off == kNoPage || off % kPageSize != 0 || off + uint64_t{kPageSize} > fileEnd ||
        headerPages.count(off))
      return Status::Damaged;
    uint8_t buf[kPageSize];
    Status st = file->read(off, buf, kPageSize);
    if (st != Status::Ok) return st;
    auto n = std::allocate_shared<Node>(PageAllocator<Node>());
    bool isRoot = false;
    st = decodeNode(buf, t.keyLength, t.pad, *n, &isRoot);
    if (st != Status::Ok) return st;
    n->offset = off;
    n->owner = t.header;
    n->lastUse = ++clock;
    putCache(n);
    if (!inStep) evictIfNeeded();  // a step's nodes stay put until it ends
    *out = n;
    return Status::Ok;
  }

  void markDirty(const NodeRef& n) {
    if (!n->dirty) {
      n->dirty = true;
      dirty.push_back(n);
    }
  }

  NodeRef newNode(Tag& t, bool leaf) {
    auto n = std::allocate_shared<Node>(PageAllocator<Node>());
    n->leaf = leaf;
    n->owner = t.header;
    if (uint32_t off = popFree(); off != kNoPage) {
      n->offset = off;
    } else {
      n->offset = static_cast<uint32_t>(fileEnd);
      fileEnd += kPageSize;
    }
    n->lastUse = ++clock;
    putCache(n);
    markDirty(n);
    return n;
  }

  // The first page of the free chain, kNoPage when it is empty. A link that
  // cannot be a free page (outside the file, a header, a page in use here,
  // a page taken twice) ends the chain: the page is never reused rather
  // than reused wrongly.
  uint32_t popFree() {
    uint32_t off = freeHead;
    if (off == kNoPage || off == 0) return kNoPage;
    freeHead = kNoPage;
    if (off % kPageSize != 0 || off < kHeaderSize || off + uint64_t{kPageSize} > fileEnd || headerPages.count(off) ||
        cache.find(off) || std::find(takenInStep.begin(), takenInStep.end(), off) != takenInStep.end())
      return kNoPage;
    uint8_t b[4];
    if (file->read(off, b, 4) != Status::Ok) return kNoPage;
    freeHead = getLe32(b);
    takenInStep.push_back(off);
    return off;
  }

  void freeNode(const NodeRef& n) {
    freedInStep.push_back(n->offset);
    n->dirty = true;  // keeps it out of eviction until the step ends
    n->recnos.clear();
    n->keys.clear();
    n->children.clear();
    n->keyBytes = -1;
    n->image.clear();
    n->offset = kNoPage;
  }

  void touch(Tag* t) {
    if (std::find(touched.begin(), touched.end(), t) == touched.end()) touched.push_back(t);
  }

  // ---- steps ----
  Status beginStep() {
    if (readOnly) return Status::ReadOnly;
    if (lock) {
      if (lock->acquire() != Status::Ok) return Status::LockFailed;
      locked = true;
      Status st = reloadIfMoved();
      if (st != Status::Ok) {
        lock->release();
        locked = false;
        return st;
      }
    }
    inStep = true;
    saved.fileEnd = fileEnd;
    saved.freeHead = freeHead;
    saved.roots.clear();
    saved.roots.emplace_back(&dir, dir.root);
    for (auto& t : tags) saved.roots.emplace_back(t.get(), t->root);
    return Status::Ok;
  }

  void endStep() {
    piecesBuf.clear();
    dirty.clear();
    freedInStep.clear();
    takenInStep.clear();
    touched.clear();
    blocks.clear();
    inStep = false;
    if (locked) {
      lock->release();
      locked = false;
    }
  }

  Status rollback(Status why) {
    fileEnd = saved.fileEnd;
    freeHead = saved.freeHead;
    for (auto& [t, r] : saved.roots) t->root = r;
    dropCache();
    endStep();
    return why;
  }

  Status writeHeader(Tag& t) {
    putLe32(t.raw.data(), t.root);
    if (&t == &dir) putLe32(t.raw.data() + 4, freeHead);
    // The update counter tells other programs that cache pages that the
    // tag changed.
    putBe32(t.raw.data() + 8, getBe32(t.raw.data() + 8) + 1);
    return file->write(t.header, t.raw.data(), kPageSize);
  }

  Status commit() {
    Status st = Status::Ok;
    std::sort(blocks.begin(), blocks.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [off, bytes] : blocks)
      if (st == Status::Ok) st = file->write(off, bytes.data(), bytes.size());
    std::sort(dirty.begin(), dirty.end(),
              [](const NodeRef& a, const NodeRef& b) { return a->offset < b->offset; });
    // Pages that follow each other go out in one write.
    std::vector<uint8_t>& run = runBuf;
    run.clear();
    uint32_t runStart = 0;
    auto flush = [&] {
      if (st == Status::Ok && !run.empty()) st = file->write(runStart, run.data(), run.size());
      run.clear();
    };
    for (auto& n : dirty) {
      if (n->offset == kNoPage) continue;  // freed during the step
      n->dirty = false;
      if (st != Status::Ok) continue;
      Tag* t = ownerOf(n->owner);
      if (!run.empty() && runStart + run.size() != n->offset) flush();
      if (run.empty()) runStart = n->offset;
      run.resize(run.size() + kPageSize);
      if (!t || !writeNode(*n, n->offset == t->root, t->keyLength, t->pad, run.data() + run.size() - kPageSize))
        st = Status::Damaged;  // cannot happen: every node was fitted
      // The step changed its size: count it anew.
      if (NodeRef* hit = cache.find(n->offset); hit && hit->get() == n.get()) {
        cacheBytes -= n->charged;
        n->charged = nodeMemory(*n);
        cacheBytes += n->charged;
      }
    }
    flush();
    // Freed pages join the file's free chain, for this and every other
    // program to reuse.
    for (uint32_t off : freedInStep) {
      NodeRef* hit = cache.find(off);
      if (hit && (*hit)->offset == kNoPage) forget(off);
      std::array<uint8_t, kPageSize> link{};
      putLe32(link.data(), freeHead);
      if (st == Status::Ok) st = file->write(off, link.data(), kPageSize);
      freeHead = off;
    }
    // The directory header goes out with every change: its counter tells
    // other programs that something in the file changed.
    touch(&dir);
    for (Tag* t : touched)
      if (st == Status::Ok) st = writeHeader(*t);
    ++stamp;
    if (st != Status::Ok) {
      dropCache();
      endStep();
      return st;
    }
    endStep();
    evictIfNeeded();
    return Status::Ok;
  }

  Tag* ownerOf(uint32_t header) {
    if (header == dir.header) return &dir;
    for (auto& t : tags)
      if (t->header == header) return t.get();
    return nullptr;
  }

  // ---- navigation on a path (root first, leaf last) ----
  // Descends from path.back() (an interior node whose idx is set) to a leaf
  // along its first (leftmost) or last children; the leaf's idx is 0 or its
  // count.
  Status descendEdge(Tag& t, Path& path, bool leftmost) {
    while (!path.back().node->leaf) {
      if (path.size() >= kMaxDepth) return Status::Damaged;
      const PathStep& s = path.back();
      if (s.idx >= s.node->count()) return Status::Damaged;
      NodeRef child;
      Status st = load(t, s.node->children[s.idx], &child);
      if (st != Status::Ok) return st;
      size_t idx = leftmost ? 0 : (child->leaf ? child->count() : child->count() - 1);
      path.push_back({child, idx});
    }
    return Status::Ok;
  }

  Status startEdge(Tag& t, Path& path, bool leftmost) {
    path.clear();
    NodeRef root;
    Status st = load(t, t.root, &root);
    if (st != Status::Ok) return st;
    path.push_back({root, leftmost ? 0 : (root->leaf ? root->count() : root->count() - 1)});
    return descendEdge(t, path, leftmost);
  }

  // Makes the leaf position valid, moving on to following leaves while it
  // is past its leaf's end. *end is set when there is no entry left.
  Status settle(Tag& t, Path& path, bool* end) {
    *end = false;
    for (int guard = 0; path.back().idx >= path.back().node->count(); ++guard) {
      if (guard > (1 << 20)) return Status::Damaged;
      path.pop_back();
      while (!path.empty() && path.back().idx + 1 >= path.back().node->count()) path.pop_back();
      if (path.empty()) {
        *end = true;
        return Status::Ok;
      }
      path.back().idx++;
      Status st = descendEdge(t, path, true);
      if (st != Status::Ok) return st;
    }
    return Status::Ok;
  }

  Status stepForward(Tag& t, Path& path, bool* end) {
    path.back().idx++;
    return settle(t, path, end);
  }

  Status stepBackward(Tag& t, Path& path, bool* end) {
    *end = false;
    for (int guard = 0;; ++guard) {
      if (guard > (1 << 20)) return Status::Damaged;
      PathStep& s = path.back();
      if (s.idx > 0 && s.node->count() > 0) {
        s.idx = std::min(s.idx, s.node->count()) - 1;
        return Status::Ok;
      }
      path.pop_back();
      while (!path.empty() && path.back().idx == 0) path.pop_back();
      if (path.empty()) {
        *end = true;
        return Status::Ok;
      }
      path.back().idx--;
      Status st = descendEdge(t, path, false);
      if (st != Status::Ok) return st;
    }
  }

  // The keys of a page a descent has reached are all read soon (the search,
  // the insert's shift, the page's encoding), and a large index's pages are
  // seldom in the processor's cache: asking for all their lines at once
  // waits for memory once rather than at every probe.
  static void prefetchNode(const Node& n) {
    constexpr size_t kLine = 64;
    const uint8_t* k = n.keys.data();
    for (size_t o = 0; o < n.keys.size(); o += kLine) __builtin_prefetch(k + o);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(n.recnos.data());
    for (size_t o = 0; o < n.recnos.size() * sizeof(uint32_t); o += kLine) __builtin_prefetch(r + o);
  }

  // Leaf position of the first entry not before (key, recno) in stored
  // order; the leaf idx may equal its count when every entry is before it.
  Status descendEntry(Tag& t, const uint8_t* key, uint32_t recno, Path& path) {
    path.clear();
    uint32_t off = t.root;
    for (;;) {
      if (path.size() >= kMaxDepth) return Status::Damaged;
      NodeRef n;
      Status st = load(t, off, &n);
      if (st != Status::Ok) return st;
      prefetchNode(*n);
      size_t lo = 0, hi = n->count();
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (cmpEntry(t, n->key(mid, t.keyLength), n->recnos[mid], key, recno) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (n->leaf) {
        path.push_back({n, lo});
        return Status::Ok;
      }
      if (lo == n->count()) lo = n->count() - 1;  // past every key: the last child
      path.push_back({n, lo});
      off = n->children[lo];
    }
  }

  // Leaf position of the first entry whose first len bytes are not before
  // (strict: after) `sought` in stored order; *end when there is none.
  Status lowerBound(Tag& t, const uint8_t* sought, size_t len, bool strict, Path& path, bool* end) {
    path.clear();
    *end = false;
    uint32_t off = t.root;
    for (;;) {
      if (path.size() >= kMaxDepth) return Status::Damaged;
      NodeRef n;
      Status st = load(t, off, &n);
      if (st != Status::Ok) return st;
      prefetchNode(*n);
      size_t lo = 0, hi = n->count();
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = cmpPrefix(t, n->key(mid, t.keyLength), sought, len);
        if (c < 0 || (strict && c == 0))
          lo = mid + 1;
        else
          hi = mid;
      }
      if (n->leaf) {
        path.push_back({std::move(n), lo});
        return settle(t, path, end);
      }
      if (lo == n->count()) {
        // Every child ends before the sought key: position past the end.
        size_t last = n->count() - 1;
        path.push_back({std::move(n), last});
        *end = true;
        return Status::Ok;
      }
      off = n->children[lo];
      path.push_back({std::move(n), lo});
    }
  }

  // ---- changes ----
  // Loads the sibling at `off` of the node at `self`, which must be a node
  // of the same level whose link on the other side names `self`: a
  // sibling pointer is followed for writing only when both ends agree, so
  // a damaged link cannot make a step rewrite some other page.
  Status sibling(Tag& t, uint32_t off, uint32_t self, bool onRight, bool leaf, NodeRef* out) {
    Status st = load(t, off, out);
    if (st != Status::Ok) return st;
    const Node& n = **out;
    if (n.leaf != leaf || (onRight ? n.left : n.right) != self) return Status::Damaged;
    return Status::Ok;
  }

  // Takes `node` out of its level's chain of siblings.
  Status unlink(Tag& t, const Node& node) {
    NodeRef l, r;
    if (node.left != kNoPage) {
      Status st = sibling(t, node.left, node.offset, false, node.leaf, &l);
      if (st != Status::Ok) return st;
    }
    if (node.right != kNoPage) {
      Status st = sibling(t, node.right, node.offset, true, node.leaf, &r);
      if (st != Status::Ok) return st;
    }
    if (l) {
      l->right = node.right;
      markDirty(l);
    }
    if (r) {
      r->left = node.left;
      markDirty(r);
    }
    return Status::Ok;
  }

  // Cut points that split an over-full node into pieces that fit.
  std::vector<size_t> cutPoints(const Tag& t, const Node& n, bool appendHint) {
    const size_t cnt = n.count();
    std::vector<size_t> cuts;
    if (!n.leaf) {
      size_t cap = interiorCapacity(t.keyLength);
      if (appendHint && cnt - 1 <= cap) return {cnt - 1};
      size_t pieces = (cnt + cap - 1) / cap;
      for (size_t p = 1; p < pieces; ++p) cuts.push_back(cnt * p / pieces);
      return cuts;
    }
    const size_t space = kLeafSpace;
    const int kl = t.keyLength;
    if (appendHint && cnt >= 2 && leafBytes(n, 0, cnt - 1, kl, t.pad) <= space)
      return {cnt - 1};
    // Sizes of every two-way cut from prefix sums: a key's stored bytes
    // depend only on the key before it, except for a piece's first key,
    // which is stored whole.
    std::vector<size_t> pre(cnt + 1, 0), whole(cnt);
    std::vector<uint32_t> maxL(cnt + 1, 0), maxR(cnt + 1, 0);
    for (size_t i = 0; i < cnt; ++i) {
      const uint8_t* prev = i ? n.key(i - 1, kl) : nullptr;
      pre[i + 1] = pre[i] + leafKeyBytes(prev, n.key(i, kl), kl, t.pad);
      whole[i] = leafKeyBytes(nullptr, n.key(i, kl), kl, t.pad);
      maxL[i + 1] = std::max(maxL[i], n.recnos[i]);
    }
    for (size_t i = cnt; i-- > 0;) maxR[i] = std::max(maxR[i + 1], n.recnos[i]);
    // An entry's width depends only on how many bits the largest record
    // number needs.
    std::array<int, 33> widths;
    for (int b = 0; b <= 32; ++b) widths[b] = leafEntryBytes(b == 0 ? 0 : uint32_t(0xFFFFFFFFu >> (32 - b)), kl);
    auto entryBytes = [&](uint32_t maxRec) { return size_t(widths[std::bit_width(maxRec)]); };
    size_t best = 0, bestDiff = SIZE_MAX;
    for (size_t k = 1; k < cnt; ++k) {
      size_t l = pre[k] + k * entryBytes(maxL[k]);
      if (l > space) break;
      size_t r = pre[cnt] - pre[k + 1] + whole[k] + (cnt - k) * entryBytes(maxR[k]);
      if (r > space) continue;
      size_t diff = l > r ? l - r : r - l;
      if (diff < bestDiff) {
        bestDiff = diff;
        best = k;
      }
    }
    if (best) return {best};
    // No two pieces fit (long keys that lost their compression): as many
    // pieces as it takes, each filled from the left.
    size_t start = 0;
    while (start < cnt) {
      size_t end = start + 1;
      while (end < cnt && leafBytes(n, start, end + 1, t.keyLength, t.pad) <= space) ++end;
      if (end < cnt) cuts.push_back(end);
      start = end;
    }
    return cuts;
  }

  // Splits `node` at `cuts`: node keeps the first piece, new pages take the
  // others, leaf-level links included.
  Status splitNode(Tag& t, const NodeRef& node, const std::vector<size_t>& cuts,
                   std::vector<NodeRef>* pieces) {
    const int kl = t.keyLength;
    pieces->clear();
    pieces->push_back(node);
    std::vector<size_t> bounds = cuts;
    bounds.push_back(node->count());
    for (size_t p = 0; p + 1 < bounds.size(); ++p) {
      NodeRef piece = newNode(t, node->leaf);
      size_t b = bounds[p], e = bounds[p + 1];
      piece->keys.assign(node->keys.begin() + b * kl, node->keys.begin() + e * kl);
      piece->recnos.assign(node->recnos.begin() + b, node->recnos.begin() + e);
      if (!node->leaf) piece->children.assign(node->children.begin() + b, node->children.begin() + e);
      pieces->push_back(piece);
    }
    size_t first = bounds[0];
    node->keys.resize(first * kl);
    node->recnos.resize(first);
    node->keyBytes = -1;
    node->image.clear();
    if (!node->leaf) node->children.resize(first);
    uint32_t oldRight = node->right;
    for (size_t i = 0; i < pieces->size(); ++i) {
      Node& p = *(*pieces)[i];
      if (i > 0) p.left = (*pieces)[i - 1]->offset;
      p.right = i + 1 < pieces->size() ? (*pieces)[i + 1]->offset : oldRight;
    }
    if (oldRight != kNoPage) {
      NodeRef r;
      Status st = sibling(t, oldRight, node->offset, true, node->leaf, &r);
      if (st != Status::Ok) return st;
      r->left = pieces->back()->offset;
      markDirty(r);
    }
    return Status::Ok;
  }

  // Restores the tree's invariants after the leaf at the end of `path`
  // changed: splits what overflows, unlinks what became empty, carries
  // changed last keys up, grows or shrinks the root.
  Status fixUp(Tag& t, Path& path, bool appendHint) {
    const int kl = t.keyLength;
    for (size_t L = path.size(); L-- > 0;) {
      NodeRef node = path[L].node;
      markDirty(node);
      const bool isRoot = L == 0;
      if (node->count() == 0) {
        if (isRoot) {
          node->leaf = true;
          node->keyBytes = -1;
          node->image.clear();
          node->children.clear();
          node->left = node->right = kNoPage;
          return Status::Ok;
        }
        Status st = unlink(t, *node);
        if (st != Status::Ok) return st;
        freeNode(node);
        PathStep& parent = path[L - 1];
        Node& pn = *parent.node;
        pn.keys.erase(pn.keys.begin() + parent.idx * kl, pn.keys.begin() + (parent.idx + 1) * kl);
        pn.recnos.erase(pn.recnos.begin() + parent.idx);
        pn.children.erase(pn.children.begin() + parent.idx);
        appendHint = false;
        continue;
      }
      // A buffer kept between steps; the nested call below comes after its
      // last use here.
      std::vector<NodeRef>& pieces = piecesBuf;
      pieces.assign(1, node);
      if (!nodeFitsKept(*node, kl, t.pad)) {
        Status st = splitNode(t, node, cutPoints(t, *node, appendHint), &pieces);
        if (st != Status::Ok) return st;
      }
      if (isRoot) {
        if (pieces.size() > 1) {
          NodeRef root = newNode(t, false);
          for (auto& p : pieces) {
            size_t last = p->count() - 1;
            root->keys.insert(root->keys.end(), p->key(last, kl), p->key(last, kl) + kl);
            root->recnos.push_back(p->recnos[last]);
            root->children.push_back(p->offset);
          }
          t.root = root->offset;
          touch(&t);
          if (!nodeFits(*root, kl, t.pad)) {
            // More pieces than one interior page holds: grow another level.
            Path up{{root, 0}};
            return fixUp(t, up, false);
          }
          return Status::Ok;
        }
        // A root with a single child hands the root over to that child.
        while (!node->leaf && node->count() == 1) {
          NodeRef child;
          Status st = load(t, node->children[0], &child);
          if (st != Status::Ok) return st;
          freeNode(node);
          t.root = child->offset;
          child->left = child->right = kNoPage;
          markDirty(child);
          touch(&t);
          node = child;
        }
        return Status::Ok;
      }
      PathStep& parent = path[L - 1];
      Node& pn = *parent.node;
      size_t last = node->count() - 1;
      bool same = pieces.size() == 1 && pn.recnos[parent.idx] == node->recnos[last] &&
                  std::memcmp(pn.key(parent.idx, kl), node->key(last, kl), kl) == 0;
      if (same) return Status::Ok;
      std::memcpy(pn.keys.data() + parent.idx * kl, node->key(last, kl), kl);
      pn.recnos[parent.idx] = node->recnos[last];
      bool atEnd = parent.idx + 1 == pn.count();
      for (size_t i = 1; i < pieces.size(); ++i) {
        const Node& p = *pieces[i];
        size_t pl = p.count() - 1;
        size_t at = parent.idx + i;
        pn.keys.insert(pn.keys.begin() + at * kl, p.key(pl, kl), p.key(pl, kl) + kl);
        pn.recnos.insert(pn.recnos.begin() + at, p.recnos[pl]);
        pn.children.insert(pn.children.begin() + at, p.offset);
      }
      appendHint = pieces.size() > 1 && atEnd && pn.right == kNoPage;
    }
    return Status::Ok;
  }

  Status doInsert(Tag& t, const uint8_t* key, uint32_t recno) {
    Path path;
    path.reserve(8);
    Status st;
    if (t.unique) {
      bool end = false;
      st = lowerBound(t, key, t.keyLength, false, path, &end);
      if (st != Status::Ok) return st;
      if (!end && std::memcmp(path.back().node->key(path.back().idx, t.keyLength), key,
                              t.keyLength) == 0)
        return Status::DuplicateKey;
    }
    st = descendEntry(t, key, recno, path);
    if (st != Status::Ok) return st;
    Node& leaf = *path.back().node;
    size_t idx = path.back().idx;
    if (idx < leaf.count() && leaf.recnos[idx] == recno &&
        std::memcmp(leaf.key(idx, t.keyLength), key, t.keyLength) == 0)
      return Status::DuplicateKey;
    leaf.keys.insert(leaf.keys.begin() + idx * t.keyLength, key, key + t.keyLength);
    leaf.recnos.insert(leaf.recnos.begin() + idx, recno);
    keptAfterInsert(leaf, idx, t.keyLength, t.pad);
    imageAfterInsert(leaf, idx, t.keyLength, t.pad);
    bool appendHint = idx + 1 == leaf.count() && leaf.right == kNoPage;
    touch(&t);
    return fixUp(t, path, appendHint);
  }

  Status doRemove(Tag& t, const uint8_t* key, uint32_t recno) {
    Path path;
    path.reserve(8);
    Status st = descendEntry(t, key, recno, path);
    if (st != Status::Ok) return st;
    Node& leaf = *path.back().node;
    size_t idx = path.back().idx;
    if (idx >= leaf.count() || leaf.recnos[idx] != recno ||
        std::memcmp(leaf.key(idx, t.keyLength), key, t.keyLength) != 0)
      return Status::NotFound;
    imageBeforeRemove(leaf, idx, t.keyLength, t.pad);
    keptBeforeRemove(leaf, idx, t.keyLength, t.pad);
    leaf.keys.erase(leaf.keys.begin() + idx * t.keyLength,
                    leaf.keys.begin() + (idx + 1) * t.keyLength);
    leaf.recnos.erase(leaf.recnos.begin() + idx);
    touch(&t);
    return fixUp(t, path, false);
  }

  // Builds a whole tree from `keys` into pages from `base` on, as one block
  // of this step; returns the root offset.
  Status bulkBuild(Tag& t, const KeyList& keys, uint32_t base, uint32_t* rootOut, uint64_t* endOut) {
    const int kl = t.keyLength;
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    const char* kb = keys.size() ? keys.key(0).data() : nullptr;
    auto before = [&](uint32_t a, uint32_t b) {
      return cmpEntry(t, reinterpret_cast<const uint8_t*>(kb + size_t{a} * kl), keys.recno(a),
                      reinterpret_cast<const uint8_t*>(kb + size_t{b} * kl), keys.recno(b)) < 0;
    };
    // The table's builds hand over keys already in order; one look along
    // them costs far less than sorting them again.
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    if (t.unique) {
      size_t w = 0;
      for (size_t i = 0; i < order.size(); ++i)
        if (w == 0 || std::memcmp(kb + size_t{order[w - 1]} * kl, kb + size_t{order[i]} * kl, kl) != 0)
          order[w++] = order[i];
      order.resize(w);
    }
    // Leaves, each filled as far as it goes.
    std::vector<Node> level;
    Node cur;
    cur.leaf = true;
    size_t data = 0;
    uint32_t maxRec = 0;
    for (uint32_t i : order) {
      const uint8_t* k = reinterpret_cast<const uint8_t*>(kb + size_t{i} * kl);
      uint32_t r = keys.recno(i);
      const uint8_t* prev = cur.count() ? cur.key(cur.count() - 1, kl) : nullptr;
      size_t add = leafKeyBytes(prev, k, kl, t.pad);
      uint32_t m = std::max(maxRec, r);
      if (cur.count() &&
          data + add + (cur.count() + 1) * leafEntryBytes(m, kl) > static_cast<size_t>(kLeafSpace)) {
        level.push_back(std::move(cur));
        cur = Node();
        cur.leaf = true;
        add = leafKeyBytes(nullptr, k, kl, t.pad);
        data = 0;
        m = r;
      }
      cur.keys.insert(cur.keys.end(), k, k + kl);
      cur.recnos.push_back(r);
      data += add;
      maxRec = m;
    }
    level.push_back(std::move(cur));
    std::vector<uint8_t> block;
    uint32_t next = base;
    uint8_t page[kPageSize];
    for (;;) {
      for (size_t i = 0; i < level.size(); ++i) level[i].offset = next + static_cast<uint32_t>(i) * kPageSize;
      next += static_cast<uint32_t>(level.size()) * kPageSize;
      for (size_t i = 0; i < level.size(); ++i) {
        level[i].left = i ? level[i - 1].offset : kNoPage;
        level[i].right = i + 1 < level.size() ? level[i + 1].offset : kNoPage;
        if (!encodeNode(level[i], level.size() == 1, kl, t.pad, page)) return Status::BadArgument;
        block.insert(block.end(), page, page + kPageSize);
      }
      if (level.size() == 1) break;
      std::vector<Node> up;
      size_t cap = interiorCapacity(kl);
      for (size_t i = 0; i < level.size(); i += cap) {
        Node n;
        n.leaf = false;
        for (size_t j = i; j < std::min(level.size(), i + cap); ++j) {
          const Node& c = level[j];
          size_t last = c.count() - 1;
          n.keys.insert(n.keys.end(), c.key(last, kl), c.key(last, kl) + kl);
          n.recnos.push_back(c.recnos[last]);
          n.children.push_back(c.offset);
        }
        up.push_back(std::move(n));
      }
      level = std::move(up);
    }
    *rootOut = level[0].offset;
    *endOut = next;
    blocks.emplace_back(base, std::move(block));
    return Status::Ok;
  }

  // ---- reading the directory ----
  Status readTag(uint32_t off, Tag& t) {
    if (off % kPageSize != 0 || off < kHeaderSize || off + uint64_t{kHeaderSize} > fileEnd)
      return Status::Damaged;
    Status st = file->read(off, t.raw.data(), kHeaderSize);
    if (st != Status::Ok) return st;
    TagHeader h;
    st = decodeTagHeader(t.raw.data(), h);
    if (st != Status::Ok) return st;
    t.header = off;
    t.root = h.root;
    t.keyLength = h.keyLength;
    t.descending = h.descending;
    t.unique = (h.options & kOptUnique) != 0;
    t.info.keyExpr = h.keyExpr;
    t.info.forExpr = h.forExpr;
    t.info.keyLength = h.keyLength;
    t.info.descending = h.descending;
    t.info.unique = t.unique;
    t.info.collation = h.collation;
    t.info.headerOffset = off;
    return Status::Ok;
  }

  Status reload() {
    uint64_t size = 0;
    Status st = file->size(&size);
    if (st != Status::Ok) return st;
    if (size < kHeaderSize + kPageSize) return Status::Damaged;
    std::vector<std::pair<uint32_t, KeyType>> types;
    for (auto& t : tags)
      if (t->typeKnown) types.emplace_back(t->header, t->info.type);
    dropCache();
    fileEnd = (size + kPageSize - 1) / kPageSize * kPageSize;
    Tag d;
    st = file->read(0, d.raw.data(), kHeaderSize);
    if (st != Status::Ok) return st;
    TagHeader h;
    st = decodeTagHeader(d.raw.data(), h);
    if (st != Status::Ok) return st;
    d.header = 0;
    d.root = h.root;
    d.keyLength = h.keyLength;
    d.pad = 0x20;
    dir = d;
    freeHead = h.freeList;
    headerPages = {0, kPageSize};
    std::vector<std::pair<std::string, uint32_t>> entries;
    Path path;
    st = startEdge(dir, path, true);
    bool end = false;
    if (st == Status::Ok) st = settle(dir, path, &end);
    while (st == Status::Ok && !end) {
      const PathStep& s = path.back();
      std::string name(reinterpret_cast<const char*>(s.node->key(s.idx, dir.keyLength)), dir.keyLength);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
      entries.emplace_back(name, s.node->recnos[s.idx]);
      if (entries.size() > 65536) return Status::Damaged;
      st = stepForward(dir, path, &end);
    }
    if (st != Status::Ok) return st;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::unique_ptr<Tag>> fresh;
    for (auto& [name, off] : entries) {
      if (!fresh.empty() && fresh.back()->header == off) return Status::Damaged;
      auto t = std::make_unique<Tag>();
      st = readTag(off, *t);
      if (st != Status::Ok) return st;
      t->info.name = name;
      t->info.number = static_cast<int>(fresh.size()) + 1;
      for (auto& [h2, ty] : types)
        if (h2 == off) {
          t->info.type = ty;
          t->pad = padByte(ty);
          t->typeKnown = true;
        }
      headerPages.insert(off);
      headerPages.insert(off + kPageSize);
      fresh.push_back(std::move(t));
    }
    tags = std::move(fresh);
    ++stamp;
    return Status::Ok;
  }

  // Under the lock: re-reads the directory and the tag headers (dropping
  // the cache) only when another program changed the file, as its size, the
  // directory's change counter or a tag's own counter shows.
  Status reloadIfMoved() {
    uint64_t size = 0;
    if (file->size(&size) != Status::Ok) return reload();
    if ((size + kPageSize - 1) / kPageSize * kPageSize != fileEnd) return reload();
    uint8_t b[4];
    if (file->read(8, b, 4) != Status::Ok || getBe32(b) != getBe32(dir.raw.data() + 8)) return reload();
    for (auto& t : tags)
      if (file->read(uint64_t(t->header) + 8, b, 4) != Status::Ok || getBe32(b) != getBe32(t->raw.data() + 8))
        return reload();
    return Status::Ok;
  }

  void renumber() {
    for (size_t i = 0; i < tags.size(); ++i) tags[i]->info.number = static_cast<int>(i) + 1;
  }

  // ---- verify ----
  struct Verifier {
    IndexImpl& d;
    Tag& t;
    uint32_t recordCount;
    VerifyReport& rep;
    std::unordered_set<uint32_t> seen;
    std::vector<uint8_t> prevKey;
    uint32_t prevRec = 0;
    bool havePrev = false;
    // Per level: the node met last and the right link it gave.
    std::vector<std::pair<uint32_t, uint32_t>> lastAt;
    int leafDepth = -1;

    Status fail(const std::string& why) {
      if (rep.problem.empty()) rep.problem = why;
      return Status::Damaged;
    }

    // maxKey/maxRec: the parent's entry for this page, which no entry below
    // may pass; lowKey/lowRec: the entry before it, which every entry below
    // must pass. (Tight bounds are what this program writes; a bound above
    // the child's last entry, as a removal may leave it, still guides every
    // search right and is accepted.)
    Status walk(uint32_t off, int depth, const uint8_t* maxKey, uint32_t maxRec,
                const uint8_t* lowKey, uint32_t lowRec) {
      if (depth >= static_cast<int>(kMaxDepth)) return fail("tree too deep (a loop)");
      if (!seen.insert(off).second) return fail("page " + std::to_string(off) + " reached twice");
      NodeRef n;
      Status st = d.load(t, off, &n);
      if (st == Status::Damaged) return fail("page " + std::to_string(off) + " unreadable");
      if (st != Status::Ok) return st;
      const int kl = t.keyLength;
      for (size_t i = 0; i + 1 < n->count(); ++i)
        if (d.cmpEntry(t, n->key(i, kl), n->recnos[i], n->key(i + 1, kl), n->recnos[i + 1]) >= 0)
          return fail("keys out of order in page " + std::to_string(off));
      if (maxKey && n->count() == 0) return fail("empty page " + std::to_string(off) + " below the root");
      if (maxKey && d.cmpEntry(t, n->key(n->count() - 1, kl), n->recnos.back(), maxKey, maxRec) > 0)
        return fail("page " + std::to_string(off) + " holds keys past its parent's key");
      if (lowKey && n->count() && d.cmpEntry(t, n->key(0, kl), n->recnos[0], lowKey, lowRec) <= 0)
        return fail("page " + std::to_string(off) + " holds keys before its parent's previous key");
      if (lastAt.size() <= static_cast<size_t>(depth)) lastAt.resize(depth + 1, {kNoPage, kNoPage});
      auto& [prevOff, prevRight] = lastAt[depth];
      if (n->left != prevOff || prevRight != (prevOff == kNoPage ? kNoPage : off))
        return fail("sibling links broken at page " + std::to_string(off));
      prevOff = off;
      prevRight = n->right;
      if (!n->leaf) {
        for (size_t i = 0; i < n->count(); ++i) {
          const uint8_t* low = i ? n->key(i - 1, kl) : lowKey;
          uint32_t lowR = i ? n->recnos[i - 1] : lowRec;
          st = walk(n->children[i], depth + 1, n->key(i, kl), n->recnos[i], low, lowR);
          if (st != Status::Ok) return st;
        }
        return Status::Ok;
      }
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) return fail("leaves at different depths");
      for (size_t i = 0; i < n->count(); ++i) {
        const uint8_t* k = n->key(i, kl);
        if (havePrev) {
          int c = d.cmpEntry(t, prevKey.data(), prevRec, k, n->recnos[i]);
          if (c >= 0) return fail("keys out of order");
          if (t.unique && std::memcmp(prevKey.data(), k, kl) == 0)
            return fail("repeated key in a unique tag");
        }
        if (n->recnos[i] == 0 || n->recnos[i] > recordCount)
          return fail("record number " + std::to_string(n->recnos[i]) + " outside the table");
        prevKey.assign(k, k + kl);
        prevRec = n->recnos[i];
        havePrev = true;
        ++rep.keys;
      }
      return Status::Ok;
    }
  };
};

}  // namespace detail

using detail::IndexImpl;
using detail::Tag;

Index::Index() : d_(std::make_unique<IndexImpl>()) {}
Index::~Index() = default;

Status Index::create(std::unique_ptr<PageFile> file, std::unique_ptr<Index>* out) {
  if (!file) return Status::BadArgument;
  uint64_t size = 0;
  Status st = file->size(&size);
  if (st != Status::Ok) return st;
  if (size != 0) return Status::BadArgument;
  uint8_t buf[kHeaderSize + kPageSize];
  TagHeader h;
  h.root = kHeaderSize;
  h.keyLength = 10;
  h.options = kOptCompact | kOptCompound | kOptDirectory;
  encodeTagHeader(h, buf);
  Node empty;
  encodeNode(empty, true, 10, 0x20, buf + kHeaderSize);
  st = file->write(0, buf, sizeof buf);
  if (st != Status::Ok) return st;
  return open(std::move(file), false, out);
}

Status Index::open(std::unique_ptr<PageFile> file, bool readOnly, std::unique_ptr<Index>* out) {
  if (!file) return Status::BadArgument;
  std::unique_ptr<Index> ix(new Index());
  ix->d_->file = std::move(file);
  ix->d_->readOnly = readOnly;
  Status st = ix->d_->reload();
  if (st != Status::Ok) return st;
  *out = std::move(ix);
  return Status::Ok;
}

int Index::tagCount() const { return static_cast<int>(d_->tags.size()); }

const TagInfo* Index::tag(int number) const {
  Tag* t = d_->tagByNumber(number);
  return t ? &t->info : nullptr;
}

int Index::findTag(std::string_view name) const {
  std::string u = upper(name);
  for (auto& t : d_->tags)
    if (upper(t->info.name) == u) return t->info.number;
  return 0;
}

Status Index::setKeyType(int number, KeyType type) {
  Tag* t = d_->tagByNumber(number);
  if (!t) return Status::NoSuchTag;
  int fixed = fixedKeyLength(type);
  if (fixed && fixed != t->keyLength) return Status::BadArgument;
  t->typeKnown = true;
  if (t->info.type == type) return Status::Ok;
  t->info.type = type;
  if (t->pad != padByte(type)) {
    t->pad = padByte(type);
    d_->dropCache();
  }
  return Status::Ok;
}

void Index::setWriteLock(WriteLock* lock) { d_->lock = lock; }
void Index::setCacheLimit(size_t bytes) {
  d_->cacheLimit = bytes;
  d_->evictIfNeeded();
}

Status Index::refresh() { return d_->reload(); }

uint32_t Index::knownCounter(uint32_t headerOffset) const {
  if (headerOffset == 0) return getBe32(d_->dir.raw.data() + 8);
  for (auto& t : d_->tags)
    if (t->header == headerOffset) return getBe32(t->raw.data() + 8);
  return 0;
}

uint64_t Index::knownSize() const { return d_->fileEnd; }

Status Index::createTag(const TagDefinition& def, const KeyList& keys, int* number) {
  IndexImpl& d = *d_;
  int kl = def.keyLength;
  int fixed = fixedKeyLength(def.type);
  if (fixed) {
    if (kl != 0 && kl != fixed) return Status::BadArgument;
    kl = fixed;
  }
  if (!validTagName(def.name) || def.keyExpr.empty() || kl < 1 || kl > kMaxKeyLength ||
      keys.keyLength() != kl)
    return Status::BadArgument;
  TagHeader h;
  h.keyLength = kl;
  h.options = static_cast<uint8_t>(kOptCompact | kOptCompound | (def.unique ? kOptUnique : 0) |
                                   (def.forExpr.empty() ? 0 : kOptFor));
  h.descending = def.descending;
  h.collation = "MACHINE";
  h.keyExpr = def.keyExpr;
  h.forExpr = def.forExpr;
  std::vector<uint8_t> header(kHeaderSize);
  if (!encodeTagHeader(h, header.data())) return Status::BadArgument;
  Status st = d.beginStep();
  if (st != Status::Ok) return st;
  std::string name = upper(def.name);
  for (auto& t : d.tags)
    if (upper(t->info.name) == name) return d.rollback(Status::TagExists);
  auto t = std::make_unique<Tag>();
  t->header = static_cast<uint32_t>(d.fileEnd);  // always at the end: see the numbering rule
  t->keyLength = kl;
  t->pad = padByte(def.type);
  t->descending = def.descending;
  t->unique = def.unique;
  t->info.name = name;
  t->info.keyExpr = def.keyExpr;
  t->info.forExpr = def.forExpr;
  t->info.keyLength = kl;
  t->info.type = def.type;
  t->info.descending = def.descending;
  t->info.unique = def.unique;
  t->info.collation = "MACHINE";
  t->info.headerOffset = t->header;
  t->typeKnown = true;
  uint64_t end = 0;
  st = d.bulkBuild(*t, keys, t->header + kHeaderSize, &t->root, &end);
  if (st != Status::Ok) return d.rollback(st);
  d.fileEnd = end;
  putLe32(header.data(), t->root);
  std::copy(header.begin(), header.end(), t->raw.begin());
  d.blocks.emplace_back(t->header, std::move(header));
  std::string dirKey = name;
  dirKey.resize(d.dir.keyLength, ' ');
  st = d.doInsert(d.dir, reinterpret_cast<const uint8_t*>(dirKey.data()), t->header);
  if (st != Status::Ok) return d.rollback(st == Status::DuplicateKey ? Status::Damaged : st);
  d.touch(&d.dir);
  Tag* raw = t.get();
  d.headerPages.insert(raw->header);
  d.headerPages.insert(raw->header + kPageSize);
  d.tags.push_back(std::move(t));
  d.renumber();
  st = d.commit();
  if (st != Status::Ok) {
    d.reload();
    return st;
  }
  if (number) *number = raw->info.number;
  return Status::Ok;
}

Status Index::rebuildTag(int number, const KeyList& keys) {
  IndexImpl& d = *d_;
  Status st = d.beginStep();
  if (st != Status::Ok) return st;
  Tag* t = d.tagByNumber(number);
  if (!t) return d.rollback(Status::NoSuchTag);
  if (keys.keyLength() != t->keyLength || !t->typeKnown) return d.rollback(Status::BadArgument);
  // The old pages are left unused: in a damaged tree they may be anybody's.
  uint32_t root = 0;
  uint64_t end = 0;
  st = d.bulkBuild(*t, keys, static_cast<uint32_t>(d.fileEnd), &root, &end);
  if (st != Status::Ok) return d.rollback(st);
  d.fileEnd = end;
  t->root = root;
  d.touch(t);
  d.forgetTag(t->header);
  return d.commit();
}

Status Index::dropTag(int number) {
  IndexImpl& d = *d_;
  Status st = d.beginStep();
  if (st != Status::Ok) return st;
  Tag* t = d.tagByNumber(number);
  if (!t) return d.rollback(Status::NoSuchTag);
  std::string dirKey = t->info.name;
  dirKey.resize(d.dir.keyLength, ' ');
  st = d.doRemove(d.dir, reinterpret_cast<const uint8_t*>(dirKey.data()), t->header);
  if (st != Status::Ok) return d.rollback(st == Status::NotFound ? Status::Damaged : st);
  d.touch(&d.dir);
  st = d.commit();
  if (st != Status::Ok) {
    d.reload();
    return st;
  }
  uint32_t header = t->header;
  d.forgetTag(header);
  d.headerPages.erase(header);
  d.headerPages.erase(header + kPageSize);
  d.tags.erase(d.tags.begin() + (number - 1));
  d.renumber();
  ++d.stamp;
  return Status::Ok;
}

Status Index::insert(int number, std::string_view key, uint32_t recno) {
  std::vector<Status> out;
  Status st = apply({Change{Change::Insert, number, std::string(key), recno}}, &out);
  return st == Status::Ok ? out[0] : st;
}

Status Index::remove(int number, std::string_view key, uint32_t recno) {
  std::vector<Status> out;
  Status st = apply({Change{Change::Remove, number, std::string(key), recno}}, &out);
  return st == Status::Ok ? out[0] : st;
}

Status Index::apply(const std::vector<Change>& changes, std::vector<Status>* outcomes) {
  IndexImpl& d = *d_;
  Status st = d.beginStep();
  if (st != Status::Ok) return st;
  std::vector<Status> result;
  result.reserve(changes.size());
  for (const Change& c : changes) {
    Tag* t = d.tagByNumber(c.tag);
    if (!t) return d.rollback(Status::NoSuchTag);
    if (c.key.size() != static_cast<size_t>(t->keyLength) || !t->typeKnown)
      return d.rollback(Status::BadArgument);
    const uint8_t* k = reinterpret_cast<const uint8_t*>(c.key.data());
    st = c.kind == Change::Insert ? d.doInsert(*t, k, c.recno) : d.doRemove(*t, k, c.recno);
    if (st != Status::Ok && st != Status::DuplicateKey && st != Status::NotFound)
      return d.rollback(st);
    result.push_back(st);
  }
  st = d.commit();
  if (st != Status::Ok) return st;
  if (outcomes) *outcomes = std::move(result);
  return Status::Ok;
}

Status Index::verify(int number, uint32_t recordCount, int64_t expectedKeys, VerifyReport* report) {
  IndexImpl& d = *d_;
  Tag* t = d.tagByNumber(number);
  if (!t) return Status::NoSuchTag;
  VerifyReport rep;
  IndexImpl::Verifier v{d, *t, recordCount, rep, {}, {}, 0, false, {}, -1};
  Status st = v.walk(t->root, 0, nullptr, 0, nullptr, 0);
  for (auto& [off, right] : v.lastAt)
    if (st == Status::Ok && right != kNoPage)
      st = v.fail("sibling links broken after page " + std::to_string(off));
  if (st == Status::Ok && expectedKeys >= 0 && rep.keys != static_cast<uint64_t>(expectedKeys))
    st = v.fail("holds " + std::to_string(rep.keys) + " keys, the table gives " +
                std::to_string(expectedKeys));
  rep.depth = v.leafDepth + 1;
  if (report) *report = rep;
  return st;
}

Status Index::sample(int number, int leaves,
                     const std::function<bool(std::string_view key, uint32_t recno, bool chosen)>& visit) {
  IndexImpl& d = *d_;
  if (leaves < 1) leaves = 1;
  bool locked = false;
  if (d.lock) {
    if (d.lock->acquire() != Status::Ok) return Status::LockFailed;
    locked = true;
    if (Status st = d.reload(); st != Status::Ok) {
      d.lock->release();
      return st;
    }
  }
  auto done = [&](Status st) {
    if (locked) d.lock->release();
    return st;
  };
  Tag* t = d.tagByNumber(number);
  if (!t) return done(Status::NoSuchTag);
  const int kl = t->keyLength;
  uint32_t lastLeaf = kNoPage;
  for (int i = 0; i < leaves; ++i) {
    // A position in [0, 1] followed down the tree, each level taking the
    // child it falls in and passing on where it falls within that child.
    double f = leaves == 1 ? 0.0 : double(i) / double(leaves - 1);
    NodeRef n;
    Status st = d.load(*t, t->root, &n);
    for (size_t depth = 0; st == Status::Ok && !n->leaf; ++depth) {
      if (depth >= kMaxDepth || n->count() == 0) return done(Status::Damaged);
      double pos = f * double(n->count());
      size_t idx = std::min(n->count() - 1, size_t(pos));
      f = std::min(1.0, pos - double(idx));
      NodeRef child;
      st = d.load(*t, n->children[idx], &child);
      n = child;
    }
    if (st != Status::Ok) return done(st);
    if (n->offset == lastLeaf || n->count() == 0) continue;
    lastLeaf = n->offset;
    for (size_t k = 0; k + 1 < n->count(); ++k)
      if (d.cmpEntry(*t, n->key(k, kl), n->recnos[k], n->key(k + 1, kl), n->recnos[k + 1]) >= 0)
        return done(Status::Damaged);
    int high = 0;
    for (size_t k = 0; k < n->count(); ++k) {
      const uint8_t* key = n->key(k, kl);
      bool chosen = k == 0 || k + 1 == n->count();
      if (!chosen && high < 2 && std::any_of(key, key + kl, [](uint8_t b) { return b > 127; })) {
        chosen = true;
        ++high;
      }
      if (!visit(std::string_view(reinterpret_cast<const char*>(key), size_t(kl)), n->recnos[k], chosen))
        return done(Status::Ok);
    }
  }
  return done(Status::Ok);
}

Status Index::sync() { return d_->file->sync(); }

// ---- Cursor ----

Cursor::Cursor(Index& index, int tagNumber, Direction dir)
    : index_(&index), tagNumber_(tagNumber), dir_(dir) {
  if (const TagInfo* t = index.tag(tagNumber)) tagHeader_ = t->headerOffset;
  path_.reserve(8);  // deeper than any tree of a real table: one allocation per cursor
}

Status Cursor::load() {
  if (path_.empty()) {
    eof_ = true;
    return Status::Ok;
  }
  const PathStep& s = path_.back();
  Tag* t = index_->d_->tagByNumber(tagNumber_);
  key_.assign(reinterpret_cast<const char*>(s.node->key(s.idx, t->keyLength)), t->keyLength);
  recno_ = s.node->recnos[s.idx];
  eof_ = false;
  stamp_ = index_->d_->stamp;
  return Status::Ok;
}

Status Cursor::first() {
  IndexImpl& d = *index_->d_;
  Tag* t = d.tagByNumber(tagNumber_);
  if (!t || t->header != tagHeader_) return Status::NoSuchTag;
  bool fwd = (dir_ == Direction::Forward) != t->descending;
  bool end = false;
  Status st = d.startEdge(*t, path_, fwd);
  if (st == Status::Ok) st = fwd ? d.settle(*t, path_, &end) : d.stepBackward(*t, path_, &end);
  if (st != Status::Ok || end) {
    path_.clear();
    eof_ = true;
    return st;
  }
  return load();
}

Status Cursor::relocate() {
  // Finds the current entry again after the index changed; leaves the path
  // on it, or on the entry after it in stored order when it is gone
  // (idx may then be past its leaf: the caller settles).
  IndexImpl& d = *index_->d_;
  Tag* t = d.tagByNumber(tagNumber_);
  if (!t || t->header != tagHeader_) return Status::NoSuchTag;
  return d.descendEntry(*t, reinterpret_cast<const uint8_t*>(key_.data()), recno_, path_);
}

Status Cursor::next() {
  if (eof_) return Status::Ok;
  IndexImpl& d = *index_->d_;
  Tag* t = d.tagByNumber(tagNumber_);
  if (!t || t->header != tagHeader_) return Status::NoSuchTag;
  bool end = false;
  Status st;
  bool fwd = (dir_ == Direction::Forward) != t->descending;
  if (stamp_ != d.stamp) {
    st = relocate();
    if (st != Status::Ok) return st;
    const PathStep& s = path_.back();
    bool same = s.idx < s.node->count() && s.node->recnos[s.idx] == recno_ &&
                std::memcmp(s.node->key(s.idx, t->keyLength), key_.data(), t->keyLength) == 0;
    if (!same && fwd) {
      st = d.settle(*t, path_, &end);  // already on the entry after the lost one
      if (st != Status::Ok) return st;
      if (end) {
        path_.clear();
        eof_ = true;
        return Status::Ok;
      }
      return load();
    }
  }
  st = fwd ? d.stepForward(*t, path_, &end) : d.stepBackward(*t, path_, &end);
  if (st != Status::Ok || end) {
    path_.clear();
    eof_ = true;
    return st;
  }
  return load();
}

Status Cursor::seek(std::string_view key, bool soft, bool* found) {
  IndexImpl& d = *index_->d_;
  if (found) *found = false;
  Tag* t = d.tagByNumber(tagNumber_);
  if (!t || t->header != tagHeader_) return Status::NoSuchTag;
  if (key.size() > static_cast<size_t>(t->keyLength)) return Status::BadArgument;
  const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
  bool end = false;
  Status st;
  if ((dir_ == Direction::Forward) != t->descending) {
    st = d.lowerBound(*t, k, key.size(), false, path_, &end);
  } else {
    // The last entry not after the key: one step back from the first entry
    // after it (or from the end).
    st = d.lowerBound(*t, k, key.size(), true, path_, &end);
    if (st == Status::Ok) {
      if (end) {
        st = d.startEdge(*t, path_, false);
      }
      if (st == Status::Ok) st = d.stepBackward(*t, path_, &end);
    }
  }
  if (st != Status::Ok || end) {
    path_.clear();
    eof_ = true;
    return st;
  }
  const PathStep& s = path_.back();
  bool match = std::memcmp(s.node->key(s.idx, t->keyLength), key.data(), key.size()) == 0;
  if (found) *found = match;
  if (!match && !soft) {
    path_.clear();
    eof_ = true;
    return Status::Ok;
  }
  return load();
}

}  // namespace till::cdx
