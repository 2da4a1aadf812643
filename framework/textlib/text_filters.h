#pragma once
// Small text filters of the family: the fiscal printer's old-protocol
// control sum and frame, character filters, number and hex helpers, and the
// forms of accounts, telephones and document-number suffixes.
//
// Every text is bytes (Windows-1250 inside the program). The routines are
// pure: they never fail, never throw and never change their input.

#include <cstdint>
#include <string>
#include <string_view>

namespace till::textpl {

// `command` followed by its old-protocol control sum: 255 combined by
// exclusive or with every byte of `command` in turn, as two capital
// hexadecimal digits.
std::string cnv_fisk(std::string_view command);

// The old protocol's frame of one command: ESC "P", the command with its
// control sum, ESC "\"; with `dc2` a DC2 byte goes before it.
std::string oldProtocolFrame(std::string_view command, bool dc2 = false);

// Bitwise exclusive or.
int64_t numxor(int64_t a, int64_t b);

// 0 to 255 as two capital hexadecimal digits; any other number gives two
// blanks.
std::string btoh(int64_t n);

// Every byte below 128 stays; every other byte b becomes the two bytes
// 192 + b / 64 and 128 + b % 64 (the UTF-8 form of the code point b).
std::string utf8encode(std::string_view text);

// The bytes read as an unsigned little-endian number, first byte lowest.
// Only the first eight bytes count (a longer text would not fit).
uint64_t CharToBin(std::string_view text);

// `text` of the same length in which every byte that is not an ASCII digit
// or letter, a blank, one of * ? ! : , . - ( ) _ / @ " nor one of `extra`
// becomes "_". An `extra` of "N" allows nothing more.
std::string only_asc(std::string_view text, std::string_view extra = "N");

// All blanks removed.
std::string del_space(std::string_view text);

// Every occurrence of `ch` removed.
std::string del_znak(std::string_view text, char ch);

// Every occurrence of `ch` replaced by `replacement`, in one scan from the
// left (a replacement is not scanned again).
std::string rep_znak(std::string_view text, char ch, std::string_view replacement);

// The optional extra part of a document number: "" for an empty or blank
// suffix, else "/" followed by the suffix.
std::string fk_dop(std::string_view suffix);

// Trailing blanks and points removed, but at least one byte kept (an empty
// text stays empty).
std::string no_krop(std::string_view text);

// Each leading blank becomes "0"; a text of blanks only stays as it is.
std::string add_zero(std::string_view text);

// The account form 000-0000-000000: the text padded with blanks to 15
// bytes; of its first 15 positions the 4th and 9th become "-" and every
// other blank "0". Bytes past the 15th stay.
std::string fill_knt(std::string_view account);

// True when `text` without its trailing blanks is not empty and holds ASCII
// letters and digits only.
bool test_dos(std::string_view text);

// True when each of the first `count` bytes of `code` equals the byte of
// `pattern` at that place, "?" in the pattern matching any byte. A place past
// the end of either text matches only a place past the end of the other.
bool por_kod(std::string_view code, std::string_view pattern, int count);

// The text split into lines at CR, LF or CR LF, trailing empty or blank
// lines dropped, the other lines joined each followed by CR.
std::string del_ch13(std::string_view text);

// Only the digits of a telephone number; exactly nine digits get the country
// prefix "48" in front.
std::string to_tel(std::string_view phone);

}  // namespace till::textpl
