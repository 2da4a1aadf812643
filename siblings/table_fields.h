#pragma once
// Readers of the current row of a sibling table, for the routines of this
// folder that read the siblings' rows field by field.
//
// A field the table lacks, a value of another type, or a table at
// end-of-file reads as the empty value of the type asked for (texts at
// their full width). Nothing fails, reports or throws.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/tables/table.h"

namespace till::siblings::rows {

std::string text(const tables::Table& t, std::string_view field);
Decimal number(const tables::Table& t, std::string_view field);
int64_t integer(const tables::Table& t, std::string_view field);  // number() truncated
Date date(const tables::Table& t, std::string_view field);
DateTime dateTime(const tables::Table& t, std::string_view field);
bool has(const tables::Table& t, std::string_view field);

// Blanks cut at both ends / at the end only.
std::string trimmed(std::string_view s);
std::string trimmedRight(std::string_view s);

}  // namespace till::siblings::rows
