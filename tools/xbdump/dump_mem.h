#pragma once
// Dumps a memory-variable file: one JSON line per variable, in file order:
// {"kind":"memvar","name":..,"type":"C"|"N"|"D"|"L","value":..,"width":..,
// "decimals":..}. Reads only.

#include <filesystem>
#include <ostream>
#include <string>

namespace xbdump {

// Writes the lines to `out` and returns 0; on a missing or damaged file
// writes nothing to `out`, puts the reason into `*error` and returns 1.
int dumpMem(const std::filesystem::path& path, std::ostream& out, std::string* error);

}  // namespace xbdump
