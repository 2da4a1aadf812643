#pragma once
// A value as the table engine, the expression language and the memory
// variables see it: one field, one variable or one expression result.
// Texts are bytes in Windows-1250 (the program's inner code page).

#include <string>
#include <utility>
#include <variant>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till {

enum class ValueType { Null, Text, Number, Date, DateTime, Logical };

class Value {
 public:
  Value() = default;  // Null
  static Value text(std::string s) { return Value(std::move(s)); }
  static Value number(Decimal d) { return Value(d); }
  static Value date(Date d) { return Value(d); }
  static Value dateTime(DateTime t) { return Value(t); }
  static Value logical(bool b) { return Value(b); }

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool isNull() const { return v_.index() == 0; }
  const std::string& asText() const { return std::get<std::string>(v_); }
  const Decimal& asNumber() const { return std::get<Decimal>(v_); }
  const Date& asDate() const { return std::get<Date>(v_); }
  const DateTime& asDateTime() const { return std::get<DateTime>(v_); }
  bool asLogical() const { return std::get<bool>(v_); }

  bool operator==(const Value& o) const = default;

 private:
  explicit Value(std::string s) : v_(std::move(s)) {}
  explicit Value(Decimal d) : v_(d) {}
  explicit Value(Date d) : v_(d) {}
  explicit Value(DateTime t) : v_(t) {}
  explicit Value(bool b) : v_(b) {}
  std::variant<std::monostate, std::string, Decimal, Date, DateTime, bool> v_;
};

}  // namespace till
