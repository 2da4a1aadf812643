// The store: families by pattern, the additive and the limited restores, the
// refusal of damaged files without any change, and saves that never leave a
// half-written file behind.

#include "platform/memvars/memstore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/memvars/memtest_util.h"

using namespace till;
using namespace memtest;

namespace {

// The parse result is dereferenced unchecked, so callers may pass only literals that parse.
Decimal dec(const char* text) { return *Decimal::parse(text); }

// ASSERT_TRUE returns from this helper alone, so the calling test records the failure and runs on.
// Tests that go on to dereference a find() result therefore assert that it is not null first.
void must(const MemStatus& st) { ASSERT_TRUE(st.ok()) << st.message(); }

// Keeps the order of vars(), so comparing the result checks creation order as well as the names.
std::vector<std::string> namesOf(const MemStore& s) {
  std::vector<std::string> out;
  for (const MemVar& v : s.vars()) out.push_back(v.name);
  return out;
}

}  // namespace

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class MemPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MemPatterns, MatchPrefixOrExactNameInAnyCase) {
  const PatternCase& c = GetParam();
  std::optional<MemPattern> p = MemPattern::parse(c.pattern);
  // Must be an ASSERT: the next line dereferences the optional.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->matches(c.name), c.matches);
}

// The underscore is an ordinary character of the prefix, so "std_*" needs it and rejects STDNIP.
// The star may stand for nothing, so "lh_logo*" takes LH_LOGO itself. Without a star the whole
// name must agree, which rules out both AKT_DAY2 and AKT_DA.
INSTANTIATE_TEST_SUITE_P(Cases, MemPatterns,
                         ::testing::Values(PatternCase{"std_*", "STD_NIP", true}, PatternCase{"STD_*", "std_nip", true},
                                           PatternCase{"std_*", "STDNIP", false},
                                           PatternCase{"std_*", "XSTD_NIP", false},
                                           PatternCase{"lh_logo*", "LH_LOGO", true},
                                           PatternCase{"akt_day", "AKT_DAY", true},
                                           PatternCase{"akt_day", "AKT_DAY2", false},
                                           PatternCase{"akt_day", "AKT_DA", false}, PatternCase{"*", "ANY", true}));

TEST(MemPatterns, MalformedPatternsAreRefused) {
  // A star is accepted only once and only at the end, and what precedes it must be able to begin a
  // variable name, so "1st*" fails on its digit. A lone "*" is valid and stands in the table
  // above, while the empty string is not.
  for (const char* bad : {"", "a*b", "*x", "**", "st d*", "std_?", "1st*"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(MemPattern::parse(bad));
  }
}

TEST(MemStore, NamesAreFoundInAnyCaseAndAssignmentReplacesTheType) {
  MemStore s;
  must(s.set("Std_Nip", Value::text("000-000-00-00")));
  must(s.setNumber("stp_nr_odb", dec("17"), 10, 0));
  ASSERT_NE(s.find("STD_NIP"), nullptr);
  EXPECT_EQ(s.find("std_nip")->value, Value::text("000-000-00-00"));
  EXPECT_EQ(s.find("STD_NIP")->name, "STD_NIP");

  // Assigning text to a numeric variable replaces value and type in its existing slot. The list
  // below still holds two names in their first order, so nothing was removed and appended again.
  must(s.set("STP_NR_ODB", Value::text("abc")));
  EXPECT_EQ(s.find("stp_nr_odb")->value, Value::text("abc"));
  EXPECT_EQ(namesOf(s), (std::vector<std::string>{"STD_NIP", "STP_NR_ODB"}));

  // set() is given no width or decimals here, so they come from the value: "2.50" keeps its
  // trailing zero and yields 2 decimals, and its four characters need a width of at least 4.
  must(s.set("std_ikp", Value::number(dec("2.50"))));
  EXPECT_EQ(s.find("STD_IKP")->decimals, 2);
  EXPECT_GE(s.find("STD_IKP")->width, 4);
}

TEST(MemStore, BadNamesAndTypesChangeNothing) {
  MemStore s;
  must(s.set("KEEP", Value::logical(true)));
  // Four refusals: a leading digit, a blank in the name, a Value holding nothing, and 19 decimals
  // for a width of 10. The last two aim at the existing KEEP, so a partly applied assignment would
  // show in the final checks.
  EXPECT_EQ(s.set("9LIVES", Value::logical(true)).error(), MemError::Invalid);
  EXPECT_EQ(s.set("TWO WORDS", Value::logical(true)).error(), MemError::Invalid);
  EXPECT_EQ(s.set("KEEP", Value()).error(), MemError::Invalid);
  EXPECT_EQ(s.setNumber("KEEP", dec("1"), 10, 19).error(), MemError::Invalid);
  ASSERT_EQ(s.vars().size(), 1u);
  EXPECT_EQ(s.find("KEEP")->value, Value::logical(true));
}

TEST(MemStore, SaveWritesExactlyTheFamilyInCreationOrder) {
  TempDir dir;
  MemStore s;
  // The two std_ variables are created first and fourth with others between them, so the saved
  // order can be told from a run of neighbours. stdx and akt_day2 are near misses for the two
  // patterns saved below.
  must(s.set("std_nip", Value::text("1")));
  must(s.set("stdx", Value::text("not in the family")));
  must(s.set("fisk_a", Value::text("other family")));
  must(s.set("STD_KONTO", Value::text("2")));
  must(s.set("akt_day", Value::date(*Date::fromYmd(2023, 10, 14))));
  must(s.set("akt_day2", Value::logical(true)));

  must(s.save("std_*", dir / "STD.MEM"));
  must(s.save("akt_day", dir / "AKT_DAY.MEM"));
  // A valid pattern that matches nothing is no error: it produces a file holding just the end
  // mark, which reads back as an empty list.
  must(s.save("nothing_*", dir / "EMPTY.MEM"));

  std::vector<MemVar> std, day, empty;
  must(readMemFile(dir / "STD.MEM", &std));
  must(readMemFile(dir / "AKT_DAY.MEM", &day));
  must(readMemFile(dir / "EMPTY.MEM", &empty));
  ASSERT_EQ(std.size(), 2u);
  EXPECT_EQ(std[0].name, "STD_NIP");
  EXPECT_EQ(std[1].name, "STD_KONTO");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0].name, "AKT_DAY");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(readAll(dir / "EMPTY.MEM"), kEnd);

  // A malformed pattern has to be refused before the target is created, unlike the valid pattern
  // without matches above.
  EXPECT_EQ(s.save("a*b", dir / "BAD.MEM").error(), MemError::Invalid);
  EXPECT_FALSE(fs::exists(dir / "BAD.MEM"));
}

TEST(MemStore, RestoreSetsOverCreatesMissingAndLeavesTheRest) {
  TempDir dir;
  // Three records meet three situations: a variable of the same type, one that is numeric in the
  // store but text in the file, and one the store lacks. The logical record is a header followed
  // by a single value byte.
  writeAll(dir / "STP.MEM", textRecord("STP_KNT_ODB", 0xC3, "201-1111") +
                                textRecord("STP_NR_ODB", 0xC3, "not a number") + header("EXTRA", 'L', 1, 0) +
                                std::string(1, '\1') + kEnd);
  MemStore s;
  must(s.set("stp_knt_odb", Value::text("201-0000")));
  must(s.setNumber("stp_nr_odb", dec("0"), 10, 0));
  must(s.set("stp_knt_dst", Value::text("202-0000")));

  must(s.restore(dir / "STP.MEM"));
  EXPECT_EQ(s.find("STP_KNT_ODB")->value, Value::text("201-1111"));
  EXPECT_EQ(s.find("STP_NR_ODB")->value, Value::text("not a number"));  // the file's type wins
  EXPECT_EQ(s.find("STP_KNT_DST")->value, Value::text("202-0000"));     // not in the file: kept
  ASSERT_NE(s.find("extra"), nullptr);                                  // not declared: created
  EXPECT_EQ(s.find("extra")->value, Value::logical(true));
}

TEST(MemStore, LimitedRestoreSetsOnlyItsNamesAndReportsTheOthers) {
  TempDir dir;
  const fs::path file = dir / "MIX.MEM";
  writeAll(file, textRecord("STD_NIP", 0xC3, "111") + header("STD_IKP", 0xCE, 10, 0) + dbl(3.0) +
                     textRecord("FISK_PORT", 0xC3, "COM1") + textRecord("SYS_DIR", 'C', "/data") + kEnd);

  MemStore byPattern;
  must(byPattern.set("std_nip", Value::text("000")));
  // The list starts with an entry of its own to show that a successful restore replaces its
  // contents instead of appending to them.
  std::vector<std::string> skipped = {"stale"};
  must(byPattern.restoreMatching(file, "std_*", &skipped));
  EXPECT_EQ(skipped, (std::vector<std::string>{"FISK_PORT", "SYS_DIR"}));
  EXPECT_EQ(byPattern.find("STD_NIP")->value, Value::text("111"));
  EXPECT_EQ(byPattern.find("STD_IKP")->value.asNumber(), dec("3"));
  EXPECT_EQ(byPattern.find("FISK_PORT"), nullptr);
  EXPECT_EQ(byPattern.find("SYS_DIR"), nullptr);

  MemStore declared;
  // The store is empty, so both wanted names are created, in the order of the file and not of the
  // list. NOT_IN_FILE is neither created nor reported: skipped holds names the file has but the
  // caller did not ask for.
  must(declared.restoreDeclared(file, {"sys_dir", "Std_Nip", "NOT_IN_FILE"}, &skipped));
  EXPECT_EQ(skipped, (std::vector<std::string>{"STD_IKP", "FISK_PORT"}));
  EXPECT_EQ(namesOf(declared), (std::vector<std::string>{"STD_NIP", "SYS_DIR"}));

  // A refused pattern leaves skipped with the result of the previous call.
  EXPECT_EQ(declared.restoreMatching(file, "*x", &skipped).error(), MemError::Invalid);
  EXPECT_EQ(skipped, (std::vector<std::string>{"STD_IKP", "FISK_PORT"}));
}

// An array or a record of an unknown type is stepped over: the rest of the
// file is set, and a limited restore names the record among the skipped.
TEST(MemStore, RecordsWithoutASingleValueAreSkippedAndNamed) {
  TempDir dir;
  const fs::path file = dir / "STP.MEM";
  // The array's element has its own header under the same name, so the reader must consume that
  // header and its byte to reach STP_ODD, yet STP_TAB is reported once. The unknown type is passed
  // by its length of 2, the bytes "ab". The explicit size 4 keeps the zero bytes, at which a plain
  // literal would end.
  writeAll(file, header("STP_TAB", 'A', 0, 0) + std::string("\x01\x00\x00\x00", 4) + header("STP_TAB", 'L', 1, 0) +
                     "\1" + header("STP_ODD", 'Q', 2, 0) + "ab" + textRecord("STP_NIP", 'C', "77") + kEnd);
  MemStore s;
  std::vector<std::string> skipped;
  must(s.restoreMatching(file, "stp_*", &skipped));
  EXPECT_EQ(skipped, (std::vector<std::string>{"STP_TAB", "STP_ODD"}));
  ASSERT_NE(s.find("STP_NIP"), nullptr);
  EXPECT_EQ(s.find("STP_NIP")->value, Value::text("77"));
  EXPECT_EQ(s.find("STP_TAB"), nullptr);
}

// Each damaged file is refused by every kind of restore with a message that
// names it; the store and the file stay exactly as they were.
struct DamageCase {
  // Also becomes the test name, so it must be unique and consist of letters and spaces.
  const char* what;
  std::string bytes;
};

class MemDamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(MemDamagedFiles, AreRefusedWithoutAnyChange) {
  TempDir dir;
  const fs::path file = dir / "STD.MEM";
  writeAll(file, GetParam().bytes);

  MemStore s;
  must(s.set("STD_NIP", Value::text("keep me")));
  must(s.setNumber("STD_IKP", dec("5"), 10, 0));
  const std::vector<MemVar> before = s.vars();
  const std::vector<std::string> entriesBefore = dir.entries();

  std::vector<std::string> skipped = {"untouched"};
  // The three restores run in this order on one store, so a change made by any of them shows in
  // the single comparison after the loop.
  const MemStatus results[] = {s.restore(file), s.restoreMatching(file, "std_*", &skipped),
                               s.restoreDeclared(file, {"STD_NIP"}, &skipped)};
  for (const MemStatus& st : results) {
    EXPECT_EQ(st.error(), MemError::Damaged);
    EXPECT_NE(st.message().find(file.string()), std::string::npos) << st.message();
  }
  EXPECT_EQ(s.vars(), before);
  EXPECT_EQ(skipped, std::vector<std::string>{"untouched"});
  EXPECT_EQ(readAll(file), GetParam().bytes);
  EXPECT_EQ(dir.entries(), entriesBefore);
}

// Each case starts with a good record that a careless reader would apply.
const std::string kGood = textRecord("STD_NIP", 0xC3, "from the bad file");

// The lengths are what make several cases fail: 20 of 32 header bytes, 5 of 8 number bytes, and a
// text announcing 200 bytes with 6 left, "short" and the end mark. The long name announces 0x40,
// that is 64 characters, where 7 and the end mark follow. The unknown type claims 5 bytes with 2
// left, so its end cannot be found.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemDamagedFiles,
    ::testing::Values(
        DamageCase{"empty file", ""}, DamageCase{"no end mark", kGood},
        DamageCase{"cut in a header", kGood + header("STD_IKP", 0xCE, 10, 0).substr(0, 20)},
        DamageCase{"cut in a number", kGood + header("STD_IKP", 0xCE, 10, 0) + dbl(1.0).substr(0, 5)},
        DamageCase{"array record", kGood + header("STD_TAB", 0xC1, 0, 0) + std::string(16, '\0') + kEnd},
        DamageCase{"unknown type that cannot be stepped over", kGood + header("STD_X", 'X', 5, 0) + "x" + kEnd},
        DamageCase{"text longer than the file", kGood + header("STD_T", 0xC3, 200, 0) + "short" + kEnd},
        DamageCase{"long name longer than the file", kGood + std::string(32, '\0').replace(11, 1, "\xC3") +
                                                         std::string("\x40\x00", 2) + "STP_KNT" + kEnd},
        DamageCase{"number not finite",
                   kGood + header("STD_IKP", 0xCE, 10, 0) + dbl(std::numeric_limits<double>::quiet_NaN()) + kEnd},
        DamageCase{"date not a day number", kGood + header("AKT_DAY", 0xC4, 8, 0) + dbl(2460232.5) + kEnd},
        DamageCase{"name with a blank", kGood + textRecord("STD NIP", 0xC3, "x") + kEnd}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
      // Test names may not contain blanks, so "cut in a header" becomes "cut_in_a_header".
      std::string n;
      for (char c : std::string(info.param.what)) n += (c == ' ' ? '_' : c);
      return n;
    });

TEST(MemStore, MissingFileIsReportedAndChangesNothing) {
  TempDir dir;
  MemStore s;
  must(s.set("A", Value::logical(true)));
  MemStatus st = s.restore(dir / "NONE.MEM");
  // An absent file has an error of its own, distinct from Damaged, so a caller can tell the two
  // apart.
  EXPECT_EQ(st.error(), MemError::Missing);
  EXPECT_NE(st.message().find("NONE.MEM"), std::string::npos);
  EXPECT_EQ(s.vars().size(), 1u);
}

TEST(MemStoreSave, AFailedSaveLeavesTheOldFileWholeAndNoLitter) {
  TempDir dir;
  const fs::path file = dir / "NAL.MEM";
  MemStore s;
  must(s.set("nal_tekst1", Value::text("old letter")));
  must(s.save("nal_*", file));
  const std::string old = readAll(file);

  // A value the file cannot hold: refused before anything is written.
  must(s.set("nal_tekst2", Value::text(std::string(kMemMaxTextLength + 1, 'x'))));
  // One value that is too long refuses the whole family, although nal_tekst1 alone would fit.
  EXPECT_EQ(s.save("nal_*", file).error(), MemError::Invalid);
  EXPECT_EQ(readAll(file), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"NAL.MEM"});

  // A failure at the last step (the target is a folder): the temporary file
  // is gone again and the folder untouched.
  fs::create_directory(dir / "BUSY.MEM");
  writeAll(dir / "BUSY.MEM" / "inside", "x");
  // The exact name keeps the oversized nal_tekst2 out of this save. With "nal_*" it would stop at
  // Invalid and not reach the step under test.
  EXPECT_EQ(s.save("nal_tekst1", dir / "BUSY.MEM").error(), MemError::Io);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"BUSY.MEM", "NAL.MEM"}));
  EXPECT_EQ(readAll(dir / "BUSY.MEM" / "inside"), "x");

  MemStatus st = s.save("nal_tekst1", dir / "no_such_folder" / "NAL.MEM");
  EXPECT_EQ(st.error(), MemError::Io);
  EXPECT_NE(st.message().find("no_such_folder"), std::string::npos);
}

TEST(MemStoreSave, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const fs::path file = dir / "FISK.MEM";
  writeAll(file, kEnd);
  // 0640 differs from the 0600 that mkstemp gives and from the 0644 of a new file under the common
  // umask 022, so a replacement that did not take over the mode would be noticed.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  MemStore s;
  must(s.set("fisk_port", Value::text("COM2")));
  must(s.save("fisk_*", file));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writer killed at an arbitrary moment of its saves leaves a file that
// reads whole: the one before the interrupted save or the one after it.
TEST(MemStoreSave, KilledWriterNeverLeavesAHalfWrittenFile) {
  TempDir dir;
  const fs::path file = dir / "WALUTY.MEM";
  // 300 texts of 700 characters make over 210,000 bytes, so a save lasts long enough for a kill to
  // land inside it. The fill letter tells the two families apart.
  auto family = [](char fill) {
    MemStore s;
    for (int i = 0; i < 300; ++i)
      EXPECT_TRUE(s.set("wal_" + std::to_string(i), Value::text(std::string(700, fill))).ok());
    return s;
  };
  const MemStore a = family('a');
  const MemStore b = family('b');
  // Puts a whole file in place before the first writer starts.
  must(a.save("wal_*", file));

  // Rounds 0 to 23 wait round * 97 microseconds before the kill, from 0 up to 2231.
  for (int round = 0; round < 24; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not return into the test runner. It loops until killed, or leaves through
    // _exit, which skips the exit handlers and stream buffers inherited from the parent.
    if (pid == 0) {
      ::close(fds[0]);
      for (bool first = true;; first = false) {
        if (!b.save("wal_*", file).ok() || !a.save("wal_*", file).ok()) ::_exit(1);
        char tick = 1;
        // The tick is sent once, after the first pair of saves, so the parent's delay starts with
        // a writer known to work and already in its next saves.
        if (first && ::write(fds[1], &tick, 1) != 1) ::_exit(1);
      }
    }
    ::close(fds[1]);
    // Once the writer runs, stop it at a different point of its saves each
    // round; the outcome must not depend on where.
    char tick;
    // Blocks until the tick arrives. The parent has closed its own write end, so if the child
    // exits early the read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(fds[0], &tick, 1), 1);
    ::usleep(static_cast<useconds_t>(round * 97));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    // A child that left through _exit(1) was not ended by a signal, which separates a failed save
    // from the intended kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: a save failed";

    // A fresh store each round, so values from an earlier round cannot hide a file that lacks
    // some.
    MemStore r;
    MemStatus st = r.restore(file);
    ASSERT_TRUE(st.ok()) << "round " << round << ": " << st.message();
    // Whole lists are compared, so a file mixing records of both families fails even if it reads
    // without error.
    EXPECT_TRUE(r.vars() == a.vars() || r.vars() == b.vars()) << "round " << round;
  }
}
