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

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>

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

// A growable array of plain values in that memory. The standard vector
// copies element by element when its allocator is not the standard one;
// this one moves and copies its bytes at once, which decoding, inserting
// into and splitting pages do all the time.
template <class T>
class PageVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  PageVector() = default;
  PageVector(const PageVector& o) { assign(o.begin(), o.end()); }
  PageVector(PageVector&& o) noexcept { take(o); }
  PageVector& operator=(const PageVector& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  PageVector& operator=(PageVector&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~PageVector() { release(); }

  T* data() { return p_; }
  const T* data() const { return p_; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T* begin() { return p_; }
  T* end() { return p_ + n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }
  T& back() { return p_[n_ - 1]; }
  const T& back() const { return p_[n_ - 1]; }

  void clear() { n_ = 0; }
  void reserve(size_t c) {
    if (c > cap_) grow(c);
  }
  // New values are zero.
  void resize(size_t n) {
    if (n > cap_) grow(n);
    if (n > n_) std::memset(static_cast<void*>(p_ + n_), 0, (n - n_) * sizeof(T));
    n_ = n;
  }
  void resize(size_t n, const T& v) {
    T copy = v;
    size_t old = n_;
    resize(n);
    std::fill(p_ + std::min(old, n), p_ + n, copy);
  }
  void assign(size_t n, const T& v) {
    T copy = v;
    clear();
    resize(n, copy);
  }
  PageVector& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  void push_back(const T& v) {
    T copy = v;  // v may live in this array
    if (n_ == cap_) grow(std::max(n_ + 1, 2 * cap_));
    p_[n_++] = copy;
  }
  void pop_back() { --n_; }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    PageVector fresh;
    fresh.insert(fresh.end(), first, last);
    *this = std::move(fresh);
  }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  T* insert(const T* pos, It first, It last) {
    const size_t at = static_cast<size_t>(pos - p_);
    const size_t k = static_cast<size_t>(std::distance(first, last));
    if (k == 0) return p_ + at;
    if (n_ + k > cap_) {
      // The values may come from this array: copy them before it moves.
      PageVector grown;
      grown.grow(std::max(n_ + k, 2 * cap_));
      if (at) std::memcpy(static_cast<void*>(grown.p_), p_, at * sizeof(T));
      std::copy(first, last, grown.p_ + at);
      if (n_ > at) std::memcpy(static_cast<void*>(grown.p_ + at + k), p_ + at, (n_ - at) * sizeof(T));
      grown.n_ = n_ + k;
      *this = std::move(grown);
      return p_ + at;
    }
    if constexpr (std::is_pointer_v<It>) {
      if (!(last <= p_ || first >= p_ + cap_)) {
        PageVector copy;
        copy.insert(copy.end(), first, last);
        return insert(pos, copy.begin(), copy.end());
      }
    }
    std::memmove(static_cast<void*>(p_ + at + k), p_ + at, (n_ - at) * sizeof(T));
    std::copy(first, last, p_ + at);
    n_ += k;
    return p_ + at;
  }
  T* insert(const T* pos, const T& v) {
    T copy = v;
    return insert(pos, &copy, &copy + 1);
  }
  T* erase(const T* first, const T* last) {
    const size_t at = static_cast<size_t>(first - p_), k = static_cast<size_t>(last - first);
    std::memmove(static_cast<void*>(p_ + at), p_ + at + k, (n_ - at - k) * sizeof(T));
    n_ -= k;
    return p_ + at;
  }
  T* erase(const T* pos) { return erase(pos, pos + 1); }
  void swap(PageVector& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(cap_, o.cap_);
  }
  bool operator==(const PageVector& o) const {
    return n_ == o.n_ && (n_ == 0 || std::memcmp(p_, o.p_, n_ * sizeof(T)) == 0);
  }

 private:
  void grow(size_t need) {
    size_t c = std::max<size_t>(need, 16 / sizeof(T) + 1);
    T* q = static_cast<T*>(pageMemoryAllocate(c * sizeof(T)));
    if (n_) std::memcpy(static_cast<void*>(q), p_, n_ * sizeof(T));
    if (p_) pageMemoryFree(p_, cap_ * sizeof(T));
    p_ = q;
    cap_ = c;
  }
  void release() {
    if (p_) pageMemoryFree(p_, cap_ * sizeof(T));
    p_ = nullptr;
    n_ = cap_ = 0;
  }
  void take(PageVector& o) {
    p_ = o.p_;
    n_ = o.n_;
    cap_ = o.cap_;
    o.p_ = nullptr;
    o.n_ = o.cap_ = 0;
  }
  T* p_ = nullptr;
  size_t n_ = 0, cap_ = 0;
};

}  // namespace till::cdx
