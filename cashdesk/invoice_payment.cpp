/*
 * Registers one payment of an invoice or purchase document as a set of planned row changes that
 * plan::Registration carries out. REJ_WPL checks the tables, the record and the user's warehouse,
 * locks the document row and reads it again. From that reading it plans the new paid amount, a
 * payment row where the system keeps one, and an OPK journal row for each nonzero part. The cash,
 * card and transfer amounts come from the globals fak_gotowka, fak_karta and fak_przelew, not from
 * the entry, so they must be set before the call.
 */
#include "cashdesk/invoice_payment.h"

#include <cctype>
#include <chrono>

#include "cashdesk/journal.h"
#include "cashdesk/registration_plan.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/contract.h"
#include "siblings/locks.h"
#include "siblings/payment_queries.h"

namespace till::cashdesk {

using tables::Table;
using tables::workAreas;
namespace code = siblings::code;

namespace {

// The literals here are UTF-8 while the program's texts are Windows-1250, so a Polish literal has
// to pass through this before it is shown or joined to a stored text.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The tables of one system and kind: the document and the payment rows
// ("" when the kind writes none).
struct Tables {
  const char* document;
  const char* payments;
};
// No result makes REJ_WPL return false; WKX has an entry for FAK only. VHX keeps both kinds in
// FAKT_VHX, and its ZAK gets "" for the payment table, which skips the payment row.
std::optional<Tables> tablesOf(std::string_view system, std::string_view kind) {
  const bool sale = kind == "FAK";
  if (kind != "FAK" && kind != "ZAK") return std::nullopt;
  if (system == code::kWhx) return Tables{sale ? "FAKT_WHX" : "DOST_WHX", "WPL_WHX"};
  if (system == code::kWkx && sale) return Tables{"FAKT_WKX", "WPL_WKX"};
  if (system == code::kVhx) return Tables{"FAKT_VHX", sale ? "WPL_VHX" : ""};
  if (system == code::kIvx) return Tables{sale ? "FAKT_IVX" : "ZAK_IVX", "WPL_IVX"};
  return std::nullopt;
}

// The document row as it stands under its lock.
class Doc {
 public:
  // Keeps a reference, not a copy of the row: each read returns what the table's current row
  // holds, so the document table must not be moved while a Doc is in use.
  explicit Doc(const Table& t) : t_(t) {}
  // An unknown field gives an empty Value, which the readers below turn into "", zero or an empty
  // date.
  Value value(std::string_view field) const {
    return t_.fieldIndex(field) < 0 ? Value() : t_.value(field);
  }
  std::string text(std::string_view field) const {
    const Value v = value(field);
    if (v.type() == ValueType::Text) return trimRight(v.asText());
    if (v.type() == ValueType::Number) return v.asNumber().toString();
    return "";
  }
  // Also reads numbers kept in text fields; text that does not parse counts as zero.
  Decimal number(std::string_view field) const {
    const Value v = value(field);
    if (v.type() == ValueType::Number) return v.asNumber();
    if (v.type() == ValueType::Text)
      if (auto d = Decimal::parse(textpl::trim(v.asText()))) return *d;
    return Decimal();
  }
  int64_t code(std::string_view field) const { return number(field).toInt64(); }
  Date date(std::string_view field) const {
    const Value v = value(field);
    return v.type() == ValueType::Date ? v.asDate() : Date();
  }

 private:
  const Table& t_;
};

// A value brought to the type of the field it goes into: a number into a
// text field as its digits, a text into a numeric field as its number.
Value as(const Table& t, std::string_view field, const Value& v) {
  const int i = t.fieldIndex(field);
  if (i < 0 || v.isNull()) return v;
  const char type = t.field(i).type;
  const bool textField = type == 'C' || type == 'V' || type == 'M';
  if (textField && v.type() == ValueType::Number) return Value::text(v.asNumber().toString());
  if (!textField && (type == 'N' || type == 'F') && v.type() == ValueType::Text) {
    auto d = Decimal::parse(textpl::trim(v.asText()));
    return Value::number(d ? *d : Decimal());
  }
  return v;
}

// The leading number of the user's warehouse list.
int64_t leadingNumber(std::string_view list) {
  size_t i = 0;
  while (i < list.size() && list[i] == ' ') ++i;
  int64_t n = 0;
  while (i < list.size() && std::isdigit(static_cast<unsigned char>(list[i]))) n = n * 10 + (list[i++] - '0');
  return n;
}

std::string twoChars(int64_t n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
}

// The document's identity in the journal rows.
struct Identity {
  std::string symbol, dokument;
  Date zDnia;
  int64_t magazyn = 0;
};

// FAKTURA 123, ROK 24 and OPIS "AB" give "000123/24/AB", and an OPIS_DOD of "K" adds "/K". With an
// empty OPIS and the flag set, SERWIS 3 takes the place of the series as "(3)".
std::string numberText(const Doc& d, bool serviceInEmptySeries) {
  std::string series = d.text("OPIS");
  if (series.empty() && serviceInEmptySeries) series = "(" + d.text("SERWIS") + ")";
  const std::string extra = d.text("OPIS_DOD");
  return framework::strzero(d.number("FAKTURA"), 6) + "/" + framework::strzero(d.number("ROK"), 2) + "/" + series +
         (extra.empty() ? "" : "/" + extra);
}

// Reads symbol, number and date from the fields each system uses for them. Only WHX fills magazyn,
// the others leave it 0. The VHX symbol is RODZAJ without the leading "F", and an IVX purchase
// takes its date from Z_DNIA instead of DATA.
Identity identityOf(std::string_view system, bool sale, const Doc& d) {
  Identity id;
  id.zDnia = d.date("DATA");
  if (system == code::kWhx) {
    id.symbol = sale ? "F" + d.text("RODZAJ") : "FZ";
    id.dokument = sale ? numberText(d, false) : textpl::trim(d.text("DOKUMENT"));
    id.magazyn = d.code("MAGAZYN");
  } else if (system == code::kWkx) {
    id.symbol = "F" + d.text("RODZAJ");
    id.dokument = numberText(d, true);
  } else if (system == code::kVhx) {
    id.symbol = d.text("RODZAJ");
    id.dokument = sale ? numberText(d, false) : textpl::trim(d.text("DOKUMENT_K"));
  } else {
    id.symbol = sale ? "F" + d.text("RODZAJ") : "FZ";
    id.dokument = sale ? numberText(d, false) : textpl::trim(d.text("DOKUMENT"));
    if (!sale) id.zDnia = d.date("Z_DNIA");
  }
  return id;
}

void tell(const std::string& text, const std::string& title, std::optional<std::chrono::milliseconds> timeout) {
  if (timeout)
    ui::current().message(text, title, ui::Icon::Warning, ui::Buttons::Ok, *timeout);
  else
    ui::current().message(text, title, ui::Icon::Warning, ui::Buttons::Ok);
}

Value num(const Decimal& d) { return Value::number(d); }
Value num(int64_t n) { return Value::number(Decimal::fromInt(n)); }
Value txt(std::string s) { return Value::text(std::move(s)); }

// Unlocks the document row whatever way the registration ends.
class RowUnlock {
 public:
  RowUnlock(Table* t, uint32_t recno) : t_(t), recno_(recno) {}
  // The record number is kept from the start, so the right row is unlocked even if the table has
  // moved since.
  ~RowUnlock() {
    if (t_) t_->unlockRecord(recno_);
  }

 private:
  Table* t_;
  uint32_t recno_;
};

}  // namespace

bool REJ_WPL(const PaymentEntry& e) {
  // Runs before anything is read, so that the checks and amounts below are based on the tables as
  // this call leaves them.
  plan::completePending(false);
  const bool sale = e.kind == "FAK";
  const std::optional<Tables> names = tablesOf(e.system, e.kind);
  if (!names) return false;
  // 1. The sibling's payment table.
  if (*names->payments && !workAreas().byAlias(names->payments)) {
    tell(pl("Uruchom program ponownie i powtórz rejestrację..."), pl("Jakiś drobny kłopot..."),
         std::chrono::milliseconds(4000));
    return false;
  }
  Table* doc = workAreas().byAlias(names->document);
  // The range test comes before the cast to 32 bits below, so a record number that is too large is
  // refused and not cut down to some other row.
  if (!doc || e.record <= 0 || e.record > static_cast<int64_t>(doc->recCount())) {
    tell(pl("Nie ma już tego dokumentu - odśwież listę..."), pl("Nic z tego..."), std::chrono::milliseconds(4000));
    return false;
  }
  const uint32_t recno = static_cast<uint32_t>(e.record);
  // lockRowOrTell takes no arguments, so the document's table has to be the selected one and stand
  // on the right row before the lock is asked for.
  if (!workAreas().selectAlias(names->document) || !doc->goTo(recno).isOk()) return false;

  // 2. The user's warehouse, for a WHX sales invoice.
  const std::string warehouses = textpl::trim(globals::text("has_magazyn"));
  // An empty has_magazyn sets no limit. Otherwise only the first number of the list counts:
  // "02,05" admits documents of warehouse 2 alone.
  if (e.system == code::kWhx && sale && !warehouses.empty()) {
    const int64_t mine = leadingNumber(warehouses);
    if (mine == 0) {
      tell(pl("Błędnie zdefiniowane uprawnienia do magazynu - popraw"), pl("Magazyn ma mieć dwie cyfry"), std::nullopt);
      return false;
    }
    if (mine != Doc(*doc).code("MAGAZYN")) {
      tell(pl("Nie możesz rejestrować dokumentów z innych magazynów..."), pl("Twój magazyn ma numer: ") + twoChars(mine),
           std::nullopt);
      return false;
    }
  }

  // The document under its lock, read again, and no registration of it
  // left unfinished.
  if (!siblings::lockRowOrTell()) return false;
  // Declared right after the lock is won, so every return below releases it. Being older than the
  // registration object, it is destroyed after it, and the lock lasts through the whole run.
  RowUnlock unlock(doc, recno);
  // Going to the row again picks up what others wrote before the lock. The new DOPLATA is worked
  // out from this reading; with an older one, a payment made in between would be overwritten.
  if (!doc->goTo(recno).isOk() || doc->deleted()) {
    tell(pl("Nie ma już tego dokumentu - odśwież listę..."), pl("Nic z tego..."), std::chrono::milliseconds(4000));
    return false;
  }
  if (plan::refusedAsPending(names->document, recno)) return false;
  const Doc d(*doc);

  // Derived values.
  const std::string form = paymentFormCode(e.option, e.system, e.kind);
  const std::string cardKind = e.option == kCard ? "1" : "";
  const std::string_view side = sale ? side::kIn : side::kOut;
  const std::string opis = pl("Za f-rę: ") + e.document;
  const Decimal cash = globals::number("fak_gotowka"), card = globals::number("fak_karta"),
                transfer = globals::number("fak_przelew");
  const Decimal sum = cash + card + transfer;
  // A desk rate of zero is taken as 1, so the amount is then booked unconverted.
  const Decimal rate = e.deskRate.isZero() ? Decimal::fromInt(1) : e.deskRate;
  // 100.00 in the desk currency at a rate of 4.3215 makes 432.15 złoty.
  const Decimal zloty = (sum * rate).round(2);
  const Identity id = identityOf(e.system, sale, d);
  // The payment date is first raised to the document's date and then cut to the operating date,
  // and the later step wins. A term of 20 May on a document of 3 May becomes 10 May when the desk
  // works on 10 May; a document dated after the operating date also gets the operating date.
  Date paid = e.paymentDate.isEmpty() ? globals::date("fak_termin") : e.paymentDate;
  if (paid < id.zDnia) paid = id.zDnia;
  if (e.operatingDate < paid) paid = e.operatingDate;
  // Any form other than "P" and "K" counts as paid at the desk, card payments included.
  const std::string kierunek =
      form == "P" ? std::string(code::kTransfer) : form == "K" ? std::string(code::kCompensation) : std::string(code::kAtDesk);
  // The clock is read once, so the payment row and all journal rows of this registration carry the
  // same time.
  const DateTime now = Clock::now();
  const std::string nowTime = now.timeText();

  plan::Registration reg(e.system, opis);
  const int docTable = reg.table(names->document);
  reg.subject(docTable, recno);

  // 3. The document.
  const Value oldPaid = d.value("DOPLATA"), oldDate = d.value("DNIA");
  // Each change carries the value read under the lock beside the new one. With DOPLATA at 50.00, a
  // payment of 432.15 złoty makes it 482.15, and a negative payment lowers it.
  reg.replace(docTable, recno,
              {{"DOPLATA", oldPaid, num((d.number("DOPLATA") + zloty).round(2))}, {"DNIA", oldDate, Value::date(paid)}});

  // 4. The payment row.
  int64_t journalParty = e.counterparty;
  std::string journalName = e.counterpartyText;
  // Tests the first character, so the empty name of a VHX purchase skips the payment row and
  // leaves only the document and journal changes.
  if (*names->payments) {
    Table* wpl = workAreas().byAlias(names->payments);
    const int t = reg.table(names->payments);
    plan::FieldValues row;
    // Every value is fitted to the field type of the payment table, since it mostly comes from the
    // document table, where that type may differ.
    auto put = [&](const char* field, const Value& v) { row.emplace_back(field, as(*wpl, field, v)); };
    if (e.system == code::kWhx) {
      put("MAGAZYN", d.value("MAGAZYN"));
      put("NUM_EWID", d.value("NUM_EWID"));
      put("FAKTURA", d.value("FAKTURA"));
      put("ROK", d.value("ROK"));
      put("KWOTA", num(zloty));
      put("KWOTA_DEW", num(sum));
      put("WALUTA", txt(e.deskCurrency));
      put("KURS", num(rate));
      put("KIERUNEK", txt(kierunek));
      put("KONTRAHENT", sale ? d.value("NABYWCA") : d.value("DOSTAWCA"));
      put("TYP_KONTR", txt(std::string(sale ? code::kCustomer : code::kSupplier)));
      put("DATA", Value::date(paid));
      put("DATA_DOK", d.value("DATA"));
      put("GODZ_DOK", d.value("GODZINA"));
      put("TIME_DOK", d.value("TIME_REJ"));
    } else if (e.system == code::kWkx) {
      // A document without a payer of its own is paid by its buyer.
      const int64_t payer = d.code("PLATNIK") != 0 ? d.code("PLATNIK") : d.code("NABYWCA");
      for (const char* f : {"MAGAZYN", "FIRMA", "NUM_EWID", "SERWIS", "POZYCJA", "FAKTURA", "ROK"}) put(f, d.value(f));
      put("DATA_KP", Value::date(paid));
      put("DATA", Value::date(paid));
      put("KWOTA", num(zloty));
      put("KWOTA_ZL", num(zloty));
      put("KIERUNEK", txt(kierunek));
      // Transfer and compensation pass through no desk, so they are booked under desk 0, as in the
      // journal rows below.
      put("KASA", num(form == "P" || form == "K" ? 0 : e.desk));
      put("PLATNIK", num(payer));
      put("ODBIORCA", d.value("ODBIORCA"));
      put("DATA_DOK", d.value("DATA"));
      put("GODZ_DOK", d.value("GODZINA"));
      put("TIME_DOK", d.value("TIME_REJ"));
      journalParty = payer;
      // The row names the payer whose code it carries.
      if (payer != e.counterparty && workAreas().byAlias("ODB")) {
        const std::string name = siblings::fun_klio(code::kCustomer, payer);
        if (!name.empty()) journalName = name;
      }
    } else if (e.system == code::kVhx) {
      for (const char* f : {"NUM_EWID", "POZYCJA", "FAKTURA", "ROK"}) put(f, d.value(f));
      put("DATA_KP", Value::date(paid));
      put("DATA", Value::date(paid));
      // The amount fields swap roles here: KWOTA_ZL holds złoty and KWOTA the desk currency, while
      // WHX and IVX rows keep złoty in KWOTA and the currency in KWOTA_DEW. For 100.00 at 4.3215
      // this row gets KWOTA_ZL 432.15 and KWOTA 100.00.
      put("KWOTA_ZL", num(zloty));
      put("KWOTA", num(sum));
      put("WALUTA", txt(e.deskCurrency));
      put("KIERUNEK", txt(kierunek));
      put("ODBIORCA", d.value("WLASCICIEL"));
      put("DATA_DOK", d.value("DATA_REJ"));
      put("GODZ_DOK", d.value("GODZ_REJ"));
      put("TIME_DOK", d.value("TIME_REJ"));
    } else {
      put("MAGAZYN", num(0));
      put("NUM_EWID", d.value("NUM_EWID"));
      put("KWOTA", num(zloty));
      put("KWOTA_DEW", num(sum));
      put("WALUTA", txt(e.deskCurrency));
      put("KIERUNEK", txt(kierunek));
      if (sale) {
        put("KONTRAHENT", d.value("PLATNIK"));
        put("TYP_KONTR", txt(std::string(code::kCustomer)));
        put("FAKTURA", d.value("FAKTURA"));
        put("ROK", d.value("ROK"));
        put("GODZ_DOK", d.value("GODZINA"));
      } else {
        put("KONTRAHENT", d.value("KONTRAHENT"));
        put("TYP_KONTR", txt(std::string(code::kSupplier)));
        put("DOKUMENT_K", d.value("DOKUMENT"));
        put("GODZ_DOK", d.value("GODZ_REJ"));
      }
      put("DATA", Value::date(paid));
      put("DATA_DOK", d.value("DATA"));
      put("TIME_DOK", d.value("TIME_REJ"));
      put("TIME_REJ", Value::dateTime(now));
      put("USER", txt(globals::text("has_user")));
    }
    // These three fields are common to the payment rows of all four systems.
    put("DATA_REJ", Value::date(now.date()));
    put("GODZINA", txt(nowTime));
    put("OPIS", txt(opis));
    reg.append(t, std::move(row));
  }
  // Gives the journal the same code that the payment row carries in ODBIORCA.
  if (e.system == code::kVhx && sale) journalParty = d.code("WLASCICIEL");

  // 5. The journal rows, cash, card, then transfer or compensation.
  const int opk = reg.table("OPK");
  struct Part {
    Decimal amount;
    int which;  // 1 cash, 2 card, 3 transfer or compensation
  };
  std::vector<int> vouchers;
  for (const Part& p : {Part{cash, 1}, Part{card, 2}, Part{transfer, 3}}) {
    if (p.amount.isZero()) continue;
    // The journal stores positive amounts and shows the direction by the side, so a negative part
    // changes sides. A refund of -50 on a sale becomes 50.00 on the outgoing side, and -50 on a
    // purchase becomes 50.00 on the incoming side.
    const bool in = p.amount.sign() < 0 ? side != side::kIn : side == side::kIn;
    const Decimal kwota = p.amount.abs().round(2);
    // Cash and card rows belong to the desk and its operating date; a transfer or compensation row
    // gets desk 0 and the payment date worked out above.
    const bool deskRow = p.which != 3;
    plan::FieldValues row = {
        {std::string(oper::kKasa), num(deskRow ? e.desk : 0)},
        {std::string(oper::kData), Value::date(deskRow ? e.operatingDate : paid)},
        {std::string(oper::kTimeRej), Value::dateTime(now)},
        {std::string(oper::kNumer), num(0)},
        {std::string(oper::kUser), txt(globals::text("has_user"))},
        {std::string(oper::kMagazyn), num(id.magazyn)},
        {std::string(oper::kNumEwid), num(d.number("NUM_EWID"))},
        {std::string(oper::kStrona), txt(std::string(in ? side::kIn : side::kOut))},
        {std::string(oper::kKontrahent), num(journalParty)},
        {std::string(oper::kTypKtr), txt(sale ? "O" : "D")},
        {std::string(oper::kNazwaKtr), txt(journalName)},
        {std::string(oper::kOpis), txt(opis)},
        {std::string(oper::kOpisDod), txt(globals::text("tkb_cent_dop"))},
        {std::string(oper::kOddzial), num(e.branch)},
        {std::string(oper::kSymbol), txt(id.symbol)},
        {std::string(oper::kSymbolK), txt(id.symbol)},
        {std::string(oper::kDokument), txt(id.dokument)},
        {std::string(oper::kDokumentK), txt(id.dokument)},
        {std::string(oper::kZDnia), Value::date(id.zDnia)},
        {std::string(oper::kZDniaK), Value::date(id.zDnia)},
        {std::string(oper::kTimeDok), d.value("TIME_REJ")},
        {std::string(oper::kSystem), txt(e.system)},
        {std::string(oper::kRekord), num(e.record)},
        {std::string(oper::kKwota), num(kwota)},
        {std::string(oper::kWaluta), txt(e.deskCurrency)},
        {std::string(oper::kKwotaPln), num((kwota * rate).round(2))},
    };
    // The flags tell the journal rows apart: card with its kind, bank with the statement data from
    // the globals, or compensation with its text. A cash row gets none of them.
    if (p.which == 2) {
      row.push_back({std::string(oper::kKarta), txt(std::string(kFlagSet))});
      row.push_back({std::string(oper::kKartaTyp), txt(cardKind)});
    } else if (p.which == 3 && form == "P") {
      row.push_back({std::string(oper::kBank), txt(std::string(kFlagSet))});
      row.push_back({std::string(oper::kBankNe), num(globals::number("glob_b_ne"))});
      row.push_back({std::string(oper::kBankDt), Value::date(globals::date("glob_b_dt"))});
      row.push_back({std::string(oper::kBankNr), num(globals::number("glob_b_nr"))});
    } else if (p.which == 3) {
      row.push_back({std::string(oper::kKompens), txt(std::string(kFlagSet))});
      row.push_back({std::string(oper::kKompOp), txt(e.statementText)});
    }
    const int step = reg.append(opk, std::move(row));
    // The row was planned with number 0. Only cash of form "G" at a desk within the valid range is
    // given a number, from the desk's "KP" series for money in or "KW" for money out; other rows
    // keep 0.
    if (p.which == 1 && form == "G" && e.desk >= kFirstDesk && e.desk <= kLastDesk)
      reg.number(e.desk, in ? "KP" : "KW", {{step, std::string(oper::kNumer)}});
    if (deskRow) vouchers.push_back(step);
  }
  // Printing is planned in a loop of its own, after all journal rows, and covers cash and card
  // rows but not transfers or compensations.
  for (int step : vouchers) reg.print(plan::PrintKind::Voucher, step);

  const plan::Registration::Outcome outcome = reg.run();
  // Leaves OPK selected whatever the outcome, whereas the earlier returns do not select it.
  workAreas().selectAlias("OPK");
  // Only a refused registration answers false; any other outcome counts as registered for the
  // caller.
  return outcome != plan::Registration::Outcome::Refused;
}

}  // namespace till::cashdesk
