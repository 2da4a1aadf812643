#include "siblings/row_fields.h"

namespace till::siblings::fields {

namespace {

Value read(const tables::Table& t, std::string_view field) {
  Value v;
  if (t.eof() || !t.get(field, &v).isOk()) return Value();
  return v;
}

}  // namespace

Decimal number(const tables::Table& t, std::string_view field) {
  Value v = read(t, field);
  return v.type() == ValueType::Number ? v.asNumber() : Decimal();
}

int64_t integer(const tables::Table& t, std::string_view field) { return number(t, field).toInt64(); }

std::string text(const tables::Table& t, std::string_view field) {
  Value v = read(t, field);
  return v.type() == ValueType::Text ? v.asText() : std::string();
}

std::string trimmedRight(const tables::Table& t, std::string_view field) { return trimRight(text(t, field)); }

Date date(const tables::Table& t, std::string_view field) {
  Value v = read(t, field);
  return v.type() == ValueType::Date ? v.asDate() : Date();
}

DateTime dateTime(const tables::Table& t, std::string_view field) {
  Value v = read(t, field);
  return v.type() == ValueType::DateTime ? v.asDateTime() : DateTime();
}

std::string trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace till::siblings::fields
