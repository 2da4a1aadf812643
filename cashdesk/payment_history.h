#pragma once
// The payment history of the document the payment page has selected, as
// its history box shows it: the sibling system's payment rows and the cash
// journal's, each half looked up under the date its registration stores it
// by (a vehicle-sales invoice's sibling rows under its registration date and
// time, its journal rows under its date; an invoicing purchase's sibling
// rows under its date and registration time, its journal rows under its
// `z_dnia`).
//
// Reads the current row of the list's open table and moves nothing in it;
// "" for an advance kind, an unknown system or kind, a table not open or at
// its end. Nothing here fails or throws.

#include <string>
#include <string_view>

namespace till::cashdesk {

std::string paymentHistoryOf(std::string_view system, std::string_view kind);

}  // namespace till::cashdesk
