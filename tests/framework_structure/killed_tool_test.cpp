// A structure tool killed in the middle of replacing a table: before the
// swap's commit point the old table is left byte for byte as it was; after
// it, the next opening finds the new table whole.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/database/tag_build.h"
#include "tests/framework_structure/struct_fixture.h"

using namespace sttest;

namespace {

// Runs the worker in the data folder and answers whether it was killed.
bool killedWorker(const fs::path& folder, const std::vector<std::string>& args) {
  const std::string exe = std::string(TILL_BIN_DIR) + "/structworker";
  std::vector<std::string> all = {exe, folder.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct StopCase {
  const char* point;
  const char* nth;
  bool oldKept;  // false: the new table stands
};

const StopCase kCases[] = {
    {"row", "2", true},
    {"rows-written", "1", true},
    {"committed", "1", false},
};

}  // namespace

class Stops : public Tools {};

TEST_F(Stops, AConversionStoppedAnywhereLeavesOneWholeTable) {
  for (const StopCase& c : kCases) {
    SCOPED_TRACE(c.point);
    fs::remove_all(data_);
    fs::create_directories(data_);
    makeTable("KODY", renamed(layout("KODY"), "KASA", "ZORU"),
              {{{{"KOD", T("AB")}, {"ZORU", N(3)}}},
               {{{"KOD", T("XX")}, {"ZORU", N(4)}}, true},
               {{{"KOD", T("CD")}, {"ZORU", N(5)}}},
               {{{"KOD", T("EF")}, {"ZORU", N(6)}}}});
    const std::string before = readAll(data_ / "KODY.DBF");
    ASSERT_TRUE(killedWorker(data_, {"check", "KODY", c.point, c.nth}));
    if (c.oldKept) {
      EXPECT_EQ(readAll(data_ / "KODY.DBF"), before);
      continue;
    }
    std::vector<FieldSpec> fields;
    std::vector<ReadRow> rows = readRows("KODY", &fields);
    EXPECT_EQ(fields[5].name, "KASA");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].text("KOD"), "EF");
    EXPECT_EQ(rows[2].num("KASA"), 6);
  }
}

TEST_F(Stops, APackingStoppedAnywhereLeavesOneWholeTableWithItsMemos) {
  for (const StopCase& c : kCases) {
    SCOPED_TRACE(c.point);
    fs::remove_all(data_);
    fs::create_directories(data_);
    std::vector<Row> rows;
    for (int i = 1; i <= 4; ++i)
      rows.push_back({{{"KOD", N(i)}, {"INF_DOD", Value::text(std::string(700, char('a' + i)))}}, i == 2});
    makeTable("PRAC", layout("PRAC"), rows);
    const std::string table = readAll(data_ / "PRAC.DBF");
    const std::string memo = readAll(data_ / "PRAC.FPT");
    ASSERT_TRUE(killedWorker(data_, {"pack", c.point, c.nth}));
    if (c.oldKept) {
      EXPECT_EQ(readAll(data_ / "PRAC.DBF"), table);
      EXPECT_EQ(readAll(data_ / "PRAC.FPT"), memo);
      continue;
    }
    // Stopped past its commit point: a reader refuses the half-renamed
    // files, the next opening for writing finishes the pack.
    {
      std::unique_ptr<Table> t;
      tables::OpenOptions ro;
      ro.access = tables::Access::ReadOnly;
      EXPECT_EQ(Table::open(path("PRAC.DBF"), ro, &t).number(), 1705);
      ASSERT_TRUE(Table::open(path("PRAC.DBF"), {}, &t));
      ASSERT_TRUE(t->close());
    }
    std::vector<ReadRow> got = readRows("PRAC");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].num("KOD"), 3);
    EXPECT_EQ(got[1].v["INF_DOD"].asText(), std::string(700, 'd'));
    EXPECT_EQ(got[2].v["INF_DOD"].asText(), std::string(700, 'e'));
  }
}

TEST_F(Stops, AStopWhileATagIsBuiltLeavesItsNameBehindAndTheNextRunBuildsIt) {
  makeTable("KODY", layout("KODY"), {{{{"KOD", T("AB")}}}});
  ASSERT_TRUE(killedWorker(data_, {"tags", "tag", "1"}));
  auto marker = readMem(data_ / "ERROR_I.MEM");
  ASSERT_EQ(marker.count("KLI_TMP"), 1u);
  EXPECT_EQ(marker["KLI_TMP"].value.asText(), "kody");

  ASSERT_EQ(run(2), framework::ToolOutcome::Ended);
  EXPECT_FALSE(fs::exists(data_ / "ERROR_I.MEM"));
  EXPECT_EQ(framework::structuralTags(path("KODY.DBF")).size(), 1u);
}
