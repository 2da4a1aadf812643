// Key expressions: the key text a row gives, and the result type and fixed
// width the index code sizes its keys by.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/expr/expr_support.h"

namespace till::exprtest {
namespace {

TEST(ExprKey, DeskAndDateKeyOfTheJournal) {
  ExprScope scope;
  scope.setFields(journalFields());
  Expression key;
  ASSERT_TRUE(Expression::compile("str(kasa,2)+dtoc(data)", scope, &key).ok());
  EXPECT_EQ(key.resultType(), ValueType::Text);
  EXPECT_EQ(key.fixedWidth(), 12);
  FakeRow row = journalRow();
  Value v;
  ASSERT_TRUE(key.evaluate(&row, &v).ok());
  EXPECT_EQ(v.asText(), " 32023.03.14");
}

TEST(ExprKey, CompiledOnceBindsFieldsByIndexForEveryRow) {
  ExprScope scope;
  scope.setFields(journalFields());
  Expression key;
  ASSERT_TRUE(Expression::compile("WALUTA+DTOC(Data)", scope, &key).ok());
  Expression copy = key;
  FakeRow a = journalRow();
  FakeRow b = journalRow();
  b.values[WALUTA] = Value::text("PLN");
  b.values[DATA] = Value::date(ymd(2023, 3, 10));
  Value va, vb;
  ASSERT_TRUE(key.evaluate(&a, &va).ok());
  ASSERT_TRUE(copy.evaluate(&b, &vb).ok());
  EXPECT_EQ(va.asText(), "EUR2023.03.14");
  EXPECT_EQ(vb.asText(), "PLN2023.03.10");
}

struct WidthCase {
  const char* expr;
  ValueType type;
  int width;  // -1: no fixed width
};

std::ostream& operator<<(std::ostream& os, const WidthCase& c) { return os << c.expr; }

class ExprKeyWidth : public ::testing::TestWithParam<WidthCase> {};

// Where a width is promised, every row's key has exactly that length.
TEST_P(ExprKeyWidth, PromisedWidthMatchesTheEvaluatedKey) {
  const WidthCase& c = GetParam();
  ExprScope scope;
  scope.setFields(journalFields());
  Expression e;
  ExprStatus s = Expression::compile(c.expr, scope, &e);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(e.resultType(), c.type);
  if (c.width < 0) {
    EXPECT_EQ(e.fixedWidth(), std::nullopt);
    return;
  }
  ASSERT_EQ(e.fixedWidth(), c.width);
  FakeRow full = journalRow();
  FakeRow blank = journalRow();
  blank.values[KASA] = Value::number(dec("-9"));
  blank.values[DATA] = Value::date(Date());
  blank.values[TIME_REJ] = Value::dateTime(DateTime());
  blank.values[NAZWA] = Value::text(std::string(10, ' '));
  blank.values[KWOTA] = Value::number(dec("-99999.99"));
  for (const FakeRow* row : {&full, &blank}) {
    Value v;
    ASSERT_TRUE(e.evaluate(row, &v).ok());
    EXPECT_EQ(v.asText().size(), static_cast<size_t>(c.width)) << "\"" << v.asText() << "\"";
  }
}

const WidthCase kWidths[] = {
    {"str(kasa,2)+dtoc(data)", ValueType::Text, 12},
    {"waluta+dtoc(data)", ValueType::Text, 13},
    {"dtoc(data)+waluta", ValueType::Text, 13},
    {"TTOC(time_rej,1)+nazwa", ValueType::Text, 24},
    {"ttoc(time_rej)", ValueType::Text, 19},
    {"upper(nazwa)", ValueType::Text, 10},
    {"str(kwota)", ValueType::Text, 10},
    {"str(kasa,2)+dtos(data)+dtoc(data,1)", ValueType::Text, 18},
    {"left(nazwa,3)+right(nazwa,20)+substr(nazwa,2,4)+substr(nazwa,9)", ValueType::Text, 19},
    {"padr(waluta,5)+padl(kasa,3)+space(2)+replicate('ab',2)", ValueType::Text, 14},
    {"transform(kwota,'99,999.99')", ValueType::Text, 9},
    {"nazwa-'x'", ValueType::Text, 11},
    {"iif(kasa=1,'ab','cd')", ValueType::Text, 2},
    {"iif(kasa=1,'ab','c')", ValueType::Text, -1},
    {"alltrim(nazwa)", ValueType::Text, -1},
    {"opis", ValueType::Text, -1},
    {"left(nazwa,kasa)", ValueType::Text, -1},
};
INSTANTIATE_TEST_SUITE_P(Keys, ExprKeyWidth, ::testing::ValuesIn(kWidths));

TEST(ExprKey, NonTextResultsHaveATypeAndNoWidth) {
  ExprScope scope;
  scope.setFields(journalFields());
  const std::pair<const char*, ValueType> cases[] = {
      {"kasa", ValueType::Number}, {"kwota*2", ValueType::Number}, {"data", ValueType::Date},
      {"data-1", ValueType::Date}, {"time_rej", ValueType::DateTime}, {"kasa=1", ValueType::Logical},
      {"deleted()", ValueType::Logical}, {"max(data,{})", ValueType::Date},
  };
  for (const auto& [text, type] : cases) {
    Expression e;
    ASSERT_TRUE(Expression::compile(text, scope, &e).ok()) << text;
    EXPECT_EQ(e.resultType(), type) << text;
    EXPECT_EQ(e.fixedWidth(), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace till::exprtest

namespace till::exprtest {
namespace {

Value evalText(const std::string& text, const ExprScope& scope) {
  Expression e;
  ExprStatus s = Expression::compile(text, scope, &e);
  EXPECT_TRUE(s.ok()) << s.message();
  Value v;
  s = e.evaluate(nullptr, &v);
  EXPECT_TRUE(s.ok()) << s.message();
  return v;
}

// Date keys are formatted by the expression code itself: they must agree
// with the calendar for every day, leap days and century years included.
TEST(ExprKeyText, DateTextsAgreeWithTheCalendarEveryDay) {
  Date day;
  ExprScope scope;
  ASSERT_TRUE(scope.addValue("d", [&] { return Value::date(day); }, ValueType::Date));
  Expression key;
  ASSERT_TRUE(Expression::compile("dtoc(d)+dtos(d)+str(year(d),4)+str(month(d),2)+str(day(d),2)", scope, &key).ok());
  auto check = [&](int64_t from, int64_t to) {
    for (int64_t j = from; j <= to; ++j) {
      day = Date::fromJulian(j);
      Value v;
      ASSERT_TRUE(key.evaluate(nullptr, &v).ok());
      char parts[16];
      std::snprintf(parts, sizeof parts, "%4d%2d%2d", day.year(), day.month(), day.day());
      ASSERT_EQ(v.asText(), day.toText() + day.toDtos() + parts) << "julian day " << j;
    }
  };
  check(Date::fromYmd(1899, 12, 1)->julian(), Date::fromYmd(2101, 3, 1)->julian());
  check(Date::fromYmd(1, 1, 1)->julian(), Date::fromYmd(1, 3, 1)->julian());
  check(Date::fromYmd(9999, 11, 1)->julian(), Date::fromYmd(9999, 12, 31)->julian());
}

// str() writes a number as an N field of that width would hold it.
TEST(ExprKeyText, StrAgreesWithTheFieldTextOfTheValue) {
  ExprScope scope;
  const char* values[] = {"0", "3", "-3", "0.5", "-0.5", "0.004", "-0.004", "2.675", "-2.675", "999.995",
                          "123456789012", "-99999", "1234.5", "0.05", "99999999999999999999.99"};
  for (const char* value : values) {
    for (int width = 1; width <= 14; ++width) {
      for (int decimals = 0; decimals <= 3; ++decimals) {
        std::optional<std::string> field = dec(value).toField(width, decimals);
        if (!field) continue;
        std::string text = "str(" + std::string(value) + "," + std::to_string(width) + "," + std::to_string(decimals) + ")";
        Value v = evalText(text, scope);
        EXPECT_EQ(v.asText(), *field) << text;
      }
    }
  }
}

}  // namespace
}  // namespace till::exprtest
