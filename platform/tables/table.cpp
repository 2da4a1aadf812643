#include "platform/tables/table.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/tables/codepage.h"
#include "platform/tables/fpt_format.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/lock_offsets.h"

namespace till::tables {

namespace {

std::atomic<bool> gDeletedHidden{false};
std::atomic<bool> gValidation{true};
std::atomic<int> gAutoLockWait{2000};

// Rows read per system call when scanning.
constexpr size_t kReadChunkBytes = 256 * 1024;
// Appended rows an exclusive open keeps before writing them out.
constexpr size_t kPendingBytes = 1024 * 1024;

// A write the disk refused: a read-only file, permissions, or a failure of
// the disk itself (1105).
Err writeErr(IoStatus s) {
  switch (s) {
    case IoStatus::ReadOnly: return Err::ReadOnly;
    case IoStatus::AccessDenied: return Err::AccessDenied;
    case IoStatus::Busy: return Err::InUseElsewhere;
    default: return Err::WriteFailed;
  }
}

// The answer of every write, lock and flush once writes are stopped
// (errors.h): failed, with no effect and nothing reported.
Status stopped() { return Status::fail(Err::AccessDenied); }

// Runs a step until it succeeds or the handler stops answering Retry.
// A step that met damage in another file (the memo file) names that file
// in *failPath, which is then reported instead of path and cleared.
template <class F>
Status runStep(const char* where, const std::string& path, F&& step, std::string* failPath = nullptr) {
  for (;;) {
    if (failPath) failPath->clear();
    Err e = step();
    if (e == Err::None) return Status::ok();
    std::string named = failPath && !failPath->empty() ? *failPath : path;
    if (failPath) failPath->clear();
    if (raise(e, where, named) != Answer::Retry) return Status::fail(e);
  }
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// The memo file of a table path: same stem, .FPT (.DCT for a container),
// the extension in the letter case of the table's own.
std::string memoPathOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? path : path.substr(0, dot);
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot + 1);
  bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
  std::string m = upperAscii(ext) == "DBC" ? "DCT" : "FPT";
  if (lower)
    for (char& c : m) c = char(c + 32);
  return stem + "." + m;
}

std::string stemOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// The files of a pack: the new table, memo and index written beside the
// old ones, and the name the new table takes at the commit point.
struct PackFiles {
  std::string table, memo, index, newTable, newMemo, newIndex, committed;
};

PackFiles packFiles(FileSystem& fs, const std::string& path) {
  std::string stem = stemOf(path);
  return {path, memoPathOf(path), structuralIndexPath(path, &fs), stem + ".$PD", stem + ".$PM", stem + ".$PX",
          stem + ".$PC"};
}

// Does path still name the file f was opened on? Where the file system
// cannot tell, a pending pack commit is taken as a change.
bool stillNamed(FileSystem& fs, File& f, const std::string& path) {
  FileId mine, named;
  if (f.identity(&mine) != IoStatus::Ok) return false;
  IoStatus s = fs.identity(path, &named);
  if (s != IoStatus::Ok) return false;
  if (mine.known && named.known) return mine == named;
  return !fs.exists(stemOf(path) + ".$PC");
}

// A pack that reached its commit point and stopped before its renames were
// done: the renames are finished under an exclusive open mark. The renames
// go memo and index first and the new table last, so the marker stays as
// long as anything is left. A read-only opener never renames, and an opener
// that cannot finish refuses the table (1705) rather than read the old table
// against the new memo file.
Err finishCommittedPack(FileSystem& fs, const std::string& p, bool readOnly) {
  PackFiles pf = packFiles(fs, p);
  if (!fs.exists(pf.committed)) return Err::None;
  if (readOnly) return Err::AccessDenied;
  std::unique_ptr<File> probe;
  if (fs.open(p, OpenMode::ReadWrite, &probe) != IoStatus::Ok ||
      probe->tryLock(lockoff::kOpenMark, 1, LockKind::Exclusive) != IoStatus::Ok || !stillNamed(fs, *probe, p))
    return fs.exists(pf.committed) ? Err::AccessDenied : Err::None;
  // Under our exclusive mark nobody else finishes it at the same time; the
  // marker may be gone if someone did just before.
  if (!fs.exists(pf.committed)) return Err::None;
  if (fs.exists(pf.newMemo) && fs.rename(pf.newMemo, pf.memo) != IoStatus::Ok) return Err::AccessDenied;
  if (fs.exists(pf.newIndex) && fs.rename(pf.newIndex, pf.index) != IoStatus::Ok) return Err::AccessDenied;
  if (fs.rename(pf.committed, p) != IoStatus::Ok) return Err::AccessDenied;
  fs.syncDir(p);
  return Err::None;
}

bool hasMemoFields(const DbfHeader& h) {
  for (const FieldDesc& f : h.fields)
    if (f.isMemo() || f.type == 'P') return true;
  return false;
}

}  // namespace

void setDeletedHidden(bool hidden) { gDeletedHidden = hidden; }
bool deletedHidden() { return gDeletedHidden; }
void setHeaderValidation(bool on) { gValidation = on; }
bool headerValidation() { return gValidation; }
void setAutoLockWaitMs(int ms) { gAutoLockWait = ms < 0 ? 0 : ms; }
int autoLockWaitMs() { return gAutoLockWait; }

// ------------------------------------------------------------------ Impl --

struct Table::Impl {
  Table* t = nullptr;
  FileSystem* fs = nullptr;
  std::unique_ptr<FileSystem> ownFs;  // cursors
  std::unique_ptr<File> dbf, fpt;
  std::string memoPath;
  FptHeader fh;
  bool fptDirty = false;
  uint32_t count = 0;
  std::vector<uint8_t> cur;    // the current row (blank at eof)
  std::vector<uint8_t> cache;  // rows [cacheFirst, cacheFirst + cacheN)
  uint32_t cacheFirst = 0, cacheN = 0;
  std::vector<uint8_t> pending;  // exclusive: appended rows not yet written
  uint32_t pendingFirst = 0, pendingN = 0;
  bool headerDirty = false;
  bool modified = false;
  bool closed = false;
  // The current row was read or written while this open held its lock, so
  // it is what the file holds: a change need not read it again.
  bool curFresh = false;
  bool dirSyncDue = false;  // created here: the folder entry is not yet durable
  std::vector<uint8_t> scratch, before;
  std::vector<uint8_t> appendBuf;  // a blank row and the end-of-file byte
  std::vector<uint8_t> settleBuf;  // the row an index walk reads next
  // Index order: the cursor on the current row's entry, walking the user's
  // forward direction (icurBack false) or backward; stale after the current
  // row was written (its entry may have moved).
  std::unique_ptr<cdx::Cursor> icur;
  bool icurBack = false;
  bool orderStale = true;

  bool holdsLock(uint32_t recno) const { return t->fileLocked_ || t->locks_.count(recno) != 0; }

  bool shared() const { return t->access_ == Access::Shared; }
  lockoff::Scheme locks() const {
    return lockoff::schemeOf(t->hdr_.hasStructuralIndex(), t->hdr_.headerLength, t->hdr_.recordLength);
  }
  size_t recLen() const { return t->hdr_.recordLength; }
  uint64_t offsetOf(uint32_t recno) const { return t->hdr_.recordOffset(recno); }

  void dropCache() { cacheN = 0; }

  // Reads the header's count and the file size and gives the rows the file
  // holds. A header counting rows the file lacks may be another
  // workstation's append between its two writes (whatever order its engine
  // writes them in), so in shared use the check is repeated under the
  // header lock, which an appender holds throughout, before it counts as
  // damage.
  Err readCount(uint32_t* n, uint32_t* headerCount) {
    auto once = [&]() -> FormatError {
      uint8_t b[32];
      size_t got = 0;
      if (dbf->readAt(0, b, 32, &got) != IoStatus::Ok || got < 32) return FormatError::TooShort;
      uint64_t size = 0;
      if (dbf->size(&size) != IoStatus::Ok) return FormatError::TooShort;
      // The layout's part the count depends on, without copying the fields.
      DbfHeader h;
      h.headerLength = t->hdr_.headerLength;
      h.recordLength = t->hdr_.recordLength;
      h.recordCount = uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24);
      *headerCount = h.recordCount;
      return effectiveCount(h, size, !headerValidation(), n);
    };
    FormatError e = once();
    if (e == FormatError::CountBeyondFile && t->access_ != Access::Exclusive) {
      IoStatus s = lockWithRetry(*dbf, locks().header(), 1, LockKind::Shared, autoLockWaitMs());
      // Still held after the wait: the appender is alive but slow; that is
      // a table in use, not a damaged one.
      if (s == IoStatus::Busy) return Err::InUseElsewhere;
      if (s == IoStatus::Ok) {
        e = once();
        dbf->unlock(locks().header(), 1);
      }
    }
    return e == FormatError::None ? Err::None : Err::Damaged;
  }

  // Re-reads the record count from the file (shared use).
  Err refreshCount() {
    if (!shared()) return Err::None;
    uint32_t n = 0, hc = 0;
    if (Err e = readCount(&n, &hc); e != Err::None) return e;
    if (n != count) dropCache();
    count = n;
    t->hdr_.recordCount = hc;
    return Err::None;
  }

  Err countFromSize() {
    uint64_t size = 0;
    if (dbf->size(&size) != IoStatus::Ok) return Err::AccessDenied;
    uint64_t hl = t->hdr_.headerLength, rl = recLen();
    uint64_t n = size > hl ? (size - hl) / rl : 0;
    if (n < count) return Err::Damaged;  // the table shrank under a shared open
    if (n != count) dropCache();
    count = uint32_t(n);
    return Err::None;
  }

  Err flushPending() {
    if (pendingN == 0) return Err::None;
    if (Err e = flushMemoHeader(); e != Err::None) return e;
    pending.push_back(kEofByte);
    IoStatus s = dbf->writeAt(offsetOf(pendingFirst), pending.data(), pending.size());
    pending.pop_back();
    if (s != IoStatus::Ok) return writeErr(s);
    pending.clear();
    pendingN = 0;
    headerDirty = true;
    return Err::None;
  }

  Err writeHeaderFixed() {
    DbfHeader& h = t->hdr_;
    Date d = Clock::today();
    h.updYear = d.year();
    h.updMonth = d.month();
    h.updDay = d.day();
    h.recordCount = count;
    uint8_t b[32];
    encodeFixedHeader(h, b);
    if (IoStatus s = dbf->writeAt(1, b + 1, 7); s != IoStatus::Ok) return writeErr(s);
    return Err::None;
  }

  Err flushAll() {
    if (closed) return Err::None;
    if (Err e = flushPending(); e != Err::None) return e;
    if (headerDirty) {
      if (Err e = writeHeaderFixed(); e != Err::None) return e;
      headerDirty = false;
    }
    return flushMemoHeader();
  }

  // Reads record recno into out (recLen bytes). Rows come from the pending
  // buffer, the read cache, or a fresh chunk read.
  Err readRecord(uint32_t recno, uint8_t* out, bool fresh = false) {
    size_t rl = recLen();
    if (pendingN && recno >= pendingFirst && recno < pendingFirst + pendingN) {
      std::memcpy(out, &pending[(recno - pendingFirst) * rl], rl);
      return Err::None;
    }
    if (!fresh && cacheN && recno >= cacheFirst && recno < cacheFirst + cacheN) {
      std::memcpy(out, &cache[(recno - cacheFirst) * rl], rl);
      return Err::None;
    }
    if (fresh) {
      if (recno > count) return Err::Damaged;
      size_t got = 0;
      if (dbf->readAt(offsetOf(recno), out, rl, &got) != IoStatus::Ok || got < rl) return Err::Damaged;
      if (cacheN && recno >= cacheFirst && recno < cacheFirst + cacheN)
        std::memcpy(&cache[(recno - cacheFirst) * rl], out, rl);
      return Err::None;
    }
    uint32_t last = pendingN ? pendingFirst - 1 : count;
    uint32_t want = uint32_t(std::max<size_t>(1, kReadChunkBytes / 4 / rl));
    uint32_t n = std::min<uint32_t>(want, last >= recno ? last - recno + 1 : 1);
    cache.resize(size_t(n) * rl);
    size_t got = 0;
    if (dbf->readAt(offsetOf(recno), cache.data(), cache.size(), &got) != IoStatus::Ok || got < rl) {
      cacheN = 0;
      return Err::Damaged;
    }
    cacheFirst = recno;
    cacheN = uint32_t(got / rl);
    std::memcpy(out, cache.data(), rl);
    return Err::None;
  }

  // Writes a whole record (the table's current view of it updated too).
  Err writeRecord(uint32_t recno, const uint8_t* rec) {
    size_t rl = recLen();
    if (pendingN && recno >= pendingFirst && recno < pendingFirst + pendingN) {
      std::memcpy(&pending[(recno - pendingFirst) * rl], rec, rl);
      return Err::None;
    }
    if (Err e = flushMemoHeader(); e != Err::None) return e;
    IoStatus s = dbf->writeAt(offsetOf(recno), rec, rl);
    if (s != IoStatus::Ok) return writeErr(s);
    if (cacheN && recno >= cacheFirst && recno < cacheFirst + cacheN) std::memcpy(&cache[(recno - cacheFirst) * rl], rec, rl);
    modified = true;
    if (!shared()) headerDirty = true;
    return Err::None;
  }

  bool visible(const uint8_t* rec, uint32_t recno) const {
    if (gDeletedHidden && rec[0] == '*') return false;
    if (t->filter_) return t->filter_(RowView(t, std::span<const uint8_t>(rec, recLen()), recno));
    return true;
  }

  void setEof() {
    t->recno_ = count + 1;
    t->eof_ = true;
    curFresh = false;
    blankRecord(t->hdr_, cur);
  }

  Err position(uint32_t recno) {
    Err e = readRecord(recno, cur.data());
    if (e != Err::None) return e;
    t->recno_ = recno;
    t->eof_ = false;
    curFresh = false;
    return Err::None;
  }

  // Finds the next visible row from `from` going by step (+1/-1); 0 when none.
  Err findVisible(uint32_t from, int step, uint32_t* found) {
    std::vector<uint8_t> buf(recLen());
    for (int64_t r = from; r >= 1 && r <= int64_t(count); r += step) {
      if (Err e = readRecord(uint32_t(r), buf.data()); e != Err::None) return e;
      if (visible(buf.data(), uint32_t(r))) {
        *found = uint32_t(r);
        return Err::None;
      }
    }
    *found = 0;
    return Err::None;
  }

  // ---- locks ----
  Err lockRec(uint32_t recno, bool automatic) {
    if (!shared() || t->fileLocked_ || t->locks_.count(recno)) return Err::None;
    IoStatus s = automatic ? lockWithRetry(*dbf, locks().record(recno), 1, LockKind::Exclusive, autoLockWaitMs())
                           : dbf->tryLock(locks().record(recno), 1, LockKind::Exclusive);
    if (s == IoStatus::Busy) return automatic ? Err::InUseElsewhere : Err::RecordLocked;
    if (s != IoStatus::Ok) return Err::AccessDenied;
    t->locks_.insert(recno);
    return Err::None;
  }
  void unlockRec(uint32_t recno) {
    if (!t->locks_.erase(recno)) return;
    if (!t->fileLocked_) dbf->unlock(locks().record(recno), 1);
  }

  // Commands over more than one row lock the whole table first, as the
  // dialect does, so that a row locked elsewhere refuses the command before
  // it changes anything. *took says whether the lock is the command's own.
  Err lockForCommand(bool* took) {
    *took = false;
    if (!shared() || t->fileLocked_) return Err::None;
    lockoff::Scheme ls = locks();
    IoStatus s = lockWithRetry(*dbf, ls.fileStart(), ls.fileLen(), LockKind::Exclusive, autoLockWaitMs());
    if (s == IoStatus::Busy) return Err::InUseElsewhere;
    if (s != IoStatus::Ok) return Err::AccessDenied;
    t->fileLocked_ = true;
    *took = true;
    dropCache();
    curFresh = false;
    return Err::None;
  }
  // Gives the command's table lock back; the row locks held before it
  // (inside the range just released) are taken again.
  void unlockAfterCommand() {
    lockoff::Scheme ls = locks();
    dbf->unlock(ls.fileStart(), ls.fileLen());
    t->fileLocked_ = false;
    curFresh = false;
    for (auto it = t->locks_.begin(); it != t->locks_.end();) {
      if (dbf->tryLock(ls.record(*it), 1, LockKind::Exclusive) == IoStatus::Ok) ++it;
      else it = t->locks_.erase(it);
    }
  }

  // ---- memo ----
  // With header validation off (the repair at work) a memo that cannot be
  // read reads as empty, so that the rest of its row can still be saved.
  Err readMemo(const FieldDesc& f, std::span<const uint8_t> rec, std::string* out, uint32_t* typeOut = nullptr) {
    Err e = readMemoChecked(f, rec, out, typeOut);
    if (e == Err::Damaged && !headerValidation()) {
      out->clear();
      return Err::None;
    }
    return e;
  }

  Err readMemoChecked(const FieldDesc& f, std::span<const uint8_t> rec, std::string* out, uint32_t* typeOut) {
    uint32_t block = memoBlock(f, rec);
    out->clear();
    if (block == 0) return Err::None;
    if (!fpt) return Err::MemoInvalid;
    uint64_t size = 0;
    if (fpt->size(&size) != IoStatus::Ok) return Err::MemoInvalid;
    uint8_t head[8];
    size_t got = 0;
    uint64_t off = uint64_t(block) * fh.blockSize;
    if (off + 8 <= size) fpt->readAt(off, head, 8, &got);
    uint32_t type = 0, len = 0;
    if (checkBlock(fh, block, size, std::span<const uint8_t>(head, got), &type, &len) != FptError::None)
      return Err::Damaged;
    out->resize(len);
    if (len && (fpt->readAt(off + 8, out->data(), len, &got) != IoStatus::Ok || got < len)) {
      out->clear();
      return Err::Damaged;
    }
    if (typeOut) *typeOut = type;
    return Err::None;
  }

  // A memo value waiting to be written: every field of a row is encoded and
  // checked first, and the memos are written only once nothing can refuse
  // the row any more.
  struct MemoJob {
    int field;
    std::string data;
    uint32_t type;
  };
  std::vector<MemoJob> memoJobs;
  // The file a failed step names, when it is not the table (a damaged memo
  // file is reported under its own path).
  std::string failPath;

  Err memoDamaged() {
    failPath = memoPath;
    return Err::Damaged;
  }

  // Exclusive use keeps the memo header's next-free block in memory; it
  // must reach the file before any row that points past it does, or a
  // writer that dies leaves rows whose memos the next writer hands out
  // again.
  Err flushMemoHeader() {
    if (!fptDirty || !fpt) return Err::None;
    auto hb = encodeFptHeader(fh);
    if (IoStatus s = fpt->writeAt(0, hb.data(), 4); s != IoStatus::Ok) return writeErr(s);
    fptDirty = false;
    return Err::None;
  }

  // Stores data as the memo of field f in rec (block pointer updated in rec
  // only). Grows into new blocks when the old run is too small. A next-free
  // block past the end of the file, or one that would run the counter over,
  // is damage: 2091 naming the memo file, nothing written.
  Err writeMemo(const FieldDesc& f, std::span<uint8_t> rec, const std::string& data, uint32_t type = kMemoTypeText) {
    if (!fpt) return Err::MemoInvalid;
    if (data.empty()) {
      setMemoBlock(f, 0, rec);
      return Err::None;
    }
    if (data.size() > 0xFFFFFFFFull - 8) return Err::NumericOverflow;
    uint64_t size = 0;
    if (IoStatus s = fpt->size(&size); s != IoStatus::Ok) return writeErr(s);
    const uint32_t bs = fh.blockSize;
    uint32_t old = memoBlock(f, rec);
    uint32_t oldBlocks = 0;
    if (old) {
      // Only the old run's head: its length says how many blocks are ours.
      uint8_t head[8];
      size_t got = 0;
      uint64_t off = uint64_t(old) * bs;
      if (off + 8 <= size) fpt->readAt(off, head, 8, &got);
      uint32_t pt = 0, len = 0;
      if (checkBlock(fh, old, size, std::span<const uint8_t>(head, got), &pt, &len) == FptError::None)
        oldBlocks = blocksFor(len, bs);
    }
    auto bytes = encodeBlock(type, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()), bs);
    uint32_t need = uint32_t(bytes.size() / bs);
    if (old && need <= oldBlocks) {
      // Fits where it was: the row's lock makes the run ours. Only the used
      // bytes are written; the rest of the run keeps what it held.
      size_t used = 8 + data.size();
      if (IoStatus s = fpt->writeAt(uint64_t(old) * bs, bytes.data(), used); s != IoStatus::Ok) return writeErr(s);
      return Err::None;
    }
    bool locked = false;
    if (shared()) {
      IoStatus s = lockWithRetry(*fpt, lockoff::kMemoHeader, 1, LockKind::Exclusive, autoLockWaitMs());
      if (s == IoStatus::Busy) return Err::InUseElsewhere;
      if (s != IoStatus::Ok) return Err::AccessDenied;
      locked = true;
      uint8_t hb[8];
      size_t got = 0;
      if (fpt->readAt(0, hb, 8, &got) != IoStatus::Ok || got < 8) {
        fpt->unlock(lockoff::kMemoHeader, 1);
        return Err::MemoInvalid;
      }
      fh.nextFree = (uint32_t(hb[0]) << 24) | (uint32_t(hb[1]) << 16) | (uint32_t(hb[2]) << 8) | hb[3];
      if (fpt->size(&size) != IoStatus::Ok) size = 0;
    }
    auto unlockHeader = [&] {
      if (locked) fpt->unlock(lockoff::kMemoHeader, 1);
    };
    uint32_t at = std::max(fh.nextFree, firstDataBlock(bs));
    // The last run may lack its padding (other writers leave it out).
    uint64_t endBlocks = (size + bs - 1) / bs;
    if (uint64_t(at) > std::max<uint64_t>(endBlocks, firstDataBlock(bs)) || uint64_t(at) + need > 0xFFFFFFFFull) {
      unlockHeader();
      return memoDamaged();
    }
    Err e = Err::None;
    if (IoStatus s = fpt->writeAt(uint64_t(at) * bs, bytes.data(), bytes.size()); s != IoStatus::Ok) {
      e = writeErr(s);
    } else {
      FptHeader nh = fh;
      nh.nextFree = at + need;
      if (shared()) {
        auto hb = encodeFptHeader(nh);
        if (IoStatus ws = fpt->writeAt(0, hb.data(), 4); ws != IoStatus::Ok) e = writeErr(ws);
      } else {
        fptDirty = true;
      }
      if (e == Err::None) {
        fh = nh;
        setMemoBlock(f, at, rec);
      }
    }
    unlockHeader();
    return e;
  }

  // Encodes a value into rec; a memo is checked and queued (memoJobs), its
  // pointer set by writeMemos(). Text is Windows-1250.
  Err encode(int i, const Value& v, std::span<uint8_t> rec) {
    const FieldDesc& f = t->hdr_.fields[i];
    if (f.isMemo()) {
      if (v.isNull()) {
        if (f.nullBit < 0) return Err::DataTypeMismatch;
        return encodeField(t->hdr_, i, v, t->cp_, rec) == EncodeResult::Ok ? Err::None : Err::DataTypeMismatch;
      }
      if (v.type() != ValueType::Text) return Err::DataTypeMismatch;
      if (!fpt) return Err::MemoInvalid;
      std::string data = v.asText();
      if (f.type == 'M' && !f.binary()) fromWin1250(t->cp_, data.data(), data.size());
      memoJobs.push_back({i, std::move(data), f.type == 'M' ? kMemoTypeText : kMemoTypePicture});
      return Err::None;
    }
    switch (encodeField(t->hdr_, i, v, t->cp_, rec)) {
      case EncodeResult::Ok: return Err::None;
      case EncodeResult::TooWide: return Err::NumericOverflow;
      default: return Err::DataTypeMismatch;
    }
  }

  Err writeMemos(std::span<uint8_t> rec) {
    for (const MemoJob& j : memoJobs)
      if (Err e = writeMemo(t->hdr_.fields[size_t(j.field)], rec, j.data, j.type); e != Err::None) {
        memoJobs.clear();
        return e;
      }
    memoJobs.clear();
    return Err::None;
  }

  // Changes the current row under its lock: re-reads it in shared use,
  // applies fn, writes it. fn returns an error to refuse; memos it queued
  // are written only after every field and the index have accepted the row.
  template <class F>
  Err changeRow(RowWrite kind, F&& fn) {
    if (!t->writable()) return Err::ReadOnly;
    if (t->eof_) return Err::None;
    memoJobs.clear();
    uint32_t recno = t->recno_;
    bool had = holdsLock(recno) || !shared();
    if (Err e = lockRec(recno, true); e != Err::None) return e;
    std::vector<uint8_t>& rec = scratch;
    rec.resize(recLen());
    Err e = Err::None;
    if (shared() && !(had && curFresh)) e = readRecord(recno, rec.data(), true);
    else rec = cur;
    if (t->index_) before = rec;
    if (e == Err::None) e = fn(std::span<uint8_t>(rec));
    bool prepared = false;
    if (e == Err::None && t->index_) {
      Status ps = t->index_->prepareWrite(*t, kind, recno, before, rec);
      if (!ps) e = ps.code();
      prepared = ps.isOk();
    }
    if (e == Err::None) e = writeMemos(std::span<uint8_t>(rec));
    memoJobs.clear();
    if (e == Err::None) e = writeRecord(recno, rec.data());
    if (e == Err::None) {
      if (t->index_) {
        Status ws = t->index_->rowWritten(*t, kind, recno, before, rec);
        if (!ws) {
          // The index refused the change: the row goes back as it was.
          (void)writeRecord(recno, before.data());
          if (!had) unlockRec(recno);
          return ws.code();
        }
      }
      cur.swap(rec);
      curFresh = had;
      orderStale = true;
    } else if (prepared) {
      t->index_->writeAbandoned(*t);
    }
    if (!had) unlockRec(recno);
    return e;
  }

  // One replace step of the current row: fill changes its bytes (see
  // changeRow); a damaged memo file is reported under its own path.
  template <class F>
  Status replaceStep(F&& fill) {
    return runStep(
        "replace", t->path_,
        [&]() -> Err {
          if (closed) return Err::NoTable;
          return changeRow(RowWrite::Replace, fill);
        },
        &failPath);
  }

  Err rebuild(bool keepRows);

  // ---- index order ----
  StructuralIndex* sidx() const { return structuralIndexOf(*t); }

  // The codec's direction for the user's forward (back false) or backward
  // walk of the current order.
  cdx::Direction dirOf(bool back) const {
    return t->descending_ != back ? cdx::Direction::Backward : cdx::Direction::Forward;
  }

  Err newCursor(bool back) {
    StructuralIndex* si = sidx();
    if (!si || !si->index() || !si->tag(t->order_)) return Err::TagNotFound;
    icur = std::make_unique<cdx::Cursor>(*si->index(), t->order_, dirOf(back));
    icurBack = back;
    orderStale = false;
    return Err::None;
  }

  // One row for an index walk: from the buffers when there, else read
  // alone (a walk in key order jumps about the file).
  Err readOne(uint32_t recno, uint8_t* out) {
    if (recno > count)
      if (Err e = refreshCount(); e != Err::None) return e;
    if (recno < 1 || recno > count) return Err::IndexMismatch;
    bool buffered = (pendingN && recno >= pendingFirst && recno < pendingFirst + pendingN) ||
                    (!shared() && cacheN && recno >= cacheFirst && recno < cacheFirst + cacheN);
    return readRecord(recno, out, !buffered);
  }

  // From the cursor's entry on, the first visible row in its direction:
  // made current; at the end eof (and no current row). *match, when given,
  // tells whether that row's key begins with prefix.
  Err settle(std::string_view prefix = {}, bool* match = nullptr) {
    std::vector<uint8_t>& buf = settleBuf;
    buf.resize(recLen());
    for (;;) {
      if (icur->eof()) {
        setEof();
        if (match) *match = false;
        return Err::None;
      }
      uint32_t r = icur->recno();
      if (Err e = readOne(r, buf.data()); e != Err::None) return e;
      if (visible(buf.data(), r)) {
        if (match) *match = icur->key().substr(0, prefix.size()) == prefix;
        cur.swap(buf);
        t->recno_ = r;
        t->eof_ = false;
        curFresh = holdsLock(r);
        return Err::None;
      }
      if (cdx::Status cs = icur->next(); cs != cdx::Status::Ok) return Err::IndexMismatch;
    }
  }

  // Puts the cursor on the current row's entry, walking back or forth.
  // *onEntry false when the row has no entry (its FOR excludes it).
  Err align(bool back, bool* onEntry) {
    *onEntry = false;
    if (!orderStale && icur && icurBack == back && !icur->eof() && icur->recno() == t->recno_) {
      *onEntry = true;
      return Err::None;
    }
    StructuralIndex* si = sidx();
    if (!si) return Err::TagNotFound;
    std::string key;
    bool covered = false;
    if (!si->keyOf(t->order_, RowView(t, cur, t->recno_), &key, &covered)) return Err::IndexMismatch;
    if (Err e = newCursor(back); e != Err::None) return e;
    if (!covered) return Err::None;
    bool found = false;
    if (icur->seek(key, false, &found) != cdx::Status::Ok) return Err::IndexMismatch;
    while (found && !icur->eof() && icur->key() == key && icur->recno() != t->recno_)
      if (icur->next() != cdx::Status::Ok) return Err::IndexMismatch;
    *onEntry = !icur->eof() && icur->recno() == t->recno_;
    return Err::None;
  }

  // The index may have been changed by another workstation.
  void refreshIndex() {
    if (!shared()) return;
    if (StructuralIndex* si = sidx()) si->refreshIfChanged(t->order_);
  }

  Err orderedEnd(bool back) {
    refreshIndex();
    if (Err e = newCursor(back); e != Err::None) return e;
    if (icur->first() != cdx::Status::Ok) return Err::IndexMismatch;
    return settle();
  }

  Err orderedSkip(int64_t n) {
    bool back = n < 0;
    int64_t steps = back ? -n : n;
    if (t->eof_) {
      if (!back) return Err::None;
      if (Err e = orderedEnd(true); e != Err::None) return e;
      --steps;
      if (t->eof_) {
        t->bof_ = true;
        return Err::None;
      }
    } else {
      bool on = false;
      if (Err e = align(back, &on); e != Err::None) return e;
      if (!on) {
        // A row outside the tag has no neighbours in it.
        setEof();
        t->bof_ = back;
        return Err::None;
      }
    }
    t->bof_ = false;
    for (int64_t i = 0; i < steps; ++i) {
      if (icur->next() != cdx::Status::Ok) return Err::IndexMismatch;
      if (Err e = settle(); e != Err::None) return e;
      if (t->eof_) break;
    }
    if (t->eof_ && back) {
      // Past the first row: stays on the first, bof set.
      if (Err e = orderedEnd(false); e != Err::None) return e;
      t->bof_ = true;
    }
    return Err::None;
  }

  Err openMemo(bool create, uint32_t blockSize) {
    memoPath = fs->resolve(memoPathOf(t->path_));
    if (create) {
      std::unique_ptr<File> f;
      if (fs->open(memoPath, OpenMode::CreateTruncate, &f) != IoStatus::Ok) return Err::CannotCreate;
      FptHeader h;
      h.blockSize = blockSize ? blockSize : kFptDefaultBlockSize;
      h.nextFree = firstDataBlock(h.blockSize);
      auto b = encodeFptHeader(h);
      if (f->writeAt(0, b.data(), b.size()) != IoStatus::Ok) return Err::CannotCreate;
      fpt = std::move(f);
      fh = h;
      return Err::None;
    }
    // The structural index is attached only after the memo file is open, so
    // writable() cannot decide here: a table opened for writing opens its
    // memo file for writing (writable() still guards every write), and a
    // memo file that refuses that is read as it stands.
    const bool forWriting = t->access_ != Access::ReadOnly;
    if ((!forWriting || fs->open(memoPath, OpenMode::ReadWrite, &fpt) != IoStatus::Ok) &&
        fs->open(memoPath, OpenMode::ReadOnly, &fpt) != IoStatus::Ok)
      return Err::MemoInvalid;
    uint8_t b[kFptHeaderSize];
    size_t got = 0;
    if (fpt->readAt(0, b, sizeof b, &got) != IoStatus::Ok ||
        decodeFptHeader(std::span<const uint8_t>(b, got), &fh) != FptError::None) {
      fpt.reset();
      return Err::MemoInvalid;
    }
    return Err::None;
  }
};

// -------------------------------------------------------------- RowView --

Value RowView::field(int i) const {
  if (i < 0 || i >= int(t_->header().fields.size())) return Value();
  const FieldDesc& f = t_->field(i);
  if (rec_.empty()) return t_->blankValue(i);
  if (f.isMemo()) {
    if (isNullValue(t_->header(), i, rec_)) return Value();
    std::string s;
    if (!t_->readMemo(i, rec_, &s)) return Value();
    return Value::text(std::move(s));
  }
  return decodeField(t_->header(), i, rec_, t_->codePage());
}

std::optional<Decimal> RowView::number(int i) const {
  if (i < 0 || i >= int(t_->header().fields.size())) return std::nullopt;
  const FieldDesc& f = t_->field(i);
  if (f.valueType() != ValueType::Number || rec_.size() < f.offset + f.width) return std::nullopt;
  if (f.type == 'N' || f.type == 'F') {
    if (f.nullBit >= 0 && isNullValue(t_->header(), i, rec_)) return std::nullopt;
    auto d = Decimal::fromField(std::string_view(reinterpret_cast<const char*>(&rec_[f.offset]), size_t(f.width)), f.decimals);
    return d ? *d : Decimal::fromParts(0, f.decimals);
  }
  Value v = decodeField(t_->header(), i, rec_, t_->codePage());
  if (v.type() != ValueType::Number) return std::nullopt;
  return v.asNumber();
}

std::span<const uint8_t> RowView::rawField(int i) const {
  if (i < 0 || i >= int(t_->header().fields.size())) return {};
  const FieldDesc& f = t_->field(i);
  if (rec_.size() < f.offset + f.width) return {};
  return rec_.subspan(f.offset, size_t(f.width));
}

// ---------------------------------------------------------------- Table --

Table::Table() : impl_(std::make_unique<Impl>()) { impl_->t = this; }

Table::~Table() { (void)close(); }

bool Table::writable() const {
  if (access_ == Access::ReadOnly) return false;
  if (hdr_.hasStructuralIndex() && !index_) return false;
  if (index_ && !index_->allowsWrites()) return false;
  return true;
}

int Table::fieldIndex(std::string_view name) const {
  int i = findField(hdr_, name);
  return i >= userFields_ ? -1 : i;
}

std::vector<FieldSpec> Table::structure() const {
  std::vector<FieldSpec> out;
  for (int i = 0; i < userFields_; ++i) {
    const FieldDesc& f = hdr_.fields[i];
    out.push_back({f.name, f.type, f.width, f.decimals, uint8_t(f.flags & (kFieldNullable | kFieldBinary))});
  }
  return out;
}

Value Table::blankValue(int i) const {
  const FieldDesc& f = hdr_.fields[i];
  switch (f.type) {
    case 'C': return Value::text(std::string(size_t(f.width), ' '));
    case 'N': case 'F': return Value::number(Decimal::fromParts(0, f.decimals));
    case 'I': return Value::number(Decimal());
    case 'Y': return Value::number(Decimal::fromParts(0, 4));
    case 'B': return Value::number(Decimal());
    case 'D': return Value::date(Date());
    case 'T': return Value::dateTime(DateTime());
    case 'L': return Value::logical(false);
    case '0': return Value();
    default: return Value::text("");
  }
}

Status Table::open(const std::string& path, const OpenOptions& opt, std::unique_ptr<Table>* out) {
  FileSystem* fs = opt.fs ? opt.fs : &defaultFileSystem();
  std::unique_ptr<Table> t(new Table());
  Impl& m = *t->impl_;
  m.fs = fs;
  t->access_ = opt.access;
  std::string p;
  Status st = runStep("open", path, [&]() -> Err {
    p = fs->resolve(path);
    t->path_ = p;
    if (!fs->exists(p)) return Err::FileNotFound;
    // A pack that reached its commit point is finished before anything reads.
    if (Err e = finishCommittedPack(*fs, p, opt.access == Access::ReadOnly); e != Err::None) return e;
    OpenMode mode = opt.access == Access::ReadOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite;
    // The open mark is taken on the file we opened; a pack elsewhere may
    // have renamed a new table over the path in between, and marks and
    // writes on the replaced file would reach nobody. So the path must
    // still name our file once the mark is held, or we open again.
    for (int attempt = 0;; ++attempt) {
      IoStatus s = fs->open(p, mode, &m.dbf);
      if (s == IoStatus::AccessDenied && opt.access == Access::Shared) {
        // A read-only file is opened for reading; its writes are refused with 1718.
        s = fs->open(p, OpenMode::ReadOnly, &m.dbf);
        if (s == IoStatus::Ok) t->access_ = Access::ReadOnly;
      }
      if (s != IoStatus::Ok) return s == IoStatus::NotFound ? Err::FileNotFound : s == IoStatus::ReadOnly ? Err::ReadOnly : Err::AccessDenied;
      s = m.dbf->tryLock(lockoff::kOpenMark, 1, opt.access == Access::Exclusive ? LockKind::Exclusive : LockKind::Shared);
      if (s != IoStatus::Ok) {
        m.dbf.reset();
        return Err::AccessDenied;
      }
      if (stillNamed(*fs, *m.dbf, p)) break;
      m.dbf.reset();
      if (attempt >= 20) return Err::AccessDenied;
      if (Err e = finishCommittedPack(*fs, p, opt.access == Access::ReadOnly); e != Err::None) return e;
    }
    uint8_t fixed[32];
    size_t got = 0;
    uint64_t size = 0;
    m.dbf->size(&size);
    uint16_t hl = 0;
    DbfHeader h;
    if (m.dbf->readAt(0, fixed, 32, &got) != IoStatus::Ok ||
        peekHeaderLength(std::span<const uint8_t>(fixed, got), &hl) != FormatError::None || hl > size) {
      m.dbf.reset();
      return Err::Damaged;
    }
    std::vector<uint8_t> hb(hl);
    if (m.dbf->readAt(0, hb.data(), hl, &got) != IoStatus::Ok || got < hl || decodeHeader(hb, &h) != FormatError::None) {
      m.dbf.reset();
      return Err::Damaged;
    }
    t->hdr_ = std::move(h);
    uint32_t n = 0, hc = 0;
    if (Err e = m.readCount(&n, &hc); e != Err::None) {
      m.dbf.reset();
      return e;
    }
    m.count = n;
    t->cp_ = t->hdr_.codePage();
    // A code page the engine does not know: read as it stands, never written.
    if (t->cp_ == CodePage::Other) t->access_ = Access::ReadOnly;
    t->userFields_ = 0;
    while (t->userFields_ < int(t->hdr_.fields.size()) && !t->hdr_.fields[t->userFields_].isSystem()) ++t->userFields_;
    if (t->hdr_.hasMemo() || hasMemoFields(t->hdr_)) {
      if (Err e = m.openMemo(false, 0); e != Err::None) {
        m.dbf.reset();
        return e;
      }
    }
    return Err::None;
  });
  if (!st) {
    m.closed = true;
    return st;
  }
  m.cur.assign(m.recLen(), ' ');
  if (t->cp_ == CodePage::Other) {
    ErrorInfo info;
    info.code = Err::ReadOnly;
    info.number = errorNumber(Err::ReadOnly);
    char mark[8];
    std::snprintf(mark, sizeof mark, "0x%02X", unsigned(t->hdr_.codePageMark));
    info.message = errorMessage(Err::ReadOnly, t->path_) + " The code page of mark " + mark + " (" +
                   std::to_string(t->hdr_.codePageMark) + ") is not known here; the table opens for reading only.";
    info.where = "open";
    info.path = t->path_;
    (void)reportError(info);
  }
  // A container's own index (.DCX) is kept by the container code.
  if (t->hdr_.hasStructuralIndex() && !t->hdr_.isDatabase()) (void)StructuralIndex::attach(*t);
  if (Status s = t->goTop(); !s) return s;
  *out = std::move(t);
  return Status::ok();
}

Status Table::create(const std::string& path, const std::vector<FieldSpec>& fields, const CreateOptions& opt,
                     std::unique_ptr<Table>* out) {
  if (writesStopped()) return stopped();
  FileSystem* fs = opt.fs ? opt.fs : &defaultFileSystem();
  DbfHeader h;
  if (makeHeader(fields, opt.codePageMark, opt.extraFlags, &h) != FormatError::None) {
    raise(Err::DataTypeMismatch, "create", path);
    return Status::fail(Err::DataTypeMismatch);
  }
  h.backlink = opt.backlink;
  Date d = Clock::today();
  h.updYear = d.year();
  h.updMonth = d.month();
  h.updDay = d.day();
  std::unique_ptr<Table> t(new Table());
  Impl& m = *t->impl_;
  m.fs = fs;
  t->access_ = Access::Exclusive;
  Status st = runStep("create", path, [&]() -> Err {
    std::string p = fs->resolve(path);
    t->path_ = p;
    if (!opt.overwrite && fs->exists(p)) return Err::CannotCreate;
    std::unique_ptr<File> f;
    // An existing file is emptied only once its open mark is ours: a table
    // someone has open is never cut from under them.
    if (fs->exists(p)) {
      if (fs->open(p, OpenMode::ReadWrite, &f) != IoStatus::Ok) return Err::CannotCreate;
      if (f->tryLock(lockoff::kOpenMark, 1, LockKind::Exclusive) != IoStatus::Ok) return Err::AccessDenied;
      if (f->truncate(0) != IoStatus::Ok) return Err::CannotCreate;
    } else {
      if (fs->open(p, OpenMode::CreateNew, &f) != IoStatus::Ok) return Err::CannotCreate;
      if (f->tryLock(lockoff::kOpenMark, 1, LockKind::Exclusive) != IoStatus::Ok) return Err::AccessDenied;
    }
    auto hb = encodeHeader(h);
    hb.push_back(kEofByte);
    if (f->writeAt(0, hb.data(), hb.size()) != IoStatus::Ok) {
      f.reset();
      fs->remove(p);
      return Err::CannotCreate;
    }
    m.dbf = std::move(f);
    t->hdr_ = h;
    if (h.hasMemo()) {
      if (Err e = m.openMemo(true, opt.memoBlockSize); e != Err::None) {
        m.dbf.reset();
        fs->remove(p);
        return e;
      }
    }
    return Err::None;
  });
  if (!st) {
    m.closed = true;
    return st;
  }
  t->cp_ = t->hdr_.codePage();
  t->userFields_ = 0;
  while (t->userFields_ < int(t->hdr_.fields.size()) && !t->hdr_.fields[t->userFields_].isSystem()) ++t->userFields_;
  m.count = 0;
  m.dirSyncDue = true;
  m.cur.assign(m.recLen(), ' ');
  (void)t->goTop();
  if (out) *out = std::move(t);
  else return t->close();
  return Status::ok();
}

Status Table::createCursor(const std::vector<FieldSpec>& fields, std::unique_ptr<Table>* out, uint8_t codePageMark) {
  auto fs = newMemoryFileSystem();
  CreateOptions opt;
  opt.fs = fs.get();
  opt.codePageMark = codePageMark;
  std::unique_ptr<Table> t;
  if (Status s = create("cursor.dbf", fields, opt, &t); !s) return s;
  t->impl_->ownFs = std::move(fs);
  t->cursor_ = true;
  *out = std::move(t);
  return Status::ok();
}

Status Table::close() {
  Impl& m = *impl_;
  if (m.closed) return Status::ok();
  Err e = m.flushAll();
  if (e == Err::None && m.modified && access_ == Access::Shared && m.dbf) {
    // The date of last update, as the dialect leaves it after a change.
    Date d = Clock::today();
    uint8_t b[3] = {uint8_t(d.year() - 1900), uint8_t(d.month()), uint8_t(d.day())};
    m.dbf->writeAt(1, b, 3);
  }
  unlock();
  m.icur.reset();
  index_.reset();  // closes the index file with the table
  m.dbf.reset();
  m.fpt.reset();
  m.closed = true;
  if (e != Err::None) {
    raise(e, "close", path_);
    return Status::fail(e);
  }
  return Status::ok();
}

// ----------------------------------------------------------- navigation --

uint32_t Table::recCount() {
  Impl& m = *impl_;
  if (m.closed) return 0;
  if (Err e = m.refreshCount(); e != Err::None) raise(e, "reccount", path_);
  return m.count;
}

Status Table::goTop() { return goEnd(false); }

Status Table::goBottom() { return goEnd(true); }

Status Table::goEnd(bool bottom) {
  Impl& m = *impl_;
  return runStep(bottom ? "go bottom" : "go top", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (Err e = m.refreshCount(); e != Err::None) return e;
    if (m.shared()) m.dropCache();
    if (order_ != 0) {
      bof_ = false;
      if (Err e = m.orderedEnd(bottom); e != Err::None) return e;
      bof_ = eof_;
      return Err::None;
    }
    uint32_t r = 0;
    if (Err e = bottom ? m.findVisible(m.count, -1, &r) : m.findVisible(1, 1, &r); e != Err::None) return e;
    bof_ = false;
    if (r == 0) {
      m.setEof();
      bof_ = true;
      return Err::None;
    }
    return m.position(r);
  });
}

Status Table::skip(int64_t n) {
  Impl& m = *impl_;
  return runStep("skip", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (n == 0) {
      if (eof_) return Err::None;
      if (m.shared()) return m.readRecord(recno_, m.cur.data(), true);
      return Err::None;
    }
    if (order_ != 0) return m.orderedSkip(n);
    if (n > 0) {
      if (eof_) return Err::None;  // nothing beyond the end
      bof_ = false;
      uint32_t at = recno_;
      for (int64_t i = 0; i < n; ++i) {
        uint32_t r = 0;
        if (at >= m.count)
          if (Err e = m.refreshCount(); e != Err::None) return e;
        if (Err e = m.findVisible(at + 1, 1, &r); e != Err::None) return e;
        if (r == 0) {
          m.setEof();
          return Err::None;
        }
        at = r;
      }
      return m.position(at);
    }
    uint32_t at = eof_ ? m.count + 1 : recno_;
    for (int64_t i = 0; i < -n; ++i) {
      uint32_t r = 0;
      if (at <= 1) break;
      if (Err e = m.findVisible(at - 1, -1, &r); e != Err::None) return e;
      if (r == 0) break;
      at = r;
      if (i + 1 == -n) {
        bof_ = false;
        return m.position(at);
      }
    }
    // Ran past the beginning: on the first visible row, bof set.
    uint32_t first = 0;
    if (Err e = m.findVisible(1, 1, &first); e != Err::None) return e;
    if (first == 0) {
      m.setEof();
      bof_ = true;
      return Err::None;
    }
    bof_ = true;
    return m.position(first);
  });
}

Status Table::goTo(uint32_t recno) {
  Impl& m = *impl_;
  return runStep("goto", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (recno < 1 || recno > m.count) {
      if (Err e = m.refreshCount(); e != Err::None) return e;
    }
    if (recno < 1 || recno > m.count) return Err::OutOfRange;
    bof_ = false;
    // A row asked for by number is read alone (no read-ahead for a random
    // jump); in shared use always from the file, never from the cache.
    bool cached = !m.shared() && m.cacheN && recno >= m.cacheFirst && recno < m.cacheFirst + m.cacheN;
    if (Err e = m.readRecord(recno, m.cur.data(), !cached); e != Err::None) return e;
    recno_ = recno;
    eof_ = false;
    m.curFresh = m.holdsLock(recno);
    m.orderStale = true;
    return Err::None;
  });
}

Status Table::locate(Condition cond) {
  locateCond_ = std::move(cond);
  found_ = false;
  if (Status s = goTop(); !s) return s;
  if (eof_) return Status::ok();
  if (!locateCond_ || locateCond_(row())) {
    found_ = true;
    return Status::ok();
  }
  return continueLocate();
}

Status Table::continueLocate() {
  Impl& m = *impl_;
  found_ = false;
  return runStep("continue", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (eof_) return Err::None;
    if (order_ != 0) {
      for (;;) {
        if (Err e = m.orderedSkip(1); e != Err::None) return e;
        if (eof_) return Err::None;
        if (!locateCond_ || locateCond_(row())) {
          found_ = true;
          return Err::None;
        }
      }
    }
    std::vector<uint8_t> buf(m.recLen());
    for (uint32_t r = recno_ + 1; r <= m.count; ++r) {
      if (Err e = m.readRecord(r, buf.data()); e != Err::None) return e;
      if (!m.visible(buf.data(), r)) continue;
      if (!locateCond_ || locateCond_(RowView(this, buf, r))) {
        found_ = true;
        bof_ = false;
        return m.position(r);
      }
    }
    m.setEof();
    return Err::None;
  });
}

void Table::setFilter(Condition cond) { filter_ = std::move(cond); }
void Table::clearFilter() { filter_ = nullptr; }

Status Table::setOrder(int tag, bool descending) {
  if (tag == 0) {
    order_ = 0;
    descending_ = false;
    impl_->icur.reset();
    return Status::ok();
  }
  StructuralIndex* si = impl_->sidx();
  if (!si || !si->index() || !si->tag(tag)) {
    raise(Err::TagNotFound, "set order", path_);
    return Status::fail(Err::TagNotFound);
  }
  order_ = tag;
  descending_ = descending;
  impl_->icur.reset();
  impl_->orderStale = true;
  return Status::ok();
}

Status Table::seekKey(std::string_view key, bool soft) {
  Impl& m = *impl_;
  found_ = false;
  return runStep("seek", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (order_ == 0) return Err::TagNotFound;
    // A key longer than the tag's can only mean its first key-length bytes.
    if (const TagState* ts = m.sidx() ? m.sidx()->tag(order_) : nullptr; ts && key.size() > size_t(ts->keyLength))
      key = key.substr(0, size_t(ts->keyLength));
    // The row count is read again only where the seek ends past the last
    // row (which takes its number from the count): a row the index names
    // past the known count refreshes it as it is read.
    auto atEnd = [&]() -> Err {
      if (Err e = m.refreshCount(); e != Err::None) return e;
      m.setEof();
      return Err::None;
    };
    if (m.shared()) m.dropCache();
    m.refreshIndex();
    if (Err e = m.newCursor(false); e != Err::None) return e;
    bool hit = false;
    if (m.icur->seek(key, soft, &hit) != cdx::Status::Ok) return Err::IndexMismatch;
    bof_ = false;
    if (!hit && !soft) return atEnd();
    bool match = false;
    if (Err e = m.settle(key, &match); e != Err::None) return e;
    found_ = hit && match && !eof_;
    if (eof_ || (!found_ && !soft)) return atEnd();
    return Err::None;
  });
}

Status Table::seek(const Value& key, bool soft) {
  StructuralIndex* si = impl_->sidx();
  const TagState* ts = si ? si->tag(order_) : nullptr;
  if (!ts) {
    raise(Err::TagNotFound, "seek", path_);
    return Status::fail(Err::TagNotFound);
  }
  if (ts->type == cdx::KeyType::Integer && key.type() == ValueType::Number &&
      !(Decimal::fromInt(key.asNumber().toInt64()) == key.asNumber())) {
    // No integer key equals a fraction: a miss, and a soft seek lands on
    // the whole number next to it in walk order.
    Decimal whole = key.asNumber().truncate(0);
    int64_t below = whole.toInt64() - (key.asNumber() < Decimal::fromInt(0) ? 1 : 0);
    bool upward = ts->descending == descending_;
    // Past the 32-bit range nothing lies beyond the key in walk order.
    std::optional<std::string> k = cdx::encodeInteger(upward ? below + 1 : below);
    Status st = k ? seekKey(*k, soft) : Status::ok();
    if (!k) {
      found_ = false;
      impl_->setEof();
    }
    if (st && found_) {
      found_ = false;
      if (!soft) impl_->setEof();
    }
    return st;
  }
  std::optional<std::string> k;
  if (ts->type == cdx::KeyType::Character && key.type() == ValueType::Text) {
    k = fromWin1250(cp_, key.asText().substr(0, size_t(ts->keyLength)));
  } else {
    k = cdx::encodeKey(key, ts->type, ts->keyLength);
  }
  if (!k) {
    raise(Err::DataTypeMismatch, "seek", path_);
    return Status::fail(Err::DataTypeMismatch);
  }
  return seekKey(*k, soft);
}

Status Table::locate(std::string_view condition, const ExprScope* parent) {
  Condition c;
  if (Status s = compileCondition(*this, condition, &c, parent); !s) return s;
  return locate(std::move(c));
}

Status Table::setFilter(std::string_view condition, const ExprScope* parent) {
  Condition c;
  if (Status s = compileCondition(*this, condition, &c, parent); !s) return s;
  setFilter(std::move(c));
  return Status::ok();
}

// ---------------------------------------------------------- current row --

RowView Table::row() const { return RowView(this, impl_->cur, eof_ ? 0 : recno_); }

bool Table::deleted() const { return !eof_ && !impl_->cur.empty() && impl_->cur[0] == '*'; }

Value Table::value(int i) const {
  if (i < 0 || i >= userFields_) {
    raise(Err::FieldNotFound, "value", path_);
    return Value();
  }
  if (eof_) return blankValue(i);
  return row().field(i);
}

Value Table::value(std::string_view name) const { return value(fieldIndex(name)); }

Status Table::get(std::string_view name, Value* out) const {
  int i = fieldIndex(name);
  if (i < 0) {
    raise(Err::FieldNotFound, "value", path_);
    return Status::fail(Err::FieldNotFound);
  }
  if (eof_) {
    *out = blankValue(i);
    return Status::ok();
  }
  const FieldDesc& f = hdr_.fields[i];
  if (f.isMemo() && !isNullValue(hdr_, i, impl_->cur)) {
    std::string s;
    Err e = impl_->readMemo(f, impl_->cur, &s);
    if (e != Err::None) {
      std::string p = e == Err::Damaged ? impl_->memoPath : path_;
      raise(e, "memo", p);
      return Status::fail(e);
    }
    if (f.type == 'M' && !f.binary()) toWin1250(cp_, s.data(), s.size());
    *out = Value::text(std::move(s));
    return Status::ok();
  }
  *out = decodeField(hdr_, i, impl_->cur, cp_);
  return Status::ok();
}

bool Table::readMemo(int i, std::span<const uint8_t> rec, std::string* out) const {
  const FieldDesc& f = hdr_.fields[i];
  Err e = impl_->readMemo(f, rec, out);
  if (e != Err::None) {
    raise(e, "memo", e == Err::Damaged ? impl_->memoPath : path_);
    return false;
  }
  if (f.type == 'M' && !f.binary()) toWin1250(cp_, out->data(), out->size());
  return true;
}

bool Table::readMemoBlock(int i, std::span<const uint8_t> rec, std::string* out, uint32_t* blockType) const {
  Err e = impl_->readMemo(hdr_.fields[size_t(i)], rec, out, blockType);
  if (e != Err::None) {
    raise(e, "memo", e == Err::Damaged ? impl_->memoPath : path_);
    return false;
  }
  return true;
}

std::vector<Value> Table::scatter(bool withMemo) const {
  std::vector<Value> v;
  v.reserve(size_t(userFields_));
  for (int i = 0; i < userFields_; ++i) {
    if (hdr_.fields[i].isMemo() && !withMemo) {
      v.emplace_back();
      continue;
    }
    v.push_back(value(i));
  }
  return v;
}

// --------------------------------------------------------------- writes --

Status Table::appendBlank() { return appendWith(nullptr); }

Status Table::appendRow(const std::vector<std::pair<int, Value>>& values) {
  for (auto& [i, v] : values)
    if (i < 0 || i >= userFields_) {
      raise(Err::FieldNotFound, "append", path_);
      return Status::fail(Err::FieldNotFound);
    }
  // A memo goes to its own file first; such a row takes the two steps.
  for (auto& [i, v] : values)
    if (hdr_.fields[size_t(i)].isMemo() && !v.isNull()) {
      if (Status s = appendBlank(); !s) return s;
      return replaceRow(values);
    }
  Impl& m = *impl_;
  std::function<Err(std::span<uint8_t>)> fill = [&](std::span<uint8_t> rec) -> Err {
    for (auto& [i, v] : values)
      if (Err e = m.encode(i, v, rec); e != Err::None) return e;
    return Err::None;
  };
  return appendWith(&fill);
}

Status Table::appendWith(const std::function<Err(std::span<uint8_t>)>* fill) {
  Impl& m = *impl_;
  if (writesStopped()) {
    m.setEof();
    found_ = false;
    return stopped();
  }
  Status st = runStep("append", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (!writable()) return Err::ReadOnly;
    // The row with the end-of-file byte after it, in a buffer kept between
    // appends; a shared open writes both in one call. Its values are in
    // place before anything is written, so a value refused leaves no row.
    const size_t rl = m.recLen();
    std::vector<uint8_t>& row = m.appendBuf;
    row.resize(rl + 1);
    blankRecord(hdr_, std::span<uint8_t>(row.data(), rl));
    if (fill)
      if (Err e = (*fill)(std::span<uint8_t>(row.data(), rl)); e != Err::None) return e;
    row[rl] = kEofByte;
    std::span<const uint8_t> rec(row.data(), rl);
    if (!m.shared()) {
      // A full buffer goes out before the row joins it, so that a failed
      // write leaves this append undone rather than counted.
      if (m.pendingN && m.pending.size() + rl > kPendingBytes)
        if (Err e = m.flushPending(); e != Err::None) return e;
      if (index_) {
        if (Status ps = index_->prepareWrite(*this, RowWrite::Append, m.count + 1, {}, rec); !ps) return ps.code();
      }
      if (m.pendingN == 0) m.pendingFirst = m.count + 1;
      m.pending.insert(m.pending.end(), rec.begin(), rec.end());
      m.pendingN++;
      m.count++;
      if (index_) {
        if (Status ws = index_->rowWritten(*this, RowWrite::Append, m.count, {}, rec); !ws) {
          m.pending.resize(m.pending.size() - rec.size());
          m.pendingN--;
          m.count--;
          return ws.code();
        }
      }
      m.headerDirty = true;
      m.modified = true;
      m.cur.assign(rec.begin(), rec.end());
      recno_ = m.count;
      eof_ = bof_ = false;
      m.orderStale = true;
      return Err::None;
    }
    // The header byte lies outside the whole-file range, so a table lock
    // does not stand for it.
    {
      IoStatus s = lockWithRetry(*m.dbf, m.locks().header(), 1, LockKind::Exclusive, autoLockWaitMs());
      if (s == IoStatus::Busy) return Err::InUseElsewhere;
      if (s != IoStatus::Ok) return Err::AccessDenied;
    }
    auto releaseHeader = [&] { m.dbf->unlock(m.locks().header(), 1); };
    // Under the header lock the file size alone gives the count: every row
    // a header counts is in the file, and rows another workstation is still
    // appending count too.
    if (Err e = m.countFromSize(); e != Err::None) {
      releaseHeader();
      return e;
    }
    uint32_t recno = m.count + 1;
    if (Err e = m.lockRec(recno, false); e != Err::None) {
      releaseHeader();
      return Err::InUseElsewhere;
    }
    if (index_) {
      if (Status ps = index_->prepareWrite(*this, RowWrite::Append, recno, {}, rec); !ps) {
        m.unlockRec(recno);
        releaseHeader();
        return ps.code();
      }
    }
    uint64_t end = m.offsetOf(recno);
    Err e = Err::None;
    if (IoStatus ws = m.dbf->writeAt(end, row.data(), row.size()); ws != IoStatus::Ok) e = writeErr(ws);
    uint32_t old = m.count;
    if (e == Err::None) {
      m.count = recno;
      if (Err he = m.writeHeaderFixed(); he != Err::None) {
        m.count = old;
        e = he;
      }
    }
    if (e != Err::None && index_) index_->writeAbandoned(*this);
    if (e == Err::None && index_) {
      // Still under the header lock, so nobody has counted the row yet.
      if (Status ws = index_->rowWritten(*this, RowWrite::Append, recno, {}, rec); !ws) {
        m.count = old;
        (void)m.writeHeaderFixed();
        e = ws.code();
      }
    }
    if (e != Err::None) {
      // Take the row back so that nobody counts it from the file size.
      m.dbf->truncate(end);
      uint8_t eofb = kEofByte;
      m.dbf->writeAt(end, &eofb, 1);
      m.unlockRec(recno);
      releaseHeader();
      return e;
    }
    releaseHeader();
    m.modified = true;
    m.cur.assign(rec.begin(), rec.end());
    // Locked by us from before the row existed: nobody else can have
    // changed it, so the fill that follows need not read it back.
    m.curFresh = true;
    recno_ = recno;
    eof_ = bof_ = false;
    m.orderStale = true;
    return Err::None;
  });
  if (!st) {
    m.setEof();
    found_ = false;
  }
  return st;
}

Status Table::replace(std::string_view name, const Value& v) {
  int i = fieldIndex(name);
  if (i < 0) {
    raise(Err::FieldNotFound, "replace", path_);
    return Status::fail(Err::FieldNotFound);
  }
  return replace(i, v);
}

Status Table::replace(int field, const Value& v) { return replaceRow({{field, v}}); }

Status Table::replaceRow(const std::vector<std::pair<int, Value>>& values) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  for (auto& [i, v] : values)
    if (i < 0 || i >= userFields_) {
      raise(Err::FieldNotFound, "replace", path_);
      return Status::fail(Err::FieldNotFound);
    }
  return m.replaceStep([&](std::span<uint8_t> rec) -> Err {
    for (auto& [i, v] : values)
      if (Err e = m.encode(i, v, rec); e != Err::None) return e;
    return Err::None;
  });
}

Status Table::replaceMemo(int field, const std::string& bytes, uint32_t blockType) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  if (field < 0 || field >= userFields_ || !hdr_.fields[size_t(field)].isMemo()) {
    raise(Err::FieldNotFound, "replace", path_);
    return Status::fail(Err::FieldNotFound);
  }
  return m.replaceStep([&](std::span<uint8_t>) -> Err {
    if (!m.fpt) return Err::MemoInvalid;
    m.memoJobs.push_back({field, bytes, blockType});
    return Err::None;
  });
}

Status Table::replaceRaw(int field, std::span<const uint8_t> bytes) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  if (field < 0 || field >= userFields_) {
    raise(Err::FieldNotFound, "replace", path_);
    return Status::fail(Err::FieldNotFound);
  }
  const FieldDesc& f = hdr_.fields[field];
  if (bytes.size() != size_t(f.width) || f.isMemo()) {
    raise(Err::DataTypeMismatch, "replace", path_);
    return Status::fail(Err::DataTypeMismatch);
  }
  return runStep("replace", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    return m.changeRow(RowWrite::Replace, [&](std::span<uint8_t> rec) -> Err {
      std::memcpy(&rec[f.offset], bytes.data(), bytes.size());
      return Err::None;
    });
  });
}

Status Table::replaceAll(const std::vector<Assignment>& set, const Condition& cond) {
  std::vector<int> idx;
  for (const Assignment& a : set) {
    int i = fieldIndex(a.field);
    if (i < 0) {
      raise(Err::FieldNotFound, "replace", path_);
      return Status::fail(Err::FieldNotFound);
    }
    idx.push_back(i);
  }
  return eachRow("replace", cond, [&]() -> Status {
    std::vector<std::pair<int, Value>> values;
    RowView r = row();
    for (size_t k = 0; k < set.size(); ++k) values.emplace_back(idx[k], set[k].compute ? set[k].compute(r) : set[k].value);
    return replaceRow(values);
  });
}

Status Table::eachRow(const char* where, const Condition& cond, const std::function<Status()>& change) {
  if (writesStopped()) return stopped();
  // Physical order: a changed key must not move rows past the walk.
  int order = order_;
  bool desc = descending_;
  order_ = 0;
  struct Restore {
    Table* t;
    int order;
    bool desc;
    ~Restore() { t->order_ = order; t->descending_ = desc; t->impl_->orderStale = true; }
  } restore{this, order, desc};
  bool took = false;
  if (Status s = runStep(where, path_, [&] { return impl_->lockForCommand(&took); }); !s) return s;
  struct Release {
    Impl* m;
    bool took;
    ~Release() {
      if (took) m->unlockAfterCommand();
    }
  } release{impl_.get(), took};
  if (Status s = goTop(); !s) return s;
  while (!eof_) {
    if (!cond || cond(row()))
      if (Status s = change(); !s) return s;
    if (Status s = skip(1); !s) return s;
  }
  return Status::ok();
}

Status Table::deleteRow() {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  return runStep("delete", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    return m.changeRow(RowWrite::Delete, [&](std::span<uint8_t> rec) -> Err {
      rec[0] = '*';
      return Err::None;
    });
  });
}

Status Table::recall() {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  return runStep("recall", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    return m.changeRow(RowWrite::Recall, [&](std::span<uint8_t> rec) -> Err {
      rec[0] = ' ';
      return Err::None;
    });
  });
}

Status Table::replaceAll(const std::vector<Assignment>& set, std::string_view condition, const ExprScope* parent) {
  Condition c;
  if (Status s = compileCondition(*this, condition, &c, parent); !s) return s;
  return replaceAll(set, c);
}

Status Table::deleteAll(const Condition& cond) {
  return eachRow("delete", cond, [&] { return deleteRow(); });
}

Status Table::gather(const std::vector<Value>& values, bool withMemo) {
  std::vector<std::pair<int, Value>> set;
  for (int i = 0; i < userFields_ && i < int(values.size()); ++i) {
    if (values[i].isNull() && !hdr_.fields[i].nullable()) continue;
    if (hdr_.fields[i].isMemo() && !withMemo) continue;
    set.emplace_back(i, values[i]);
  }
  if (set.empty()) return Status::ok();
  return replaceRow(set);
}

// ---------------------------------------------------------------- locks --

Status Table::lockRecord() {
  if (writesStopped()) return stopped();
  if (eof_) return Status::ok();
  return lockRecord(recno_);
}

Status Table::lockRecord(uint32_t recno) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  return runStep("lock", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (Err e = m.lockRec(recno, false); e != Err::None) return e;
    // Locked rows are read again: what we change must be what is on disk.
    if (m.shared() && recno == recno_ && !eof_) {
      if (Err e = m.readRecord(recno, m.cur.data(), true); e != Err::None) return e;
      m.curFresh = true;
    }
    return Err::None;
  });
}

Status Table::lockFile() {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  return runStep("file lock", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (!m.shared() || fileLocked_) {
      fileLocked_ = true;
      return Err::None;
    }
    IoStatus s = m.dbf->tryLock(m.locks().fileStart(), m.locks().fileLen(), LockKind::Exclusive);
    if (s == IoStatus::Busy) return Err::RecordLocked;
    if (s != IoStatus::Ok) return Err::AccessDenied;
    fileLocked_ = true;
    m.dropCache();
    if (!eof_) {
      if (Err e = m.readRecord(recno_, m.cur.data(), true); e != Err::None) return e;
      m.curFresh = true;
    }
    return Err::None;
  });
}

void Table::unlock() {
  Impl& m = *impl_;
  if (m.closed || !m.dbf) {
    locks_.clear();
    fileLocked_ = false;
    return;
  }
  if (m.shared()) {
    if (fileLocked_) m.dbf->unlock(m.locks().fileStart(), m.locks().fileLen());
    else
      for (uint32_t r : locks_) m.dbf->unlock(m.locks().record(r), 1);
  }
  locks_.clear();
  fileLocked_ = false;
  m.curFresh = false;
}

void Table::unlockRecord(uint32_t recno) {
  impl_->unlockRec(recno);
  if (recno == recno_) impl_->curFresh = false;
}

Status Table::flush(bool toDisk) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  return runStep("flush", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (Err e = m.flushAll(); e != Err::None) return e;
    if (toDisk && !cursor_) {
      if (IoStatus s = m.dbf->sync(); s != IoStatus::Ok) return writeErr(s);
      if (m.fpt)
        if (IoStatus s = m.fpt->sync(); s != IoStatus::Ok) return writeErr(s);
      if (index_)
        if (Status s = index_->sync(); !s) return s.code();
      if (m.dirSyncDue) {
        if (m.fs->syncDir(path_) != IoStatus::Ok) return Err::WriteFailed;
        m.dirSyncDue = false;
      }
    }
    return Err::None;
  });
}

// ----------------------------------------------------------------- scan --

Status Table::scan(const Condition& cond, const std::function<bool(const RowView&)>& fn) {
  Impl& m = *impl_;
  return runStep("scan", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (Err e = m.flushPending(); e != Err::None) return e;
    if (Err e = m.refreshCount(); e != Err::None) return e;
    size_t rl = m.recLen();
    size_t per = std::max<size_t>(1, kReadChunkBytes / rl);
    std::vector<uint8_t> buf(per * rl);
    uint32_t last = 0;
    bool stopped = false;
    for (uint32_t r = 1; r <= m.count && !stopped;) {
      uint32_t n = uint32_t(std::min<uint64_t>(per, m.count - r + 1));
      size_t got = 0;
      if (m.dbf->readAt(m.offsetOf(r), buf.data(), n * rl, &got) != IoStatus::Ok || got < n * rl) return Err::Damaged;
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* rec = &buf[k * rl];
        uint32_t recno = r + k;
        if (!m.visible(rec, recno)) continue;
        RowView v(this, std::span<const uint8_t>(rec, rl), recno);
        if (cond && !cond(v)) continue;
        last = recno;
        if (!fn(v)) {
          stopped = true;
          break;
        }
      }
      r += n;
    }
    if (stopped) {
      bof_ = false;
      return m.position(last);
    }
    m.setEof();
    return Err::None;
  });
}

// ---------------------------------------------------------- maintenance --

// Pack and zap: the new table, its memo file and its index are written
// beside the old files and synced; renaming the new table to its commit
// name is the point of no return; then memo, index and table take their
// names, the table last (an opening finishes what a stop left undone).
Err Table::Impl::rebuild(bool keepRows) {
  Impl& m = *this;
  Table& t = *this->t;
  FileSystem* fs = m.fs;
  PackFiles pf = packFiles(*fs, t.path());
  bool withMemo = m.fpt != nullptr;
  // The index is rebuilt beside for a table on disk; a cursor's index and a
  // container's own are rebuilt in place afterwards (rebuilt()).
  StructuralIndex* si = t.cursor_ ? nullptr : sidx();
  bool withIndex = si && si->index() && si->tagCount() > 0;
  failPath.clear();
  std::unique_ptr<File> nd, nm;
  auto cleanup = [&] {
    nd.reset();
    nm.reset();
    fs->remove(pf.newTable);
    if (withMemo) fs->remove(pf.newMemo);
    if (withIndex) fs->remove(pf.newIndex);
  };
  if (fs->open(pf.newTable, OpenMode::CreateTruncate, &nd) != IoStatus::Ok) return Err::CannotCreate;
  if (nd->tryLock(lockoff::kOpenMark, 1, LockKind::Exclusive) != IoStatus::Ok) {
    cleanup();
    return Err::CannotCreate;
  }
  FptHeader nfh = m.fh;
  if (withMemo) {
    if (fs->open(pf.newMemo, OpenMode::CreateTruncate, &nm) != IoStatus::Ok) {
      cleanup();
      return Err::CannotCreate;
    }
    nfh.nextFree = firstDataBlock(nfh.blockSize);
  }
  DbfHeader h = t.header();
  // The header bytes as they stand, so that what another program keeps in
  // the reserved places survives; only date and count change.
  std::vector<uint8_t> hb(h.headerLength);
  {
    size_t got = 0;
    if (m.dbf->readAt(0, hb.data(), hb.size(), &got) != IoStatus::Ok || got < hb.size()) {
      cleanup();
      return Err::Damaged;
    }
  }
  if (withIndex) si->beginRebuild();
  size_t rl = h.recordLength;
  uint32_t outCount = 0;
  std::vector<uint8_t> out;
  uint64_t outOff = h.headerLength;
  uint64_t memoOff = uint64_t(nfh.nextFree) * nfh.blockSize;
  std::vector<uint8_t> rec(rl);
  Err werr = Err::None;
  auto writeOut = [&]() -> bool {
    if (out.empty()) return true;
    if (IoStatus s = nd->writeAt(outOff, out.data(), out.size()); s != IoStatus::Ok) {
      werr = writeErr(s);
      return false;
    }
    outOff += out.size();
    out.clear();
    return true;
  };
  if (keepRows) {
    for (uint32_t r = 1; r <= m.count; ++r) {
      if (m.readRecord(r, rec.data()) != Err::None) {
        cleanup();
        return Err::Damaged;
      }
      if (rec[0] == '*') continue;
      // The keys of the row under its new number (no key reads a memo).
      if (withIndex && !si->addRow(t, RowView(&t, rec, outCount + 1))) {
        cleanup();
        return Err::DataTypeMismatch;
      }
      if (withMemo) {
        for (size_t i = 0; i < h.fields.size(); ++i) {
          const FieldDesc& f = h.fields[i];
          if (!(f.isMemo() || f.type == 'P') || memoBlock(f, rec) == 0) continue;
          std::string data;
          uint32_t type = kMemoTypeText;
          if (m.readMemo(f, rec, &data, &type) != Err::None) {
            cleanup();
            return m.memoDamaged();
          }
          auto b = encodeBlock(type, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                               nfh.blockSize);
          if (IoStatus s = nm->writeAt(memoOff, b.data(), b.size()); s != IoStatus::Ok) {
            cleanup();
            return writeErr(s);
          }
          setMemoBlock(f, nfh.nextFree, rec);
          nfh.nextFree += uint32_t(b.size() / nfh.blockSize);
          memoOff += b.size();
        }
      }
      out.insert(out.end(), rec.begin(), rec.end());
      ++outCount;
      if (out.size() >= kPendingBytes && !writeOut()) {
        cleanup();
        return werr;
      }
    }
  }
  out.push_back(kEofByte);
  if (!writeOut()) {
    cleanup();
    return werr;
  }
  Date d = Clock::today();
  h.recordCount = outCount;
  h.updYear = d.year();
  h.updMonth = d.month();
  h.updDay = d.day();
  {
    uint8_t fixed[32];
    encodeFixedHeader(h, fixed);
    std::memcpy(&hb[1], &fixed[1], 7);
  }
  if (IoStatus s = nd->writeAt(0, hb.data(), hb.size()); s != IoStatus::Ok) {
    cleanup();
    return writeErr(s);
  }
  if (IoStatus s = nd->sync(); s != IoStatus::Ok) {
    cleanup();
    return writeErr(s);
  }
  if (withMemo) {
    auto mh = encodeFptHeader(nfh);
    IoStatus s = nm->writeAt(0, mh.data(), mh.size());
    if (s == IoStatus::Ok) s = nm->sync();
    if (s != IoStatus::Ok) {
      cleanup();
      return writeErr(s);
    }
  }
  if (withIndex) {
    if (Status s = si->writeRebuild(*fs, pf.newIndex); !s) {
      cleanup();
      failPath = si->indexPath();
      return s.code();
    }
  }
  // Commit point: the complete new table takes the name that says so.
  if (fs->rename(pf.newTable, pf.committed) != IoStatus::Ok) {
    cleanup();
    return Err::WriteFailed;
  }
  fs->syncDir(pf.committed);
  if (withMemo && fs->rename(pf.newMemo, pf.memo) != IoStatus::Ok) {
    // Not past the point of no return yet: take the commit back.
    if (fs->rename(pf.committed, pf.newTable) == IoStatus::Ok) cleanup();
    return Err::WriteFailed;
  }
  bool renamed = !withIndex || fs->rename(pf.newIndex, pf.index) == IoStatus::Ok;
  if (!renamed || fs->rename(pf.committed, pf.table) != IoStatus::Ok) {
    // Past the point of no return: the next opening finishes the pack.
    // This open must not go on writing the old files.
    m.dbf.reset();
    m.fpt.reset();
    t.index_.reset();
    m.closed = true;
    return Err::WriteFailed;
  }
  fs->syncDir(pf.table);
  m.dbf = std::move(nd);
  if (withMemo) m.fpt = std::move(nm);
  m.fh = nfh;
  m.fptDirty = false;
  t.hdr_ = h;
  m.count = outCount;
  m.dropCache();
  m.pending.clear();
  m.pendingN = 0;
  m.headerDirty = false;
  if (withIndex) {
    m.icur.reset();
    m.orderStale = true;
    if (Status s = si->adoptRebuilt(t); !s) {
      failPath = si->indexPath();
      return s.code();
    }
  }
  return Err::None;
}

// Pack and zap share their checks and the rebuild of an index kept in place.
Status Table::rebuildStep(const char* where, bool keepRows) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  bool beside = !cursor_ && impl_->sidx() && impl_->sidx()->index() && impl_->sidx()->tagCount() > 0;
  Status st = runStep(
      where, path_,
      [&]() -> Err {
        if (m.closed) return Err::NoTable;
        if (m.shared() || access_ == Access::ReadOnly) return Err::ExclusiveNeeded;
        if (!writable()) return Err::ReadOnly;
        if (Err e = m.flushAll(); e != Err::None) return e;
        return m.rebuild(keepRows);
      },
      &m.failPath);
  // An index the rebuild did not write beside is rebuilt now; its failure
  // fails the step.
  if (st && index_ && !beside) st = index_->rebuilt(*this);
  if (st) (void)goTop();
  return st;
}

Status Table::pack() { return rebuildStep("pack", true); }

Status Table::zap() { return rebuildStep("zap", false); }

void Table::setIndexMaintainer(std::shared_ptr<IndexMaintainer> mtn) {
  index_ = std::move(mtn);
  impl_->icur.reset();
  impl_->orderStale = true;
  if (!structuralIndexOf(*this)) {
    order_ = 0;
    descending_ = false;
  }
}

FileSystem& Table::fileSystem() const { return *impl_->fs; }

Status Table::scanRaw(const std::function<bool(const RowView&)>& fn) {
  Impl& m = *impl_;
  return runStep("scan", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (Err e = m.flushPending(); e != Err::None) return e;
    if (Err e = m.refreshCount(); e != Err::None) return e;
    size_t rl = m.recLen();
    size_t per = std::max<size_t>(1, kReadChunkBytes / rl);
    std::vector<uint8_t> buf(per * rl);
    for (uint32_t r = 1; r <= m.count;) {
      uint32_t n = uint32_t(std::min<uint64_t>(per, m.count - r + 1));
      size_t got = 0;
      if (m.dbf->readAt(m.offsetOf(r), buf.data(), n * rl, &got) != IoStatus::Ok || got < n * rl) return Err::Damaged;
      for (uint32_t k = 0; k < n; ++k)
        if (!fn(RowView(this, std::span<const uint8_t>(&buf[k * rl], rl), r + k))) return Err::None;
      r += n;
    }
    return Err::None;
  });
}

Table::Peek Table::peekRow(uint32_t recno, std::vector<uint8_t>* out) {
  Impl& m = *impl_;
  if (m.closed) return Peek::Failed;
  if (m.flushPending() != Err::None) return Peek::Failed;
  if (recno > m.count && m.refreshCount() != Err::None) return Peek::Failed;
  if (recno < 1 || recno > m.count) return Peek::Failed;
  bool lockIt = m.shared() && !m.holdsLock(recno);
  if (lockIt) {
    IoStatus s = m.dbf->tryLock(m.locks().record(recno), 1, LockKind::Exclusive);
    if (s == IoStatus::Busy) return Peek::Busy;
    if (s != IoStatus::Ok) return Peek::Failed;
  }
  out->resize(m.recLen());
  Err e = m.readRecord(recno, out->data(), true);
  if (lockIt) m.dbf->unlock(m.locks().record(recno), 1);
  return e == Err::None ? Peek::Ok : Peek::Failed;
}

Status Table::setTableFlags(uint8_t flags) {
  Impl& m = *impl_;
  if (writesStopped()) return stopped();
  return runStep("header", path_, [&]() -> Err {
    if (m.closed) return Err::NoTable;
    if (m.shared() || access_ == Access::ReadOnly) return Err::ExclusiveNeeded;
    if (!cursor_)
      if (IoStatus s = m.dbf->writeAt(28, &flags, 1); s != IoStatus::Ok) return writeErr(s);
    hdr_.tableFlags = flags;
    return Err::None;
  });
}

}  // namespace till::tables
