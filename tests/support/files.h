#pragma once
// Small helpers for files and texts in tests: whole files read and written
// as bytes, Polish texts written in UTF-8 and compared as the program's
// Windows-1250, and memory-variable files written and read by name.
//
// A helper that cannot do its work records a test failure (it never
// throws); what it returns then is empty.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/memvars/memfile.h"

namespace till::testsupport {

namespace fs = std::filesystem;

// The file's bytes; "" for a file that cannot be read.
std::string readAll(const fs::path& p);
// The file made to hold exactly `bytes`, its folders created as needed.
void writeAll(const fs::path& p, std::string_view bytes);
// The names in `dir`, sorted.
std::vector<std::string> namesIn(const fs::path& dir);

// A UTF-8 text as the program's Windows-1250 bytes.
std::string pl(std::string_view utf8);
// A date, a decimal from its text; the test is wrong when they do not parse.
Date day(int y, int m, int d);
Decimal dec(const char* text);

// Memory variables as a settings file holds them.
MemVar textVar(const char* name, const std::string& value);
MemVar numVar(const char* name, int64_t value);
// Writes these variables to `p` (folders created); a failure fails the test.
void writeMem(const fs::path& p, const std::vector<MemVar>& vars);
// The variables of `p` by upper-case name; a failure fails the test.
std::map<std::string, MemVar> readMem(const fs::path& p);

}  // namespace till::testsupport
