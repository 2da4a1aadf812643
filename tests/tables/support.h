#pragma once
// Shared fixture of the table engine tests: a fresh temporary folder, an
// error handler that records what it saw, and small helpers to build values.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/cp1250.h"
#include "platform/tables/tables.h"

namespace till::tables::test {

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tables_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = setErrorHandler([this](const ErrorInfo& e) {
      errors.push_back(e);
      return Answer::Continue;
    });
    setDeletedHidden(false);
    setHeaderValidation(true);
    setAutoLockWaitMs(50);
  }
  void TearDown() override {
    setErrorHandler(old_);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  int lastError() const { return errors.empty() ? 0 : errors.back().number; }

  static Value num(const char* s) { return Value::number(*Decimal::parse(s)); }
  static Value txt(const std::string& s) { return Value::text(s); }
  // Windows-1250 bytes of a UTF-8 literal.
  static std::string w(const char* utf8) { return cp1250::fromUtf8(utf8); }
  static Value day(int y, int m, int d) { return Value::date(*Date::fromYmd(y, m, d)); }

  std::vector<uint8_t> readFile(const std::string& p) const {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  void writeFile(const std::string& p, const std::vector<uint8_t>& b) const {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  // A table of the layouts the program uses: C, N with decimals, D, T, M.
  std::vector<FieldSpec> journalFields() const {
    return {{"KASA", 'N', 2, 0}, {"OPIS", 'C', 20, 0}, {"KWOTA", 'N', 17, 2},
            {"DATA", 'D', 8, 0}, {"CZAS", 'T', 8, 0},  {"UWAGI", 'M', 4, 0}};
  }

  std::string dir_;
  std::vector<ErrorInfo> errors;
  ErrorHandler old_;
};

}  // namespace till::tables::test
