// The stand-in sibling databases: every database built, read by an
// independent reader, opened by the engine shared and writable; rows that
// do not fit their table are refused with nothing written.

#include <QProcess>

#include "platform/tables/dbc.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/key_functions.h"
#include "siblings_fixture.h"

namespace sibtest {
namespace {

using tables::Access;
using tables::Table;

// Every table of every container below `root`, as dbfread reads it: one
// line per table, "path|records|FIELD,FIELD,...".
std::vector<std::string> readWithDbfread(const fs::path& root) {
  // Walks the tree in sorted order and prints one line per table. Iterating dbfread's table leaves
  // out rows marked deleted, so the count is of live records. With strict cp1250 decoding a byte
  // outside that code page raises, which ends Python with a non-zero exit code instead of a
  // garbled line.
  const char* script = R"(
import sys, os, dbfread
for top, dirs, files in sorted(os.walk(sys.argv[1])):
    for f in sorted(files):
        if f.lower().endswith('.dbf'):
            p = os.path.join(top, f)
            t = dbfread.DBF(p, encoding='cp1250', char_decode_errors='strict')
            n = len(list(t))
            print('%s|%d|%s' % (p, n, ','.join(t.field_names)))
)";
  QProcess py;
  // With -c the script text is the program, so the root directory after it arrives as sys.argv[1].
  py.start("/usr/bin/python3", {"-c", script, QString::fromStdString(root.string())});
  // Both output streams are read only after the process has ended. These are EXPECTs, so a failed
  // run still returns whatever lines were printed, and the caller's comparison then fails as well.
  EXPECT_TRUE(py.waitForFinished(120000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  std::vector<std::string> out;
  // Splitting leaves an empty piece after the last newline, which would otherwise count as a
  // table.
  for (const QByteArray& line : py.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) out.push_back(line.toStdString());
  return out;
}

// Joins the names with commas in the order of the specification, exactly as the Python script
// does, so the two strings compare directly and a reordered field shows up as a difference.
std::string fieldList(const TableSpec& t) {
  std::string s;
  for (const auto& f : t.fields) s += (s.empty() ? "" : ",") + f.name;
  return s;
}

// Three passes over the same set of tables: the containers' own lists, the independent reader,
// then the engine. The map of expected contents, keyed by table path, drives the last two.
TEST_F(SiblingRun, EveryDatabaseIsBuiltReadByDbfreadAndOpenedWritable) {
  Options pnxRegister;
  Options noRegister;
  noRegister.withRegister = false;
  // The year is given only for Ldx, which is built once for each of three years; the others pass
  // 0.
  struct Built {
    Db db;
    Options options;
    int year;
  };
  const std::vector<Built> all = {{Db::Whx, {}, 0},           {Db::Wkx, {}, 0},   {Db::Vhx, {}, 0},
                                  {Db::Ivx, {}, 0},           {Db::Pnx, {}, 0},   {Db::Ldx, {}, 2026},
                                  {Db::Ldx, {}, 2025},        {Db::Ldx, {}, 2024}};
  std::map<std::string, std::string> expected;  // path -> "0|fields"
  for (const Built& b : all) {
    SiblingDb db = build(b.db, b.options, b.year);
    ASSERT_TRUE(fs::is_regular_file(db.container()));
    // Nothing is added after the build, so each table is expected to hold 0 records.
    for (const TableSpec& t : tablesOf(b.db, b.options))
      expected[db.tablePath(t.name).string()] = "0|" + fieldList(t);
  }
  // The container lists each table; the registers of both homes are there.
  {
    // The block closes the containers before the outside reader starts on the same files.
    std::unique_ptr<tables::Database> dbc;
    ASSERT_TRUE(tables::Database::open((folders_.whx / "WHX.DBC").string(), Access::Shared, &dbc));
    EXPECT_EQ(dbc->tables(), (std::vector<std::string>{"faktury", "wplaty", "dostawy", "odbiorcy", "dostawcy",
                                                        "odb_cent", "kontakty"}));
    ASSERT_TRUE(tables::Database::open((folders_.pnx / "PNX.DBC").string(), Access::Shared, &dbc));
    EXPECT_TRUE(dbc->hasTable("odbiorcy"));
    EXPECT_TRUE(dbc->hasTable("prac"));
    EXPECT_EQ(dbc->findTag("kntk_kod"), "kontakty");
  }

  std::vector<std::string> lines = readWithDbfread(root_);
  std::map<std::string, std::string> seen;
  for (const std::string& l : lines) {
    // Cuts at the first bar only: "/x/a.dbf|0|KOD,NIP" gives the key "/x/a.dbf" and the value
    // "0|KOD,NIP". A root path that itself held a bar would be cut in the wrong place.
    size_t bar = l.find('|');
    seen[l.substr(0, bar)] = l.substr(bar + 1);
  }
  // Indexing the map yields an empty string for a path the reader never reported, so a missing
  // table fails here as a mismatch. Extra tables on disk are not noticed, since only expected
  // paths are visited.
  for (const auto& [path, want] : expected) EXPECT_EQ(seen[path], want) << path;

  // The engine keeps every tag of every table: shared and writable, no report.
  for (const auto& [path, want] : expected) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path, {Access::Shared}, &t)) << path;
    EXPECT_TRUE(t->writable()) << path;
    // Must be an ASSERT, because the next line dereferences the index.
    ASSERT_NE(tables::structuralIndexOf(*t), nullptr) << path;
    EXPECT_EQ(tables::structuralIndexOf(*t)->health(), tables::IndexHealth::Writable) << path;
  }
  EXPECT_TRUE(messages().empty());
}

// The tag numbers the program addresses, with the leading key parts it seeks.
TEST_F(SiblingRun, TheAddressedTagsStandUnderTheirNumbers) {
  // The number counts from 1, as the program addresses tags. The key text is only the beginning of
  // the expression, so further parts may follow it.
  struct Case {
    Db db;
    const char* table;
    int number;
    const char* keyBegins;
  } cases[] = {
      {Db::Whx, "faktury", 5, "str(nabywca,6)"},
      {Db::Whx, "dostawy", 2, "str(dostawca,6)"},
      {Db::Whx, "wplaty", 1, "str(magazyn,2)+str(num_ewid,6)+dtoc(data_dok)"},
      {Db::Whx, "wplaty", 3, "status"},
      {Db::Whx, "odbiorcy", 6, "nip_0+str(kod,6)"},
      {Db::Whx, "dostawcy", 6, "nip_0+str(kod,6)"},
      {Db::Whx, "odbiorcy", 8, "ext_id"},
      {Db::Whx, "kontakty", 1, "rodzaj+str(kod,6)"},
      {Db::Wkx, "faktury", 2, "str(nabywca,6)"},
      {Db::Wkx, "wplaty", 3, "str(num_ewid,6)+dtoc(data_dok)+godz_dok"},
      {Db::Vhx, "rejestr", 2, "str(num_ewid,6)+dtoc(data)+ttoc(time_rej)"},
      {Db::Vhx, "wplaty", 2, "status"},
      {Db::Vhx, "wplaty", 4, "str(num_ewid,6)+dtoc(data_dok)+godz_dok"},
      {Db::Vhx, "odbiorcy", 3, "nip_0"},
      {Db::Vhx, "odbiorcy", 5, "ext_id"},
      {Db::Vhx, "pojazdy", 1, "str(pozycja,6)"},
      {Db::Vhx, "pojazdy", 10, "strzero(nr_komis,10)"},
      {Db::Vhx, "prac", 6, "nip_0"},
      {Db::Vhx, "crm", 8, "str(pracownik,6)+dtoc(termin)"},
      {Db::Vhx, "crm", 9, "wizyta"},
      {Db::Ivx, "faktury", 2, "str(odbiorca,6)"},
      {Db::Ivx, "kntr_kst", 2, "str(kontrahent,6)"},
      {Db::Ivx, "kntr_kst", 8, "str(kontrahent,6)+padr(upper(alltrim(dokument))"},
      {Db::Ivx, "wplaty", 1, "strzero(magazyn,3)+str(num_ewid,6)+dtoc(data_dok)+godz_dok"},
      {Db::Ivx, "typy_kl", 1, "kod"},
      {Db::Ldx, "kategor", 1, "typ+konto"},
      {Db::Ldx, "KONTA", 1, "konto"},
      {Db::Ldx, "ADR_KNT", 1, "konto"},
  };
  // Keeps each database once built, so that the many cases on one database share a single build.
  std::map<Db, SiblingDb> dbs;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " tag " + std::to_string(c.number));
    if (!dbs.count(c.db)) dbs[c.db] = build(c.db, {}, 2026);
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(dbs[c.db].tablePath(c.table).string(), {Access::Shared}, &t));
    const std::vector<tables::TagState> tags = tables::tagList(*t);
    // Stops the test before the index below could run past the list.
    ASSERT_GE(int(tags.size()), c.number);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with" and anything else is npos.
    EXPECT_EQ(tags[size_t(c.number - 1)].key.rfind(c.keyBegins, 0), 0u) << tags[size_t(c.number - 1)].key;
  }
  // The vehicle table: seven text tags for the picker, names out of number order.
  std::unique_ptr<Table> pj;
  // Relies on the cases above having built Vhx already; the lookup itself would only make an empty
  // entry.
  ASSERT_TRUE(Table::open(dbs[Db::Vhx].tablePath("pojazdy").string(), {Access::Shared}, &pj));
  const std::vector<tables::TagState> tags = tables::tagList(*pj);
  for (int n : {4, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(tags[size_t(n - 1)].type, cdx::KeyType::Character) << n;
  std::vector<std::string> names;
  for (const auto& s : tags) names.push_back(s.name);
  // Proves that the tag list is in number order and not in name order; a list sorted by name would
  // make each lookup by number - 1 hit another tag.
  EXPECT_FALSE(std::is_sorted(names.begin(), names.end()));
}

// One good row goes in first, so both files hold real content. Every refusal is then measured
// against the bytes saved at that moment, which also catches a changed header or index key, not
// just an extra record.
TEST_F(SiblingRun, ARowThatDoesNotFitItsTableIsRefusedWithNothingWritten) {
  SiblingDb whx = build(Db::Whx);
  ASSERT_TRUE(whx.add("faktury", Row{{"NUM_EWID", N(1)}, {"DATA", D(2023, 3, 1)}}));
  const std::string dbf = testsupport::readAll(whx.tablePath("faktury"));
  const std::string cdx = testsupport::readAll(folders_.whx / "faktury.cdx");
  // In the first two cases a good row precedes the bad one: number 2 would fit, yet it must not be
  // written either, so a batch is accepted or refused as a whole.
  struct Case {
    std::vector<Row> rows;
    const char* says;
  } cases[] = {
      {{{{"NUM_EWID", N(2)}}, {{"NUMER_EWID", N(3)}}}, "faktury.NUMER_EWID: no such field"},
      {{{{"NUM_EWID", N(2)}}, {{"OPIS", C("ABCD")}}}, "faktury.OPIS: a text of 4 characters, wider than 3"},
      {{{{"NUM_EWID", N(1234567)}}}, "faktury.NUM_EWID: a number too wide"},
      {{{{"DATA", C("2023.03.01")}}}, "faktury.DATA: a value of the wrong type"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(whx.add("faktury", c.rows));
    // Compares the beginning only, so the message may go on after the quoted words.
    EXPECT_EQ(whx.error().rfind(c.says, 0), 0u) << whx.error();
    EXPECT_EQ(testsupport::readAll(whx.tablePath("faktury")), dbf);
    EXPECT_EQ(testsupport::readAll(folders_.whx / "faktury.cdx"), cdx);
  }
  // The generator gives numbers that fit for indexes below 5 and 9999999 from there on, so the
  // refusal comes in the middle of the run and the good rows before it must leave no trace.
  EXPECT_FALSE(whx.bulk("faktury", 10, [](int64_t i) { return Row{{"NUM_EWID", N(i < 5 ? i : 9999999)}}; }));
  EXPECT_NE(whx.error().find("NUM_EWID"), std::string::npos) << whx.error();
  EXPECT_EQ(testsupport::readAll(whx.tablePath("faktury")), dbf);
  EXPECT_EQ(testsupport::readAll(folders_.whx / "faktury.cdx"), cdx);
  // The table rejestr belongs to Vhx. The row is empty, so the table's name is all there is to
  // object to.
  EXPECT_FALSE(whx.add("rejestr", Row{}));
  EXPECT_EQ(whx.error(), "WHX has no table rejestr");
}

// A sibling tag over strzero is kept with the function registered; without
// it the same table opens for reading only, reported once, files untouched.
TEST_F(SiblingRun, AStrzeroTagIsKeptOnlyWhileStrzeroIsAKeyFunction) {
  SiblingDb ivx = build(Db::Ivx);
  ASSERT_TRUE(ivx.add("wplaty", Row{{"NUM_EWID", N(12)}, {"DATA_DOK", D(2026, 3, 2)}, {"GODZ_DOK", C("09:30:00")}}));
  const fs::path dbf = ivx.tablePath("wplaty"), cdx = folders_.ivx / "wplaty.cdx";
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(dbf.string(), {Access::Shared}, &t));
    ASSERT_TRUE(t->writable());
    ASSERT_TRUE(t->setOrder(1));
    // The key is put together from the tag's parts: MAGAZYN was left blank and gives "000", 12 in
    // six places gives "    12", then "2026.03.02" and "09:30". The stored time is "09:30:00", so
    // the match is on a leading part of the key.
    ASSERT_TRUE(t->seek(Value::text("000    122026.03.0209:30")));
    EXPECT_TRUE(t->found());
  }
  // Taken once the block above has closed the table, so the bytes are those left by a finished
  // session.
  const std::string dbfBytes = testsupport::readAll(dbf), cdxBytes = testsupport::readAll(cdx);
  ASSERT_TRUE(tables::unregisterKeyFunction("strzero"));
  std::vector<tables::ErrorInfo> seen;
  // Collects the reports and answers Continue, so the test runs on. The handler refers to the
  // local list and must be taken out before that list goes away.
  auto old = tables::setErrorHandler([&](const tables::ErrorInfo& e) {
    seen.push_back(e);
    return tables::Answer::Continue;
  });
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(dbf.string(), {Access::Shared}, &t));
    EXPECT_FALSE(t->writable());
    // The append is refused with the same error number as the opening, and this refusal is the
    // second report.
    EXPECT_EQ(t->appendBlank().number(), 1718);
  }
  // The handler and the key functions are put back before the remaining checks, so a failed ASSERT
  // on the count cannot leave them changed for later tests.
  tables::setErrorHandler(old);
  ASSERT_TRUE(framework::registerKeyFunctions());
  ASSERT_EQ(seen.size(), 2u);  // the opening's report, then the refused append
  EXPECT_EQ(seen[0].number, 1718);
  EXPECT_NE(seen[0].message.find("WIVX_DOK"), std::string::npos) << seen[0].message;
  EXPECT_EQ(testsupport::readAll(dbf), dbfBytes);
  EXPECT_EQ(testsupport::readAll(cdx), cdxBytes);
}

}  // namespace
}  // namespace sibtest
