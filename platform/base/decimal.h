#pragma once
// Exact decimal numbers for money, rates and the N fields of tables.
//
// A Decimal is a signed integer mantissa with a decimal scale (digits after
// the point, 0..18). Every operation is exact; nothing passes through binary
// floating point except the explicit toDouble/fromDouble bridges that the
// memory-variable files and the index keys need. Operations that cannot give
// an exact result of at most 38 significant digits report failure instead of
// returning a wrong value. Nothing here throws or changes its operands.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace till {

class Decimal {
 public:
  // Zero with scale 0.
  Decimal() = default;
  // The integer v with scale 0.
  static Decimal fromInt(int64_t v);
  // mantissa / 10^scale; scale 0..18 (a larger scale is rounded half away
  // from zero to 18, a negative one multiplies the mantissa out). A mantissa
  // of more than 38 digits loses decimals as the operators do.
  static Decimal fromParts(__int128 mantissa, int scale);

  // Parses "-12.340", "+5", ".5", "7.", "  3.2 " (blanks around are ignored).
  // The scale is the number of digits written after the point. A comma is
  // not a decimal point here (callers that accept a typed comma convert it).
  // Returns nullopt for empty text, stray characters, or more than 38 digits.
  static std::optional<Decimal> parse(std::string_view text);

  // Reads the stored text of an N field: blanks, an empty field or a field of
  // asterisks read as zero (the platform's behaviour); otherwise as parse().
  // The result is rescaled to `decimals`, rounding half away from zero when
  // the text has more.
  static std::optional<Decimal> fromField(std::string_view text, int decimals);

  // Writes the value as an N field of `width` characters with `decimals`
  // digits after the point, rounded half away from zero, right-aligned with
  // blanks; sign and point count in the width. Values below 1 get a leading
  // zero ("0.50") unless only its omission lets them fit (".50"). Returns
  // nullopt when the value does not fit (the caller must refuse the write;
  // nothing is truncated).
  std::optional<std::string> toField(int width, int decimals) const;

  // Plain text with exactly scale() digits after the point ("-12.340", "5",
  // "0.50"); parse() reads it back to the same value and scale.
  std::string toString() const;
  // Text rounded half away from zero to `decimals` digits ("2.68").
  std::string toFixed(int decimals) const;

  // Rounded half away from zero to n decimals (n >= 0): 2.675 -> 2.68,
  // -2.675 -> -2.68. The result has scale n (n is taken as 0..18). Where n
  // adds decimals that the mantissa cannot hold (a value of more than 38
  // digits at that scale), the scale stops at the widest that holds the
  // exact value.
  Decimal round(int n) const;
  // Truncated toward zero to n decimals; the result has scale n, as round().
  Decimal truncate(int n) const;
  // Same value with scale n (n >= scale(); a smaller n rounds as round()).
  Decimal rescale(int n) const;

  int scale() const { return scale_; }
  __int128 mantissa() const { return mant_; }
  bool isZero() const { return mant_ == 0; }
  int sign() const { return mant_ < 0 ? -1 : (mant_ > 0 ? 1 : 0); }
  Decimal abs() const;
  Decimal operator-() const;

  // Exact sum, difference, product (scale of a sum: the larger scale; of a
  // product: sum of the scales, reduced while trailing zeros allow and the
  // scale is above 18). Exact whenever the result fits 38 digits with at
  // most 18 decimals, which every amount of the program does; beyond that
  // the result is rounded half away from zero to as many decimals as fit,
  // and saturates when even its integer part does not. Callers that must
  // know use the checked forms below.
  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  // As the operators, but nullopt whenever the exact result cannot be kept.
  static std::optional<Decimal> checkedAdd(const Decimal& a, const Decimal& b);
  static std::optional<Decimal> checkedSub(const Decimal& a, const Decimal& b);
  static std::optional<Decimal> checkedMul(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  // this / o rounded half away from zero to `scale` decimals (0..18);
  // nullopt when o is zero, the scale is out of range or the quotient does
  // not fit.
  std::optional<Decimal> divide(const Decimal& o, int scale) const;

  // Numeric comparison; 1.50 == 1.5.
  bool operator==(const Decimal& o) const;
  std::strong_ordering operator<=>(const Decimal& o) const;

  // Integer part, truncated toward zero (saturates at the int64 limits).
  int64_t toInt64() const;
  // The double nearest to the exact value (read from its text).
  double toDouble() const;
  // The double written with up to `maxDecimals` (0..18) decimals, rounded
  // half away from zero from the shortest decimal text that reads back as
  // the same double (so 2.675 gives 2.68 at 2 decimals, although its binary
  // value lies below 2.675); nullopt for NaN/inf or more than 38 digits.
  static std::optional<Decimal> fromDouble(double v, int maxDecimals = 15);

 private:
  __int128 mant_ = 0;
  int scale_ = 0;
};

}  // namespace till
