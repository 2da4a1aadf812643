// The built-in functions of the expression language. Arguments arrive
// evaluated and type-checked against the table below (iif is lazy and lives
// in the evaluator).

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "platform/base/clock.h"
#include "platform/tables/expr.h"
#include "platform/tables/expr_internal.h"

#include "platform/base/picture.h"

namespace till::expr_detail {
namespace {

constexpr int kMany = 1000;

constexpr BuiltinInfo kBuiltins[] = {
    {"ABS", Fn::Abs, 1, 1, "N", 'N'},
    {"ALLTRIM", Fn::Alltrim, 1, 1, "C", 'C'},
    {"BETWEEN", Fn::Between, 3, 3, "*", 'L'},
    {"CTOD", Fn::Ctod, 1, 1, "C", 'D'},
    {"DATE", Fn::Date, 0, 0, "", 'D'},
    {"DAY", Fn::Day, 1, 1, "d", 'N'},
    {"DELETED", Fn::Deleted, 0, 0, "", 'L'},
    {"DTOC", Fn::Dtoc, 1, 2, "dN", 'C'},
    {"DTOS", Fn::Dtos, 1, 1, "d", 'C'},
    {"EMPTY", Fn::Empty, 1, 1, "*", 'L'},
    {"IF", Fn::If, 3, 3, "L*", '='},
    {"IIF", Fn::Iif, 3, 3, "L*", '='},
    {"INLIST", Fn::Inlist, 2, kMany, "*", 'L'},
    {"INT", Fn::Int, 1, 1, "N", 'N'},
    {"LEFT", Fn::Left, 2, 2, "CN", 'C'},
    {"LEN", Fn::Len, 1, 1, "C", 'N'},
    {"LOWER", Fn::Lower, 1, 1, "C", 'C'},
    {"LTRIM", Fn::Ltrim, 1, 1, "C", 'C'},
    {"MAX", Fn::Max, 2, kMany, "*", '='},
    {"MIN", Fn::Min, 2, kMany, "*", '='},
    {"MONTH", Fn::Month, 1, 1, "d", 'N'},
    {"PADC", Fn::Padc, 2, 3, "PNC", 'C'},
    {"PADL", Fn::Padl, 2, 3, "PNC", 'C'},
    {"PADR", Fn::Padr, 2, 3, "PNC", 'C'},
    {"RECNO", Fn::Recno, 0, 0, "", 'N'},
    {"REPLICATE", Fn::Replicate, 2, 2, "CN", 'C'},
    {"RIGHT", Fn::Right, 2, 2, "CN", 'C'},
    {"ROUND", Fn::Round, 2, 2, "N", 'N'},
    {"RTRIM", Fn::Rtrim, 1, 1, "C", 'C'},
    {"SPACE", Fn::Space, 1, 1, "N", 'C'},
    {"STR", Fn::Str, 1, 3, "N", 'C'},
    {"SUBSTR", Fn::Substr, 2, 3, "CN", 'C'},
    {"TRANSFORM", Fn::Transform, 2, 2, "NC", 'C'},
    {"TRIM", Fn::Trim, 1, 1, "C", 'C'},
    {"TTOC", Fn::Ttoc, 1, 2, "TN", 'C'},
    {"UPPER", Fn::Upper, 1, 1, "C", 'C'},
    {"VAL", Fn::Val, 1, 1, "C", 'N'},
    {"YEAR", Fn::Year, 1, 1, "d", 'N'},
};

static_assert(
    [] {
      for (size_t i = 1; i < std::size(kBuiltins); ++i)
        if (!(std::string_view(kBuiltins[i - 1].name) < std::string_view(kBuiltins[i].name))) return false;
      return true;
    }(),
    "the built-in table must stay sorted by name for its binary search");

// Windows-1250 letter case: ASCII, and the letters above 0x80 in pairs
// (the Polish ąćęłńóśźż among them). 0xD7/0xF7 (× ÷) and 0xDF/0xFF (ß ˙)
// are not pairs.
struct CaseTables {
  std::array<unsigned char, 256> upper{}, lower{};
  CaseTables() {
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
    auto pair = [&](int up, int lo) {
      upper[lo] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(lo);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    pair(0x8A, 0x9A);  // Š š
    pair(0x8C, 0x9C);  // Ś ś
    pair(0x8D, 0x9D);  // Ť ť
    pair(0x8E, 0x9E);  // Ž ž
    pair(0x8F, 0x9F);  // Ź ź
    pair(0xA3, 0xB3);  // Ł ł
    pair(0xA5, 0xB9);  // Ą ą
    pair(0xAA, 0xBA);  // Ş ş
    pair(0xAF, 0xBF);  // Ż ż
    pair(0xBC, 0xBE);  // Ľ ľ
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) pair(c, c + 32);
  }
};

const CaseTables& caseTables() {
  static const CaseTables t;
  return t;
}

bool fail(Eval& ev, const Node& n, ExprError e, const std::string& what) { return ev.fail(e, n.pos, n.name + ": " + what); }

bool limit(Eval& ev, const Node& n, int64_t size) {
  if (size <= static_cast<int64_t>(kExprMaxText)) return true;
  return fail(ev, n, ExprError::Overflow, pl("tekst jest za długi"));
}

bool isBlank(char c) { return c == ' '; }

std::string_view rtrimView(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}
std::string_view ltrimView(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Digits of a magnitude, most significant first, into the end of buf;
// returns where they start.
char* digitsInto(unsigned __int128 v, char* end) {
  char* p = end;
  while (v >= 10000000000000000000ULL) {
    // Split off 19 digits at a time so that the loop below runs on 64 bits.
    uint64_t low = static_cast<uint64_t>(v % 10000000000000000000ULL);
    v /= 10000000000000000000ULL;
    for (int i = 0; i < 19; ++i, low /= 10) *--p = static_cast<char>('0' + low % 10);
  }
  uint64_t x = static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x != 0);
  return p;
}

// The value rounded to `decimals` and right-aligned in `width` as an N
// field holds it (the leading zero of a value below 1 dropped only when it
// would not fit otherwise); false when it does not fit. Keys are made of
// these, so this avoids the general formatting path.
bool fieldText(const Decimal& v, int width, int decimals, std::string* out) {
  Decimal r = v.round(decimals);
  int scale = r.scale();
  __int128 m = r.mantissa();
  unsigned __int128 mag = m < 0 ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(m)
                                : static_cast<unsigned __int128>(m);
  char buf[64];
  char* end = buf + sizeof buf;
  char* d = digitsInto(mag, end);
  while (end - d <= scale) *--d = '0';  // at least one digit before the point
  int nd = static_cast<int>(end - d);
  bool neg = m < 0;
  int intDigits = nd - scale;
  bool dropZero = false;
  int len = (neg ? 1 : 0) + nd + (scale > 0 ? 1 : 0);
  if (len > width && scale > 0 && intDigits == 1 && d[0] == '0') {
    dropZero = true;
    --len;
  }
  if (len > width) return false;
  out->assign(static_cast<size_t>(width - len), ' ');
  if (neg) out->push_back('-');
  out->append(d + (dropZero ? 1 : 0), static_cast<size_t>(intDigits - (dropZero ? 1 : 0)));
  if (scale > 0) {
    out->push_back('.');
    out->append(d + intDigits, static_cast<size_t>(scale));
  }
  return true;
}

// str(): rounded to the decimals asked for; when that does not fit the width,
// fewer decimals; asterisks when even the integer part does not fit.
std::string strOf(const Decimal& v, int width, int decimals) {
  std::string s;
  for (int d = std::clamp(decimals, 0, 18); d >= 0; --d) {
    if (fieldText(v, width, d, &s)) return s;
  }
  return std::string(static_cast<size_t>(width), '*');
}

// Year, month and day of a (non-empty) Julian day number in one pass, on
// 32-bit arithmetic: every date of years 1..9999 fits, and keys need dates
// fast.
struct Ymd {
  int y, m, d;
};
Ymd ymdOf(const Date& date) {
  int a = static_cast<int>(date.julian()) + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int d = (4 * c + 3) / 1461;
  int e = c - 1461 * d / 4;
  int m = (5 * e + 2) / 153;
  return {100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

// dtoc()/dtos() text, formatted here because keys are made of it.
std::string dateText(const Date& date, bool compact) {
  if (date.isEmpty()) return compact ? std::string(8, ' ') : std::string("    .  .  ");
  Ymd v = ymdOf(date);
  char b[10];
  b[0] = static_cast<char>('0' + v.y / 1000 % 10);
  b[1] = static_cast<char>('0' + v.y / 100 % 10);
  b[2] = static_cast<char>('0' + v.y / 10 % 10);
  b[3] = static_cast<char>('0' + v.y % 10);
  char* p = b + 4;
  if (!compact) *p++ = '.';
  *p++ = static_cast<char>('0' + v.m / 10);
  *p++ = static_cast<char>('0' + v.m % 10);
  if (!compact) *p++ = '.';
  *p++ = static_cast<char>('0' + v.d / 10);
  *p++ = static_cast<char>('0' + v.d % 10);
  return std::string(b, static_cast<size_t>(p - b));
}

// val(): the number at the start of the text after leading blanks (sign,
// digits, a point and digits); 0 when there is none. A comma ends it.
// The number at the start of a text, as the dialect reads it: leading
// blanks skipped, a dollar sign (a currency value) allowed first, then a
// sign, digits, a decimal point and an exponent ("1.25E3"); reading stops at
// the first character that does not belong. Nothing readable gives 0.
std::optional<Decimal> valOf(std::string_view s) {
  s = ltrimView(s);
  size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;
  int point = 0;  // digits before the decimal point
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++], ++point;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++];
  }
  if (digits.empty()) return Decimal();
  if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool expNeg = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) expNeg = s[j++] == '-';
    int e = 0;
    bool any = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      any = true;
      if (e < 1000) e = e * 10 + (s[j] - '0');
      ++j;
    }
    if (any) point += expNeg ? -e : e;
  }
  // Leading zeros do not count against the 38 digits a Decimal keeps.
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  point -= int(lead);
  if (digits.find_first_not_of('0') == std::string::npos) return Decimal();
  if (point > 40) return std::nullopt;
  std::string t = negative ? "-" : "";
  if (point <= 0) {
    if (-point > 40) return Decimal();
    t += "0." + std::string(size_t(-point), '0') + digits;
  } else if (size_t(point) >= digits.size()) {
    t += digits + std::string(size_t(point) - digits.size(), '0');
  } else {
    t += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
  }
  // More fraction digits than a Decimal keeps are rounded off.
  size_t dot = t.find('.');
  if (dot != std::string::npos && t.size() - dot - 1 > 18) {
    std::optional<Decimal> d = Decimal::parse(t.substr(0, dot + 1 + 19));
    return d ? std::optional<Decimal>(d->round(18)) : std::nullopt;
  }
  return Decimal::parse(t);
}

// A date text year.month.day (also "-" or "/"), one or two digits for the
// month and day; a year of one or two digits takes its century from the
// rule in force. Anything else is the empty date, as the dialect gives.
Date ctodOf(std::string_view text) {
  if (std::optional<Date> d = Date::parse(text)) return *d;
  std::string_view t = ltrimView(rtrimView(text));
  int part[3] = {0, 0, 0}, len[3] = {0, 0, 0};
  int k = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      if (++len[k] > 4) return Date();
      part[k] = part[k] * 10 + (c - '0');
    } else if ((c == '.' || c == '-' || c == '/') && k < 2 && len[k] > 0) {
      ++k;
    } else {
      return Date();
    }
  }
  if (k != 2 || len[2] == 0 || len[1] > 2 || len[2] > 2) return Date();
  int year = part[0];
  if (len[0] <= 2) {
    CenturyRule r = centuryRule();
    year = (year >= r.rollover ? r.century : r.century + 1) * 100 + year;
  }
  std::optional<Date> d = Date::fromYmd(year, part[1], part[2]);
  return d ? *d : Date();
}

// transform() of a number with a numeric picture; "@" function pictures are
// not supported.
std::optional<std::string> transformOf(const Decimal& v, std::string_view pic) {
  if (!pic.empty() && pic[0] == '@') return std::nullopt;
  return numberInPicture(v, pic);
}

// Numbers used as counts are whole: left("abc", 1.7) takes 1 character.
int count(const Value& v) { return intArg(v.asNumber()); }

std::string padSource(const Value& v) {
  switch (v.type()) {
    case ValueType::Text: return v.asText();
    case ValueType::Number: return v.asNumber().toString();
    case ValueType::Date: return v.asDate().toText();
    case ValueType::DateTime: return v.asDateTime().toText();
    default: return {};
  }
}

Date dateOf(const Value& v) { return v.type() == ValueType::DateTime ? v.asDateTime().date() : v.asDate(); }

}  // namespace

const BuiltinInfo* findBuiltin(std::string_view upperName) {
  auto it = std::lower_bound(std::begin(kBuiltins), std::end(kBuiltins), upperName,
                             [](const BuiltinInfo& b, std::string_view n) { return std::string_view(b.name) < n; });
  if (it == std::end(kBuiltins) || std::string_view(it->name) != upperName) return nullptr;
  return &*it;
}

char argKind(const BuiltinInfo& b, size_t i) {
  std::string_view s(b.args);
  if (s.empty()) return '*';
  return i < s.size() ? s[i] : s.back();
}

bool argAccepts(char kind, ValueType t) {
  switch (kind) {
    case 'C': return t == ValueType::Text;
    case 'N': return t == ValueType::Number;
    case 'D': return t == ValueType::Date;
    case 'T': return t == ValueType::DateTime;
    case 'd': return t == ValueType::Date || t == ValueType::DateTime;
    case 'L': return t == ValueType::Logical;
    case 'P': return t == ValueType::Text || t == ValueType::Number || t == ValueType::Date || t == ValueType::DateTime;
    default: return true;
  }
}

std::optional<ValueType> typeOfLetter(char c) {
  switch (c) {
    case 'C': return ValueType::Text;
    case 'N': return ValueType::Number;
    case 'D': return ValueType::Date;
    case 'T': return ValueType::DateTime;
    case 'L': return ValueType::Logical;
    default: return std::nullopt;
  }
}

std::string upperText(std::string_view s) {
  const auto& t = caseTables().upper;
  std::string r(s);
  for (char& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return r;
}

std::string lowerText(std::string_view s) {
  const auto& t = caseTables().lower;
  std::string r(s);
  for (char& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return r;
}

bool runBuiltin(Eval& ev, const Node& n, std::span<Value> a, Value* out) {
  auto text = [&](std::string s) {
    *out = Value::text(std::move(s));
    return true;
  };
  auto number = [&](Decimal d) {
    *out = Value::number(d);
    return true;
  };
  auto logical = [&](bool b) {
    *out = Value::logical(b);
    return true;
  };
  switch (n.builtin->fn) {
    case Fn::Str: {
      int width = a.size() > 1 ? count(a[1]) : 10;
      int decimals = a.size() > 2 ? count(a[2]) : 0;
      if (width < 1 || width > 255) return fail(ev, n, ExprError::Argument, pl("szerokość musi wynosić od 1 do 255"));
      if (decimals < 0) return fail(ev, n, ExprError::Argument, pl("liczba miejsc po przecinku nie może być ujemna"));
      return text(strOf(a[0].asNumber(), width, decimals));
    }
    case Fn::Dtoc: {
      return text(dateText(dateOf(a[0]), a.size() > 1 && count(a[1]) == 1));
    }
    case Fn::Dtos: return text(dateText(dateOf(a[0]), true));
    case Fn::Ttoc: {
      const DateTime& t = a[0].asDateTime();
      bool compact = a.size() > 1 && count(a[1]) == 1;
      if (t.isEmpty()) return text(std::string(compact ? 14 : 19, ' '));
      return text(compact ? t.toTtoc1() : t.toText());
    }
    case Fn::Ctod: {
      *out = Value::date(ctodOf(a[0].asText()));
      return true;
    }
    case Fn::Upper: return text(upperText(a[0].asText()));
    case Fn::Lower: return text(lowerText(a[0].asText()));
    case Fn::Left: case Fn::Right: {
      const std::string& s = a[0].asText();
      size_t k = static_cast<size_t>(std::clamp(count(a[1]), 0, static_cast<int>(std::min<size_t>(s.size(), INT32_MAX))));
      return text(n.builtin->fn == Fn::Left ? s.substr(0, k) : s.substr(s.size() - k));
    }
    case Fn::Substr: {
      const std::string& s = a[0].asText();
      int start = count(a[1]);
      if (start < 1 || static_cast<size_t>(start) > s.size()) return text("");
      size_t rest = s.size() - static_cast<size_t>(start) + 1;
      size_t k = a.size() > 2 ? static_cast<size_t>(std::clamp<int64_t>(count(a[2]), 0, static_cast<int64_t>(rest))) : rest;
      return text(s.substr(static_cast<size_t>(start) - 1, k));
    }
    case Fn::Trim: case Fn::Rtrim: return text(std::string(rtrimView(a[0].asText())));
    case Fn::Ltrim: return text(std::string(ltrimView(a[0].asText())));
    case Fn::Alltrim: return text(std::string(ltrimView(rtrimView(a[0].asText()))));
    case Fn::Padl: case Fn::Padr: case Fn::Padc: {
      std::string s = padSource(a[0]);
      int w = std::max(count(a[1]), 0);
      if (!limit(ev, n, w)) return false;
      std::string fill = " ";
      if (a.size() > 2) {
        if (a[2].asText().empty()) return fail(ev, n, ExprError::Argument, pl("tekst wypełnienia jest pusty"));
        fill = a[2].asText();
      }
      size_t width = static_cast<size_t>(w);
      if (s.size() >= width) return text(s.substr(0, width));
      // The whole fill text repeats, cut to the room left.
      auto padding = [&](size_t k) {
        std::string p;
        p.reserve(k);
        while (p.size() < k) p += fill;
        p.resize(k);
        return p;
      };
      size_t room = width - s.size();
      if (n.builtin->fn == Fn::Padl) return text(padding(room) + s);
      if (n.builtin->fn == Fn::Padr) return text(s + padding(room));
      return text(padding(room / 2) + s + padding(room - room / 2));
    }
    case Fn::Space: {
      int w = std::max(count(a[0]), 0);
      if (!limit(ev, n, w)) return false;
      return text(std::string(static_cast<size_t>(w), ' '));
    }
    case Fn::Replicate: {
      const std::string& s = a[0].asText();
      int k = std::max(count(a[1]), 0);
      if (s.empty()) return text("");
      if (!limit(ev, n, static_cast<int64_t>(s.size()) * k)) return false;
      std::string r;
      r.reserve(s.size() * static_cast<size_t>(k));
      for (int i = 0; i < k; ++i) r += s;
      return text(std::move(r));
    }
    case Fn::Len: return number(Decimal::fromInt(static_cast<int64_t>(a[0].asText().size())));
    case Fn::Empty: {
      const Value& v = a[0];
      switch (v.type()) {
        case ValueType::Text:
          return logical(v.asText().find_first_not_of(" \t\r\n") == std::string::npos);
        case ValueType::Number: return logical(v.asNumber().isZero());
        case ValueType::Date: return logical(v.asDate().isEmpty());
        case ValueType::DateTime: return logical(v.asDateTime().isEmpty());
        case ValueType::Logical: return logical(!v.asLogical());
        case ValueType::Null: return logical(false);
      }
      return logical(false);
    }
    case Fn::Val: {
      std::optional<Decimal> d = valOf(a[0].asText());
      if (!d) return fail(ev, n, ExprError::Overflow, pl("liczba ma za dużo cyfr"));
      return number(*d);
    }
    case Fn::Round: {
      const Decimal& v = a[0].asNumber();
      int places = std::clamp(count(a[1]), -38, 18);
      if (places >= 0) return number(v.round(places));
      if (places < -37) return number(Decimal());
      Decimal unit = Decimal::fromParts(1, places);  // 10^-places
      std::optional<Decimal> q = v.divide(unit, 0);
      std::optional<Decimal> r = q ? Decimal::checkedMul(*q, unit) : std::nullopt;
      if (!r) return fail(ev, n, ExprError::Overflow, pl("liczba jest za duża"));
      return number(*r);
    }
    case Fn::Int: return number(a[0].asNumber().truncate(0));
    case Fn::Abs: return number(a[0].asNumber().abs());
    case Fn::Max: case Fn::Min: {
      size_t best = 0;
      for (size_t i = 1; i < a.size(); ++i) {
        if (a[i].type() != a[0].type())
          return ev.fail(ExprError::Type, n.kids[i]->pos, n.name + pl(" wymaga argumentów jednego typu"));
        int c = compareValues(a[i], a[best], false);
        if (n.builtin->fn == Fn::Max ? c > 0 : c < 0) best = i;
      }
      *out = a[best];
      return true;
    }
    case Fn::Between: {
      for (size_t i = 1; i < 3; ++i)
        if (a[i].type() != a[0].type())
          return ev.fail(ExprError::Type, n.kids[i]->pos, n.name + pl(" wymaga argumentów jednego typu"));
      return logical(compareValues(a[0], a[1], true) >= 0 && compareValues(a[0], a[2], true) <= 0);
    }
    case Fn::Inlist: {
      for (size_t i = 1; i < a.size(); ++i) {
        if (a[i].type() != a[0].type())
          return ev.fail(ExprError::Type, n.kids[i]->pos, n.name + pl(" wymaga argumentów jednego typu"));
      }
      for (size_t i = 1; i < a.size(); ++i)
        if (compareValues(a[0], a[i], true) == 0) return logical(true);
      return logical(false);
    }
    case Fn::If: {
      // Both values are already evaluated: that is the point of if against iif.
      bool yes = !a[0].isNull() && a[0].asLogical();
      *out = a[yes ? 1 : 2];
      return true;
    }
    case Fn::Iif: return ev.fail(ExprError::Syntax, n.pos, pl("iif liczy się tylko w swoim miejscu"));
    case Fn::Recno:
      if (!ev.row) return ev.fail(ExprError::NoRow, n.pos, pl("brak bieżącego wiersza dla recno()"));
      return number(Decimal::fromInt(ev.row->recno()));
    case Fn::Deleted:
      if (!ev.row) return ev.fail(ExprError::NoRow, n.pos, pl("brak bieżącego wiersza dla deleted()"));
      return logical(ev.row->deleted());
    case Fn::Date: *out = Value::date(Clock::today()); return true;
    case Fn::Year: case Fn::Month: case Fn::Day: {
      Date d = dateOf(a[0]);
      if (d.isEmpty()) return number(Decimal());
      Ymd v = ymdOf(d);
      return number(Decimal::fromInt(n.builtin->fn == Fn::Year ? v.y : n.builtin->fn == Fn::Month ? v.m : v.d));
    }
    case Fn::Transform: {
      std::optional<std::string> s = transformOf(a[0].asNumber(), a[1].asText());
      if (!s) return fail(ev, n, ExprError::Argument, pl("funkcje formatu (@) nie są obsługiwane"));
      return text(std::move(*s));
    }
  }
  return false;
}

}  // namespace till::expr_detail

namespace till {

namespace {
std::optional<CenturyRule> gCenturyRule;
}  // namespace

void setCenturyRule(CenturyRule rule) { gCenturyRule = rule; }
void resetCenturyRule() { gCenturyRule.reset(); }
CenturyRule centuryRule() {
  if (gCenturyRule) return *gCenturyRule;
  int start = Clock::today().year() - 50;
  return {start / 100, start % 100};
}

}  // namespace till
