#pragma once
// The HD fiscal driver: a receipt (or the paper-feed test "3LINIE") written
// as records into an exchange file in the user's base folder, handed to the
// link program `fisk_lnk` in `fisk_prg`, whose reply in the same file tells
// whether the printer confirmed it.

#include <chrono>
#include <string_view>

#include "cashops/fiscal/receipt_lines.h"
#include "platform/base/decimal.h"

namespace till::fiscal {

// Prints rows 1 to `lp_fisk` of the buffer as a receipt described by `ops`
// in price mode `tpb` ("B" gross, else net) less the advance `zal_kw`, paid
// by `frm` ("0" cash, "2" card, "5" transfer, "6" other), with the remarks
// `uw1` and `uw2` (their "@" and double quotes removed); a description
// beginning with "3LINIE" asks for the paper feed instead.
//
// True when the link program's reply begins with "GOTOWE" (outcome
// Printed) and when the skip rule leaves nothing to print (NotSent; no file,
// nothing run). False after a message in every other case: a rate without
// a letter A to G or an amount of 10,000,000.00 or more (nothing written), a
// missing link program, an exchange file that cannot be written (NotSent);
// a reply without "GOTOWE" (NotSent when it begins with "BLAD", else
// Unknown); a link program still running after linkTimeLimit(), which is
// then stopped (Unknown). The exchange file is removed after every run.
bool fisk_hd(std::string_view ops = "", std::string_view tpb = "N", const Decimal& zal_kw = Decimal(),
             std::string_view frm = "6", std::string_view uw1 = "", std::string_view uw2 = "",
             Outcome* outcome = nullptr);

// The exchange file's name for employee `employee` at `secondsOfDay`
// seconds after midnight: "PAR_", the employee's last four digits, the last
// four characters of the seconds right-aligned in ten, ".FSK".
std::string exchangeFileName(int64_t employee, int64_t secondsOfDay);

// How long the link program may run before it is stopped (3 minutes unless
// set; tests shorten it).
std::chrono::milliseconds linkTimeLimit();
void setLinkTimeLimit(std::chrono::milliseconds limit);

}  // namespace till::fiscal
