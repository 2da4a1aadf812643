#pragma once
// The owner's letterhead as raw printer lines, and the look-ups of a code's
// name among the numbered global texts.

#include <string>
#include <string_view>

#include "platform/print/raw_queue.h"

namespace till::framework {

// Prints the letterhead through `ldr` with the printer's control codes of
// the globals `nlq1`, `nlq0`, `n1`, `n0`, `p5`, `p10`, `p12`, `p15`: the
// owner's lines `line_adr1` (in large pitch) to `line_adr3`; or, when
// `line_biuro` is "1" and the owner's lines are not all empty, the client
// firm's lines `adf_1` to `adf_3`, a small-pitch line "Sporządzono w biurze
// rachunkowym:" and the owner's lines joined by blanks in bold. A last line
// resets letter quality, bold and pitch. Adds 3 (6 for the office form) to
// the line counter `ll`. Stops at the first line the printer refuses and
// returns its status; `ll` then stays as it was.
print::RawStatus firm_nagl(print::RawOutput& out = print::rawOutput());

// The first of the globals `kls_1` to `kls_50` that is not empty and whose
// first three bytes equal those of `code`; "" when none.
std::string cnv_kls(std::string_view code);

// The same over `nzw_1` to `nzw_11`.
std::string cnv_nzw(std::string_view code);

}  // namespace till::framework
