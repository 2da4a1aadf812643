#pragma once
// The counterparty document list: the file <K>_<code6>.LST of an archive
// folder, one entry per line, 13 fixed-width fields with no separator, each
// line ending in CR LF, Windows-1250 bytes:
//   num_ewid N6, time_rej T, user_rej C4, prac_rej N6, time_del T,
//   user_del C4, prac_del N6, pic_plk C150, opis C100, status C3,
//   rodzaj C3, test C1, rekord N10
// Texts are left-aligned and blank-filled, numbers right-aligned. A
// date-time field may have any width w as long as both have it: a line
// holds 293 + 2*w characters. This program writes "yyyy.mm.dd hh:mm:ss"
// (19 characters, blanks when empty).
//
// Reading keeps every line as it stands: a line that fits no width is kept
// (and written back untouched) but gives no entry; the entries of the other
// lines are read field by field, date-times as the text they hold. Values
// are data: shown, compared and written back, never run. Nothing throws;
// a failure is a false result after which the files are as they were.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace till::siblings::documents {

// One entry, texts as stored with their padding removed on the right
// (the date-times and numbers trimmed on both sides).
struct Entry {
  int64_t numEwid = 0;
  std::string timeRej, userRej;
  int64_t pracRej = 0;
  std::string timeDel, userDel;
  int64_t pracDel = 0;
  std::string picPlk, opis, status, rodzaj, test;
  int64_t rekord = 0;
};

// One line of the file: its bytes without CR LF, and the entry they hold
// (none when the line fits no width).
struct Line {
  std::string raw;
  std::optional<Entry> entry;
};

// The entry a line holds, or none when its length fits no date-time width
// or its entry number is not a number.
std::optional<Entry> parseLine(std::string_view line);
// The line of an entry, with 19-character date-times (without CR LF).
// Texts longer than their field are cut to it.
std::string formatLine(const Entry& e);
// A date-time in the list's form; blanks for an empty one.
std::string listDateTime(const DateTime& t);

// "O_000123.LST" for kind "o" and code 123 (the kind in capitals).
std::string listName(std::string_view kind, int64_t code);
// "O_000123_007.PDF": the copied file of entry 7 whose rodzaj is "PDF".
std::string copyName(std::string_view kind, int64_t code, int64_t number, std::string_view rodzaj);

// The lines of the list file in `folder`; an empty list when the file is
// missing; false when it exists but cannot be read, or is a symbolic link.
bool readList(const std::filesystem::path& folder, std::string_view kind, int64_t code, std::vector<Line>* out);
// Writes `lines` as the list file: each line's raw bytes and CR LF, to a
// temporary name in the folder renamed over the list. False (the list as it
// was, no temporary file left) when it cannot be written or the list is a
// symbolic link.
bool writeList(const std::filesystem::path& folder, std::string_view kind, int64_t code,
               const std::vector<Line>& lines);

// The number of the next entry: one more than the highest listed, raised
// past any number whose copied file lies in `folder` (any extension, any
// letter case, a link too, dangling or not); 0 when that is beyond 999 (the archive is full).
int64_t nextNumber(const std::filesystem::path& folder, std::string_view kind, int64_t code,
                   const std::vector<Line>& lines);

// rodzaj may become part of a file name: letters and digits only, 1 to 3.
bool safeRodzaj(std::string_view rodzaj);
// The kinds of file the archive hands to the desktop's opener, compared
// without regard to case: JPG BMP TIF DOC XLS TXT PDF and the kept tails of
// the longer extensions (ocx lsx peg iff). The extension a temporary copy
// for opening needs: "docx" for "ocx" and so on, else `rodzaj` itself;
// none for a kind that is not admitted.
std::optional<std::string> openingExtension(std::string_view rodzaj);

}  // namespace till::siblings::documents
