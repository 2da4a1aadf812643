#pragma once
// A run of the cash module's own tables for the journal's tests: the
// siblings' run (sandbox, data folder, drive C:, clock, handler, strict
// scripted Ui) with the program's database made and its tables open in
// their areas, a logged user, and every printout sent to a PDF file of its
// own that the test can read back with pdftotext.

#include <QProcess>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cashdesk/printouts.h"
#include "framework/errors/program_scope.h"
#include "framework/settings/families.h"
#include "framework/settings/loading.h"
#include "framework/text/amounts.h"
#include "platform/base/cp1250.h"
#include "platform/report/report.h"
#include "platform/tables/table.h"
#include "tests/siblings/siblings_fixture.h"

namespace journaltest {

using namespace sibtest;
using namespace till;
using namespace till::fixtures;
namespace g = till::globals;
using testsupport::dec;

inline const Date kToday = testsupport::day(2026, 3, 14);

// One field of every row of a table as the file holds it, read by a
// fresh open, deleted rows left out unless asked for.
struct StoredRow {
  std::map<std::string, Value> f;
  bool deleted = false;
  std::string text(const std::string& name) const {
    auto i = f.find(name);
    return i == f.end() || i->second.type() != ValueType::Text ? "" : i->second.asText();
  }
  std::string number(const std::string& name) const {
    auto i = f.find(name);
    return i == f.end() || i->second.type() != ValueType::Number ? "?" : i->second.asNumber().toString();
  }
  Date date(const std::string& name) const {
    auto i = f.find(name);
    return i == f.end() || i->second.type() != ValueType::Date ? Date() : i->second.asDate();
  }
};

inline std::vector<StoredRow> storedRows(const fs::path& dbf, bool withDeleted = false) {
  std::vector<StoredRow> out;
  std::unique_ptr<tables::Table> t;
  tables::OpenOptions opt;
  opt.access = tables::Access::ReadOnly;
  if (!tables::Table::open(dbf.string(), opt, &t).isOk()) return out;
  static_cast<void>(t->scanRaw([&](const tables::RowView& r) {
    if (r.deleted() && !withDeleted) return true;
    StoredRow row;
    row.deleted = r.deleted();
    for (int i = 0; i < t->fieldCount(); ++i) row.f[t->field(i).name] = r.field(i);
    out.push_back(std::move(row));
    return true;
  }));
  static_cast<void>(t->close());
  return out;
}

inline std::string runText(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) return "";
  return p.readAllStandardOutput().toStdString();
}

// Rows of a table as the independent reader (python3-dbfread) sees them:
// the fields named, joined by "|", amounts with two decimals, dates as
// yyyy-mm-dd, blanks as "".
inline std::vector<std::string> readBack(const fs::path& dbf, const char* fields) {
  const std::string out = runText(
      "/usr/bin/python3",
      {"-c",
       "import sys,dbfread\n"
       "def f(v):\n"
       "  if v is None: return ''\n"
       "  if isinstance(v,float): return '%.2f' % v\n"
       "  return str(v).strip()\n"
       "for r in dbfread.DBF(sys.argv[1],encoding='cp1250'):\n"
       "  print('|'.join(f(r[n]) for n in sys.argv[2].split(',')))\n",
       QString::fromStdString(dbf.string()), fields});
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < out.size()) {
    const size_t nl = out.find('\n', at);
    rows.push_back(out.substr(at, nl - at));
    at = nl == std::string::npos ? out.size() : nl + 1;
  }
  return rows;
}

// Another workstation (the row locker tool, in a process of its own) holds
// row `recno` of `table` until `other` ends.
inline void holdRowElsewhere(QProcess& other, const fs::path& table, int recno) {
  other.start(QString::fromUtf8(TILL_BIN_DIR "/rowlocker"),
              {QString::fromStdString(table.string()), QString::number(recno)});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(other.waitForReadyRead(60000));
  ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
}

// (date, amount) of every live morning balance of a desk, in date order.
using Mornings = std::multimap<std::string, std::string>;

class JournalRun : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    if (HasFatalFailure()) return;
    testsupport::ensureApp("test_cashdesk");
    static const bool registered = amounts::registerExprFunctions(framework::programScope());
    (void)registered;
    ASSERT_TRUE(createOwnDatabase(data_));
    for (const char* f : {"ZORU", "STD", "LOGO"}) settings::declareFamily(*settings::family(f), {kToday, ""});
    g::setText("has_user", "ADAM");
    g::setText("line_adr1", testsupport::pl("Auto Serwis Sp. z o.o."));
    g::setText("line_adr2", "ul. Polna 1");
    g::setText("line_adr3", "00-001 Miasto");
    cashdesk::setPrintoutTarget([this](const cashdesk::Printout& p) {
      printed_.push_back(p);
      return print::Target::pdf(root_ / ("print" + std::to_string(printed_.size()) + ".pdf"));
    });
  }
  void TearDown() override {
    cashdesk::setPrintoutTarget({});
    SiblingRun::TearDown();
  }

  void rows(std::string_view table, const std::vector<Row>& r) {
    std::string err;
    ASSERT_TRUE(addRowsTo(tableIn(data_, table), r, &err)) << err;
  }
  fs::path table(std::string_view name) const { return tableIn(data_, name); }
  // A table of the program's database made again without its index, as
  // another program may keep it: the same fields and rows, no CDX.
  void dropIndexOf(std::string_view name) {
    std::vector<tables::FieldSpec> fields;
    {
      std::unique_ptr<tables::Table> t;
      ASSERT_TRUE(tables::Table::open(table(name).string(), {}, &t).isOk());
      fields = t->structure();
      ASSERT_TRUE(t->close().isOk());
    }
    tables::CreateOptions opt;
    opt.backlink = std::string(schema::kDatabase) + ".DBC";
    ASSERT_TRUE(tables::Table::create(table(name).string(), fields, opt, nullptr).isOk());
    for (const char* ext : {".CDX", ".cdx"}) fs::remove(fs::path(table(name)).replace_extension(ext));
  }
  // The cash module's tables of another data folder (a workstation's
  // shared one) in their areas, opened shared.
  static void openCashModuleOf(const fs::path& data) {
    for (const schema::AliasDef& a : schema::cashModuleAliases()) {
      tables::workAreas().select(a.area);
      ASSERT_TRUE(framework::open_dbc((data / std::string(schema::kDatabase)).string(),
                                      tableIn(data, a.table).replace_extension().string(), "S", a.alias));
    }
  }
  // Every table closed and a new data folder `dane<n>` made current with
  // the program's database, for one case of a table of cases.
  void freshDataFolder(int n) {
    tables::workAreas().closeAll();
    framework::closeDatabases();
    data_ = root_ / ("dane" + std::to_string(n));
    ASSERT_TRUE(box_->enter(data_));
    ASSERT_TRUE(createOwnDatabase(data_));
  }
  std::vector<StoredRow> journal(bool withDeleted = false) const { return storedRows(table("OPER_KAS"), withDeleted); }
  Mornings mornings(int desk) const {
    Mornings out;
    for (const StoredRow& r : storedRows(table("STAN_KAS")))
      if (r.number("KASA") == std::to_string(desk)) out.emplace(r.date("DATA").toText(), r.number("KWOTA"));
    return out;
  }

  // The text of printout n (1-based) as pdftotext reads it, in UTF-8.
  std::string pdfText(size_t n) const {
    return runText("pdftotext", {"-layout", QString::fromStdString((root_ / ("print" + std::to_string(n) + ".pdf")).string()),
                                 "-"});
  }

  std::vector<cashdesk::Printout> printed_;
};

}  // namespace journaltest
