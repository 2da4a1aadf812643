#include "platform/tables/cdx_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace till::cdx {

namespace {

class DiskFile : public PageFile {
 public:
  explicit DiskFile(int fd) : fd_(fd) {}
  ~DiskFile() override { ::close(fd_); }

  Status read(uint64_t off, uint8_t* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::IoError;
      }
      if (r == 0) return Status::Damaged;
      done += static_cast<size_t>(r);
    }
    return Status::Ok;
  }

  Status write(uint64_t off, const uint8_t* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::IoError;
      }
      done += static_cast<size_t>(r);
    }
    return Status::Ok;
  }

  Status size(uint64_t* out) override {
    off_t end = ::lseek(fd_, 0, SEEK_END);  // as the engine's files: no times asked
    if (end < 0) return Status::IoError;
    *out = static_cast<uint64_t>(end);
    return Status::Ok;
  }

  Status sync() override { return ::fsync(fd_) == 0 ? Status::Ok : Status::IoError; }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<PageFile> openDiskFile(const std::string& path, bool writable, bool create,
                                       Status* st) {
  int flags = writable || create ? O_RDWR : O_RDONLY;
  if (create) flags |= O_CREAT | O_EXCL;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (st) *st = Status::IoError;
    return nullptr;
  }
  if (st) *st = Status::Ok;
  return std::make_unique<DiskFile>(fd);
}

Status MemoryFile::read(uint64_t off, uint8_t* buf, size_t n) {
  if (off > bytes_.size() || n > bytes_.size() - off) return Status::Damaged;
  std::memcpy(buf, bytes_.data() + off, n);
  return Status::Ok;
}

Status MemoryFile::write(uint64_t off, const uint8_t* buf, size_t n) {
  ++writes_;
  if (off + n > bytes_.size()) bytes_.resize(off + n, 0);
  std::memcpy(bytes_.data() + off, buf, n);
  return Status::Ok;
}

Status MemoryFile::size(uint64_t* out) {
  *out = bytes_.size();
  return Status::Ok;
}

}  // namespace till::cdx
