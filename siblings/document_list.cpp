/*
 * Converts archive list lines to and from entries, and reads, writes and numbers the list files.
 * parseLine() and formatLine() walk the same thirteen fields in the same order, so a change to one
 * field must be made in both and in kFixed. readList() keeps the raw bytes beside each parsed
 * entry and writeList() writes only those bytes, so a changed entry reaches the file only once
 * formatLine() has rebuilt its raw text. nextNumber() looks at both the entries and the copied
 * files in the folder.
 */
#include "siblings/document_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "siblings/keys.h"

namespace till::siblings::documents {
namespace {

// 6+4+6+4+6+150+100+3+3+1+10 = 293; with two date-times of 19 characters a line written here is
// 331 long.
constexpr size_t kFixed = 293;  // every field but the two date-times
constexpr size_t kOwnDateTime = 19;

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, which bytes above 127 would be where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}
std::string trim(std::string_view s) {
  const size_t begin = s.find_first_not_of(' ');
  return begin == std::string_view::npos ? std::string() : trimRight(s.substr(begin));
}

// Blank counts as 0, but a text that is not wholly a number, such as "12a", or one too big for 64
// bits gives none.
std::optional<int64_t> number(std::string_view s) {
  const std::string t = trim(s);
  if (t.empty()) return 0;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Cuts or fills to exactly `width`, since without separators one field of the wrong length would
// shift all those after it.
std::string left(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}
std::string right(int64_t v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() > width) s = s.substr(s.size() - width);
  return std::string(width - s.size(), ' ') + s;
}

// Pads but does not cut: 7 in width 3 is "007", 1234 stays "1234". Negative values count as 0.
std::string zeros(int64_t v, size_t width) {
  std::string s = std::to_string(v < 0 ? 0 : v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}
std::string code6(int64_t code) { return zeros(code, 6); }

QString native(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

std::optional<Entry> parseLine(std::string_view line) {
  if (line.size() < kFixed || (line.size() - kFixed) % 2 != 0) return std::nullopt;
  // The date-time width follows from the length: 331 - 293 = 38, so w = 19. An odd remainder
  // cannot be two equal widths and was turned away above.
  const size_t w = (line.size() - kFixed) / 2;
  size_t at = 0;
  auto take = [&](size_t n) {
    std::string_view f = line.substr(at, n);
    at += n;
    return f;
  };
  Entry e;
  const std::optional<int64_t> num = number(take(6));
  if (!num) return std::nullopt;
  e.numEwid = *num;
  e.timeRej = trim(take(w));
  e.userRej = trimRight(take(4));
  // Only a bad entry number rejects the line; a bad number in this or a later field reads as 0.
  e.pracRej = number(take(6)).value_or(0);
  e.timeDel = trim(take(w));
  e.userDel = trimRight(take(4));
  e.pracDel = number(take(6)).value_or(0);
  e.picPlk = trimRight(take(150));
  e.opis = trimRight(take(100));
  e.status = trimRight(take(3));
  e.rodzaj = trimRight(take(3));
  e.test = trimRight(take(1));
  e.rekord = number(take(10)).value_or(0);
  return e;
}

std::string formatLine(const Entry& e) {
  std::string out;
  out.reserve(kFixed + 2 * kOwnDateTime);
  out += right(e.numEwid, 6);
  out += left(e.timeRej, kOwnDateTime);
  out += left(e.userRej, 4);
  out += right(e.pracRej, 6);
  out += left(e.timeDel, kOwnDateTime);
  out += left(e.userDel, 4);
  out += right(e.pracDel, 6);
  out += left(e.picPlk, 150);
  out += left(e.opis, 100);
  out += left(e.status, 3);
  out += left(e.rodzaj, 3);
  out += left(e.test, 1);
  out += right(e.rekord, 10);
  return out;
}

std::string listDateTime(const DateTime& t) {
  // Blanks of full width; parseLine() trims them back to an empty text.
  return t.isEmpty() ? std::string(kOwnDateTime, ' ') : keys::dateTime(t);
}

std::string listName(std::string_view kind, int64_t code) { return upper(kind) + "_" + code6(code) + ".LST"; }

std::string copyName(std::string_view kind, int64_t code, int64_t number, std::string_view rodzaj) {
  return upper(kind) + "_" + code6(code) + "_" + zeros(number, 3) + "." + std::string(rodzaj);
}

bool readList(const std::filesystem::path& folder, std::string_view kind, int64_t code, std::vector<Line>* out) {
  // Cleared before the checks, so a false result leaves the caller with no lines from an earlier
  // read.
  out->clear();
  QFile file(native(folder / listName(kind, code)));
  // A list that is a link names some other file: not ours to read or write.
  if (QFileInfo(file.fileName()).isSymLink()) return false;
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray all = file.readAll();
  std::vector<Line> lines;
  qsizetype start = 0;
  while (start < all.size()) {
    qsizetype end = all.indexOf('\n', start);
    if (end < 0) end = all.size();
    qsizetype stop = end;
    if (stop > start && all[stop - 1] == '\r') --stop;
    Line l;
    l.raw = std::string(all.constData() + start, static_cast<size_t>(stop - start));
    l.entry = parseLine(l.raw);
    // A file ending in LF leaves the loop without an extra line, so this drops only a lone CR at
    // the very end. Blank lines elsewhere are kept and go back to the file as they were.
    if (!(l.raw.empty() && end == all.size())) lines.push_back(std::move(l));
    start = end + 1;
  }
  *out = std::move(lines);
  return true;
}

bool writeList(const std::filesystem::path& folder, std::string_view kind, int64_t code,
               const std::vector<Line>& lines) {
  QSaveFile file(native(folder / listName(kind, code)));
  // The saved file would follow the link and replace its target.
  if (QFileInfo(file.fileName()).isSymLink()) return false;
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (const Line& l : lines) {
    file.write(l.raw.data(), static_cast<qint64>(l.raw.size()));
    file.write("\r\n", 2);
  }
  // The write calls are not checked because QSaveFile remembers a failed write and commit() then
  // returns false. Returning without commit() discards the temporary file.
  return file.commit();
}

int64_t nextNumber(const std::filesystem::path& folder, std::string_view kind, int64_t code,
                   const std::vector<Line>& lines) {
  int64_t next = 1;
  for (const Line& l : lines)
    if (l.entry) next = std::max(next, l.entry->numEwid + 1);
  // A copy left by an entry removed elsewhere must never be overwritten.
  const QString stem = QString::fromStdString(upper(kind) + "_" + code6(code) + "_");
  // Hidden and System widen the listing to hidden files and dangling links, which would otherwise
  // leave their numbers looking free.
  for (const QString& name : QDir(native(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!name.startsWith(stem, Qt::CaseInsensitive)) continue;
    const QString rest = name.mid(stem.size());
    const qsizetype dot = rest.indexOf('.');
    bool ok = false;
    const int n = rest.left(dot).toInt(&ok);
    // For "O_000123_007.PDF" the rest is "007.PDF": the dot is at 3, n is 7 and next becomes at
    // least 8. Names without exactly three characters before the dot do not count.
    if (ok && dot == 3 && n >= next) next = n + 1;
  }
  return next > 999 ? 0 : next;
}

bool safeRodzaj(std::string_view rodzaj) {
  // The limit of three is the width of the rodzaj field; letters and digits alone keep dots and
  // path separators out of copyName().
  return !rodzaj.empty() && rodzaj.size() <= 3 &&
         std::all_of(rodzaj.begin(), rodzaj.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// "docx" does not fit the three-character field, so its tail "ocx" stands for it and is turned
// back here, while " Pdf" comes back as "Pdf".
std::optional<std::string> openingExtension(std::string_view rodzaj) {
  static const std::array<std::pair<const char*, const char*>, 11> kinds = {{{"JPG", "jpg"},
                                                                            {"BMP", "bmp"},
                                                                            {"TIF", "tif"},
                                                                            {"DOC", "doc"},
                                                                            {"XLS", "xls"},
                                                                            {"TXT", "txt"},
                                                                            {"PDF", "pdf"},
                                                                            {"OCX", "docx"},
                                                                            {"LSX", "xlsx"},
                                                                            {"PEG", "jpeg"},
                                                                            {"IFF", "tiff"}}};
  const std::string key = upper(trim(rodzaj));
  for (const auto& [kind, extension] : kinds) {
    if (key != kind) continue;
    // The short kinds keep their own spelling; the kept tails get the whole
    // extension their application needs.
    return key.size() == 3 && std::string_view(extension).size() == 3 ? std::string(trim(rodzaj)) : std::string(extension);
  }
  return std::nullopt;
}

}  // namespace till::siblings::documents
