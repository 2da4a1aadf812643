// Fuzz target of the expression compiler and evaluator: any text either
// fails with a status or compiles and evaluates over a journal-like row, and
// what the compile promised about the result (its type, its fixed width)
// holds for the value.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/tables/expr.h"

namespace {

using till::Decimal;
using till::ExprField;
using till::Value;
using till::ValueType;

struct Fields {
  std::vector<ExprField> list;
  std::vector<Value> values;
  void add(const char* name, ValueType t, int width, int decimals, Value v) {
    list.push_back({name, t, width, decimals});
    values.push_back(std::move(v));
  }
};

Value num(const char* s) { return Value::number(*Decimal::parse(s)); }
Value day(int y, int m, int d) { return Value::date(*till::Date::fromYmd(y, m, d)); }

Fields journal() {
  Fields f;
  f.add("KASA", ValueType::Number, 2, 0, num("3"));
  f.add("DATA", ValueType::Date, 8, 0, day(2023, 3, 14));
  f.add("Z_DNIA", ValueType::Date, 8, 0, Value::date(till::Date()));
  f.add("SYSTEM", ValueType::Text, 3, 0, Value::text("KAS"));
  f.add("NUM_EWID", ValueType::Number, 6, 0, num("123456"));
  f.add("MAGAZYN", ValueType::Number, 2, 0, num("0"));
  f.add("WALUTA", ValueType::Text, 3, 0, Value::text("EUR"));
  f.add("ROK", ValueType::Number, 2, 0, num("23"));
  f.add("FAKTURA", ValueType::Number, 5, 0, num("-42"));
  f.add("OPIS", ValueType::Text, 10, 0, Value::text("zaliczka  "));
  f.add("TIME_REJ", ValueType::DateTime, 8, 0,
        Value::dateTime(*till::DateTime::fromParts(*till::Date::fromYmd(2023, 3, 14), 13, 5, 9)));
  f.add("NAZWA", ValueType::Text, 12, 0, Value::text("\xa3\xf3" "d\x9f SA     "));
  f.add("WARTOSC", ValueType::Number, 12, 2, num("1234.50"));
  f.add("ZAPLACONO", ValueType::Number, 12, 2, num("1000.00"));
  f.add("KURS", ValueType::Number, 12, 6, num("4.654321"));
  f.add("STATUS", ValueType::Text, 3, 0, Value::text("CSJ"));
  f.add("UWAGI", ValueType::Text, 0, 0, Value::text("memo"));
  f.add("PUSTY", ValueType::Number, 5, 0, Value());
  f.add("ZNAK", ValueType::Logical, 1, 0, Value::logical(true));
  return f;
}

class Row : public till::ExprRow {
 public:
  explicit Row(const std::vector<Value>* v) : v_(v) {}
  Value field(int i) const override { return (*v_)[static_cast<size_t>(i)]; }
  int64_t recno() const override { return 5; }
  bool deleted() const override { return false; }

 private:
  const std::vector<Value>* v_;
};

class Memvars : public till::ExprMemvars {
 public:
  bool get(std::string_view name, Value* out) const override {
    if (name == "KTR_FLT") *out = num("17");
    else if (name == "RTC_MIN_DAT") *out = Value::text("20010101");
    else return false;
    return true;
  }
};

struct World {
  Fields fields = journal();
  Fields other;
  Memvars memvars;
  till::ExprScope scope;
  World() {
    other.add("KOD", ValueType::Number, 6, 0, num("17"));
    other.add("NAZWA_1", ValueType::Text, 8, 0, Value::text("FIRMA   "));
    scope.setFields(fields.list);
    scope.setMemvars(&memvars);
    static Row otherRow(&other.values);
    scope.addAlias("ODB", other.list, [] { return &otherRow; });
    till::ExprFunction f;
    f.name = "slownie";
    f.minArgs = 1;
    f.maxArgs = 3;
    f.resultType = ValueType::Text;
    f.call = [](std::span<const Value> a, Value* out, std::string* error) {
      if (a[0].type() != ValueType::Number) {
        *error = "needs a number";
        return false;
      }
      *out = Value::text(a[0].asNumber().toString());
      return true;
    };
    scope.addFunction(std::move(f));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  till::Expression e;
  till::ExprStatus s = till::Expression::compile(text, world.scope, &e);
  if (!s.ok()) {
    if (s.message().empty() || !e.isEmpty()) std::abort();
    return 0;
  }
  Row row(&world.fields.values);
  Value v;
  s = e.evaluate(&row, &v);
  if (!s.ok()) {
    if (s.message().empty()) std::abort();
    return 0;
  }
  if (!v.isNull()) {
    if (e.resultType() && *e.resultType() != v.type()) std::abort();
    if (auto w = e.fixedWidth(); w && v.asText().size() != static_cast<size_t>(*w)) std::abort();
  }
  bool holds = false;
  (void)e.test(&row, &holds);
  return 0;
}
