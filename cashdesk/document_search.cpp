/*
 * Turns the typed search values into a row condition and lets the table's own locate run it.
 * searchDocuments gets the table through searchAlias, and on the first press conditionOf builds
 * the condition for the chosen search. A later press passes no condition and goes on with the
 * table's last locate, so it needs an earlier first press on that table; values changed in between
 * have no effect.
 */
#include "cashdesk/document_search.h"

#include <functional>
#include <vector>

#include "platform/tables/workareas.h"

namespace till::cashdesk {

namespace {

using tables::RowView;
using tables::Table;

std::string tableOf(std::string_view system, std::string_view kind) {
  const bool advance = kind == "ZA+" || kind == "ZA-";
  if (system == "WHX") return kind == "FAK" ? "FAKT_WHX" : kind == "ZAK" ? "DOST_WHX" : advance ? "ZAL" : "";
  if (system == "WKX") return kind == "FAK" ? "FAKT_WKX" : "";
  if (system == "VHX") return kind == "FAK" || kind == "ZAK" ? "FAKT_VHX" : advance ? "ZAL" : "";
  if (system == "IVX") return kind == "FAK" ? "FAKT_IVX" : kind == "ZAK" ? "ZAK_IVX" : "";
  return "";
}

// A missing field or a value that is no number counts as zero, so one amount rule can serve rows
// with gaps.
Decimal numberAt(const RowView& row, int field) {
  if (field < 0) return Decimal();
  const auto v = row.number(field);
  return v ? *v : Decimal();
}

// The row's amount: the first field plus every `plus` field minus every
// `minus` field, read by index.
struct AmountRule {
  std::vector<int> plus, minus;
  Decimal of(const RowView& row) const {
    Decimal sum;
    for (int i : plus) sum += numberAt(row, i);
    for (int i : minus) sum -= numberAt(row, i);
    return sum;
  }
};

// Field positions are looked up once here, not for each row. An invoice with wartosc 500,
// zaplacono 200, doplata 50 and zal_kwt 0 is found by typing 250.
AmountRule amountRule(const Table& t, std::string_view system, std::string_view kind) {
  auto idx = [&t](std::string_view f) { return t.fieldIndex(f); };
  if (kind == "ZA+" || kind == "ZA-") return {{idx("kwota")}, {}};
  const std::vector<int> paid = {idx("zaplacono"), idx("doplata")};
  // Must come before the ZAK test, since VHX purchases also take their value from wart_b.
  if (system == "VHX") return {{idx("wart_b")}, {idx("zaplacono"), idx("doplata"), idx("zal_kwt")}};
  if (kind == "ZAK") return {{idx(system == "WHX" ? "wartosc_z" : "wartosc")}, paid};
  return {{idx("wartosc")}, {idx("zaplacono"), idx("doplata"), idx("zal_kwt")}};
}

tables::Condition conditionOf(const Table& t, const DocumentSearch& s) {
  switch (s.by) {
    case SearchBy::Date: {
      const bool onDay = s.system == "VHX";
      const bool byEntry = s.kind == "ZAK" && (s.system == "WHX" || s.system == "IVX");
      const int field = t.fieldIndex(byEntry ? "z_dnia" : "data");
      const Date day = s.day;
      // The condition outlives this call for later presses, so it holds copies and no reference to
      // the search.
      return [field, day, onDay](const RowView& row) {
        if (field < 0) return false;
        const Value v = row.field(field);
        if (v.type() != ValueType::Date) return false;
        // VHX wants the very day; elsewhere any earlier date matches too, so a search for 10 May
        // can stop on a row of 8 May.
        return onDay ? v.asDate() == day : !(v.asDate() > day);
      };
    }
    case SearchBy::Number: {
      const int number = t.fieldIndex("faktura"), year = t.fieldIndex("rok");
      const Decimal wantNumber = Decimal::fromInt(s.number), wantYear = Decimal::fromInt(s.year);
      return [=](const RowView& row) {
        // Both fields must exist, because numberAt reads a missing one as zero and a typed 0 would
        // then match.
        return number >= 0 && year >= 0 && numberAt(row, number) == wantNumber && numberAt(row, year) == wantYear;
      };
    }
    case SearchBy::Amount: {
      const AmountRule rule = amountRule(t, s.system, s.kind);
      const Decimal want = s.amount;
      return [rule, want](const RowView& row) { return rule.of(row) == want; };
    }
  }
  return {};
}

}  // namespace

std::string searchAlias(const DocumentSearch& s) {
  if (s.by == SearchBy::Number && s.kind != "FAK") return "";
  return tableOf(s.system, s.kind);
}

bool searchDocuments(const DocumentSearch& s, bool next) {
  const std::string alias = searchAlias(s);
  Table* t = alias.empty() ? nullptr : tables::workAreas().byAlias(alias);
  if (!t) return false;
  if (!next) {
    if (!t->locate(conditionOf(*t, s)).isOk()) return false;
  } else if (!t->continueLocate().isOk()) {
    return false;
  }
  return t->found() && !t->eof();
}

}  // namespace till::cashdesk
