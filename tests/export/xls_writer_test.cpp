// Excel 5 workbooks as independent readers see them: xlrd and LibreOffice
// read back the values written, and the format's limits refuse or report
// instead of writing a damaged or silently shortened sheet.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/cp1250.h"
#include "platform/export/compound_file.h"
#include "platform/export/xls_writer.h"
#include "tests/export/readers.h"

namespace fs = std::filesystem;
using namespace till;
using namespace till::xls;

using namespace till::xls::test;

namespace {

std::string w(const char* utf8) { return cp1250::fromUtf8(utf8); }
Value text(const char* utf8) { return Value::text(w(utf8)); }
Value num(const char* s) { return Value::number(*Decimal::parse(s)); }
Value date(int y, int m, int d) { return Value::date(*Date::fromYmd(y, m, d)); }

// Rows given by the test.
class VectorSource final : public RowSource {
 public:
  VectorSource(std::vector<Column> cols, std::vector<std::vector<Value>> rows)
      : cols_(std::move(cols)), rows_(std::move(rows)) {}
  std::vector<Column> columns() const override { return cols_; }
  Fetch next(std::vector<Value>& row) override {
    if (at_ >= rows_.size()) return Fetch::End;
    row = rows_[at_++];
    return Fetch::Row;
  }

 private:
  std::vector<Column> cols_;
  std::vector<std::vector<Value>> rows_;
  size_t at_ = 0;
};

// `count` rows of one number column, made as they are read.
class CountingSource final : public RowSource {
 public:
  explicit CountingSource(int count) : count_(count) {}
  std::vector<Column> columns() const override { return {{"LP", ColumnType::Number}}; }
  Fetch next(std::vector<Value>& row) override {
    if (at_ >= count_) return Fetch::End;
    row[0] = Value::number(Decimal::fromInt(++at_));
    return Fetch::Row;
  }

 private:
  int count_;
  int at_ = 0;
};

// The test table: Polish texts, amounts with decimals, dates, empty values.
VectorSource sampleTable() {
  return VectorSource(
      {{"NAZWA", ColumnType::Text},
       {"KWOTA", ColumnType::Number},
       {"DATA", ColumnType::Date},
       {"ZAPLACONO", ColumnType::Logical},
       {"CZAS", ColumnType::DateTime},
       {w("UWAGI_ŁĄ"), ColumnType::Text}},
      {
          {text("Zażółć gęślą jaźń"), num("1234.56"), date(2023, 3, 14), Value::logical(true),
           Value::dateTime(*DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 13, 5, 9)), text("ŁÓDŹ ĘĄŚĆŃ")},
          {text("Kowalski Jan"), num("-0.05"), Value::date(Date()), Value::logical(false), Value(), text("")},
          {Value(), num("0"), date(1900, 3, 1), Value::logical(true), Value(), text("x")},
          {text("Ósemka"), num("987654321.01"), date(1900, 2, 28), Value(), Value(), Value()},
      });
}

class XlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
  }
  QString at(const char* name) const { return QString::fromStdString((root_ / name).string()); }
  QTemporaryDir dir_;
  fs::path root_;
};

TEST_F(XlsTest, XlrdReadsBackTheSameValuesAsBiff5InCodePage1250) {
  VectorSource source = sampleTable();
  const ExportResult r = exportWorkbook(source, at("eksport"));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(r.records, 4);
  ASSERT_TRUE(fs::exists(root_ / "eksport.xls"));

  const QJsonObject book = readWithXlrd(root_ / "eksport.xls");
  EXPECT_EQ(book["biff_version"].toInt(), 50);
  EXPECT_EQ(book["codepage"].toInt(), 1250);
  EXPECT_EQ(book["sheets"].toArray().size(), 1);
  EXPECT_EQ(book["sheets"].toArray()[0].toString(), QStringLiteral("eksport"));

  const std::vector<std::vector<std::string>> expected = {
      {"text:NAZWA", "text:KWOTA", "text:DATA", "text:ZAPLACONO", "text:CZAS", "text:UWAGI_ŁĄ"},
      {"text:Zażółć gęślą jaźń", "number:1234.56", "date:2023.03.14", "text:T", "date:2023.03.14 13:05:09",
       "text:ŁÓDŹ ĘĄŚĆŃ"},
      {"text:Kowalski Jan", "number:-0.05", "(empty)", "text:F", "(empty)", "(empty)"},
      {"(empty)", "number:0.0", "date:1900.03.01", "text:T", "(empty)", "text:x"},
      {"text:Ósemka", "number:987654321.01", "text:1900.02.28", "(empty)", "(empty)", "(empty)"},
  };
  const QJsonArray rows = book["rows"].toArray();
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(rows[r].toArray().size(), static_cast<qsizetype>(expected[r].size())) << "row " << r;
    for (size_t c = 0; c < expected[r].size(); ++c)
      EXPECT_EQ(cellText(book, static_cast<int>(r), static_cast<int>(c)), expected[r][c]) << "row " << r << " col " << c;
  }
  const QJsonObject dateCell = rows[1].toArray()[2].toObject();
  EXPECT_EQ(dateCell["f"].toString(), QStringLiteral("yyyy.mm.dd"));
}

TEST_F(XlsTest, LibreOfficeConvertsTheWorkbookToTheSameValues) {
  QString soffice;
  for (const char* p : {"/usr/bin/soffice", "/usr/bin/libreoffice", "/opt/libreoffice/program/soffice"})
    if (fs::exists(p)) soffice = QString::fromLatin1(p);
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed: the conversion check was not run";

  VectorSource source = sampleTable();
  ASSERT_TRUE(exportWorkbook(source, at("lo.xls")).ok);
  const QString profile = QStringLiteral("file://") + at("profile");
  const Ran r = run(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                              QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                              QStringLiteral("--outdir"), at("csv"), at("lo.xls")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const std::string csv = readAll(root_ / "csv" / "lo.csv");
  EXPECT_EQ(csv,
            "NAZWA,KWOTA,DATA,ZAPLACONO,CZAS,UWAGI_ŁĄ\n"
            "Zażółć gęślą jaźń,1234.56,2023.03.14,T,2023.03.14 13:05:09,ŁÓDŹ ĘĄŚĆŃ\n"
            "Kowalski Jan,-0.05,,F,,\n"
            ",0,1900.03.01,T,,x\n"
            "Ósemka,987654321.01,1900.02.28,,,\n");
}

TEST_F(XlsTest, RowsBeyondTheSheetAreRefusedWithTheirCountAndNothingIsReplaced) {
  {
    std::ofstream(root_ / "duzy.xls", std::ios::binary) << "stary";
  }
  struct Case {
    int records;
    const char* overflow;
  };
  const Case cases[] = {{kMaxRows, " 1 z 16384 "}, {kMaxRows + 99, " 100 z 16483 "}};
  for (const Case& c : cases) {
    CountingSource source(c.records);
    const ExportResult r = exportWorkbook(source, at("duzy.xls"));
    EXPECT_FALSE(r.ok) << c.records;
    EXPECT_EQ(r.records, c.records);
    EXPECT_NE(r.message.find(c.overflow), std::string::npos) << r.message;
    EXPECT_EQ(readAll(root_ / "duzy.xls"), "stary") << "a refused export leaves the old file";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

// The largest export that fits: every data row, the last one included.
TEST_F(XlsTest, FullSheetReadsBackToItsLastRow) {
  CountingSource source(kMaxRows - 1);
  ASSERT_TRUE(exportWorkbook(source, at("pelny.xls")).ok);
  const QJsonObject book = readWithXlrd(root_ / "pelny.xls");
  const QJsonArray rows = book["rows"].toArray();
  ASSERT_EQ(rows.size(), kMaxRows);
  EXPECT_EQ(cellText(book, kMaxRows - 1, 0), "number:16383.0");
}

TEST_F(XlsTest, TextLongerThanACellIsCutToTheLimitAndReported) {
  const std::string longText = std::string(250, 'a') + w("ąęółżź");  // 256 characters
  VectorSource source({{"OPIS", ColumnType::Text}, {"KOD", ColumnType::Text}},
                      {{text("krótki"), text("A")}, {Value::text(longText), Value::text(std::string(255, 'b'))}});
  const ExportResult r = exportWorkbook(source, at("teksty.xls"));
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.cut.size(), 1u);
  EXPECT_EQ(r.cut[0].row, 2);
  EXPECT_EQ(r.cut[0].column, "OPIS");
  EXPECT_EQ(r.cut[0].length, 256);
  EXPECT_NE(r.message.find("255"), std::string::npos);
  EXPECT_NE(r.message.find("wiersz 2, pole OPIS"), std::string::npos) << r.message;

  const QJsonObject book = readWithXlrd(root_ / "teksty.xls");
  EXPECT_EQ(cellText(book, 2, 0), "text:" + cp1250::toUtf8(longText.substr(0, 255)));
  EXPECT_EQ(cellText(book, 2, 1), "text:" + std::string(255, 'b'));
}

TEST_F(XlsTest, NameWithoutExtensionGetsXlsAndAFileOfTheSameNameIsReplaced) {
  struct Case {
    const char* given;
    const char* written;
  };
  const Case names[] = {
      {"C:\\EKSPORT\\raport", "C:\\EKSPORT\\raport.xls"},
      {"raport.dat", "raport.dat"},
      {"/tmp/a.b/raport", "/tmp/a.b/raport.xls"},
      {"raport.xls", "raport.xls"},
  };
  for (const Case& c : names)
    EXPECT_EQ(withXlsExtension(QString::fromUtf8(c.given)).toStdString(), c.written) << c.given;

  // A Windows-form path goes through the drive mapping; an existing file of
  // the name is replaced whole, with nothing left beside it.
  PathMap map;
  ASSERT_TRUE(map.mapDrive(u'C', QString::fromStdString(root_.string())));
  fs::create_directories(root_ / "EKSPORT");
  {
    std::ofstream(root_ / "EKSPORT" / "raport.xls", std::ios::binary) << std::string(100000, 'x');
  }
  VectorSource source = sampleTable();
  const ExportResult r = exportWorkbook(source, QStringLiteral("C:\\eksport\\RAPORT"), map);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.file.toStdString(), (root_ / "EKSPORT" / "raport.xls").string());
  const QJsonObject book = readWithXlrd(root_ / "EKSPORT" / "raport.xls");
  EXPECT_EQ(book["rows"].toArray().size(), 5);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "EKSPORT"), fs::directory_iterator()), 1);
}

TEST_F(XlsTest, LargeStreamNeedingExtraFatSectorsReadsBackWhole) {
  // 8 MB is more than the FAT sectors listed in the header can map, so the
  // container needs its DIFAT chain.
  std::string data(8 * 1024 * 1024 + 123, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  const auto file = compoundFile("Book", data);
  ASSERT_TRUE(file);
  {
    std::ofstream(root_ / "big.cf", std::ios::binary) << *file;
  }
  const QString script = QStringLiteral(TILL_SOURCE_DIR "/tests/export/read_xls.py");
  const Ran r = run(QString::fromLatin1(kPython),
                    {script, QString::fromStdString((root_ / "big.cf").string()), QStringLiteral("--stream"),
                     QStringLiteral("Book")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_EQ(o["length"].toInteger(), static_cast<qint64>(data.size()));
  EXPECT_EQ(o["sha256"].toString(),
            QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())),
                                                         QCryptographicHash::Sha256)
                                    .toHex()));
}

}  // namespace
