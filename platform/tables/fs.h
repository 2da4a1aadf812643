#pragma once
// The file system as the table engine sees it: open a file, read and write
// at an offset, size, truncate, sync, rename, remove, and byte-range locks.
//
// Three implementations:
// - posixFileSystem(): the real one. Locks are open-file-description locks
//   (F_OFD_SETLK), so they belong to one open file, not to the process:
//   two opens of one table in one process conflict as two workstations do,
//   and closing some other descriptor of the same file drops nothing.
// - newMemoryFileSystem(): files in memory, for temporary cursors.
// - FaultFileSystem: wraps another file system and fails chosen writes and
//   syncs, or forgets every write that was not synced, so that tests can
//   prove that a failed step has no effect.
//
// Contract shared by every routine: nothing throws; the outcome is an
// IoStatus; a routine that fails changes nothing it was not already
// committed to (a failed write may have written nothing or, on a real disk,
// part of its bytes: callers treat the region as undefined).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace till::tables {

enum class IoStatus {
  Ok,
  NotFound,      // no such file
  Exists,        // CreateNew on a file that exists
  AccessDenied,  // permissions
  ReadOnly,      // the file or its folder is read-only
  Busy,          // a lock is held by another open file
  IoError,       // anything else (disk full, broken share ...)
};

enum class OpenMode {
  ReadOnly,        // existing file, reads only
  ReadWrite,       // existing file
  CreateNew,       // fails with Exists when the file is there
  CreateTruncate,  // created or emptied
};

enum class LockKind { Shared, Exclusive };

// Which file an open file or a path stands for (device and inode on a
// disk). `known` false where the file system cannot tell; callers then
// fall back on what else they know of the file.
struct FileId {
  bool known = false;
  uint64_t device = 0, node = 0;
  bool operator==(const FileId& o) const { return known == o.known && device == o.device && node == o.node; }
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at off into buf; *got receives the count (less than
  // n only at the end of the file). Never reads past the file.
  virtual IoStatus readAt(uint64_t off, void* buf, size_t n, size_t* got) = 0;
  // Writes n bytes at off, extending the file when needed.
  virtual IoStatus writeAt(uint64_t off, const void* buf, size_t n) = 0;
  virtual IoStatus size(uint64_t* out) = 0;
  virtual IoStatus truncate(uint64_t n) = 0;
  // Writes everything through to the disk (fsync).
  virtual IoStatus sync() = 0;
  // Takes a byte-range lock without waiting: Busy when another open file
  // holds a conflicting lock. Locking a range this file already holds
  // converts it to `kind`.
  virtual IoStatus tryLock(uint64_t off, uint64_t len, LockKind kind) = 0;
  virtual IoStatus unlock(uint64_t off, uint64_t len) = 0;
  // The file this open file reads and writes (see FileId).
  virtual IoStatus identity(FileId* out) {
    *out = FileId{};
    return IoStatus::Ok;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens path. On a case-sensitive disk an existing file whose name differs
  // only in letter case is found too (the family's files come from Windows).
  virtual IoStatus open(const std::string& path, OpenMode mode,
                        std::unique_ptr<File>* out) = 0;
  virtual bool exists(const std::string& path) = 0;
  // The path under which an existing file is found (letter case resolved),
  // or path itself when there is none.
  virtual std::string resolve(const std::string& path) = 0;
  // Renames from over to, atomically replacing to.
  virtual IoStatus rename(const std::string& from, const std::string& to) = 0;
  virtual IoStatus remove(const std::string& path) = 0;
  // Makes renames and creations in the folder of path durable.
  virtual IoStatus syncDir(const std::string& path) = 0;
  // The file path names now (see FileId); NotFound when there is none.
  virtual IoStatus identity(const std::string& path, FileId* out) {
    *out = FileId{};
    return exists(path) ? IoStatus::Ok : IoStatus::NotFound;
  }
};

// The process-wide POSIX file system.
FileSystem& posixFileSystem();

// The file system the engine opens tables on where none is named:
// posixFileSystem() unless a test has put another in its place (one that
// counts what is read, say) with setDefaultFileSystem; null puts the POSIX
// one back. The one given must outlive every table opened meanwhile.
FileSystem& defaultFileSystem();
void setDefaultFileSystem(FileSystem* fs);

// A new, empty in-memory file system; locks work between its open files.
std::unique_ptr<FileSystem> newMemoryFileSystem();

// Takes a lock, retrying every few milliseconds while it is Busy, for at most
// waitMs milliseconds (0: one attempt). Returns the last attempt's status.
IoStatus lockWithRetry(File& f, uint64_t off, uint64_t len, LockKind kind, int waitMs);

// Wraps a file system and injects faults. Counting starts at the moment a
// fault is armed; only files opened through this wrapper count.
class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& base);
  ~FaultFileSystem() override;

  // The n-th write from now (1 = the next) and every later one fail with
  // IoError, writing nothing (truncates count as writes); 0 disarms.
  void failWritesFrom(int n);
  // Only the n-th write from now fails; the others go through (a passing
  // fault, after which clean-up can work).
  void failOneWrite(int n);
  // The n-th sync from now and every later one fail.
  void failSyncsFrom(int n);
  // Renames fail from the n-th one on.
  void failRenamesFrom(int n);
  // Every write and truncate since each file's last successful sync is undone
  // on the underlying files, as a power cut would (only bytes written through
  // this wrapper are tracked). Files created and never synced become empty.
  void dropUnsynced();
  void disarm();
  int writes() const;  // writes attempted since construction

  // Every lock attempt through this wrapper that succeeded, in order.
  struct LockTaken {
    std::string path;
    uint64_t off = 0, len = 0;
    LockKind kind = LockKind::Shared;
  };
  std::vector<LockTaken> locksTaken() const;
  void clearLockLog();
  // Runs before every lock attempt, outside the wrapper's own mutex, so
  // that a test can put another workstation's step (or a pause) between a
  // file's opening and its first lock. An empty function removes it.
  void setBeforeLock(std::function<void(const std::string& path, uint64_t off)> hook);
  // Runs before every rename, likewise (a test stops a process there).
  void setBeforeRename(std::function<void(const std::string& from, const std::string& to)> hook);

  IoStatus open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override;
  std::string resolve(const std::string& path) override;
  IoStatus rename(const std::string& from, const std::string& to) override;
  IoStatus remove(const std::string& path) override;
  IoStatus syncDir(const std::string& path) override;
  IoStatus identity(const std::string& path, FileId* out) override;

  struct State;

 private:
  FileSystem& base_;
  std::shared_ptr<State> st_;
};

}  // namespace till::tables
