// The version gate over a real VERSION.MEM in the data folder, and the
// printer-code and format routines of its group.

#include "framework/database/version_gate.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/settings/globals.h"
#include "platform/ui/scripted_ui.h"
#include "tests/framework_settings/framework_fixture.h"

using namespace till;
using namespace till::framework;
using namespace fwtest;

namespace {

// Runs the version gate against a real VERSION.MEM in the test's data folder, then checks account
// patterns, printer set-up and number and date formatting. The fixture points sys_dir at that
// folder and installs a scripted UI, so a gate test stores a version pair, calls check_ver and
// then compares the recorded messages, the file and the globals. A later letter rewrites the file,
// the same version leaves it alone, and an older, missing or damaged one is refused with a single
// message. The account cases need no fixture state, while the printer test sets its pri_ globals
// before each call.
class Gate : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    ui_.setFailureHandler(till::testsupport::failTest);
    globals::setText("sys_dir", data_.string());
    // The splash texts the main program declares belong to the family too.
    globals::setText("ver_sys", "ZORU");
  }
  fs::path file() const { return data_ / "VERSION.MEM"; }
  void store(const char* ver, const char* dat) {
    // has_user lies outside the ver_ family on purpose: it shows whether the gate reads or writes
    // back more than its own variables.
    writeMem(file(), {textVar("ver_nr", ver), textVar("ver_dat", dat), textVar("has_user", "ADM")});
    // An old time, so that a rewrite shows.
    fs::last_write_time(file(), fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  // Builds a new vector on each call, so the result is a snapshot and does not grow with later
  // messages.
  std::vector<ui::ScriptedUi::Call> messages() const {
    std::vector<ui::ScriptedUi::Call> out;
    for (const auto& c : ui_.calls())
      if (c.kind == ui::ScriptedUi::Kind::Message) out.push_back(c);
    return out;
  }

  ui::ScriptedUi ui_;
  // Refers to ui_ and is declared after it, so it is destroyed first and never outlives the object
  // it refers to.
  ui::ScopedInstall installed_{ui_};
};

// The message's lines, split at CR.
std::vector<std::string> lines(const std::string& text) {
  // Starts with one empty line, so an empty text gives one line, and "a\r\rb" gives "a", "" and
  // "b".
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\r') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

TEST_F(Gate, ALaterLetterPassesAndIsRecordedWithoutAMessage) {
  store("v.1.44o", "2022.11.30");
  // Starts as a failure, so an ok status afterwards can only come from check_ver having written
  // it.
  MemStatus saved = MemStatus::failure(MemError::Io, "not set");
  EXPECT_TRUE(check_ver(&saved));
  EXPECT_TRUE(saved.ok()) << saved.message();
  EXPECT_TRUE(messages().empty());
  auto vars = readMem(file());
  // The names were stored in lower case but are looked up here in upper case.
  EXPECT_EQ(vars["VER_NR"].value.asText(), "v.1.44p");
  EXPECT_EQ(vars["VER_DAT"].value.asText(), "2023.03.14");
  EXPECT_EQ(vars["VER_SYS"].value.asText(), "ZORU");
  // Only the family is read from the file and written back.
  EXPECT_EQ(vars.count("HAS_USER"), 0u);
  EXPECT_NE(globals::text("has_user"), "ADM");
  EXPECT_EQ(globals::text("ver_nr"), "v.1.44p");
}

TEST_F(Gate, TheCurrentVersionPassesAndWritesNothing) {
  store("v.1.44p", "2023.03.14");
  const auto before = fs::last_write_time(file());
  EXPECT_TRUE(check_ver());
  // store() set the time 48 hours back, so even a rewrite with identical contents would change it.
  EXPECT_EQ(fs::last_write_time(file()), before);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Gate, AnOlderVersionIsRefusedWithTheMessageAndTheFileStays) {
  store("v.1.43z", "2020.01.02");
  const std::string bytes = readAll(file());
  EXPECT_FALSE(check_ver());
  ASSERT_EQ(messages().size(), 1u);
  // Holds the vector in a named variable, because a reference into the temporary returned by
  // messages() would dangle after the statement.
  const auto msgs = messages();
  const auto& m = msgs[0];
  EXPECT_EQ(m.title, "NOWA WERSJA PROGRAMU Pelnor-ZORU");
  EXPECT_EQ(m.timeout, std::chrono::milliseconds(10000));
  EXPECT_EQ(m.buttons, ui::Buttons::Ok);
  const auto l = lines(m.text);
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "Jest to pierwsze uruchomienie nowej wersji programu. Zakres zmian wymaga weryfikacji "
                  "dotychczasowych baz danych.");
  EXPECT_EQ(l[1], cp("Uruchom program ponownie i zacznij od opcji 'narzędzia', 'weryfikacja struktur'..."));
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3], "Poprzednia wersja: v.1.43z z dnia: 2020.01.02, aktualna: v.1.44p z dnia: 2023.03.14");
  EXPECT_EQ(l[4], "Folder podstawowy: " + data_.string());
  EXPECT_EQ(readAll(file()), bytes);
  // Even when it refuses, the gate leaves the file's version in the globals, not the program's
  // own.
  EXPECT_EQ(globals::text("ver_nr"), "v.1.43z");
}

TEST_F(Gate, AMissingFileIsRefusedAndNotCreated) {
  globals::setText("ver_nr", "v.1.44p");  // what the start-up left
  EXPECT_FALSE(check_ver());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(lines(messages()[0].text)[3], "Poprzednia wersja:  z dnia: , aktualna: v.1.44p z dnia: 2023.03.14");
  EXPECT_FALSE(fs::exists(file()));
  // The value set above equals the current version, so a gate that kept it would wrongly pass. The
  // family is emptied instead, which is why the message shows blanks for the previous version.
  EXPECT_EQ(globals::text("ver_nr"), "");
  EXPECT_EQ(globals::text("ver_dat"), "");
}

TEST_F(Gate, ADamagedFileCountsAsMissing) {
  writeAll(file(), "not a memory-variable file");
  const std::string bytes = readAll(file());
  EXPECT_FALSE(check_ver());
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(readAll(file()), bytes);
}

struct AccountCase {
  const char* account;
  const char* pattern;
  bool strict;
  bool fits;
};

class AccountPattern : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountPattern, FitsAsTheLevelAndCharactersSay) {
  const AccountCase& c = GetParam();
  // Prints the account and pattern, since the generated case names carry only a number.
  EXPECT_EQ(test_zgod(c.account, c.pattern, c.strict), c.fits) << c.account << " ~ " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountPattern,
    ::testing::Values(AccountCase{"201-0001-000123", "201", false, true},
                      AccountCase{"201-0001-000123", "202", false, false},
                      AccountCase{"201-0001-000123", "2?1-0001", false, true},
                      // The dashes of the pattern match any character there.
                      AccountCase{"201x0001y000123", "201-0001-000123", false, true},
                      // Strict: a 3-character pattern wants the synthetic account itself.
                      AccountCase{"201-0000-000000", "201", true, true},
                      AccountCase{"201-0001-000000", "201", true, false},
                      // An 8-character pattern wants the first analytic level.
                      AccountCase{"201-0001-000000", "201-0001", true, true},
                      AccountCase{"201-0001-000005", "201-0001", true, false},
                      AccountCase{"201-0000-000000", "201-????", true, false},
                      // A longer pattern wants the last level.
                      AccountCase{"201-0001-000005", "201-0001-00000?", true, true},
                      AccountCase{"201-0001-000000", "201-0001-00000?", true, false}));

TEST_F(Gate, PrinterCodesAndRoutes) {
  globals::setText("pri_prt", "E");
  globals::setText("pri_prn", "1");
  PrintRoute route;
  // A parallel port is never ready here.
  EXPECT_FALSE(sprawdz_druk(&route));
  // The route is filled in even though the call returns false; pri_prn "1" becomes LPT1.
  EXPECT_EQ(route.kind, PrintRoute::Kind::Port);
  EXPECT_EQ(route.target, "LPT1");
  // A \x escape takes in every hex digit after it, so a code followed by 0-9 or A-F would need the
  // literal split there.
  EXPECT_EQ(globals::text("p12"), std::string("\x12\x1bP\x1bW0\x1bM"));
  EXPECT_EQ(globals::text("wysuw"), "\f");

  globals::setText("pri_prt", "P");
  globals::setText("pri_pag", "8U");
  globals::setText("pri_prn", "0");
  EXPECT_TRUE(sprawdz_druk(&route));
  EXPECT_EQ(route.kind, PrintRoute::Kind::File);
  // The pri_pag value "8U" appears inside the sequence, right after the third escape and its
  // bracket.
  EXPECT_EQ(globals::text("p15"), std::string("\x1b&k5W\x1b&k5W\x1b(8U\x1b(s0p16.67h12v0b3T"));
  // Returns the target of the file route chosen just before.
  EXPECT_EQ(stop_druk(), std::optional<std::string>("RAPORT.TXT"));

  globals::setText("pri_prt", "A");
  EXPECT_TRUE(sprawdz_druk(&route));
  EXPECT_EQ(globals::text("n1"), "");
}

TEST(FormatRoutines, NumbersEndInTheirColumnAndYearsHaveTwoDigits) {
  std::string line = "Suma:";
  dr_liczba(&line, *Decimal::parse("-1234.5"), "999,999.99", 14);
  // The number's last character lands at zero-based column 14. The picture is 10 wide, so it fills
  // columns 5 to 14 directly after "Suma:", and the 9 characters of -1,234.50 leave one space in
  // front.
  EXPECT_EQ(line, "Suma: -1,234.50");
  line.clear();
  dr_liczba(&line, Decimal(), "999.99", 5);
  EXPECT_EQ(line, "  0.00");
  EXPECT_EQ(rto2(*Date::fromYmd(2023, 3, 14)), 23);
  // Each space is replaced by itself, so two in a row give two underscores.
  EXPECT_EQ(fill_space("a b  c"), "a_b__c");
}
