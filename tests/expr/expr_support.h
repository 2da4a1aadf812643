#pragma once
// A small journal-like row and scope for the expression tests, and a way to
// write an expected value as text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tables/expr.h"

namespace till::exprtest {

// Field order of the test table.
enum Col { KASA, DATA, WALUTA, NAZWA, KWOTA, TIME_REJ, OPIS, PUSTY, ZAPLACONO };

class FakeRow : public ExprRow {
 public:
  std::vector<Value> values;
  int64_t rec = 7;
  bool del = false;
  Value field(int index) const override { return values.at(static_cast<size_t>(index)); }
  int64_t recno() const override { return rec; }
  bool deleted() const override { return del; }
};

inline std::vector<ExprField> journalFields() {
  return {
      {"KASA", ValueType::Number, 2, 0},       {"DATA", ValueType::Date, 8, 0},
      {"WALUTA", ValueType::Text, 3, 0},       {"NAZWA", ValueType::Text, 10, 0},
      {"KWOTA", ValueType::Number, 12, 2},     {"TIME_REJ", ValueType::DateTime, 8, 0},
      {"OPIS", ValueType::Text, 0, 0},         {"PUSTY", ValueType::Number, 5, 0},
      {"ZAPLACONO", ValueType::Number, 12, 2},
  };
}

inline Decimal dec(const char* s) { return *Decimal::parse(s); }
inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// Desk 3 on 2023.03.14, "EUR", "KOWALSKI  ", 1234.50 paid 1000.00.
inline FakeRow journalRow() {
  FakeRow r;
  r.values = {
      Value::number(dec("3")),
      Value::date(ymd(2023, 3, 14)),
      Value::text("EUR"),
      Value::text("KOWALSKI  "),
      Value::number(dec("1234.50")),
      Value::dateTime(*DateTime::fromParts(ymd(2023, 3, 14), 13, 5, 9)),
      Value::text("memo text"),
      Value(),
      Value::number(dec("1000.00")),
  };
  return r;
}

// Expected values written as text: "..." a text, .T./.F. a logical,
// {yyyy.mm.dd} a date ({} empty), .NULL. null, anything else a number
// (compared by value, so 2.5 matches 2.500).
inline ::testing::AssertionResult valueIs(const Value& v, const std::string& want) {
  auto got = [&]() -> std::string {
    switch (v.type()) {
      case ValueType::Null: return ".NULL.";
      case ValueType::Text: return "\"" + v.asText() + "\"";
      case ValueType::Number: return v.asNumber().toString();
      case ValueType::Date: return v.asDate().isEmpty() ? "{}" : "{" + v.asDate().toText() + "}";
      case ValueType::DateTime: return "{" + v.asDateTime().toText() + "}";
      case ValueType::Logical: return v.asLogical() ? ".T." : ".F.";
    }
    return "?";
  }();
  bool match;
  if (v.type() == ValueType::Number && !want.empty() && want[0] != '"' && want[0] != '.' && want[0] != '{') {
    auto d = Decimal::parse(want);
    match = d && *d == v.asNumber();
  } else {
    match = got == want;
  }
  if (match) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

}  // namespace till::exprtest
