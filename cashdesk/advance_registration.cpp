#include "cashdesk/advance_registration.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "cashdesk/journal.h"
#include "cashdesk/registration_plan.h"
#include "cashops/fiscal/hd_protocol.h"
#include "cashops/fiscal/old_protocol.h"
#include "cashops/fiscal/receipt_lines.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/counters.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

using namespace till::tables;
namespace fld = till::siblings::fields;

namespace {

const char* const kRateKeys[] = {"24", "23", "22", "8", "7", "0"};
// The rates whose VAT has columns of its own (0 % has none).
const char* const kVatKeys[] = {"24", "23", "22", "7", "8"};

bool isZloty(std::string_view currency) {
  const std::string c = textpl::trim(currency);
  return c.empty() || c == "PLN" || c == "ZLP";
}

std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

void tell(const std::string& text, const std::string& title) {
  ui::current().message(text, title, ui::Icon::Warning, ui::Buttons::Ok);
}

// The values of one row, checked against its table before anything is
// written: texts cut to their fields, numbers refused when their field
// cannot hold them, fields the table lacks skipped (the sibling tables'
// layouts beyond what the program names are their programs' own).
class RowValues {
 public:
  explicit RowValues(const Table& t) : t_(t) {}
  void text(std::string_view field, std::string_view v) {
    const int i = t_.fieldIndex(field);
    if (i < 0) return;
    std::string s(v);
    const FieldDesc& f = t_.field(i);
    if (f.type == 'C' && s.size() > static_cast<size_t>(f.width)) s.resize(static_cast<size_t>(f.width));
    set(i, Value::text(std::move(s)));
  }
  void number(std::string_view field, const Decimal& v) {
    const int i = t_.fieldIndex(field);
    if (i < 0) return;
    const FieldDesc& f = t_.field(i);
    if ((f.type == 'N' || f.type == 'F') && !v.toField(f.width, f.decimals)) {
      if (bad_.empty()) bad_ = std::string(field);
      return;
    }
    set(i, Value::number(v));
  }
  void integer(std::string_view field, int64_t v) { number(field, Decimal::fromInt(v)); }
  void date(std::string_view field, const Date& d) {
    if (const int i = t_.fieldIndex(field); i >= 0) set(i, Value::date(d));
  }
  void dateTime(std::string_view field, const DateTime& d) {
    if (const int i = t_.fieldIndex(field); i >= 0) set(i, Value::dateTime(d));
  }
  // The first field whose value did not fit ("" when all did).
  const std::string& misfit() const { return bad_; }
  const std::vector<std::pair<int, Value>>& all() const { return values_; }
  // The values by field name, as a registration plan takes them.
  plan::FieldValues named() const {
    plan::FieldValues out;
    for (const auto& [i, v] : values_) out.emplace_back(t_.field(i).name, v);
    return out;
  }

 private:
  void set(int i, Value v) {
    for (auto& [idx, val] : values_)
      if (idx == i) {
        val = std::move(v);
        return;
      }
    values_.emplace_back(i, std::move(v));
  }
  const Table& t_;
  std::vector<std::pair<int, Value>> values_;
  std::string bad_;
};

// A register card found by its code on tag 1, the table's order and row
// put back afterwards. nullopt when the alias is not open or the code is
// not there.
template <typename Read>
auto registerCard(std::string_view alias, int64_t code, Read read) -> std::optional<std::invoke_result_t<Read, const Table&>> {
  Table* t = workAreas().byAlias(alias);
  if (!t || code == 0) return std::nullopt;
  const int order = t->order();
  const bool desc = t->descendingOrder();
  const uint32_t at = t->recno();
  std::optional<std::invoke_result_t<Read, const Table&>> out;
  if (t->setOrder(1).isOk() && t->seekKey(siblings::keys::register1(code)).isOk() && t->found()) out = read(*t);
  static_cast<void>(t->setOrder(order, desc));
  if (at >= 1 && at <= t->recCount()) static_cast<void>(t->goTo(at));
  return out;
}

// The status the list showed a record in: a payment lists WHX "BLK" and
// VHX "NEW" dispositions, a refund WHX "NEW" and VHX "OLD" or "CSJ" ones.
bool listedStatus(std::string_view system, bool refund, std::string_view status) {
  const std::string s = textpl::trim(status);
  if (system == "WHX") return s == (refund ? "NEW" : "BLK");
  if (!refund) return s == "NEW";
  return s == "OLD" || s == "CSJ";
}

}  // namespace

std::optional<std::string> advanceRateKey(const Decimal& rate) {
  if (rate.round(0) != rate) return std::nullopt;
  const std::string key = std::to_string(rate.toInt64());
  for (const char* k : kRateKeys)
    if (key == k) return key;
  return std::nullopt;
}

NetAndVat splitGross(const Decimal& value, int rate) {
  if (rate == 0) return {value, Decimal()};
  const Decimal net = (value * Decimal::fromInt(100)).divide(Decimal::fromInt(100 + rate), 10).value_or(Decimal()).round(2);
  return {net, (value - net).round(2)};
}

std::string advanceSeries(std::string_view system, bool refund, int64_t stdZal) {
  std::string s = refund ? "FVK" : "FV";
  if (system == "VHX" && stdZal != 1) s += "2";
  return s;
}

int advanceNumberingRow(std::string_view stdWspNum, int desk) {
  return textpl::trim(stdWspNum) == "N" ? desk : 0;
}

std::string advanceNumberText(int64_t faktura, int64_t rok, std::string_view series) {
  return framework::strzero(Decimal::fromInt(faktura), 6) + "/" + framework::strzero(Decimal::fromInt(rok), 2) + "/" +
         textpl::trim(series);
}

std::string advanceInvoiceName(int64_t faktura, int64_t rok, std::string_view series, std::string_view extra) {
  return std::to_string(faktura) + "/" + framework::strzero(Decimal::fromInt(rok), 2) + "/" + textpl::trim(series) +
         textpl::fk_dop(textpl::trim(extra));
}

AdvanceAmounts advanceAmounts(const AdvanceRegistration& a, const Decimal& cash, const Decimal& card,
                              const Decimal& third) {
  AdvanceAmounts m;
  m.sum = cash + card + third;
  m.invoiceCurrency = textpl::trim(a.wlf);
  m.invoiceRate = a.krf;
  if (m.invoiceCurrency == "ZLP") {
    m.invoiceCurrency = "PLN";
    m.invoiceRate = Decimal::fromInt(1);
  }
  const std::string desk = textpl::trim(a.wal_akt);
  const Decimal inZloty = (m.sum * a.krs_akt).round(2);
  m.zloty = (m.invoiceCurrency == "PLN" && desk == "PLN" ? m.sum : inZloty).abs();
  if (m.invoiceCurrency == desk)
    m.currency = m.sum.round(2);
  else
    m.currency = (m.sum * a.krs_akt).divide(m.invoiceRate, 10).value_or(Decimal()).round(2);
  m.paidZloty = inZloty;
  return m;
}

AdvanceSplit splitAdvance(std::string_view system, std::string_view recordCurrency, const Decimal& zloty,
                          const Decimal& currency, const Decimal& paidZloty, const Decimal& paidCurrency) {
  AdvanceSplit s;
  // The amount that the share is taken of: złoty, or the currency amount of
  // a foreign WHX advance.
  const bool byCurrency = system == "WHX" && !isZloty(recordCurrency);
  const Decimal whole = byCurrency ? currency : zloty;
  const Decimal paid = byCurrency ? paidCurrency : paidZloty;
  if (whole.isZero()) {
    s.zloty = paidZloty;
    s.currency = paidCurrency;
    return s;
  }
  if (whole == paid) {
    if (system == "WHX") {
      s.zloty = paidZloty;
      s.currency = paidCurrency;
    } else {
      s.zloty = zloty;
      s.currency = currency;
      s.keepAmounts = true;
    }
    return s;
  }
  const Decimal share = paid.divide(whole, 12).value_or(Decimal());
  s.copy = true;
  if (byCurrency) {
    s.zloty = paidZloty;
    s.currency = paidCurrency;
    s.copyCurrency = currency - paidCurrency;
    s.copyZloty = (zloty - zloty * share).round(2);
  } else {
    s.zloty = paidZloty;
    s.currency = (currency * share).round(2);
    s.copyZloty = zloty - paidZloty;
    s.copyCurrency = currency - s.currency;
  }
  return s;
}

std::string fiscalPaymentCode(std::string_view form) {
  if (form == "G") return "0";
  if (form == "T") return "2";
  if (form == "P") return "5";
  return "6";
}

bool advanceReceiptWanted(std::string_view fiskOpc, std::string_view fiskAll,
                          const std::optional<std::string>& customerNip) {
  const std::string opc = textpl::trim(fiskOpc), all = textpl::trim(fiskAll);
  if (opc != "T" && opc != "HD") return false;
  if (all == "0") return false;
  if (all == "N" && customerNip && !textpl::trim(*customerNip).empty()) return false;
  return true;
}

std::string advanceNoteText(bool refund, const Decimal& zloty, const std::optional<NoteInvoice>& invoice) {
  std::string t = pl(refund ? "Zwrot (storno) zaliczki w kwocie: " : "Wpłata zaliczki w kwocie: ") +
                  zloty.toFixed(2) + pl(" zł");
  if (invoice)
    t += "\r" + invoice->name + "   " + invoice->date.toText() + "\r" + textpl::trim(invoice->line1) + "\r" +
         textpl::trim(invoice->line2);
  return t;
}

namespace {

// Everything one registration writes, worked out before the first write.
class Registration {
 public:
  explicit Registration(const AdvanceRegistration& a) : a_(a) {}
  bool run();

 private:
  bool prepare();
  bool lockRecord();
  bool reserveInvoice();
  void planInvoice(plan::Registration& p);
  void planStamp(plan::Registration& p);
  std::string receipt(plan::Registration& p);
  void planRecord(plan::Registration& p);
  void planNote(plan::Registration& p);
  void planJournal(plan::Registration& p);
  const char* recordAlias() const { return vhx_ ? "WPL_VHX" : "WPL_WHX"; }
  const char* zlotyField() const { return vhx_ ? "KWOTA_ZL" : "KWOTA"; }
  const char* currencyField() const { return vhx_ ? "KWOTA" : "KWOTA_DEW"; }
  bool refuse(const std::string& text) {
    tell(text, pl("Nic z tego..."));
    return false;
  }
  void releaseInvoiceTable() {
    if (faktLocked_) fakt_->unlock();
    faktLocked_ = false;
  }

  const AdvanceRegistration& a_;
  bool refund_ = false, vhx_ = false, invoice_ = false;
  std::string strona_;
  AdvanceAmounts m_;
  Decimal cash_, card_, third_;
  Decimal rate_;
  int rateInt_ = 0;
  Table* record_ = nullptr;  // WPL_WHX or WPL_VHX
  Table* fakt_ = nullptr;
  Table* opk_ = nullptr;
  uint32_t recno_ = 0;
  // The record as it stood before this registration.
  std::string oldStatus_, opis_;
  int64_t customer_ = 0, pozycja_ = 0, employee_ = 0;
  std::vector<Value> before_;
  // The VHX customer's central card (ODBS kart_cent), its names and NIP.
  int64_t kartCent_ = 0;
  std::optional<std::string> nip_;
  std::string surnameFirst_;
  // The invoice issued: its number drawn and its register number taken
  // under FAKTURY's lock, held until its row is appended.
  bool faktLocked_ = false;
  int64_t faktura_ = 0, rok_ = 0, numEwid_ = 0;
  std::string fakOpis_, numberText_;
  int invoiceStep_ = -1;
  NetAndVat gross_, currencyNet_;
  bool odbStamped_ = false;
  AdvanceSplit split_;
};

bool Registration::run() {
  const Date today = Clock::today();
  if (a_.dtf != today &&
      !ui::current().question(pl("Świadom bezsensowności i nielegalności takiego kroku chcę wystawić fakturę "
                                 "zaliczkową ze złą datą..."),
                              pl("Czy masz świadomość tego co robisz?")))
    return false;
  siblings::KeepSelectedArea keep;
  if (!prepare()) return false;
  // A registration another workstation left unfinished is finished first.
  static_cast<void>(plan::completePending(false));
  if (!lockRecord()) return false;
  struct Release {
    Registration& r;
    ~Release() {
      r.releaseInvoiceTable();
      r.record_->unlockRecord(r.recno_);
    }
  } release{*this};
  if (invoice_ && !reserveInvoice()) return false;

  const std::string title = pl(refund_ ? "Zwrot zaliczki " : "Wpłata zaliczki ") + a_.sys + pl(", zapis ") +
                            std::to_string(recno_) + (invoice_ ? pl(", faktura ") + numberText_ : std::string());
  plan::Registration p(a_.sys, title);
  p.subject(p.table(recordAlias()), recno_);
  if (invoice_) {
    planInvoice(p);
    planStamp(p);
    if (advanceReceiptWanted(globals::text("fisk_opc"), globals::text("fisk_all"), nip_)) {
      const Decimal wartosc = refund_ ? -m_.zloty : m_.zloty;
      fiscal::storeLines({{pl("Faktura zaliczkowa: ") + a_.sys + " " + numberText_, Decimal::fromInt(1), wartosc,
                           rateInt_}});
      // Only a positive invoice is sent; a correction never.
      if (wartosc.sign() > 0) p.outside(pl("Paragon fiskalny do faktury zaliczkowej ") + numberText_);
    }
  }
  planRecord(p);
  if (vhx_) planNote(p);
  planJournal(p);
  if (invoice_) p.print(plan::PrintKind::AdvanceInvoice, invoiceStep_);
  const plan::Registration::Outcome outcome = p.run([&](const plan::Step&) { return receipt(p); });
  return outcome != plan::Registration::Outcome::Refused;
}

bool Registration::prepare() {
  refund_ = a_.rodz == "ZA-";
  vhx_ = a_.sys == "VHX";
  if (a_.sys != "WHX" && !vhx_) return false;
  invoice_ = a_.is_fak == 1;
  strona_ = std::string(refund_ ? side::kOut : side::kIn);
  cash_ = globals::number("fak_gotowka");
  card_ = globals::number("fak_karta");
  third_ = globals::number("fak_przelew");
  m_ = advanceAmounts(a_, cash_, card_, third_);
  if (m_.invoiceCurrency != textpl::trim(a_.wal_akt) && m_.invoiceRate.isZero())
    return refuse(pl("Brak kursu waluty ") + m_.invoiceCurrency + pl(" - zaliczka nie została zarejestrowana..."));

  const char* alias = vhx_ ? "WPL_VHX" : "WPL_WHX";
  record_ = workAreas().byAlias(alias);
  fakt_ = workAreas().byAlias("FAKT");
  opk_ = workAreas().byAlias("OPK");
  std::vector<std::pair<const char*, Table*>> needed{{alias, record_}, {"OPK", opk_}};
  if (invoice_) needed.emplace_back("FAKTURY", fakt_);
  if (vhx_) needed.emplace_back("CRM", workAreas().byAlias("CRM"));
  for (const auto& [name, t] : needed)
    if (!t || !t->writable())
      return refuse(pl("Tabela ") + name + pl(" nie jest otwarta do zapisu - zaliczka nie została zarejestrowana..."));
  if (a_.rek < 1 || a_.rek > 999999 || a_.rek > record_->recCount())
    return refuse(pl("Nie ma już tej zaliczki - lista zostanie odświeżona..."));
  return true;
}

bool Registration::lockRecord() {
  recno_ = static_cast<uint32_t>(a_.rek);
  if (!workAreas().select(workAreas().areaOf(recordAlias()))) return false;
  if (!record_->goTo(recno_).isOk() || !siblings::lockRowOrTell()) return false;
  if (plan::refusedAsPending(recordAlias(), recno_)) {
    record_->unlockRecord(recno_);
    return false;
  }
  // Read again under the lock: another workstation may have paid or
  // refunded it since the list was made.
  if (!record_->goTo(recno_).isOk() || record_->deleted() ||
      !listedStatus(a_.sys, refund_, fld::text(*record_, "STATUS"))) {
    record_->unlockRecord(recno_);
    return refuse(pl("Ta zaliczka została w międzyczasie zmieniona na innym stanowisku - lista zostanie "
                     "odświeżona..."));
  }
  before_ = record_->scatter(true);
  oldStatus_ = fld::trimmedRight(*record_, "STATUS");
  opis_ = fld::trimmedRight(*record_, "OPIS");
  customer_ = fld::integer(*record_, vhx_ ? "ODBIORCA" : "KONTRAHENT");
  pozycja_ = fld::integer(*record_, "POZYCJA");
  employee_ = fld::integer(*record_, "PRAC_UPD");
  if (employee_ == 0) employee_ = fld::integer(*record_, "PRAC_REJ");

  const AdvanceSplit split =
      splitAdvance(a_.sys, fld::text(*record_, "WALUTA"), fld::number(*record_, zlotyField()),
                   fld::number(*record_, currencyField()), m_.paidZloty, m_.currency);
  split_ = split;
  RowValues fits(*record_);
  fits.number(zlotyField(), split.zloty);
  fits.number(currencyField(), split.currency);
  fits.number(zlotyField(), split.copyZloty);
  fits.number(currencyField(), split.copyCurrency);
  RowValues journal(*opk_);
  for (const Decimal& c : {cash_, card_, third_}) {
    journal.number(oper::kKwota, c.abs().round(2));
    journal.number(oper::kKwotaPln, (c.abs().round(2) * a_.krs_akt).round(2));
  }
  if (!fits.misfit().empty() || !journal.misfit().empty()) {
    record_->unlockRecord(recno_);
    return refuse(pl("Kwota nie mieści się w polu ") + fits.misfit() + journal.misfit() +
                  pl(" - nic nie zostało zapisane..."));
  }

  rate_ = a_.vt0;
  if (refund_ && !fld::number(*record_, "F_ZAL_PROC").isZero()) rate_ = fld::number(*record_, "F_ZAL_PROC");
  if (invoice_) {
    const std::optional<std::string> key = advanceRateKey(rate_);
    if (!key) {
      record_->unlockRecord(recno_);
      return refuse(pl("Stawka VAT ") + rate_.toString() +
                    pl("% nie ma swoich kolumn w fakturze zaliczkowej - zmień stawkę, nic nie zostało zapisane..."));
    }
    rateInt_ = std::stoi(*key);
  }

  struct Card {
    int64_t kartCent;
    std::string nip, name;
  };
  if (vhx_) {
    const auto card = registerCard("ODBS", customer_, [](const Table& t) {
      return Card{fld::integer(t, "KART_CENT"), fld::text(t, "NIP"),
                  textpl::trim(textpl::trim(fld::text(t, "NAZWISKO")) + " " + textpl::trim(fld::text(t, "IMIE")))};
    });
    if (card) {
      kartCent_ = card->kartCent;
      nip_ = card->nip;
      surnameFirst_ = card->name;
    }
  } else {
    kartCent_ = customer_;
    nip_ = registerCard("ODB", customer_, [](const Table& t) { return fld::text(t, "NIP"); });
  }
  return true;
}

bool Registration::reserveInvoice() {
  if (!workAreas().select(workAreas().areaOf("FAKT"))) return false;
  // The register number is taken under the table's lock, kept until the
  // row is there, so two workstations never take one number. The invoice
  // number is drawn before the recovery record: a stop in between costs
  // the number, never gives it twice.
  if (!siblings::lockTableOrTell()) return false;
  faktLocked_ = true;

  const std::string series = advanceSeries(a_.sys, refund_, globals::integer("std_zal"));
  const siblings::DocumentNumber n =
      siblings::get_fnum(advanceNumberingRow(globals::text("std_wsp_num"), a_.ks), series, &fakOpis_);
  if (n.outcome != siblings::Numbering::Issued) return false;
  if (n.number > 99999)
    return refuse(pl("Numer faktury zaliczkowej ") + std::to_string(n.number) +
                  pl(" nie mieści się w pięciu cyfrach - popraw licznik serii ") + series + pl("..."));
  faktura_ = n.number;
  rok_ = a_.dtf.year() - 2000;
  numberText_ = advanceNumberText(faktura_, rok_, fakOpis_);

  workAreas().select(workAreas().areaOf("FAKT"));
  int64_t highest = 0;
  const int order = fakt_->order();
  const bool desc = fakt_->descendingOrder();
  if (fakt_->setOrder(4).isOk() && fakt_->goBottom().isOk() && !fakt_->eof())
    highest = fld::integer(*fakt_, "NUM_EWID");
  static_cast<void>(fakt_->setOrder(order, desc));
  numEwid_ = std::max<int64_t>(fakt_->recCount(), highest) + 1;
  return true;
}

void Registration::planInvoice(plan::Registration& p) {
  const Decimal wartosc = refund_ ? -m_.zloty : m_.zloty;
  const Decimal wartT = refund_ ? -m_.currency : m_.currency;
  gross_ = splitGross(wartosc, rateInt_);
  currencyNet_ = splitGross(wartT, rateInt_);
  const std::string key = std::to_string(rateInt_);
  const DateTime now = Clock::now();

  RowValues v(*fakt_);
  v.integer("NUM_EWID", numEwid_);
  v.date("DATA", a_.dtf);
  v.number("WARTOSC", wartosc);
  v.text("PLATNOSC", a_.fp);
  v.text("KARTOTEKA", vhx_ ? "L" : "C");
  v.text("ADRES", globals::text("tkb_dod_adr"));
  v.text("USER_DOP", globals::text("has_dop"));
  v.integer("ODDZIAL", a_.odz);
  v.integer("KASA", a_.ks);
  v.integer("ODBIORCA", customer_);
  v.integer("PLATNIK", a_.plt);
  v.integer("KART_CENT", kartCent_);
  v.number("NETTO_" + key, gross_.net);
  v.number("D_NET_" + key, currencyNet_.net);
  for (const char* k : kVatKeys)
    if (key == k) {
      v.number(std::string("VAT_") + k, gross_.vat);
      v.number(std::string("D_VAT_") + k, currencyNet_.vat);
    }
  v.date("TERMIN", globals::date("fak_termin"));
  v.number("ZAPLACONO", wartosc);
  v.date("DNIA", a_.dtw);
  v.date("DATA_REJ", now.date());
  v.text("GODZINA", now.timeText());
  v.text("SPRZEDAWCA", globals::text("has_user"));
  v.text("RODZAJ", "V");
  v.integer("FAKTURA", faktura_);
  v.text("OPIS", fakOpis_);
  v.integer("ROK", rok_);
  v.text("OPIS_DOD", globals::text("tkb_cent_dop"));
  v.text("OPIS_1", a_.op1);
  v.text("OPIS_2", a_.op2);
  v.text("SYSTEM", a_.sys);
  v.text("SYSTEM_NR", "0");
  v.number("WART_T", wartT);
  v.text("WALUTA", m_.invoiceCurrency);
  v.text("AUTOMAT", "T");
  if (!refund_) {
    v.number("KURS", m_.invoiceRate);
    if (m_.invoiceCurrency != "PLN") {
      v.text("TAB_NUM", globals::text("glob_tab"));
      v.date("TAB_DAT", globals::date("glob_tad"));
    }
  } else {
    // The correction names the invoice the record carried before.
    const int64_t kNr = fld::integer(*record_, "F_ZAL_NR");
    v.integer("K_FAKTURA", kNr);
    v.integer("K_ROK", fld::integer(*record_, "F_ZAL_RK"));
    v.text("K_OPIS", fld::text(*record_, "F_ZAL_OP"));
    v.date("K_DATA", fld::date(*record_, "F_ZAL_DT"));
    v.text("K_OPIS_DOD", fld::text(*record_, "F_ZAL_OPD"));
    v.text("KOREKTA", "T");
    std::string reason = textpl::trim(a_.pds) + " ";
    if (kNr != 0)
      reason += advanceNumberText(kNr, fld::integer(*record_, "F_ZAL_RK"), fld::text(*record_, "F_ZAL_OP")) +
                textpl::fk_dop(textpl::trim(fld::text(*record_, "F_ZAL_OPD"))) + " " +
                fld::date(*record_, "F_ZAL_DT").toText();
    v.text("PD_KOR", reason);
  }
  // A number too wide is refused by the plan before anything is written.
  invoiceStep_ = p.append(p.table("FAKT"), v.named());
}

// The customer's card in ODB gets the invoice date and "KAS": the WHX
// customer, or the central card of the VHX customer.
void Registration::planStamp(plan::Registration& p) {
  const int64_t card = vhx_ ? kartCent_ : customer_;
  struct Stamp {
    uint32_t recno;
    Value data, system;
  };
  const auto found = registerCard("ODB", card, [](const Table& t) {
    return Stamp{t.recno(), t.value("DATA_OPR"), t.value("SYSTEM_OPR")};
  });
  if (!found) return;
  odbStamped_ = vhx_;
  Table* odb = workAreas().byAlias("ODB");
  std::vector<plan::FieldChange> changes;
  if (odb->fieldIndex("DATA_OPR") >= 0) changes.push_back({"DATA_OPR", found->data, Value::date(a_.dtf)});
  if (odb->fieldIndex("SYSTEM_OPR") >= 0)
    changes.push_back({"SYSTEM_OPR", found->system, Value::text(std::string(kOwnSystem))});
  if (!changes.empty()) p.replace(p.table("ODB"), found->recno, std::move(changes));
}

// The receipt, when its turn comes in the plan: FAKTURY is let go first
// (the invoice row is there), since the printer may keep us waiting. The
// invoice is marked fiscalised only when the driver reports it printed.
std::string Registration::receipt(plan::Registration& p) {
  releaseInvoiceTable();
  fiscal::Outcome outcome = fiscal::Outcome::NotSent;
  bool printed = false;
  if (textpl::trim(globals::text("fisk_opc")) == "T") {
    fiscal::fisk_fak(numberText_, "B", Decimal(), &outcome);
    printed = outcome == fiscal::Outcome::Printed;
  } else {
    printed = fiscal::fisk_hd(numberText_, "B", Decimal(), fiscalPaymentCode(a_.fp), "FV " + numberText_,
                              "TILL_AP " + globals::text("ver_nr"), &outcome) &&
              outcome == fiscal::Outcome::Printed;
  }
  if (printed) {
    const uint32_t row = p.record().steps[static_cast<size_t>(invoiceStep_)].recno;
    workAreas().select(workAreas().areaOf("FAKT"));
    if (fakt_->goTo(row).isOk() && fakt_->replace("STAT_FISK", Value::text("F")).isOk()) {
      static_cast<void>(fakt_->flush(true));
      fakt_->unlockRecord(row);
    }
    return "printed";
  }
  tell(pl("Paragon fiskalny do faktury zaliczkowej ") + numberText_ +
           pl(" nie został potwierdzony przez drukarkę - sprawdź drukarkę i w razie potrzeby wystaw paragon z "
              "dodatków fiskalnych..."),
       pl("Uwaga!"));
  return outcome == fiscal::Outcome::Unknown ? "unknown" : "not sent";
}

void Registration::planRecord(plan::Registration& p) {
  const DateTime now = Clock::now();
  RowValues v(*record_);
  if (invoice_) {
    v.integer("F_ZAL_NR", faktura_);
    v.integer("F_ZAL_RK", rok_);
    v.text("F_ZAL_OP", fakOpis_);
    v.text("F_ZAL_OPD", globals::text("tkb_cent_dop"));
    v.text("F_ZAL_OP_1", a_.op1);
    v.text("F_ZAL_OP_2", a_.op2);
    v.date("F_ZAL_DT", a_.dtf);
    v.integer("F_ZAL_NE", numEwid_);
    v.text("F_ZAL_SYS", "K");
    v.number("F_ZAL_VAT", gross_.vat);
    v.number("F_ZAL_PROC", rate_);
    v.number("F_ZAL_VAD", currencyNet_.vat);
    if (odbStamped_) v.integer("KART_CENT", kartCent_);
  }
  if (!refund_) {
    v.number("KURS", m_.invoiceRate);
    v.text("TAB_NUM", m_.invoiceCurrency == "PLN" ? std::string() : globals::text("glob_tab"));
    v.date("TAB_DAT", m_.invoiceCurrency == "PLN" ? Date() : globals::date("glob_tad"));
  }
  v.date("DATA_REJ", now.date());
  v.text("GODZINA", now.timeText());
  v.text("KIERUNEK", "K");
  const char* zlotyField = this->zlotyField();
  const char* currencyField = this->currencyField();
  const AdvanceSplit& split = split_;
  if (!split.keepAmounts) {
    v.number(zlotyField, split.zloty);
    v.number(currencyField, split.currency);
  }
  const std::string status = !refund_ ? (vhx_ ? "OLD" : "NEW") : (a_.fp == "C" ? "CSJ" : "ZWR");

  v.text("STATUS", status);
  const int table = p.table(recordAlias());
  std::vector<plan::FieldChange> changes;
  for (const auto& [i, after] : v.all())
    changes.push_back({record_->field(i).name, before_[static_cast<size_t>(i)], after});
  p.replace(table, recno_, std::move(changes));
  if (!split.copy) return;

  // The copy holds every field as the record now stands, with the rest of
  // the amounts and the status the record had.
  std::vector<Value> row = before_;
  for (const auto& [i, val] : v.all()) row[static_cast<size_t>(i)] = val;
  RowValues rest(*record_);
  rest.number(zlotyField, split.copyZloty);
  rest.number(currencyField, split.copyCurrency);
  rest.text("STATUS", oldStatus_);
  for (const auto& [i, val] : rest.all()) row[static_cast<size_t>(i)] = val;
  plan::FieldValues copy;
  for (int i = 0; i < record_->fieldCount(); ++i)
    if (!row[static_cast<size_t>(i)].isNull()) copy.emplace_back(record_->field(i).name, row[static_cast<size_t>(i)]);
  p.append(table, std::move(copy));
}

void Registration::planNote(plan::Registration& p) {
  Table* crm = workAreas().byAlias("CRM");
  std::optional<NoteInvoice> inv;
  if (invoice_) inv = NoteInvoice{advanceInvoiceName(faktura_, rok_, fakOpis_, globals::text("tkb_cent_dop")),
                                  a_.dtf, a_.op1, a_.op2};
  const std::string employeeName =
      registerCard("PRAC", employee_, [](const Table& t) {
        return textpl::trim(fld::text(t, "IMIE")) + " " + textpl::trim(fld::text(t, "NAZWISKO"));
      }).value_or("");
  const std::string klasa =
      registerCard("PJ", pozycja_, [](const Table& t) { return fld::trimmedRight(t, "KLASA"); }).value_or("");
  const DateTime now = Clock::now();
  RowValues v(*crm);
  v.dateTime("TIME_REJ", now);
  v.dateTime("TIME_KON", now);
  v.text("USER_REJ", globals::text("has_user"));
  v.text("USER_KON", globals::text("has_user"));
  v.integer("PRAC_REJ", globals::integer("has_prac"));
  v.integer("PRAC_KON", globals::integer("has_prac"));
  v.integer("KONTRAHENT", customer_);
  v.integer("KONTR_LOK", customer_);
  v.text("KTR_OPIS", surnameFirst_);
  v.integer("KONTR_CEN", kartCent_);
  v.text("SYSTEM", "VHX");
  v.text("PRZEZNACZ", "VHX");
  v.text("STATUS", "OLD");
  v.text("TYP_KONTR", "O");
  v.text("OSOBA", "");
  v.text("TEL_OSOBA", "");
  v.text("TRESC", advanceNoteText(refund_, m_.zloty, inv));
  v.date("TERMIN", now.date());
  v.text("TERMIN_G", now.timeText());
  v.integer("CZAS", 1);
  v.integer("PRACOWNIK", employee_);
  v.text("PRAC_OPIS", textpl::trim(employeeName));
  v.integer("KATEGORIA", 12);
  v.integer("SUB_KAT", 0);
  v.text("KAT_OPIS", pl("Wpłata zaliczki"));
  v.text("PRIORYTET", "3");
  v.text("DOTYCZY", "1");
  v.text("KLASA_1", klasa);
  v.text("JAK_OUT", third_.isZero() ? "5" : "3");
  v.integer("ZLECENIE", pozycja_);
  p.append(p.table("CRM"), v.named());
}

void Registration::planJournal(plan::Registration& p) {
  const DateTime now = Clock::now();
  const Decimal rate = a_.krs_akt;
  struct Component {
    Decimal amount;
    enum { Cash, Card, Third } kind;
  };
  for (const Component& c : {Component{cash_, Component::Cash}, Component{card_, Component::Card},
                             Component{third_, Component::Third}}) {
    if (c.amount.round(2).isZero()) continue;
    // Stored without sign: money against the registration's way goes on
    // the other side and into that side's series.
    const bool flipped = c.amount.sign() < 0;
    const std::string_view strona = flipped ? (refund_ ? side::kIn : side::kOut) : std::string_view(strona_);
    const Decimal kwota = c.amount.abs().round(2);
    RowValues v(*opk_);
    v.integer(oper::kKasa, c.kind == Component::Third ? 0 : a_.ks);
    v.date(oper::kData, a_.dzis);
    v.dateTime(oper::kTimeRej, now);
    v.text(oper::kOpisDod, globals::text("tkb_cent_dop"));
    v.integer(oper::kOddzial, a_.odz);
    v.text(oper::kSystem, a_.sys);
    v.integer(oper::kRekord, a_.rek);
    v.text(oper::kStrona, strona);
    v.integer(oper::kKontrahent, customer_);
    v.text(oper::kTypKtr, counterpartyKind::kCustomer);
    v.text(oper::kOpis, opis_);
    if (vhx_) v.integer(oper::kKartCent, kartCent_);
    v.text(oper::kSymbol, invoice_ ? "FV" : "");
    v.text(oper::kSymbolK, invoice_ ? "FV" : "");
    v.text(oper::kDokument, invoice_ ? numberText_ : "");
    v.text(oper::kDokumentK, invoice_ ? numberText_ : "");
    v.date(oper::kZDnia, invoice_ ? a_.dtf : Clock::today());
    v.date(oper::kZDniaK, invoice_ ? a_.dtf : Clock::today());
    v.text(oper::kNazwaKtr, textpl::trim(a_.ktr_op));
    v.text(oper::kUser, globals::text("has_user"));
    v.number(oper::kKwota, kwota);
    v.text(oper::kWaluta, a_.wal_akt);
    v.number(oper::kKwotaPln, (kwota * rate).round(2));
    enum class Print { None, Voucher, Cession } print = Print::None;
    if (c.kind == Component::Card) {
      v.text(oper::kKarta, kFlagSet);
      v.text(oper::kKartaTyp, "1");
      print = Print::Voucher;
    } else if (c.kind == Component::Third) {
      if (a_.fp == "P") {
        v.text(oper::kBank, kFlagSet);
        v.number(oper::kBankNe, globals::number("glob_b_ne"));
        v.date(oper::kBankDt, globals::date("glob_b_dt"));
        v.number(oper::kBankNr, globals::number("glob_b_nr"));
      } else {
        v.text(oper::kKompOp, a_.pds.substr(0, 30));
        if (a_.fp == "K") v.text(oper::kKompens, kFlagSet);
        if (a_.fp == "C") {
          v.text(oper::kCesja, kFlagSet);
          print = Print::Cession;
        }
      }
    } else {
      print = Print::Voucher;
    }
    v.integer(oper::kNumer, 0);
    const int step = p.append(p.table("OPK"), v.named());
    // Only the cash part of a cash payment is numbered, in its side's series.
    if (c.kind == Component::Cash && a_.fp == "G")
      p.number(a_.ks, strona == side::kIn ? "KP" : "KW", {plan::NumberUse(step, std::string(oper::kNumer))});
    if (print != Print::None)
      p.print(print == Print::Cession ? plan::PrintKind::Cession : plan::PrintKind::Voucher, step);
  }
}

}  // namespace

bool rej_sprz(const AdvanceRegistration& a) { return Registration(a).run(); }

}  // namespace till::cashdesk
