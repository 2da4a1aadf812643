// Numbers written into numeric pictures.
#include "platform/base/picture.h"

#include <gtest/gtest.h>

namespace {

struct PictureCase {
  const char* number;
  const char* picture;
  const char* text;
};

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, WritesTheNumberAsTheTransformOfThePlatform) {
  const PictureCase& c = GetParam();
  EXPECT_EQ(till::numberInPicture(*till::Decimal::parse(c.number), c.picture), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Picture,
    ::testing::Values(PictureCase{"1234.5", "9999,999.99", "   1,234.50"},
                      PictureCase{"1234567.891", "9999,999.99", "1234,567.89"},
                      PictureCase{"-12.345", "9999,999.99", "     -12.35"},
                      PictureCase{"0.5", ".99", ".50"},
                      PictureCase{"0", "999.99", "  0.00"},
                      PictureCase{"12345", "999.99", "******"},
                      PictureCase{"-999", "999", "***"},
                      PictureCase{"7", "Kw 999", "Kw   7"}));

}  // namespace
