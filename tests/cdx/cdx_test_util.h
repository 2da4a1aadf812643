#pragma once
// Helpers of the compound index tests: a temporary folder per test, opening
// an index on a real file, and listing a tag through a cursor.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tables/cdx_index.h"

namespace cdxtest {

namespace fs = std::filesystem;
using namespace till::cdx;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "cdx-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::unique_ptr<Index> createOnDisk(const fs::path& p) {
  Status st;
  auto f = openDiskFile(p.string(), true, true, &st);
  EXPECT_EQ(st, Status::Ok);
  std::unique_ptr<Index> ix;
  EXPECT_EQ(Index::create(std::move(f), &ix), Status::Ok);
  return ix;
}

// Opens an index file; every tag is declared to hold character keys unless
// `typed` is false (the caller then declares the types itself).
inline std::unique_ptr<Index> openOnDisk(const fs::path& p, bool readOnly = false, bool typed = true) {
  Status st;
  auto f = openDiskFile(p.string(), !readOnly, false, &st);
  EXPECT_EQ(st, Status::Ok);
  std::unique_ptr<Index> ix;
  EXPECT_EQ(Index::open(std::move(f), readOnly, &ix), Status::Ok);
  if (ix && typed)
    for (int n = 1; n <= ix->tagCount(); ++n) EXPECT_EQ(ix->setKeyType(n, KeyType::Character), Status::Ok);
  return ix;
}

using Entries = std::vector<std::pair<std::string, uint32_t>>;

inline Entries walk(Index& ix, int tag, Direction dir = Direction::Forward) {
  Entries out;
  Cursor c(ix, tag, dir);
  EXPECT_EQ(c.first(), Status::Ok);
  while (!c.eof()) {
    out.emplace_back(std::string(c.key()), c.recno());
    EXPECT_EQ(c.next(), Status::Ok);
    if (out.size() > 10'000'000) break;
  }
  return out;
}

inline std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

inline TagDefinition charTag(std::string name, std::string expr, int len) {
  TagDefinition s;
  s.name = std::move(name);
  s.keyExpr = std::move(expr);
  s.keyLength = len;
  return s;
}

}  // namespace cdxtest
