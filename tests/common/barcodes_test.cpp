// EAN check digits, module strings and the pictures of the bars. The
// pictures are read back by sampling their pixels, not by our own encoder.

#include "common/barcodes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "framework/settings/globals.h"
#include "tests/common/zbar_reader.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::library;

namespace {

class Barcodes : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ensureApp("test_common");
    globals::reset();
    globals::setText("glob_bar", "untouched");
  }
};

TEST_F(Barcodes, CheckDigitsAndValidationFollowTheEanWeights) {
  struct Case {
    const char* digits;
    const char* sum;
  };
  const Case sums[] = {
      {"000000000000", "0"}, {"590123412345", "7"}, {"400638133393", "1"},
      {"9638507", "4"},      {"5512345", "7"},      {"590A23412345", "0"},  // 'A' counts as 0
      {"123456", "!"},       {"5901234123457", "!"}, {"", "!"},
  };
  for (const Case& c : sums) EXPECT_EQ(k_sum(c.digits), c.sum) << c.digits;

  struct Valid {
    const char* code;
    bool ok;
  };
  const Valid codes[] = {
      {"5901234123457", true}, {"5901234123458", false}, {"590123412345", false},
      {"96385074", true},      {"96385075", false},      {"4006381333931", true},
      {"590123412345A", false}, {"5901234123450", false}, {"", false},
  };
  for (const Valid& c : codes) EXPECT_EQ(check_ean(c.code), c.ok) << c.code;
}

TEST_F(Barcodes, ModuleStringsCarryTheGuardsAndSetTheFullCode) {
  const std::string eight = gen_ean8("9638507");
  ASSERT_EQ(eight.size(), 67u);
  EXPECT_EQ(globals::text("glob_bar"), "96385074");
  EXPECT_EQ(eight.substr(0, 3), "101");
  EXPECT_EQ(eight.substr(31, 5), "01010");
  EXPECT_EQ(eight.substr(64), "101");
  // Left digits in set A, right ones in set C: 9 = 0001011, 4 = 1011100.
  EXPECT_EQ(eight.substr(3, 7), "0001011");
  EXPECT_EQ(eight.substr(57, 7), "1011100");
  // An 8-digit code is taken as it is, its last digit not verified.
  EXPECT_EQ(gen_ean8("96385070").substr(57, 7), "1110010");
  EXPECT_EQ(globals::text("glob_bar"), "96385070");

  const std::string thirteen = gen_ean13("590123412345");
  ASSERT_EQ(thirteen.size(), 95u);
  EXPECT_EQ(globals::text("glob_bar"), "5901234123457");
  // First digit 5 gives parity ABBAAB: 9 in A, 0 and 1 in B, 2 and 3 in A, 4 in B.
  EXPECT_EQ(thirteen.substr(3, 42),
            "0001011" "0100111" "0110011" "0010011" "0111101" "0011101");
  EXPECT_EQ(thirteen.substr(45, 5), "01010");
  EXPECT_EQ(thirteen.substr(50, 42),
            "1100110" "1101100" "1000010" "1011100" "1001110" "1000100");
  EXPECT_EQ(thirteen.substr(92), "101");
  EXPECT_EQ(gen_ean13("5901234123457"), thirteen);

  globals::setText("glob_bar", "untouched");
  for (const char* bad : {"59012341234", "59012341234570", ""}) {
    EXPECT_EQ(gen_ean13(bad), "") << bad;
    EXPECT_EQ(gen_ean8(bad), "") << bad;
  }
  EXPECT_EQ(gen_ean8("123456"), "");
  EXPECT_EQ(globals::text("glob_bar"), "untouched");
}

// The modules read off a picture: dark or light in the middle of each
// module's column at the given row.
std::string readModules(const QImage& image, int count, int width, int y) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    const int x = (10 + i) * width + width / 2;
    out += qGray(image.pixel(x, y)) < 128 ? '1' : '0';
  }
  return out;
}

TEST_F(Barcodes, PicturesHoldTheBarsAtTheirSizes) {
  struct Case {
    const char* digits;
    int width;
    double factor;
    int pictureWidth;
    int pictureHeight;
    int guardBottom;  // last pixel row of a guard bar
    int barBottom;    // last pixel row of another bar
  };
  const Case cases[] = {
      {"5901234123457", 2, 0.5, 232, 48, 37, 34},
      {"5901234123457", 0, 0.7, 116, 48, 37, 34},   // width 0 as 1, factor 0.7 as 0.5
      {"5901234123457", 3, 1.0, 348, 75, 64, 59},
      {"96385074", 2, 2.0, 176, 130, 119, 109},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const std::string modules =
        std::string_view(c.digits).size() == 8 ? gen_ean8(c.digits) : gen_ean13(c.digits);
    const QByteArray jpeg = draw_ean(modules, c.width, c.factor, "N");
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8")) << "not a JPEG";
    QImage image;
    ASSERT_TRUE(image.loadFromData(jpeg, "JPG"));
    EXPECT_EQ(image.width(), c.pictureWidth);
    EXPECT_EQ(image.height(), c.pictureHeight);
    const int w = c.width < 1 ? 1 : c.width;
    if (w >= 2) {
      // Every module reads back in the middle of the bars.
      EXPECT_EQ(readModules(image, static_cast<int>(modules.size()), w, 20), modules);
    }
    // Guards reach lower than the other bars; the margins stay white.
    const int guardX = 11 * w + w / 2;                      // module 1
    const int otherX = (10 + 4) * w + w / 2;                // module 4: light in every code
    int dataBar = 0;
    for (size_t k = 3; k < modules.size(); ++k)
      if (modules[k] == '1') { dataBar = static_cast<int>(k) + 1; break; }
    const int dataX = (10 + dataBar) * w + w / 2;
    if (w >= 2) {
      EXPECT_LT(qGray(image.pixel(guardX, c.guardBottom - 1)), 128);
      EXPECT_GT(qGray(image.pixel(guardX, c.guardBottom + 3)), 128);
      EXPECT_LT(qGray(image.pixel(dataX, c.barBottom - 1)), 128);
      EXPECT_GT(qGray(image.pixel(dataX, c.barBottom + 3)), 128);
      EXPECT_GT(qGray(image.pixel(otherX, 20)), 128);
    }
    EXPECT_GT(qGray(image.pixel(2, 2)), 200);
    EXPECT_GT(qGray(image.pixel(image.width() - 3, image.height() - 3)), 200);
  }
}

// An independent reader finds the same digits in the pictures.
TEST_F(Barcodes, PicturesAreReadBackByAnIndependentReader) {
  if (!commontest::zbarPresent()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  testsupport::Sandbox box("zbar");
  ASSERT_TRUE(box.ok());
  struct Case {
    const char* digits;
    int width;
    double factor;
  };
  for (const Case& c : {Case{"590123412345", 2, 1.0}, Case{"9638507", 2, 1.0}, Case{"400638133393", 3, 0.5}}) {
    const std::string modules = std::string_view(c.digits).size() == 7 ? gen_ean8(c.digits) : gen_ean13(c.digits);
    const std::string full = globals::text("glob_bar");
    const std::filesystem::path file = box.root() / (full + ".jpg");
    QFile out(QString::fromStdString(file.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(draw_ean(modules, c.width, c.factor, "N"));
    out.close();
    EXPECT_EQ(commontest::zbarRead(file), full) << c.digits;
  }
}

}  // namespace
