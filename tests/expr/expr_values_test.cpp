// What expressions evaluate to: every built-in function, the operators and
// the "exact off" text comparison, as a table of cases over one row.

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "tests/expr/expr_support.h"

namespace till::exprtest {
namespace {

struct Case {
  const char* expr;
  const char* want;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.expr; }

class ExprValue : public ::testing::TestWithParam<Case> {};

TEST_P(ExprValue, EvaluatesOverTheJournalRow) {
  ExprScope scope;
  scope.setFields(journalFields());
  FakeRow row = journalRow();
  Expression e;
  ExprStatus s = Expression::compile(GetParam().expr, scope, &e);
  ASSERT_TRUE(s.ok()) << s.message();
  Value v;
  s = e.evaluate(&row, &v);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(valueIs(v, GetParam().want));
}

// Windows-1250 bytes of the Polish letters, small and capital.
#define PL_SMALL "\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf"
#define PL_CAPITAL "\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf"

const Case kFunctions[] = {
    // str: width 10 and no decimals by default, rounded half away from zero,
    // fewer decimals before asterisks.
    {"str(kasa,2)", "\" 3\""},
    {"str(kasa)", "\"         3\""},
    {"str(2.5)", "\"         3\""},
    {"str(-2.5)", "\"        -3\""},
    {"str(kwota,10,2)", "\"   1234.50\""},
    {"str(1.005,5,2)", "\" 1.01\""},
    {"str(123.456,5,2)", "\"123.5\""},
    {"str(0.5,3,2)", "\".50\""},
    {"str(12345,3)", "\"***\""},
    {"str(9999.6,4)", "\"****\""},
    {"dtoc(data)", "\"2023.03.14\""},
    {"dtoc({})", "\"    .  .  \""},
    {"dtoc(data,1)", "\"20230314\""},
    {"dtos(data)", "\"20230314\""},
    {"dtos({})", "\"        \""},
    {"ttoc(time_rej)", "\"2023.03.14 13:05:09\""},
    {"ttoc(time_rej,1)", "\"20230314130509\""},
    {"ctod('2023.03.14')", "{2023.03.14}"},
    {"ctod('    .  .  ')", "{}"},
    {"ctod('2023.02.30')", "{}"},
    {"upper('za" PL_SMALL "x')", "\"ZA" PL_CAPITAL "X\""},
    {"lower('ZA" PL_CAPITAL "X')", "\"za" PL_SMALL "x\""},
    {"left('abcdef',2)", "\"ab\""},
    {"left('ab',5)", "\"ab\""},
    {"right('abcdef',2)", "\"ef\""},
    {"right('ab',-1)", "\"\""},
    {"substr('abcdef',2,3)", "\"bcd\""},
    {"substr('abcdef',5)", "\"ef\""},
    {"substr('abc',7)", "\"\""},
    {"trim(nazwa)", "\"KOWALSKI\""},
    {"rtrim(' ab  ')", "\" ab\""},
    {"ltrim('  ab ')", "\"ab \""},
    {"alltrim('  ab ')", "\"ab\""},
    {"padl('ab',5)", "\"   ab\""},
    {"padr('ab',5,'*')", "\"ab***\""},
    {"padr('abcdef',3)", "\"abc\""},
    // The whole fill text repeats; padc splits the room, the odd one right.
    {"padl('ab',7,'xy')", "\"xyxyxab\""},
    {"padr('ab',5,'-=')", "\"ab-=-\""},
    {"padc('ab',7,'*')", "\"**ab***\""},
    {"padc('ab',6)", "\"  ab  \""},
    {"replicate('',2000000000)", "\"\""},
    {".NULL.", ".NULL."},
    // One-digit months and days; two-digit years in the window of the clock.
    {"ctod('2023.3.4')", "{2023.03.04}"},
    {"ctod('23.03.14')", "{2023.03.14}"},
    {"ctod('99/1/2')", "{1999.01.02}"},
    {"ctod('2023.13.1')", "{}"},
    {"padl(12,4)", "\"  12\""},
    {"space(3)", "\"   \""},
    {"replicate('ab',3)", "\"ababab\""},
    {"len(nazwa)", "10"},
    {"len('')", "0"},
    {"empty('  ')", ".T."},
    {"empty(waluta)", ".F."},
    {"empty(0.00)", ".T."},
    {"empty({})", ".T."},
    {"empty(.F.)", ".T."},
    {"empty(pusty)", ".F."},
    {"val(' 12.50zl')", "12.5"},
    {"val('-3')", "-3"},
    {"val('abc')", "0"},
    {"val('1,5')", "1"},
    // An exponent, and a dollar sign ahead of the number.
    {"val('1.25E3')", "1250"},
    {"val('-2.5e-2')", "-0.025"},
    {"val('7E')", "7"},
    {"val('$12')", "12"},
    {"val('$-12.5x')", "-12.5"},
    {"val('0.000E+5')", "0"},
    {"round(2.675,2)", "2.68"},
    {"round(-2.675,2)", "-2.68"},
    {"round(1250,-2)", "1300"},
    {"int(-3.7)", "-3"},
    {"abs(-2.5)", "2.5"},
    {"max(1,5,3)", "5"},
    {"min('b','a')", "\"a\""},
    {"max({2023.01.01},data)", "{2023.03.14}"},
    {"between(kasa,1,3)", ".T."},
    {"between(4,1,3)", ".F."},
    {"inlist(waluta,'USD','EUR')", ".T."},
    {"inlist(kasa,1,2)", ".F."},
    {"iif(kasa=3,'tak','nie')", "\"tak\""},
    {"if(kasa=2,'tak','nie')", "\"nie\""},
    {"recno()", "7"},
    {"deleted()", ".F."},
    {"year(data)", "2023"},
    {"month(data)", "3"},
    {"day(time_rej)", "14"},
    {"year({})", "0"},
    {"transform(kwota,'9999,999.99')", "\"   1,234.50\""},
    {"transform(0.5,'9999,999.99')", "\"       0.50\""},
    {"transform(-1234.5,'9999,999.99')", "\"  -1,234.50\""},
    {"transform(1234567.891,'9999,999.99')", "\"1234,567.89\""},
    {"transform(12345678,'9999,999.99')", "\"***********\""},
    {"transform(5,'999 zl')", "\"  5 zl\""},
};
INSTANTIATE_TEST_SUITE_P(Functions, ExprValue, ::testing::ValuesIn(kFunctions));

const Case kOperators[] = {
    {"'ab'+'cd'", "\"abcd\""},
    {"'abc  '-'de'", "\"abcde  \""},
    {"nazwa-'!'", "\"KOWALSKI!  \""},
    {"data+1", "{2023.03.15}"},
    {"1+data", "{2023.03.15}"},
    {"{2023.03.01}-1", "{2023.02.28}"},
    {"data-{2023.03.01}", "13"},
    {"{^2023-03-14}", "{2023.03.14}"},
    {"2+3*4", "14"},
    {"(2+3)*4", "20"},
    {"-2^2", "4"},
    {"2**3^2", "64"},
    {"2^-1", "0.5"},
    {"10/4", "2.5"},
    {"1/3", "0.333333333333"},
    {"kwota/3", "411.5"},
    {"0.1+0.2", "0.3"},
    {"7%3", "1"},
    {"-7%3", "2"},
    {"7%-3", "-2"},
    {"5.5%2", "1.5"},
    {"kwota-zaplacono", "234.5"},
    {"pusty+1", ".NULL."},
    {"pusty=1", ".NULL."},
    {".T. and pusty=1", ".NULL."},
    {".F. and pusty=1", ".F."},
    {".T. or pusty=1", ".T."},
    {"not .T.", ".F."},
    {".not. .F.", ".T."},
    {"!.F.", ".T."},
    {".T. .and. .F.", ".F."},
    {".F. .or. .T.", ".T."},
    {"kasa=3.and.waluta='EUR'", ".T."},
    {"kasa=1 or kasa=3", ".T."},
    {"!kasa=3", ".F."},
};
INSTANTIATE_TEST_SUITE_P(Operators, ExprValue, ::testing::ValuesIn(kOperators));

// Texts compare with "exact off" under = and the ordering operators: a
// right-hand side shorter than the left is compared on its own length.
const Case kComparisons[] = {
    {"'abc'='ab'", ".T."},
    {"'ab'='abc'", ".F."},
    {"'abc'=''", ".T."},
    {"''='abc'", ".F."},
    {"nazwa='KOW'", ".T."},
    {"nazwa='KOWALSKI'", ".T."},
    {"nazwa='KOWALSKIEGO'", ".F."},
    {"'abc'=='ab'", ".F."},
    {"nazwa=='KOWALSKI'", ".F."},
    {"nazwa=='KOWALSKI  '", ".T."},
    {"'abc'<>'ab'", ".F."},
    {"'abc'#'abd'", ".T."},
    {"'abc'!='ab'", ".F."},
    {"'ab'<'abc'", ".T."},
    {"'abc'<'ab'", ".F."},
    {"'abc'>='ab'", ".T."},
    {"'abd'>'abc'", ".T."},
    {"'ab'$'xaby'", ".T."},
    {"'ba'$'abc'", ".F."},
    {"''$'abc'", ".F."},
    {"[x]=\"x\"", ".T."},
    {"1=1.00", ".T."},
    {"kwota==1234.5", ".T."},
    {"data>{2023.03.13}", ".T."},
    {"{}<data", ".T."},
    {".T.=.T.", ".T."},
    {".F.<.T.", ".T."},
    {"time_rej>{^2023-03-14 13:05:08}", ".T."},
};
INSTANTIATE_TEST_SUITE_P(Comparisons, ExprValue, ::testing::ValuesIn(kComparisons));

TEST(ExprDate, DateIsTodayOfTheProgramClock) {
  Clock::set(*DateTime::fromParts(ymd(2023, 3, 14), 10, 0, 0));
  ExprScope scope;
  Expression e;
  ASSERT_TRUE(Expression::compile("date()-1", scope, &e).ok());
  Value v;
  ASSERT_TRUE(e.evaluate(nullptr, &v).ok());
  Clock::reset();
  EXPECT_TRUE(valueIs(v, "{2023.03.13}"));
}

TEST(ExprRowState, RecnoAndDeletedReadTheRow) {
  ExprScope scope;
  scope.setFields(journalFields());
  FakeRow row = journalRow();
  row.rec = 42;
  row.del = true;
  Expression e;
  ASSERT_TRUE(Expression::compile("iif(deleted(), recno(), 0)", scope, &e).ok());
  Value v;
  ASSERT_TRUE(e.evaluate(&row, &v).ok());
  EXPECT_TRUE(valueIs(v, "42"));
}

}  // namespace
}  // namespace till::exprtest
