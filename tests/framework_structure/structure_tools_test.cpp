// The structure tools over real data folders: the database created from
// nothing, tables converted and packed, tags dropped and built anew, and
// what is left alone when the identification fails, a file is in use or a
// value does not fit. Tables and tags are read back by independent readers
// (python3 dbfread, perl XBase::Index) where they were written.

#include <stdio.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <sstream>

#include "framework/database/tag_build.h"
#include "framework/users/users.h"
#include "platform/tables/cdx_file.h"
#include "platform/tables/cdx_index.h"
#include "platform/tables/dbc.h"
#include "platform/memvars/memstore.h"
#include "tests/framework_structure/struct_fixture.h"

using namespace sttest;
using framework::ToolOutcome;

namespace {

// Gives back what the command wrote to standard output; callers add 2>&1 to see errors as well.
// The status is the one pclose returns, so 0 means a normal exit with code 0.
std::string runCommand(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  // When the command cannot be started, the text is empty and *status keeps its earlier value.
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  if (status) *status = st;
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A line feed at the end of the text adds no empty last line.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// index_dump's entries of one tag: "<key> <recno>" per line, key trimmed.
std::vector<std::pair<std::string, int>> indexDump(const fs::path& cdx, const std::string& tag) {
  std::vector<std::pair<std::string, int>> out;
  int st = 0;
  std::string name = tag;
  // Tags are stored under upper-case names, while the tests pass them in lower case.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::string text =
      runCommand("/usr/bin/perl /usr/bin/index_dump --type=char '" + cdx.string() + "' " + name + " 2>&1", &st);
  EXPECT_EQ(st, 0) << text;
  for (const std::string& l : lines(text)) {
    // Splits at the last blank because keys contain blanks themselves: "FAK2023.02.28    17 2 3"
    // gives the key "FAK2023.02.28    17 2" and record 3.
    const size_t sp = l.find_last_of(' ');
    // Anything but digits after the blank is taken as a message of the tool; it fails the test and
    // is left out of the result.
    if (sp == std::string::npos || l.find_first_not_of("0123456789", sp + 1) != std::string::npos) {
      ADD_FAILURE() << "index_dump: " << l;
      continue;
    }
    out.emplace_back(l.substr(0, sp), std::stoi(l.substr(sp + 1)));
  }
  return out;
}

std::string upperAscii(std::string_view v) {
  std::string s(v);
  // The cast is needed because toupper is undefined for negative values, which a plain char can
  // hold for letters outside ASCII.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lowered(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Journal rows of two documents and a row marked deleted.
std::vector<Row> journalRows() {
  // Rows 1 and 3 share document 17 but not the date, and row 3 is the earlier, so index order
  // differs from record order. Row 2 has no amount, and row 4 is deleted and lacks the document
  // fields.
  return {
      {{{"KASA", N(1)}, {"DATA", D(2023, 3, 1)}, {"SYSTEM", T("FAK")}, {"Z_DNIA", D(2023, 2, 28)},
        {"NUM_EWID", N(17)}, {"MAGAZYN", N(2)}, {"KWOTA", Value::number(dec("100.10"))}}},
      {{{"KASA", N(2)}, {"DATA", D(2023, 3, 2)}, {"SYSTEM", T("FAK")}, {"Z_DNIA", D(2023, 2, 28)},
        {"NUM_EWID", N(18)}, {"MAGAZYN", N(2)}}},
      {{{"KASA", N(1)}, {"DATA", D(2023, 2, 27)}, {"SYSTEM", T("FAK")}, {"Z_DNIA", D(2023, 2, 28)},
        {"NUM_EWID", N(17)}, {"MAGAZYN", N(2)}, {"KWOTA", Value::number(dec("-0.01"))}}},
      {{{"KASA", N(3)}, {"DATA", D(2023, 1, 5)}, {"SYSTEM", T("SRV")}}, true},
  };
}

}  // namespace

TEST_F(Tools, StructureToolOnAnEmptyFolderCreatesTheWholeDatabase) {
  // Stand-alone index files of an older version go first.
  writeAll(data_ / "OLD.IDX", "x");
  // The second name is in lower case, to show that the old index files are found in either
  // spelling.
  writeAll(data_ / "kasa.idx", "x");
  EXPECT_EQ(run(2), ToolOutcome::Ended);
  EXPECT_FALSE(fs::exists(data_ / "OLD.IDX"));
  EXPECT_FALSE(fs::exists(data_ / "kasa.idx"));
  expectFinished();
  for (const char* f : {"ZORU.DBC", "ZORU.DCT", "ZORU.DCX"}) EXPECT_TRUE(fs::exists(data_ / f)) << f;
  // Neither the work files nor the error marker may remain after a run that went through.
  for (const char* f : {"TMP_S.DBF", "AKUKU.DBF", "ERROR_I.MEM"}) EXPECT_FALSE(fs::exists(data_ / f)) << f;

  auto version = readMem(data_ / "VERSION.MEM");
  EXPECT_EQ(version["VER_NR"].value.asText(), "v.1.44p");
  EXPECT_EQ(version["VER_DAT"].value.asText(), "2023.03.14");
  // Only what the start-up's loader of the file takes, so that it never
  // reports a value it passed over.
  EXPECT_EQ(version.size(), 2u);

  // Every table with its layout, as another program's reader sees it.
  const fs::path script = root_ / "fields.py";
  // Prints one line per table: its name, the number of records, and the fields as
  // name:type:length:decimals.
  writeAll(script,
           "import sys, dbfread\n"
           "for name in sys.argv[2:]:\n"
           "    t = dbfread.DBF(sys.argv[1] + '/' + name + '.DBF', load=True)\n"
           "    print(name + ';' + str(len(t.records)) + ';' + ','.join('%s:%s:%d:%d' % (f.name, f.type, f.length, "
           "f.decimal_count) for f in t.fields))\n");
  std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + data_.string() + "'";
  for (const schema::TableDef& t : schema::tables()) cmd += " " + std::string(t.name);
  int status = 0;
  const std::vector<std::string> got = lines(runCommand(cmd + " 2>&1", &status));
  // Checked before the contents; on a failure the last line of output, where Python puts its
  // error, is shown.
  ASSERT_EQ(status, 0) << (got.empty() ? "" : got.back());
  ASSERT_EQ(got.size(), schema::tables().size());
  for (size_t i = 0; i < got.size(); ++i) {
    const schema::TableDef& t = schema::tables()[i];
    // The 0 is the record count of a newly created table.
    std::string want = std::string(t.name) + ";0;";
    for (size_t k = 0; k < t.fields.size(); ++k) {
      const schema::FieldDef& f = t.fields[k];
      // Dates and date-times take 8 bytes and a memo reference takes 4, whatever width the
      // definition gives; other types use the defined width.
      const int width = f.type == 'D' || f.type == 'T' ? 8 : f.type == 'M' ? 4 : f.width;
      want += (k ? "," : "") + std::string(f.name) + ":" + f.type + ":" + std::to_string(width) + ":" +
              std::to_string(f.decimals);
    }
    EXPECT_EQ(got[i], want);
  }

  // Every tag in its table's structural index, numbered as listed, and in
  // the container; the index reader opens each one.
  std::unique_ptr<tables::Database> db;
  // Opened only after the tool has ended, as it needs the container for itself.
  ASSERT_TRUE(tables::Database::open(path("ZORU.DBC"), tables::Access::Shared, &db));
  EXPECT_EQ(db->tables().size(), schema::tables().size());
  int tags = 0;
  for (const schema::TableDef& t : schema::tables()) {
    const std::vector<schema::TagDef> want = schema::tagsOf(t.name);
    const auto stored = framework::structuralTags(path(std::string(t.name) + ".DBF"));
    // Stops on a differing count, since the loop below indexes both lists together.
    ASSERT_EQ(stored.size(), want.size()) << t.name;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(lowered(stored[k].name), want[k].name) << t.name;
      EXPECT_EQ(stored[k].key, want[k].key) << t.name;
      // Asks the container which table owns the tag; the names are lowered because the two sides
      // may differ in case.
      EXPECT_EQ(lowered(db->findTag(std::string(want[k].name))), lowered(std::string(t.name)));
      ++tags;
    }
  }
  // A fixed total, so the loops above cannot pass merely because the definition lists fewer tags.
  EXPECT_EQ(tags, 40);

  // The index reader finds the same tags in every index file, each empty.
  const fs::path perl = root_ / "tags.pl";
  // For each index file it prints the sorted tag names and the number of keys fetched through all
  // of them, so the journal gives "OPER_KAS OPER_KS2 OPER_KS3;0".
  writeAll(perl,
           "use XBase::Index;\n"
           "for my $f (@ARGV) {\n"
           "  my $ix = new XBase::Index $f, 'type' => 'C' or die XBase::Index->errstr;\n"
           "  my @tags = sort $ix->tags; my $keys = 0;\n"
           "  for my $t (@tags) {\n"
           "    my $one = new XBase::Index $f, 'tag' => $t, 'type' => 'C' or die XBase::Index->errstr;\n"
           "    $one->prepare_select; while (my @d = $one->fetch) { $keys++ } }\n"
           "  print \"@tags;$keys\\n\"; }\n");
  cmd = "/usr/bin/perl '" + perl.string() + "'";
  std::vector<std::string> wantTags;
  for (const schema::TableDef& t : schema::tables()) {
    std::vector<std::string> names;
    for (const schema::TagDef& g : schema::tagsOf(t.name)) names.push_back(upperAscii(g.name));
    // A table without tags adds neither an expected line nor a file argument, which keeps the two
    // lists in step.
    if (names.empty()) continue;
    // Matches the sort in the Perl script; the stored order was already checked above.
    std::sort(names.begin(), names.end());
    std::string line;
    for (const std::string& n : names) line += (line.empty() ? "" : " ") + n;
    wantTags.push_back(line + ";0");
    cmd += " '" + path(std::string(t.name) + ".CDX") + "'";
  }
  EXPECT_EQ(lines(runCommand(cmd + " 2>&1", &status)), wantTags);
  EXPECT_EQ(status, 0);
}

TEST_F(Tools, AWrongOrCancelledIdentifierChangesNothingAndShowsNothing) {
  // Each tool is tried with a wrong phrase and with a cancelled prompt, six runs in all, and the
  // folder must still be empty after them.
  for (int tool : {1, 2, 3})
    for (std::optional<std::string> id : {std::optional<std::string>("zz99"), std::optional<std::string>()}) {
      EXPECT_EQ(run(tool, id), ToolOutcome::NotIdentified) << tool;
    }
  EXPECT_TRUE(dataFiles().empty());
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(calls(ui::ScriptedUi::Kind::WaitShown).empty());
}

TEST_F(Tools, KeptTablesKeepTheirRowsAndGetKeysOtherReadersFind) {
  // The table already has the defined layout but no index and no container, so the tool has only
  // to add those around it.
  makeTable("OPER_KAS", layout("OPER_KAS"), journalRows());
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  EXPECT_FALSE(waitShown("OPER_KAS Konwersja danych"));
  // No backup: the table was not replaced.
  EXPECT_FALSE(fs::exists(data_ / "OPER_KAS_0001.DBF"));

  const fs::path script = root_ / "rows.py";
  writeAll(script,
           "import sys, dbfread\n"
           "for r in dbfread.DBF(sys.argv[1]):\n"
           "    print('%d|%s|%s|%s' % (r['KASA'], r['DATA'].isoformat(), r['SYSTEM'], r['KWOTA']))\n");
  int status = 0;
  // The reader passes over deleted rows by default, so three of the four appear. The amount never
  // written in row 2 reads as None, not as zero.
  EXPECT_EQ(lines(runCommand("/usr/bin/python3 '" + script.string() + "' '" + path("OPER_KAS.DBF") + "'", &status)),
            (std::vector<std::string>{"1|2023-03-01|FAK|100.1", "2|2023-03-02|FAK|None", "1|2023-02-27|FAK|-0.01"}));
  EXPECT_EQ(status, 0);

  // The deleted row has its key too: tags cover every row.
  const fs::path cdx = data_ / "OPER_KAS.CDX";
  // The key is the desk number in two places followed by the date, so desk 1 on 27 February gives
  // " 12023.02.27" and record 3 comes before record 1.
  EXPECT_EQ(indexDump(cdx, "oper_kas"),
            (std::vector<std::pair<std::string, int>>{
                {" 12023.02.27", 3}, {" 12023.03.01", 1}, {" 22023.03.02", 2}, {" 32023.01.05", 4}}));
  // Equal keys follow each other by record number, here 1 and 3. The deleted row's empty date
  // appears as blanks and points, its missing number and warehouse as zeros.
  EXPECT_EQ(indexDump(cdx, "oper_ks2"),
            (std::vector<std::pair<std::string, int>>{{"FAK2023.02.28    17 2", 1},
                                                      {"FAK2023.02.28    17 2", 3},
                                                      {"FAK2023.02.28    18 2", 2},
                                                      {"SRV    .  .       0 0", 4}}));
}

TEST_F(Tools, ChangedLayoutsAreConvertedByFieldNameWithTheOldFilesBackedUp) {
  // An existing database whose user table still names the desk field ZORU
  // and whose desk balance lacks its amount.
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // The index files describe the tables about to be replaced, and makeTable writes a table without
  // an index.
  fs::remove(data_ / "KODY.CDX");
  fs::remove(data_ / "STAN_KAS.CDX");
  makeTable("KODY", renamed(layout("KODY"), "KASA", "ZORU"),
            {{{{"KOD", T("AB")}, {"IMIE", T("Jan")}, {"NAZWISKO", Value::text(cp("Żółć"))}, {"ZORU", N(3)}}},
             {{{"KOD", T("XX")}, {"ZORU", N(9)}}, true},
             {{{"KOD", T("CD")}, {"IMIE", T("Ewa")}, {"ZORU", N(12)}, {"NR_PRAC", N(123456)}}}});
  makeTable("STAN_KAS", without(layout("STAN_KAS"), "KWOTA"),
            {{{{"KASA", N(1)}, {"DATA", D(2023, 3, 13)}}}, {{{"KASA", N(2)}, {"DATA", D(2023, 3, 14)}}}});
  // Kept so that the backups can be compared byte for byte with the files as they were before the
  // conversion.
  const std::string kodyBefore = readAll(data_ / "KODY.DBF");
  const std::string stanBefore = readAll(data_ / "STAN_KAS.DBF");

  ASSERT_EQ(run(2), ToolOutcome::Ended);
  expectFinished();
  EXPECT_TRUE(waitShown("KODY Konwersja danych"));
  EXPECT_TRUE(waitShown("STAN_KAS Konwersja danych"));
  // The copy holds no password in clear, so it stays.
  EXPECT_EQ(readAll(data_ / "KODY_0001.DBF"), kodyBefore);
  EXPECT_EQ(readAll(data_ / "STAN_KAS_0001.DBF"), stanBefore);
  EXPECT_FALSE(fs::exists(data_ / "AKUKU.DBF"));

  std::vector<FieldSpec> fields;
  std::vector<ReadRow> kody = readRows("KODY", &fields);
  std::vector<FieldSpec> want = layout("KODY");
  ASSERT_EQ(fields.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(fields[i].name, want[i].name);
  // Three rows were written; the deleted one does not survive the conversion.
  ASSERT_EQ(kody.size(), 2u);
  EXPECT_FALSE(kody[0].deleted || kody[1].deleted);
  EXPECT_EQ(kody[0].text("KOD"), "AB");
  EXPECT_EQ(kody[0].text("IMIE"), "Jan");
  EXPECT_EQ(kody[0].text("NAZWISKO"), cp("Żółć"));
  // The value stood in the field ZORU of the old layout and must arrive under the new name.
  EXPECT_EQ(kody[0].num("KASA"), 3);
  EXPECT_EQ(kody[1].text("KOD"), "CD");
  EXPECT_EQ(kody[1].num("KASA"), 12);
  EXPECT_EQ(kody[1].num("NR_PRAC"), 123456);

  std::vector<ReadRow> stan = readRows("STAN_KAS", &fields);
  // The layout was written without its last field, which the conversion adds; in the existing rows
  // it reads as zero.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[2].name, "KWOTA");
  ASSERT_EQ(stan.size(), 2u);
  EXPECT_EQ(stan[1].num("KASA"), 2);
  EXPECT_EQ(stan[1].v["DATA"].asDate(), day(2023, 3, 14));
  EXPECT_TRUE(stan[1].v["KWOTA"].asNumber().isZero());

  // The converted tables carry their tags again.
  EXPECT_EQ(framework::structuralTags(path("KODY.DBF")).size(), 1u);
  // These are the new record numbers: "CD" was the third record before the deleted row was
  // dropped.
  EXPECT_EQ(indexDump(data_ / "KODY.CDX", "kody"),
            (std::vector<std::pair<std::string, int>>{{"AB", 1}, {"CD", 2}}));
}

TEST_F(Tools, ConvertingTheUsersTableLeavesNoPasswordInClearInAnyFileAndEveryLogInStillWorks) {
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  fs::remove(data_ / "KODY.CDX");
  // An older layout with passwords in clear, one of them on a deleted row,
  // and a copy from an earlier conversion that holds them too.
  makeTable("KODY", renamed(layout("KODY"), "KASA", "ZORU"),
            {{{{"KOD", T("AB")}, {"PASWORD", T("tajne-ab1")}}},
             {{{"KOD", T("XX")}, {"PASWORD", T("skasowane9")}}, true},
             {{{"KOD", T("CD")}, {"PASWORD", T("Haslo-CD2")}}}});
  // Copied from the table just written, so it holds the same clear passwords, the deleted row's
  // included.
  fs::copy_file(data_ / "KODY.DBF", data_ / "KODY_0001.DBF");
  // Three older copies of another table: the two newest stay.
  for (const char* n : {"STAN_KAS_0001.DBF", "STAN_KAS_0002.DBF", "STAN_KAS_0003.DBF"})
    fs::copy_file(data_ / "STAN_KAS.DBF", data_ / n);
  // One field is missing here, which makes the tool convert this table as well and add a copy of
  // its own.
  makeTable("STAN_KAS", without(layout("STAN_KAS"), "KWOTA"), {{{{"KASA", N(1)}, {"DATA", D(2023, 3, 13)}}}});

  ASSERT_EQ(run(2), ToolOutcome::Ended);
  expectFinished();
  // Walks the whole folder, so that indexes, memo files and numbered copies are searched along
  // with the table.
  for (const auto& e : fs::recursive_directory_iterator(data_)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = readAll(e.path());
    // The contents and the searched words are both in upper case, so a password stored in another
    // case would be found as well.
    for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* plain : {"TAJNE-AB1", "SKASOWANE9", "HASLO-CD2"})
      EXPECT_EQ(bytes.find(plain), std::string::npos) << plain << " in " << e.path();
  }
  std::vector<FieldSpec> fields;
  std::vector<ReadRow> kody = readRows("KODY", &fields);
  ASSERT_EQ(kody.size(), 2u);
  // The converted value must still accept the password as typed, also in another case and with
  // blanks around it.
  EXPECT_TRUE(framework::decr_pas("tajne-ab1", kody[0].text("PASWORD")));
  EXPECT_TRUE(framework::decr_pas(" HASLO-cd2 ", kody[1].text("PASWORD")));
  // The other user's password is refused, so the two checks above do not pass merely because
  // anything would.
  EXPECT_FALSE(framework::decr_pas("tajne-ab1", kody[1].text("PASWORD")));
  // Number 1 is the earlier copy and number 2 would be this conversion's own; neither may stay for
  // the users' table.
  EXPECT_FALSE(fs::exists(data_ / "KODY_0001.DBF"));
  EXPECT_FALSE(fs::exists(data_ / "KODY_0002.DBF"));
  // The conversion's own copy is the fourth; with it the two newest stay,
  // readable by their owner only.
  EXPECT_FALSE(fs::exists(data_ / "STAN_KAS_0001.DBF"));
  // With copies 1 to 3 present the new one becomes 4. Keeping two then removes 1 and 2.
  EXPECT_FALSE(fs::exists(data_ / "STAN_KAS_0002.DBF"));
  for (const char* n : {"STAN_KAS_0003.DBF", "STAN_KAS_0004.DBF"}) {
    ASSERT_TRUE(fs::exists(data_ / n)) << n;
  }
  struct stat st{};
  ASSERT_EQ(::stat((data_ / "STAN_KAS_0004.DBF").c_str(), &st), 0);
  // The mask leaves only the permission bits: read and write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Tools, AValueThatDoesNotFitItsChangedFieldStopsTheConversion) {
  // A wider first name than the definition's twelve characters.
  makeTable("KODY", widened(layout("KODY"), "IMIE", 20),
            {{{{"KOD", T("AB")}, {"IMIE", T("Bartholomew-Jan")}}}, {{{"KOD", T("CD")}, {"IMIE", T("Ewa")}}}});
  // The tool still answers Ended, so the failed table has to be read from the messages and the
  // missing version file.
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // "Bartholomew-Jan" has 15 characters and the definition allows 12. The message names the field
  // and the row, counted from 1.
  EXPECT_TRUE(messageShown(cp("wartość pola IMIE w wierszu 1 nie mieści się")));
  EXPECT_FALSE(fs::exists(data_ / "AKUKU.DBF"));
  EXPECT_FALSE(fs::exists(data_ / "KODY_0001.DBF"));
  std::vector<FieldSpec> fields;
  std::vector<ReadRow> kody = readRows("KODY", &fields);
  // The old layout with its 20 characters is still in place, so no cut value was written.
  EXPECT_EQ(fields[1].width, 20);
  ASSERT_EQ(kody.size(), 2u);
  EXPECT_EQ(kody[0].text("IMIE"), "Bartholomew-Jan");
  // The rest of the database was still brought into shape, but no version
  // says the whole of it was.
  EXPECT_TRUE(fs::exists(data_ / "EVENTS.DBF"));
  EXPECT_FALSE(fs::exists(data_ / "VERSION.MEM"));
  expectIncomplete({cp("Tabela KODY nie została przekształcona")});
}

TEST_F(Tools, ATableInUseElsewhereIsLeftAsItIsAndThePassGoesOn) {
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  fs::remove(data_ / "KODY.CDX");
  // Removed to give the pass work beyond the blocked table; its return shows that the tool carried
  // on.
  fs::remove(data_ / "EVENTS.DBF");
  makeTable("KODY", renamed(layout("KODY"), "KASA", "ZORU"), {{{{"KOD", T("AB")}, {"ZORU", N(3)}}}});
  // Stays open to the end of the test, so the tool cannot get the table for itself.
  std::unique_ptr<Table> other;
  ASSERT_TRUE(Table::open(path("KODY.DBF"), {}, &other));
  const std::string before = readAll(data_ / "KODY.DBF");
  // The first run ended with a "Gotowe..." box. Counting from here keeps it out of the last check.
  const size_t shown = messages().size();

  ASSERT_EQ(run(2), ToolOutcome::Ended);
  EXPECT_EQ(readAll(data_ / "KODY.DBF"), before);
  EXPECT_FALSE(fs::exists(data_ / "KODY_0001.DBF"));
  EXPECT_FALSE(waitShown("KODY Konwersja danych"));
  // Its tags are not touched either.
  EXPECT_FALSE(messageShown(cp("Nie mogę otworzyć pliku: kody  kody, spróbuj ponownie")));
  // The index was removed above and must not have been built for a table that was left alone.
  EXPECT_FALSE(fs::exists(data_ / "KODY.CDX"));
  // The rest of the pass went on.
  EXPECT_TRUE(fs::exists(data_ / "EVENTS.DBF"));
  EXPECT_TRUE(fs::exists(data_ / "EVENTS.CDX"));
  expectIncomplete({cp("Nie mogę otworzyć pliku: KODY, tabela pozostała bez zmian")}, shown);
}

TEST_F(Tools, AContainerInUseElsewhereChangesNothing) {
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // Both files are taken away so that any work done in spite of the refusal would bring them back.
  fs::remove(data_ / "VERSION.MEM");
  fs::remove(data_ / "EVENTS.DBF");
  std::unique_ptr<tables::Database> other;
  // Even a shared opening is enough to keep the tool from having the container exclusively.
  ASSERT_TRUE(tables::Database::open(path("ZORU.DBC"), tables::Access::Shared, &other));
  const std::string dbc = readAll(data_ / "ZORU.DBC");

  ASSERT_EQ(run(2), ToolOutcome::Ended);
  EXPECT_TRUE(messageShown(cp("Nie mogę otworzyć bazy danych ZORU na wyłączność")));
  EXPECT_FALSE(fs::exists(data_ / "EVENTS.DBF"));
  EXPECT_FALSE(fs::exists(data_ / "VERSION.MEM"));
  // The container must be the same byte for byte, not merely readable.
  EXPECT_EQ(readAll(data_ / "ZORU.DBC"), dbc);
}

TEST_F(Tools, IndexToolDropsAndRebuildsEveryTagInItsListedOrder) {
  makeTable("OPER_KAS", layout("OPER_KAS"), journalRows());
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // Tags of the journal in the wrong order, one of them stale.
  {
    // The block ends before the tool starts, which releases the exclusive hold; otherwise the
    // table would count as in use.
    std::unique_ptr<Table> t;
    tables::OpenOptions ex;
    ex.access = tables::Access::Exclusive;
    ASSERT_TRUE(Table::open(path("OPER_KAS.DBF"), ex, &t));
    for (const char* tag : {"oper_kas", "oper_ks2", "oper_ks3"})
      ASSERT_TRUE(framework::structuralTag(framework::TagOp::Drop, *t, tag, ""));
    // Comes first, with a key that is not the listed one, while oper_ks2 is not created again. The
    // tool thus meets a wrong order, a stale key and a missing tag.
    ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "oper_ks3", "str(kasa,2)"));
    ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "oper_kas", "str(kasa,2)+dtoc(data)"));
  }
  ui_.answerPhrase("ab12");
  ASSERT_EQ(framework::check_sys(1), ToolOutcome::Ended);
  expectFinished();

  const auto stored = framework::structuralTags(path("OPER_KAS.DBF"));
  ASSERT_EQ(stored.size(), 3u);
  // Order matters as well as presence, because tags are also addressed by number, as the cursor
  // below does with 2.
  EXPECT_EQ(stored[0].name, "OPER_KAS");
  EXPECT_EQ(stored[0].key, "str(kasa,2)+dtoc(data)");
  EXPECT_EQ(stored[1].name, "OPER_KS2");
  // The short key put in above is gone and the listed expression is stored, with its mixed case.
  EXPECT_EQ(stored[2].key, "str(bank_nr,2)+dtoc(bank_dt)+STR(bank_ne,6)");

  // Tag 2 finds a document's journal rows by system, day, number and
  // warehouse.
  cdx::Status st = cdx::Status::Ok;
  std::unique_ptr<cdx::Index> index;
  ASSERT_EQ(cdx::Index::open(cdx::openDiskFile(path("OPER_KAS.CDX"), false, false, &st), true, &index),
            cdx::Status::Ok);
  // Tags count from 1 here, so 2 is stored[1], OPER_KS2.
  cdx::Cursor c(*index, 2);
  bool found = false;
  ASSERT_EQ(c.seek("FAK2023.02.28    17 2", false, &found), cdx::Status::Ok);
  ASSERT_TRUE(found);
  std::vector<uint32_t> recnos;
  // Equal keys lie next to each other, so the walk ends at the first key that differs, the one for
  // document 18.
  while (!c.eof() && c.key().starts_with("FAK2023.02.28    17 2")) {
    recnos.push_back(c.recno());
    ASSERT_EQ(c.next(), cdx::Status::Ok);
  }
  EXPECT_EQ(recnos, (std::vector<uint32_t>{1, 3}));
  cdx::Cursor first(*index, 1);
  ASSERT_EQ(first.first(), cdx::Status::Ok);
  // The smallest key belongs to record 3, which is desk 1 on its earliest day.
  EXPECT_EQ(first.key(), " 12023.02.27");
}

TEST_F(Tools, IndexToolWithoutTheContainerIndexIsRefusedAndTheProgramGoesOn) {
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // One of the container's three files is enough to make the index tool decline.
  fs::remove(data_ / "ZORU.DCX");
  const std::string cdx = readAll(data_ / "OPER_KAS.CDX");
  const size_t before = messages().size();

  // Refused differs from NotIdentified: the phrase was right, but this tool cannot put the
  // container back.
  EXPECT_EQ(run(1), ToolOutcome::Refused);
  auto m = messages();
  // Exactly one new box, so the refusal is not followed by a message of success.
  ASSERT_EQ(m.size(), before + 1);
  EXPECT_EQ(m.back().text, "Skorzystaj z opcji 'weryfikacja struktur");
  EXPECT_EQ(m.back().title, "Ta opcja nie wystarczy");
  EXPECT_FALSE(m.back().timeout.has_value());
  EXPECT_EQ(readAll(data_ / "OPER_KAS.CDX"), cdx);

  // The structure tool puts the container back, keeping the tables' rows.
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  EXPECT_TRUE(fs::exists(data_ / "ZORU.DCX"));
  std::unique_ptr<tables::Database> db;
  ASSERT_TRUE(tables::Database::open(path("ZORU.DBC"), tables::Access::Shared, &db));
  // All tables are registered again, including those whose files were there all along.
  EXPECT_EQ(db->tables().size(), schema::tables().size());
}

TEST_F(Tools, PackingDropsDeletedRowsKeepsMemosAndRebuildsTags) {
  // Six rows with the even ones deleted. Each memo is 600 copies of a letter of its own, so a memo
  // attached to the wrong row would be noticed.
  std::vector<Row> rows;
  for (int i = 1; i <= 6; ++i)
    rows.push_back({{{"KOD", N(i)}, {"NAZWA", T(("P" + std::to_string(i)).c_str())},
                     {"INF_DOD", Value::text(std::string(600, char('a' + i)))}},
                    i % 2 == 0});
  makeTable("PRAC", layout("PRAC"), rows);
  const std::string memoBefore = readAll(data_ / "PRAC.FPT");
  // A table someone else has open is not packed.
  makeTable("BANK", layout("BANK"), {{{{"BANK", N(1)}}, true}, {{{"BANK", N(2)}}}});
  // Keeps BANK open throughout the run. Its deleted row would otherwise give the packing something
  // to do there.
  std::unique_ptr<Table> other;
  ASSERT_TRUE(Table::open(path("BANK.DBF"), {}, &other));
  const std::string bankBefore = readAll(data_ / "BANK.DBF");

  ASSERT_EQ(run(3), ToolOutcome::Ended);
  // The deleted row is still in the file, as the bytes have not changed.
  EXPECT_EQ(readAll(data_ / "BANK.DBF"), bankBefore);
  EXPECT_FALSE(fs::exists(data_ / "BANK_0001.DBF"));
  expectIncomplete({cp("Nie mogę otworzyć pliku: BANK, tabela pozostała bez zmian")});
  EXPECT_TRUE(waitShown(cp("Poczekaj chwilę, bo jeśli nikt inny nie korzysta z programu to zrobię trochę porządku")));
  // The memo file is backed up with its table, since the old table's references are valid only
  // with the old memo file.
  EXPECT_EQ(readAll(data_ / "PRAC_0001.FPT"), memoBefore);
  EXPECT_TRUE(fs::exists(data_ / "PRAC_0001.DBF"));
  // The memos of the three deleted rows are gone, so the file must have become smaller.
  EXPECT_LT(fs::file_size(data_ / "PRAC.FPT"), memoBefore.size());

  std::vector<ReadRow> got = readRows("PRAC");
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    // For i = 0, 1, 2 this expects 1, 3 and 5, with memos of the letters b, d and f.
    EXPECT_EQ(got[i].num("KOD"), int64_t(2 * i + 1));
    EXPECT_EQ(got[i].v["INF_DOD"].asText(), std::string(600, char('a' + 2 * i + 1)));
  }
  // The keys keep the old codes but point to the new record numbers 1 to 3.
  EXPECT_EQ(indexDump(data_ / "PRAC.CDX", "prac1"),
            (std::vector<std::pair<std::string, int>>{{"     1", 1}, {"     3", 2}, {"     5", 3}}));
}

TEST_F(Tools, AnErrorThatAsksForARepeatRunsThePassAgainFivePassesAtMost) {
  // A table whose memo file is gone: every pass meets the memo error, which
  // asks for the pass again, and leaves the table as it is.
  makeTable("PRAC", layout("PRAC"), {{{{"KOD", N(1)}, {"INF_DOD", T("uwagi")}}}});
  // The table still has a memo field, so it cannot be opened properly without this file.
  fs::remove(data_ / "PRAC.FPT");
  const std::string before = readAll(data_ / "PRAC.DBF");
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  int refusals = 0;
  for (const auto& m : messages())
    if (m.text.starts_with(cp("Nie mogę otworzyć pliku: PRAC,"))) ++refusals;
  // One refusal per pass: the repeats end after the fifth although the error is still there.
  EXPECT_EQ(refusals, 5);
  EXPECT_EQ(readAll(data_ / "PRAC.DBF"), before);
  EXPECT_FALSE(fs::exists(data_ / "VERSION.MEM"));
  // The flag must not stay set once the tool gives up.
  EXPECT_FALSE(globals::logical("glob_err"));
  expectIncomplete({cp("Nie mogę otworzyć pliku: PRAC,")});
}

TEST_F(Tools, AnOldJournalWithAValueThatDoesNotFitKeepsTheOldVersionAndEveryTagItsNumber) {
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // The older program's files: its version, and a journal in its layout
  // (the desk field under its old name, a description longer than today's)
  // with its tags.
  writeAll(data_ / "VERSION.MEM", "");
  {
    // A scope of its own for the store that writes the old version; the file is read back only
    // after saving.
    MemStore m;
    ASSERT_TRUE(m.set("ver_nr", Value::text("v.1.43a")).ok());
    ASSERT_TRUE(m.set("ver_dat", Value::text("2021.05.01")).ok());
    ASSERT_TRUE(m.save("ver_*", data_ / "VERSION.MEM").ok());
  }
  const std::string versionBefore = readAll(data_ / "VERSION.MEM");
  // The journal and its index go together, because the new journal has other field names than the
  // old keys use.
  fs::remove(data_ / "OPER_KAS.DBF");
  fs::remove(data_ / "OPER_KAS.CDX");
  // Two differences at once: the renamed desk field alone could be converted, but the wider
  // description makes the conversion fail.
  auto old = widened(renamed(layout("OPER_KAS"), "KASA", "ZORU"), "OPIS", 150);
  // The first row's 120 characters fit the old width of 150 but not the defined one; the second
  // row would fit both.
  makeTable("OPER_KAS", old,
            {{{{"ZORU", N(1)}, {"DATA", D(2023, 3, 1)}, {"OPIS", Value::text(std::string(120, 'x'))}}},
             {{{"ZORU", N(2)}, {"DATA", D(2023, 3, 2)}, {"OPIS", T("krotki")}}}});
  {
    std::unique_ptr<Table> t;
    tables::OpenOptions ex;
    ex.access = tables::Access::Exclusive;
    ASSERT_TRUE(Table::open(path("OPER_KAS.DBF"), ex, &t));
    // The key uses the old field name, so it works only as long as the table keeps its old layout.
    ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "oper_kas", "str(zoru,2)+dtoc(data)"));
    ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "oper_ks2", "dtoc(data)"));
  }
  const std::string journalBefore = readAll(data_ / "OPER_KAS.DBF");
  const std::string indexBefore = readAll(data_ / "OPER_KAS.CDX");

  // Verification runs first, then the index tool, over the same unconverted journal; neither may
  // change a byte of it, of its index or of the version.
  for (int tool : {2, 1}) {
    SCOPED_TRACE(tool);
    const size_t shown = messages().size();
    ASSERT_EQ(run(tool), ToolOutcome::Ended);
    // The listed keys name a field KASA that this old layout lacks. Building them here would raise
    // an error that ends the program.
    EXPECT_FALSE(framework::endRequested()) << "no key was compiled against the old layout";
    EXPECT_EQ(readAll(data_ / "VERSION.MEM"), versionBefore);
    EXPECT_EQ(readAll(data_ / "OPER_KAS.DBF"), journalBefore);
    EXPECT_EQ(readAll(data_ / "OPER_KAS.CDX"), indexBefore);
    auto m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().title, cp("Operacja nie powiodła się"));
    EXPECT_NE(m.back().text.find("OPER_KAS"), std::string::npos) << m.back().text;
    // Looks only at the boxes of this round; the run that created the database ended with this
    // title.
    for (size_t i = shown; i < m.size(); ++i) EXPECT_NE(m[i].title, "Gotowe...");
  }
  // Every other table's tags are the listed ones under their numbers.
  for (const schema::TableDef& t : schema::tables()) {
    // The journal keeps its old tags, so it is left out of the comparison with the listed ones.
    if (t.name == std::string_view("OPER_KAS")) continue;
    const auto want = schema::tagsOf(t.name);
    const auto stored = framework::structuralTags(path(std::string(t.name) + ".DBF"));
    ASSERT_EQ(stored.size(), want.size()) << t.name;
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(lowered(stored[k].name), want[k].name) << t.name;
  }
}

TEST_F(Tools, ADamagedIndexAndAStrayTagAreReplacedByTheListedTagsInTheirNumbers) {
  makeTable("OPER_KAS", layout("OPER_KAS"), journalRows());
  // Entered as CD, AB, so a rebuilt index has to give record 2 before record 1.
  makeTable("KODY", layout("KODY"), {{{{"KOD", T("CD")}}}, {{{"KOD", T("AB")}}}});
  ASSERT_EQ(run(2), ToolOutcome::Ended);
  // A tag nobody lists before the journal's own, and garbage for the users'
  // index.
  {
    std::unique_ptr<Table> t;
    tables::OpenOptions ex;
    ex.access = tables::Access::Exclusive;
    ASSERT_TRUE(Table::open(path("OPER_KAS.DBF"), ex, &t));
    for (const char* tag : {"oper_kas", "oper_ks2", "oper_ks3"})
      ASSERT_TRUE(framework::structuralTag(framework::TagOp::Drop, *t, tag, ""));
    // Takes number 1 and moves the listed tags to 2, 3 and 4, which would mislead code that picks
    // a tag by number.
    ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "obcy", "system"));
    for (const schema::TagDef& d : schema::tagsOf("OPER_KAS"))
      ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, d.name, d.key));
  }
  // Filled with a single repeated byte, so nothing in it can be read as an index; the tool has to
  // replace the file, not mend it.
  const std::string garbage(2048, '\x33');
  writeAll(data_ / "KODY.CDX", garbage);

  for (int tool : {1, 2}) {
    SCOPED_TRACE(tool);
    // The first tool has already put a good index in place, so the damage is done again for the
    // second.
    if (tool == 2) writeAll(data_ / "KODY.CDX", garbage);
    const size_t before = messages().size();
    ASSERT_EQ(run(tool), ToolOutcome::Ended);
    expectFinished();
    EXPECT_TRUE(messageShown(cp("Indeks tabeli KODY był uszkodzony i zostanie zbudowany od nowa"))) << before;
    const auto journal = framework::structuralTags(path("OPER_KAS.DBF"));
    // Three and not four: the stray tag is gone, and the journal's own tag is first again.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].name, "OPER_KAS");
    EXPECT_EQ(indexDump(data_ / "KODY.CDX", "kody"),
              (std::vector<std::pair<std::string, int>>{{"AB", 2}, {"CD", 1}}));
  }
  // The damaged file lies beside the byte copies of the table.
  EXPECT_EQ(readAll(data_ / "KODY_0001.CDX"), garbage);
  EXPECT_TRUE(fs::exists(data_ / "KODY_0001.DBF"));
  // Each of the two runs set the damaged file aside under the next number, so the first copy was
  // not overwritten.
  EXPECT_EQ(readAll(data_ / "KODY_0002.CDX"), garbage);
}
