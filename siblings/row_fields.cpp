#include "siblings/row_fields.h"

#include "siblings/table_fields.h"

// The folder's readers of row fields live in table_fields; these are the
// names the pickers and the payment questions read them by.
namespace till::siblings::fields {

Decimal number(const tables::Table& t, std::string_view field) { return rows::number(t, field); }
int64_t integer(const tables::Table& t, std::string_view field) { return rows::integer(t, field); }
std::string text(const tables::Table& t, std::string_view field) { return rows::text(t, field); }
std::string trimmedRight(const tables::Table& t, std::string_view field) {
  return rows::trimmedRight(rows::text(t, field));
}
Date date(const tables::Table& t, std::string_view field) { return rows::date(t, field); }
DateTime dateTime(const tables::Table& t, std::string_view field) { return rows::dateTime(t, field); }
std::string trimRight(std::string_view s) { return rows::trimmedRight(s); }

}  // namespace till::siblings::fields
