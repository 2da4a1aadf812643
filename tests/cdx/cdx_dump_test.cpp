// The cdxdump tool lists tags and a tag's keys from the file itself.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/cdx/cdx_test_util.h"

using namespace cdxtest;

namespace {

std::string run(const std::string& cmd, int* rc) {
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *rc = ::pclose(p);
  return out;
}

}  // namespace

TEST(CdxDump, ListsTagsAndKeysInIndexOrder) {
  fs::path tool = fs::path(TILL_BIN_DIR) / "cdxdump";
  if (!fs::exists(tool)) GTEST_SKIP() << "cdxdump is not built";
  TempDir dir;
  {
    auto ix = createOnDisk(dir / "d.cdx");
    KeyList names(6), days(8);
    names.add("NOWAK ", 2);
    names.add("ADAM  ", 1);
    days.add(*encodeKey(till::Value::date(*till::Date::fromYmd(2023, 3, 14)), KeyType::Date, 8), 1);
    days.add(*encodeKey(till::Value::date(till::Date()), KeyType::Date, 8), 2);
    TagDefinition d;
    d.name = "data";
    d.keyExpr = "data";
    d.type = KeyType::Date;
    d.descending = true;
    ASSERT_EQ(ix->createTag(charTag("nazwa", "upper(nazwa)", 6), names, nullptr), Status::Ok);
    ASSERT_EQ(ix->createTag(d, days, nullptr), Status::Ok);
  }
  std::string file = "'" + (dir / "d.cdx").string() + "'";
  int rc = -1;
  EXPECT_EQ(run(tool.string() + " " + file, &rc),
            "1\tNAZWA\t6\tascending\tupper(nazwa)\t\n2\tDATA\t8\tdescending\tdata\t\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(run(tool.string() + " " + file + " nazwa", &rc), "ADAM  \t1\nNOWAK \t2\n");
  EXPECT_EQ(run(tool.string() + " " + file + " 2 date", &rc), "2023.03.14\t1\n    .  .  \t2\n");
  EXPECT_EQ(rc, 0);
  run(tool.string() + " " + file + " 3 2>/dev/null", &rc);
  EXPECT_NE(rc, 0);
}
