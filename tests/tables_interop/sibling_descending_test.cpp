// A sibling's descending tag, in files laid out byte by byte as the format's
// public description has them (the tag's keys stored in ascending order,
// walked from the end): the engine reads it, seeks in it and keeps it
// current, and the independent reader (the Perl XBase::Index module's
// index_dump) still lists it in file order afterwards.
#include <gtest/gtest.h>

#include <QFile>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tests/cdx/sibling_layout.h"
#include "tests/tables_interop/support.h"

namespace tb = till::tables;
using namespace siblinglayout;

namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

const std::vector<std::string> kNames = {"NOWAK", "ADAMCZYK", "KOWALSKI", "NOWAK", "ZIELINSKI"};

// A container-aware table with one character field NAZWA (10) and the
// structural-index flag.
std::string siblingTable() {
  const size_t headerLength = 32 + 32 + 1 + 263, recordLength = 11;
  std::string b(headerLength, '\0');
  b[0] = char(0x30);
  b[1] = char(124);
  b[2] = 3;
  b[3] = 14;
  le32(b, 4, uint32_t(kNames.size()));
  b[8] = char(headerLength & 0xFF);
  b[9] = char(headerLength >> 8);
  b[10] = char(recordLength);
  b[28] = 0x01;
  b[29] = char(0xC8);  // Windows-1250
  b.replace(32, 5, "NAZWA");
  b[32 + 11] = 'C';
  le32(b, 32 + 12, 1);
  b[32 + 16] = 10;
  b[64] = 0x0D;
  for (const std::string& n : kNames) {
    std::string rec = " " + n;
    rec.resize(recordLength, ' ');
    b += rec;
  }
  b += char(0x1A);
  return b;
}

// Page map: 0 directory header, 1024 directory leaf, 1536 NAZWA header,
// 2560 its leaf (keys ascending, as stored for a descending tag).
std::string siblingIndex() {
  std::string f = header(1024, 10, 0xE0, "", "");
  f += leaf({{"NAZWA", 1536}}, 10, ' ');
  std::string h = header(2560, 10, 0x60, "upper(nazwa)", "");
  le16(h, 502, 1);  // descending
  f += h;
  f += leaf({{"ADAMCZYK", 2}, {"KOWALSKI", 3}, {"NOWAK", 1}, {"NOWAK", 4}, {"ZIELINSKI", 5}}, 10, ' ');
  return f;
}

std::vector<uint32_t> walkOrder(tb::Table& t) {
  std::vector<uint32_t> out;
  EXPECT_TRUE(t.goTop());
  while (!t.eof() && out.size() < 100) {
    out.push_back(t.recno());
    EXPECT_TRUE(t.skip(1));
  }
  return out;
}

}  // namespace

TEST(SiblingDescendingTag, IsReadSoughtAndKeptInAscendingStoredOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string dbf = dir.filePath("SIB.DBF").toStdString(), cdx = dir.filePath("SIB.CDX").toStdString();
  std::ofstream(dbf, std::ios::binary) << siblingTable();
  std::ofstream(cdx, std::ios::binary) << siblingIndex();

  std::vector<int> seen;
  tb::ErrorHandler prev = tb::setErrorHandler([&](const tb::ErrorInfo& e) {
    seen.push_back(e.number);
    return tb::Answer::Continue;
  });
  {
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::open(dbf, {tb::Access::Shared, nullptr}, &t));
    EXPECT_TRUE(t->writable());
    ASSERT_TRUE(t->setOrder(1));
    // Descending keys; equal keys come from the end of the stored order.
    EXPECT_EQ(walkOrder(*t), (std::vector<uint32_t>{5, 4, 1, 3, 2}));
    ASSERT_TRUE(t->setOrder(1, true));
    EXPECT_EQ(walkOrder(*t), (std::vector<uint32_t>{2, 3, 1, 4, 5}));
    ASSERT_TRUE(t->setOrder(1));
    struct Seek {
      const char* key;
      bool soft, found;
      uint32_t recno;  // 0: end of file
    } seeks[] = {
        {"NOWAK", false, true, 4},  // the first in walk order
        {"KOW", false, true, 3},
        {"M", true, false, 3},      // a miss lands on the next smaller key
        {"AA", true, false, 0},
        {"ZZ", true, false, 5},
        {"M", false, false, 0},
    };
    for (const Seek& s : seeks) {
      SCOPED_TRACE(s.key);
      ASSERT_TRUE(t->seek(till::Value::text(s.key), s.soft));
      EXPECT_EQ(t->found(), s.found);
      if (s.recno) EXPECT_EQ(t->recno(), s.recno);
      else EXPECT_TRUE(t->eof());
    }
    // Kept current: an append and a key change.
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("NAZWA", till::Value::text("Malinowski")));
    ASSERT_TRUE(t->goTo(2));
    ASSERT_TRUE(t->replace("NAZWA", till::Value::text("Baran")));
    EXPECT_EQ(walkOrder(*t), (std::vector<uint32_t>{5, 4, 1, 6, 3, 2}));
    ASSERT_TRUE(t->close());
  }
  tb::setErrorHandler(prev);
  EXPECT_TRUE(seen.empty()) << "first error " << (seen.empty() ? 0 : seen.front());

  // Still a descending tag, stored in ascending order.
  QFile f(QString::fromStdString(cdx));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  ASSERT_GE(bytes.size(), 1536 + 504);
  EXPECT_EQ(uint8_t(bytes[1536 + 502]), 1);
  if (interop::haveIndexReader()) {
    std::string err;
    Entries got = interop::indexReaderEntries(cdx, "NAZWA", &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(got, (Entries{{"BARAN", 2}, {"KOWALSKI", 3}, {"MALINOWSKI", 6},
                            {"NOWAK", 1}, {"NOWAK", 4}, {"ZIELINSKI", 5}}));
  }
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::open(dbf, {tb::Access::Exclusive, nullptr}, &t));
  std::string problem;
  ASSERT_TRUE(tb::verifyStructuralIndex(*t, &problem));
  EXPECT_EQ(problem, "");
}
