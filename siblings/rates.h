#pragma once
// The exchange rate every conversion between a foreign currency and the
// złoty uses: the average rate (KURS_SR) of the newest rate table of the
// currency dated on or before a day, from TAB_KUR (opened by the cash
// module's start, tag 1 currency + date text).

#include <optional>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::siblings {

// The rate of `currency` (Windows-1250 text) on `day`, tomorrow when no day
// is given, so that a table dated tomorrow counts too.
// - 1 for the złoty: a currency that, trimmed, is empty or occurs inside
//   "ZL|ZL|ZLP|PLN|ZŁ|zł"; glob_tab "" and glob_tad the empty date then.
// - Else the KURS_SR of the newest row of exactly that currency (no
//   trimming, no case folding) dated on or before the day, with glob_tab
//   its TABELA (trailing blanks cut) and glob_tad its DATA.
// - 0 with glob_tab "nie znaleziono" and glob_tad empty when there is no
//   such row, or when TAB_KUR is not open (no message then).
// TAB_KUR is left on tag 1 in descending order; the selected work area is
// restored. Nothing is written.
Decimal ask_krs(std::string_view currency, std::optional<Date> day = std::nullopt);

}  // namespace till::siblings
