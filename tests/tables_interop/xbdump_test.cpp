// The dump tool on its own: memory-variable files, and tables it must refuse
// without printing half a dump.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/cp1250.h"
#include "platform/memvars/memfile.h"
#include "platform/tables/table.h"
#include "tests/tables_interop/support.h"

namespace tb = till::tables;
using interop::jsonLines;
using interop::run;

namespace {

TEST(DumpTool, ListsTheVariablesOfAMemoryVariableFileInFileOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = dir.filePath("VERSION.MEM").toStdString();
  std::vector<till::MemVar> vars = {
      {"VER_NR", till::Value::text(till::cp1250::fromUtf8("1.44 żółw")), 0, 0},
      {"KURS", till::Value::number(*till::Decimal::parse("4.3215")), 12, 4},
      {"VER_DAT", till::Value::date(*till::Date::fromYmd(2026, 12, 27)), 0, 0},
      {"PUSTA", till::Value::date(till::Date()), 0, 0},
      {"OK", till::Value::logical(true), 0, 0},
  };
  ASSERT_TRUE(till::writeMemFile(path, vars).ok());
  auto r = run(interop::binDir() + "/xbdump", {QString::fromStdString(path)});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  auto lines = jsonLines(r.out);
  ASSERT_EQ(lines.size(), vars.size());
  const char* names[] = {"VER_NR", "KURS", "VER_DAT", "PUSTA", "OK"};
  const char* types[] = {"C", "N", "D", "D", "L"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["kind"].toString(), "memvar");
    EXPECT_EQ(lines[i]["name"].toString().toStdString(), names[i]);
    EXPECT_EQ(lines[i]["type"].toString().toStdString(), types[i]);
  }
  EXPECT_EQ(lines[0]["value"].toString(), QString("1.44 żółw"));
  // The number keeps its exact digits and the width the file records.
  EXPECT_EQ(lines[1]["value"].toString(), "4.3215");
  EXPECT_EQ(lines[1]["width"].toInt(), 12);
  EXPECT_EQ(lines[1]["decimals"].toInt(), 4);
  EXPECT_EQ(lines[2]["value"].toString(), "2026-12-27");
  EXPECT_TRUE(lines[3]["value"].isNull());
  EXPECT_EQ(lines[4]["value"].toBool(), true);
}

// A table whose header promises more rows than the file holds, or whose
// header length runs past the file: the tool reports the damage with the
// file's path and prints no row.
struct Damage {
  const char* name;
  int offset;  // of a little-endian field of the header
  int bytes;
  uint32_t value;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DumpToolOnDamagedTable : public ::testing::TestWithParam<Damage> {};

TEST_P(DumpToolOnDamagedTable, ReportsTheDamageWithThePathAndPrintsNoRow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = dir.filePath("ZEPSUTA.DBF").toStdString();
  {
    std::unique_ptr<tb::Table> t;
    ASSERT_TRUE(tb::Table::create(path, {{"KOD", 'C', 10, 0, 0}}, {}, &t));
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->close());
  }
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(GetParam().offset));
  char le[4] = {char(GetParam().value), char(GetParam().value >> 8), char(GetParam().value >> 16),
                char(GetParam().value >> 24)};
  ASSERT_EQ(f.write(le, GetParam().bytes), GetParam().bytes);
  f.close();

  auto r = run(interop::binDir() + "/xbdump", {QString::fromStdString(path)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.indexOf("2091"), -1) << r.err.toStdString();
  EXPECT_NE(r.err.indexOf("ZEPSUTA.DBF"), -1) << r.err.toStdString();
  for (const QJsonObject& o : jsonLines(r.out)) EXPECT_NE(o["kind"].toString(), "row");
}

INSTANTIATE_TEST_SUITE_P(HeaderFields, DumpToolOnDamagedTable,
                         ::testing::Values(Damage{"CountBeyondFile", 4, 4, 1000},
                                           Damage{"HeaderLengthPastFile", 8, 2, 60000},
                                           Damage{"RecordLengthDisagrees", 10, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
