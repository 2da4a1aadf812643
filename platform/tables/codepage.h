#pragma once
// Code pages of table files. Texts inside the program are Windows-1250; a
// table carries a code-page mark in its header, and the engine translates the
// texts of tables marked IBM 852 or Mazovia on every read and write. A table
// without a mark is taken as Windows-1250. Binary-flagged fields are never
// translated.
//
// Translation goes byte for byte through Unicode. A character that has no
// place in the target code page becomes '?' (the box-drawing characters of
// the DOS pages, the typographic quotes of 1250); the Polish letters and
// every other letter both pages share come through unchanged, so a text of
// the program survives a round trip through an 852 or Mazovia table.

#include <cstdint>
#include <string>
#include <string_view>

namespace till::tables {

enum class CodePage { Win1250, Cp852, Mazovia, Other };

// Header marks of the dialect.
constexpr uint8_t kMark1250 = 0xC8;
constexpr uint8_t kMark852 = 0x64;
constexpr uint8_t kMarkMazovia = 0x69;  // the dialect's "620 Mazovia (Polish) MS-DOS"
// Language-driver marks other writers give 852 tables (0x1F among them is
// what the common Python writer puts there).
constexpr uint8_t kMarks852Driver[] = {0x1F, 0x22, 0x23, 0x40};

// The code page a header mark stands for: 0 (no mark) is the program's own,
// 1250, as is 0xC8; 0x64 and the language-driver marks above are 852; 0x69
// is Mazovia; any other mark is Other: a code page the engine does not
// know, so Table::open lets such a table be read but never written (no
// letter is stored in a guessed code page).
CodePage codePageOfMark(uint8_t mark);
uint8_t markOfCodePage(CodePage cp);  // Other gives 0

// Translates in place between the table's code page and 1250. Win1250 and
// Other leave the text unchanged. Never fails; length is preserved.
void toWin1250(CodePage from, char* text, size_t n);
void fromWin1250(CodePage to, char* text, size_t n);
std::string toWin1250(CodePage from, std::string_view text);
std::string fromWin1250(CodePage to, std::string_view text);

}  // namespace till::tables
