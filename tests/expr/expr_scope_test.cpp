// Names an expression reaches through its scope: memory variables, program
// values, registered functions and other tables' fields under their alias;
// text read from data is only ever a value.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "tests/expr/expr_support.h"

namespace till::exprtest {
namespace {

class MapMemvars : public ExprMemvars {
 public:
  std::map<std::string, Value, std::less<>> vars;
  bool get(std::string_view name, Value* out) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    *out = it->second;
    return true;
  }
};

Value eval(const ExprScope& scope, const char* text, const ExprRow* row = nullptr) {
  Expression e;
  ExprStatus s = Expression::compile(text, scope, &e);
  EXPECT_TRUE(s.ok()) << s.message();
  Value v;
  s = e.evaluate(row, &v);
  EXPECT_TRUE(s.ok()) << s.message();
  return v;
}

TEST(ExprScope, FieldsComeBeforeMemoryVariablesUnlessQualifiedWithM) {
  MapMemvars mv;
  mv.vars["KASA"] = Value::number(dec("9"));
  mv.vars["RTC_MIN_DAT"] = Value::text("20010101");
  ExprScope scope;
  scope.setFields(journalFields());
  scope.setMemvars(&mv);
  FakeRow row = journalRow();
  EXPECT_TRUE(valueIs(eval(scope, "kasa", &row), "3"));
  EXPECT_TRUE(valueIs(eval(scope, "m.kasa", &row), "9"));
  EXPECT_TRUE(valueIs(eval(scope, "M->Kasa", &row), "9"));
  EXPECT_TRUE(valueIs(eval(scope, "dtos(data) >= rtc_min_dat", &row), ".T."));

  // The variable is read at each evaluation, and its disappearance is an error.
  Expression e;
  ASSERT_TRUE(Expression::compile("m.kasa * 2", scope, &e).ok());
  mv.vars["KASA"] = Value::number(dec("4"));
  Value v;
  ASSERT_TRUE(e.evaluate(&row, &v).ok());
  EXPECT_TRUE(valueIs(v, "8"));
  mv.vars.erase("KASA");
  EXPECT_EQ(e.evaluate(&row, &v).error(), ExprError::UnknownName);
}

TEST(ExprScope, ProgramValuesAreReadAtEachEvaluation) {
  ExprScope scope;
  std::string sys = "ZORU";
  ASSERT_TRUE(scope.addValue("glob_sys", [&] { return Value::text(sys); }, ValueType::Text));
  EXPECT_FALSE(scope.addValue("GLOB_SYS", [] { return Value(); }));
  EXPECT_FALSE(scope.addValue("1bad", [] { return Value(); }));
  Expression e;
  ASSERT_TRUE(Expression::compile("GLOB_SYS + '!'", scope, &e).ok());
  EXPECT_EQ(e.fixedWidth(), std::nullopt);
  sys = "KAS";
  Value v;
  ASSERT_TRUE(e.evaluate(nullptr, &v).ok());
  EXPECT_TRUE(valueIs(v, "\"KAS!\""));
  // A declared type is held to.
  ASSERT_TRUE(Expression::compile("glob_sys + 1", scope, &e).error() == ExprError::Type);
}

ExprFunction strzero() {
  ExprFunction f;
  f.name = "strzero";
  f.minArgs = 2;
  f.maxArgs = 3;
  f.resultType = ValueType::Text;
  f.call = [](std::span<const Value> a, Value* out, std::string* error) {
    if (a[0].type() != ValueType::Number || a[1].type() != ValueType::Number) {
      *error = "needs numbers";
      return false;
    }
    int w = static_cast<int>(a[1].asNumber().toInt64());
    std::optional<std::string> s = a[0].asNumber().toField(w, 0);
    if (!s) {
      *error = "does not fit";
      return false;
    }
    for (char& c : *s)
      if (c == ' ') c = '0';
    *out = Value::text(*s);
    return true;
  };
  return f;
}

TEST(ExprScope, RegisteredFunctionsAreCalledWithTheirArguments) {
  ExprScope program;
  ASSERT_TRUE(program.addFunction(strzero()));
  EXPECT_FALSE(program.addFunction(strzero()));  // already there
  ExprFunction clash = strzero();
  clash.name = "STR";
  EXPECT_FALSE(program.addFunction(clash));  // built-ins cannot be replaced
  ExprFunction badArity = strzero();
  badArity.name = "other";
  badArity.minArgs = 4;
  EXPECT_FALSE(program.addFunction(badArity));

  // A table's scope sees the program's functions, not the other way round.
  ExprScope table(&program);
  table.setFields(journalFields());
  FakeRow row = journalRow();
  EXPECT_TRUE(valueIs(eval(table, "StrZero(kasa, 6) + waluta", &row), "\"000003EUR\""));
  Expression e;
  EXPECT_EQ(Expression::compile("strzero(kasa)", table, &e).error(), ExprError::Argument);
  EXPECT_EQ(Expression::compile("kasa", program, &e).error(), ExprError::UnknownName);
  // Its declared result type is known at compile time.
  EXPECT_EQ(Expression::compile("strzero(kasa, 6) + 1", table, &e).error(), ExprError::Type);

  ASSERT_TRUE(Expression::compile("strzero(kwota, 2)", table, &e).ok());
  Value v;
  ExprStatus s = e.evaluate(&row, &v);
  EXPECT_EQ(s.error(), ExprError::Function);
  EXPECT_NE(s.message().find("does not fit"), std::string::npos) << s.message();
}

TEST(ExprScope, RegisteredFunctionFailuresBecomeStatuses) {
  ExprScope scope;
  ExprFunction thrower;
  thrower.name = "fun_klio";
  thrower.maxArgs = 1;
  thrower.call = [](std::span<const Value>, Value*, std::string*) -> bool { throw std::runtime_error("boom"); };
  ExprFunction liar;  // declares a text, returns a number
  liar.name = "slownie";
  liar.minArgs = 1;
  liar.maxArgs = 3;
  liar.resultType = ValueType::Text;
  liar.call = [](std::span<const Value>, Value* out, std::string*) {
    *out = Value::number(Decimal());
    return true;
  };
  ASSERT_TRUE(scope.addFunction(thrower));
  ASSERT_TRUE(scope.addFunction(liar));
  for (const char* text : {"fun_klio()", "slownie(12)"}) {
    Expression e;
    ASSERT_TRUE(Expression::compile(text, scope, &e).ok());
    Value v;
    ExprStatus s = e.evaluate(nullptr, &v);
    EXPECT_EQ(s.error(), ExprError::Function) << text;
    EXPECT_EQ(s.position(), 1) << text;
  }
}

TEST(ExprScope, AliasFieldsReadTheOtherTablesCurrentRow) {
  FakeRow odb;
  odb.values = {Value::number(dec("17")), Value::text("FIRMA SP. Z O.O.    ")};
  const ExprRow* current = &odb;
  ExprScope scope;
  scope.setFields(journalFields());
  ASSERT_TRUE(scope.addAlias("ODB", {{"KOD", ValueType::Number, 6, 0}, {"NAZWA_1", ValueType::Text, 20, 0}},
                             [&] { return current; }));
  FakeRow row = journalRow();
  EXPECT_TRUE(valueIs(eval(scope, "str(odb.kod,6)+' '+trim(ODB->nazwa_1)", &row), "\"    17 FIRMA SP. Z O.O.\""));
  Expression e;
  ASSERT_TRUE(Expression::compile("odb.nazwa_1", scope, &e).ok());
  EXPECT_EQ(e.fixedWidth(), 20);
  EXPECT_EQ(Expression::compile("odb.nip", scope, &e).error(), ExprError::UnknownName);
  ASSERT_TRUE(Expression::compile("odb.kod", scope, &e).ok());
  current = nullptr;
  Value v;
  EXPECT_EQ(e.evaluate(&row, &v).error(), ExprError::NoRow);
}

// A field holding expression text is a value, never code.
TEST(ExprScope, TextFromDataIsNeverEvaluated) {
  ExprScope scope;
  scope.setFields(journalFields());
  FakeRow row = journalRow();
  row.values[NAZWA] = Value::text("1/0       ");
  row.values[OPIS] = Value::text("&nazwa");
  EXPECT_TRUE(valueIs(eval(scope, "nazwa", &row), "\"1/0       \""));
  EXPECT_TRUE(valueIs(eval(scope, "upper(opis)", &row), "\"&NAZWA\""));
}

}  // namespace
}  // namespace till::exprtest
