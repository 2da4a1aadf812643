/*
 * Turns the current row of a document or advance table into the amounts and texts of the payment
 * panel. The loader fills a PanelLoad with defaults, finds the table's alias from system and kind,
 * and hands the row to one of two helpers, for advances or for documents. Whatever a helper leaves
 * alone keeps its default, so a combination without a table comes back as an empty panel. The
 * value stays in złoty or the advance's own currency, while the amount due is converted to the
 * desk currency.
 */
#include "cashdesk/payment_panel.h"

#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "siblings/rates.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

namespace f = siblings::fields;

namespace {

std::string trimmed(const tables::Table& t, std::string_view field) { return textpl::trim(f::text(t, field)); }

Decimal paid(const tables::Table& t) { return f::number(t, "zaplacono") + f::number(t, "doplata"); }

// An amount in złoty as an amount in the desk currency; nothing without a
// desk rate.
Decimal inDeskCurrency(const Decimal& zloty, const Decimal& deskRate) {
  // When the division gives no value the result is 0.00, so the panel still loads. 430.00 zł at a
  // desk rate of 4.30 gives 100.00.
  auto v = zloty.divide(deskRate, 2);
  return v ? *v : Decimal().rescale(2);
}

bool isZloty(std::string_view currency) { return currency == "PLN" || currency == "ZLP"; }

// Null means the pair has nothing to pay. Advances exist for WHX and VHX only and share the cursor
// ZAL; both VHX document kinds read FAKT_VHX, so loadDocument tells them apart by kind, not by
// table.
const char* aliasOf(std::string_view system, std::string_view kind) {
  if (kind == "ZA+" || kind == "ZA-") return system == "WHX" || system == "VHX" ? "ZAL" : nullptr;
  if (system == "WHX") return kind == "FAK" ? "FAKT_WHX" : kind == "ZAK" ? "DOST_WHX" : nullptr;
  if (system == "WKX") return kind == "FAK" ? "FAKT_WKX" : nullptr;
  if (system == "VHX") return kind == "FAK" || kind == "ZAK" ? "FAKT_VHX" : nullptr;
  if (system == "IVX") return kind == "FAK" ? "FAKT_IVX" : kind == "ZAK" ? "ZAK_IVX" : nullptr;
  return nullptr;
}

std::string rowInvoiceText(const tables::Table& t, std::string_view prefix) {
  return invoiceText(prefix, f::integer(t, "faktura"), f::integer(t, "rok"), f::trimmedRight(t, "opis"),
                     f::trimmedRight(t, "opis_dod"));
}

// Each branch works out the value and the amount still unpaid in złoty; the common end rounds the
// value and converts only the unpaid amount.
void loadDocument(const PanelRequest& r, const tables::Table& t, PanelLoad& p) {
  Decimal value, amount;
  p.documentDate = f::date(t, "data");
  if (r.system == "WHX" && r.kind == "ZAK") {
    value = f::number(t, "wartosc_z");
    amount = value - paid(t);
    p.document = "FZ-" + trimmed(t, "dokument");
    p.counterparty = f::integer(t, "dostawca");
  } else if (r.system == "VHX") {
    // With a gross of 1000, a settled advance of 200 and 300 paid, the value is 800 and the unpaid
    // amount 700.
    const Decimal gross = f::number(t, "wart_b") + f::number(t, "fak_wr_b");
    value = gross - f::number(t, "zal_kwt");
    amount = gross - paid(t);  // the settled advance lowers the value only
    const int64_t owner = f::integer(t, "wlasciciel"), contractor = f::integer(t, "kontrahent");
    if (r.kind == "FAK") {
      p.document = rowInvoiceText(t, f::trimmedRight(t, "rodzaj"));
      p.counterparty = owner;
      if (contractor != 0 && contractor != owner) p.secondParty = contractor;
    } else {
      p.document = "FZ-" + trimmed(t, "dokument_k");
      // A purchase takes the contractor first and falls back to the owner when the contractor is
      // 0; a sale takes the owner and keeps a differing contractor as second party.
      p.counterparty = contractor != 0 ? contractor : owner;
    }
    const Decimal settled = f::number(t, "zal_kwt");
    // The withdrawal is offered only while an advance is settled on the document and zal_zwr is
    // still blank.
    if (!settled.isZero() && trimmed(t, "zal_zwr").empty()) {
      p.withdrawalShown = true;
      p.withdrawalCaption = cp1250::fromUtf8("wycofaj zaliczkę w kwocie: ") + settled.toFixed(2) + " z\xB3";
    }
  } else if (r.system == "IVX" && r.kind == "ZAK") {
    value = f::number(t, "wartosc");
    amount = value - paid(t);
    p.document = "FZ-" + trimmed(t, "dokument");
    p.counterparty = f::integer(t, "kontrahent");
    // Replaces the date read from "data" above, so it has to come after it.
    p.documentDate = f::date(t, "z_dnia");
  } else {
    // Sales invoices of WHX, WKX and IVX.
    p.remarks = f::trimmedRight(t, r.system == "IVX" ? "uwaga" : "uwagi");
    // Leaves before the record is set, so the row counts as nothing to pay, yet its date and
    // remarks are already loaded and still show.
    if (r.system == "WKX" && !isPayableWkxKind(f::trimmedRight(t, "rodzaj"))) return;
    // Here the settled advance lowers the unpaid amount too: 1000 less an advance of 200 is a
    // value of 800, and 300 paid leaves 500.
    value = f::number(t, "wartosc") - f::number(t, "zal_kwt");
    amount = value - paid(t);
    p.document = rowInvoiceText(t, "F" + f::trimmedRight(t, "rodzaj"));
    p.counterparty = f::integer(t, r.system == "IVX" ? "platnik" : "nabywca");
  }
  // A document is identified by its row number in the table, an advance by its field "rekord"; the
  // two must not be mixed.
  p.record = static_cast<int64_t>(t.recno());
  p.value = value.rescale(2);
  p.due = inDeskCurrency(amount, r.deskRate);
}

void loadAdvance(const PanelRequest& r, const tables::Table& t, PanelLoad& p) {
  const bool whx = r.system == "WHX";
  p.record = f::integer(t, "rekord");
  // A VHX advance is invoiced in the desk currency. WHX sets these two fields further down, once
  // the row's currency and rate are known.
  if (!whx) {
    p.invoiceCurrency = r.deskCurrency;
    p.invoiceRate = r.deskRate;
  }
  std::string currency = f::trimmedRight(t, "waluta");
  if (currency.empty()) currency = "PLN";
  const bool zloty = isZloty(currency);
  const Decimal amount = f::number(t, zloty ? "kwota" : "kwota_dew");
  const Date onDay = r.paymentDate.isEmpty() ? Clock::today() : r.paymentDate;
  // The foreign rate is that of the payment date, or of today when none is given. An advance of
  // 100 EUR at 4.30 on a desk with rate 1 is due as 430.00.
  const Decimal rate = zloty ? Decimal::fromInt(1) : siblings::ask_krs(currency, onDay);
  p.value = amount.rescale(2);
  if (whx) p.valueCurrency = currency;
  // An advance in the desk's own currency is due in its own amount: two
  // rates of different days would change it.
  if (whx && currency == r.deskCurrency)
    p.due = amount.rescale(2);
  else
    p.due = inDeskCurrency(amount * rate, r.deskRate);
  p.counterparty = f::integer(t, "kontrahent");
  p.documentDate = f::date(t, "data");
  // Only a row marked "Z" brings its own VAT rate; others take the program-wide one.
  p.vat = trimmed(t, "vat_spec") == "Z" ? f::number(t, "vat") : globals::number("glob_vat_a");
  const std::string word = textpl::trim(globals::text("std_nzal"));
  if (r.kind == "ZA+") {
    p.document = whx ? "Zaliczka" : word;
    p.note1 = f::trimmedRight(t, "opis");
    p.note2 = whx ? "" : f::trimmedRight(t, "opis_2");
  } else {
    p.document = invoiceText("FV", f::integer(t, "f_zal_nr"), f::integer(t, "f_zal_rk"),
                             f::trimmedRight(t, "f_zal_op"), f::trimmedRight(t, "f_zal_opd"));
    p.note1 = f::trimmedRight(t, "f_zal_op_1");
    p.note2 = f::trimmedRight(t, "f_zal_op_2");
    p.reason = whx ? "Zwrot zaliczki" : word + " - zwrot";
  }
  if (whx) {
    p.advanceInvoiceCaption = "fakt.zal.w " + currency;
    p.invoiceCurrency = currency;
    p.invoiceRate = rate;
  }
  // Must follow the texts above, because status "CSJ" clears the reason just set and turns off the
  // advance invoice, whatever loadPanel had chosen.
  if (!whx && r.kind == "ZA-") {
    if (trimmed(t, "status") == "CSJ") {
      p.advanceInvoice = false;
      p.reason.clear();
      p.fourthOption = "kompensata";
    } else {
      p.fourthOption = cp1250::fromUtf8("cesja bezgotówk.");
    }
  }
}

}  // namespace

bool isPayableWkxKind(std::string_view rodzaj) {
  return rodzaj == "V" || rodzaj == "R" || (rodzaj == "W" && globals::text("std_pot") == "T");
}

std::string invoiceText(std::string_view prefix, int64_t number, int64_t year, std::string_view series,
                        std::string_view suffix) {
  return std::string(prefix) + "-" + std::to_string(number) + "/" + framework::strzero(Decimal::fromInt(year), 2) +
         "/" + std::string(series) + textpl::fk_dop(suffix);
}

PanelLoad loadPanel(const PanelRequest& r) {
  PanelLoad p;
  p.valueCurrency = "z\xB3";
  p.value = p.due = Decimal().rescale(2);
  p.documentDate = Clock::today();
  // Set before the helpers run, so that a refund row can still overrule it.
  if (r.system == "VHX") p.advanceInvoice = globals::text("std_zVHX") == "T";
  const char* alias = aliasOf(r.system, r.kind);
  const tables::Table* t = alias ? tables::workAreas().byAlias(alias) : nullptr;
  // Fields are read only from a table that is open and on a row.
  if (!t || t->eof()) return p;
  // The string_view makes this a comparison of characters; two plain char pointers would compare
  // addresses.
  if (alias == std::string_view("ZAL"))
    loadAdvance(r, *t, p);
  else
    loadDocument(r, *t, p);
  return p;
}

}  // namespace till::cashdesk
