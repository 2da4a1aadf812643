/*
 * Gives the payment history of the row a list stands on: system and kind pick the work area, and
 * the row's number, dates and times go to that system's info query.
 */
#include "cashdesk/payment_history.h"

#include "platform/tables/workareas.h"
#include "siblings/payment_queries.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

namespace f = siblings::fields;

std::string paymentHistoryOf(std::string_view system, std::string_view kind) {
  const char* alias = nullptr;
  if (system == "WHX") alias = kind == "FAK" ? "FAKT_WHX" : kind == "ZAK" ? "DOST_WHX" : nullptr;
  if (system == "WKX" && kind == "FAK") alias = "FAKT_WKX";
  if (system == "VHX" && (kind == "FAK" || kind == "ZAK")) alias = "FAKT_VHX";
  if (system == "IVX") alias = kind == "FAK" ? "FAKT_IVX" : kind == "ZAK" ? "ZAK_IVX" : nullptr;
  // A pair without a list, such as WKX with ZAK, gives an empty text, as does a table that is not
  // open or is past its end.
  if (!alias) return {};
  const tables::Table* t = tables::workAreas().byAlias(alias);
  if (!t || t->eof()) return {};
  const int64_t num = f::integer(*t, "num_ewid");
  if (system == "WHX") return siblings::info_WHX(f::integer(*t, "magazyn"), num, f::date(*t, "data"));
  if (system == "WKX") return siblings::info_WKX(num, f::date(*t, "data"), f::text(*t, "godzina"));
  if (system == "VHX")
    return siblings::info_VHX(num, f::date(*t, "data_rej"), f::text(*t, "godz_rej"), f::date(*t, "data"));
  if (kind == "FAK") return siblings::info_IVX(num, f::date(*t, "data"), f::text(*t, "godzina"));
  // Only IVX with ZAK gets here.
  return siblings::info_IVX(num, f::date(*t, "data"), f::text(*t, "godz_rej"), f::date(*t, "z_dnia"));
}

}  // namespace till::cashdesk
