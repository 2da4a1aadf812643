#pragma once
// The full index check of a table, for `xbdump --verify`: the table is
// opened for reading only, every tag of its structural index is walked and
// every entry compared with the key computed from its row. One JSON line
// per table: {"kind":"verify","table":path,"whole":bool,"problem":text}.

#include <ostream>
#include <string>

namespace xbdump {

// Returns 0 when the index is whole (or the table has none), 1 when a
// problem was found (also written as the line's "problem") or the table
// cannot be opened (nothing written, *error set).
int verifyTable(const std::string& path, std::ostream& out, std::string* error);

}  // namespace xbdump
