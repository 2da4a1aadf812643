// Raw printer lines: converted into the printer's code page and sent with
// CR LF to the current raw printer.

#include "framework/text/raw_line.h"

#include <gtest/gtest.h>

#include "tests/framework_text/words_fixture.h"

using namespace till;
using namespace wordstest;

using RawLine = QueueRun;

TEST_F(RawLine, FoldedLineFollowedByCrLfReachesTheQueue) {
  globals::setText("pd_tppl", "N");
  ASSERT_TRUE(framework::ldr(cp("Łódź"), out_).ok());
  ASSERT_TRUE(out_.release().ok());
  EXPECT_EQ(readAll(queueFile_), "Lodz\r\n");
}

TEST_F(RawLine, LinesGoOutInTheCodePageNamedAndTogetherAsOneJob) {
  globals::setText("pd_tppl", "L");
  ASSERT_TRUE(framework::ldr(cp("Łódź"), out_).ok());
  globals::setText("pd_tppl", "W");
  ASSERT_TRUE(framework::ldr(cp("Łódź"), out_).ok());
  EXPECT_FALSE(fs::exists(queueFile_));  // nothing leaves before the job ends
  ASSERT_TRUE(out_.release().ok());
  EXPECT_EQ(readAll(queueFile_), "\x9D\xA2" "d\xAB\r\n" + cp("Łódź") + "\r\n");
}

TEST_F(RawLine, AnUnknownCodePageBecomesTheAsciiFold) {
  globals::setText("pd_tppl", "X");
  ASSERT_TRUE(framework::ldr(cp("żółw"), out_).ok());
  EXPECT_EQ(globals::text("pd_tppl"), "N");
  ASSERT_TRUE(framework::ldr(Value::number(Decimal::fromInt(5)), out_).ok());  // not a text: an empty line
  ASSERT_TRUE(out_.release().ok());
  EXPECT_EQ(readAll(queueFile_), "zolw\r\n\r\n");
}
