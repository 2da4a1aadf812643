/*
 * Turns the text of a report layout into a Layout, one line at a time, and stops at the first
 * error with a Polish message naming the layout. loadLayout reads a file and hands its text to
 * parseLayout, whose Parser checks the encoding, splits each line into keyword, attributes and
 * content, and stores the result. Order in the text matters: a group must come before the totals
 * and bands that name it, a band before its items, and a font line before the items that inherit
 * it. Checks that need the whole layout wait for finish(). The caller's Layout is replaced only on
 * success.
 */
#include "platform/report/layout.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace till::report {

// Group names are compared letter for letter here, which works because the parser stores a band's
// group in the spelling of the group's own definition. The pointer leads into `bands` and is
// invalid once that vector grows; nullptr means the layout has no such band.
const Band* Layout::band(BandKind kind, std::string_view group) const {
  for (const Band& b : bands)
    if (b.kind == kind && b.group == group) return &b;
  return nullptr;
}

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  // Bytes of Polish letters in UTF-8 are above 0x7F and may be negative as plain char, which
  // std::tolower must not be given; hence the cast.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// One line split into its keyword, attributes and the content after ':'.
struct Parsed {
  std::string keyword;
  std::vector<std::pair<std::string, std::string>> attrs;  // key (lower case), value ("" for a flag)
  std::optional<std::string> content;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a parenthesised expression from s[i] == '(' to its closing ')',
// stepping over quoted texts, into *value (without the outer parentheses).
bool readParenthesised(std::string_view s, size_t& i, std::string* value, std::string* error) {
  // The opening parenthesis at s[i] is counted by the loop itself, so depth is 1 after the first
  // step and 0 at its partner: "(a*(b+1))" yields a*(b+1). A parenthesis inside quotes is not
  // counted, so (x + ")") is read whole.
  int depth = 0;
  size_t start = i + 1;
  char quote = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        *value = std::string(s.substr(start, i - start));
        // Leaves i just past the closing parenthesis, where splitLine goes on with the next
        // attribute.
        ++i;
        return true;
      }
    }
  }
  *error = quote ? "niezamknięty cudzysłów w wyrażeniu" : "niezamknięty nawias w wyrażeniu";
  return false;
}

// Splits "field x=10 w=40 bold: Nazwa" into the keyword field, the attributes x=10, w=40 and the
// flag bold, and the content "Nazwa". The keyword runs to the first blank, so a colon directly
// after it would become part of it. Expects a line with something other than blanks.
bool splitLine(std::string_view s, Parsed* out, std::string* error) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  size_t k = i;
  while (i < s.size() && !isBlank(s[i])) ++i;
  out->keyword = lower(s.substr(k, i - k));
  for (;;) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i >= s.size()) return true;
    // The first colon met where an attribute could start ends the attributes; everything after it
    // is content, further colons and equals signs included. Content that is present but empty
    // stays distinct from no colon at all.
    if (s[i] == ':') {
      std::string_view rest = s.substr(i + 1);
      size_t a = 0, b = rest.size();
      while (a < b && isBlank(rest[a])) ++a;
      while (b > a && isBlank(rest[b - 1])) --b;
      out->content = std::string(rest.substr(a, b - a));
      return true;
    }
    size_t ks = i;
    while (i < s.size() && !isBlank(s[i]) && s[i] != '=' && s[i] != ':') ++i;
    std::string key = lower(s.substr(ks, i - ks));
    if (key.empty()) {
      *error = "oczekiwano nazwy atrybutu";
      return false;
    }
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      if (i < s.size() && s[i] == '"') {
        // There is no escape for a quote inside a quoted value: the next one ends it.
        size_t end = s.find('"', i + 1);
        if (end == std::string_view::npos) {
          *error = "niezamknięty cudzysłów w atrybucie " + key;
          return false;
        }
        value = std::string(s.substr(i + 1, end - i - 1));
        i = end + 1;
      } else if (i < s.size() && s[i] == '(') {
        if (!readParenthesised(s, i, &value, error)) return false;
      } else {
        // An unquoted value runs to the next blank and may hold a colon, which lets
        // reset=group:dzial work. For the same reason the colon before the content needs a blank
        // in front of it here: "w=40: a" would give w the value "40:".
        size_t vs = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        value = std::string(s.substr(vs, i - vs));
      }
      // Refusing "x=" and x="" keeps the empty string free to mean a flag written without an
      // equals sign, which bandLine relies on to recognise the section name.
      if (value.empty()) {
        *error = "pusta wartość atrybutu " + key;
        return false;
      }
    }
    out->attrs.emplace_back(std::move(key), std::move(value));
  }
}

// The whole text must be a number, so "12mm" and "2,5" are refused, as are negative values and
// those above 10000. from_chars ignores the locale: the decimal sign is a point on every machine.
std::optional<double> number(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0 || v > 10000) return std::nullopt;
  return v;
}

// The 1-based line of the first byte sequence that is not UTF-8, nullopt
// when the whole text is UTF-8.
std::optional<int> firstLineNotUtf8(std::string_view text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Counted on lead bytes only, so a sequence cut short by a line end is reported on the line
    // where it began.
    if (c == '\n') ++line;
    size_t n = 0;
    char32_t cp = 0;
    // The lead byte gives the length and the top bits of the code point: C5 82 ("ł") has n = 2,
    // starts with 5 and ends as 5 * 64 + 2 = 0x142. The same letter in Windows-1250 is the single
    // byte B3, which cannot start a sequence, so a file saved in that encoding is caught here.
    if (c < 0x80) n = 1;
    else if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return line;
    if (i + n > text.size()) return line;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return line;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return line;
    i += n;
  }
  return std::nullopt;
}

// Holds the state of one parse: the layout being filled, which it does not own, and the current
// line number used in messages and stored in the parsed parts. One object serves one run(), since
// line_ is not reset.
class Parser {
 public:
  Parser(std::string_view name, Layout* lay) : name_(name), lay_(lay) {}

  ReportStatus fail(const std::string& what) const {
    return ReportStatus::failure("Układ wydruku \"" + name_ + "\", wiersz " + std::to_string(line_) + ": " + what,
                                 line_);
  }

  ReportStatus run(std::string_view text) {
    // Checked for the whole text before any line is parsed, so names and content copied from it
    // into the layout are valid UTF-8.
    if (std::optional<int> bad = firstLineNotUtf8(text)) {
      line_ = *bad;
      return fail("plik nie jest zapisany w UTF-8");
    }
    size_t pos = 0;
    bool sawPage = false;
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(pos, end - pos);
      pos = end + 1;
      ++line_;
      // With Windows line ends the '\r' would otherwise stay at the end of the content, as isBlank
      // does not count it as a blank.
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      // A byte order mark in front of the first keyword would make that keyword unknown.
      if (line_ == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
      size_t first = raw.find_first_not_of(" \t");
      // A '#' starts a comment only as the first character that is not a blank; further along the
      // line it is ordinary text.
      if (first == std::string_view::npos || raw[first] == '#') {
        if (end == text.size()) break;
        continue;
      }
      Parsed p;
      std::string error;
      if (!splitLine(raw, &p, &error)) return fail(error);
      ReportStatus s = line(p, &sawPage);
      if (!s) return s;
      if (end == text.size()) break;
    }
    return finish();
  }

 private:
  // Attribute access that remembers which attributes were used, so that an
  // unknown or misspelt one is reported instead of being ignored.
  struct Attrs {
    const Parsed& p;
    std::vector<bool> used;
    explicit Attrs(const Parsed& p) : p(p), used(p.attrs.size(), false) {}
    // Marks only the first attribute of that name. A repeated one stays unused and is therefore
    // reported by checkRest as unknown.
    const std::string* get(std::string_view key) {
      for (size_t i = 0; i < p.attrs.size(); ++i)
        if (p.attrs[i].first == key) {
          used[i] = true;
          return &p.attrs[i].second;
        }
      return nullptr;
    }
    std::optional<std::string> unused() const {
      for (size_t i = 0; i < used.size(); ++i)
        if (!used[i]) return p.attrs[i].first;
      return std::nullopt;
    }
  };

  // Call this after every get() for the line, because an attribute not asked for by then counts as
  // unknown. It is also what rejects attributes that exist but do not belong to this keyword, such
  // as fill on a line.
  ReportStatus checkRest(const Attrs& a, bool contentAllowed) const {
    if (auto u = a.unused()) return fail("nieznany atrybut \"" + *u + "\" w \"" + a.p.keyword + "\"");
    if (!contentAllowed && a.p.content) return fail("\"" + a.p.keyword + "\" nie przyjmuje treści po dwukropku");
    return ReportStatus::success();
  }

  // An absent optional attribute leaves *out as it was, so the caller's default stands. A key
  // written without a value holds "" and fails as a number.
  ReportStatus readNumber(Attrs& a, std::string_view key, double* out, bool required) const {
    const std::string* v = a.get(key);
    if (!v) return required ? fail("brak atrybutu " + std::string(key)) : ReportStatus::success();
    auto n = number(*v);
    if (!n) return fail("niepoprawna liczba w atrybucie " + std::string(key) + ": \"" + *v + "\"");
    *out = *n;
    return ReportStatus::success();
  }

  // Changes only what the line names and keeps the rest of *f. The style flags can switch a style
  // on but not off, so an item cannot undo bold taken from the layout font.
  ReportStatus readFont(Attrs& a, FontSpec* f) const {
    if (const std::string* v = a.get("family")) f->family = *v;
    if (ReportStatus s = readNumber(a, "size", &f->size, false); !s) return s;
    if (f->size < 1 || f->size > 200) return fail("niepoprawny rozmiar czcionki");
    if (a.get("bold")) f->bold = true;
    if (a.get("italic")) f->italic = true;
    if (a.get("underline")) f->underline = true;
    return ReportStatus::success();
  }

  ReportStatus line(const Parsed& p, bool* sawPage) {
    Attrs a(p);
    const std::string& k = p.keyword;
    if (k == "page") {
      if (*sawPage) return fail("druga linia \"page\"");
      *sawPage = true;
      // A page line without a size means A4 upright, in millimetres.
      double w = 210, h = 297;
      if (const std::string* v = a.get("size")) {
        static const std::map<std::string, std::pair<double, double>> sizes = {
            {"a3", {297, 420}}, {"a4", {210, 297}}, {"a5", {148, 210}}, {"letter", {215.9, 279.4}}};
        auto it = sizes.find(lower(*v));
        if (it != sizes.end()) {
          std::tie(w, h) = it->second;
        } else {
          // A custom size is width x height, as in 200x100, with each side at least 20.
          size_t x = lower(*v).find('x');
          auto nw = x == std::string::npos ? std::nullopt : number(std::string_view(*v).substr(0, x));
          auto nh = x == std::string::npos ? std::nullopt : number(std::string_view(*v).substr(x + 1));
          if (!nw || !nh || *nw < 20 || *nh < 20) return fail("nieznany format strony \"" + *v + "\"");
          w = *nw;
          h = *nh;
        }
      }
      if (const std::string* v = a.get("orientation")) {
        std::string o = lower(*v);
        // Swaps whatever size was given: a4 becomes 297 x 210, and a custom 200x100 becomes 100 x
        // 200.
        if (o == "landscape") std::swap(w, h);
        else if (o != "portrait") return fail("nieznana orientacja strony \"" + *v + "\"");
      }
      lay_->pageWidth = w;
      lay_->pageHeight = h;
      if (const std::string* v = a.get("margins")) {
        double m[4];
        std::string_view rest = *v;
        for (int i = 0; i < 4; ++i) {
          size_t c = rest.find(',');
          auto n = number(rest.substr(0, c));
          // The first three numbers need a comma after them and the fourth must have none.
          // "10,10,10" fails at i = 2 for want of a comma, and a fifth number fails at i = 3
          // because one is left over.
          if (!n || (i < 3) == (c == std::string_view::npos))
            return fail("marginesy to cztery liczby oddzielone przecinkami (lewy,górny,prawy,dolny)");
          m[i] = *n;
          rest = c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
        }
        lay_->marginLeft = m[0];
        lay_->marginTop = m[1];
        lay_->marginRight = m[2];
        lay_->marginBottom = m[3];
      }
      // Runs after the orientation swap and also when the line gives no margins, so the margins
      // already in the layout are tested against the new page size.
      if (lay_->marginLeft + lay_->marginRight >= w || lay_->marginTop + lay_->marginBottom >= h)
        return fail("marginesy większe niż strona");
      return checkRest(a, false);
    }
    if (k == "font") {
      if (ReportStatus s = readFont(a, &lay_->font); !s) return s;
      return checkRest(a, false);
    }
    if (k == "group") {
      Group g;
      g.line = line_;
      const std::string* n = a.get("name");
      const std::string* on = a.get("on");
      if (!n || !on) return fail("grupa potrzebuje atrybutów name i on");
      for (const Group& o : lay_->groups)
        if (lower(o.name) == lower(*n)) return fail("grupa \"" + *n + "\" zdefiniowana dwa razy");
      g.name = *n;
      g.on = *on;
      if (a.get("newpage")) g.newPage = true;
      if (a.get("reprint")) g.reprint = true;
      // Storing before checkRest does no harm: on failure parseLayout drops the whole layout.
      lay_->groups.push_back(std::move(g));
      return checkRest(a, false);
    }
    if (k == "sum" || k == "count") {
      Total t;
      t.line = line_;
      t.isCount = k == "count";
      const std::string* n = a.get("name");
      if (!n) return fail("brak atrybutu name");
      t.name = *n;
      // Sums and counts share one set of names, compared without regard to letter case.
      for (const Total& o : lay_->totals)
        if (lower(o.name) == lower(t.name)) return fail("zmienna \"" + t.name + "\" zdefiniowana dwa razy");
      // value is asked for only here, so a count that carries one is refused as having an unknown
      // attribute.
      if (!t.isCount) {
        const std::string* v = a.get("value");
        if (!v) return fail("suma potrzebuje atrybutu value");
        t.value = *v;
      }
      if (const std::string* w = a.get("when")) t.when = *w;
      if (const std::string* r = a.get("reset")) {
        std::string rl = lower(*r);
        if (rl == "report") t.reset = ResetAt::Report;
        else if (rl == "page") t.reset = ResetAt::Page;
        else if (rl.starts_with("group:")) {
          t.reset = ResetAt::Group;
          // Cut from the original text, not the lower-cased copy, so that a message shows the name
          // as written; 6 is the length of "group:".
          t.group = r->substr(6);
          if (!findGroup(t.group)) return fail("nieznana grupa \"" + t.group + "\"");
        } else {
          return fail("reset to report, page albo group:nazwa, nie \"" + *r + "\"");
        }
      }
      lay_->totals.push_back(std::move(t));
      return checkRest(a, false);
    }
    if (k == "band") return bandLine(p);
    static const std::map<std::string, ItemKind> items = {{"text", ItemKind::Text},
                                                          {"field", ItemKind::Field},
                                                          {"picture", ItemKind::Picture},
                                                          {"line", ItemKind::Line},
                                                          {"box", ItemKind::Box}};
    auto it = items.find(k);
    if (it == items.end()) return fail("nieznane słowo \"" + k + "\"");
    if (lay_->bands.empty()) return fail("\"" + k + "\" przed pierwszą sekcją (band)");
    Item item;
    item.kind = it->second;
    item.line = line_;
    // A copy of the layout font as it stands now: a font line further down affects only the items
    // after it.
    item.font = lay_->font;
    for (auto [key, out] : {std::pair{"x", &item.x}, {"y", &item.y}, {"w", &item.w}, {"h", &item.h}})
      if (ReportStatus s = readNumber(a, key, out, false); !s) return s;
    if (const std::string* w = a.get("when")) item.when = *w;
    switch (item.kind) {
      case ItemKind::Text:
      case ItemKind::Field: {
        if (ReportStatus s = readFont(a, &item.font); !s) return s;
        if (const std::string* v = a.get("align")) {
          std::string al = lower(*v);
          if (al == "left") item.align = Align::Left;
          else if (al == "center") item.align = Align::Center;
          else if (al == "right") item.align = Align::Right;
          else return fail("align to left, center albo right, nie \"" + *v + "\"");
        }
        if (a.get("grow")) item.grow = true;
        // A text may be empty after its colon, but a field needs an expression there.
        if (!p.content || (item.kind == ItemKind::Field && p.content->empty()))
          return fail(item.kind == ItemKind::Text ? "tekst po dwukropku" : "brak wyrażenia po dwukropku");
        item.content = *p.content;
        if (item.w <= 0 || item.h <= 0) return fail("pole potrzebuje szerokości w i wysokości h");
        break;
      }
      case ItemKind::Picture:
        if (const std::string* f = a.get("file")) item.file = *f;
        if (p.content) item.content = *p.content;
        // Equal when both are given or neither is; exactly one source is accepted.
        if (item.file.empty() == item.content.empty())
          return fail("obrazek bierze albo plik (file=), albo wyrażenie ze ścieżką po dwukropku");
        if (item.w <= 0 || item.h <= 0) return fail("obrazek potrzebuje szerokości w i wysokości h");
        break;
      case ItemKind::Line:
      case ItemKind::Box:
        if (ReportStatus s = readNumber(a, "pen", &item.pen, false); !s) return s;
        if (item.pen < 0) return fail("grubość linii (pen) nie może być ujemna");
        if (item.kind == ItemKind::Box) {
          if (ReportStatus s = readNumber(a, "fill", &item.fill, false); !s) return s;
          if (item.fill < 0 || item.fill > 100) return fail("cieniowanie (fill) to od 0 do 100 procent");
          if (item.w <= 0 || item.h <= 0) return fail("ramka potrzebuje szerokości w i wysokości h");
        }
        break;
    }
    ReportStatus s = checkRest(a, item.kind == ItemKind::Text || item.kind == ItemKind::Field ||
                                      item.kind == ItemKind::Picture);
    if (!s) return s;
    // Items belong to the band line most recently read.
    lay_->bands.back().items.push_back(std::move(item));
    return ReportStatus::success();
  }

  const Group* findGroup(std::string_view name) const {
    for (const Group& g : lay_->groups)
      if (lower(g.name) == lower(name)) return &g;
    return nullptr;
  }

  ReportStatus bandLine(const Parsed& p) {
    Attrs a(p);
    static const std::map<std::string, BandKind> kinds = {
        {"title", BandKind::Title},          {"page-header", BandKind::PageHeader},
        {"group-header", BandKind::GroupHeader}, {"detail", BandKind::Detail},
        {"group-footer", BandKind::GroupFooter}, {"page-footer", BandKind::PageFooter},
        {"summary", BandKind::Summary},      {"back", BandKind::Back}};
    // The section name must come first and bare, as in "band detail height=6". splitLine has
    // stored it as a flag, already in lower case, so it is marked as used by hand.
    if (p.attrs.empty() || !p.attrs[0].second.empty()) return fail("po \"band\" nazwa sekcji");
    a.used[0] = true;
    auto it = kinds.find(p.attrs[0].first);
    if (it == kinds.end()) return fail("nieznana sekcja \"" + p.attrs[0].first + "\"");
    Band b;
    b.kind = it->second;
    b.line = line_;
    if (ReportStatus s = readNumber(a, "height", &b.height, true); !s) return s;
    if (const std::string* w = a.get("when")) b.when = *w;
    bool grouped = b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter;
    if (grouped) {
      const std::string* g = a.get("group");
      if (!g) return fail("sekcja grupy potrzebuje atrybutu group");
      const Group* found = findGroup(*g);
      if (!found) return fail("nieznana grupa \"" + *g + "\"");
      // Takes the spelling of the definition, since Layout::band compares exactly.
      b.group = found->name;
    }
    if (ReportStatus s = checkRest(a, false); !s) return s;
    // The group is part of the comparison: each group may have its own header and footer, while
    // the other sections occur once.
    if (lay_->band(b.kind, b.group)) return fail("sekcja \"" + p.attrs[0].first + "\" zdefiniowana dwa razy");
    lay_->bands.push_back(std::move(b));
    return ReportStatus::success();
  }

  ReportStatus finish() {
    // Gives totals the group's defined spelling too. findGroup cannot return nullptr here, as the
    // reset was checked when the line was read and groups are not removed.
    for (Total& t : lay_->totals)
      if (t.reset == ResetAt::Group) t.group = findGroup(t.group)->name;
    // Has to wait for the end, because the page line may come after the bands. On an A4 page with
    // margins of 10 above and below, 277 are usable, and header plus footer must take less than
    // that. Header and footer count in full even when they have a `when` condition.
    double usable = lay_->pageHeight - lay_->marginTop - lay_->marginBottom;
    double fixed = 0;
    for (const Band& b : lay_->bands)
      if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter) fixed += b.height;
    if (fixed >= usable) {
      line_ = 0;
      return ReportStatus::failure("Układ wydruku \"" + name_ + "\": nagłówek i stopka strony nie zostawiają miejsca");
    }
    return ReportStatus::success();
  }

  std::string name_;
  Layout* lay_;
  int line_ = 0;
};

}  // namespace

// Parses into a local Layout, so after a failure *out still holds what it had before.
ReportStatus parseLayout(std::string_view text, std::string_view name, Layout* out) {
  Layout lay;
  lay.name = std::string(name);
  Parser p(name, &lay);
  ReportStatus s = p.run(text);
  if (!s) return s;
  *out = std::move(lay);
  return s;
}

ReportStatus loadLayout(const std::filesystem::path& file, Layout* out) {
  std::string name = file.stem().string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return ReportStatus::failure("Nie ma pliku układu wydruku: " + file.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return ReportStatus::failure("Nie mogę odczytać pliku układu wydruku: " + file.string());
  Layout lay;
  ReportStatus s = parseLayout(ss.str(), name, &lay);
  if (!s) return s;
  // parseLayout knows only text, so the folder is filled in here; a layout parsed directly from
  // text does not get one from this code.
  lay.folder = file.parent_path();
  *out = std::move(lay);
  return s;
}

}  // namespace till::report
