#pragma once
// The payment page's counterparty filter: one counterparty's documents of
// the chosen system and kind, either listed apart (the counterparty list)
// or, for the vehicle-sales list and the advance lists, as a filter on the
// list's own table that a second use takes off again.
//
// The listed documents are walked by the counterparty's tag in descending
// order; afterwards the table is back on its first tag, ascending, on the
// row it stood on (past its end when it stood there). The code is compared
// as a value, never put into an expression. Nothing fails or throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

// One row of the counterparty list (the cursor FL).
struct FilterRow {
  Date data;
  std::string numer;
  Decimal kwota, pozostaje;
  int64_t rekord = 0;
};

enum class FilterOutcome {
  Nothing,        // no filter for this system and kind, or its table is not open
  Listed,         // `rows` and `leftToPay` hold the counterparty list
  FilterSet,      // the list's own table is filtered by the counterparty
  FilterRemoved,  // the list's own table had a filter; it is gone
};

struct FilterResult {
  FilterOutcome outcome = FilterOutcome::Nothing;
  std::vector<FilterRow> rows;
  Decimal leftToPay;  // `s_kw`: the total left to pay on the listed rows
};

// `which` 1 lists every document of the counterparty, 2 only those with
// something left to pay; 0 does nothing.
FilterResult filterByCounterparty(std::string_view system, std::string_view kind, int64_t code, int which);

// The sibling table a counterparty list row of this system and kind moves
// to; "" for a combination without a counterparty list.
std::string counterpartyListTable(std::string_view system, std::string_view kind);

}  // namespace till::cashdesk
