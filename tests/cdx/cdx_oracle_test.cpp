// Indexes this program writes, read back by an independent reader: the
// Perl XBase::Index module's index_dump lists every tag's keys in file
// order with their record numbers. It decodes character keys (cutting
// trailing blanks) and 8-byte numeric keys (printing the double as Perl
// prints numbers); date and date-time keys are compared as those raw
// Julian-day doubles, since it decodes dates only through a module that is
// not installed here. It needs no table beside the index when told the key
// type.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "tests/cdx/cdx_test_util.h"

using namespace cdxtest;
using till::Date;
using till::DateTime;
using till::Value;

namespace {

bool haveReader() { return fs::exists("/usr/bin/index_dump") && fs::exists("/usr/bin/perl"); }

// Runs index_dump on one tag; each output line is "<key> <recno>".
Entries dump(const fs::path& cdx, const std::string& tag, const std::string& type, std::string* err) {
  fs::path errFile = cdx.parent_path() / "stderr.txt";
  std::string cmd = "/usr/bin/perl /usr/bin/index_dump --type=" + type + " '" + cdx.string() + "' " + tag +
                    " 2>'" + errFile.string() + "'";
  Entries out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    *err = "cannot run index_dump";
    return out;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = ::pclose(p);
  if (rc != 0) *err = readAll(errFile).substr(0, 500);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t sp = line.rfind(' ');
    if (sp == std::string::npos) {
      *err = "unexpected line: " + line;
      break;
    }
    out.emplace_back(line.substr(0, sp), static_cast<uint32_t>(std::stoul(line.substr(sp + 1))));
  }
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A double as Perl prints it (15 significant digits).
std::string perlNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Our view of a tag in the form the reader prints.
// The reader lists file order, which is ascending for a descending tag too.
Entries expected(Index& ix, int tag, bool numeric) {
  Entries out;
  bool desc = ix.tag(tag)->descending;
  for (auto& [k, r] : walk(ix, tag, desc ? Direction::Backward : Direction::Forward))
    out.emplace_back(numeric ? perlNumber(*decodeDouble(k)) : rtrim(k), r);
  return out;
}

}  // namespace

TEST(CdxOracle, IndependentReaderListsTheSameKeysInTheSameOrder) {
  if (!haveReader()) GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  TempDir dir;
  fs::path cdx = dir / "journal.cdx";
  auto ix = createOnDisk(cdx);
  std::mt19937 rng(99);
  const uint32_t rows = 6000;  // several thousand keys: interior levels
  KeyList name(20), amount(8), day(8), stamp(8), desk(12), open(20);
  const char* words[] = {"KOWALSKI", "NOWAK", "WISNIEWSKA", "ZIELINSKI", "KOWAL", "AUTO-SERWIS", "A", "NOWAKOWSKI"};
  std::vector<std::pair<std::string, uint32_t>> openRows;
  for (uint32_t r = 1; r <= rows; ++r) {
    std::string n = std::string(words[rng() % 8]) + " " + std::to_string(rng() % 500);
    name.add(pad(n, 20), r);
    double amt = (static_cast<int>(rng() % 2000001) - 1000000) / 100.0;
    amount.add(*encodeDouble(amt), r);
    Date d = *Date::fromYmd(2020 + static_cast<int>(rng() % 5), 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
    day.add(*encodeKey(Value::date(d), KeyType::Date, 8), r);
    DateTime t = *DateTime::fromParts(d, static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
    stamp.add(*encodeKey(Value::dateTime(t), KeyType::DateTime, 8), r);
    char k[16];
    std::snprintf(k, sizeof k, "%2u", 1 + static_cast<unsigned>(rng() % 24));
    desk.add(std::string(k) + d.toText(), r);
    if (r % 3 == 0) open.add(pad(n, 20), r);  // rows that satisfy the FOR clause
  }
  struct T {
    TagDefinition def;
    const KeyList* keys;
    const char* type;
  };
  auto tag = [](const char* nm, const char* expr, KeyType kt, int len, bool desc, const char* forExpr = "") {
    TagDefinition s;
    s.name = nm;
    s.keyExpr = expr;
    s.type = kt;
    s.keyLength = len;
    s.descending = desc;
    s.forExpr = forExpr;
    return s;
  };
  std::vector<T> tags = {
      {tag("NAZWA", "upper(nazwa)", KeyType::Character, 20, false), &name, "char"},
      {tag("NAZWA_D", "upper(nazwa)", KeyType::Character, 20, true), &name, "char"},
      {tag("KWOTA", "kwota", KeyType::Numeric, 8, false), &amount, "num"},
      {tag("KWOTA_D", "kwota", KeyType::Numeric, 8, true), &amount, "num"},
      {tag("DATA", "data", KeyType::Date, 8, false), &day, "num"},
      {tag("CZAS", "time_rej", KeyType::DateTime, 8, false), &stamp, "num"},
      {tag("OPER_KAS", "str(kasa,2)+dtoc(data)", KeyType::Character, 12, false), &desk, "char"},
      {tag("OTWARTE", "upper(nazwa)", KeyType::Character, 20, false, "kwota<>0"), &open, "char"},
  };
  for (auto& t : tags) ASSERT_EQ(ix->createTag(t.def, *t.keys, nullptr), Status::Ok) << t.def.name;
  // Maintenance after the build must stay readable too: appends and
  // removals that split and empty pages.
  std::vector<Change> changes;
  for (uint32_t r = rows + 1; r <= rows + 1500; ++r) {
    changes.push_back({Change::Insert, 1, pad("ZZ " + std::to_string(r % 97), 20), r});
    changes.push_back({Change::Insert, 3, *encodeDouble(r * 0.01), r});
  }
  ASSERT_EQ(ix->apply(changes), Status::Ok);
  std::vector<Change> removals;
  for (auto& [k, r] : walk(*ix, 2))
    if (r % 4 == 1) removals.push_back({Change::Remove, 2, k, r});
  ASSERT_EQ(ix->apply(removals), Status::Ok);
  for (size_t i = 0; i < tags.size(); ++i) {
    VerifyReport rep;
    ASSERT_EQ(ix->verify(static_cast<int>(i) + 1, rows + 1500, -1, &rep), Status::Ok) << rep.problem;
    if (i == 0) EXPECT_GE(rep.depth, 3);
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    bool numeric = std::string(tags[i].type) == "num";
    std::string err;
    Entries got = dump(cdx, tags[i].def.name, tags[i].type, &err);
    ASSERT_TRUE(err.empty()) << tags[i].def.name << ": " << err;
    Entries want = expected(*ix, static_cast<int>(i) + 1, numeric);
    if (got.size() != want.size()) {
      for (size_t j = 0; j < std::min(got.size(), want.size()); ++j)
        if (got[j] != want[j]) {
          ADD_FAILURE() << tags[i].def.name << " first difference at " << j << ": " << got[j].first << " "
                        << got[j].second << " vs " << want[j].first << " " << want[j].second;
          break;
        }
    }
    ASSERT_EQ(got.size(), want.size()) << tags[i].def.name;
    EXPECT_EQ(got, want) << tags[i].def.name;
  }
  // The reader lists the directory in name order.
  std::string err;
  FILE* p = ::popen(("/usr/bin/perl /usr/bin/index_dump --type=char '" + cdx.string() + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string names;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) names.append(buf, n);
  ::pclose(p);
  EXPECT_EQ(names, "CZAS\nDATA\nKWOTA\nKWOTA_D\nNAZWA\nNAZWA_D\nOPER_KAS\nOTWARTE\n");
}
