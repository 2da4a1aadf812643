/*
 * Filters text, measures time differences and lays out product codes, mostly by scanning bytes
 * into a new string. The routines share no state and lean on the library's other modules: trimming
 * and the Windows-1250 letter table come from polish_text, pattern matching from text_filters and
 * the last-digits key from phone_key.
 */
#include "framework/textlib/small_routines.h"

#include <algorithm>
#include <cctype>

#include "framework/textlib/phone_key.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"

namespace till::textpl {

namespace {

bool isPolishLetter(unsigned char c) {
  for (std::size_t i = 0; i + 3 < kWin.size(); i += 4) {
    if (std::stoi(std::string(kWin.substr(i, 3))) == c) return true;
  }
  return false;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // The length test must come first: std::equal is given no end for b and would read past a
  // shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::string only_dig(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::string only_pl(std::string_view text) {
  static constexpr std::string_view kSigns = " ,/!?.-\"";
  std::string out;
  for (unsigned char c : trim(text)) {
    // The c < 128 guard keeps the locale from deciding about high bytes; those pass only through
    // the letter table.
    if ((c < 128 && std::isalnum(c)) || kSigns.find(static_cast<char>(c)) != std::string_view::npos ||
        isPolishLetter(c))
      out.push_back(static_cast<char>(c));
  }
  return out;
}

bool comp_str(std::string_view text, std::string_view pattern, int length) { return por_kod(text, pattern, length); }

double count_godz(int h1, int m1, int s1, int h2, int m2, int s2) {
  const int first = h1 * 3600 + m1 * 60 + s1;
  const int second = h2 * 3600 + m2 * 60 + s2;
  // From 8:00:00 to 9:30:00 is 5400 seconds, hence 1.5; an integer divisor would give 1.
  return (second - first) / 3600.0;
}

std::string cnv_kres(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '|', '\r');
  return out;
}

std::string cnv_prod(std::string_view code, std::string_view maker, const ProductMasks& masks) {
  if (trim(maker).empty()) {
    std::string out(code.substr(0, std::min<std::size_t>(20, code.size())));
    out.resize(20, ' ');
    return out;
  }
  const ProductMask* chosen = nullptr;
  for (const auto& m : masks)
    if (!m.first.empty() && sameIgnoringCase(trim(m.first), trim(maker))) chosen = &m;
  std::string out;
  if (!chosen) {
    out = std::string(code);
  } else {
    std::size_t next = 0;
    // Mask XXX-XXX.XX turns 12345678 into 123-456.78. When the code runs out, X places add nothing
    // but separators are still copied: 123 in XXX-XXX gives 123-, whose minus is stripped below.
    // Code bytes beyond the last X are dropped.
    for (char c : chosen->second) {
      if (c == ' ') break;
      if (c == 'X') {
        if (next < code.size()) out.push_back(code[next++]);
      } else if (c == '-' || c == '.' || c == '/') {
        out.push_back(c);
      }
    }
  }
  out = trim(out);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// The first call yields the last nine digits reversed, the second turns them back: "+48 601 234
// 567" gives 765432106, then 601234567.
std::string cnv_kom(std::string_view text) { return trans_9(trans_9(text)); }

}  // namespace till::textpl
