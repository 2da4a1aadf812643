/*
 * Fixed-position text helpers without shared state: each result depends on the arguments alone.
 * Unusable input to the size test or the digit coding gives an empty string instead of an error.
 * szyfr_c() and deszyfr_c() are inverses and must change together, as both build on the same
 * offset, length limit and four-digit groups.
 */
#include "common/text_routines.h"

#include <cstdio>

#include "framework/family/defaults.h"

namespace till::library {

namespace {

// The character at a position counted from 1, or NUL past the end.
char at(std::string_view s, size_t position) {
  return position >= 1 && position <= s.size() ? s[position - 1] : '\0';
}

bool isConstruction(char c) { return c == 'R' || c == 'T' || c == 'M'; }
bool isCross(char c) { return c == 'x' || c == 'X'; }

}  // namespace

std::string typ_ozn(std::string_view code) {
  if (code.empty()) return {};
  // In "205/55R16" the slash is character 4 and the R character 7. A code too short for a position
  // reads as NUL there and simply fails the test.
  if (at(code, 4) == '/' && isConstruction(at(code, 7))) return "1";
  if (isCross(at(code, 3)) && at(code, 6) == '.' && isConstruction(at(code, 9))) return "2";
  if (isCross(at(code, 3)) && at(code, 5) == '.' && isConstruction(at(code, 8))) return "3";
  return {};
}

std::string dtogr(const Date& date) {
  // The blanks keep the ten-character width of a real date.
  if (date.isEmpty()) return "  .  .    ";
  char out[16];
  std::snprintf(out, sizeof out, "%02d.%02d.%04d", date.day(), date.month(), date.year());
  return out;
}

bool check_rodzaj(std::string_view kind, const Decimal& o, const Decimal& d, const Decimal& c,
                  const Decimal& m, const Decimal& other) {
  // Starts at the switch for other kinds, so an unknown or empty kind needs no branch.
  const Decimal* sw = &other;
  if (kind == "O") sw = &o;
  else if (kind == "D") sw = &d;
  else if (kind == "C") sw = &c;
  else if (kind == "M") sw = &m;
  return !sw->isZero();
}

std::string szyfr_c(std::string_view text, int n) {
  // Tested before the casts to size_t, which would turn a negative n into a huge length.
  if (n < 0 || n > family::kScramblerMaxLength) return {};
  std::string out;
  out.reserve(static_cast<size_t>(n) * 4);
  for (int i = 1; i <= n; ++i) {
    const int code = static_cast<unsigned char>(at(text, static_cast<size_t>(i)));
    char group[8];
    // Subtracting the position as well gives equal characters different groups at different
    // places.
    std::snprintf(group, sizeof group, "%04d", family::kScramblerOffset - i - code);
    out += group;
  }
  return out;
}

std::string deszyfr_c(std::string_view digits, int n) {
  if (n < 0 || n > family::kScramblerMaxLength || digits.size() < static_cast<size_t>(n) * 4)
    return {};
  std::string out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    int value = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Group i starts at (i - 1) * 4, so the third begins at index 8. One bad group empties the
      // whole result.
      const char ch = digits[(static_cast<size_t>(i) - 1) * 4 + k];
      if (ch < '0' || ch > '9') return {};
      value = value * 10 + (ch - '0');
    }
    const int code = family::kScramblerOffset - value - i;
    if (code < 0 || code > 255) return {};
    out += static_cast<char>(code);
  }
  return out;
}

std::string check_letters(std::string_view text) {
  static constexpr std::string_view kSigns = " =_/\\|[]{}()!@#$%&^*-+,.'`";
  std::string kept;
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                         (c >= 'A' && c <= 'Z') || kSigns.find(c) != std::string_view::npos;
    if (allowed) kept += c;
  }
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  // "a;b " loses the semicolon and the trailing blank, then is filled to its old length of 4: "ab"
  // and two blanks.
  kept.resize(text.size(), ' ');
  return kept;
}

}  // namespace till::library
