/*
 * Builds printer commands and normalises short texts such as accounts, telephone numbers and
 * codes, by single passes over the bytes. No state is kept between calls. The printer path is
 * layered: the frame wraps the command with its control sum, and the sum is written by the
 * hexadecimal helper. The remaining filters stand alone or share the small character tests at the
 * top, which recognise ASCII only, so Polish letters count as neither letters nor digits.
 */
#include "framework/textlib/text_filters.h"

namespace till::textpl {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(unsigned char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::string btoh(int64_t n) {
  // The range test also protects the table lookup below, whose index n >> 4 must stay under 16.
  // For 27 the two halves are 1 and 11, giving "1B".
  if (n < 0 || n > 255) return "  ";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[n >> 4], kHex[n & 15]};
}

std::string cnv_fisk(std::string_view command) {
  // Only byte values are combined, so the sum stays within 0 to 255 and btoh always returns two
  // digits. The command "1" (0x31) has the sum CE; an empty command has FF.
  unsigned sum = 255;
  for (char ch : command) sum ^= static_cast<unsigned char>(ch);
  return std::string(command) + btoh(sum);
}

std::string oldProtocolFrame(std::string_view command, bool dc2) {
  std::string out = dc2 ? "\x12" : "";
  out += "\x1BP";
  // The sum covers the command alone, not the DC2 or ESC bytes around it, so it must be computed
  // before framing.
  out += cnv_fisk(command);
  out += "\x1B\\";
  return out;
}

int64_t numxor(int64_t a, int64_t b) { return a ^ b; }

std::string utf8encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 128) {
      out.push_back(ch);
    } else {
      // The byte value itself is taken as the code point, with no code page lookup: 234 becomes
      // 195 and 170.
      out.push_back(static_cast<char>(192 + c / 64));
      out.push_back(static_cast<char>(128 + c % 64));
    }
  }
  return out;
}

uint64_t CharToBin(std::string_view text) {
  uint64_t n = 0;
  // A ninth byte would need a shift by 64, which is undefined for a 64-bit number. "AB" gives 65 +
  // 66 * 256 = 16961.
  const size_t len = text.size() < 8 ? text.size() : 8;
  for (size_t i = 0; i < len; ++i) n |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return n;
}

std::string only_asc(std::string_view text, std::string_view extra) {
  static constexpr std::string_view kAllowed = " *?!:,.-()_/@\"";
  // "N" stands for no extra signs; the letter N is allowed anyway as ASCII.
  if (extra == "N") extra = {};
  std::string out(text);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isAsciiAlnum(c) && kAllowed.find(ch) == std::string_view::npos && extra.find(ch) == std::string_view::npos)
      ch = '_';
  }
  return out;
}

std::string del_space(std::string_view text) { return del_znak(text, ' '); }

std::string del_znak(std::string_view text, char ch) {
  std::string out;
  for (char c : text)
    if (c != ch) out.push_back(c);
  return out;
}

// Output goes to a separate string, so a replacement may contain ch without causing a loop; an
// empty one deletes ch.
std::string rep_znak(std::string_view text, char ch, std::string_view replacement) {
  std::string out;
  for (char c : text) {
    if (c == ch)
      out += replacement;
    else
      out.push_back(c);
  }
  return out;
}

std::string fk_dop(std::string_view suffix) {
  if (isBlank(suffix)) return std::string();
  // The suffix is not trimmed: " A" becomes "/ A".
  return "/" + std::string(suffix);
}

// Stopping at one byte means "..." shortens to "." and not to nothing.
std::string no_krop(std::string_view text) {
  size_t end = text.size();
  while (end > 1 && (text[end - 1] == ' ' || text[end - 1] == '.')) --end;
  return std::string(text.substr(0, end));
}

std::string add_zero(std::string_view text) {
  std::string out(text);
  // Without this test a blank text would turn into zeros. "  12" becomes "0012", and blanks after
  // the first other byte stay.
  if (isBlank(text)) return out;
  for (char& ch : out) {
    if (ch != ' ') break;
    ch = '0';
  }
  return out;
}

std::string fill_knt(std::string_view account) {
  std::string out(account);
  if (out.size() < 15) out.resize(15, ' ');
  for (size_t i = 0; i < 15; ++i) {
    // These two places are overwritten, not inserted, so the account must already leave room for
    // them. "201" becomes "201-0000-000000".
    if (i == 3 || i == 8)
      out[i] = '-';
    else if (out[i] == ' ')
      out[i] = '0';
  }
  return out;
}

bool test_dos(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  // Only trailing blanks are cut off, so a leading or inner blank fails the test.
  for (size_t i = 0; i <= end; ++i)
    if (!isAsciiAlnum(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool por_kod(std::string_view code, std::string_view pattern, int count) {
  // A count of zero or less compares nothing and gives true. With count 3, "AB" does not match
  // "AB?", since "?" needs a byte to stand for.
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<size_t>(i);
    const bool inCode = at < code.size(), inPattern = at < pattern.size();
    if (!inCode || !inPattern) {
      if (inCode != inPattern) return false;
      continue;
    }
    if (pattern[at] != '?' && pattern[at] != code[at]) return false;
  }
  return true;
}

std::string del_ch13(std::string_view text) {
  std::string out;
  std::string pending;  // blank lines kept back until a non-blank line follows
  size_t i = 0;
  // The bound includes text.size() so that an empty text still makes one pass. "A", LF, LF, "B",
  // CR LF, LF becomes "A", CR, CR, "B", CR: the inner empty line is released by "B", the last one
  // is never released.
  while (i <= text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(i, end - i);
    if (isBlank(line)) {
      pending.append(line).push_back('\r');
    } else {
      out += pending;
      pending.clear();
      out.append(line).push_back('\r');
    }
    // Must come before the next step, which reads text[end] and would go past the text here.
    if (end == text.size()) break;
    i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    if (i == text.size()) break;  // a final line break ends the last line, it opens none
  }
  return out;
}

std::string to_tel(std::string_view phone) {
  std::string out;
  for (char ch : phone)
    if (isDigit(static_cast<unsigned char>(ch))) out.push_back(ch);
  // "601-234-567" becomes 48601234567; a number typed with its prefix has eleven digits and stays
  // as it is.
  if (out.size() == 9) out.insert(0, "48");
  return out;
}

}  // namespace till::textpl
