/*
 * Pure calculations without shared state; minutesOf and hhmm convert between clock text and
 * minutes, the unit clip works in.
 */
#include "common/calendar_text.h"

#include <algorithm>

#include "platform/base/cp1250.h"

namespace till::calendar {

std::string s_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

int weekOfYear(const Date& day) {
  if (day.isEmpty()) return 0;
  const Date first = *Date::fromYmd(day.year(), 1, 1);
  // With 1 January on a Thursday (4) the shift is 3: Sunday the 4th gives (3 + 3) / 7 + 1 = 1,
  // Monday the 5th (4 + 3) / 7 + 1 = 2.
  const int64_t shift = first.dayOfWeek() - 1;  // days of week 1 before 1 January
  return static_cast<int>((first.daysUntil(day) + shift) / 7) + 1;
}

std::vector<std::pair<int, int>> monthsShown(const Date& start, int days) {
  std::vector<std::pair<int, int>> out;
  if (start.isEmpty()) return out;
  // A negative count is taken as 0, so the month of `start` is still given.
  const Date last = start.addDays(std::max(days, 0));
  int y = start.year(), m = start.month();
  while (y < last.year() || (y == last.year() && m <= last.month())) {
    out.emplace_back(y, m);
    if (++m > 12) m = 1, ++y;
  }
  return out;
}

std::optional<int> minutesOf(std::string_view t) {
  if (t.size() < 5 || t[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  // Only blanks may follow the five characters, so a padded "08:30  " still parses.
  if (t.substr(5).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const int m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 24 || m > 59) return std::nullopt;
  return h * 60 + m;
}

std::string hhmm(int minutes) {
  // The second modulo lifts negative input into range: -30 becomes 1410, "23:30".
  minutes = ((minutes % 1440) + 1440) % 1440;
  const int h = minutes / 60, m = minutes % 60;
  std::string s(5, ':');
  s[0] = char('0' + h / 10), s[1] = char('0' + h % 10), s[3] = char('0' + m / 10), s[4] = char('0' + m % 10);
  return s;
}

std::optional<std::pair<int, int>> clip(int start, int end, int from, int to) {
  if (start > to || end < from) return std::nullopt;
  const int a = std::max(start, from), b = std::min(end, to);
  // Drops an entry that merely touches the window: 60 to 120 against 120 to 180 gives a = b = 120.
  if (b <= a) return std::nullopt;
  return std::make_pair(a, b);
}

std::string leaveText(int kind) {
  switch (kind) {
    case 1: return cp1250::fromUtf8("urlop płatny");
    case 2: return cp1250::fromUtf8("urlop bezpłatny");
    case 3: return cp1250::fromUtf8("nieobecność uspr.");
    case 4: return cp1250::fromUtf8("nieobecn.nieuspr.");
    case 5: return cp1250::fromUtf8("zwolnienie lekar.");
    default: return cp1250::fromUtf8("wolny dzień");
  }
}

WorkingHours storedHours(std::string_view from, std::string_view to) {
  std::string f(from.substr(0, 5)), t(to.substr(0, 5));
  f = std::max(f, std::string("00:00"));
  // "24:00" sorts after "23:59" and is stored as "23:59".
  t = std::min(t, std::string("23:59"));
  t = std::max(t, std::string("00:01"));
  return {f, t};
}

}  // namespace till::calendar
