/*
 * Turns the values a test writes into the forms the program stores, and back. Texts go through the
 * Windows-1250 conversion, and memory variables go through the program's own writer and reader. A
 * bad status there is recorded as a non-fatal failure, so the test runs on.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/base/cp1250.h"

namespace till::testsupport {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to make them comparable with
  // a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }
Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
Decimal dec(const char* text) { return *Decimal::parse(text); }

MemVar textVar(const char* name, const std::string& value) {
  return MemVar{memUpper(name), Value::text(value), 0, 0};
}
MemVar numVar(const char* name, int64_t value) {
  return MemVar{memUpper(name), Value::number(Decimal::fromInt(value)), 10, 0};
}

void writeMem(const fs::path& p, const std::vector<MemVar>& vars) {
  fs::create_directories(p.parent_path());
  MemStatus st = writeMemFile(p, vars);
  EXPECT_TRUE(st.ok()) << st.message();
}

std::map<std::string, MemVar> readMem(const fs::path& p) {
  std::vector<MemVar> vars;
  MemStatus st = readMemFile(p, &vars);
  EXPECT_TRUE(st.ok()) << st.message();
  std::map<std::string, MemVar> out;
  // If a name occurs twice in the file, the later variable replaces the earlier one.
  for (auto& v : vars) out[v.name] = v;
  return out;
}

}  // namespace till::testsupport
