#pragma once
// The small calculations of the family's calendar windows, apart from any
// widget: the XML escape, week numbers, which months a calendar shows,
// HH:MM hours and the clipping of a bar to a day's time window. Texts are
// Windows-1250 bytes. Nothing here fails, throws or touches a table.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/date.h"

namespace till::calendar {

// `s_xml`: "&", "<", ">", "'" and the double quote replaced by their XML
// entities, every other character kept; "" gives "".
std::string s_xml(std::string_view text);

// The week of the year of `day`, weeks beginning on Monday, week 1 the one
// holding 1 January; 0 for an empty date.
int weekOfYear(const Date& day);

// The months (year, month) from the month of `start` to the one holding
// `start` + `days`, in order; none for an empty start.
std::vector<std::pair<int, int>> monthsShown(const Date& start, int days);

// Minutes after midnight of an "HH:MM" text with hours 00-24 and minutes
// 00-59 (24:00 is 1440); nullopt for anything else.
std::optional<int> minutesOf(std::string_view hhmm);

// "HH:MM" of minutes after midnight, taken modulo a day.
std::string hhmm(int minutes);

// What of [start, end] (minutes) lies inside the window [from, to]; nullopt
// when the entry starts after the window's end or ends before its start,
// or leaves nothing of the window.
std::optional<std::pair<int, int>> clip(int start, int end, int from, int to);

// The small text of a day in leave of kind `kind` (1 "urlop płatny" ...
// any unknown kind "wolny dzień").
std::string leaveText(int kind);

// The hours a working day is stored with: the typed from-hour raised to
// "00:00" and the to-hour kept within "00:01" to "23:59", compared as text.
struct WorkingHours {
  std::string from, to;
};
WorkingHours storedHours(std::string_view from, std::string_view to);

}  // namespace till::calendar
