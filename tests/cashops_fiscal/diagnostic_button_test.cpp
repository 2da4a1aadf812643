// The hidden "test CRC" button's run against the stand-in printer on a
// pseudo-terminal mapped as COM8.

#include "cashops/fiscal/frame_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "framework/textlib/hd_frame.h"
#include "tests/cashops_fiscal/fiscal_fixture.h"
#include "tests/cashops_fiscal/stand_in.h"

using namespace fiscaltest;

namespace {

class FrameTest : public FiscalRun {
 protected:
  void TearDown() override {
    // The mapping lives in the process environment, so it would otherwise carry over into later
    // tests.
    unsetenv("TILL_PORT_COM8");
    FiscalRun::TearDown();
  }
  // Starts the stand-in on a terminal that COM8 is mapped to.
  bool mapped(StandIn& printer) {
    const std::string device = printer.ready();
    if (device.empty()) return false;
    setenv("TILL_PORT_COM8", device.c_str(), 1);
    return true;
  }
  fs::path log() const { return root_ / "log.txt"; }
  QStringList logArgs() const { return {"--log", QString::fromStdString(log().string())}; }
};

// The whole run in sending order; it begins and ends with a cancel.
const std::vector<std::string> kSix{"trcancel", "trinit", "trline", "trpayment", "trend", "trcancel"};

}  // namespace

TEST_F(FrameTest, SixFramesEachAnswered) {
  StandIn printer(root_, true, logArgs());
  ASSERT_TRUE(mapped(printer));
  const auto report = till::fiscal::frameTestReport("COM8");
  ASSERT_TRUE(report);
  EXPECT_EQ(StandIn::lines(log()), kSix);
  std::size_t at = 0;
  for (int n = 1; n <= 6; ++n) {
    const std::string head = "Lp: " + std::to_string(n) + "    \x02" + kSix[static_cast<std::size_t>(n - 1)] + "\t";
    // The search goes on from the last match, so the heads must appear in this order, not just
    // somewhere in the report.
    at = report->find(head, at);
    ASSERT_NE(at, std::string::npos) << n << ": " << *report;
  }
  EXPECT_TRUE(std::regex_search(*report, std::regex("\x03   il\\.loop: [0-9]+\r$")));
  EXPECT_NE(report->find("bn1\t"), std::string::npos);  // the end confirmed with its document number
}

TEST_F(FrameTest, AnErrorAtTheThirdFrameStopsTheRun) {
  StandIn printer(root_, true, logArgs() + QStringList{"--error", "3:1023"});
  ASSERT_TRUE(mapped(printer));
  const auto report = till::fiscal::frameTestReport("COM8");
  ASSERT_TRUE(report);
  const std::string reply = till::textpl::hdFrame("trline", {{"?", "1023"}});
  // The 18 is the fixed text around the reply: 12 characters up to the carriage return and 6 after
  // it.
  EXPECT_EQ(report->substr(0, 18 + reply.size()), "ERROR ?1023\r" + reply + "   il.");
  // Only the first three names are logged, so nothing was sent after the error.
  EXPECT_EQ(StandIn::lines(log()), std::vector<std::string>(kSix.begin(), kSix.begin() + 3));
}

TEST_F(FrameTest, SilenceIsReportedAfterTheLastPoll) {
  StandIn printer(root_, true, {"--silent", "1"});
  ASSERT_TRUE(mapped(printer));
  const auto report = till::fiscal::frameTestReport("COM8");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->substr(0, 29), "Lp: 1       il.loop: 10001\rLp");
  // Unlike an error, silence does not stop the run: it goes on to the sixth frame.
  EXPECT_NE(report->find("Lp: 6    "), std::string::npos);
}

TEST_F(FrameTest, AnUnmappedPortIsReported) {
  unsetenv("TILL_PORT_COM8");
  EXPECT_FALSE(till::fiscal::frameTestReport("COM8"));
  // The report itself shows nothing; the message comes from frameTest().
  till::fiscal::frameTest();
  ASSERT_EQ(ui_->calls().size(), 1u);
  EXPECT_EQ(ui_->calls()[0].text, cp("Nie mogę otworzyć portu COM8..."));
}
