#pragma once
// Dumps a table (.DBF, or a container's .DBC) as JSON lines: first one line
// of header facts ({"kind":"table", ...}), then one line per field
// ({"kind":"field", ...}, the hidden null-flags field included and marked
// "system"), then one line per row in file order ({"kind":"row","recno":n,
// "deleted":bool,"values":[...]}), the values of the user fields in field
// order, memos in full. Values are as values.h writes them; a field with the
// binary flag, and the G, W and Q types, come out as {"hex":"..."}.
//
// The table is opened for reading only and nothing is written; every row is
// shown, deleted or not, whatever the program-wide switch says.

#include <ostream>
#include <string>

namespace xbdump {

// Writes the dump to `out`; returns 0. When the table cannot be opened
// nothing is written to `out`, `*error` gets the reason and the result is 1;
// when a row or memo cannot be read the dump goes on, the reason goes to
// `*error` and the result is 1.
int dumpTable(const std::string& path, std::ostream& out, std::string* error);

}  // namespace xbdump
