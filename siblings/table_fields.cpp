/*
 * Gives the current row's fields as typed values: the typed readers share valueOf, then compare
 * the value's type before unwrapping it. An absent field and an empty one therefore read alike;
 * has() tells them apart.
 */
#include "siblings/table_fields.h"

#include "platform/base/value.h"

namespace till::siblings::rows {

namespace {
Value valueOf(const tables::Table& t, std::string_view field) {
  // End of file and the field's index are tested first, so value() is asked only for a field of a
  // real row.
  if (t.eof() || t.fieldIndex(field) < 0) return Value();
  return t.value(field);
}
}  // namespace

bool has(const tables::Table& t, std::string_view field) { return t.fieldIndex(field) >= 0; }

std::string text(const tables::Table& t, std::string_view field) {
  Value v = valueOf(t, field);
  return v.type() == ValueType::Text ? v.asText() : std::string();
}

Decimal number(const tables::Table& t, std::string_view field) {
  Value v = valueOf(t, field);
  return v.type() == ValueType::Number ? v.asNumber() : Decimal();
}

int64_t integer(const tables::Table& t, std::string_view field) { return number(t, field).toInt64(); }

Date date(const tables::Table& t, std::string_view field) {
  Value v = valueOf(t, field);
  return v.type() == ValueType::Date ? v.asDate() : Date();
}

DateTime dateTime(const tables::Table& t, std::string_view field) {
  Value v = valueOf(t, field);
  return v.type() == ValueType::DateTime ? v.asDateTime() : DateTime();
}

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  // Empty or all-blank text ends here, since the length below needs both ends found. Only the
  // space is cut; tabs stay.
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string trimmedRight(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

}  // namespace till::siblings::rows
