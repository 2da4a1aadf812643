#pragma once
// One raw line to the printer: the text converted from the program's code
// page into the code page that `pd_tppl` names, sent past the printer driver
// to the current raw printer and ended by CR LF.
//
// The line joins the raw printer's open job (platform/print/raw_queue.h):
// it leaves for the device when the caller ends the job or releases the
// printer, so that a sequence of lines arrives as one job.

#include <string_view>

#include "platform/base/value.h"
#include "platform/print/raw_queue.h"

namespace till::framework {

// Sends `line` (Windows-1250) to `out`. First `pd_tppl` becomes "N" when it
// is not one of "W", "L", "M", "N"; then the line converted from "W" to
// that code page (a line of blanks only becomes empty), followed by CR LF,
// is written to the printer's open job. Returns the raw layer's status: on
// failure nothing of the line is queued (`pd_tppl` may have been set to
// "N" all the same).
print::RawStatus ldr(std::string_view line, print::RawOutput& out = print::rawOutput());

// The same for a value: anything but a text counts as an empty line.
print::RawStatus ldr(const Value& line, print::RawOutput& out = print::rawOutput());

}  // namespace till::framework
