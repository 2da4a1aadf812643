#pragma once
// Document numbers of the cash desk: KP and KW vouchers per desk, advance
// invoices and their corrections per desk or for all desks (row 0), each
// a counter in the table NUM_PAR (alias NPR, opened by the cash module's
// start, one row per owner found on tag 1 by the owner in two characters).

#include <cstdint>
#include <string>
#include <string_view>

namespace till::siblings {

// What a numbering call did. Callers store a number only when Issued: a
// refused draw must not pass as a desk that does not number.
enum class Numbering {
  Issued,          // a new number was raised, written through and handed back
  NothingToIssue,  // KP/KW for a desk outside 1..24, or a code outside the six
  Refused,         // the counter was held elsewhere past the lock wait (told)
};

struct DocumentNumber {
  int64_t number = 0;  // 1 or more when Issued, else 0
  Numbering outcome = Numbering::NothingToIssue;
};

// Positions NPR on the row of `owner`, appending it (kasa = owner, every
// counter 0) under the table's lock when it is missing; the row is sought
// again once the lock is held, so that two workstations create it once.
// False when NPR is not open or its lock was refused (told by the lock
// helper), nothing appended then. Leaves NPR on tag 1 and selected.
bool numParRow(int owner);

// Issues the next number of series `series` ("KP", "KW", "FV", "FVK",
// "FV2", "FVK2") from the row of `desk`: the row locked (through the lock
// helper), its stored counter read under the lock, raised by one, written
// and flushed to disk, unlocked. For the invoice series `*fak_opis` (when
// given) becomes the row's suffix field, blank ones too. The global
// tkb_dod_adr becomes the row's address text, "" whenever nothing was
// issued. A code outside the six shows "Błędny kod dokumentu..." + code
// titled "Niedobrze..." for a second. On anything but Issued no row is
// changed (a missing row may have been created). The selected work area is
// restored.
DocumentNumber get_fnum(int desk, std::string_view series, std::string* fak_opis = nullptr);

}  // namespace till::siblings
