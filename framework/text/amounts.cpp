#include "framework/text/amounts.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>

#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/expr.h"
#include "platform/ui/ui.h"

namespace till::amounts {

namespace {

std::string cp(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}
std::string four(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", v);
  return b;
}

// Builds a date text from a pattern: Y four-digit year, y two-digit year,
// m month, d day; other characters are copied. An empty date gives blanks
// where the digits would stand.
std::string formatDate(const Date& d, std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    switch (c) {
      case 'Y': out += d.isEmpty() ? "    " : four(d.year()); break;
      case 'y': out += d.isEmpty() ? "  " : two(d.year()); break;
      case 'm': out += d.isEmpty() ? "  " : two(d.month()); break;
      case 'd': out += d.isEmpty() ? "  " : two(d.day()); break;
      default: out += c;
    }
  }
  return out;
}

bool beforeEarliest(const Date& d) { return d.isEmpty() || d < *Date::fromYmd(1410, 7, 15); }

std::string pad12(std::string s) {
  if (s.size() < 12) s.append(12 - s.size(), ' ');
  return s;
}

// Group words of the groups above the units, from the thousands up: the
// forms for kind 1, 2 and 3.
struct GroupName {
  const char* one;
  const char* few;
  const char* many;
};
constexpr std::array<GroupName, 12> kGroupNames = {{
    {"tysiąc", "tysiące", "tysięcy"},
    {"milion", "miliony", "milionów"},
    {"miliard", "miliardy", "miliardów"},
    {"bilion", "biliony", "bilionów"},
    {"biliard", "biliardy", "biliardów"},
    {"trylion", "tryliony", "trylionów"},
    {"tryliard", "tryliardy", "tryliardów"},
    {"kwadrylion", "kwadryliony", "kwadrylionów"},
    {"kwadryliard", "kwadryliardy", "kwadryliardów"},
    {"kwintylion", "kwintyliony", "kwintylionów"},
    {"kwintyliard", "kwintyliardy", "kwintyliardów"},
    {"sekstylion", "sekstyliony", "sekstylionów"},
}};

constexpr std::array<const char*, 10> kHundreds = {"",        "sto",      "dwieście", "trzysta",  "czterysta",
                                                   "pięćset", "sześćset", "siedemset", "osiemset", "dziewięćset"};
constexpr std::array<const char*, 10> kTeens = {"",           "jedenaście",    "dwanaście",    "trzynaście",
                                                "czternaście", "piętnaście",    "szesnaście",   "siedemnaście",
                                                "osiemnaście", "dziewiętnaście"};
constexpr std::array<const char*, 10> kTens = {"",             "dziesięć",      "dwadzieścia",   "trzydzieści",
                                               "czterdzieści", "pięćdziesiąt",  "sześćdziesiąt", "siedemdziesiąt",
                                               "osiemdziesiąt", "dziewięćdziesiąt"};
constexpr std::array<const char*, 10> kUnits = {"",     "jeden", "dwa",   "trzy",  "cztery",
                                                "pięć", "sześć", "siedem", "osiem", "dziewięć"};

bool isZloty(std::string_view code) {
  // The code is looked for inside the list, as a substring: "ZL" and "ZL "
  // both count; an empty code counts as none.
  static constexpr std::string_view kList = "PLN|ZLP|ZL | ZL";
  return !code.empty() && kList.find(code) != std::string_view::npos;
}

// The whole part and the grosze of |amount| rounded to grosze, as digits.
void splitAmount(const Decimal& amount, std::string* whole, int* grosze, bool* negative) {
  Decimal r = amount.round(2);
  *negative = r.sign() < 0;
  __int128 m = r.mantissa();
  if (m < 0) m = -m;
  int scale = r.scale();
  // round(2) keeps a smaller scale only for values too wide for two
  // decimals; bring the mantissa to hundredths where it is not.
  __int128 cents = 0;
  __int128 units = 0;
  if (scale == 2) {
    units = m / 100;
    cents = m % 100;
  } else {
    __int128 p = 1;
    for (int i = 0; i < scale; ++i) p *= 10;
    units = m / p;
    __int128 frac = m % p;
    cents = scale == 1 ? frac * 10 : 0;
  }
  std::string digits;
  if (units == 0) digits = "0";
  while (units > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
    units /= 10;
  }
  *whole = digits;
  *grosze = static_cast<int>(cents);
}

std::string digitForm(const Decimal& amount, std::string_view currency) {
  std::string whole;
  int grosze = 0;
  bool negative = false;
  splitAmount(amount, &whole, &grosze, &negative);
  std::string out;
  if (negative) out += "-";
  for (char c : whole) out += globals::text("dr_zam_" + std::string(1, c)) + " * ";
  out += " * " + two(grosze) + " /100 ";
  out += currency;
  return out;
}

std::string polishForm(const Decimal& amount, std::string_view currency) {
  const bool zloty = isZloty(currency);
  std::string out = zloty ? cp("złotych") : std::string(currency);
  std::string whole;
  int grosze = 0;
  bool negative = false;
  splitAmount(amount, &whole, &grosze, &negative);
  if (negative) out += "_minus";
  if (whole == "0" && grosze == 0) return out + " zero";

  // Groups of three digits from the highest; group 0 is the units.
  const size_t groups = (whole.size() + 2) / 3;
  whole.insert(0, groups * 3 - whole.size(), '0');
  for (size_t g = 0; g < groups; ++g) {
    const int value = std::stoi(whole.substr(g * 3, 3));
    if (value == 0) continue;
    const GroupWords w = *slowo(value);
    out += " " + w.words + " ";
    const size_t level = groups - 1 - g;
    if (level > 0) {
      const GroupName& n = kGroupNames[level - 1];
      out += cp(w.kind == 1 ? n.one : w.kind == 2 ? n.few : n.many);
    }
  }
  if (grosze != 0) {
    out += zloty ? "/groszy" : "/";
    out += " " + slowo(grosze)->words + " ";
  }
  return out;
}

// --- expression glue ------------------------------------------------------

bool argText(std::span<const Value> a, size_t i, std::string* out, std::string* error) {
  if (a[i].type() != ValueType::Text) {
    *error = "argument " + std::to_string(i + 1) + " must be text";
    return false;
  }
  *out = a[i].asText();
  return true;
}
bool argNumber(std::span<const Value> a, size_t i, Decimal* out, std::string* error) {
  if (a[i].type() != ValueType::Number) {
    *error = "argument " + std::to_string(i + 1) + " must be a number";
    return false;
  }
  *out = a[i].asNumber();
  return true;
}
bool argInt(std::span<const Value> a, size_t i, int64_t* out, std::string* error) {
  Decimal d;
  if (!argNumber(a, i, &d, error)) return false;
  *out = d.toInt64();
  return true;
}
bool argDate(std::span<const Value> a, size_t i, Date* out, std::string* error) {
  if (a[i].type() == ValueType::Date) {
    *out = a[i].asDate();
    return true;
  }
  if (a[i].type() == ValueType::DateTime) {
    *out = a[i].asDateTime().date();
    return true;
  }
  *error = "argument " + std::to_string(i + 1) + " must be a date";
  return false;
}
bool argDateTime(std::span<const Value> a, size_t i, DateTime* out, std::string* error) {
  if (a[i].type() == ValueType::DateTime) {
    *out = a[i].asDateTime();
    return true;
  }
  if (a[i].type() == ValueType::Date) {
    *out = a[i].asDate().isEmpty() ? DateTime() : *DateTime::fromParts(a[i].asDate(), 0, 0, 0);
    return true;
  }
  *error = "argument " + std::to_string(i + 1) + " must be a date-time";
  return false;
}

ExprFunction dateFormatter(const char* name, std::string (*f)(const Date&)) {
  return {name, 1, 1,
          [f](std::span<const Value> a, Value* r, std::string* e) {
            Date d;
            if (!argDate(a, 0, &d, e)) return false;
            *r = Value::text(f(d));
            return true;
          },
          ValueType::Text, std::nullopt};
}

}  // namespace

// --- minimum operation date ---------------------------------------------

std::optional<Date> minimumOperationDate() {
  const std::string t = globals::text("rtc_min_dat");
  if (t.size() < 8) return std::nullopt;
  for (size_t i = 0; i < 8; ++i)
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  return Date::fromYmd(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)));
}

bool is_dat_ok(const Date& day, bool showMessage) {
  const std::optional<Date> min = minimumOperationDate();
  if (min && !(*min > day)) return true;
  if (showMessage) {
    // Without a readable minimum no money operation can be checked, so none
    // passes.
    const std::string text =
        min ? "Minimalna data operacji to: " + min->toText()
            : cp1250::fromUtf8("Nie mogę odczytać minimalnej daty operacji: ustawienie rtc_min_dat (RTC.MEM) ma "
                               "wartość '") +
                  globals::text("rtc_min_dat") + "'";
    ui::current().message(text, "Problem!", ui::Icon::Warning, ui::Buttons::Ok, std::chrono::milliseconds(3000));
  }
  return false;
}

// --- calendar -----------------------------------------------------------

int dni_mies(int year, int month) {
  if (month < 1 || month > 12 || year < 1 || year > 9999) return 0;
  const std::optional<Date> next =
      month == 12 ? Date::fromYmd(year + 1, 1, 1) : Date::fromYmd(year, month + 1, 1);
  if (!next) return 31;  // December of 9999: no next year to step into
  return next->addDays(-1).day();
}

std::string mies(int month) {
  static const char* const names[] = {"STYCZEŃ", "LUTY",     "MARZEC",   "KWIECIEŃ",    "MAJ",      "CZERWIEC",
                                      "LIPIEC",  "SIERPIEŃ", "WRZESIEŃ", "PAŹDZIERNIK", "LISTOPAD", "GRUDZIEŃ"};
  if (month < 1 || month > 12) return "";
  return cp(names[month - 1]);
}

std::string dzien(const Date& day) {
  // dayOfWeek() counts Monday 1 .. Sunday 7.
  static const char* const names[] = {"poniedziałek", "wtorek", "środa",    "czwartek",
                                      "piątek",       "sobota", "niedziela"};
  if (day.isEmpty()) return std::string(12, ' ');
  return pad12(cp(names[day.dayOfWeek() - 1]));
}

std::string dzien_de(const Date& day) {
  static const char* const names[] = {"Montag", "Dienstag", "Mittwoch", "Donerstag", "Freitag", "Samstag", "Sonntag"};
  if (day.isEmpty()) return std::string(12, ' ');
  return pad12(names[day.dayOfWeek() - 1]);
}

// --- date formatters ----------------------------------------------------

std::string sdat(const Date& d) { return formatDate(d, "y.m.d"); }
std::string datpl(const Date& d) { return formatDate(d, "d.m.Y"); }
std::string datplk(const Date& d) { return formatDate(d, "d-m-Y"); }
std::string dat8pl(const Date& d) { return beforeEarliest(d) ? std::string(8, ' ') : formatDate(d, "dmY"); }
std::string dat8(const Date& d) { return beforeEarliest(d) ? std::string(8, ' ') : formatDate(d, "Ymd"); }
std::string dat6(const Date& d) { return formatDate(d, "ymd"); }
std::string usdat(const Date& d) { return formatDate(d, "m.d.Y"); }
std::string usdat2(const Date& d) { return formatDate(d, "d/m/Y"); }
std::string dat_kres(const Date& d) { return formatDate(d, "Y-m-d"); }
std::string dto_(const Date& d) { return d.isEmpty() ? "0000-00-00" : formatDate(d, "Y-m-d"); }

DateTime ctot1(std::string_view text) {
  if (text.size() < 14) return {};
  for (size_t i = 0; i < 14; ++i)
    if (text[i] < '0' || text[i] > '9') return {};
  auto num = [&](size_t at, size_t n) { return std::stoi(std::string(text.substr(at, n))); };
  const std::optional<Date> d = Date::fromYmd(num(0, 4), num(4, 2), num(6, 2));
  if (!d) return {};
  return DateTime::fromParts(*d, num(8, 2), num(10, 2), num(12, 2)).value_or(DateTime());
}

Date datuspl(std::string_view text) {
  std::string t(text);
  if (size_t c = t.find(','); c != std::string::npos) t.erase(c, 1);
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int at = 0;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      if (++digits[at] > 4) return {};
      parts[at] = parts[at] * 10 + (c - '0');
    } else if ((c == '/' || c == '.' || c == '-') && at < 2 && digits[at] > 0) {
      ++at;
    } else if (c == ' ') {
      break;
    } else {
      return {};
    }
  }
  for (; i < t.size(); ++i)
    if (t[i] != ' ') return {};
  if (at != 2 || digits[0] > 2 || digits[1] > 2 || digits[2] != 4) return {};
  return Date::fromYmd(parts[2], parts[0], parts[1]).value_or(Date());
}

// --- amounts and times --------------------------------------------------

std::string kw_krop(const Decimal& amount, int width, int decimals) {
  if (width < 1) return "";
  const std::optional<std::string> f = amount.toField(width, decimals < 0 ? 0 : decimals);
  if (!f) return std::string(static_cast<size_t>(width), '*');
  std::string s = *f;
  const size_t b = s.find_first_not_of(' ');
  s = b == std::string::npos ? "" : s.substr(b);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

Decimal round_spec(const Decimal& amount, int minDecimals) {
  const std::string shown = amount.toFixed(4);
  int shownDecimals = 0;
  if (const size_t p = shown.find('.'); p != std::string::npos) {
    shownDecimals = static_cast<int>(shown.size() - p - 1);
    while (shownDecimals > 0 && shown[p + static_cast<size_t>(shownDecimals)] == '0') --shownDecimals;
  }
  return amount.round(std::max(minDecimals, shownDecimals));
}

Decimal vals(std::string_view text) {
  std::string t(text);
  if (size_t c = t.find(','); c != std::string::npos) t[c] = '.';
  size_t i = t.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  std::string num;
  if (t[i] == '-' || t[i] == '+') num += t[i++];
  bool point = false, digit = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      num += c;
      digit = true;
    } else if (c == '.' && !point) {
      num += c;
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return {};
  return Decimal::parse(num).value_or(Decimal());
}

std::string dif_time(const DateTime& later, const DateTime& earlier) {
  const int64_t seconds = (later.date().julian() - earlier.date().julian()) * 86400 +
                          (later.secondsOfDay() - earlier.secondsOfDay());
  const int64_t minutesAll = (seconds < 0 ? -seconds : seconds) / 60;
  std::string s = "godzin: " + std::to_string(minutesAll / 60) + " minut: " + std::to_string(minutesAll % 60);
  return seconds < 0 ? "po terminie - " + s : s;
}

std::string new_godz(std::string_view start, int64_t minutes) {
  int h = 6, m = 0;
  if (start.find(' ') == std::string_view::npos) {
    auto num = [](std::string_view s) {
      int v = 0;
      for (char c : s)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
      return v;
    };
    const size_t colon = start.find(':');
    h = num(start.substr(0, colon));
    m = colon == std::string_view::npos ? 0 : num(start.substr(colon + 1));
  }
  if (h > 21) h = 6;
  if (m > 59) m = 0;
  int64_t hour = h + minutes / 60;
  int64_t minute = m + minutes % 60;
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  if (hour > 22 || hour < 0 || minute < 0) return "06:00";
  return two(static_cast<int>(hour)) + ":" + two(static_cast<int>(minute));
}

// --- amounts in words -----------------------------------------------------

std::optional<GroupWords> slowo(int group) {
  if (group < 0 || group > 999) return std::nullopt;
  const int hundreds = group / 100, tens = group / 10 % 10, units = group % 10;
  GroupWords w;
  w.words = kHundreds[static_cast<size_t>(hundreds)];
  if (tens == 1 && units > 0) {
    w.words += kTeens[static_cast<size_t>(units)];
  } else {
    w.words += kTens[static_cast<size_t>(tens)];
    w.words += kUnits[static_cast<size_t>(units)];
  }
  w.words = cp(w.words);
  if (group == 1)
    w.kind = 1;
  else if (units >= 2 && units <= 4 && tens != 1)
    w.kind = 2;
  else
    w.kind = 3;
  return w;
}

std::string amountInWords(const Decimal& amount, std::string_view currency, bool digitByDigit) {
  return digitByDigit ? digitForm(amount, currency) : polishForm(amount, currency);
}

bool germanVariant() {
  const ResolvedPath p = PathMap::current().resolve(QStringLiteral("LANG.GER"));
  return p.ok() && QFileInfo(p.native).isFile();
}

std::string slownie(const Decimal& amount, std::string_view currency, std::string_view flag) {
  return amountInWords(amount, currency, flag == "T" || germanVariant());
}

bool registerExprFunctions(ExprScope& scope) {
  bool all = true;
  auto add = [&](ExprFunction f) { all = scope.addFunction(std::move(f)) && all; };

  add({"slownie", 1, 3,
       [](std::span<const Value> a, Value* r, std::string* e) {
         Decimal amount;
         std::string currency = "ZL ", flag;
         if (!argNumber(a, 0, &amount, e)) return false;
         if (a.size() > 1 && !argText(a, 1, &currency, e)) return false;
         if (a.size() > 2 && !argText(a, 2, &flag, e)) return false;
         *r = Value::text(slownie(amount, currency, flag));
         return true;
       },
       ValueType::Text, std::nullopt});
  add({"slowo", 1, 1,
       [](std::span<const Value> a, Value* r, std::string* e) {
         int64_t n = 0;
         if (!argInt(a, 0, &n, e)) return false;
         const std::optional<GroupWords> w = n >= 0 && n <= 999 ? slowo(static_cast<int>(n)) : std::nullopt;
         if (!w) {
           *e = "slowo takes a number 0 to 999";
           return false;
         }
         *r = Value::text(w->words);
         return true;
       },
       ValueType::Text, std::nullopt});
  add({"is_dat_ok", 1, 2,
       [](std::span<const Value> a, Value* r, std::string* e) {
         Date d;
         if (!argDate(a, 0, &d, e)) return false;
         bool show = false;
         if (a.size() > 1) {
           if (a[1].type() != ValueType::Logical) {
             *e = "argument 2 must be logical";
             return false;
           }
           show = a[1].asLogical();
         }
         *r = Value::logical(is_dat_ok(d, show));
         return true;
       },
       ValueType::Logical, std::nullopt});
  add({"dni_mies", 2, 2,
       [](std::span<const Value> a, Value* r, std::string* e) {
         int64_t y = 0, m = 0;
         if (!argInt(a, 0, &y, e) || !argInt(a, 1, &m, e)) return false;
         const bool inRange = y >= 1 && y <= 9999 && m >= 1 && m <= 12;
         *r = Value::number(Decimal::fromInt(inRange ? dni_mies(static_cast<int>(y), static_cast<int>(m)) : 0));
         return true;
       },
       ValueType::Number, std::nullopt});
  add({"mies", 1, 1,
       [](std::span<const Value> a, Value* r, std::string* e) {
         int64_t m = 0;
         if (!argInt(a, 0, &m, e)) return false;
         *r = Value::text(m >= 1 && m <= 12 ? mies(static_cast<int>(m)) : "");
         return true;
       },
       ValueType::Text, std::nullopt});
  add(dateFormatter("dzien", dzien));
  add(dateFormatter("dzien_de", dzien_de));
  add(dateFormatter("sdat", sdat));
  add(dateFormatter("datpl", datpl));
  add(dateFormatter("datplk", datplk));
  add(dateFormatter("dat8pl", dat8pl));
  add(dateFormatter("dat8", dat8));
  add(dateFormatter("dat6", dat6));
  add(dateFormatter("dt6", dat6));
  add(dateFormatter("usdat", usdat));
  add(dateFormatter("usdat2", usdat2));
  add(dateFormatter("dat_kres", dat_kres));
  add(dateFormatter("dto_", dto_));
  add({"ctot1", 1, 1,
       [](std::span<const Value> a, Value* r, std::string* e) {
         std::string t;
         if (!argText(a, 0, &t, e)) return false;
         *r = Value::dateTime(ctot1(t));
         return true;
       },
       ValueType::DateTime, std::nullopt});
  add({"datuspl", 1, 1,
       [](std::span<const Value> a, Value* r, std::string* e) {
         std::string t;
         if (!argText(a, 0, &t, e)) return false;
         *r = Value::date(datuspl(t));
         return true;
       },
       ValueType::Date, std::nullopt});
  add({"kw_krop", 3, 3,
       [](std::span<const Value> a, Value* r, std::string* e) {
         Decimal v;
         int64_t w = 0, d = 0;
         if (!argNumber(a, 0, &v, e) || !argInt(a, 1, &w, e) || !argInt(a, 2, &d, e)) return false;
         if (w < 1 || w > 255 || d < 0 || d > 18) {
           *e = "kw_krop: width 1 to 255, decimals 0 to 18";
           return false;
         }
         *r = Value::text(kw_krop(v, static_cast<int>(w), static_cast<int>(d)));
         return true;
       },
       ValueType::Text, std::nullopt});
  add({"round_spec", 2, 2,
       [](std::span<const Value> a, Value* r, std::string* e) {
         Decimal v;
         int64_t d = 0;
         if (!argNumber(a, 0, &v, e) || !argInt(a, 1, &d, e)) return false;
         *r = Value::number(round_spec(v, static_cast<int>(std::clamp<int64_t>(d, 0, 18))));
         return true;
       },
       ValueType::Number, std::nullopt});
  add({"vals", 1, 1,
       [](std::span<const Value> a, Value* r, std::string* e) {
         std::string t;
         if (!argText(a, 0, &t, e)) return false;
         *r = Value::number(vals(t));
         return true;
       },
       ValueType::Number, std::nullopt});
  add({"dif_time", 2, 2,
       [](std::span<const Value> a, Value* r, std::string* e) {
         DateTime x, y;
         if (!argDateTime(a, 0, &x, e) || !argDateTime(a, 1, &y, e)) return false;
         *r = Value::text(dif_time(x, y));
         return true;
       },
       ValueType::Text, std::nullopt});
  add({"new_godz", 2, 2,
       [](std::span<const Value> a, Value* r, std::string* e) {
         std::string t;
         int64_t m = 0;
         if (!argText(a, 0, &t, e) || !argInt(a, 1, &m, e)) return false;
         *r = Value::text(new_godz(t, m));
         return true;
       },
       ValueType::Text, std::nullopt});
  return all;
}

}  // namespace till::amounts
