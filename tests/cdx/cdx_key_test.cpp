// Key encodings: byte order of the encoded keys must be the value order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/tables/cdx_key.h"

using namespace till;
using namespace till::cdx;

TEST(CdxKey, NumericKeysSortAsTheirValues) {
  std::vector<double> values = {-std::numeric_limits<double>::infinity(), -1e300, -12345.67, -1.5,
                                -1, -0.001, -1e-300, 0, 1e-300, 0.001, 0.5, 1, 2, 3.25, 99.99,
                                1e15, 1e300, std::numeric_limits<double>::infinity()};
  std::vector<std::string> keys;
  for (double v : values) keys.push_back(*encodeDouble(v));
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    EXPECT_LT(keys[i], keys[i + 1]) << values[i] << " vs " << values[i + 1];
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(*decodeDouble(keys[i]), values[i]);
}

TEST(CdxKey, NumericEncodingIsSignFlippedBigEndianDouble) {
  // 1.0 is 3FF0000000000000; the sign bit is set for values >= 0 and a
  // negative value has every bit inverted.
  EXPECT_EQ(*encodeDouble(1.0), std::string("\xBF\xF0\0\0\0\0\0\0", 8));
  EXPECT_EQ(*encodeDouble(-1.0), std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(*encodeDouble(0.0), std::string("\x80\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(*encodeDouble(-0.0), *encodeDouble(0.0));
  EXPECT_FALSE(encodeDouble(std::nan("")).has_value());
  EXPECT_FALSE(decodeDouble("short").has_value());
}

TEST(CdxKey, ValuesBecomeKeysOfTheirType) {
  auto num = Value::number(*Decimal::parse("-12.50"));
  EXPECT_EQ(*encodeKey(num, KeyType::Numeric, 8), *encodeDouble(-12.5));
  auto d = Value::date(*Date::fromYmd(2023, 3, 14));
  EXPECT_EQ(*encodeKey(d, KeyType::Date, 8), *encodeDouble(2460018.0));
  EXPECT_EQ(*encodeKey(Value::date(Date()), KeyType::Date, 8), *encodeDouble(0));
  auto noon = Value::dateTime(*DateTime::fromParts(*Date::fromYmd(2023, 3, 14), 12, 0, 0));
  EXPECT_EQ(*encodeKey(noon, KeyType::DateTime, 8), *encodeDouble(2460018.5));
  EXPECT_EQ(*encodeKey(Value::logical(true), KeyType::Logical, 1), "T");
  EXPECT_EQ(*encodeKey(Value::logical(false), KeyType::Logical, 1), "F");
  EXPECT_EQ(*encodeKey(Value::text("AB"), KeyType::Character, 5), "AB   ");
  EXPECT_EQ(*encodeKey(Value::text("ABCDEF"), KeyType::Character, 4), "ABCD");
}

TEST(CdxKey, MismatchedValuesAndLengthsAreRefused) {
  EXPECT_FALSE(encodeKey(Value::text("A"), KeyType::Numeric, 8));
  EXPECT_FALSE(encodeKey(Value::number(Decimal::fromInt(1)), KeyType::Numeric, 4));
  EXPECT_FALSE(encodeKey(Value::number(Decimal::fromInt(1)), KeyType::Character, 8));
  EXPECT_FALSE(encodeKey(Value(), KeyType::Character, 8));
  EXPECT_FALSE(encodeKey(Value::text("A"), KeyType::Character, 0));
  EXPECT_FALSE(encodeKey(Value::text("A"), KeyType::Character, 241));
}

TEST(CdxKey, DateAndDateTimeKeysFollowTime) {
  Date a = *Date::fromYmd(1999, 12, 31), b = *Date::fromYmd(2000, 1, 1);
  auto ka = *encodeKey(Value::date(a), KeyType::Date, 8);
  auto kb = *encodeKey(Value::date(b), KeyType::Date, 8);
  EXPECT_LT(ka, kb);
  auto t1 = *encodeKey(Value::dateTime(*DateTime::fromParts(a, 23, 59, 59)), KeyType::DateTime, 8);
  auto t2 = *encodeKey(Value::dateTime(*DateTime::fromParts(b, 0, 0, 1)), KeyType::DateTime, 8);
  EXPECT_LT(ka, t1);
  EXPECT_LT(t1, t2);
}
