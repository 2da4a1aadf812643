#pragma once
// Shared by the table and memo fuzz targets: puts a table file and a memo
// file into an in-memory file system, opens the table through the engine
// (with header validation on, then off as the repair tools run it), and reads
// every field of every row, memos included. Damage must come back as an
// error to the handler, never as a crash or a read past a buffer.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/tables/fpt_format.h"
#include "platform/tables/table.h"

namespace fuzzsupport {

inline void openAndReadAll(std::span<const uint8_t> dbf, std::span<const uint8_t> fpt) {
  namespace tb = till::tables;
  static bool quiet = [] {
    tb::setErrorHandler([](const tb::ErrorInfo&) { return tb::Answer::Continue; });
    tb::setDeletedHidden(false);
    return true;
  }();
  (void)quiet;
  std::unique_ptr<tb::FileSystem> fs = tb::newMemoryFileSystem();
  auto put = [&](const char* name, std::span<const uint8_t> bytes) {
    std::unique_ptr<tb::File> f;
    if (fs->open(name, tb::OpenMode::CreateTruncate, &f) == tb::IoStatus::Ok && !bytes.empty())
      (void)f->writeAt(0, bytes.data(), bytes.size());
  };
  put("/F.DBF", dbf);
  put("/F.FPT", fpt);
  for (bool validate : {true, false}) {
    tb::setHeaderValidation(validate);
    std::unique_ptr<tb::Table> t;
    if (!tb::Table::open("/F.DBF", {tb::Access::ReadOnly, fs.get()}, &t)) continue;
    const int n = t->fieldCount();
    int rows = 0;
    (void)t->scan({}, [&](const tb::RowView& r) {
      for (int i = 0; i < n; ++i) (void)r.field(i);
      return ++rows < 4096;
    });
    (void)t->close();
  }
  tb::setHeaderValidation(true);
}

}  // namespace fuzzsupport
