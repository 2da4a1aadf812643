#include "platform/tables/cdx_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace till::cdx {

namespace {

constexpr size_t kBlock = size_t{2} << 20;
constexpr size_t kStep = 16;            // pieces are whole steps, 16-byte aligned
constexpr size_t kLargest = 16 << 10;   // larger pieces come from the general heap
constexpr size_t kClasses = kLargest / kStep;

struct FreePiece {
  FreePiece* next;
};

struct Pool {
  FreePiece* free[kClasses] = {};
  char* top = nullptr;  // the unused rest of the newest block
  char* end = nullptr;
};

Pool pool;
std::mutex poolLock;

// A block aligned to its size, so the kernel can map it as one huge page.
char* newBlock() {
  void* p = ::mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kBlock - 1) & ~(kBlock - 1);
  if (aligned > start) ::munmap(p, aligned - start);
  uintptr_t tail = aligned + kBlock, stop = start + 2 * kBlock;
  if (stop > tail) ::munmap(reinterpret_cast<void*>(tail), stop - tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), kBlock, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

// Under the address sanitizer every piece comes from the general heap, so
// that an overrun of a decoded page is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

void* pageMemoryAllocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!kPooled || bytes > kLargest) return ::operator new(bytes);
  size_t cls = (bytes - 1) / kStep;
  std::lock_guard<std::mutex> hold(poolLock);
  Pool& p = pool;
  if (FreePiece* f = p.free[cls]) {
    p.free[cls] = f->next;
    return f;
  }
  size_t size = (cls + 1) * kStep;
  if (static_cast<size_t>(p.end - p.top) < size) {
    // The rest of the old block goes to the free lists in the largest
    // pieces it holds, so nothing is lost.
    while (static_cast<size_t>(p.end - p.top) >= kStep) {
      size_t rest = std::min(static_cast<size_t>(p.end - p.top), kLargest);
      size_t c = rest / kStep - 1;
      auto* f = reinterpret_cast<FreePiece*>(p.top);
      f->next = p.free[c];
      p.free[c] = f;
      p.top += (c + 1) * kStep;
    }
    char* b = newBlock();
    if (!b) return ::operator new(size);  // a whole piece of its class, freed as one
    p.top = b;
    p.end = b + kBlock;
  }
  void* r = p.top;
  p.top += size;
  return r;
}

void pageMemoryFree(void* ptr, size_t bytes) {
  if (!ptr) return;
  if (bytes == 0) bytes = 1;
  if (!kPooled || bytes > kLargest) {
    ::operator delete(ptr);
    return;
  }
  size_t cls = (bytes - 1) / kStep;
  std::lock_guard<std::mutex> hold(poolLock);
  auto* f = static_cast<FreePiece*>(ptr);
  f->next = pool.free[cls];
  pool.free[cls] = f;
}

}  // namespace till::cdx
