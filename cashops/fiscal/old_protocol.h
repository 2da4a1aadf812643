#pragma once
// The old-protocol fiscal driver: receipts and the daily and periodic
// reports sent as command frames to the printer queue `fisk_d_name`, all
// frames of one call as one raw job. The printer answers nothing on this
// path, so "printed" means the queue took the job.

#include <string_view>

#include "cashops/fiscal/receipt_lines.h"
#include "platform/base/decimal.h"
#include "platform/print/raw_queue.h"

namespace till::fiscal {

// Prints what the buffer asks for: rows 1 to `lp_fisk` as a receipt
// described by `ops` in price mode `tpb` ("N", "B" or "M") less the advance
// `zal_kw`; `lp_fisk` -1 the daily report; -2 the periodic report of the two
// dates yyyy.mm.dd written one after the other in `ops`.
//
// False, nothing sent and no message, when `fisk_opc` is not "T" or the
// queue name is blank. False with a message, nothing sent, when a rate has
// no letter or an amount is 10,000,000.00 or more, and when the queue
// cannot be selected or does not take the job. True otherwise, also when
// the skip rule leaves nothing to print or nothing was asked for. An
// aggregated receipt leaves its aggregated rows in the buffer. `outcome`,
// when given, receives Printed when a job was taken, else NotSent.
bool fisk_fak(std::string_view ops, std::string_view tpb = "N", const Decimal& zal_kw = Decimal(),
              Outcome* outcome = nullptr, print::RawOutput& out = print::rawOutput());

}  // namespace till::fiscal
