// Tables written by the engine read to the same values by independent
// readers (dbfread, pgdbf, XBase.pm, and our own dump tool), and tables
// written by an independent writer (the python "dbf" module) read by the
// engine.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "tests/tables_interop/support.h"

namespace tb = till::tables;
using interop::jsonLines;
using interop::rowsOf;
using interop::run;

namespace {

// One row in the canonical form the reader scripts print: texts without
// trailing blanks (UTF-8), numbers with the field's decimals, ISO dates and
// times, null for an empty date or time, "" for an empty memo.
struct Row {
  bool deleted;
  QJsonArray values;
};

struct Field {
  const char* name;
  char type;
  int width, decimals;
};

// The layout of the program's own tables, every type it uses.
const std::vector<Field> kFields = {
    {"KOD", 'C', 20, 0},  {"NAZWA", 'C', 40, 0}, {"KWOTA", 'N', 12, 2}, {"ILE", 'N', 5, 0},
    {"DATA", 'D', 8, 0},  {"CZAS", 'T', 8, 0},   {"OPIS", 'M', 4, 0},   {"OK", 'L', 1, 0},
};

QString longMemo() {
  // Well over a block of 64 bytes: several blocks, Polish letters throughout.
  QString s;
  for (int i = 0; i < 40; ++i) s += QString("%1: ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż; ").arg(i);
  return s;
}

std::vector<Row> sampleRows() {
  return {
      {false, {"KP/1/2026", "Zażółć gęślą jaźń", "1234.56", "7", "2026-12-27", "2026-12-27T15:30:05",
               longMemo(), true}},
      {false, {"KW/2/2026", "ŁÓDŹ Śródmieście", "-0.01", "0", QJsonValue(), QJsonValue(), "", false}},
      {true, {"KP/3/2026", "Usunięty wiersz", "99999999.99", "-9999", "1999-01-01", "2000-02-29T23:59:59",
              "krótki", true}},
      {false, {"  wcięty", "Dwadzieścia znaków!!", "0.50", "12345", "2026-01-31", "2026-01-31T00:00:00",
               "linia 1\r\nlinia 2\tkoniec \"cytat\" \\", false}},
      {true, {"KW/5/2026", "Ćma", "-1000000.00", "1", "2026-06-15", "2026-06-15T12:00:00", "", false}},
  };
}

std::string cp(const QString& s) { return till::cp1250::fromUtf8(s.toStdString()); }

till::Value toValue(const Field& f, const QJsonValue& v) {
  switch (f.type) {
    case 'C':
    case 'M':
      return till::Value::text(cp(v.toString()));
    case 'N':
      return till::Value::number(*till::Decimal::parse(v.toString().toStdString()));
    case 'D':
      return till::Value::date(v.isNull() ? till::Date()
                                          : *till::Date::parse(v.toString().toStdString()));
    case 'T': {
      if (v.isNull()) return till::Value::dateTime(till::DateTime());
      QString s = v.toString();
      till::Date d = *till::Date::parse(s.left(10).toStdString());
      return till::Value::dateTime(
          *till::DateTime::fromParts(d, s.mid(11, 2).toInt(), s.mid(14, 2).toInt(), s.mid(17, 2).toInt()));
    }
    case 'L':
      return till::Value::logical(v.toBool());
  }
  return {};
}

std::vector<tb::FieldSpec> specs() {
  std::vector<tb::FieldSpec> out;
  for (const Field& f : kFields) out.push_back({f.name, f.type, f.width, f.decimals, 0});
  return out;
}

// Collects every error the engine reports, so a test can show them.
class Errors {
 public:
  Errors() {
    prev_ = tb::setErrorHandler([this](const tb::ErrorInfo& e) {
      log_ += std::to_string(e.number) + " " + e.where + ": " + e.message + "\n";
      return tb::Answer::Continue;
    });
  }
  ~Errors() { tb::setErrorHandler(prev_); }
  const std::string& log() const { return log_; }

 private:
  tb::ErrorHandler prev_;
  std::string log_;
};

// Writes rows through the engine: a memo first written short and then grown
// (so it moves to new blocks), the deleted rows marked.
void writeWithEngine(const std::string& path, uint8_t mark, tb::Access access, const std::vector<Row>& rows) {
  tb::CreateOptions co;
  co.codePageMark = mark;
  co.memoBlockSize = 64;
  ASSERT_TRUE(tb::Table::create(path, specs(), co, nullptr));
  std::unique_ptr<tb::Table> t;
  tb::OpenOptions oo;
  oo.access = access;
  ASSERT_TRUE(tb::Table::open(path, oo, &t));
  for (const Row& r : rows) {
    ASSERT_TRUE(t->appendBlank());
    for (size_t i = 0; i < kFields.size(); ++i) {
      if (kFields[i].type == 'M') {
        ASSERT_TRUE(t->replace(kFields[i].name, till::Value::text("x")));
      }
      ASSERT_TRUE(t->replace(kFields[i].name, toValue(kFields[i], r.values[int(i)])))
          << kFields[i].name << " of " << r.values[0].toString().toStdString();
    }
    if (r.deleted) {
      ASSERT_TRUE(t->deleteRow());
    }
    t->unlock();
  }
  ASSERT_TRUE(t->close());
}

QString rstripped(const QJsonValue& v) {
  QString s = v.toString();
  while (s.endsWith(' ')) s.chop(1);
  return s;
}

// Compares what one reader printed with the rows written. `liveFirst`: the
// reader prints the live rows and then the deleted ones; `liveOnly`: it
// leaves the deleted rows out. C fields are compared without trailing blanks
// (the table holds them padded; some readers strip, some do not).
// `memoTrimmed`: the reader drops trailing blanks of memos.
void expectRows(const std::string& reader, const std::vector<QJsonObject>& got, const std::vector<Row>& want,
                bool liveFirst, bool liveOnly, bool memoTrimmed = false) {
  std::vector<const Row*> order;
  for (const Row& r : want)
    if (!r.deleted || (!liveFirst && !liveOnly)) order.push_back(&r);
  if (liveFirst && !liveOnly)
    for (const Row& r : want)
      if (r.deleted) order.push_back(&r);
  ASSERT_EQ(got.size(), order.size()) << reader;
  for (size_t k = 0; k < order.size(); ++k) {
    const Row& w = *order[k];
    QJsonArray g = got[k]["values"].toArray();
    if (!liveOnly) {
      EXPECT_EQ(got[k]["deleted"].toBool(), w.deleted) << reader << " row " << k;
    }
    ASSERT_EQ(g.size(), w.values.size()) << reader << " row " << k;
    for (int i = 0; i < g.size(); ++i) {
      QJsonValue a = g[i], b = w.values[i];
      if (kFields[i].type == 'C' || (kFields[i].type == 'M' && memoTrimmed)) {
        EXPECT_EQ(rstripped(a).toStdString(), rstripped(b).toStdString())
            << reader << " row " << k << " field " << kFields[i].name;
      } else {
        EXPECT_EQ(a, b) << reader << " row " << k << " field " << kFields[i].name << ": got "
                        << QJsonDocument(QJsonArray{a}).toJson(QJsonDocument::Compact).toStdString();
      }
    }
  }
}

struct WriteCase {
  const char* name;
  uint8_t mark;
  const char* encoding;  // for the readers that must be told
  tb::Access access;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class EngineTableReadByOutsideReaders : public ::testing::TestWithParam<WriteCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("KASA.DBF").toStdString();
    memo_ = dir_.filePath("KASA.FPT").toStdString();
    tb::setDeletedHidden(false);
    writeWithEngine(path_, GetParam().mark, GetParam().access, rows_);
    ASSERT_TRUE(errors_.log().empty()) << errors_.log();
  }
  QTemporaryDir dir_;
  std::string path_, memo_;
  std::vector<Row> rows_ = sampleRows();
  Errors errors_;
};

TEST_P(EngineTableReadByOutsideReaders, DbfreadReadsEveryValue) {
  auto r = run(interop::kPython, {interop::scriptsDir() + "/read_dbfread.py", QString::fromStdString(path_)});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  auto lines = jsonLines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["encoding"].toString().toStdString(), std::string("cp") + GetParam().encoding);
  // The date of last update, as the engine wrote it into the header.
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::open(path_, {tb::Access::ReadOnly, nullptr}, &t));
  const tb::DbfHeader& h = t->header();
  EXPECT_EQ(lines[0]["updated"].toString(),
            QString::asprintf("%04d-%02d-%02d", h.updYear, h.updMonth, h.updDay));
  EXPECT_TRUE(t->close());
  expectRows("dbfread", rowsOf(lines), rows_, /*liveFirst=*/true, /*liveOnly=*/false);
}

TEST_P(EngineTableReadByOutsideReaders, PgdbfReadsEveryLiveValue) {
  // pgdbf leaves deleted rows out of its output and drops the trailing
  // blanks of memos (its own choice: the files hold them); the rest is
  // compared whole.
  auto r = run(interop::kPython, {interop::scriptsDir() + "/read_pgdbf.py", QString::fromStdString(path_),
                                  QString::fromStdString(memo_), QString("cp") + GetParam().encoding});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  expectRows("pgdbf", rowsOf(jsonLines(r.out)), rows_, false, /*liveOnly=*/true, /*memoTrimmed=*/true);
}

TEST_P(EngineTableReadByOutsideReaders, XbasePerlReadsEveryValueInFileOrder) {
  auto r = run("/usr/bin/perl", {interop::scriptsDir() + "/read_xbase.pl", QString::fromStdString(path_),
                        QString("cp") + GetParam().encoding});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  expectRows("XBase.pm", rowsOf(jsonLines(r.out)), rows_, false, false);
}

TEST_P(EngineTableReadByOutsideReaders, DumpToolShowsHeaderFieldsAndEveryRow) {
  auto r = run(interop::binDir() + "/xbdump", {QString::fromStdString(path_)});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  auto lines = jsonLines(r.out);
  ASSERT_GT(lines.size(), kFields.size());
  const QJsonObject& h = lines[0];
  EXPECT_EQ(h["kind"].toString(), "table");
  EXPECT_EQ(h["records"].toInt(), int(rows_.size()));
  EXPECT_EQ(h["header_count"].toInt(), int(rows_.size()));
  EXPECT_EQ(h["code_page_mark"].toInt(), GetParam().mark);
  EXPECT_TRUE(h["memo"].toBool());
  EXPECT_FALSE(h["structural_index"].toBool());
  std::vector<QJsonObject> fields;
  for (const QJsonObject& o : lines)
    if (o["kind"] == "field" && !o["system"].toBool()) fields.push_back(o);
  ASSERT_EQ(fields.size(), kFields.size());
  for (size_t i = 0; i < kFields.size(); ++i) {
    EXPECT_EQ(fields[i]["name"].toString().toStdString(), kFields[i].name);
    EXPECT_EQ(fields[i]["type"].toString().toStdString(), std::string(1, kFields[i].type));
    if (kFields[i].type == 'C' || kFields[i].type == 'N') {
      EXPECT_EQ(fields[i]["width"].toInt(), kFields[i].width) << kFields[i].name;
      EXPECT_EQ(fields[i]["decimals"].toInt(), kFields[i].decimals) << kFields[i].name;
    }
  }
  auto rows = rowsOf(lines);
  expectRows("xbdump", rows, rows_, false, false);
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k]["recno"].toInt(), int(k + 1));
}

INSTANTIATE_TEST_SUITE_P(CodePagesAndOpenModes, EngineTableReadByOutsideReaders,
                         ::testing::Values(WriteCase{"Win1250Shared", tb::kMark1250, "1250", tb::Access::Shared},
                                           WriteCase{"Win1250Exclusive", tb::kMark1250, "1250",
                                                     tb::Access::Exclusive},
                                           WriteCase{"Cp852Shared", tb::kMark852, "852", tb::Access::Shared},
                                           WriteCase{"Cp852Exclusive", tb::kMark852, "852",
                                                     tb::Access::Exclusive}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- tables written by the python "dbf" module --------------------------

struct PyCase {
  const char* name;
  int mark;  // the mark the module is told to write
};

void PrintTo(const PyCase& c, std::ostream* os) { *os << c.name; }

class PythonDbfTableReadByEngine : public ::testing::TestWithParam<PyCase> {};

TEST_P(PythonDbfTableReadByEngine, EngineAndDumpToolReadEveryValue) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = dir.filePath("PYDBF.DBF").toStdString();
  std::vector<Row> rows = sampleRows();
  // The module drops the leading blanks of a C value when it writes one (a
  // fault of its own: the format keeps them), so none are expected back.
  for (Row& r : rows)
    for (size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i].type == 'C') r.values[int(i)] = r.values[int(i)].toString().trimmed();
  QJsonArray fields, jrows;
  for (const Field& f : kFields)
    fields.append(QJsonObject{{"name", f.name}, {"type", QString(QChar(f.type))}, {"length", f.width},
                              {"decimals", f.decimals}});
  for (const Row& r : rows) jrows.append(QJsonObject{{"deleted", r.deleted}, {"values", r.values}});
  QJsonObject desc{{"codepage", GetParam().mark}, {"fields", fields}, {"rows", jrows}};
  auto w = run(interop::kPython, {interop::scriptsDir() + "/write_pydbf.py", QString::fromStdString(path)},
               QJsonDocument(desc).toJson(QJsonDocument::Compact));
  ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();

  // Straight through the engine: exact amounts, memo bytes, delete marks.
  // (The module leaves the memo bit of the table flags clear; the memo file
  // must be found from the memo fields all the same.)
  {
    Errors errors;
    tb::setDeletedHidden(false);
    std::unique_ptr<tb::Table> t;
    tb::OpenOptions oo;
    oo.access = tb::Access::ReadOnly;
    ASSERT_TRUE(tb::Table::open(path, oo, &t)) << errors.log();
    ASSERT_EQ(t->recCount(), rows.size());
    int kwota = t->fieldIndex("kwota"), opis = t->fieldIndex("Opis"), nazwa = t->fieldIndex("NAZWA");
    ASSERT_GE(kwota, 0);
    ASSERT_GE(opis, 0);
    size_t k = 0;
    ASSERT_TRUE(t->scan({}, [&](const tb::RowView& r) {
      const Row& want = rows[k++];
      EXPECT_EQ(r.deleted(), want.deleted) << k;
      EXPECT_EQ(r.number(kwota), till::Decimal::parse(want.values[2].toString().toStdString())) << k;
      till::Value memo = r.field(opis);
      EXPECT_EQ(memo.type(), till::ValueType::Text) << k;
      if (memo.type() == till::ValueType::Text) {
        EXPECT_EQ(memo.asText(), cp(want.values[6].toString())) << k;
      }
      till::Value name = r.field(nazwa);
      EXPECT_EQ(name.asText().substr(0, cp(want.values[1].toString()).size()), cp(want.values[1].toString()));
      return true;
    }));
    EXPECT_EQ(k, rows.size());
    EXPECT_TRUE(errors.log().empty()) << errors.log();
  }

  // And every value through the dump tool.
  auto r = run(interop::binDir() + "/xbdump", {QString::fromStdString(path)});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  expectRows("xbdump of a python-dbf table", rowsOf(jsonLines(r.out)), rows, false, false);
}

// The module writes 852 under the language-driver mark 0x1F unless told
// the dialect's own mark (0x64); both must read with their Polish letters.
INSTANTIATE_TEST_SUITE_P(CodePages, PythonDbfTableReadByEngine,
                         ::testing::Values(PyCase{"Win1250", tb::kMark1250}, PyCase{"Cp852", tb::kMark852},
                                           PyCase{"Cp852DriverMark", 0x1F}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
