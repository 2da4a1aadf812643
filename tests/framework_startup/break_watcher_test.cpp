// The maintenance-break protocol over real STOP.KAS files, driven tick by
// tick on the test clock.

#include <gtest/gtest.h>

#include "framework/startup/break_watcher.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "start_support.h"

namespace starttest {
namespace {

using till::framework::StopWatch;
using Act = StopWatch::Act;

// Checks how the first two characters of STOP.KAS steer a maintenance break, from refusing a start
// to ending a running copy. Most tests write the file, build a StopWatch and call tick() by hand;
// a tick looks at the file, may rewrite it, and returns the act for the caller to carry out. The
// last two tests drive StopSys, which turns such acts into a wait text, a message and the callback
// that ends the program. Time moves by advancing the test clock, so the order of writes, advances
// and ticks decides the outcome.
TEST(StopValue, FirstTwoCharactersSpellTheNumber) {
  // Only two characters count, so "123" gives 12, and text that does not begin with a number, such
  // as "x5" or "- 3", gives 0. Length matters too: 126 bytes of '1' still give 11, but 127 give 0,
  // the same value as a requested break.
  const struct {
    std::string bytes;
    int value;
  } cases[] = {
      {"0", 0},     {"20", 20},  {" 5", 5},       {"-1", -1},     {"99", 99},      {"123", 12},
      {"5x", 5},    {"x5", 0},   {"", 0},         {"1\r\n", 1},   {"- 3", 0},      {" 7 minut", 7},
      {std::string(126, '1'), 11}, {std::string(127, '1'), 0}, {std::string(500, '5'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(till::framework::stopValueOf(c.bytes), c.value) << '"' << c.bytes << '"';
}

class WatchTest : public StartTest {
 protected:
  void SetUp() override {
    // The base has to run first, because it assigns drive_c_.
    StartTest::SetUp();
    // The data folder lies on the mapped C: drive, as at a workstation.
    data_ = drive_c_ / "kasa" / "dane";
    fs::create_directories(data_);
    // StopWatch is given no folder and looks in the working directory. The folder must exist by
    // now, since current_path throws otherwise.
    fs::current_path(data_);
  }
  fs::path stop() const { return data_ / "STOP.KAS"; }
  void later(int seconds) { till::Clock::advance(seconds); }
  fs::path data_;
};

TEST_F(WatchTest, ARequestedBreakGetsTheDefaultLengthThenCountsDownAndEnds) {
  writeAll(stop(), "0");
  StopWatch w("kas");
  EXPECT_FALSE(w.refusesStart());

  // Value 0 is a request: this tick only answers it with 20, and the next one takes 20 as the
  // length, 20 * 60 = 1200 s.
  EXPECT_EQ(w.tick().act, Act::None);
  EXPECT_EQ(readAll(stop()), "20");
  EXPECT_FALSE(w.counting());

  EXPECT_EQ(w.tick().act, Act::None);  // the countdown starts; the wait text follows
  EXPECT_TRUE(w.counting());

  later(61);  // 1139 s left: 19 minutes, rewritten into the file
  StopWatch::Step s = w.tick();
  EXPECT_EQ(s.act, Act::ShowWait);
  // Minutes are rounded, not cut: 1139 / 60 = 18.98 gives 19. The number at the end is the seconds
  // left.
  EXPECT_EQ(s.waitText, pl("Krótka przerwa techniczna, wyjdź z programu...  (pozostało minut: 19)       1139"));
  EXPECT_EQ(readAll(stop()), "19");

  later(20 * 60 - 61 - 500);  // 500 s left: 8.33 minutes, one digit right-aligned
  s = w.tick();
  EXPECT_EQ(s.act, Act::ShowWait);
  EXPECT_EQ(readAll(stop()), " 8");

  later(500 - 20);  // 20 s left: 0 minutes are not written
  s = w.tick();
  EXPECT_EQ(s.act, Act::ShowWait);
  EXPECT_NE(s.waitText.find(pl("(pozostało minut: 0)")), std::string::npos);
  // A written 0 would read as a new request and be answered with 20, so the last value stays.
  EXPECT_EQ(readAll(stop()), " 8");

  later(20);
  EXPECT_EQ(w.tick().act, Act::EndQuiet);
  // The copy whose countdown runs out writes -1 itself, the value that refuses new starts and ends
  // other counting copies.
  EXPECT_EQ(readAll(stop()), "-1");
}

TEST_F(WatchTest, AFileWithMoreBytesKeepsThemWhenTheMinutesAreWritten) {
  writeAll(stop(), "00 przerwa na kopie");
  StopWatch w("KAS");
  w.tick();
  EXPECT_EQ(readAll(stop()), "20 przerwa na kopie");
}

TEST_F(WatchTest, ABegunBreakEndsARunningCopyWithKod3) {
  writeAll(stop(), " 5");
  StopWatch w("KAS");
  w.tick();
  EXPECT_TRUE(w.counting());
  writeAll(stop(), "-1");
  // All 300 s are still left, so it is the -1 in the file that ends this copy, not its own
  // countdown; hence EndKod3 and not EndQuiet.
  EXPECT_EQ(w.tick().act, Act::EndKod3);
}

TEST_F(WatchTest, RemovingTheFileStopsTheCountdownAndClearsTheWaitText) {
  writeAll(stop(), " 5");
  StopWatch w("KAS");
  w.tick();
  later(30);
  EXPECT_EQ(w.tick().act, Act::ShowWait);
  fs::remove(stop());
  EXPECT_EQ(w.tick().act, Act::ClearWait);
  EXPECT_FALSE(w.counting());
  // Without a countdown the period is back at 30 s; while one runs it is 5 s.
  EXPECT_EQ(w.period({}), std::chrono::milliseconds(30000));
  EXPECT_EQ(w.tick().act, Act::None);  // nothing more to clear
}

TEST_F(WatchTest, AChangedValueDoesNotMoveARunningCountdown) {
  writeAll(stop(), " 5");
  StopWatch w("KAS");
  w.tick();
  EXPECT_EQ(w.period({}), std::chrono::milliseconds(5000));
  writeAll(stop(), "0");  // answered with "20", the countdown stays
  EXPECT_EQ(w.tick().act, Act::None);
  EXPECT_EQ(readAll(stop()), "20");
  later(4 * 60);  // 60 s left of the first 5 minutes
  StopWatch::Step s = w.tick();
  EXPECT_EQ(s.act, Act::ShowWait);
  EXPECT_NE(s.waitText.find(pl("(pozostało minut: 1)")), std::string::npos);
  // The minutes come from the running countdown, 300 - 240 = 60 s, and overwrite the 20 that
  // answered the request.
  EXPECT_EQ(readAll(stop()), " 1");
}

TEST_F(WatchTest, NinetyNineAndAnOversizedFileNeverStartACountdown) {
  writeAll(stop(), "99");
  StopWatch w("KAS");
  // One tick would prove little, because a request also needs a second tick before it counts.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.tick().act, Act::None);
  EXPECT_FALSE(w.counting());
  EXPECT_EQ(readAll(stop()), "99");

  // At 200 bytes the file reads as 0, so a tick writes 20 over the first two bytes. The length
  // stays 200, so the next look reads 0 again, not 20, and no countdown begins.
  const std::string big(200, '7');
  writeAll(stop(), big);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w.tick().act, Act::None);
    EXPECT_FALSE(w.counting());
    EXPECT_EQ(readAll(stop()), "20" + big.substr(2));
  }
}

TEST_F(WatchTest, AStartIsRefusedOnlyWhileTheValueIsBelowTwoAndNotZero) {
  const struct {
    const char* bytes;
    bool refused;
  } cases[] = {{"1", true}, {"-1", true}, {"-5", true}, {"0", false}, {" 5", false}, {"2", false}, {"99", false}};
  for (const auto& c : cases) {
    writeAll(stop(), c.bytes);
    EXPECT_EQ(StopWatch("KAS").refusesStart(), c.refused) << c.bytes;
    EXPECT_EQ(readAll(stop()), c.bytes);  // looking changes nothing
  }
  fs::remove(stop());
  EXPECT_FALSE(StopWatch("KAS").refusesStart());
}

TEST_F(WatchTest, TheRootOfTheMappedDriveIsLookedInWhenTheDataFolderHasNoFile) {
  writeAll(drive_c_ / "stop.kas", "1");  // found regardless of letter case
  EXPECT_TRUE(StopWatch("KAS").refusesStart());
  // 1 refuses a start and 99 allows it, so the changed answer shows which of the two files was
  // read.
  writeAll(stop(), "99");  // the data folder's own file comes first
  EXPECT_FALSE(StopWatch("KAS").refusesStart());
}

TEST_F(WatchTest, AFolderOutsideEveryMappingHasNoRootToLookIn) {
  // This folder lies beside the mapped root_/c, not under it.
  const fs::path outside = root_ / "local" / "dane";
  fs::create_directories(outside);
  fs::current_path(outside);
  EXPECT_FALSE(till::framework::findStopFile("KAS").has_value());
  writeAll(outside / "STOP.KAS", "-1");
  EXPECT_TRUE(StopWatch("KAS").refusesStart());
}


TEST_F(WatchTest, EachLookWritesTheOpenTablesBufferedRowsToDisk) {
  namespace tb = till::tables;
  std::unique_ptr<tb::Table> t;
  ASSERT_TRUE(tb::Table::create((data_ / "ROBOCZA.DBF").string(), {{"NAZWA", 'C', 10}}, {}, &t).isOk());
  tb::WorkAreas& wa = tb::workAreas();
  wa.select(5);
  ASSERT_TRUE(wa.put(std::move(t), "ROB").isOk());
  ASSERT_TRUE(wa.current()->appendBlank().isOk());
  ASSERT_TRUE(wa.current()->appendBlank().isOk());
  // Measured after the appends, so any growth comes from rows that were still buffered when tick()
  // ran.
  const auto before = fs::file_size(data_ / "ROBOCZA.DBF");

  till::ui::ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  int ended = 0;
  till::framework::StopSys watcher("KAS", [&]() { ++ended; });
  watcher.tick();  // no STOP.KAS: nothing to tell, the tables still go to disk
  EXPECT_GT(fs::file_size(data_ / "ROBOCZA.DBF"), before);
  EXPECT_TRUE(ui.calls().empty());
  EXPECT_EQ(ended, 0);
  // The work areas outlive this test body, so the table is closed before TearDown drops the
  // sandbox holding its file.
  wa.closeAll();
}

TEST_F(WatchTest, TheWatcherTellsTheUserAndEndsTheProgramOnlyOnce) {
  till::ui::ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  int ended = 0;
  writeAll(stop(), " 5");
  till::framework::StopSys watcher("KAS", [&]() { ++ended; });
  EXPECT_TRUE(watcher.start());
  watcher.tick();  // the countdown starts
  later(60);
  watcher.tick();
  ASSERT_TRUE(ui.waitText().has_value());
  EXPECT_NE(ui.waitText()->find(pl("(pozostało minut: 4)")), std::string::npos);
  writeAll(stop(), "-1");
  watcher.tick();
  // The file still says -1, yet a second tick must not call the end callback again.
  watcher.tick();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(ui.waitText().has_value());
  ASSERT_FALSE(ui.calls().empty());
  EXPECT_EQ(ui.calls().back().title, pl("TRWA KRÓTKA PRZERWA TECHNICZNA (kod.3)"));
  EXPECT_EQ(ui.calls().back().timeout, std::chrono::milliseconds(5000));
}

}  // namespace
}  // namespace starttest
