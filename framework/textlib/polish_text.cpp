/*
 * Recodes and filters single-byte text byte by byte, building a new string each time. Recoding
 * rests on one rule: the letter tables list the same letters in the same order, so the position
 * found in the source table is the one to read in the target table. The tables are decoded from
 * their text form on first use and kept for the rest of the run.
 */
#include "framework/textlib/polish_text.h"

#include <array>

namespace till::textpl {

namespace {

// The 18 codes of one table, read once from its text form.
std::array<unsigned char, 18> codesOf(std::string_view table) {
  std::array<unsigned char, 18> out{};
  for (size_t i = 0; i < out.size(); ++i) {
    // Entries are four bytes wide, three digits and a separator. The last one starts at 68, so a
    // table needs at least 71 bytes.
    const std::string_view entry = table.substr(i * 4, 3);
    out[i] = static_cast<unsigned char>((entry[0] - '0') * 100 + (entry[1] - '0') * 10 + (entry[2] - '0'));
  }
  return out;
}

const std::array<unsigned char, 18>& table(std::string_view text) {
  static const auto win = codesOf(kWin), lat = codesOf(kLat), maz = codesOf(kMaz), npl = codesOf(kNpl);
  if (text == kWin) return win;
  if (text == kLat) return lat;
  if (text == kMaz) return maz;
  return npl;
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string cnv_pl(std::string_view text, char source, char target) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return std::string();
  const auto& from = table(source == 'W' ? kWin : source == 'M' ? kMaz : kLat);
  const auto& to = table(target == 'W' ? kWin : target == 'M' ? kMaz : target == 'L' ? kLat : kNpl);
  std::string out(text);
  for (char& ch : out) {
    // c keeps the original byte while ch is overwritten. From 'W' to 'M', 185 is found at index 4
    // and becomes 134.
    const auto c = static_cast<unsigned char>(ch);
    for (size_t i = 0; i < from.size(); ++i) {
      if (from[i] == c) {
        ch = static_cast<char>(to[i]);
        break;
      }
    }
  }
  return out;
}

std::string cnv_nip(std::string_view nip) {
  std::string out;
  for (char ch : nip)
    if (isAsciiAlnum(static_cast<unsigned char>(ch)) && out.size() < 14) out.push_back(ch);
  // "PL 123-456-78-90" leaves twelve characters, PL1234567890, and gets two blanks.
  out.resize(14, ' ');
  return out;
}

std::string up_pl(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // The cast matters where char is signed: the byte 0xB9 would then be negative and match no
    // label.
    switch (static_cast<unsigned char>(ch)) {
      case 0xB9: ch = static_cast<char>(0xA5); break;  // ą
      case 0xE6: ch = static_cast<char>(0xC6); break;  // ć
      case 0xEA: ch = static_cast<char>(0xCA); break;  // ę
      case 0xB3: ch = static_cast<char>(0xA3); break;  // ł
      case 0xF1: ch = static_cast<char>(0xD1); break;  // ń
      case 0xF3: ch = static_cast<char>(0xD3); break;  // ó
      case 0x9C: ch = static_cast<char>(0x8C); break;  // ś
      case 0x9F: ch = static_cast<char>(0x8F); break;  // ź
      case 0xBF: ch = static_cast<char>(0xAF); break;  // ż
      default:
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  const size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace till::textpl
