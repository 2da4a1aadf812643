#pragma once
// Rows held in memory, a memory-variable store, a scratch folder and the
// Qt application the report tests need.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/cp1250.h"
#include "platform/report/row_source.h"
#include "platform/tables/expr.h"

namespace till::reporttest {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "test_report";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);  // lives to the end of the process
  return *a;
}

// UTF-8 source text to the program's Windows-1250.
inline std::string w(const std::string& utf8) { return cp1250::fromUtf8(utf8); }

class MemRow final : public ExprRow {
 public:
  std::vector<Value> values;
  int64_t rec = 0;
  Value field(int i) const override { return values.at(static_cast<size_t>(i)); }
  int64_t recno() const override { return rec; }
  bool deleted() const override { return false; }
};

// Every row from the first, in the order given.
class MemRows final : public report::RowSource {
 public:
  MemRows(std::vector<ExprField> fields, std::vector<std::vector<Value>> rows) : fields_(std::move(fields)) {
    for (size_t i = 0; i < rows.size(); ++i) {
      MemRow r;
      r.values = std::move(rows[i]);
      r.rec = static_cast<int64_t>(i + 1);
      rows_.push_back(std::move(r));
    }
  }
  std::vector<ExprField> fields() const override { return fields_; }
  report::ReportStatus start() override {
    pos_ = 0;
    ++starts;
    return report::ReportStatus::success();
  }
  bool atEnd() const override { return pos_ >= rows_.size(); }
  const ExprRow& row() const override { return rows_[pos_]; }
  report::ReportStatus next() override {
    ++pos_;
    return report::ReportStatus::success();
  }
  int starts = 0;

 private:
  std::vector<ExprField> fields_;
  std::vector<MemRow> rows_;
  size_t pos_ = 0;
};

class Memvars final : public ExprMemvars {
 public:
  std::map<std::string, Value, std::less<>> vars;  // upper-case names
  bool get(std::string_view upperName, Value* out) const override {
    auto it = vars.find(upperName);
    if (it == vars.end()) return false;
    *out = it->second;
    return true;
  }
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/till_report_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a command and returns its standard output.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

}  // namespace till::reporttest
