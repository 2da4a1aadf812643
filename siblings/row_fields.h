#pragma once
// Reading one field of a table's current row by name, for the routines that
// only read sibling rows. A missing field, a field of another type or a
// table at end-of-file reads as the empty value of the type asked for.
// Nothing here moves the table, fails or throws.

#include <string>
#include <string_view>

#include "platform/tables/table.h"

namespace till::siblings::fields {

Decimal number(const tables::Table& t, std::string_view field);
int64_t integer(const tables::Table& t, std::string_view field);  // number() truncated
std::string text(const tables::Table& t, std::string_view field);  // as stored, blanks included
std::string trimmedRight(const tables::Table& t, std::string_view field);
Date date(const tables::Table& t, std::string_view field);
DateTime dateTime(const tables::Table& t, std::string_view field);

std::string trimRight(std::string_view s);

}  // namespace till::siblings::fields
