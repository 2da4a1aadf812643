// Fuzz target of the write path: the input is a table file and its memo
// file (two bytes giving the table's length, little-endian, then the
// table, then the memo file). The pair is opened through the engine in
// memory, shared or exclusively by the first byte of the table, and
// written to: an append, replaces of a text and a memo field (short and
// long, so both the in-place and the new-block path run), a delete, a
// command over every row, then a pack. Damage must come back as an error,
// never as a crash, a read past a buffer or a file grown past all reason:
// a damaged memo header must never make the engine write far beyond the
// files it was given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "platform/tables/table.h"

namespace tb = till::tables;

namespace {

uint64_t sizeOf(tb::FileSystem& fs, const char* path) {
  std::unique_ptr<tb::File> f;
  uint64_t n = 0;
  if (fs.open(path, tb::OpenMode::ReadOnly, &f) == tb::IoStatus::Ok) (void)f->size(&n);
  return n;
}

void write(tb::Table& t) {
  int text = -1, memo = -1;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const tb::FieldDesc& f = t.field(i);
    if (text < 0 && f.type == 'C') text = i;
    if (memo < 0 && f.type == 'M') memo = i;
  }
  (void)t.goTop();
  if (memo >= 0 && !t.eof()) {
    (void)t.replace(memo, till::Value::text("k"));
    (void)t.replace(memo, till::Value::text(std::string(300, 'L')));
  }
  if (t.appendBlank()) {
    if (text >= 0) (void)t.replace(text, till::Value::text("nowy"));
    if (memo >= 0) (void)t.replaceRow({{memo, till::Value::text(std::string(90, 'n'))}});
    (void)t.deleteRow();
  }
  if (text >= 0) (void)t.replaceAll({{t.field(text).name, {}, till::Value::text("x")}});
  t.unlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    tb::setErrorHandler([](const tb::ErrorInfo&) { return tb::Answer::Continue; });
    tb::setAutoLockWaitMs(0);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  size_t dbfLen = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
  std::span<const uint8_t> dbf(data + 2, dbfLen), fpt(data + 2 + dbfLen, size - 2 - dbfLen);
  std::unique_ptr<tb::FileSystem> fs = tb::newMemoryFileSystem();
  auto put = [&](const char* name, std::span<const uint8_t> bytes) {
    std::unique_ptr<tb::File> f;
    if (fs->open(name, tb::OpenMode::CreateTruncate, &f) == tb::IoStatus::Ok && !bytes.empty())
      (void)f->writeAt(0, bytes.data(), bytes.size());
  };
  put("/W.DBF", dbf);
  if (!fpt.empty()) put("/W.FPT", fpt);
  // The most any run here may add: a few rows and memos (a few blocks of
  // the file's own size each), and the packed copy of what was there.
  const uint64_t blockSize = fpt.size() >= 8 ? (uint64_t(fpt[6]) << 8) | fpt[7] : 0;
  const uint64_t bound = 2 * (dbf.size() + fpt.size()) + 64 * 1024 + 16 * blockSize;
  tb::Access access = !dbf.empty() && (dbf[0] & 1) ? tb::Access::Exclusive : tb::Access::Shared;
  {
    std::unique_ptr<tb::Table> t;
    if (tb::Table::open("/W.DBF", {access, fs.get()}, &t)) {
      write(*t);
      (void)t->close();
    }
  }
  {
    std::unique_ptr<tb::Table> t;
    if (tb::Table::open("/W.DBF", {tb::Access::Exclusive, fs.get()}, &t)) {
      (void)t->pack();
      (void)t->close();
    }
  }
  uint64_t dbfAfter = sizeOf(*fs, "/W.DBF"), fptAfter = sizeOf(*fs, "/W.FPT");
  if (dbfAfter > bound || fptAfter > bound) {
    std::fprintf(stderr, "grown: table %zu -> %llu, memo %zu -> %llu\n", dbf.size(),
                 static_cast<unsigned long long>(dbfAfter), fpt.size(), static_cast<unsigned long long>(fptAfter));
    std::abort();
  }
  return 0;
}
