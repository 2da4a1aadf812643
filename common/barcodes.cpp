/*
 * Computes EAN check digits, encodes EAN-8 and EAN-13 numbers as strings of modules and paints
 * such a string as a JPEG. gen_ean8 and gen_ean13 complete the number through k_sum, look up seven
 * modules per digit and leave the full number in `glob_bar`. Their result, "1" for a dark module
 * and "0" for a light one, is what draw_ean takes. It tells the two symbologies apart by the
 * length of the string alone.
 */
#include "common/barcodes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <array>
#include <cmath>

#include "framework/family/defaults.h"
#include "framework/settings/globals.h"

namespace till::library {

namespace {

// Anything but a digit counts as 0, which keeps the index into the ten-entry tables in range.
int digitAt(std::string_view s, size_t i) {
  const char c = s[i];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Number sets A, B and C of the EAN symbologies, seven modules a digit.
constexpr std::array<std::string_view, 10> kSetA = {"0001101", "0011001", "0010011", "0111101",
                                                    "0100011", "0110001", "0101111", "0111011",
                                                    "0110111", "0001011"};
constexpr std::array<std::string_view, 10> kSetB = {"0100111", "0110011", "0011011", "0100001",
                                                    "0011101", "0111001", "0000101", "0010001",
                                                    "0001001", "0010111"};
// Each entry is the set A pattern of the same digit with dark and light swapped.
constexpr std::array<std::string_view, 10> kSetC = {"1110010", "1100110", "1101100", "1000010",
                                                    "1011100", "1001110", "1010000", "1000100",
                                                    "1001000", "1110100"};
// For EAN-13's first digit: which of digits 2 to 7 take set B.
constexpr std::array<std::string_view, 10> kParity = {"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                      "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                      "ABABBA", "ABBABA"};

// The data digits plus their check digit, or "" when the length is neither.
std::string completed(std::string_view digits, size_t dataLength) {
  // A number of full length is taken as it stands; comparing its last digit is the work of
  // check_ean.
  if (digits.size() == dataLength + 1) return std::string(digits);
  if (digits.size() == dataLength) return std::string(digits) + k_sum(digits);
  return {};
}

}  // namespace

std::string k_sum(std::string_view digits) {
  if (digits.size() != 7 && digits.size() != 12) return "!";
  // EAN-13 weighs the odd positions (from 1) once, EAN-8 three times.
  const bool eight = digits.size() == 7;
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const bool odd = i % 2 == 0;
    // For "590123412345" the weights 1, 3, 1, 3 and so on give 83, so the check digit is 7; for
    // "9638507" they start with 3 and give 86, so it is 4.
    sum += digitAt(digits, i) * (odd == eight ? 3 : 1);
  }
  // A sum ending in 0 needs its own case, since 10 - 0 would not be a single digit.
  const int check = sum % 10 == 0 ? 0 : 10 - sum % 10;
  return std::string(1, static_cast<char>('0' + check));
}

bool check_ean(std::string_view code) {
  if (code.size() != 8 && code.size() != 13) return false;
  // The length test above leaves 7 or 12 digits here, so k_sum returns a digit and not "!".
  const std::string check = k_sum(code.substr(0, code.size() - 1));
  return check[0] - '0' == digitAt(code, code.size() - 1);
}

std::string gen_ean8(std::string_view digits) {
  const std::string code = completed(digits, 7);
  // A wrong length returns before `glob_bar` is touched, so the earlier number stays there.
  if (code.empty()) return {};
  // 3 guard modules, 4 x 7, 5 in the middle, 4 x 7 and 3 again make 67.
  std::string out = "101";
  for (size_t i = 0; i < 4; ++i) out += kSetA[digitAt(code, i)];
  out += "01010";
  for (size_t i = 4; i < 8; ++i) out += kSetC[digitAt(code, i)];
  out += "101";
  globals::setText("glob_bar", code);
  return out;
}

std::string gen_ean13(std::string_view digits) {
  const std::string code = completed(digits, 12);
  if (code.empty()) return {};
  // The first digit gets no modules of its own; it shows solely in the choice of sets for the next
  // six. The whole string has 95 modules.
  const std::string_view parity = kParity[digitAt(code, 0)];
  std::string out = "101";
  for (size_t i = 1; i < 7; ++i)
    out += parity[i - 1] == 'B' ? kSetB[digitAt(code, i)] : kSetA[digitAt(code, i)];
  out += "01010";
  for (size_t i = 7; i < 13; ++i) out += kSetC[digitAt(code, i)];
  out += "101";
  globals::setText("glob_bar", code);
  return out;
}

QByteArray draw_ean(std::string_view modules, int moduleWidth, double heightFactor,
                    std::string_view /*digits*/) {
  const int w = moduleWidth < 1 ? 1 : moduleWidth;
  // A factor below 1, zero and negative ones included, becomes 0.5.
  const double factor = heightFactor < 1 ? 0.5 : heightFactor;
  // The 21 extra modules are the light margins: with 95 modules and width 1 the picture is 116
  // wide, the bars fill columns 11 to 105, and 11 columns stay white on the left and 10 on the
  // right.
  const int width = (static_cast<int>(modules.size()) + 21) * w;
  // The 20 are 10 pixels above and 10 below the guard bars. Factor 1 gives a height of 75, guards
  // of 55 and other bars of 50.
  const int height = static_cast<int>(std::lround(20 + 55 * factor));
  const int guardHeight = static_cast<int>(std::lround(55 * factor));
  const int barHeight = static_cast<int>(std::lround(50 * factor));
  // The generators yield 67 or 95 modules, so 90 separates them.
  const bool ean8 = modules.size() < 90;
  auto isGuard = [ean8](int i) {
    // Positions count from 1: the left guard, the middle after 3 + 28 modules and the right guard
    // after 36 + 28. For EAN-13 the halves have 42 modules, hence 46 and 93.
    if (ean8) return i <= 3 || (i >= 32 && i <= 36) || (i >= 65 && i <= 67);
    return i <= 3 || (i >= 46 && i <= 50) || (i >= 93 && i <= 95);
  };

  QImage picture(width, height, QImage::Format_RGB32);
  // A new QImage has undefined pixels, and the loop below paints dark modules only.
  picture.fill(Qt::white);
  {
    // The inner block ends the painter before the picture is saved.
    QPainter painter(&picture);
    for (size_t k = 0; k < modules.size(); ++k) {
      if (modules[k] != '1') continue;
      const int i = static_cast<int>(k) + 1;
      painter.fillRect((10 + i) * w, 10, w, isGuard(i) ? guardHeight : barHeight, Qt::black);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "JPG", family::kBarcodeJpegQuality)) return {};
  return bytes;
}

}  // namespace till::library
