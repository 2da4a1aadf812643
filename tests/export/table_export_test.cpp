// Exporting an open table: its visible rows in the order in force, fields
// as columns, character fields without their filling blanks.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/base/cp1250.h"
#include "platform/export/table_export.h"
#include "tests/export/readers.h"

namespace fs = std::filesystem;
using namespace till;
using namespace till::xls;
using namespace till::xls::test;
namespace tb = till::tables;

namespace {

std::string w(const char* utf8) { return cp1250::fromUtf8(utf8); }

TEST(TableExportTest, ExportsTheVisibleRowsUnderTheFilterAsXlrdReadsThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::create((root / "KASA.DBF").string(),
                                {{"OPIS", 'C', 20, 0}, {"KWOTA", 'N', 12, 2}, {"DATA", 'D', 8, 0},
                                 {"ZAPL", 'L', 1, 0}, {"UWAGI", 'M', 4, 0}},
                                {}, &t));
  struct Row {
    const char* opis;
    const char* kwota;
    int day;  // 0: empty date
    bool zapl;
    const char* uwagi;
  };
  const Row rows[] = {
      {"Łódź", "1234.56", 14, true, "pierwsza"},
      {"pominięty", "1.00", 15, false, ""},
      {"", "-0.05", 0, false, "wiele\r\nwierszy"},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->replace("OPIS", Value::text(w(r.opis))));
    ASSERT_TRUE(t->replace("KWOTA", Value::number(*Decimal::parse(r.kwota))));
    if (r.day) {
      ASSERT_TRUE(t->replace("DATA", Value::date(*Date::fromYmd(2023, 3, r.day))));
    }
    ASSERT_TRUE(t->replace("ZAPL", Value::logical(r.zapl)));
    ASSERT_TRUE(t->replace("UWAGI", Value::text(w(r.uwagi))));
  }
  const int kwota = t->fieldIndex("KWOTA");
  t->setFilter([kwota](const tb::RowView& v) { return v.number(kwota) != Decimal::fromInt(1); });

  const ExportResult r = exportTable(*t, QString::fromStdString((root / "kasa").string()));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.records, 2);
  EXPECT_TRUE(t->eof());

  const QJsonObject book = readWithXlrd(root / "kasa.xls");
  EXPECT_EQ(book["biff_version"].toInt(), 50);
  const std::vector<std::vector<std::string>> expected = {
      {"text:OPIS", "text:KWOTA", "text:DATA", "text:ZAPL", "text:UWAGI"},
      {"text:Łódź", "number:1234.56", "date:2023.03.14", "text:T", "text:pierwsza"},
      {"(empty)", "number:-0.05", "(empty)", "text:F", "text:wiele\r\nwierszy"},
  };
  const QJsonArray got = book["rows"].toArray();
  ASSERT_EQ(got.size(), 3);
  for (size_t i = 0; i < expected.size(); ++i)
    for (size_t c = 0; c < expected[i].size(); ++c)
      EXPECT_EQ(cellText(book, int(i), int(c)), expected[i][c]) << "row " << i << " col " << c;
}

TEST(TableExportTest, EmptyWorkAreaIsRefusedAndWritesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  tb::WorkAreas areas;
  const QString file = dir.filePath(QStringLiteral("pusty.xls"));
  const ExportResult r = exportArea(areas, areas.lowestFree(), file);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.empty());
  EXPECT_FALSE(fs::exists(file.toStdString()));
}

}  // namespace
