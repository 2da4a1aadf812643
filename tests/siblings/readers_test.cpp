// The stand-in databases seen by independent readers: the Perl XBase
// index reader lists the sibling tags in the order their keys give; tables
// in code page 852 read back in that code page; a table built in bulk mode
// opens shared and writable like any other.

#include <QFile>
#include <QProcess>

#include "platform/tables/index_maint.h"
#include "siblings/keys.h"
#include "siblings_fixture.h"

namespace sibtest {
namespace {

using tables::Access;
using tables::Table;
using Entries = std::vector<std::pair<std::string, uint32_t>>;

// Checks the test databases with programs that don't use the table engine, a Perl index reader and
// Python's dbfread, and then through the engine. run() starts a program and collects its exit code
// and output; indexDump() turns the index listing into pairs of key and record number, which are
// compared with pairs written out by hand. Keys made by siblings::keys are compared with stored
// ones as well, because the program's seeks depend on both having the same form. The last test
// fills a table in bulk and then seeks and appends in it.
struct Output {
  int code = -1;
  std::string out, err;
};
Output run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  Output o;
  // A program that can't be started or runs longer than three minutes leaves the code at -1, so
  // the callers' check for 0 fails.
  if (!p.waitForFinished(180000)) return o;
  o.code = p.exitCode();
  o.out = p.readAllStandardOutput().toStdString();
  o.err = p.readAllStandardError().toStdString();
  return o;
}

// index_dump's "<key> <recno>" lines of one tag, keys without trailing blanks.
Entries indexDump(const fs::path& cdx, const std::string& tag) {
  Output r = run("/usr/bin/perl", {"/usr/bin/index_dump", "--type=char", QString::fromStdString(cdx.string()),
                                   QString::fromStdString(tag)});
  EXPECT_EQ(r.code, 0) << r.err;
  Entries out;
  for (const QByteArray& line : QByteArray::fromStdString(r.out).split('\n')) {
    // The output ends with a line break, which gives an empty last piece.
    if (line.isEmpty()) continue;
    // Splits at the last blank, because keys hold blanks of their own: "     72023.02.28 5" is the
    // key "     72023.02.28" and record 5.
    int sp = line.lastIndexOf(' ');
    std::string key = line.left(sp).toStdString();
    while (!key.empty() && key.back() == ' ') key.pop_back();
    out.emplace_back(key, line.mid(sp + 1).toUInt());
  }
  return out;
}

// Blanks in front are kept, since they are part of a right-aligned key.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(SiblingRun, ThePerlIndexReaderListsTheBuyerAndThePaymentTagsInKeyOrder) {
  if (!QFile::exists("/usr/bin/index_dump")) GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  SiblingDb whx = build(Db::Whx), ivx = build(Db::Ivx);
  // Record numbers follow the order of adding, 1 to 5, while buyers and dates are mixed, so a
  // correct listing has to come from the keys.
  ASSERT_TRUE(whx.add("faktury", std::vector<Row>{{{"NABYWCA", N(120)}, {"DATA", D(2023, 3, 5)}},
                                                  {{"NABYWCA", N(7)}, {"DATA", D(2023, 3, 1)}},
                                                  {{"NABYWCA", N(120)}, {"DATA", D(2023, 3, 1)}},
                                                  {{"NABYWCA", N(1500)}, {"DATA", D(2022, 12, 31)}},
                                                  {{"NABYWCA", N(7)}, {"DATA", D(2023, 2, 28)}}}));
  // A key is the buyer right-aligned to six places followed by the date. The alignment makes text
  // order agree with number order: "     7" comes before "   120" and that before "  1500".
  const Entries buyer = {{"     72023.02.28", 5}, {"     72023.03.01", 2}, {"   1202023.03.01", 3},
                         {"   1202023.03.05", 1}, {"  15002022.12.31", 4}};
  EXPECT_EQ(indexDump(folders_.whx / "faktury.cdx", "FAKT_NAB"), buyer);
  // The buyer's invoices as the payment page's filter seeks them.
  EXPECT_EQ(trimmed(siblings::keys::counterparty(120)), "   120");

  auto pay = [](int64_t ewid, int day, const char* time) {
    return Row{{"MAGAZYN", N(0)}, {"NUM_EWID", N(ewid)}, {"DATA_DOK", D(2026, 3, day)}, {"GODZ_DOK", C(time)}};
  };
  ASSERT_TRUE(ivx.add("wplaty", std::vector<Row>{pay(12, 2, "09:30:00"), pay(3, 2, "10:00:00"),
                                                 pay(12, 1, "18:00:00"), pay(12, 2, "08:00:00")}));
  // These keys hold 000 for MAGAZYN 0, NUM_EWID in six places, the date and the time, so payments
  // of one NUM_EWID stand in order of time.
  const Entries payments = {{"000     32026.03.0210:00:00", 2},
                            {"000    122026.03.0118:00:00", 3},
                            {"000    122026.03.0208:00:00", 4},
                            {"000    122026.03.0209:30:00", 1}};
  EXPECT_EQ(indexDump(folders_.ivx / "wplaty.cdx", "WIVX_DOK"), payments);
  // The key built by the program for the payment of 1 March must equal the stored one character
  // for character, or a seek would miss it.
  EXPECT_EQ(siblings::keys::wplIvx(12, testsupport::day(2026, 3, 1), "18:00:00"), payments[1].first);
}

TEST_F(SiblingRun, ADatabaseInCodePage852ReadsBackInThatCodePage) {
  Options latin2;
  latin2.codePage = 'L';
  SiblingDb whx = build(Db::Whx, latin2);
  ASSERT_TRUE(whx.add("odbiorcy", Row{{"KOD", N(5)}, {"NAZWA", C("ŁÓDŹ-ŻUK")}, {"NAZWA_1", C("Spółdzielnia Żółw")}}));
  // The script writes UTF-8 bytes directly, so the result doesn't depend on the output encoding
  // Python picks for the machine.
  const char* script = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding='cp852', char_decode_errors='strict'):
    sys.stdout.buffer.write((r['NAZWA'] + '|' + r['NAZWA_1']).encode('utf-8'))
)";
  Output r = run("/usr/bin/python3", {"-c", script, QString::fromStdString(whx.tablePath("odbiorcy").string())});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ŁÓDŹ-ŻUK|Spółdzielnia Żółw");
  // The engine gives the program its Windows-1250 text and keeps the tags.
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(whx.tablePath("odbiorcy").string(), {Access::Shared}, &t));
  EXPECT_TRUE(t->writable());
  ASSERT_TRUE(t->setOrder(2));
  // Typed in small letters, łódź still finds ŁÓDŹ-ŻUK: typedText() brings it to the form of the
  // key, and the beginning of a key is enough for the seek.
  ASSERT_TRUE(t->seek(Value::text(siblings::keys::typedText(testsupport::pl("łódź")))));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(trimmed(t->value("NAZWA_1").asText()), testsupport::pl("Spółdzielnia Żółw"));
}

// The one large fixture of the suite: a hundred thousand invoices in bulk.
TEST_F(SiblingRun, ATableBuiltInBulkOpensSharedAndWritableWithEveryTag) {
  constexpr int64_t kRows = 100000;
  SiblingDb whx = build(Db::Whx);
  // The index i starts at 0. Days stay within 1 to 28, so each date exists in whatever month it
  // falls. 7919 has no factor in common with 100000, so each buyer number from 0 to 99999 occurs
  // exactly once.
  ASSERT_TRUE(whx.bulk("faktury", kRows, [](int64_t i) {
    return Row{{"NUM_EWID", N(i + 1)}, {"MAGAZYN", N(1 + i % 3)}, {"DATA", D(2020 + int(i % 5), 1 + int(i % 12), 1 + int(i % 28))},
               {"NABYWCA", N(i * 7919 % 100000)}, {"WARTOSC", M("100.00")}};
  })) << whx.error();
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(whx.tablePath("faktury").string(), {Access::Shared}, &t));
  EXPECT_EQ(t->recCount(), uint32_t(kRows));
  ASSERT_TRUE(t->writable());
  EXPECT_EQ(tables::tagList(*t).size(), tablesOf(Db::Whx).front().tags.size());
  ASSERT_TRUE(t->setOrder(siblings::tag::kFaktWhxBuyer));
  ASSERT_TRUE(t->seek(Value::text(siblings::keys::counterparty(7919))));
  EXPECT_TRUE(t->found());
  // Buyer 7919 comes from i = 1, which is the second record.
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->appendBlank());
  ASSERT_TRUE(t->replace("NABYWCA", N(3)));
  t->unlock();
  // Buyer 3 already has one bulk invoice. The new row has no date, so its key sorts before the
  // dated one and the seek lands on it.
  ASSERT_TRUE(t->seek(Value::text(siblings::keys::counterparty(3))));
  EXPECT_EQ(t->recno(), uint32_t(kRows + 1));
  ASSERT_TRUE(t->close());
  // The container still names every tag of the table.
  std::unique_ptr<tables::Database> dbc;
  ASSERT_TRUE(tables::Database::open(whx.container().string(), Access::Shared, &dbc));
  const std::vector<TableSpec> specs = tablesOf(Db::Whx);
  for (const TagSpec& tag : specs.front().tags) EXPECT_EQ(dbc->findTag(tag.name), "faktury") << tag.name;
}

}  // namespace
}  // namespace sibtest
