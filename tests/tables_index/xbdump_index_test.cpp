// The dump tool lists a tag's keys in index order with their record
// numbers, read from the index file itself.

#include <cstdio>

#include "tests/tables_index/support.h"

namespace till::tables::test {
namespace {

// These tests run the built xbdump program as a separate process on tables and indexes made
// through the engine, and judge it by its printed output and exit status. Each test creates a
// table, adds rows and tags and closes it before the tool starts. The first compares a whole
// listing, then removes the table and lists the index alone. The second verifies a sound table,
// changes one row on disk and expects verification to fail.
class XbdumpIndexTest : public IndexTest {};

// Collects the command's standard output to its end. *rc gets the status from pclose, zero only
// for a normal exit with code 0, and stays untouched when popen fails.
std::string run(const std::string& cmd, int* rc) {
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string text;
  if (!p) return text;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
  *rc = ::pclose(p);
  return text;
}

TEST_F(XbdumpIndexTest, ListsEveryTagsKeysInIndexOrderWithRecordNumbers) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("D.DBF"), journalFields(), {}, &t));
  // The rows are added so that no full tag follows record order: KASADATA gives 2, 3, 1 and the
  // descending KWOTA gives 1, 3, 2.
  add(*t, 3, day(2023, 3, 14), "PLN", "10.50");
  add(*t, 1, day(2023, 3, 10), "EUR", "-2.25");
  add(*t, 3, day(2023, 3, 10), "EUR", "7");
  ASSERT_TRUE(createTag(*t, {"KASADATA", "str(kasa,2)+dtoc(data)"}));
  ASSERT_TRUE(createTag(*t, {"KWOTA", "kwota", "", true}));
  ASSERT_TRUE(createTag(*t, {"DATA", "data", "waluta = 'EUR'"}));
  ASSERT_TRUE(t->close());
  int rc = -1;
  std::string out = run(std::string(TILL_BIN_DIR) + "/xbdump '" + path("D.CDX") + "'", &rc);
  ASSERT_EQ(rc, 0) << out;
  // Record 1 is PLN, so DATA lists only records 2 and 3. Both hold 10 March 2023, Julian day
  // 2460014, and equal keys come in record order.
  std::string want =
      "{\"kind\":\"tag\",\"number\":1,\"name\":\"KASADATA\",\"key\":\"str(kasa,2)+dtoc(data)\",\"for\":\"\","
      "\"key_length\":12,\"descending\":false,\"unique\":false,\"key_type\":\"character\"}\n"
      "{\"kind\":\"key\",\"tag\":1,\"recno\":2,\"key\":\" 12023.03.10\"}\n"
      "{\"kind\":\"key\",\"tag\":1,\"recno\":3,\"key\":\" 32023.03.10\"}\n"
      "{\"kind\":\"key\",\"tag\":1,\"recno\":1,\"key\":\" 32023.03.14\"}\n"
      "{\"kind\":\"tag\",\"number\":2,\"name\":\"KWOTA\",\"key\":\"kwota\",\"for\":\"\","
      "\"key_length\":8,\"descending\":true,\"unique\":false,\"key_type\":\"numeric\"}\n"
      "{\"kind\":\"key\",\"tag\":2,\"recno\":1,\"key\":10.5}\n"
      "{\"kind\":\"key\",\"tag\":2,\"recno\":3,\"key\":7}\n"
      "{\"kind\":\"key\",\"tag\":2,\"recno\":2,\"key\":-2.25}\n"
      "{\"kind\":\"tag\",\"number\":3,\"name\":\"DATA\",\"key\":\"data\",\"for\":\"waluta = 'EUR'\","
      "\"key_length\":8,\"descending\":false,\"unique\":false,\"key_type\":\"date\"}\n"
      "{\"kind\":\"key\",\"tag\":3,\"recno\":2,\"key\":2460014}\n"
      "{\"kind\":\"key\",\"tag\":3,\"recno\":3,\"key\":2460014}\n";
  size_t first = out.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.substr(0, first).find("\"tags\":3"), std::string::npos) << out;
  EXPECT_EQ(out.substr(first + 1), want);
  // Without its table the kinds are unknown: raw bytes, still in order.
  std::filesystem::remove(path("D.DBF"));
  out = run(std::string(TILL_BIN_DIR) + "/xbdump '" + path("D.CDX") + "'", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(out.find("\"recno\":2,\"key\":{\"hex\":\"203132303233"), std::string::npos) << out;
}

TEST_F(XbdumpIndexTest, VerifyWalksEveryTagAndNamesARowItsIndexNoLongerMatches) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(path("V.DBF"), journalFields(), {}, &t));
  // Every third row is EUR, so 100 of the 300 get a key in the filtered tag.
  for (int i = 0; i < 300; ++i) add(*t, i % 7, day(2023, 3, 1 + i % 28), i % 3 ? "PLN" : "EUR", "1.00");
  ASSERT_TRUE(createTag(*t, {"DATA", "data", "waluta = 'EUR'"}));
  ASSERT_TRUE(t->close());
  int rc = -1;
  std::string cmd = std::string(TILL_BIN_DIR) + "/xbdump --verify '" + path("V.DBF") + "' 2>/dev/null";
  std::string out = run(cmd, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("\"whole\":true"), std::string::npos) << out;
  // An EUR row in the middle made PLN behind the index's back.
  auto bytes = readFile(path("V.DBF"));
  size_t at = 0;
  // Matches fall at i = 0, 3, 6 and so on, so the 51st is i = 150.
  for (int seen = 0; seen < 51; ++seen) at = std::string(bytes.begin(), bytes.end()).find("EUR", at + 1);
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same length, so no other byte of the table moves.
  std::copy_n("PLN", 3, bytes.begin() + std::ptrdiff_t(at));
  writeFile(path("V.DBF"), bytes);
  out = run(cmd, &rc);
  EXPECT_NE(rc, 0) << out;
  EXPECT_NE(out.find("\"whole\":false"), std::string::npos) << out;
  // The index still has its 100 keys, while only 99 rows now meet the condition.
  EXPECT_NE(out.find("holds 100 keys for 99 rows"), std::string::npos) << out;
}

}  // namespace
}  // namespace till::tables::test
