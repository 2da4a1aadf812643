// Decimal: parsing, N field text, arithmetic and rounding, against tables of
// known answers and, for the wide arithmetic, against Python's decimal module
// as an independent reference.

#include "platform/base/decimal.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace till {

void PrintTo(const Decimal& d, std::ostream* os) { *os << d.toString(); }

namespace {

Decimal D(const char* text) {
  std::optional<Decimal> d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

// --- parsing -------------------------------------------------------------

struct ParseCase {
  const char* text;
  const char* expected;  // toString() of the result; nullptr: refused
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DecimalParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DecimalParse, ReadsExactlyOrRefuses) {
  const ParseCase& c = GetParam();
  std::optional<Decimal> d = Decimal::parse(c.text);
  if (c.expected == nullptr) {
    EXPECT_FALSE(d.has_value()) << "accepted: " << d->toString();
  } else {
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->toString(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalParse,
    testing::Values(ParseCase{"-12.340", "-12.340"}, ParseCase{"+5", "5"}, ParseCase{".5", "0.5"},
                    ParseCase{"7.", "7"}, ParseCase{"  3.2 ", "3.2"}, ParseCase{"-0.05", "-0.05"},
                    ParseCase{"0007.10", "7.10"}, ParseCase{"-0", "0"}, ParseCase{"1.000000000000000001", "1.000000000000000001"},
                    // extra decimals beyond 18 are kept only when they are zeros
                    ParseCase{"2.50000000000000000000", "2.500000000000000000"},
                    ParseCase{"0.0000000000000000001", nullptr},
                    // 38 significant digits fit, 39 do not; leading zeros do not count
                    ParseCase{"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
                    ParseCase{"000012345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
                    ParseCase{"123456789012345678901234567890123456789", nullptr},
                    ParseCase{"", nullptr}, ParseCase{"   ", nullptr}, ParseCase{"-", nullptr}, ParseCase{".", nullptr},
                    ParseCase{"1,5", nullptr}, ParseCase{"1.2.3", nullptr}, ParseCase{"12a", nullptr},
                    ParseCase{"1 2", nullptr}, ParseCase{"--1", nullptr}, ParseCase{"1e5", nullptr},
                    ParseCase{"- 1", nullptr}));

// --- N field text ----------------------------------------------------------

struct FieldCase {
  const char* value;
  int width;
  int decimals;
  const char* expected;  // nullptr: does not fit
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.value << " as N(" << c.width << "," << c.decimals << ")"; }

class DecimalToField : public testing::TestWithParam<FieldCase> {};

TEST_P(DecimalToField, WritesRightAlignedOrRefuses) {
  const FieldCase& c = GetParam();
  std::optional<std::string> f = D(c.value).toField(c.width, c.decimals);
  if (c.expected == nullptr) {
    EXPECT_FALSE(f.has_value()) << "wrote: [" << *f << "]";
  } else {
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, c.expected);
    EXPECT_EQ(static_cast<int>(f->size()), c.width);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalToField,
    testing::Values(FieldCase{"-5", 10, 2, "     -5.00"}, FieldCase{"0.5", 10, 2, "      0.50"},
                    FieldCase{"-0.5", 10, 2, "     -0.50"}, FieldCase{"1234.5", 10, 2, "   1234.50"},
                    FieldCase{"12", 3, 0, " 12"}, FieldCase{"0", 5, 0, "    0"}, FieldCase{"0", 4, 2, "0.00"},
                    // rounding on the way in, half away from zero
                    FieldCase{"2.675", 6, 2, "  2.68"}, FieldCase{"-2.675", 6, 2, " -2.68"},
                    FieldCase{"9.995", 5, 2, "10.00"},
                    // a negative that rounds to zero loses its sign
                    FieldCase{"-0.004", 5, 2, " 0.00"},
                    // exactly full, then one character too many: sign and point count
                    FieldCase{"9999999.99", 10, 2, "9999999.99"}, FieldCase{"10000000", 10, 2, nullptr},
                    FieldCase{"-999999.99", 10, 2, "-999999.99"}, FieldCase{"-1000000", 10, 2, nullptr},
                    FieldCase{"999", 3, 0, "999"}, FieldCase{"-99", 3, 0, "-99"}, FieldCase{"-100", 3, 0, nullptr},
                    FieldCase{"9.996", 4, 2, nullptr},
                    // too narrow for the leading zero: the exact value without it
                    FieldCase{"0.5", 3, 2, ".50"}, FieldCase{"-0.5", 4, 2, "-.50"}, FieldCase{"-0.5", 3, 2, nullptr},
                    FieldCase{"5", 0, 0, nullptr}));

struct FromFieldCase {
  const char* text;
  int decimals;
  const char* expected;  // nullptr: refused
};
void PrintTo(const FromFieldCase& c, std::ostream* os) { *os << '"' << c.text << "\" decimals " << c.decimals; }

class DecimalFromField : public testing::TestWithParam<FromFieldCase> {};

TEST_P(DecimalFromField, ReadsLenientlyAtTheFieldScale) {
  const FromFieldCase& c = GetParam();
  std::optional<Decimal> d = Decimal::fromField(c.text, c.decimals);
  if (c.expected == nullptr) {
    EXPECT_FALSE(d.has_value());
  } else {
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->toString(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalFromField,
    testing::Values(FromFieldCase{"     -5.00", 2, "-5.00"}, FromFieldCase{"      0.50", 2, "0.50"},
                    FromFieldCase{"       .50", 2, "0.50"}, FromFieldCase{"        12", 2, "12.00"},
                    FromFieldCase{"          ", 2, "0.00"}, FromFieldCase{"", 0, "0"},
                    FromFieldCase{"**********", 2, "0.00"}, FromFieldCase{"  1.005", 2, "1.01"},
                    FromFieldCase{" 12abc", 2, nullptr}, FromFieldCase{" 1*2", 0, nullptr}));

TEST(DecimalField, EveryWrittenFieldReadsBackToTheRoundedValue) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    int decimals = static_cast<int>(rng() % 5);
    int width = decimals + 2 + static_cast<int>(rng() % 10);
    __int128 m = static_cast<__int128>(rng() % 100000000000ULL) - 50000000000LL;
    Decimal v = Decimal::fromParts(m, static_cast<int>(rng() % 6));
    std::optional<std::string> f = v.toField(width, decimals);
    if (!f) continue;
    std::optional<Decimal> back = Decimal::fromField(*f, decimals);
    ASSERT_TRUE(back.has_value()) << *f;
    EXPECT_EQ(back->toString(), v.round(decimals).toString()) << *f;
  }
}

// --- arithmetic and rounding -----------------------------------------------

struct ArithCase {
  char op;  // + - * / r (round) t (truncate)
  const char* a;
  const char* b;  // operand, or for r, t and / the number of decimals
  const char* expected;  // toString(); nullptr: refused
};
void PrintTo(const ArithCase& c, std::ostream* os) { *os << c.a << ' ' << c.op << ' ' << c.b; }

class DecimalArithmetic : public testing::TestWithParam<ArithCase> {};

TEST_P(DecimalArithmetic, GivesTheExactResultAtItsScale) {
  const ArithCase& c = GetParam();
  Decimal a = D(c.a);
  std::optional<Decimal> r;
  switch (c.op) {
    case '+': r = a + D(c.b); break;
    case '-': r = a - D(c.b); break;
    case '*': r = a * D(c.b); break;
    case 'r': r = a.round(std::atoi(c.b)); break;
    case 't': r = a.truncate(std::atoi(c.b)); break;
    default: break;
  }
  if (c.op == '/') {
    // "a / b:n"
    std::string spec(c.b);
    size_t colon = spec.find(':');
    r = a.divide(D(spec.substr(0, colon).c_str()), std::atoi(spec.c_str() + colon + 1));
  }
  if (c.expected == nullptr) {
    EXPECT_FALSE(r.has_value());
  } else {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->toString(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalArithmetic,
    testing::Values(
        ArithCase{'+', "0.1", "0.20", "0.30"}, ArithCase{'+', "-5.25", "5.25", "0.00"},
        ArithCase{'+', "-1.5", "0.25", "-1.25"}, ArithCase{'-', "10", "0.01", "9.99"},
        ArithCase{'-', "0.01", "10", "-9.99"}, ArithCase{'-', "-3", "-3.000", "0.000"},
        ArithCase{'*', "1.5", "-0.25", "-0.375"}, ArithCase{'*', "-1.5", "-2", "3.0"},
        ArithCase{'*', "123.45", "0.23", "28.3935"},
        // product scale above 18: trailing zeros go first, then rounding
        ArithCase{'*', "0.0000000005", "0.0000000002", "0.000000000000000000"},
        ArithCase{'*', "0.0000000005", "0.0000000020", "0.000000000000000001"},
        ArithCase{'*', "0.1000000000", "0.1000000000", "0.010000000000000000"},
        // rounding half away from zero
        ArithCase{'r', "2.675", "2", "2.68"}, ArithCase{'r', "-2.675", "2", "-2.68"},
        ArithCase{'r', "2.665", "2", "2.67"}, ArithCase{'r', "0.005", "2", "0.01"},
        ArithCase{'r', "-0.005", "2", "-0.01"}, ArithCase{'r', "0.0049999", "2", "0.00"},
        ArithCase{'r', "2.6749999", "2", "2.67"}, ArithCase{'r', "-2.6749999", "2", "-2.67"},
        ArithCase{'r', "99.995", "2", "100.00"}, ArithCase{'r', "1234.5", "0", "1235"},
        ArithCase{'r', "-0.5", "0", "-1"}, ArithCase{'r', "1.2", "4", "1.2000"},
        ArithCase{'t', "2.679", "2", "2.67"}, ArithCase{'t', "-2.679", "2", "-2.67"},
        ArithCase{'t', "5", "2", "5.00"},
        // division at a stated scale
        ArithCase{'/', "10", "3:2", "3.33"}, ArithCase{'/', "20", "3:2", "6.67"},
        ArithCase{'/', "-2", "3:2", "-0.67"}, ArithCase{'/', "2", "-3:2", "-0.67"},
        ArithCase{'/', "-1", "-8:2", "0.13"}, ArithCase{'/', "1", "8:3", "0.125"},
        ArithCase{'/', "1.00", "0.08:4", "12.5000"}, ArithCase{'/', "100", "1.23:0", "81"},
        ArithCase{'/', "0.05", "10:2", "0.01"}, ArithCase{'/', "0.0049", "1:2", "0.00"},
        ArithCase{'/', "1", "3:18", "0.333333333333333333"}, ArithCase{'/', "5", "0:2", nullptr},
        ArithCase{'/', "1", "3:19", nullptr},
        // a huge divisor: the long division must not overflow
        ArithCase{'/', "99999999999999999999999999999999999999", "99999999999999999999999999999999999998:2", "1.00"},
        ArithCase{'/', "1", "99999999999999999999999999999999999999:2", "0.00"},
        ArithCase{'/', "50000000000000000000000000000000000000", "0.1:2", nullptr}));

TEST(DecimalArithmetic, CheckedFormsRefuseWhatCannotBeKeptExactly) {
  Decimal big = D("99999999999999999999999999999999999999");  // 38 nines
  EXPECT_FALSE(Decimal::checkedAdd(big, big).has_value());
  EXPECT_FALSE(Decimal::checkedSub(-big, big).has_value());
  EXPECT_FALSE(Decimal::checkedMul(big, D("10")).has_value());
  // Decimals that cannot all be kept: 20 digits after the point.
  EXPECT_FALSE(Decimal::checkedMul(D("0.0000000001"), D("0.0000000003")).has_value());
  // Extra zeros at a wide scale are dropped rather than refused.
  std::optional<Decimal> wide = Decimal::checkedAdd(D("10000000000000000000.000000000000000000"), D("1"));
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, D("10000000000000000001"));
  EXPECT_EQ(Decimal::checkedMul(D("1.50"), D("2.00"))->toString(), "3.0000");
}

TEST(DecimalArithmetic, OperatorsBeyondRangeRoundOrSaturateNeverWrap) {
  Decimal big = D("99999999999999999999999999999999999999");
  // The largest value there is: a sum beyond it stays there, never wraps.
  EXPECT_EQ(big + big, big);
  EXPECT_EQ(-big - big, -big);
  EXPECT_EQ(big * D("-3"), -big);
  // Wide scale with a large integer part: decimals give way, the value stays.
  Decimal a = D("10000000000000000000.123456789012345678");
  Decimal s = a + a;
  EXPECT_EQ(s.round(2).toString(), "20000000000000000000.25");
}

TEST(DecimalCompare, ComparesNumericallyAcrossScales) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("-0.00"), D("0"));
  EXPECT_LT(D("-1.5"), D("-1.49"));
  EXPECT_LT(D("-0.01"), D("0"));
  EXPECT_GT(D("0.001"), D("0"));
  EXPECT_LT(D("2.999999999999999999"), D("3"));
  // Aligning these scales exceeds 128 bits; the order must still be right.
  Decimal hugeInt = D("99999999999999999999999999999999999999");
  Decimal smallWide = D("1.000000000000000001");
  EXPECT_GT(hugeInt, smallWide);
  EXPECT_LT(-hugeInt, -smallWide);
  EXPECT_NE(hugeInt, smallWide);
}

TEST(DecimalConvert, IntegerPartTruncatesAndSaturates) {
  EXPECT_EQ(D("-12.99").toInt64(), -12);
  EXPECT_EQ(D("12.99").toInt64(), 12);
  EXPECT_EQ(D("99999999999999999999999").toInt64(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(D("-99999999999999999999999").toInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Decimal::fromInt(std::numeric_limits<int64_t>::min()).toInt64(), std::numeric_limits<int64_t>::min());
}

struct DoubleCase {
  double v;
  int maxDecimals;
  const char* expected;  // nullptr: refused
};
void PrintTo(const DoubleCase& c, std::ostream* os) { *os << c.v << " to " << c.maxDecimals << " decimals"; }

class DecimalFromDouble : public testing::TestWithParam<DoubleCase> {};

TEST_P(DecimalFromDouble, RoundsTheShortestDecimalText) {
  const DoubleCase& c = GetParam();
  std::optional<Decimal> d = Decimal::fromDouble(c.v, c.maxDecimals);
  if (c.expected == nullptr) {
    EXPECT_FALSE(d.has_value());
  } else {
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->toString(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalFromDouble,
    testing::Values(
        // the binary value of 2.675 lies below 2.675; its shortest text does not
        DoubleCase{2.675, 2, "2.68"}, DoubleCase{-2.675, 2, "-2.68"}, DoubleCase{1.005, 2, "1.01"},
        DoubleCase{0.1 + 0.2, 2, "0.30"}, DoubleCase{0.1 + 0.2, 17, "0.30000000000000004"},
        DoubleCase{0.1, 15, "0.1"}, DoubleCase{1e-7, 15, "0.0000001"}, DoubleCase{1e-20, 2, "0.00"},
        DoubleCase{0.004, 2, "0.00"}, DoubleCase{-0.004, 2, "0.00"}, DoubleCase{0.0, 2, "0"},
        DoubleCase{123456.785, 2, "123456.79"}, DoubleCase{1e20, 2, "100000000000000000000"},
        DoubleCase{12345.0, 2, "12345"}, DoubleCase{1e300, 2, nullptr},
        DoubleCase{std::numeric_limits<double>::quiet_NaN(), 2, nullptr},
        DoubleCase{std::numeric_limits<double>::infinity(), 2, nullptr}));

TEST(DecimalConvert, ToDoubleIsTheNearestDouble) {
  for (const char* t : {"0.1", "2.675", "-1234567.89", "0", "1e0"}) {
    std::optional<Decimal> d = Decimal::parse(t);
    if (!d) continue;
    EXPECT_EQ(d->toDouble(), std::strtod(t, nullptr)) << t;
    EXPECT_EQ(Decimal::fromDouble(d->toDouble(), 15)->toString(), d->toString()) << t;
  }
}

// --- wide arithmetic against an independent reference ----------------------

// A random decimal of up to maxDigits digits at `scale` (random when -1).
std::string randomDecimalText(std::mt19937_64& rng, int maxDigits, int scale = -1) {
  int digits = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxDigits));
  if (scale < 0) scale = static_cast<int>(rng() % 19);
  std::string s;
  for (int i = 0; i < digits; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  if (scale > 0) {
    if (static_cast<int>(s.size()) <= scale) s.insert(0, static_cast<size_t>(scale + 1 - s.size()), '0');
    s.insert(s.size() - static_cast<size_t>(scale), ".");
  }
  if (rng() % 2) s.insert(0, "-");
  return s;
}

TEST(DecimalReference, WideArithmeticAgreesWithPythonDecimal) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string in = dir.filePath("cases.txt").toStdString();
  std::string script = dir.filePath("ref.py").toStdString();
  std::mt19937_64 rng(20231014);
  struct Case {
    char op;
    std::string a, b;
    int n;
  };
  std::vector<Case> cases;
  const char ops[] = {'+', '-', '*', '/', 'r', 'c'};
  for (int i = 0; i < 3000; ++i) {
    Case c;
    c.op = ops[i % 6];
    int maxDigits = c.op == '*' ? 20 : 38;
    c.a = randomDecimalText(rng, maxDigits);
    // Two pairs in five share a scale, the common case for amounts.
    c.b = randomDecimalText(rng, maxDigits, i % 5 < 2 ? Decimal::parse(c.a)->scale() : -1);
    c.n = static_cast<int>(rng() % 19);
    if (c.op == '/' && !Decimal::parse(c.b)->sign()) c.b = "7";
    cases.push_back(c);
  }
  {
    std::ofstream f(in);
    for (const Case& c : cases) f << c.op << ' ' << c.a << ' ' << c.b << ' ' << c.n << '\n';
    std::ofstream p(script);
    p << "import sys\n"
         "from decimal import Decimal as D, getcontext, ROUND_HALF_UP\n"
         "getcontext().prec = 400\n"
         "LIM = 10**38\n"
         "def rep(x):\n"
         "    if x == 0: return True\n"
         "    t = x.normalize()\n"
         "    e = t.as_tuple().exponent\n"
         "    s = max(0, -e)\n"
         "    return s <= 18 and abs(int(x.scaleb(s))) < LIM\n"
         "for line in open(sys.argv[1]):\n"
         "    op, a, b, n = line.split(); a = D(a); b = D(b); n = int(n)\n"
         "    q = D(1).scaleb(-n)\n"
         "    out = lambda x, full: print(format(x.normalize(), 'f'), int(abs(int(x.scaleb(n))) < LIM) if full else '')\n"
         "    if op in '+-*':\n"
         "        x = a + b if op == '+' else a - b if op == '-' else a * b\n"
         "        out(x, False) if rep(x) else print('X')\n"
         "    elif op == '/':\n"
         "        x = (a / b).quantize(q, rounding=ROUND_HALF_UP)\n"
         "        out(x, True) if abs(int(x.scaleb(n))) < LIM else print('X')\n"
         "    elif op == 'r':\n"
         "        out(a.quantize(q, rounding=ROUND_HALF_UP), True)\n"
         "    else:\n"
         "        print((a > b) - (a < b))\n";
  }
  QProcess py;
  py.start("/usr/bin/python3", {QString::fromStdString(script), QString::fromStdString(in)});
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  std::istringstream out(py.readAllStandardOutput().toStdString());
  int checked = 0;
  for (const Case& c : cases) {
    std::string want;
    ASSERT_TRUE(std::getline(out, want));
    Decimal a = D(c.a.c_str()), b = D(c.b.c_str());
    std::optional<Decimal> got;
    std::string context = std::string(1, c.op) + " " + c.a + " " + c.b + " " + std::to_string(c.n);
    switch (c.op) {
      case '+': got = Decimal::checkedAdd(a, b); break;
      case '-': got = Decimal::checkedSub(a, b); break;
      case '*': got = Decimal::checkedMul(a, b); break;
      case '/': got = a.divide(b, c.n); break;
      case 'r': got = a.round(c.n); break;
      case 'c': {
        int cmp = (a <=> b) < 0 ? -1 : ((a <=> b) > 0 ? 1 : 0);
        EXPECT_EQ(std::to_string(cmp), want) << context;
        ++checked;
        continue;
      }
    }
    if (want == "X") {
      EXPECT_FALSE(got.has_value()) << context << " gave " << got->toString();
    } else {
      ASSERT_TRUE(got.has_value()) << context;
      std::istringstream fields(want);
      std::string value, fitsAtScale;
      fields >> value >> fitsAtScale;
      EXPECT_EQ(*got, D(value.c_str())) << context << " gave " << got->toString() << " want " << value;
      // A rounded result has the asked scale whenever its mantissa can hold it.
      if (fitsAtScale == "1") {
        EXPECT_EQ(got->scale(), c.n) << context;
      }
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(cases.size()));
}

}  // namespace
}  // namespace till
