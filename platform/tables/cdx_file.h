#pragma once
// The bytes under a compound index: the few file operations the index code
// needs, behind an interface so that the table engine's file layer (shared
// folders, locks, fault injection) can be plugged in by a small adapter.
//
// Contract of every routine: nothing throws; a failure is a Status
// (IoError); a failed read leaves the buffer undefined, a failed write may
// have written part of its bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/cdx_page.h"

namespace till::cdx {

class PageFile {
 public:
  virtual ~PageFile() = default;
  // Reads exactly n bytes at off. Damaged when the file ends first (an
  // offset from the index that points past the file), IoError otherwise.
  virtual Status read(uint64_t off, uint8_t* buf, size_t n) = 0;
  // Writes n bytes at off, extending the file when needed.
  virtual Status write(uint64_t off, const uint8_t* buf, size_t n) = 0;
  virtual Status size(uint64_t* out) = 0;
  // Makes the written bytes durable.
  virtual Status sync() = 0;
};

// The write lock of the index file. The table engine supplies the real one
// (its lock region on the shared folder); acquire() either succeeds or
// reports LockFailed and holds nothing.
class WriteLock {
 public:
  virtual ~WriteLock() = default;
  virtual Status acquire() = 0;
  virtual void release() = 0;
};

// A file on the local file system. `create` makes a new empty file and
// fails (IoError) when one exists; otherwise the file must exist. Returns
// nullptr and sets *st on failure.
std::unique_ptr<PageFile> openDiskFile(const std::string& path, bool writable, bool create,
                                       Status* st);

// A file in memory, for temporary cursors and tests. bytes() is its
// content; setBytes() replaces it.
class MemoryFile : public PageFile {
 public:
  Status read(uint64_t off, uint8_t* buf, size_t n) override;
  Status write(uint64_t off, const uint8_t* buf, size_t n) override;
  Status size(uint64_t* out) override;
  Status sync() override { return Status::Ok; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  void setBytes(std::vector<uint8_t> b) { bytes_ = std::move(b); }
  int writes() const { return writes_; }

 private:
  std::vector<uint8_t> bytes_;
  int writes_ = 0;
};

}  // namespace till::cdx
