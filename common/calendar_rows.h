#pragma once
// Lookups the calendar windows share over the host's tables. A table the
// host did not open counts as empty. Both move the looked-up table's order
// and row; neither changes the selected work area, fails or throws.

#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/tables/table.h"

namespace till::calendar {

// The table `alias` on the first row of `key` in order `tag`; nullptr when
// the table is not open or the key is not there.
tables::Table* rowOf(std::string_view alias, int tag, const std::string& key);

// A stamp as the tooltips give it: "yyyy.mm.dd hh:mm:ss", then, when the
// login is a user of KODY, two blanks and the user's first name and surname.
std::string userStamp(const DateTime& at, std::string_view login);

}  // namespace till::calendar
