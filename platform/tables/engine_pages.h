#pragma once
// An index file (.CDX, .DCX) seen by the compound index codec through the
// engine's file layer, so that shared folders and fault injection reach it,
// and its write lock on a shared folder: the file's header byte, taken with
// the bounded automatic-lock wait like the table's own.

#include <memory>

#include "platform/tables/cdx_file.h"
#include "platform/tables/fs.h"
#include "platform/tables/lock_offsets.h"
#include "platform/tables/table.h"

namespace till::tables {

inline cdx::Status lockIndexFile(File& f) {
  return lockWithRetry(f, lockoff::kHeader, 1, LockKind::Exclusive, autoLockWaitMs()) == IoStatus::Ok
             ? cdx::Status::Ok
             : cdx::Status::LockFailed;
}

// The pages of an open index file; also its lock, for owners that want both
// in one object.
class EnginePageFile : public cdx::PageFile, public cdx::WriteLock {
 public:
  explicit EnginePageFile(std::unique_ptr<File> f) : f_(std::move(f)) {}
  cdx::Status read(uint64_t off, uint8_t* buf, size_t n) override {
    size_t got = 0;
    if (f_->readAt(off, buf, n, &got) != IoStatus::Ok) return cdx::Status::IoError;
    return got < n ? cdx::Status::Damaged : cdx::Status::Ok;
  }
  cdx::Status write(uint64_t off, const uint8_t* buf, size_t n) override {
    return f_->writeAt(off, buf, n) == IoStatus::Ok ? cdx::Status::Ok : cdx::Status::IoError;
  }
  cdx::Status size(uint64_t* out) override {
    return f_->size(out) == IoStatus::Ok ? cdx::Status::Ok : cdx::Status::IoError;
  }
  cdx::Status sync() override { return f_->sync() == IoStatus::Ok ? cdx::Status::Ok : cdx::Status::IoError; }
  cdx::Status acquire() override { return lockIndexFile(*f_); }
  void release() override { (void)f_->unlock(lockoff::kHeader, 1); }
  File& file() { return *f_; }

 private:
  std::unique_ptr<File> f_;
};

// The lock alone, over a file another object owns.
class EngineLock : public cdx::WriteLock {
 public:
  explicit EngineLock(File* f) : f_(f) {}
  cdx::Status acquire() override { return lockIndexFile(*f_); }
  void release() override { (void)f_->unlock(lockoff::kHeader, 1); }

 private:
  File* f_;
};

}  // namespace till::tables
