#pragma once
// Memory for decoded index pages.
//
// A large index keeps tens of megabytes of decoded pages that a seek or an
// insert visits at random. From the general heap each page's pieces lie on
// small pages of their own, and every visit pays address translations for
// them; here the pieces come from 2 MiB blocks the kernel may back with huge
// pages, so the translations of a whole block are one. Freed pieces are
// kept by size and reused by any index of the process; blocks are not given
// back to the system.

#include <cstddef>
#include <new>

namespace till::cdx {

void* pageMemoryAllocate(size_t bytes);
void pageMemoryFree(void* p, size_t bytes);

template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() noexcept = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(pageMemoryAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { pageMemoryFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

}  // namespace till::cdx
