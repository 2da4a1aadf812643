// cdxdump FILE.CDX                 lists the tags: number, name, key length,
//                                  flags, key and FOR texts
// cdxdump FILE.CDX TAG [TYPE]      lists the tag's keys in index order with
//                                  their record numbers, read from the file
//                                  itself. TAG is a number or a name; TYPE
//                                  (char, num, date, datetime, logical; char
//                                  by default) says how to show the keys,
//                                  since the file does not record it.
// Exit status: 0 done, 1 the file or tag could not be read, 2 usage.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/date.h"
#include "platform/tables/cdx_index.h"

using namespace till::cdx;

namespace {

std::string show(std::string_view key, KeyType t) {
  if (t == KeyType::Character || t == KeyType::Logical) return std::string(key);
  double v = decodeDouble(key).value_or(0);
  char buf[64];
  if (t == KeyType::Numeric) {
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
  }
  if (v == 0) return t == KeyType::Date ? "    .  .  " : "    .  .     :  :  ";
  auto day = static_cast<int64_t>(std::floor(v));
  till::Date d = till::Date::fromJulian(day);
  if (t == KeyType::Date) return d.toText();
  auto ms = static_cast<int64_t>(std::llround((v - static_cast<double>(day)) * 86400000.0));
  return till::DateTime::fromJulianMs(day, ms).toText();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: cdxdump FILE.CDX [TAG [char|num|date|datetime|logical]]\n");
    return 2;
  }
  Status st;
  auto file = openDiskFile(argv[1], false, false, &st);
  if (!file) {
    std::fprintf(stderr, "cdxdump: cannot open %s\n", argv[1]);
    return 1;
  }
  std::unique_ptr<Index> ix;
  st = Index::open(std::move(file), true, &ix);
  if (st != Status::Ok) {
    std::fprintf(stderr, "cdxdump: %s: %s\n", argv[1], statusName(st));
    return 1;
  }
  if (argc == 2) {
    for (int n = 1; n <= ix->tagCount(); ++n) {
      const TagInfo* t = ix->tag(n);
      std::printf("%d\t%s\t%d\t%s%s\t%s\t%s\n", n, t->name.c_str(), t->keyLength,
                  t->descending ? "descending" : "ascending", t->unique ? ",unique" : "",
                  t->keyExpr.c_str(), t->forExpr.c_str());
    }
    return 0;
  }
  std::string tagArg = argv[2];
  int n = ix->findTag(tagArg);
  if (n == 0 && !tagArg.empty() && tagArg.find_first_not_of("0123456789") == std::string::npos)
    n = std::atoi(tagArg.c_str());
  if (!ix->tag(n)) {
    std::fprintf(stderr, "cdxdump: no tag %s\n", argv[2]);
    return 1;
  }
  KeyType type = KeyType::Character;
  if (argc == 4) {
    std::string t = argv[3];
    if (t == "num") type = KeyType::Numeric;
    else if (t == "date") type = KeyType::Date;
    else if (t == "datetime") type = KeyType::DateTime;
    else if (t == "logical") type = KeyType::Logical;
    else if (t != "char") {
      std::fprintf(stderr, "cdxdump: unknown key type %s\n", argv[3]);
      return 2;
    }
  }
  if (ix->setKeyType(n, type) != Status::Ok) {
    std::fprintf(stderr, "cdxdump: tag %s does not hold %s keys\n", argv[2], argv[3]);
    return 1;
  }
  Cursor c(*ix, n);
  for (st = c.first(); st == Status::Ok && !c.eof(); st = c.next())
    std::printf("%s\t%" PRIu32 "\n", show(c.key(), type).c_str(), c.recno());
  if (st != Status::Ok) {
    std::fprintf(stderr, "cdxdump: %s\n", statusName(st));
    return 1;
  }
  return 0;
}
