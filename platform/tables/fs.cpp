#include "platform/tables/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace till::tables {

namespace {

IoStatus fromErrno(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return IoStatus::NotFound;
    case EEXIST: return IoStatus::Exists;
    case EACCES: case EPERM: return IoStatus::AccessDenied;
    case EROFS: return IoStatus::ReadOnly;
    case EAGAIN: return IoStatus::Busy;
    default: return IoStatus::IoError;
  }
}

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

std::string dirOf(const std::string& p) {
  size_t s = p.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return p.substr(0, s);
}

// ---------------------------------------------------------------- POSIX --

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  IoStatus readAt(uint64_t off, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off + done);
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return fromErrno(errno);
      }
      if (r == 0) break;
      done += size_t(r);
    }
    *got = done;
    return IoStatus::Ok;
  }
  IoStatus writeAt(uint64_t off, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, off + done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return fromErrno(errno);
      }
      done += size_t(r);
    }
    return IoStatus::Ok;
  }
  // The end of the file rather than fstat: asking for the times makes the
  // kernel stamp every following write with a fine-grained time, which
  // writes the inode back at each of them. Reads and writes here never use
  // the file position.
  IoStatus size(uint64_t* out) override {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return fromErrno(errno);
    *out = uint64_t(end);
    return IoStatus::Ok;
  }
  IoStatus truncate(uint64_t n) override {
    if (::ftruncate(fd_, off_t(n)) != 0) return fromErrno(errno);
    return IoStatus::Ok;
  }
  IoStatus sync() override {
    if (::fdatasync(fd_) != 0) return fromErrno(errno);
    return IoStatus::Ok;
  }
  IoStatus tryLock(uint64_t off, uint64_t len, LockKind kind) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(off);
    fl.l_len = off_t(len);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EAGAIN || errno == EACCES) return IoStatus::Busy;
      return fromErrno(errno);
    }
    return IoStatus::Ok;
  }
  IoStatus unlock(uint64_t off, uint64_t len) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(off);
    fl.l_len = off_t(len);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return fromErrno(errno);
    return IoStatus::Ok;
  }
  IoStatus identity(FileId* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return fromErrno(errno);
    *out = FileId{true, uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return IoStatus::Ok;
  }

 private:
  int fd_;
};

class PosixFs : public FileSystem {
 public:
  IoStatus open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override {
    std::string p = resolve(path);
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::ReadOnly: flags |= O_RDONLY; break;
      case OpenMode::ReadWrite: flags |= O_RDWR; break;
      case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    // Reads that follow writes would otherwise write the inode back for the
    // access time at every one of them; the kernel allows the flag only on
    // one's own files, so a refusal opens without it.
    int fd;
    int extra = O_NOATIME;
    for (;;) {
      fd = ::open(p.c_str(), flags | extra, 0666);
      if (fd >= 0) break;
      if (errno == EINTR) continue;
      if (errno == EPERM && extra) {
        extra = 0;
        continue;
      }
      break;
    }
    if (fd < 0) return fromErrno(errno);
    *out = std::make_unique<PosixFile>(fd);
    return IoStatus::Ok;
  }
  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(resolve(path).c_str(), &st) == 0;
  }
  std::string resolve(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
    std::string dir = dirOf(path);
    size_t s = path.find_last_of('/');
    std::string name = s == std::string::npos ? path : path.substr(s + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return path;
    std::string found;
    while (struct dirent* e = ::readdir(d)) {
      if (equalNoCase(e->d_name, name)) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
    if (found.empty()) return path;
    return s == std::string::npos ? found : path.substr(0, s + 1) + found;
  }
  IoStatus rename(const std::string& from, const std::string& to) override {
    if (::rename(resolve(from).c_str(), resolve(to).c_str()) != 0) return fromErrno(errno);
    return IoStatus::Ok;
  }
  IoStatus remove(const std::string& path) override {
    if (::unlink(resolve(path).c_str()) != 0) return fromErrno(errno);
    return IoStatus::Ok;
  }
  IoStatus syncDir(const std::string& path) override {
    int fd = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno);
    int r = ::fsync(fd);
    ::close(fd);
    return r == 0 ? IoStatus::Ok : fromErrno(errno);
  }
  IoStatus identity(const std::string& path, FileId* out) override {
    struct stat st;
    if (::stat(resolve(path).c_str(), &st) != 0) return fromErrno(errno);
    *out = FileId{true, uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return IoStatus::Ok;
  }
};

// --------------------------------------------------------------- memory --

struct MemLock {
  const void* owner;
  uint64_t off, len;
  LockKind kind;
};

struct MemNode {
  std::vector<uint8_t> data;
  std::vector<MemLock> locks;
};

struct MemState {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<MemNode>> files;
};

class MemFile : public File {
 public:
  MemFile(std::shared_ptr<MemState> st, std::shared_ptr<MemNode> n, bool ro)
      : st_(std::move(st)), n_(std::move(n)), ro_(ro) {}
  ~MemFile() override {
    std::lock_guard<std::mutex> g(st_->mu);
    auto& l = n_->locks;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const MemLock& m) { return m.owner == this; }), l.end());
  }
  IoStatus readAt(uint64_t off, void* buf, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> g(st_->mu);
    size_t have = off >= n_->data.size() ? 0 : std::min<uint64_t>(n, n_->data.size() - off);
    if (have) std::memcpy(buf, n_->data.data() + off, have);
    *got = have;
    return IoStatus::Ok;
  }
  IoStatus writeAt(uint64_t off, const void* buf, size_t n) override {
    if (ro_) return IoStatus::AccessDenied;
    std::lock_guard<std::mutex> g(st_->mu);
    if (off + n > n_->data.size()) n_->data.resize(off + n);
    if (n) std::memcpy(n_->data.data() + off, buf, n);
    return IoStatus::Ok;
  }
  IoStatus size(uint64_t* out) override {
    std::lock_guard<std::mutex> g(st_->mu);
    *out = n_->data.size();
    return IoStatus::Ok;
  }
  IoStatus truncate(uint64_t n) override {
    if (ro_) return IoStatus::AccessDenied;
    std::lock_guard<std::mutex> g(st_->mu);
    n_->data.resize(n);
    return IoStatus::Ok;
  }
  IoStatus sync() override { return IoStatus::Ok; }
  IoStatus tryLock(uint64_t off, uint64_t len, LockKind kind) override {
    std::lock_guard<std::mutex> g(st_->mu);
    for (const MemLock& m : n_->locks) {
      if (m.owner == this) continue;
      bool overlap = m.off < off + len && off < m.off + m.len;
      if (overlap && (kind == LockKind::Exclusive || m.kind == LockKind::Exclusive)) return IoStatus::Busy;
    }
    auto& l = n_->locks;
    l.erase(std::remove_if(l.begin(), l.end(),
                           [&](const MemLock& m) { return m.owner == this && m.off == off && m.len == len; }),
            l.end());
    l.push_back({this, off, len, kind});
    return IoStatus::Ok;
  }
  IoStatus identity(FileId* out) override {
    *out = FileId{true, 0, uint64_t(reinterpret_cast<uintptr_t>(n_.get()))};
    return IoStatus::Ok;
  }
  IoStatus unlock(uint64_t off, uint64_t len) override {
    std::lock_guard<std::mutex> g(st_->mu);
    auto& l = n_->locks;
    l.erase(std::remove_if(l.begin(), l.end(),
                           [&](const MemLock& m) {
                             return m.owner == this && m.off >= off && m.off + m.len <= off + len;
                           }),
            l.end());
    return IoStatus::Ok;
  }

 private:
  std::shared_ptr<MemState> st_;
  std::shared_ptr<MemNode> n_;
  bool ro_;
};

class MemFs : public FileSystem {
 public:
  MemFs() : st_(std::make_shared<MemState>()) {}
  IoStatus open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override {
    std::unique_ptr<File> f;
    IoStatus st = openLocked(path, mode, &f);
    // Assigned only now: a file *out held before is destroyed here, and its
    // destructor takes the mutex that openLocked held.
    if (st == IoStatus::Ok) *out = std::move(f);
    return st;
  }

 private:
  // The body of open() under the mutex; *out is empty on entry, so nothing
  // is destroyed while the mutex is held.
  IoStatus openLocked(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
    std::lock_guard<std::mutex> g(st_->mu);
    auto it = st_->files.find(path);
    std::shared_ptr<MemNode> n;
    switch (mode) {
      case OpenMode::ReadOnly:
      case OpenMode::ReadWrite:
        if (it == st_->files.end()) return IoStatus::NotFound;
        n = it->second;
        break;
      case OpenMode::CreateNew:
        if (it != st_->files.end()) return IoStatus::Exists;
        n = std::make_shared<MemNode>();
        st_->files[path] = n;
        break;
      case OpenMode::CreateTruncate:
        if (it == st_->files.end()) {
          n = std::make_shared<MemNode>();
          st_->files[path] = n;
        } else {
          n = it->second;
          n->data.clear();
        }
        break;
    }
    *out = std::make_unique<MemFile>(st_, n, mode == OpenMode::ReadOnly);
    return IoStatus::Ok;
  }

 public:
  bool exists(const std::string& path) override {
    std::lock_guard<std::mutex> g(st_->mu);
    return st_->files.count(path) != 0;
  }
  std::string resolve(const std::string& path) override { return path; }
  IoStatus rename(const std::string& from, const std::string& to) override {
    std::lock_guard<std::mutex> g(st_->mu);
    auto it = st_->files.find(from);
    if (it == st_->files.end()) return IoStatus::NotFound;
    auto n = it->second;
    st_->files.erase(it);
    st_->files[to] = n;
    return IoStatus::Ok;
  }
  IoStatus remove(const std::string& path) override {
    std::lock_guard<std::mutex> g(st_->mu);
    return st_->files.erase(path) ? IoStatus::Ok : IoStatus::NotFound;
  }
  IoStatus syncDir(const std::string&) override { return IoStatus::Ok; }
  IoStatus identity(const std::string& path, FileId* out) override {
    std::lock_guard<std::mutex> g(st_->mu);
    auto it = st_->files.find(path);
    if (it == st_->files.end()) return IoStatus::NotFound;
    *out = FileId{true, 0, uint64_t(reinterpret_cast<uintptr_t>(it->second.get()))};
    return IoStatus::Ok;
  }

 private:
  std::shared_ptr<MemState> st_;
};

}  // namespace

FileSystem& posixFileSystem() {
  static PosixFs fs;
  return fs;
}

namespace {
FileSystem*& defaultSlot() {
  static FileSystem* fs = nullptr;
  return fs;
}
}  // namespace

FileSystem& defaultFileSystem() { return defaultSlot() ? *defaultSlot() : posixFileSystem(); }

void setDefaultFileSystem(FileSystem* fs) { defaultSlot() = fs; }

std::unique_ptr<FileSystem> newMemoryFileSystem() { return std::make_unique<MemFs>(); }

IoStatus lockWithRetry(File& f, uint64_t off, uint64_t len, LockKind kind, int waitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int pause = 1;
  for (;;) {
    IoStatus s = f.tryLock(off, len, kind);
    if (s != IoStatus::Busy || std::chrono::steady_clock::now() >= deadline) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 20);
  }
}

// ---------------------------------------------------------------- faults --

struct FaultFileSystem::State {
  std::mutex mu;
  int writeCountdown = 0;  // 0: disarmed; else fail when it reaches 1
  bool writesFailing = false;
  int syncCountdown = 0;
  bool syncsFailing = false;
  int renameCountdown = 0;
  bool renamesFailing = false;
  int writes = 0;
  int oneWriteCountdown = 0;
  std::vector<FaultFileSystem::LockTaken> lockLog;
  std::function<void(const std::string&, uint64_t)> beforeLock;
  std::function<void(const std::string&, const std::string&)> beforeRename;
  struct Undo {
    uint64_t off;
    std::vector<uint8_t> old;  // bytes that were there (up to the old size)
    uint64_t oldSize;
  };
  // Unsynced changes per path, oldest first.
  std::map<std::string, std::vector<Undo>> undo;

  bool failWrite() {
    if (oneWriteCountdown > 0 && --oneWriteCountdown == 0) return true;
    return failNow(writeCountdown, writesFailing);
  }
  bool failNow(int& countdown, bool& failing) {
    if (failing) return true;
    if (countdown > 0 && --countdown == 0) {
      failing = true;
      return true;
    }
    return false;
  }
};

namespace {

class FaultFile : public File {
 public:
  FaultFile(std::unique_ptr<File> f, std::shared_ptr<FaultFileSystem::State> st, std::string path)
      : f_(std::move(f)), st_(std::move(st)), path_(std::move(path)) {}
  IoStatus readAt(uint64_t off, void* buf, size_t n, size_t* got) override { return f_->readAt(off, buf, n, got); }
  IoStatus writeAt(uint64_t off, const void* buf, size_t n) override {
    std::lock_guard<std::mutex> g(st_->mu);
    st_->writes++;
    if (st_->failWrite()) return IoStatus::IoError;
    remember(off, n);
    return f_->writeAt(off, buf, n);
  }
  IoStatus size(uint64_t* out) override { return f_->size(out); }
  IoStatus truncate(uint64_t n) override {
    std::lock_guard<std::mutex> g(st_->mu);
    st_->writes++;
    if (st_->failWrite()) return IoStatus::IoError;
    uint64_t sz = 0;
    f_->size(&sz);
    if (n < sz) remember(n, sz - n);
    else remember(sz, 0);
    return f_->truncate(n);
  }
  IoStatus sync() override {
    std::lock_guard<std::mutex> g(st_->mu);
    if (st_->failNow(st_->syncCountdown, st_->syncsFailing)) return IoStatus::IoError;
    IoStatus s = f_->sync();
    if (s == IoStatus::Ok) st_->undo.erase(path_);
    return s;
  }
  IoStatus tryLock(uint64_t off, uint64_t len, LockKind kind) override {
    std::function<void(const std::string&, uint64_t)> hook;
    {
      std::lock_guard<std::mutex> g(st_->mu);
      hook = st_->beforeLock;
    }
    if (hook) hook(path_, off);
    IoStatus s = f_->tryLock(off, len, kind);
    if (s == IoStatus::Ok) {
      std::lock_guard<std::mutex> g(st_->mu);
      st_->lockLog.push_back({path_, off, len, kind});
    }
    return s;
  }
  IoStatus unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }
  IoStatus identity(FileId* out) override { return f_->identity(out); }

 private:
  void remember(uint64_t off, size_t n) {
    FaultFileSystem::State::Undo u;
    u.off = off;
    f_->size(&u.oldSize);
    if (off < u.oldSize) {
      size_t have = std::min<uint64_t>(n, u.oldSize - off);
      u.old.resize(have);
      size_t got = 0;
      f_->readAt(off, u.old.data(), have, &got);
      u.old.resize(got);
    }
    st_->undo[path_].push_back(std::move(u));
  }
  std::unique_ptr<File> f_;
  std::shared_ptr<FaultFileSystem::State> st_;
  std::string path_;
};

}  // namespace

FaultFileSystem::FaultFileSystem(FileSystem& base) : base_(base), st_(std::make_shared<State>()) {}
FaultFileSystem::~FaultFileSystem() = default;

void FaultFileSystem::failWritesFrom(int n) {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->writesFailing = n == 1;
  st_->writeCountdown = n > 1 ? n : 0;
}
void FaultFileSystem::failOneWrite(int n) {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->oneWriteCountdown = n;
}
void FaultFileSystem::failSyncsFrom(int n) {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->syncsFailing = n == 1;
  st_->syncCountdown = n > 1 ? n : 0;
}
void FaultFileSystem::failRenamesFrom(int n) {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->renamesFailing = n == 1;
  st_->renameCountdown = n > 1 ? n : 0;
}
void FaultFileSystem::disarm() {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->writesFailing = st_->syncsFailing = st_->renamesFailing = false;
  st_->writeCountdown = st_->syncCountdown = st_->renameCountdown = st_->oneWriteCountdown = 0;
}
int FaultFileSystem::writes() const {
  std::lock_guard<std::mutex> g(st_->mu);
  return st_->writes;
}

void FaultFileSystem::dropUnsynced() {
  std::lock_guard<std::mutex> g(st_->mu);
  for (auto& [path, log] : st_->undo) {
    std::unique_ptr<File> f;
    if (base_.open(path, OpenMode::ReadWrite, &f) != IoStatus::Ok) continue;
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (!it->old.empty()) f->writeAt(it->off, it->old.data(), it->old.size());
      f->truncate(it->oldSize);
    }
  }
  st_->undo.clear();
}

IoStatus FaultFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  std::string p = base_.resolve(path);
  bool existed = base_.exists(p);
  uint64_t oldSize = 0;
  std::vector<uint8_t> oldBytes;
  if (existed && mode == OpenMode::CreateTruncate) {
    // Emptying counts as an unsynced change to undo.
    std::unique_ptr<File> f;
    if (base_.open(p, OpenMode::ReadOnly, &f) == IoStatus::Ok) {
      f->size(&oldSize);
      oldBytes.resize(oldSize);
      size_t got = 0;
      f->readAt(0, oldBytes.data(), oldSize, &got);
      oldBytes.resize(got);
    }
  }
  std::unique_ptr<File> f;
  IoStatus s = base_.open(p, mode, &f);
  if (s != IoStatus::Ok) return s;
  {
    std::lock_guard<std::mutex> g(st_->mu);
    if (!existed && (mode == OpenMode::CreateNew || mode == OpenMode::CreateTruncate))
      st_->undo[p].push_back({0, {}, 0});
    else if (existed && mode == OpenMode::CreateTruncate)
      st_->undo[p].push_back({0, std::move(oldBytes), oldSize});
  }
  *out = std::make_unique<FaultFile>(std::move(f), st_, p);
  return IoStatus::Ok;
}
bool FaultFileSystem::exists(const std::string& path) { return base_.exists(path); }
std::string FaultFileSystem::resolve(const std::string& path) { return base_.resolve(path); }
IoStatus FaultFileSystem::rename(const std::string& from, const std::string& to) {
  std::function<void(const std::string&, const std::string&)> hook;
  {
    std::lock_guard<std::mutex> g(st_->mu);
    hook = st_->beforeRename;
  }
  if (hook) hook(from, to);
  std::lock_guard<std::mutex> g(st_->mu);
  if (st_->failNow(st_->renameCountdown, st_->renamesFailing)) return IoStatus::IoError;
  std::string f = base_.resolve(from), t = base_.resolve(to);
  IoStatus s = base_.rename(f, t);
  if (s == IoStatus::Ok) {
    auto it = st_->undo.find(f);
    st_->undo.erase(t);
    if (it != st_->undo.end()) {
      st_->undo[t] = std::move(it->second);
      st_->undo.erase(f);
    }
  }
  return s;
}
IoStatus FaultFileSystem::remove(const std::string& path) {
  std::lock_guard<std::mutex> g(st_->mu);
  std::string p = base_.resolve(path);
  st_->undo.erase(p);
  return base_.remove(p);
}
IoStatus FaultFileSystem::syncDir(const std::string& path) { return base_.syncDir(path); }
IoStatus FaultFileSystem::identity(const std::string& path, FileId* out) { return base_.identity(path, out); }

std::vector<FaultFileSystem::LockTaken> FaultFileSystem::locksTaken() const {
  std::lock_guard<std::mutex> g(st_->mu);
  return st_->lockLog;
}
void FaultFileSystem::clearLockLog() {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->lockLog.clear();
}
void FaultFileSystem::setBeforeLock(std::function<void(const std::string&, uint64_t)> hook) {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->beforeLock = std::move(hook);
}
void FaultFileSystem::setBeforeRename(std::function<void(const std::string&, const std::string&)> hook) {
  std::lock_guard<std::mutex> g(st_->mu);
  st_->beforeRename = std::move(hook);
}

}  // namespace till::tables
