// Exact decimal arithmetic on a 128-bit mantissa. Intermediate results that
// could overflow (aligning scales, products) are formed in a small 256-bit
// unsigned integer and only then brought back to 128 bits, so that the exact
// result is either kept or the loss is known.

#include "platform/base/decimal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace till {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr int kMaxScale = 18;
constexpr int kMaxDigits = 38;
// Mantissas stay within 38 digits, so that every result prints as text that
// parse() takes back.
constexpr i128 kMaxMant = static_cast<i128>(static_cast<u128>(10000000000000000000ULL) * 10000000000000000000ULL - 1);

constexpr uint64_t kPow10[] = {1ULL,
                               10ULL,
                               100ULL,
                               1000ULL,
                               10000ULL,
                               100000ULL,
                               1000000ULL,
                               10000000ULL,
                               100000000ULL,
                               1000000000ULL,
                               10000000000ULL,
                               100000000000ULL,
                               1000000000000ULL,
                               10000000000000ULL,
                               100000000000000ULL,
                               1000000000000000ULL,
                               10000000000000000ULL,
                               100000000000000000ULL,
                               1000000000000000000ULL};

u128 magnitude(i128 v) { return v < 0 ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v); }

// Four 64-bit limbs, least significant first.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};

  static U256 of(u128 v) {
    U256 r;
    r.w[0] = static_cast<uint64_t>(v);
    r.w[1] = static_cast<uint64_t>(v >> 64);
    return r;
  }
  bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  // True when the value fits a mantissa (at most 38 digits).
  bool fitsMant() const { return w[2] == 0 && w[3] == 0 && low128() <= static_cast<u128>(kMaxMant); }
  u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }

  void mulSmall(uint64_t m) {
    u128 carry = 0;
    for (auto& limb : w) {
      u128 t = static_cast<u128>(limb) * m + carry;
      limb = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
  }
  // Divides in place and returns the remainder.
  uint64_t divSmall(uint64_t d) {
    u128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      u128 cur = (rem << 64) | w[i];
      w[i] = static_cast<uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<uint64_t>(rem);
  }
  void add(const U256& o) {
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      u128 t = static_cast<u128>(w[i]) + o.w[i] + carry;
      w[i] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
  }
  // Requires *this >= o.
  void sub(const U256& o) {
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      uint64_t a = w[i], b = o.w[i];
      uint64_t d = a - b - borrow;
      borrow = (a < b || (a == b && borrow)) ? 1 : 0;
      w[i] = d;
    }
  }
  int cmp(const U256& o) const {
    for (int i = 3; i >= 0; --i) {
      if (w[i] != o.w[i]) return w[i] < o.w[i] ? -1 : 1;
    }
    return 0;
  }
  void increment() {
    for (auto& limb : w) {
      if (++limb != 0) break;
    }
  }
};

U256 mul128(u128 a, u128 b) {
  uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  U256 r;
  U256 t;
  r = U256::of(static_cast<u128>(a0) * b0);
  t = U256::of(static_cast<u128>(a0) * b1);
  t.w[3] = t.w[2] = 0;
  {
    U256 s;
    s.w[1] = t.w[0];
    s.w[2] = t.w[1];
    r.add(s);
  }
  t = U256::of(static_cast<u128>(a1) * b0);
  {
    U256 s;
    s.w[1] = t.w[0];
    s.w[2] = t.w[1];
    r.add(s);
  }
  t = U256::of(static_cast<u128>(a1) * b1);
  {
    U256 s;
    s.w[2] = t.w[0];
    s.w[3] = t.w[1];
    r.add(s);
  }
  return r;
}

// A signed 256-bit value at a scale, brought back to a Decimal: trailing
// zeros are dropped while the scale is above maxScale, then digits are
// rounded off (half away from zero) until the scale is at most maxScale and
// the mantissa fits. `exact` tells whether only zeros were dropped; `fits`
// is false when even the integer part does not fit (the result saturates).
struct Normalized {
  i128 mant = 0;
  int scale = 0;
  bool exact = true;
  bool fits = true;
};

Normalized normalize(bool negative, U256 mag, int scale, int maxScale) {
  Normalized out;
  // Drop exact trailing zeros first.
  while (scale > 0 && (scale > maxScale || !mag.fitsMant())) {
    U256 probe = mag;
    if (probe.divSmall(10) != 0) break;
    mag = probe;
    --scale;
  }
  // Then round off one digit at a time; only the first dropped digit decides
  // a half-away-from-zero rounding, so truncating the earlier ones is right.
  int drop = 0;
  {
    U256 probe = mag;
    int s = scale;
    while (s > 0 && (s > maxScale || !probe.fitsMant())) {
      probe.divSmall(10);
      --s;
      ++drop;
    }
  }
  if (drop > 0) {
    out.exact = false;
    for (int i = 0; i < drop - 1; ++i) mag.divSmall(10);
    uint64_t last = mag.divSmall(10);
    if (last >= 5) mag.increment();
    scale -= drop;
    // Rounding up may carry into one more digit that no longer fits.
    while (scale > 0 && !mag.fitsMant()) {
      uint64_t r = mag.divSmall(10);
      if (r >= 5) mag.increment();
      --scale;
    }
  }
  if (!mag.fitsMant()) {
    out.fits = false;
    out.exact = false;
    out.mant = negative ? -kMaxMant : kMaxMant;
    out.scale = 0;
    return out;
  }
  i128 m = static_cast<i128>(mag.low128());
  out.mant = negative ? -m : m;
  out.scale = scale;
  return out;
}

U256 aligned(i128 mant, int by) {
  U256 v = U256::of(magnitude(mant));
  v.mulSmall(kPow10[by]);
  return v;
}

bool inRange(i128 v) { return v <= kMaxMant && v >= -kMaxMant; }

Normalized addExact(const Decimal& a, const Decimal& b, bool subtract) {
  // Money mostly meets money at one scale: plain 128-bit arithmetic then.
  if (a.scale() == b.scale()) {
    i128 r;
    bool over = subtract ? __builtin_sub_overflow(a.mantissa(), b.mantissa(), &r)
                         : __builtin_add_overflow(a.mantissa(), b.mantissa(), &r);
    if (!over && inRange(r)) return Normalized{r, a.scale(), true, true};
  }
  int s = std::max(a.scale(), b.scale());
  U256 x = aligned(a.mantissa(), s - a.scale());
  U256 y = aligned(b.mantissa(), s - b.scale());
  bool nx = a.mantissa() < 0;
  bool ny = (b.mantissa() < 0) != subtract;
  if (b.mantissa() == 0) ny = false;
  if (nx == ny) {
    x.add(y);
    return normalize(nx, x, s, kMaxScale);
  }
  if (x.cmp(y) >= 0) {
    x.sub(y);
    return normalize(nx && !x.isZero(), x, s, kMaxScale);
  }
  y.sub(x);
  return normalize(ny, y, s, kMaxScale);
}

Normalized mulExact(const Decimal& a, const Decimal& b) {
  i128 r;
  if (a.scale() + b.scale() <= kMaxScale && !__builtin_mul_overflow(a.mantissa(), b.mantissa(), &r) && inRange(r)) {
    return Normalized{r, a.scale() + b.scale(), true, true};
  }
  U256 p = mul128(magnitude(a.mantissa()), magnitude(b.mantissa()));
  bool neg = (a.mantissa() < 0) != (b.mantissa() < 0) && !p.isZero();
  return normalize(neg, p, a.scale() + b.scale(), kMaxScale);
}

int clampScale(int n) { return std::clamp(n, 0, kMaxScale); }

std::string_view trimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// Digits with a decimal exponent, value = digits * 10^exp10, to a Decimal
// with at most maxScale decimals (rounded half away from zero).
std::optional<Decimal> fromDigits(bool negative, std::string_view digits, int exp10, int maxScale) {
  // Skip leading zeros: they carry no information.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return Decimal::fromParts(0, std::max(0, std::min(-exp10, maxScale)));
  digits.remove_prefix(first);
  int scale = exp10 < 0 ? -exp10 : 0;
  // Trailing zeros past the allowed scale are exact to drop.
  while (scale > maxScale && !digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    --scale;
  }
  bool roundUp = false;
  if (scale > maxScale) {
    size_t drop = static_cast<size_t>(scale - maxScale);
    if (drop > digits.size()) {
      return Decimal::fromParts(0, maxScale);
    }
    roundUp = digits[digits.size() - drop] >= '5';
    digits.remove_suffix(drop);
    scale = maxScale;
  }
  if (digits.size() + static_cast<size_t>(exp10 > 0 ? exp10 : 0) > static_cast<size_t>(kMaxDigits)) return std::nullopt;
  u128 m = 0;
  for (char c : digits) m = m * 10 + static_cast<unsigned>(c - '0');
  for (int i = 0; i < exp10; ++i) m *= 10;
  if (roundUp) ++m;
  if (m > static_cast<u128>(kMaxMant)) return std::nullopt;
  i128 v = static_cast<i128>(m);
  return Decimal::fromParts(negative ? -v : v, scale);
}

// Text of a mantissa at a scale; the leading zero of values below 1 is
// written only when `leadingZero` is set. Every number field written and
// every numeric key goes through here, so it writes into one buffer.
std::string format(i128 mant, int scale, bool leadingZero) {
  char digits[96];  // least significant first
  int n = 0;
  u128 v = magnitude(mant);
  if (v <= UINT64_MAX) {
    uint64_t w = static_cast<uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + static_cast<int>(w % 10));
      w /= 10;
    } while (w != 0);
  } else {
    do {
      digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
      v /= 10;
    } while (v != 0);
  }
  while (scale > 0 && n <= scale) digits[n++] = '0';
  char out[100];
  int o = 0;
  if (mant < 0) out[o++] = '-';
  if (scale <= 0) {
    for (int i = n - 1; i >= 0; --i) out[o++] = digits[i];
    return std::string(out, static_cast<size_t>(o));
  }
  bool zeroUnits = n - scale == 1 && digits[n - 1] == '0';
  if (!zeroUnits || leadingZero)
    for (int i = n - 1; i >= scale; --i) out[o++] = digits[i];
  out[o++] = '.';
  for (int i = scale - 1; i >= 0; --i) out[o++] = digits[i];
  return std::string(out, static_cast<size_t>(o));
}

}  // namespace

Decimal Decimal::fromInt(int64_t v) { return fromParts(v, 0); }

Decimal Decimal::fromParts(__int128 mantissa, int scale) {
  Decimal d;
  if (scale < 0) {
    Normalized n = normalize(mantissa < 0, [&] {
      U256 v = U256::of(magnitude(mantissa));
      for (int i = 0; i < -scale; ++i) v.mulSmall(10);
      return v;
    }(), 0, kMaxScale);
    d.mant_ = n.mant;
    d.scale_ = 0;
    return d;
  }
  if (scale > kMaxScale || magnitude(mantissa) > static_cast<u128>(kMaxMant)) {
    Normalized n = normalize(mantissa < 0, U256::of(magnitude(mantissa)), scale, kMaxScale);
    d.mant_ = n.mant;
    d.scale_ = n.scale;
    return d;
  }
  d.mant_ = mantissa;
  d.scale_ = scale;
  return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::string_view t = trimBlanks(text);
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::string digits;
  digits.reserve(t.size());
  int after = -1;  // digits after the point; -1 before the point
  bool anyDigit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      anyDigit = true;
      if (after >= 0) ++after;
    } else if (c == '.' && after < 0) {
      after = 0;
    } else {
      return std::nullopt;
    }
  }
  if (!anyDigit) return std::nullopt;
  int scale = after < 0 ? 0 : after;
  size_t first = digits.find_first_not_of('0');
  size_t significant = first == std::string::npos ? 0 : digits.size() - first;
  if (significant > static_cast<size_t>(kMaxDigits)) return std::nullopt;
  // More decimals than a Decimal holds is accepted only when the extra ones
  // are zeros; otherwise the value cannot be kept exactly.
  std::string_view dv(digits);
  while (scale > kMaxScale && !dv.empty() && dv.back() == '0') {
    dv.remove_suffix(1);
    --scale;
  }
  if (scale > kMaxScale) return std::nullopt;
  if (dv.empty()) return fromParts(0, scale);
  return fromDigits(negative, dv, -scale, kMaxScale);
}

std::optional<Decimal> Decimal::fromField(std::string_view text, int decimals) {
  std::string_view t = trimBlanks(text);
  int n = clampScale(decimals);
  if (t.empty() || t.find_first_not_of('*') == std::string_view::npos) return fromParts(0, n);
  std::optional<Decimal> d = parse(t);
  if (!d) return std::nullopt;
  return d->rescale(n);
}

std::optional<std::string> Decimal::toField(int width, int decimals) const {
  if (width <= 0 || decimals < 0 || decimals > kMaxScale) return std::nullopt;
  Decimal r = round(decimals);
  std::string s = format(r.mant_, r.scale_, true);
  if (static_cast<int>(s.size()) > width) {
    // A field one character too narrow for the leading zero still holds
    // the exact value without it (".50").
    s = format(r.mant_, r.scale_, false);
    if (static_cast<int>(s.size()) > width) return std::nullopt;
  }
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

std::string Decimal::toString() const { return format(mant_, scale_, true); }

std::string Decimal::toFixed(int decimals) const {
  Decimal r = round(decimals);
  return format(r.mant_, r.scale_, true);
}

Decimal Decimal::round(int n) const {
  n = clampScale(n);
  if (n >= scale_) return rescale(n);
  i128 p = static_cast<i128>(kPow10[scale_ - n]);
  i128 q = mant_ / p;
  u128 r = magnitude(mant_ % p);
  if (r >= static_cast<u128>(p) - r) q += mant_ < 0 ? -1 : 1;
  return fromParts(q, n);
}

Decimal Decimal::truncate(int n) const {
  n = clampScale(n);
  if (n >= scale_) return rescale(n);
  return fromParts(mant_ / static_cast<i128>(kPow10[scale_ - n]), n);
}

Decimal Decimal::rescale(int n) const {
  n = clampScale(n);
  if (n < scale_) return round(n);
  // Keeps the value exact: when the wider mantissa would not fit, the
  // scale stops at the widest one that does.
  Normalized r = normalize(mant_ < 0, aligned(mant_, n - scale_), n, kMaxScale);
  return fromParts(r.mant, r.scale);
}

Decimal Decimal::abs() const { return mant_ < 0 ? -*this : *this; }

Decimal Decimal::operator-() const {
  Decimal d;
  // Mantissas are kept within +-(10^38 - 1), so negation cannot overflow.
  d.mant_ = -mant_;
  d.scale_ = scale_;
  return d;
}

Decimal Decimal::operator+(const Decimal& o) const {
  Normalized r = addExact(*this, o, false);
  return fromParts(r.mant, r.scale);
}

Decimal Decimal::operator-(const Decimal& o) const {
  Normalized r = addExact(*this, o, true);
  return fromParts(r.mant, r.scale);
}

Decimal Decimal::operator*(const Decimal& o) const {
  Normalized r = mulExact(*this, o);
  return fromParts(r.mant, r.scale);
}

std::optional<Decimal> Decimal::checkedAdd(const Decimal& a, const Decimal& b) {
  Normalized r = addExact(a, b, false);
  if (!r.exact) return std::nullopt;
  return fromParts(r.mant, r.scale);
}

std::optional<Decimal> Decimal::checkedSub(const Decimal& a, const Decimal& b) {
  Normalized r = addExact(a, b, true);
  if (!r.exact) return std::nullopt;
  return fromParts(r.mant, r.scale);
}

std::optional<Decimal> Decimal::checkedMul(const Decimal& a, const Decimal& b) {
  Normalized r = mulExact(a, b);
  if (!r.exact) return std::nullopt;
  return fromParts(r.mant, r.scale);
}

std::optional<Decimal> Decimal::divide(const Decimal& o, int scale) const {
  if (o.mant_ == 0 || scale < 0 || scale > kMaxScale) return std::nullopt;
  // |this| / |o| = A * 10^k / B at the wanted scale, k = o.scale - scale_ + scale.
  u128 a = magnitude(mant_);
  u128 b = magnitude(o.mant_);
  int k = o.scale_ - scale_ + scale;
  u128 q = 0;
  u128 r = 0;
  if (k < 0) {
    // Widen the divisor instead; if it outgrows 128 bits the quotient is
    // below one half of the last place and rounds to zero.
    bool overflow = false;
    for (int i = 0; i < -k && !overflow; ++i) {
      if (b > (~static_cast<u128>(0)) / 10) overflow = true;
      else b *= 10;
    }
    if (overflow) return fromParts(0, scale);
    q = a / b;
    r = a % b;
  } else {
    q = a / b;
    r = a % b;
    for (int i = 0; i < k; ++i) {
      // Next digit of the long division: 10*r / b, formed by ten modular
      // additions so that r*10 never overflows even for a huge divisor.
      unsigned digit = 0;
      u128 nr = 0;
      for (int j = 0; j < 10; ++j) {
        if (nr >= b - r) {
          nr -= b - r;
          ++digit;
        } else {
          nr += r;
        }
      }
      r = nr;
      if (q > (static_cast<u128>(kMaxMant) - digit) / 10) return std::nullopt;
      q = q * 10 + digit;
    }
  }
  if (r >= b - r) {
    if (q >= static_cast<u128>(kMaxMant)) return std::nullopt;
    ++q;
  }
  if (q > static_cast<u128>(kMaxMant)) return std::nullopt;
  bool neg = (mant_ < 0) != (o.mant_ < 0);
  i128 m = static_cast<i128>(q);
  return fromParts(neg ? -m : m, scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  int sa = sign(), sb = o.sign();
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  if (scale_ == o.scale_) return mant_ <=> o.mant_;
  int s = std::max(scale_, o.scale_);
  int c = aligned(mant_, s - scale_).cmp(aligned(o.mant_, s - o.scale_));
  if (sa < 0) c = -c;
  return c <=> 0;
}

bool Decimal::operator==(const Decimal& o) const { return (*this <=> o) == 0; }

int64_t Decimal::toInt64() const {
  i128 q = mant_ / static_cast<i128>(kPow10[scale_]);
  if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

double Decimal::toDouble() const {
  std::string s = toString();
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::optional<Decimal> Decimal::fromDouble(double v, int maxDecimals) {
  if (v != v || v == std::numeric_limits<double>::infinity() || v == -std::numeric_limits<double>::infinity()) {
    return std::nullopt;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (res.ec != std::errc()) return std::nullopt;
  // "-d.ddde+XX": collect the digits and the exponent.
  std::string_view t(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = false;
  if (!t.empty() && t.front() == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  size_t e = t.find('e');
  if (e == std::string_view::npos) return std::nullopt;
  std::string digits;
  for (char c : t.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  std::string_view es = t.substr(e + 1);
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // d.ddd * 10^exp == ddd * 10^(exp - (count - 1))
  int exp10 = exp - static_cast<int>(digits.size() - 1);
  std::optional<Decimal> d = fromDigits(negative, digits, exp10, clampScale(maxDecimals));
  if (d && d->isZero()) return fromParts(0, d->scale());
  return d;
}

}  // namespace till
