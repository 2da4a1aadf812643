/*
 * Answers three kinds of question from tables and built-in lists, and imports one tagged file. The
 * account lookup seeks ever wider patterns in KATS. The import gathers the lines of a file into
 * one Kox record and only then writes it to ODB, so a card never depends on the order of the tags.
 * The postal-code lookup expands its region ranges into a flat list on first use and scans that
 * list from the top.
 */
#include "siblings/lookups.h"

#include <QFile>
#include <algorithm>
#include <optional>
#include <utility>

#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"

namespace till::siblings {

namespace {

// A seek that fails counts the same as a key that is not there, so the search simply goes on to
// the next pattern.
bool held(tables::Table& kats, std::string_view type, const std::string& account) {
  return kats.seekKey(keys::category(type, account)).isOk() && kats.found();
}

std::string trimmed(std::string_view s) { return textpl::trim(s); }

}  // namespace

std::string test_kat(std::string_view account, std::string_view type) {
  KeepSelectedArea keep;
  tables::Table* kats = tables::workAreas().byAlias("KATS");
  // The key is type + account, which is the form of tag 1, so under another order the seeks would
  // compare against the wrong key.
  if (!kats || kats->order() != 1) return " ";
  std::string pattern(account);
  if (held(*kats, type, pattern)) return pattern;
  // pos counts from 1 and the loop stops before 0, so the unsigned value cannot wrap. Characters
  // after the 15th are left as they are.
  for (size_t pos = std::min<size_t>(pattern.size(), 15); pos >= 1; --pos) {
    if (pos == 4 || pos == 9) continue;
    pattern[pos - 1] = '?';
    if (held(*kats, type, pattern)) return pattern;
  }
  return " ";
}

std::string get_kat_pattern(std::string_view type, std::string_view account, std::string_view) {
  KeepSelectedArea keep;
  return test_kat(account, type);
}

// ---------------------------------------------------------------------------

namespace {

// The values collected from one file. A tag that the file lacks leaves its text empty, or the
// number 0.
struct Kox {
  std::string typ, nazwa1, nazwa2, kodp, miasto, ulica, kraj, nipe, regon;
  int64_t number = 0;
};

std::string unquote(std::string s) {
  const std::string_view entity = "&quot;";
  // Each search starts after the quote just put in, so the loop moves forward and ends.
  for (size_t at = s.find(entity); at != std::string::npos; at = s.find(entity, at + 1)) s.replace(at, entity.size(), "\"");
  return s;
}

// The text after the opening tag, the closing tag cut out, trimmed, at most
// 200 characters.
std::string tagText(const std::string& line, size_t after, std::string_view name) {
  std::string v = line.substr(after);
  size_t close = v.find("</" + std::string(name) + ">");
  if (close != std::string::npos) v.erase(close);
  v = trimmed(v);
  if (v.size() > 200) v.resize(200);
  return v;
}

// Five characters from the second after the tag; anything but digits
// (blanks around them aside) is no number.
int64_t tagNumber(const std::string& line, size_t after) {
  // The first character after the tag is passed over: "<AKRONIM>K00123</AKRONIM>" gives "00123"
  // and so 123. With a shorter value the five characters reach into the closing tag, which the
  // next step cuts off.
  std::string v = after + 1 < line.size() ? line.substr(after + 1, 5) : std::string();
  if (size_t close = v.find('<'); close != std::string::npos) v.erase(close);
  v = trimmed(v);
  // This check keeps stoll from throwing: it gets at least one digit, nothing but digits, and at
  // most five of them, so it cannot overflow either.
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoll(v);
}

// Tags are compared with case and tried in the order of kTags, not in their order on the line.
// When a tag comes again on a later line, the later value replaces the earlier one.
void readLine(const std::string& line, Kox& k) {
  static const char* const kTags[] = {"TYP",  "AKRONIM", "NAZWA1", "NAZWA2", "KODP",
                                      "MIASTO", "ULICA", "KRAJ",   "NIPE",   "REGON"};
  for (const char* name : kTags) {
    const std::string open = std::string("<") + name + ">";
    size_t at = line.find(open);
    if (at == std::string::npos) continue;
    const size_t after = at + open.size();
    const std::string_view tag(name);
    if (tag == "TYP") {
      k.typ = line.substr(after, 2);
    } else if (tag == "AKRONIM") {
      k.number = tagNumber(line, after);
    } else {
      // The limit of 200 characters applies before unquote, so a quote written as an entity counts
      // as six characters towards it.
      std::string v = tagText(line, after, tag);
      if (tag == "NAZWA1") k.nazwa1 = unquote(v);
      else if (tag == "NAZWA2") k.nazwa2 = unquote(v);
      else if (tag == "KODP") k.kodp = v;
      else if (tag == "MIASTO") k.miasto = unquote(v);
      else if (tag == "ULICA") k.ulica = unquote(v);
      else if (tag == "KRAJ") k.kraj = v;
      else if (tag == "NIPE") k.nipe = v;
      else k.regon = v;
    }
    return;  // the first tag found decides the line
  }
}

// No value means the file could not be read; an empty file gives an empty list instead, which
// czyt_kox treats as a file without a card.
std::optional<std::vector<std::string>> fileLines(const std::string& path) {
  const std::string native = framework::nativePath(path);
  if (native.empty()) return std::nullopt;
  QFile f(QString::fromStdString(native));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  std::vector<std::string> out;
  std::string_view all(bytes.constData(), static_cast<size_t>(bytes.size()));
  while (!all.empty()) {
    size_t end = all.find('\n');
    std::string_view line = all.substr(0, end);
    // Files with CR LF line ends leave a CR here, which would otherwise count towards the 250
    // characters.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line.substr(0, std::min<size_t>(line.size(), 250)));
    // The last line may lack its newline; without this stop, end + 1 would wrap to 0 and the loop
    // would never finish.
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 1);
  }
  return out;
}

// The value within the width of a text field; absent fields are skipped.
void put(tables::Table& t, std::string_view name, std::string v, std::vector<std::pair<int, Value>>& row) {
  const int i = t.fieldIndex(name);
  if (i < 0 || t.field(i).type != 'C') return;
  if (v.size() > static_cast<size_t>(t.field(i).width)) v.resize(static_cast<size_t>(t.field(i).width));
  row.emplace_back(i, Value::text(v));
}

// Prepares the values first, then seeks the code and either updates the row found or appends one.
// The order is switched to tag 1 for the seek, so all paths after that point run through the
// unlock and the restoring of the order at the end.
bool writeCard(tables::Table& odb, const Kox& k) {
  const int fKod = odb.fieldIndex("kod");
  if (fKod < 0) return false;
  std::vector<std::pair<int, Value>> row;
  put(odb, "nazwa", k.nazwa1, row);
  put(odb, "nazwa_1", k.nazwa1, row);
  put(odb, "nazwa_2", k.nazwa2, row);
  put(odb, "nazwa_3", k.kodp + " " + k.miasto, row);
  put(odb, "nazwa_4", k.ulica, row);
  put(odb, "nip", k.nipe, row);
  put(odb, "regon", k.regon, row);

  const int order = odb.order();
  const bool descending = odb.descendingOrder();
  bool ok = odb.setOrder(1).isOk() && odb.seekKey(keys::register1(k.number)).isOk();
  if (ok && odb.found()) {
    ok = odb.replaceRow(row).isOk();
  } else if (ok) {
    // The code is added only for a new row; a row that was found by its code already holds it.
    row.emplace_back(fKod, Value::number(Decimal::fromInt(k.number)));
    ok = odb.appendBlank().isOk();
    if (ok && !odb.replaceRow(row).isOk()) {
      (void)odb.deleteRow();  // never leave a blank card behind
      ok = false;
    }
  }
  odb.unlock();
  (void)odb.setOrder(order, descending);
  return ok;
}

}  // namespace

bool czyt_kox(const std::string& path) {
  tables::Table* odb = tables::workAreas().byAlias("ODB");
  if (!odb) return false;
  std::optional<std::vector<std::string>> lines = fileLines(path);
  if (!lines) return false;
  Kox k;
  for (const std::string& line : *lines) readLine(trimmed(line), k);
  bool ok = true;
  // Any other type, or a number of 0, skips the write and leaves ok true, so the file still counts
  // as read.
  if (k.number != 0 && (k.typ == "16" || k.typ == "24")) ok = writeCard(*odb, k);
  (void)odb->flush(true);
  return ok;
}

// ---------------------------------------------------------------------------

std::string kat_fun(std::string_view code) {
  // Some literals are split after a hex escape because the next letter, such as "c" or "d", is
  // itself a hex digit and would be taken into the escape.
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"01", "Cz\xEA\x9C" "ci przegl\xB9" "dowe"}, {"02", "Cz\xEA\x9C" "ci eksploatacyjne"},
      {"03", "Cz\xEA\x9C" "ci mechaniczne"},        {"04", "Cz\xEA\x9C" "ci blacharskie"},
      {"05", "Akcesoria"},                          {"06", "Opony"},
      {"07", "Oleje"},                              {"08", "Produkty warsztatowe"},
      {"09", "Inne marki"},                         {"00", "Inne"}};
  for (const auto& [c, name] : kNames)
    if (c == code) return std::string(name);
  return "";
}

namespace {

// Each voivodeship with its patterns; "A..B" stands for every pattern of
// the same form from A to B.
struct Region {
  std::string_view name;
  std::vector<std::string_view> patterns;
};

// Each pattern, and each end of a range, must be exactly six characters long: matches reads six
// positions and ask_kod cuts the entries at fixed offsets.
const std::vector<Region>& regions() {
  static const std::vector<Region> kRegions = {
      {"dolno\x9Cl\xB9skie", {"5*-***", "67-2**"}},
      {"kujawsko-pomorskie", {"85-***", "86-***", "87-***", "88-***", "89-1**", "89-2**", "89-4**", "89-5**"}},
      {"lubelskie", {"08-5**", "20-***", "21-***", "22-***", "23-***", "24-***"}},
      {"lubuskie", {"65-***", "66-***", "67-1**", "67-3**", "67-4**", "68-***", "69-***"}},
      {"\xB3\xF3" "dzkie", {"26-3**", "90-***..95-***", "96-1**", "96-2**", "97-***", "98-***", "99-***"}},
      {"mazowieckie",
       {"00-***..07-***", "08-1**", "08-2**", "08-3**", "08-4**", "09-***", "26-4**..26-9**", "27-1**", "27-3**",
        "96-3**", "96-5**"}},
      {"ma\xB3opolskie",
       {"30-***..33-***", "34-1**", "34-2**", "34-4**..34-7**", "38-245", "38-246", "38-247", "38-3**"}},
      {"opolskie", {"45-***", "46-***", "47-1**", "47-2**", "47-3**", "48-***", "49-***"}},
      {"podkarpackie",
       {"35-***", "36-***", "37-***", "38-1**", "38-20*", "38-21*", "38-22*", "38-23*", "38-241..38-244",
        "38-4**..38-7**", "39-***"}},
      {"podlaskie", {"15-***..18-***", "19-1**", "19-2**"}},
      {"pomorskie",
       {"76-2**", "77-1**", "77-2**", "77-3**", "80-***", "81-***", "82-1**", "82-2**", "82-4**", "82-5**", "83-***",
        "84-***", "89-6**"}},
      {"\x9Cl\xB9skie", {"34-3**", "40-***..44-***", "47-4**"}},
      {"\x9Cwi\xEAtokrzyskie",
       {"25-***", "26-0**", "26-1**", "26-2**", "27-2**", "27-4**", "27-5**", "27-6**", "28-***", "29-***"}},
      {"warmi\xF1sko-mazurskie", {"10-***..14-***", "19-3**", "19-4**", "19-5**", "82-3**"}},
      {"wielkopolskie", {"60-***..64-***", "77-4**", "89-3**"}},
      {"zachodniopomorskie", {"70-***..75-***", "76-0**", "76-1**", "78-***"}},
  };
  return kRegions;
}

// The patterns "A..B" stands for: the digits before the first "*" count up.
std::vector<std::string> expand(std::string_view range) {
  const size_t dots = range.find("..");
  if (dots == std::string_view::npos) return {std::string(range)};
  std::string from(range.substr(0, dots));
  const std::string to(range.substr(dots + 2));
  std::vector<std::string> out{from};
  // Finds the last digit to count up. "90-***" has its first star at 3, so last is 2, the dash,
  // and then 1; the range up to "95-***" gives six patterns. "38-241" has no star, so counting
  // starts at its final digit.
  size_t last = std::min(from.find('*'), from.size()) - 1;
  if (from[last] == '-') --last;
  // The limit of 100 patterns ends the loop should the upper end never be met.
  while (from != to && out.size() < 100) {
    size_t i = last;
    for (;;) {  // add one to the digits, carrying over the dash
      if (from[i] == '-') { --i; continue; }
      if (from[i] < '9') { ++from[i]; break; }
      // A 9 turns to 0 and the digit to its left goes up, so "39-9**" would be followed by
      // "40-0**".
      from[i] = '0';
      if (i == 0) break;
      --i;
    }
    out.push_back(from);
  }
  return out;
}

// A star is accepted before the length is checked, so a partly typed code can match: "60-" fits
// "60-***", while "38-" fits none of the longer "38-" patterns. Characters after the sixth are not
// compared.
bool matches(std::string_view pattern, std::string_view code) {
  for (size_t i = 0; i < 6; ++i) {
    if (pattern[i] == '*') continue;
    if (i >= code.size() || code[i] != pattern[i]) return false;
  }
  return true;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference returned
// stays valid.
const std::vector<std::string>& fill_kod() {
  static const std::vector<std::string> kTable = [] {
    std::vector<std::string> out;
    for (const Region& r : regions())
      for (std::string_view p : r.patterns)
        for (const std::string& one : expand(p)) out.push_back(one + ":" + std::string(r.name));
    return out;
  }();
  return kTable;
}

std::string ask_kod(std::string_view code) {
  // The length test must come before code[2] is read.
  if (code.empty() || code.size() < 3 || code[2] != '-' || code.find(' ') != std::string_view::npos) return "";
  // An entry is six pattern characters, a colon and the name, hence the cut at 6 and the name from
  // 7.
  for (const std::string& entry : fill_kod())
    if (matches(std::string_view(entry).substr(0, 6), code)) return textpl::cnv_pl(entry.substr(7), 'W', 'A');
  return "";
}

}  // namespace till::siblings
