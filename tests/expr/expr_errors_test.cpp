// Failures: syntax and name errors at compile time, type and value errors at
// compile or evaluation time, each with the expression and the position;
// hostile text never crashes. And if against iif: only iif skips the branch
// it does not take.

#include <gtest/gtest.h>

#include "platform/base/cp1250.h"

#include <map>

#include "tests/expr/expr_support.h"

namespace till::exprtest {
namespace {

enum class Phase { Compile, Evaluate };

struct ErrorCase {
  const char* expr;
  Phase phase;
  ExprError error;
  int position;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.expr; }

class TextMemvars : public ExprMemvars {
 public:
  std::map<std::string, Value, std::less<>> vars;
  bool get(std::string_view name, Value* out) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    *out = it->second;
    return true;
  }
};

class ExprFailure : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExprFailure, ReportsTheKindAndPosition) {
  const ErrorCase& c = GetParam();
  TextMemvars mv;
  mv.vars["OPIS_M"] = Value::text("abc");
  ExprScope scope;
  scope.setFields(journalFields());
  scope.setMemvars(&mv);
  Expression e;
  ExprStatus s = Expression::compile(c.expr, scope, &e);
  if (c.phase == Phase::Evaluate) {
    ASSERT_TRUE(s.ok()) << s.message();
    FakeRow row = journalRow();
    row.values[KASA] = Value::number(Decimal());
    Value v = Value::text("untouched");
    s = e.evaluate(&row, &v);
    EXPECT_EQ(v.asText(), "untouched");
  } else {
    EXPECT_TRUE(e.isEmpty());
  }
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), c.error) << s.message();
  EXPECT_EQ(s.position(), c.position) << s.message();
  EXPECT_NE(s.message().find("w pozycji " + std::to_string(c.position)), std::string::npos) << s.message();
  // The message reaches the user: Polish, in the program's code page.
  const std::string utf8 = cp1250::toUtf8(s.message());
  for (const char* english : {" at ", " not ", "expected", "unknown", "cannot", "division", "needs", " the "})
    EXPECT_EQ(utf8.find(english), std::string::npos) << english << " in: " << utf8;
  EXPECT_NE(s.message().find(std::string("\"") + c.expr + "\""), std::string::npos) << s.message();
}

const ErrorCase kErrors[] = {
    {"str(kasa,,2)", Phase::Compile, ExprError::Syntax, 10},
    {"str(kasa", Phase::Compile, ExprError::Syntax, 9},
    {"str(kasa 2)", Phase::Compile, ExprError::Syntax, 10},
    {"kasa +", Phase::Compile, ExprError::Syntax, 7},
    {"kasa 3", Phase::Compile, ExprError::Syntax, 6},
    {"kasa @ 2", Phase::Compile, ExprError::Syntax, 6},
    {"&nazwa", Phase::Compile, ExprError::Syntax, 1},
    {"nazwa = 'abc", Phase::Compile, ExprError::Syntax, 9},
    {"data > {2023.02.30}", Phase::Compile, ExprError::Syntax, 8},
    {"(kasa", Phase::Compile, ExprError::Syntax, 6},
    {"nosuch + 1", Phase::Compile, ExprError::UnknownName, 1},
    {"nosuch(1)", Phase::Compile, ExprError::UnknownName, 1},
    {"odb.kod", Phase::Compile, ExprError::UnknownName, 1},
    {"m.nope", Phase::Compile, ExprError::UnknownName, 3},
    {"kasa + 'a'", Phase::Compile, ExprError::Type, 6},
    {"data + data", Phase::Compile, ExprError::Type, 6},
    {"upper(kasa)", Phase::Compile, ExprError::Type, 7},
    {"iif(kasa, 1, 2)", Phase::Compile, ExprError::Type, 5},
    {"max(kasa, 'a')", Phase::Compile, ExprError::Type, 11},
    {"not kasa", Phase::Compile, ExprError::Type, 1},
    {"substr('a')", Phase::Compile, ExprError::Argument, 1},
    {"recno(1)", Phase::Compile, ExprError::Argument, 1},
    {"kwota / kasa", Phase::Evaluate, ExprError::DivisionByZero, 7},
    {"kwota % kasa", Phase::Evaluate, ExprError::DivisionByZero, 7},
    {"opis_m + 1", Phase::Evaluate, ExprError::Type, 8},
    {"upper(m.opis_m) = 1", Phase::Compile, ExprError::Type, 17},
    {"year(opis_m)", Phase::Evaluate, ExprError::Type, 6},
    {"+opis_m", Phase::Evaluate, ExprError::Type, 1},
    {"-opis_m", Phase::Evaluate, ExprError::Type, 1},
    {"data + 0.5", Phase::Evaluate, ExprError::Argument, 6},
    {"str(kwota, kasa)", Phase::Evaluate, ExprError::Argument, 1},
    {"10 ^ 0.5", Phase::Evaluate, ExprError::Argument, 4},
    {"replicate('ab', 100000000)", Phase::Evaluate, ExprError::Overflow, 1},
    {"99999999999999999999 * 99999999999999999999", Phase::Evaluate, ExprError::Overflow, 22},
    {"transform(kwota, '@Z 999')", Phase::Evaluate, ExprError::Argument, 1},
};
INSTANTIATE_TEST_SUITE_P(Errors, ExprFailure, ::testing::ValuesIn(kErrors));

TEST(ExprFailure, EmptyTextAndEmptyExpressionFail) {
  ExprScope scope;
  Expression e;
  ExprStatus s = Expression::compile("   ", scope, &e);
  EXPECT_EQ(s.error(), ExprError::Syntax);
  Value v;
  EXPECT_EQ(e.evaluate(nullptr, &v).error(), ExprError::Syntax);
}

TEST(ExprFailure, FieldsWithoutARowFailWithNoRow) {
  ExprScope scope;
  scope.setFields(journalFields());
  for (const char* text : {"kasa", "recno()", "deleted()"}) {
    Expression e;
    ASSERT_TRUE(Expression::compile(text, scope, &e).ok());
    Value v;
    EXPECT_EQ(e.evaluate(nullptr, &v).error(), ExprError::NoRow) << text;
  }
}

// Hostile nesting is refused with a status instead of exhausting the stack.
TEST(ExprFailure, DeepNestingIsRefusedNotCrashed) {
  ExprScope scope;
  const std::string texts[] = {
      std::string(100000, '(') + "1" + std::string(100000, ')'),
      std::string(100000, '-') + "1",
      std::string(50000, '!') + ".T.",
      "1" + [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "+1";
        return s;
      }(),
      std::string(20000, 'x') + "(" ,
      "str(" + std::string(50000, '[') ,
  };
  for (const std::string& t : texts) {
    Expression e;
    ExprStatus s = Expression::compile(t, scope, &e);
    EXPECT_FALSE(s.ok());
  }
  // Ordinary depth still compiles.
  Expression e;
  EXPECT_TRUE(Expression::compile(std::string(100, '(') + "1" + std::string(100, ')'), scope, &e).ok());
}

TEST(ExprCondition, TestGivesTheLogicalNullAsFalseAndRefusesOtherTypes) {
  ExprScope scope;
  scope.setFields(journalFields());
  FakeRow row = journalRow();
  const std::pair<const char*, bool> holds[] = {{"kasa = 3", true}, {"kasa = 4", false}, {"pusty = 1", false}};
  for (const auto& [text, want] : holds) {
    Expression e;
    ASSERT_TRUE(Expression::compile(text, scope, &e).ok());
    bool got = !want;
    ASSERT_TRUE(e.test(&row, &got).ok()) << text;
    EXPECT_EQ(got, want) << text;
  }
  Expression e;
  ASSERT_TRUE(Expression::compile("kasa + 1", scope, &e).ok());
  bool got = true;
  EXPECT_EQ(e.test(&row, &got).error(), ExprError::Type);
  EXPECT_TRUE(got);
}

// iif evaluates only the branch it takes; if, a function of the program,
// evaluates both first, so an error in the untaken branch still counts.
TEST(ExprIfAgainstIif, OnlyIifSkipsAFailingUntakenBranch) {
  ExprScope scope;
  scope.setFields(journalFields());
  FakeRow row = journalRow();
  row.values[KASA] = Value::number(Decimal());

  Expression lazy, eager;
  ASSERT_TRUE(Expression::compile("iif(kasa = 0, 0, kwota / kasa)", scope, &lazy).ok());
  ASSERT_TRUE(Expression::compile("if(kasa = 0, 0, kwota / kasa)", scope, &eager).ok());
  Value v;
  ASSERT_TRUE(lazy.evaluate(&row, &v).ok());
  EXPECT_TRUE(valueIs(v, "0"));
  ExprStatus s = eager.evaluate(&row, &v);
  EXPECT_EQ(s.error(), ExprError::DivisionByZero);
  EXPECT_EQ(s.position(), 23);

  // A row where the condition picks the other branch: both agree.
  row.values[KASA] = Value::number(dec("2"));
  Value a, b;
  ASSERT_TRUE(lazy.evaluate(&row, &a).ok());
  ASSERT_TRUE(eager.evaluate(&row, &b).ok());
  EXPECT_TRUE(valueIs(a, "617.25"));
  EXPECT_TRUE(valueIs(b, "617.25"));
}

TEST(ExprMessages, DivisionByZeroIsToldInPolishWithItsPosition) {
  ExprScope scope;
  scope.setFields(journalFields());
  Expression e;
  ASSERT_TRUE(Expression::compile("kwota / kasa", scope, &e).ok());
  FakeRow row = journalRow();
  row.values[KASA] = Value::number(Decimal());
  Value v;
  ExprStatus s = e.evaluate(&row, &v);
  EXPECT_EQ(s.message(), "dzielenie przez zero w pozycji 7 w wyra\xBF" "eniu \"kwota / kasa\"");
}


}  // namespace
}  // namespace till::exprtest
