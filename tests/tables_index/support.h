#pragma once
// Shared fixture of the index maintenance tests: a temporary folder, an
// error handler that records what it saw, a journal-like table, and the two
// views of a tag the tests compare: its entries as the index file holds
// them, and a fresh sort of the keys evaluated from the rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/tables/index_maint.h"
#include "platform/tables/tables.h"

namespace till::tables::test {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tables_index_XXXXXX";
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
    setDeletedHidden(false);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static Value num(const char* s) { return Value::number(*Decimal::parse(s)); }
  static Value num(int64_t v) { return Value::number(Decimal::fromParts(v, 0)); }
  static Value txt(const std::string& s) { return Value::text(s); }
  static Value day(int y, int m, int d) { return Value::date(*Date::fromYmd(y, m, d)); }

  static std::vector<FieldSpec> journalFields() {
    return {{"KASA", 'N', 2, 0}, {"DATA", 'D', 8, 0}, {"WALUTA", 'C', 3, 0},
            {"KWOTA", 'N', 12, 2}, {"OPIS", 'C', 12, 0}};
  }

  // Appends one journal row.
  static void add(Table& t, int kasa, Value data, const std::string& waluta, const char* kwota,
                  const std::string& opis = "") {
    ASSERT_TRUE(t.appendBlank());
    ASSERT_TRUE(t.replaceRow({{0, num(kasa)}, {1, data}, {2, txt(waluta)}, {3, num(kwota)}, {4, txt(opis)}}));
  }

  std::vector<uint8_t> readFile(const std::string& p) const {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  void writeFile(const std::string& p, const std::vector<uint8_t>& b) const {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  bool sawError(int number) const {
    for (const ErrorInfo& e : errors)
      if (e.number == number) return true;
    return false;
  }

  // Tag n's entries in stored order, read from the index.
  static Entries stored(Table& t, int n) {
    Entries out;
    StructuralIndex* si = structuralIndexOf(t);
    if (!si || !si->index()) return out;
    cdx::Cursor c(*si->index(), n);
    EXPECT_EQ(c.first(), cdx::Status::Ok);
    while (!c.eof()) {
      out.emplace_back(std::string(c.key()), c.recno());
      EXPECT_EQ(c.next(), cdx::Status::Ok);
    }
    return out;
  }

  // The keys evaluated from every row (deleted ones included), sorted as
  // the tag stores them; for a unique tag the lowest record of each key.
  static Entries fresh(Table& t, int n) {
    Entries out;
    StructuralIndex* si = structuralIndexOf(t);
    const TagState* ts = si->tag(n);
    EXPECT_TRUE(t.scanRaw([&](const RowView& r) {
      std::string k;
      bool covered = false;
      EXPECT_TRUE(si->keyOf(n, r, &k, &covered));
      if (covered) out.emplace_back(k, uint32_t(r.recno()));
      return true;
    }));
    // Stored ascending (a descending tag too) and walked from the end when
    // descending, so its equal keys come last record first.
    std::sort(out.begin(), out.end());
    if (ts->unique)
      out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                out.end());
    if (ts->descending) std::reverse(out.begin(), out.end());
    return out;
  }

  // Record numbers visited from the top in the current order.
  static std::vector<uint32_t> walk(Table& t) {
    std::vector<uint32_t> out;
    EXPECT_TRUE(t.goTop());
    while (!t.eof()) {
      out.push_back(t.recno());
      EXPECT_TRUE(t.skip(1));
    }
    return out;
  }
  static std::vector<uint32_t> walkBack(Table& t) {
    std::vector<uint32_t> out;
    EXPECT_TRUE(t.goBottom());
    if (t.eof()) return out;
    for (;;) {
      out.push_back(t.recno());
      EXPECT_TRUE(t.skip(-1));
      if (t.bof() || out.size() > 100000) break;
    }
    return out;
  }

  std::string dir_;
  std::vector<ErrorInfo> errors;
  ErrorHandler old_;
};

}  // namespace till::tables::test
