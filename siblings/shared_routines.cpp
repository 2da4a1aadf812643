/*
 * Gathers independent helpers for the sibling programs' data. Some look up one row by key and turn
 * its per-branch amounts into display text, one creates missing calendar months, and others delete
 * files by pattern, verify a file's control line, cut a code out of a text or pass a remote
 * deletion to an installed handler. They report trouble only through their result, an empty text
 * or false, and the deleting ones stay silent. The handler slot is the only state kept here
 * between calls; the table routines work on areas that must already be open.
 */
#include "siblings/shared_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <optional>

#include "framework/settings/globals.h"
#include "framework/text/amounts.h"
#include "platform/base/cp1250.h"
#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/table_fields.h"

namespace till::siblings {

namespace {

using rows::trimmed;

Decimal numberOf(const tables::Table& t, std::string_view field) { return rows::number(t, field); }
std::string textOf(const tables::Table& t, std::string_view field) { return rows::text(t, field); }

// The leading number of a text as the family's val() reads it: blanks,
// a sign, digits and one point; 0 when none.
Decimal leadingNumber(std::string_view s) {
  // Collects the longest numeric start, then drops a plus sign and a trailing point before
  // parsing: " +12.x" gives "+12.", then "12". A sign or point without a digit counts as 0.
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return Decimal();
  size_t j = i;
  if (s[j] == '-' || s[j] == '+') ++j;
  bool point = false, digit = false;
  for (; j < s.size(); ++j) {
    if (s[j] >= '0' && s[j] <= '9') digit = true;
    else if (s[j] == '.' && !point) point = true;
    else break;
  }
  if (!digit) return Decimal();
  std::string n(s.substr(i, j - i));
  if (n[0] == '+') n.erase(0, 1);
  if (n.back() == '.') n.pop_back();
  return Decimal::parse(n).value_or(Decimal());
}

// Day fields are named with two digits, so day 3 becomes "03" as in D_03.
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

bool fixedHoliday(int month, int day) {
  // Holds fixed dates only; a holiday that moves from year to year gets the kind of its weekday.
  static constexpr std::array<std::pair<int, int>, 6> kDays{{{1, 1}, {5, 1}, {5, 3}, {11, 1}, {12, 25}, {12, 26}}};
  for (const auto& [m, d] : kDays)
    if (m == month && d == day) return true;
  return false;
}

// Appends the firm's record of the month with its default days.
bool appendFirmMonth(tables::Table& day, int year, int month) {
  if (!day.appendBlank()) return false;
  bool ok = day.replace("ROK", Value::number(Decimal::fromInt(year))).isOk() &&
            day.replace("MIESIAC", Value::number(Decimal::fromInt(month))).isOk() &&
            day.replace("TYP_GRAF", Value::text("F")).isOk() &&
            day.replace("KOD", Value::number(Decimal::fromInt(0))).isOk();
  // Fields past the month's end are not filled: a month of 30 days leaves D_31 blank.
  const int days = amounts::dni_mies(year, month);
  for (int d = 1; ok && d <= days; ++d) {
    std::optional<Date> date = Date::fromYmd(year, month, d);
    const int weekday = date ? date->dayOfWeek() : 0;
    const char* kind = "R";
    const char* from = "08:00";
    const char* to = "16:00";
    // The holiday test comes before the Saturday test, so 3 May on a Saturday becomes "S" with no
    // hours, not "W" from 10:00 to 14:00.
    if (fixedHoliday(month, d) || weekday == 7) {
      kind = "S", from = "00:00", to = "00:00";
    } else if (weekday == 6) {
      kind = "W", from = "10:00", to = "14:00";
    }
    ok = day.replace("D_" + two(d), Value::text(kind)).isOk() &&
         day.replace("OD_" + two(d), Value::text(from)).isOk() &&
         day.replace("DO_" + two(d), Value::text(to)).isOk();
  }
  return ok;
}

FtpDelete& ftpSlot() {
  // Created on first use, so a handler can be installed even while other static objects are still
  // being set up.
  static FtpDelete slot;
  return slot;
}

// "?" one character, "*" any run; both sides already case-folded.
bool wildcardMatch(const QString& name, const QString& pattern) {
  // star remembers the last "*" and mark where its run ends. On a mismatch the run grows by one
  // character and matching resumes after the star: for "abc" against "*c" the run takes "a", then
  // "b", and "c" matches. Earlier stars never need another try.
  qsizetype n = 0, p = 0, star = -1, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++, mark = n;
    } else if (star >= 0) {
      p = star + 1, n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string fun_zaleg(std::string_view nip) {
  KeepSelectedArea keep;
  tables::Table* odc = tables::workAreas().byAlias("ODC");
  const std::string key = keys::registerNip(nip);
  // A card without a tax number would meet a balance row without one.
  if (odc == nullptr || rows::trimmed(key).empty()) return "";
  // The seek depends on tag 1 being the active order, so the order is set first.
  if (!odc->setOrder(1) || !odc->seekKey(key) || !odc->found()) return "";
  std::string out = "Centr.baz.dan.> " + trimmed(textOf(*odc, "NAZWA_1")) + "   ";
  Decimal total;
  for (int branch = 0; branch <= 4; ++branch) {
    const Decimal due = numberOf(*odc, "ZALEGA_" + std::to_string(branch));
    total += due;
    // A branch that owes nothing is left out: 120.50 in branch 1 alone gives "[1] 120.50" and the
    // currency.
    if (!due.isZero()) out += "[" + std::to_string(branch) + "] " + due.toFixed(2) + " z\xB3, ";
  }
  // The literal is split because a hex escape takes every hex digit that follows; "c" and "a"
  // would otherwise become part of the character codes.
  if (total.isZero()) out += " - brak zaleg\xB3o\x9C" "ci p\xB3" "atniczych";
  return out + "\r\n\r\n";
}

// Makes sure the month has a row for this type and code. An existing row is left as it is; a
// missing one is copied from the firm's row, which is created first if needed. A DAY table that is
// not open counts as success.
bool dod_kal_m(int year, int month, std::string_view type, int64_t code) {
  KeepSelectedArea keep;
  tables::Table* day = tables::workAreas().byAlias("DAY");
  if (day == nullptr) return true;
  const char letter = type.empty() ? ' ' : type[0];
  const bool firm = letter == 'F';
  if (!day->setOrder(1)) return false;
  const std::string firmKey = keys::dayMonth(year, month, 'F', 0);
  if (!firm) {
    if (day->seekKey(keys::dayMonth(year, month, letter, code)) && day->found()) return true;
  }
  if (!day->seekKey(firmKey) || !day->found()) {
    if (!appendFirmMonth(*day, year, month)) return false;
    if (firm) return day->setOrder(0).isOk();
    // The firm's row must be current here, because the copy below reads the current row.
    if (!day->setOrder(1) || !day->seekKey(firmKey) || !day->found()) return false;
  }
  if (firm) return true;
  // The values are read before appendBlank() moves to the new row. gather() then brings in the
  // firm's type and code too, so both are overwritten last.
  const std::vector<Value> firmRow = day->scatter();
  if (!day->appendBlank() || !day->gather(firmRow)) return false;
  return day->replace("TYP_GRAF", Value::text(std::string(1, letter))).isOk() &&
         day->replace("KOD", Value::number(Decimal::fromInt(code))).isOk();
}

void del_files(std::string_view folder, std::string_view pattern) {
  // With separators refused, the pattern can only name files directly in the folder.
  if (pattern.empty() || pattern.find_first_of("/\\") != std::string_view::npos) return;
  const ResolvedPath where = PathMap::current().resolveCp1250(folder);
  if (!where.ok()) return;
  const QString want = cp1250::toQString(pattern).toCaseFolded();
  if (want == u"." || want == u"..") return;
  // Lists files only, hidden and system ones included, so subfolders and their contents stay. Both
  // names are case-folded: "*.TMP" also removes "a.tmp". A file that cannot be removed does not
  // stop the loop.
  QDir dir(where.native);
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& f : files) {
    // A link would reach a file outside the folder.
    if (f.isSymLink() || !wildcardMatch(f.fileName().toCaseFolded(), want)) continue;
    QFile::remove(f.filePath());
  }
}

// Compares the kept lines with a control line holding their count in the first 6 characters and
// their byte sum after "C_SUM=". Lines "1" and "2" have bytes 49 and 50, so "     2 C_SUM=99"
// matches. Without a control line the answer is false.
bool check_c_sum(std::string_view path, std::string_view all) {
  const ResolvedPath where = PathMap::current().resolveCp1250(path);
  if (!where.ok()) return false;
  QFile file(where.native);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const bool everyLine = all == "T" || all == "t";
  std::vector<std::string> lines;
  std::string current;
  auto flush = [&] { lines.push_back(current); current.clear(); };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // CR LF is one line break, not two.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      flush();
    } else {
      current.push_back(c);
      // Longer lines are split into pieces of 250, each judged by its own first 6 characters. A
      // break right after a full piece adds an empty line, which is never kept.
      if (current.size() == 250) flush();
    }
  }
  if (!current.empty()) flush();
  bool control = false;
  Decimal wantCount, wantSum;
  int64_t count = 0, sum = 0;
  for (const std::string& line : lines) {
    const std::string_view head = std::string_view(line).substr(0, 6);
    const bool kept = everyLine ? head.find_first_not_of(' ') != std::string_view::npos
                                : !leadingNumber(head).isZero();
    if (!kept) continue;
    if (line.size() >= 13 && line.compare(7, 6, "C_SUM=") == 0) {
      control = true;
      wantCount = leadingNumber(head);
      wantSum = leadingNumber(line.size() > 13 ? std::string_view(line).substr(13, 12) : std::string_view());
      continue;
    }
    ++count;
    const size_t end = line.find_last_not_of(' ');
    // Trailing blanks are not summed. The cast keeps bytes above 127 positive where char is
    // signed.
    for (size_t i = 0; end != std::string::npos && i <= end; ++i) sum += static_cast<unsigned char>(line[i]);
  }
  return control && wantCount == Decimal::fromInt(count) && wantSum == Decimal::fromInt(sum);
}

std::string info_odz(std::string_view key, std::string_view ownBranch) {
  KeepSelectedArea keep;
  tables::Table* odz = tables::workAreas().byAlias("ODZ");
  if (odz == nullptr) return "";
  if (!odz->setOrder(1) || !odz->seekKey(key) || !odz->found()) return "";
  const std::string param = globals::text("std_param");
  // The own branch is read from the 26th and 27th characters of std_param; a shorter text means
  // branch 0.
  const int own = param.size() > 25 ? static_cast<int>(leadingNumber(param.substr(25, 2)).toInt64()) : 0;
  const bool skipOwn = ownBranch == "NIE";
  std::string out;
  for (int branch = 0; branch <= 4; ++branch) {
    if (skipOwn && branch == own) continue;
    const Decimal qty = numberOf(*odz, "ODZ_" + std::to_string(branch) + "_KS");
    // Only stock above zero is shown: 3.5 in branch 1 gives " 3.5(1)".
    if (qty.sign() > 0) out += " " + qty.round(1).toFixed(1) + "(" + std::to_string(branch) + ")";
  }
  return out;
}

std::string ko_vhx(std::string_view line) {
  const size_t at = line.find('#');
  if (at == std::string_view::npos) return "";
  // Only the first "#" opens a code, and the closing one must stand exactly 17 or 10 characters
  // later. The longer form is tried first, so it wins when both fit: "a#1234567890#b" gives
  // "1234567890".
  if (at + 18 < line.size() && line[at + 18] == '#') return std::string(line.substr(at + 1, 17));
  if (at + 11 < line.size() && line[at + 11] == '#') return std::string(line.substr(at + 1, 10));
  return "";
}

// Does nothing until a handler is installed. The folder setting and the name are joined as they
// are, so the setting must bring its own separator.
void del_ftp(std::string_view name) {
  const FtpDelete& slot = ftpSlot();
  if (!slot) return;
  (void)slot(globals::text("con_name"), globals::text("con_uid"), globals::text("con_pwd"),
             globals::text("con_fol") + std::string(name));
}

// There is one slot, so a new handler replaces the one before.
void setFtpDeleteHandler(FtpDelete handler) { ftpSlot() = std::move(handler); }

}  // namespace till::siblings
