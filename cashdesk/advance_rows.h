#pragma once
// Changes the payment page makes to the sibling systems' advance rows:
// deleting a disposition (an advance still to take) and correcting the
// invoice number of a refunded warehouse advance.
//
// Both take the page's own test first (today's working day, right K or B),
// then the row's lock, and read the row again under it, so that what
// another workstation wrote since the list was made decides: a row no
// longer in the state the change expects is left alone with a message. A
// refused lock is told by the lock helper. The selected work area is kept.
// Nothing throws.

#include <cstdint>
#include <string_view>

namespace till::cashdesk {

enum class RowChange {
  Done,
  Declined,  // the page's test failed, or the user answered No
  Refused,   // the row's lock could not be taken
  Stale,     // the row changed meanwhile (or is gone): left as it is
  Invalid,   // a typed number that cannot be stored
};

// Deletes disposition `recno` of WPL_WHX (system "WHX", while its status is
// "BLK") or WPL_VHX ("VHX", while "NEW") after the question "Czy
// rzeczywiście chcesz usunąć tę dyspozycję zaliczki?" titled with the
// customer and the złoty amount.
RowChange deleteDisposition(std::string_view system, uint32_t recno);

// Writes the typed number into `f_zal_nr` of WPL_WHX row `recno`: only a
// whole number of at most the field's digits ("12a", "1.5" are refused with
// a message), only while the row is still there (not deleted).
RowChange correctAdvanceInvoiceNumber(uint32_t recno, std::string_view typed);

}  // namespace till::cashdesk
