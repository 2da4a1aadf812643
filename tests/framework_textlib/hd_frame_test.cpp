// The HD protocol's check sum and frames.

#include "framework/textlib/hd_frame.h"

#include <gtest/gtest.h>

using namespace till::textpl;

// Checks sum_16() against known values, then builds frames with hdFrame() and reads them back with
// readHdFrame(). The reader is also given surrounding noise, an error reply, a changed byte and a
// cut frame, to separate a frame with a wrong sum from no frame.
TEST(HdCheckSum, KnownValuesWithoutLeadingZeros) {
  struct Case {
    std::string text, sum;
  } cases[] = {
      {"123456789", "31C3"},
      {std::string("trcancel") + kTab, "C231"},
      {"", "00"},
      {"A", "58E5"},
  };
  for (const auto& c : cases) EXPECT_EQ(sum_16(c.text), c.sum) << c.text;
  // A CRC below 0x1000 is written with fewer than four digits.
  bool shortSeen = false;
  // Searches for a text whose CRC has a leading zero digit; the flag proves that the branch was
  // really reached.
  for (int i = 0; i < 4096 && !shortSeen; ++i) {
    const std::string text = "x" + std::to_string(i);
    const uint16_t crc = crc16Xmodem(text);
    if (crc != 0 && crc < 0x1000) {
      shortSeen = true;
      EXPECT_LT(sum_16(text).size(), 4u) << text;
      EXPECT_EQ(std::stoul(sum_16(text), nullptr, 16), crc);
    }
  }
  EXPECT_TRUE(shortSeen);
}

TEST(HdFrame, WrittenAndReadBack) {
  const std::string frame = hdFrame("trline", {{"na", "Mleko ziolowe"}, {"vt", "0"}, {"pr", "100"}, {"il", "1"}});
  const std::string body = "trline\tnaMleko ziolowe\tvt0\tpr100\til1\t";
  // The sum covers the command and the fields with the last tab, but not the start byte or "#".
  EXPECT_EQ(frame, "\x02" + body + "#" + sum_16(body) + "\x03");
  std::size_t used = 0;
  const auto read = readHdFrame("noise" + frame + "rest", &used);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->crcOk);
  EXPECT_EQ(read->command, "trline");
  EXPECT_EQ(read->field("na"), "Mleko ziolowe");
  EXPECT_EQ(read->field("il"), "1");
  EXPECT_FALSE(read->error());
  // The five bytes of "noise" count as used, so a caller can drop them together with the frame;
  // "rest" stays.
  EXPECT_EQ(used, 5 + frame.size());
}

TEST(HdFrame, ErrorRepliesDamagedAndPartialFrames) {
  const auto error = readHdFrame(hdFrame("trline", {{"?", "1023"}}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error(), "1023");
  std::string damaged = hdFrame("trinit", {{"bm", "0"}});
  // Index 0 is the start byte, so index 3 turns "trinit" into "trXnit". The frame is still
  // returned, with crcOk false.
  damaged[3] = 'X';
  const auto bad = readHdFrame(damaged);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->crcOk);
  const std::string whole = hdFrame("trend", {{"to", "100"}});
  std::size_t used = 99;
  // Without the end byte there is no frame yet, and used keeps its old value of 99.
  EXPECT_FALSE(readHdFrame(whole.substr(0, whole.size() - 1), &used));
  EXPECT_EQ(used, 99u);
  EXPECT_FALSE(readHdFrame("no frame here"));
}
