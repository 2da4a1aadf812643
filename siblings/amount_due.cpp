#include "siblings/amount_due.h"

namespace till::siblings {

namespace {

Decimal amount(const tables::Table& t, std::string_view field) {
  if (t.eof() || t.fieldIndex(field) < 0) return Decimal();
  Value v = t.value(field);
  return v.type() == ValueType::Number ? v.asNumber() : Decimal();
}

Decimal paid(const tables::Table& t) { return amount(t, "ZAPLACONO") + amount(t, "DOPLATA"); }

}  // namespace

Decimal dueOfSalesInvoice(const tables::Table& t) { return amount(t, "WARTOSC") - amount(t, "ZAL_KWT") - paid(t); }

Decimal dueOfWhxPurchase(const tables::Table& t) { return amount(t, "WARTOSC_Z") - paid(t); }

Decimal dueOfVhxDocument(const tables::Table& t) {
  return amount(t, "WART_B") + amount(t, "FAK_WR_B") - amount(t, "ZAL_KWT") - paid(t);
}

Decimal dueOfIvxCost(const tables::Table& t) { return amount(t, "WARTOSC") - paid(t); }

}  // namespace till::siblings
