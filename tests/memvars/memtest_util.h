#pragma once
// Helpers of the memory-variable tests: a temporary folder per test, whole
// file reads and writes, and builders of records laid out byte by byte from
// the published description of the file (not through the code under test).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace memtest {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "memvars-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries of the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeAll(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A classic 32-byte variable header: name NUL-padded in bytes 0..10, type in
// byte 11, length in byte 16, decimals (or the high length byte of a text)
// in byte 17, every other byte 0.
inline std::string header(std::string_view name, unsigned char type, unsigned char len, unsigned char dec) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), name.size());
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(len);
  h[17] = static_cast<char>(dec);
  return h;
}

// `h` with the Windows-1250 code-page mark in byte 25, as the writer puts it.
inline std::string marked(std::string h) {
  h[25] = static_cast<char>(0xC8);
  return h;
}

// A header in the long-name form: the first 10 characters of the name in
// bytes 0..10, the type letter in lower case, and after the 32 bytes a
// 2-byte length and the whole name.
inline std::string longHeader(std::string_view name, char upperType, unsigned char len, unsigned char dec) {
  std::string h = header(name.substr(0, 10), static_cast<unsigned char>(upperType - 'A' + 'a'), len, dec);
  h.push_back(static_cast<char>(name.size() & 0xFF));
  h.push_back(static_cast<char>(name.size() >> 8));
  h += name;
  return h;
}

// An 8-byte little-endian IEEE double.
inline std::string dbl(double d) {
  static_assert(std::endian::native == std::endian::little, "the builders assume a little-endian host");
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

// A complete text record (value with its NUL; length in bytes 16 and 17).
inline std::string textRecord(std::string_view name, unsigned char type, std::string_view text) {
  const size_t len = text.size() + 1;
  return header(name, type, static_cast<unsigned char>(len & 0xFF), static_cast<unsigned char>(len >> 8)) +
         std::string(text) + std::string(1, '\0');
}

inline const std::string kEnd(1, '\x1A');

}  // namespace memtest
