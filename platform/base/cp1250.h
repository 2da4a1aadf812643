#pragma once
// Windows-1250 <-> Unicode. The program keeps every text as Windows-1250
// bytes (that is what the family's tables, memo files and memory-variable
// files hold); Unicode exists only at the edges: the screen, file names,
// Qt. These routines are those edges.
//
// Contract, shared by every routine here:
// - Bytes 0x00-0x7F are ASCII both ways.
// - The five bytes Windows-1250 leaves undefined (0x81, 0x83, 0x88, 0x90,
//   0x98) map to the C1 controls of the same value (U+0081 ...), so every
//   byte string survives toUtf8 -> fromUtf8 (and toQString -> fromQString)
//   unchanged.
// - A character that Windows-1250 cannot hold becomes '?' (one '?' per
//   character, as Windows does), and so does each byte of malformed UTF-8
//   and each unpaired UTF-16 surrogate. The optional `replaced` counter
//   tells the caller how many such replacements were made, for callers
//   that must refuse a lossy text rather than store it.
// - Nothing throws; the input is never modified.

#include <cstddef>
#include <string>
#include <string_view>

class QString;

namespace till::cp1250 {

// The Unicode code point of one Windows-1250 byte (always defined).
char32_t toUnicode(unsigned char byte);

// The Windows-1250 byte of code point cp, or -1 when the code page has none.
int fromUnicode(char32_t cp);

// Windows-1250 bytes to UTF-8. Never fails.
std::string toUtf8(std::string_view cp1250);

// UTF-8 to Windows-1250 bytes; see the contract above for what cannot be
// represented. When `replaced` is given it receives the number of '?'
// substitutions (0 means the conversion was exact).
std::string fromUtf8(std::string_view utf8, std::size_t* replaced = nullptr);

// Windows-1250 bytes to a QString. Never fails.
QString toQString(std::string_view cp1250);

// QString to Windows-1250 bytes, with the same replacement rule as fromUtf8.
std::string fromQString(const QString& text, std::size_t* replaced = nullptr);

}  // namespace till::cp1250
