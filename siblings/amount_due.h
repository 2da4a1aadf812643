#pragma once
// The amount still to pay of a sibling document, one routine per kind of
// document, over the current row of its table. zaplacono is the sibling's
// own paid amount, doplata what the cash desk has paid; this program only
// ever raises doplata.
//
// A field the row lacks, or one that is not a number, reads as zero; a
// table at end-of-file gives zero. Nothing fails or throws.

#include "platform/base/decimal.h"
#include "platform/tables/table.h"

namespace till::siblings {

// Sales invoices of WHX, WKX and IVX: wartosc - zal_kwt - (zaplacono + doplata).
Decimal dueOfSalesInvoice(const tables::Table& t);
// WHX purchase documents: wartosc_z - (zaplacono + doplata).
Decimal dueOfWhxPurchase(const tables::Table& t);
// VHX documents: wart_b + fak_wr_b - zal_kwt - (zaplacono + doplata).
Decimal dueOfVhxDocument(const tables::Table& t);
// IVX cost documents: wartosc - (zaplacono + doplata).
Decimal dueOfIvxCost(const tables::Table& t);

}  // namespace till::siblings
