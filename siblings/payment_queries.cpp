/*
 * Finds the payment rows of one document by seeking its key on an index and reading on while the
 * rows still match, then turns them into text or a sum. The info_ functions hand history a source,
 * a key and a row test; it joins the sibling's rows with the cash journal's rows from dane_kas.
 * The two sum functions go through sumOf, which takes its table and key from sumSource. All of
 * these share the work areas: seekIn changes the selected area and the table's order, so calls
 * affect what the caller has selected. fun_klio looks up a name with the same seek but puts the
 * selection back, and cnv_stat works on text alone.
 */
#include "siblings/payment_queries.h"

#include <functional>
#include <string>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::Table;
using tables::workAreas;

constexpr char kCr = '\r';
const std::string kTwelveDashes(12, '-');
const std::string kHeaderRule(90, '-');

std::string money(const Decimal& d) { return d.toFixed(2); }

// Selects `alias` on `tag` and seeks `key`; null when the alias is not
// open, the order cannot be set or nothing begins with the key.
Table* seekIn(std::string_view alias, int tag, const std::string& key) {
  // The area is selected before anything else can fail, so a null from a later step still leaves
  // `alias` selected and possibly on another order. Callers that need their own selection back
  // must save it first, as fun_klio does.
  if (!workAreas().selectAlias(alias)) return nullptr;
  Table* t = workAreas().current();
  if (!t->setOrder(tag).isOk()) return nullptr;
  // Both tests are needed: isOk tells whether the seek itself worked, found whether it hit a row.
  if (!t->seekKey(key).isOk() || !t->found()) return nullptr;
  return t;
}

// Calls `each` for the rows from the sought key on while `match` holds.
void walk(std::string_view alias, int tag, const std::string& key, const std::function<bool(const Table&)>& match,
          const std::function<void(const Table&)>& each) {
  Table* t = seekIn(alias, tag, key);
  if (!t) return;
  // The end test comes first because `match` reads fields of the current row. The walk relies on
  // the index keeping a document's rows together: it stops at the first row that does not match
  // and does not look further.
  while (!t->eof() && match(*t)) {
    each(*t);
    // A skip that fails would leave the loop on the same row and add it again, so the walk ends
    // there with what it has gathered.
    if (!t->skip(1).isOk()) break;
  }
}

// ---- the cash desk's part --------------------------------------------------

// The statement a bank row of the journal names, found by bank, date and
// statement number; "" when BNK is not open or holds no such statement.
// BNK keeps its order and row.
std::string statementNumber(int64_t bank, const Date& day, int64_t statement) {
  // BNK is reached through its table pointer and not through selectAlias, because this runs inside
  // dane_kas's walk over OPK, which is to stay selected.
  Table* t = workAreas().byAlias("BNK");
  if (!t) return {};
  const int order = t->order();
  const bool descending = t->descendingOrder();
  // The row number is a place to return to only when the table stood on a real row, so this is
  // noted before the seek moves it.
  const bool atRow = !t->eof() && !t->bof();
  const uint32_t recno = t->recno();
  std::string out;
  if (t->setOrder(1).isOk() &&
      t->seekKey(keys::warehouse2(bank) + keys::date(day) + keys::code6(statement)).isOk() && t->found())
    out = fields::trimmedRight(*t, "WYCIAG");
  (void)t->setOrder(order, descending);
  // The order is set back first and the row after it, whether or not the seek found a statement.
  if (atRow) (void)t->goTo(recno);
  return out;
}

std::string journalBlock(const Table& t) {
  std::string s = keys::date(fields::date(t, "DATA")) + "   (" + keys::dateTime(fields::dateTime(t, "TIME_REJ")) +
                  ")   " + fields::text(t, "USER") + kCr;
  // KASA decides the place text: 0 means a compensation when KOMPENS is "T" and otherwise a bank
  // row, and 1 to 24 is a desk, so 3 gives "   kasa nr: (3)". Any other number, such as 30, adds
  // no place text, and the amount follows the first line directly.
  const int64_t desk = fields::integer(t, "KASA");
  if (desk == 0 && fields::text(t, "KOMPENS") == "T") {
    s += "   kompensata: (" + textpl::trim(fields::text(t, "KOMP_OP")) + ")";
  } else if (desk == 0) {
    const int64_t bank = fields::integer(t, "BANK_NR");
    const Date day = fields::date(t, "BANK_DT");
    s += "   bank nr: (" + std::to_string(bank) + cp1250::fromUtf8(") wyciąg z dnia: ") + keys::date(day) +
         "  numer: " + statementNumber(bank, day, fields::integer(t, "BANK_NE"));
  } else if (desk >= 1 && desk <= 24) {
    s += "   kasa nr: (" + std::to_string(desk) + ")";
  }
  std::string currency = fields::trimmedRight(t, "WALUTA");
  // A blank WALUTA is shown as PLN, so the amount always has a currency after it.
  if (currency.empty()) currency = "PLN";
  // The amount continues the line of the place text, since no CR was added in between. Any STRONA
  // other than "WN" is written as a payout.
  s += std::string("  ") + (fields::text(t, "STRONA") == "WN" ? cp1250::fromUtf8("wpłata: ") : cp1250::fromUtf8("wypłata: ")) +
       money(fields::number(t, "KWOTA")) + " " + currency + kCr + "   opis: " + textpl::trim(fields::text(t, "OPIS")) +
       kCr + kTwelveDashes + kCr;
  return s;
}

// ---- the sibling's part ----------------------------------------------------

struct HistorySource {
  // Used twice: as the name in the heading and as the system code under which dane_kas searches
  // the journal.
  std::string_view system;
  std::string_view alias;
  int tag;
  bool currencyLine;
};

std::string paymentBlock(const Table& t, bool currencyLine) {
  std::string s = "  " + keys::date(fields::date(t, "DATA")) + "  " + fields::text(t, "GODZINA") + "   " +
                  money(fields::number(t, "KWOTA")) + cp1250::fromUtf8(" zł  - (") + fields::text(t, "KIERUNEK") +
                  ")  " + textpl::trim(fields::text(t, "OPIS"));
  if (currencyLine) {
    const std::string currency = fields::trimmedRight(t, "WALUTA");
    // The second line appears only for a currency that is filled in and is not PLN; it shows
    // KWOTA_DEW, while the first line shows KWOTA.
    if (!currency.empty() && currency != "PLN") s += kCr + money(fields::number(t, "KWOTA_DEW")) + " " + currency;
  }
  return s + kCr + kTwelveDashes + kCr;
}

std::string headed(std::string_view source, const std::string& body) {
  // With no rows the heading is dropped too, which lets history test for an empty part.
  if (body.empty()) return {};
  return cp1250::fromUtf8("Zarejestrowane wpłaty (wg danych ") + std::string(source) + ")" + kCr + kHeaderRule + kCr +
         body;
}

std::string history(const HistorySource& src, const std::string& key, const std::function<bool(const Table&)>& match,
                    const Date& journalDate, int64_t numEwid, int64_t warehouse) {
  std::string own;
  walk(src.alias, src.tag, key, match, [&](const Table& t) { own += paymentBlock(t, src.currencyLine); });
  std::string out = headed(src.system, own);
  // The journal is searched by `journalDate`, which may differ from the document date already
  // built into `key`.
  const std::string desk = headed(cp1250::fromUtf8("modułu ZORU"), dane_kas(src.system, journalDate, numEwid, warehouse));
  if (!desk.empty()) out += std::string(2, kCr) + desk;
  // dane_kas sets OPK to tag 2, so tag 1 is put back here. This also makes OPK the selected area
  // at the end, even when the journal had no rows.
  if (workAreas().selectAlias("OPK")) (void)workAreas().current()->setOrder(1);
  return out;
}

bool sameDocument(const Table& t, int64_t numEwid, const Date& dataDok) {
  return fields::integer(t, "NUM_EWID") == numEwid && fields::date(t, "DATA_DOK") == dataDok;
}

// ---- the sums --------------------------------------------------------------

struct SumSource {
  std::string_view alias;
  int tag = 0;
  std::string key;
  // Builds from a row the same form of key as `key`, so that sumOf can compare the two as plain
  // text.
  std::function<std::string(const Table&)> rowKey;
};

std::optional<SumSource> sumSource(std::string_view system, int64_t warehouse, int64_t numEwid, const Date& dataDok,
                                   std::string_view time) {
  // The row functions below capture this by value because they are called after sumSource has
  // returned; a reference would dangle.
  auto docTime = [](const Table& t) { return fields::text(t, "GODZ_DOK"); };
  if (system == code::kWhx)
    return SumSource{"WPL_WHX", tag::kWplWhxDocument, keys::wplWhx(warehouse, numEwid, dataDok), [](const Table& t) {
                       return keys::wplWhx(fields::integer(t, "MAGAZYN"), fields::integer(t, "NUM_EWID"),
                                           fields::date(t, "DATA_DOK"));
                     }};
  if (system == code::kWkx || system == code::kVhx) {
    const bool wkx = system == code::kWkx;
    return SumSource{wkx ? "WPL_WKX" : "WPL_VHX", wkx ? tag::kWplWkxDocument : tag::kWplVhxDocument,
                     keys::wplWkx(numEwid, dataDok, time), [docTime](const Table& t) {
                       return keys::wplWkx(fields::integer(t, "NUM_EWID"), fields::date(t, "DATA_DOK"), docTime(t));
                     }};
  }
  // The invoicing system keeps every payment under warehouse 0.
  if (system == code::kIvx)
    return SumSource{"WPL_IVX", tag::kWplIvxDocument, keys::wplIvx(numEwid, dataDok, time), [docTime](const Table& t) {
                       // An empty key cannot equal a wanted key that has text in it, so a row of
                       // another warehouse ends the walk.
                       if (fields::integer(t, "MAGAZYN") != 0) return std::string();
                       return keys::wplIvx(fields::integer(t, "NUM_EWID"), fields::date(t, "DATA_DOK"), docTime(t));
                     }};
  return std::nullopt;
}

Decimal sumOf(std::string_view system, int64_t warehouse, int64_t numEwid, const Date& dataDok, std::string_view time,
              const std::function<bool(const Date&)>& counts, std::string_view amountField) {
  std::optional<SumSource> src = sumSource(system, warehouse, numEwid, dataDok, time);
  if (!src) return Decimal();
  // Both sides are compared without trailing blanks, so padding in the key or in a row's fields
  // does not matter.
  const std::string wanted = fields::trimRight(src->key);
  Decimal sum;
  walk(
      src->alias, src->tag, src->key, [&](const Table& t) { return fields::trimRight(src->rowKey(t)) == wanted; },
      [&](const Table& t) {
        // The date test only leaves a row out of the sum. It is kept out of the match test because
        // there it would end the walk and lose later payments of the document.
        if (counts(fields::date(t, "DATA"))) sum = sum + fields::number(t, amountField);
      });
  return sum;
}

}  // namespace

// The row test repeats the parts of the key, because the seek only finds the first row and the
// walk needs to know where the document ends.
std::string info_WHX(int64_t warehouse, int64_t numEwid, const Date& dataDok) {
  return history(
      {code::kWhx, "WPL_WHX", tag::kWplWhxDocument, true}, keys::wplWhx(warehouse, numEwid, dataDok),
      [&](const Table& t) { return fields::integer(t, "MAGAZYN") == warehouse && sameDocument(t, numEwid, dataDok); },
      dataDok, numEwid, warehouse);
}

std::string info_WKX(int64_t numEwid, const Date& dataDok, std::string_view time) {
  const std::string wanted = fields::trimRight(time);
  return history(
      {code::kWkx, "WPL_WKX", tag::kWplWkxDocument, false}, keys::wplWkx(numEwid, dataDok, time),
      [&](const Table& t) {
        return sameDocument(t, numEwid, dataDok) && fields::trimmedRight(t, "GODZ_DOK") == wanted;
      },
      dataDok, numEwid, 0);
}

std::string info_VHX(int64_t numEwid, const Date& dataDok, std::string_view time, std::optional<Date> journalDate) {
  // The vehicle-sales system stores the time in five characters of eight.
  const std::string wanted = fields::trimRight(time.substr(0, 5));
  return history(
      {code::kVhx, "WPL_VHX", tag::kWplVhxDocument, false}, keys::wplVhx(numEwid, dataDok, time),
      [&](const Table& t) {
        return sameDocument(t, numEwid, dataDok) &&
               fields::trimRight(std::string_view(fields::text(t, "GODZ_DOK")).substr(0, 5)) == wanted;
      },
      journalDate.value_or(dataDok), numEwid, 0);
}

std::string info_IVX(int64_t numEwid, const Date& dataDok, std::string_view time, std::optional<Date> journalDate) {
  const std::string wanted = fields::trimRight(time);
  return history(
      {code::kIvx, "WPL_IVX", tag::kWplIvxDocument, false}, keys::wplIvx(numEwid, dataDok, time),
      [&](const Table& t) {
        // Only rows of warehouse 0 belong to the history, and the journal is likewise asked for
        // warehouse 0.
        return fields::integer(t, "MAGAZYN") == 0 && sameDocument(t, numEwid, dataDok) &&
               fields::trimmedRight(t, "GODZ_DOK") == wanted;
      },
      journalDate.value_or(dataDok), numEwid, 0);
}

std::string dane_kas(std::string_view system, const Date& dataDok, int64_t numEwid, int64_t warehouse) {
  const std::string sys = fields::trimRight(system);
  std::string out;
  walk(
      "OPK", 2, std::string(system) + keys::date(dataDok) + keys::code6(numEwid) + keys::warehouse2(warehouse),
      [&](const Table& t) {
        // The padded or unpadded SYSTEM field compares equal, since both sides are trimmed on the
        // right.
        return fields::trimmedRight(t, "SYSTEM") == sys && fields::date(t, "Z_DNIA") == dataDok &&
               fields::integer(t, "NUM_EWID") == numEwid && fields::integer(t, "MAGAZYN") == warehouse;
      },
      [&](const Table& t) { out += journalBlock(t); });
  return out;
}

Decimal po_dniu(const Date& reportDate, std::string_view system, int64_t warehouse, int64_t numEwid,
                const Date& dataDok, std::string_view time) {
  // Strictly after: a payment dated on `reportDate` itself is left out here, while suma_wplat
  // counts a payment dated on its `day`.
  return sumOf(
      system, warehouse, numEwid, dataDok, time, [&](const Date& paid) { return paid > reportDate; },
      system == code::kVhx ? "KWOTA_ZL" : "KWOTA");
}

Decimal suma_wplat(const Date& day, std::string_view system, int64_t warehouse, int64_t numEwid, const Date& dataDok,
                   std::string_view time, std::string_view currency) {
  std::string_view field = "KWOTA";
  if (system == code::kVhx) field = "KWOTA_ZL";
  // The whole text is compared, so for WHX an empty `currency` also reads KWOTA_DEW.
  if (system == code::kWhx && currency != "PLN") field = "KWOTA_DEW";
  return sumOf(
      system, warehouse, numEwid, dataDok, time, [&](const Date& paid) { return paid <= day; }, field);
}

std::string fun_klio(std::string_view kind, int64_t code) {
  const bool local = globals::text("glob_kart") == code::kLocalRegisters;
  // The default covers every kind but "O" and "D"; the local setting does not change it.
  std::string_view alias = "PRAC";
  if (kind == "O") alias = local ? "ODBS" : "ODB";
  if (kind == "D") alias = local ? "DSTS" : "DST";
  if (code::isNoCounterparty(code) || !workAreas().areaOf(alias)) return {};
  // Must stand before seekIn, which selects the register's area.
  KeepSelectedArea keep;
  Table* t = seekIn(alias, tag::kCode, keys::register1(code));
  return t ? textpl::trim(fields::text(*t, "NAZWA")) : std::string();
}

bool registerFunKlio(ExprScope& scope) {
  return scope.addFunction({"fun_klio", 2, 4,
                            [](std::span<const Value> a, Value* r, std::string* e) {
                              // Only the first two arguments are checked and used. A wrong type
                              // gives the message and false, with no lookup made.
                              if (a[0].type() != ValueType::Text || a[1].type() != ValueType::Number) {
                                *e = "fun_klio: a kind text and a code number expected";
                                return false;
                              }
                              *r = Value::text(fun_klio(a[0].asText(), a[1].asNumber().toInt64()));
                              return true;
                            },
                            ValueType::Text, std::nullopt});
}

std::string cnv_stat(std::string_view status) {
  std::string s(status);
  // Padding makes s[2] valid for short input: "Z" becomes "Z- ". Only the first three characters
  // count, so "SPRX" gives "S  " and "SXR" gives "S-R".
  if (s.size() < 3) s.resize(3, ' ');
  for (std::string_view whole : {"SPR", "ZAM", "MAG"})
    if (s[0] == whole[0]) return s.substr(0, 3) == whole ? std::string(1, s[0]) + "  " : std::string(1, s[0]) + "-" + s[2];
  // Returns the text as it came in, without the padding; an empty status ends here because its
  // padded first character is a blank.
  return std::string(status);
}

}  // namespace till::siblings
