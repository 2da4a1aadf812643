/*
 * Chooses by system and kind between collecting a counterparty's rows and switching a filter on a
 * table. filterByCounterparty asks listRule first: a pair with a rule is walked by listDocuments,
 * which returns copies of the values, and the other supported pairs go to toggle. Both work on
 * tables already open in the shared work areas. listDocuments therefore puts the row position
 * back, while a filter set by toggle stays in force after the return.
 */
#include "cashdesk/counterparty_filter.h"

#include <optional>

#include "cashdesk/payment_panel.h"
#include "framework/errors/table_access.h"
#include "platform/tables/workareas.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

namespace {

namespace f = siblings::fields;
using tables::Table;

// The tag must sort by codeField, because the walk ends at the first row whose codeField differs
// from the code sought.
struct ListRule {
  const char* alias;
  int tag;
  const char* codeField;
  const char* valueField;
  bool invoice;  // number from faktura, rok and opis; the advance counts as paid
};

std::optional<ListRule> listRule(std::string_view system, std::string_view kind) {
  if (system == "WHX" && kind == "FAK") return ListRule{"FAKT_WHX", siblings::tag::kFaktWhxBuyer, "nabywca", "wartosc", true};
  if (system == "WHX" && kind == "ZAK") return ListRule{"DOST_WHX", siblings::tag::kDostWhxSupplier, "dostawca", "wartosc_z", false};
  if (system == "WKX" && kind == "FAK") return ListRule{"FAKT_WKX", siblings::tag::kFaktWkxBuyer, "nabywca", "wartosc", true};
  if (system == "IVX" && kind == "FAK") return ListRule{"FAKT_IVX", siblings::tag::kFaktIvxCustomer, "odbiorca", "wartosc", true};
  if (system == "IVX" && kind == "ZAK") return ListRule{"ZAK_IVX", siblings::tag::kZakIvxSupplier, "kontrahent", "wartosc", false};
  return std::nullopt;
}

// Rows turned down here are missing from the total as well as from the list.
bool listable(std::string_view system, std::string_view kind, const Table& t) {
  if (system == "WKX") return isPayableWkxKind(f::trimmedRight(t, "rodzaj"));
  if (system == "IVX" && kind == "ZAK") return f::integer(t, "typ_zak") < 4;
  return true;
}

FilterResult listDocuments(std::string_view system, std::string_view kind, const ListRule& rule, int64_t code,
                           int which) {
  FilterResult result;
  Table* t = tables::workAreas().byAlias(rule.alias);
  if (!t) return result;
  result.outcome = FilterOutcome::Listed;
  // Gives the total two decimals even if no row is added to it.
  result.leftToPay = Decimal().rescale(2);
  // Past the end there is no row to come back to, so that state is kept as nullopt and rebuilt at
  // the end.
  const std::optional<uint32_t> stood = t->eof() ? std::nullopt : std::optional<uint32_t>(t->recno());
  if (t->setOrder(rule.tag, true).isOk() && t->seekKey(siblings::keys::counterparty(code)).isOk() && t->found()) {
    while (!t->eof() && f::integer(*t, rule.codeField) == code) {
      if (listable(system, kind, *t)) {
        const Decimal value = f::number(*t, rule.valueField);
        Decimal left = value - f::number(*t, "zaplacono") - f::number(*t, "doplata");
        // With value 100, zaplacono 30, doplata 20 and zal_kwt 10, an invoice has 40 left and a
        // purchase document 50.
        if (rule.invoice) left -= f::number(*t, "zal_kwt");
        // Only an exact zero is dropped. An overpaid document, say 500 with 520 paid, stays listed
        // with -20 and lowers the total.
        if (which != 2 || !left.isZero()) {
          result.leftToPay += left;
          FilterRow row;
          row.data = f::date(*t, "data");
          // Invoice 15 of year 5 with opis "A" reads "15/05/A".
          row.numer = rule.invoice ? std::to_string(f::integer(*t, "faktura")) + "/" +
                                         framework::strzero(Decimal::fromInt(f::integer(*t, "rok")), 2) + "/" +
                                         f::trimmedRight(*t, "opis")
                                   : f::trimmedRight(*t, "dokument");
          row.kwota = value.rescale(2);
          row.pozostaje = left.rescale(2);
          row.rekord = static_cast<int64_t>(t->recno());
          result.rows.push_back(std::move(row));
        }
      }
      // Without this break a failing skip could leave the loop on the same row, adding it again
      // and again.
      if (!t->skip(1).isOk()) break;
    }
  }
  (void)t->setOrder(1, false);
  // The order is set before this because goBottom depends on it; one skip beyond the last row
  // restores the past-the-end state.
  if (stood) {
    (void)t->goTo(*stood);
  } else {
    (void)t->goBottom();
    (void)t->skip(1);
  }
  return result;
}

FilterResult toggle(const char* alias, std::string_view system, int64_t code, int which) {
  FilterResult result;
  Table* t = tables::workAreas().byAlias(alias);
  if (!t) return result;
  // Whatever filter the table has is removed, even one for another counterparty, so a new
  // counterparty then needs a second call.
  if (t->hasFilter()) {
    t->clearFilter();
    result.outcome = FilterOutcome::FilterRemoved;
    return result;
  }
  const int ktr = t->fieldIndex("kontrahent");
  const bool unpaid = which == 2 && system == "VHX" && std::string_view(alias) == "FAKT_VHX";
  const int wart = t->fieldIndex("wart_b"), zap = t->fieldIndex("zaplacono"), dop = t->fieldIndex("doplata"),
            zal = t->fieldIndex("zal_kwt");
  const Decimal want = Decimal::fromInt(code);
  // The condition is used after this function has returned, so it captures its values by copy. A
  // missing amount field counts as zero, but without kontrahent no row passes.
  t->setFilter([=](const tables::RowView& row) {
    auto num = [&row](int i) {
      const auto v = i < 0 ? std::nullopt : row.number(i);
      return v ? *v : Decimal();
    };
    if (ktr < 0 || num(ktr) != want) return false;
    // A row with wart_b 1000 and payments of 600, 300 and 100 is hidden when only unpaid invoices
    // are wanted.
    return !unpaid || num(wart) != num(zap) + num(dop) + num(zal);
  });
  result.outcome = FilterOutcome::FilterSet;
  return result;
}

}  // namespace

std::string counterpartyListTable(std::string_view system, std::string_view kind) {
  const auto rule = listRule(system, kind);
  return rule ? rule->alias : "";
}

FilterResult filterByCounterparty(std::string_view system, std::string_view kind, int64_t code, int which) {
  if (which != 1 && which != 2) return {};
  if (const auto rule = listRule(system, kind)) return listDocuments(system, kind, *rule, code, which);
  if (system == "VHX" && (kind == "FAK" || kind == "ZAK")) return toggle("FAKT_VHX", system, code, which);
  if ((system == "WHX" || system == "VHX") && (kind == "ZA+" || kind == "ZA-")) return toggle("ZAL", system, code, which);
  return {};
}

}  // namespace till::cashdesk
