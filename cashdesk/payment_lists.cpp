/*
 * Holds the column, colour and source rules of the payment page's document lists and binds the
 * chosen list to the grid's model. listDefinition picks an entry from a set built once; buildList
 * then binds the model either straight to the sibling table or to ZAL, which fillAdvances first
 * empties and refills through appendAdvance. The lambdas in the definitions run later, against
 * whatever row they are handed, so they read fields by name and take a missing one as empty or
 * zero. Table positions, orders and filters are shared program state, and building a list changes
 * them.
 */
#include "cashdesk/payment_lists.h"

#include <algorithm>

#include "cashdesk/payment_panel.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/locks.h"
#include "siblings/payment_queries.h"

namespace till::cashdesk {

using tables::RowView;
using tables::Table;

const QColor kListGrey(0xD4, 0xD0, 0xC8), kListOrange(0xFF, 0xA5, 0x00), kListYellow(0xFF, 0xFF, 0x80);

namespace {

// --- one field of a drawn row ------------------------------------------

Value fieldOf(const RowView& r, std::string_view name) {
  // A negative index means the table has no such field; the empty Value returned then fails the
  // type checks in text and date, which fall back to "" and an empty date.
  const int i = r.table().fieldIndex(name);
  return i < 0 ? Value() : r.field(i);
}
// A missing field and a field without a number both come back as zero, so the sums below need no
// checks of their own.
Decimal num(const RowView& r, std::string_view name) {
  const int i = r.table().fieldIndex(name);
  if (i < 0) return Decimal();
  std::optional<Decimal> d = r.number(i);
  return d ? *d : Decimal();
}
int64_t code(const RowView& r, std::string_view name) { return num(r, name).toInt64(); }
// Trailing blanks stay as stored; callers that compare or show the text trim it themselves.
std::string text(const RowView& r, std::string_view name) {
  Value v = fieldOf(r, name);
  return v.type() == ValueType::Text ? v.asText() : std::string();
}
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
Date date(const RowView& r, std::string_view name) {
  Value v = fieldOf(r, name);
  return v.type() == ValueType::Date ? v.asDate() : Date();
}

QString q(const std::string& cp1250Text) { return cp1250::toQString(cp1250Text); }
// Rounds first and then prints two decimals, so 12.5 shows as "12.50".
QString amountText(const Decimal& d) { return QString::fromStdString(d.round(2).toFixed(2)); }
QString dateText(const Date& d) { return QString::fromStdString(d.toText()); }
QString codeText(int64_t c) { return QString::number(c); }

// The number right-aligned in six, "/", the two-digit year, "/", the
// series as stored.
QString invoiceNumber(int64_t number, int64_t year, const std::string& series) {
  std::string n = std::to_string(number);
  // Pads short numbers only, and a number over six digits is kept whole: 123, year 24 and series
  // "A" give "   123/24/A".
  if (n.size() < 6) n.insert(0, 6 - n.size(), ' ');
  return q(n + "/" + framework::strzero(Decimal::fromInt(year), 2) + "/" + series);
}
QString rowInvoice(const RowView& r, const char* nr, const char* rk, const char* op) {
  return invoiceNumber(code(r, nr), code(r, rk), text(r, op));
}

Decimal paid(const RowView& r) { return num(r, "zaplacono") + num(r, "doplata"); }

// A blank currency counts as złoty. Trailing blanks are dropped before the comparison because the
// code may be stored padded.
bool isZloty(const std::string& currency) {
  const std::string c = rtrim(currency);
  return c.empty() || c == "PLN" || c == "ZLP";
}
// The advance amount of the WHX lists: the currency amount of a foreign
// advance, else złoty.
Decimal whxAdvance(const RowView& r) { return isZloty(text(r, "waluta")) ? num(r, "kwota") : num(r, "kwota_dew"); }

// --- columns ------------------------------------------------------------

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Headers are UTF-8 literals from this source, while cell texts come from the tables in CP1250 and
// go through q instead.
GridColumn col(const char* header, std::function<QString(const RowView&)> f, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
  return GridColumn{QString::fromUtf8(header), std::move(f), a};
}
GridColumn dateCol(const char* header, const char* field) {
  // The lambda keeps the pointer and not a copy of the name, so `field` has to be a string literal
  // or something else that outlives the definitions.
  return col(header, [field](const RowView& r) { return dateText(date(r, field)); });
}
GridColumn textCol(const char* header, const char* field) {
  return col(header, [field](const RowView& r) { return q(rtrim(text(r, field))); });
}
GridColumn codeCol(const char* header, const char* field) {
  return col(header, [field](const RowView& r) { return codeText(code(r, field)); }, kRight);
}
GridColumn amountCol(const char* header, std::function<Decimal(const RowView&)> f) {
  return col(header, [f = std::move(f)](const RowView& r) { return amountText(f(r)); }, kRight);
}
GridColumn nameCol(const char* kind, std::function<int64_t(const RowView&)> f) {
  // The name is looked up from the code each time the cell's text is asked for; it is not stored
  // in the row or kept here.
  return col("Kontrahent", [kind, f = std::move(f)](const RowView& r) { return q(siblings::fun_klio(kind, f(r))); });
}

// --- colour rules ---------------------------------------------------------

std::function<QColor(const RowView&)> unpaidWhen(std::function<bool(const RowView&)> unpaid) {
  return [unpaid = std::move(unpaid)](const RowView& r) { return unpaid(r) ? kListOrange : kListGrey; };
}
// Compares for inequality, so an overpaid invoice is coloured as well: with wartosc 1000 and
// zal_kwt 200, a paid sum of 800 gives grey, while 700 and 900 both give orange.
bool invoiceUnpaid(const RowView& r) { return num(r, "wartosc") - num(r, "zal_kwt") != paid(r); }
Decimal vhxGross(const RowView& r) { return num(r, "wart_b") + num(r, "fak_wr_b"); }
bool vhxUnpaid(const RowView& r) { return vhxGross(r) - num(r, "zal_kwt") != paid(r); }
bool wkxPayable(const RowView& r) { return isPayableWkxKind(textpl::trim(text(r, "rodzaj"))); }
// Takes the larger of the two codes, so when one is zero the other is used: 0 and 57 give 57.
int64_t vhxParty(const RowView& r) { return std::max(code(r, "kontrahent"), code(r, "wlasciciel")); }

// Entries are filled by position, so their values must follow the member order of ListDefinition:
// name, system, kind, alias, advance, filter, statusTag, descending, statuses, recallDeleted,
// columns, colour. A member inserted in the middle of the struct shifts every entry here.
std::vector<ListDefinition> makeDefinitions() {
  std::vector<ListDefinition> d;
  const auto invoiceCol = col("Faktura", [](const RowView& r) { return rowInvoice(r, "faktura", "rok", "opis"); });
  // Value is the gross less zal_kwt, and due takes the payments off that too: wartosc 1000,
  // zal_kwt 200 and 300 paid give 800 and 500.
  const auto value = [](const RowView& r) { return num(r, "wartosc") - num(r, "zal_kwt"); };
  const auto due = [](const RowView& r) { return num(r, "wartosc") - num(r, "zal_kwt") - paid(r); };

  d.push_back({"whx_fak", "WHX", "FAK", "FAKT_WHX", false, {}, 0, false, {}, false,
               {dateCol("Data", "data"), codeCol("Mag.", "magazyn"), invoiceCol, amountCol("Wartość", value),
                dateCol("Termin", "termin"), amountCol("Do zapłaty", due), textCol("Frm.", "platnosc"),
                codeCol("Ktr.", "nabywca"), nameCol("O", [](const RowView& r) { return code(r, "nabywca"); }),
                codeCol("Sprzed.", "sprzedawca")},
               unpaidWhen(invoiceUnpaid)});
  // Purchases are measured by wartosc_z with no zal_kwt taken off, and the colour rule uses the
  // same figure as the due column.
  d.push_back({"whx_zak", "WHX", "ZAK", "DOST_WHX", false, {}, 0, false, {}, false,
               {dateCol("Data", "data"),
                col("Faktura",
                    [](const RowView& r) {
                      // The supplier's own document number comes first and the internal one
                      // follows in brackets, unpadded here: "F/12", 7, 24 and "Z" give "F/12
                      // (7/24/Z)".
                      return q(textpl::trim(text(r, "dokument")) + "   (" + std::to_string(code(r, "faktura")) + "/" +
                               framework::strzero(Decimal::fromInt(code(r, "rok")), 2) + "/" + text(r, "opis") + ")");
                    }),
                amountCol("Wartość", [](const RowView& r) { return num(r, "wartosc_z"); }), dateCol("Termin", "termin"),
                amountCol("Do zapłaty", [](const RowView& r) { return num(r, "wartosc_z") - paid(r); }),
                textCol("Frm.", "platnosc"), codeCol("Ktr.", "dostawca"),
                nameCol("D", [](const RowView& r) { return code(r, "dostawca"); })},
               unpaidWhen([](const RowView& r) { return num(r, "wartosc_z") != paid(r); })});

  const auto whxOpis = col("Opis", [](const RowView& r) { return q("(" + text(r, "waluta") + ") " + text(r, "opis")); });
  const auto ktr = codeCol("Ktr.", "kontrahent");
  const auto opisKtr = col("Kontrahent", [](const RowView& r) { return q(rtrim(text(r, "opis_ktr"))); });
  const auto grey = [](const RowView&) { return kListGrey; };
  // Tag 3 read in descending order, status BLK. Rows marked deleted are left out, as recallDeleted
  // is false.
  d.push_back({"whx_za1", "WHX", "ZA+", "WPL_WHX", true, {}, 3, true, {"BLK"}, false,
               {dateCol("Data", "data"), amountCol("Wartość", whxAdvance), whxOpis, ktr, opisKtr}, grey});
  // The one definition with recallDeleted set: rows of status NEW that are marked deleted are
  // restored in WPL_WHX and then listed. Date and invoice number come from the f_zal_ fields and
  // not from the advance's own date.
  d.push_back({"whx_za2", "WHX", "ZA-", "WPL_WHX", true, {}, 3, true, {"NEW"}, true,
               {dateCol("Data", "f_zal_dt"),
                col("Faktura", [](const RowView& r) { return rowInvoice(r, "f_zal_nr", "f_zal_rk", "f_zal_op"); }),
                amountCol("Wartość", whxAdvance), whxOpis, ktr, opisKtr},
               grey});

  // A row whose kind is not payable shows a zero due, "---" as its payment form and the grey
  // colour, whatever its amounts say.
  d.push_back({"wkx_fak", "WKX", "FAK", "FAKT_WKX", false, {}, 0, false, {}, false,
               {dateCol("Data", "data"), codeCol("Sr.", "serwis"), invoiceCol, amountCol("Wartość", value),
                dateCol("Termin", "termin"),
                amountCol("Do zapłaty", [due](const RowView& r) { return wkxPayable(r) ? due(r) : Decimal(); }),
                col("Frm.", [](const RowView& r) { return wkxPayable(r) ? q(rtrim(text(r, "platnosc"))) : QStringLiteral("---"); }),
                codeCol("Ktr.", "nabywca"), nameCol("O", [](const RowView& r) { return code(r, "nabywca"); }),
                codeCol("Sprzed.", "sprzedawca")},
               unpaidWhen([](const RowView& r) { return wkxPayable(r) && invoiceUnpaid(r); })});

  // Shares FAKT_VHX with the purchase list below, so the filter on `rodzaj` is what tells sales
  // from purchases; here the kind must begin with "FV".
  d.push_back({"vhx_fak", "VHX", "FAK", "FAKT_VHX", false,
               [](const RowView& r) { return text(r, "rodzaj").rfind("FV", 0) == 0; }, 0, false, {}, false,
               {dateCol("Data", "data"), invoiceCol,
                amountCol("Wartość", [](const RowView& r) { return vhxGross(r) - num(r, "zal_kwt"); }),
                dateCol("Termin", "termin"),
                amountCol("Do zapłaty", [](const RowView& r) { return vhxGross(r) - num(r, "zal_kwt") - paid(r); }),
                textCol("Frm.", "platnosc"), col("Ktr.", [](const RowView& r) { return codeText(vhxParty(r)); }, kRight),
                nameCol("O", vhxParty), textCol("Sprzed.", "user")},
               unpaidWhen(vhxUnpaid)});
  d.push_back({"vhx_zak", "VHX", "ZAK", "FAKT_VHX", false,
               [](const RowView& r) {
                 const std::string k = text(r, "rodzaj");
                 // The emptiness test has to come before k[0] is read. "ZC" is compared after
                 // trimming because the field may be padded.
                 return (!k.empty() && k[0] == 'P') || rtrim(k) == "ZC";
               },
               0, false, {}, false,
               {dateCol("Data", "z_dnia"), textCol("Faktura", "dokument_k"), amountCol("Wartość", vhxGross),
                dateCol("Termin", "termin"),
                amountCol("Do zapłaty", [](const RowView& r) { return vhxGross(r) - paid(r); }),
                textCol("Frm.", "platnosc"), codeCol("Ktr.", "kontrahent"),
                nameCol("D", [](const RowView& r) { return code(r, "kontrahent"); })},
               unpaidWhen(vhxUnpaid)});
  const auto kwota = amountCol("Wartość", [](const RowView& r) { return num(r, "kwota"); });
  // Tag 2 in ascending order, status NEW. The description joins two trimmed fields with two blanks
  // between them.
  d.push_back({"vhx_za1", "VHX", "ZA+", "WPL_VHX", true, {}, 2, false, {"NEW"}, false,
               {dateCol("Data", "data"), kwota,
                col("Opis",
                    [](const RowView& r) {
                      return q(textpl::trim(text(r, "opis")) + "  " + textpl::trim(text(r, "opis_2")));
                    }),
                ktr, opisKtr},
               grey});
  // Statuses are copied in the order given, so the OLD rows stand before the CSJ rows in ZAL, and
  // yellow marks the latter.
  d.push_back({"vhx_za2", "VHX", "ZA-", "WPL_VHX", true, {}, 2, false, {"OLD", "CSJ"}, false,
               {dateCol("Data", "data"), kwota, textCol("Opis", "opis"), ktr, opisKtr},
               [](const RowView& r) { return rtrim(text(r, "status")) == "CSJ" ? kListYellow : kListGrey; }});

  // The party here is the payer in `platnik`, used for both the code and the name column.
  d.push_back({"ivx_fak", "IVX", "FAK", "FAKT_IVX", false, {}, 0, false, {}, false,
               {dateCol("Data", "data"), invoiceCol, amountCol("Wartość", value), dateCol("Termin", "termin"),
                amountCol("Do zapłaty", due), textCol("Frm.", "platnosc"), codeCol("Ktr.", "platnik"),
                nameCol("O", [](const RowView& r) { return code(r, "platnik"); }), codeCol("Sprzed.", "sprzedawca")},
               unpaidWhen(invoiceUnpaid)});
  d.push_back({"ivx_zak", "IVX", "ZAK", "ZAK_IVX", false, {}, 0, false, {}, false,
               {dateCol("Data", "data"), textCol("Faktura", "dokument"),
                amountCol("Wartość", [](const RowView& r) { return num(r, "wartosc"); }), dateCol("Termin", "termin"),
                amountCol("Do zapłaty", [](const RowView& r) { return num(r, "wartosc") - paid(r); }),
                textCol("Frm.", "platnosc"), codeCol("Ktr.", "kontrahent"),
                nameCol("D", [](const RowView& r) { return code(r, "kontrahent"); })},
               unpaidWhen([](const RowView& r) { return num(r, "wartosc") != paid(r); })});
  return d;
}

const std::vector<ListDefinition>& definitions() {
  // Built on the first call and never changed afterwards, so the pointers listDefinition hands out
  // stay valid while the program runs.
  static const std::vector<ListDefinition> d = makeDefinitions();
  return d;
}

// --- the copy into ZAL -------------------------------------------------------

std::string keyOfCode(int64_t c) {
  // The register's key is the code right-aligned in six places: 57 is sought as "    57". An
  // unpadded code would not match.
  std::string s = std::to_string(c);
  if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
  return s;
}

// The customer's parts joined by one blank, "" parts kept as blanks.
std::string customerText(std::string_view alias, int64_t c, const std::vector<const char*>& parts) {
  // A register that is not open and a code that is not found both leave the parts empty, so four
  // parts then give three blanks. The lookup sets the register to order 1 and moves its current
  // row, and puts neither back.
  Table* reg = tables::workAreas().byAlias(alias);
  std::vector<std::string> found(parts.size());
  if (reg && reg->setOrder(1).isOk() && reg->seekKey(keyOfCode(c)).isOk() && reg->found()) {
    const RowView r = reg->row();
    for (size_t i = 0; i < parts.size(); ++i) found[i] = textpl::trim(text(r, parts[i]));
  }
  std::string out;
  for (size_t i = 0; i < found.size(); ++i) out += (i ? " " : "") + found[i];
  return out;
}

void copyField(const RowView& from, Table& to, std::vector<std::pair<int, Value>>& set, const char* src,
               const char* dst = nullptr) {
  // Without `dst` the field keeps its name. A field lacking on either side is skipped, which lets
  // one list of names serve tables of different layout.
  const int i = from.table().fieldIndex(src), j = to.fieldIndex(dst ? dst : src);
  if (i >= 0 && j >= 0) set.emplace_back(j, from.field(i));
}

// Collects the values for one ZAL row from a sibling payment row and appends them in a single
// call. Both the system and ZA+ against ZA- decide which fields are taken.
bool appendAdvance(const ListDefinition& def, const RowView& r, Table& zal) {
  std::vector<std::pair<int, Value>> set;
  // Wrapped in string_view because comparing two const char* would compare addresses and not the
  // text.
  const bool whx = std::string_view(def.system) == "WHX";
  const bool plus = std::string_view(def.kind) == "ZA+";
  auto put = [&](const char* field, Value v) {
    if (const int j = zal.fieldIndex(field); j >= 0) set.emplace_back(j, std::move(v));
  };
  for (const char* f : {"time_dok", "kierunek", "opis", "status", "data_rej", "godzina", "f_zal_nr", "f_zal_rk",
                        "f_zal_op", "f_zal_opd", "f_zal_dt", "f_zal_ne", "f_zal_sys", "f_zal_vat", "f_zal_op_1",
                        "f_zal_op_2"})
    copyField(r, zal, set, f);
  if (whx) {
    for (const char* f : {"magazyn", "num_ewid", "data_dok", "godz_dok", "kontrahent", "typ_kontr", "kwota",
                          "kwota_dew", "waluta", "kurs", "data"})
      copyField(r, zal, set, f);
    if (plus) {
      copyField(r, zal, set, "vat_spec");
      copyField(r, zal, set, "vat");
    }
    put("opis_ktr", Value::text(customerText("ODB", code(r, "kontrahent"),
                                             {"nazwa_1", "nazwa_2", "nazwa_3", "nazwa_4"})));
  } else {
    // The other payment table names these fields differently: odbiorca becomes kontrahent and
    // data_kp becomes data, so the shared columns find them in ZAL.
    copyField(r, zal, set, "odbiorca", "kontrahent");
    put("typ_kontr", Value::text("O"));
    // Amounts above 9999999999 are cut to that value before they go into ZAL.
    put("kwota", Value::number(std::min(num(r, "kwota_zl"), Decimal::fromInt(9999999999))));
    if (plus) copyField(r, zal, set, "opis_2");
    copyField(r, zal, set, "data_kp", "data");
    copyField(r, zal, set, "pozycja");
    copyField(r, zal, set, "vat_spec");
    copyField(r, zal, set, "vat");
    put("opis_ktr", Value::text(customerText("ODBS", code(r, "odbiorca"),
                                             {"nazwisko", "imie", "kod_poczt", "miasto", "adres"})));
  }
  // Ties the copy to its source row; ZAL's own record numbers start afresh with the refill and say
  // nothing about the payment table.
  put("rekord", Value::number(Decimal::fromInt(r.recno())));
  return zal.appendRow(set).isOk();
}

// A listed row marked deleted comes back, under its lock, while it still
// has the status that listed it.
bool recallUnderLock(Table& pay, const std::string& status) {
  siblings::KeepSelectedArea keep;
  const uint32_t recno = pay.recno();
  // The lock call takes no table and so works on the selected area, hence the selection first,
  // with `keep` guarding the caller's. The alias is fixed, so a definition over another table
  // cannot use this as it stands.
  if (!tables::workAreas().selectAlias("WPL_WHX") || !siblings::lockRowOrTell()) return false;
  bool ok = false;
  // Goes to the row again once the lock is held and repeats both tests, as another station may
  // have restored it or changed its status in between. On false the caller leaves the row out.
  if (pay.goTo(recno).isOk() && pay.deleted() && rtrim(text(pay.row(), "status")) == status)
    ok = pay.recall().isOk();
  pay.unlockRecord(recno);
  // Back on the same row, so that the caller's skip goes on from where its loop stood.
  static_cast<void>(pay.goTo(recno));
  return ok;
}

}  // namespace

const ListDefinition* listDefinition(std::string_view system, std::string_view kind) {
  for (const ListDefinition& d : definitions())
    if (system == d.system && kind == d.kind) return &d;
  return nullptr;
}

// Seeks each status on the status tag and copies its run of rows. True means that both tables were
// open and the order was set, not that rows were found or each one copied.
bool fillAdvances(const ListDefinition& def) {
  tables::WorkAreas& areas = tables::workAreas();
  Table* pay = areas.byAlias(def.alias);
  Table* zal = areas.byAlias("ZAL");
  if (!pay || !zal) return false;
  siblings::KeepSelectedArea keep;
  // Zap needs the table to itself; where others may have ZAL open, its rows are marked deleted
  // instead.
  if (zal->isCursor() || zal->access() == tables::Access::Exclusive)
    static_cast<void>(zal->zap());
  else
    static_cast<void>(zal->deleteAll({}));
  // Hiding of deleted rows is a program-wide setting, so the destructor turns it on again on every
  // way out, including the early return below. It acts only for a definition that restores deleted
  // rows.
  struct ShowDeleted {
    bool on;
    explicit ShowDeleted(bool o) : on(o) {
      if (on) tables::setDeletedHidden(false);
    }
    ~ShowDeleted() {
      if (on) tables::setDeletedHidden(true);
    }
  } show(def.recallDeleted);
  // The order must be set before the seeks, as the status is looked up through this tag.
  if (!pay->setOrder(def.statusTag, def.descending).isOk()) return false;
  for (const std::string& status : def.statuses) {
    if (!pay->seekKey(status).isOk() || !pay->found()) continue;
    // Rows of one status lie together under the tag, so the first row of another status ends the
    // run.
    while (!pay->eof() && rtrim(text(pay->row(), "status")) == status) {
      bool listed = true;
      if (pay->deleted()) listed = def.recallDeleted && recallUnderLock(*pay, status);
      // A failed append ends this status only; the outer loop goes on to the next one.
      if (listed && !appendAdvance(def, pay->row(), *zal)) break;
      if (!pay->skip(1).isOk()) break;
    }
  }
  // Puts ZAL on its first row, the row the model is then bound around.
  static_cast<void>(zal->goTop());
  return true;
}

bool buildList(const ListDefinition& def, LiveTableModel& model) {
  Table* t = tables::workAreas().byAlias(def.alias);
  if (!t) {
    // Unbinding drops the rows of the previous list, which would otherwise stay on show under the
    // new kind.
    model.unbind();
    return false;
  }
  if (def.advance) {
    if (!fillAdvances(def)) {
      model.unbind();
      return false;
    }
    model.bind("ZAL", def.columns, def.colour);
    return true;
  }
  // Definitions without a filter leave the table's present filter as it is. The two VHX document
  // lists each set their own and so replace the other's.
  if (def.filter) {
    t->setFilter(def.filter);
    // A current row the new filter hides is not the list's: the next one is.
    if (!t->eof() && !LiveTableModel::visible(*t, t->recno())) static_cast<void>(t->skip(1));
  }
  model.bind(def.alias, def.columns, def.colour);
  return true;
}

}  // namespace till::cashdesk
