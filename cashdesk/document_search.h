#pragma once
// The payment page's three searches over the list of the chosen system and
// kind: by date, by invoice number and year (invoices only), by amount
// still to pay. A search runs in the table's present order and under its
// present filter, the typed values compared as values (never put into an
// expression). The first press searches from the top, the next one goes on
// after the current row.
//
// Found: the table stands on the row, true. Not found: the table stands
// past its last row, false. A combination without a search, or a table not
// open, moves nothing and answers false. Nothing fails or throws.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

enum class SearchBy { Date, Number, Amount };

struct DocumentSearch {
  std::string system, kind;
  SearchBy by = SearchBy::Date;
  Date day;         // `s_data`
  int64_t number = 0, year = 0;  // `s_nr`, `s_rr`
  Decimal amount;   // `s_kw`
};

// The alias the search of a system and kind runs over, "" for none.
std::string searchAlias(const DocumentSearch& search);

// One press of a search button: `next` false for the first press (the
// button grey), true for the next one (green).
bool searchDocuments(const DocumentSearch& search, bool next);

}  // namespace till::cashdesk
