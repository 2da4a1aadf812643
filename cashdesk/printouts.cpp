/*
 * Turns rows of the open cash desk tables into printed vouchers, cession instructions, cash
 * reports and advance invoices. A print function takes its table from the shared work areas,
 * collects named values in a Printout, wraps the table as a row source and passes both to
 * printOut, which picks the printer and runs the layout. The caller places the record pointer
 * beforehand, except for the cash report, which seeks its rows and rebuilds the ROB cursor. A
 * voucher repeats its row within one report, while an advance invoice runs one report per copy.
 */
#include "cashdesk/printouts.h"

#include <QFileInfo>

#include <chrono>
#include <memory>

#include "cashdesk/journal.h"
#include "framework/errors/program_scope.h"
#include "framework/family/vat_footer.h"
#include "framework/settings/globals.h"
#include "framework/text/printer_choice.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/report/report.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/keys.h"

namespace till::cashdesk {

using namespace till::tables;

namespace {

constexpr const char* kSystem = "KAS";

// Holds the installed target for the life of the program. It is built on first use and shared by
// setPrintoutTarget and printOut without a lock, so both belong on one thread.
PrintoutTarget& chooser() {
  static PrintoutTarget c;
  return c;
}

// A value of another type reads as empty text instead of being converted, so comparing a numeric
// field with a text through this helper does not match.
std::string fieldText(const Table& t, std::string_view name) {
  const Value v = t.value(name);
  return v.type() == ValueType::Text ? textpl::trim(v.asText()) : std::string();
}

// A value that is not a number reads as a default Decimal, which lets the totals and keys below go
// on without a type check.
Decimal fieldNumber(const Table& t, std::string_view name) {
  const Value v = t.value(name);
  return v.type() == ValueType::Number ? v.asNumber() : Decimal();
}

Date fieldDate(const Table& t, std::string_view name) {
  const Value v = t.value(name);
  return v.type() == ValueType::Date ? v.asDate() : Date();
}

// A whole number right-aligned in `width` places.
std::string rightAligned(int64_t n, size_t width) {
  // A number longer than the width is kept whole: 42 in 5 places gets three leading blanks, 123456
  // in 5 places stays as it is.
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// A desk number below kFirstDesk, such as the 0 of a row without a desk, reads the first desk's
// setting.
std::string deskCurrency(int desk) {
  return textpl::trim(globals::text("kas_" + std::to_string(desk < kFirstDesk ? kFirstDesk : desk)));
}

// The row of a voucher printed as often as it has copies: each pass is
// one copy of the voucher, which the layout numbers.
class RepeatedRow final : public report::RowSource {
 public:
  RepeatedRow(std::unique_ptr<report::RowSource> inner, int times) : inner_(std::move(inner)), times_(times) {}
  std::vector<ExprField> fields() const override { return inner_->fields(); }
  // Rewinds the count as well as the inner source, so the rows can be run again. An empty inner
  // source sets the count to its end at once, otherwise row() would be asked for a row that does
  // not exist.
  report::ReportStatus start() override {
    done_ = 0;
    report::ReportStatus st = inner_->start();
    if (st.ok() && inner_->atEnd()) done_ = times_;
    return st;
  }
  // The end depends on the count alone. With three copies done_ goes 0, 1, 2 and the source ends
  // when it reaches 3.
  bool atEnd() const override { return done_ >= times_; }
  const ExprRow& row() const override { return inner_->row(); }
  // The inner source is deliberately not advanced: row() must go on giving the same voucher, and
  // moving on would leave the single current row behind.
  report::ReportStatus next() override {
    ++done_;
    return report::ReportStatus::success();
  }

 private:
  std::unique_ptr<report::RowSource> inner_;
  int times_;
  int done_ = 0;
};

// Runs one layout with the printout's values visible by name on top of the program-wide scope. The
// layout reads them through small functions that hold their own copy of the value.
bool printOut(const Printout& p, report::RowSource& rows) {
  ExprScope scope(&framework::programScope());
  for (const auto& [name, v] : p.values) scope.addValue(name, [v] { return v; }, v.type());
  // An installed chooser gets the whole printout and wins over the printer list; the slot number
  // matters here only without one.
  const print::Target target =
      chooser() ? chooser()(p) : framework::printTargetFor(kSystem, p.slot);
  print::PrintResult result;
  const report::ReportStatus st =
      report::printReport(report::layoutPath(p.layout), rows, &scope, target, &result);
  // Both tests are needed, because a report can end without an error and still not be printed, as
  // after a cancelled prompt.
  return st.ok() && result.outcome == print::Outcome::Printed;
}

// What a voucher and a cession instruction show of their row.
void voucherValues(const Table& t, const Date& date, const std::string& description, Printout* p) {
  // The date and description come from the caller because the voucher and the cession take them
  // from different fields; the rest is read from the row the table stands on.
  const std::string system = fieldText(t, oper::kSystem);
  const int64_t numer = fieldNumber(t, oper::kNumer).toInt64();
  const std::string k_numer = rightAligned(numer, 10);
  auto add = [&](const char* name, Value v) { p->values.emplace_back(name, std::move(v)); };
  add("k_kasa", Value::number(fieldNumber(t, oper::kKasa)));
  add("k_data", Value::date(date));
  add("k_numer", Value::text(k_numer));
  // The marks enclose the padded number, so 1234 appears as six blanks and the digits between >
  // and <.
  add("num", Value::text(">" + k_numer + "<"));
  add("k_kto", Value::text(fieldText(t, oper::kNazwaKtr)));
  add("k_opis", Value::text(description));
  add("k_kwota", Value::number(fieldNumber(t, oper::kKwota)));
  add("k_karta", Value::text(fieldText(t, oper::kKarta)));
  add("k_konto", Value::text(fieldText(t, oper::kKonto)));
  // Joins customer type, customer number and system. Type A with number 57 gives [A-57/L-VHX] for
  // system VHX and [A-57/C-WKX] for WKX.
  add("nr_ktr", Value::text("[" + fieldText(t, oper::kTypKtr) + "-" +
                            std::to_string(fieldNumber(t, oper::kKontrahent).toInt64()) +
                            (system == "VHX" ? "/L" : "/C") + "-" + system + "]"));
}

}  // namespace

// The name is compared without regard to letter case, Polish letters included. The first match
// wins when a name was added twice.
Value Printout::value(std::string_view name) const {
  for (const auto& [n, v] : values)
    if (textpl::up_pl(n) == textpl::up_pl(name)) return v;
  return Value();
}

void setPrintoutTarget(PrintoutTarget c) { chooser() = std::move(c); }

int voucherCopies() {
  // The lowest number wins when several markers exist. Without a marker std_ikp keeps its earlier
  // value, which may lie outside 1 to 3.
  for (int n = 1; n <= 3; ++n) {
    const ResolvedPath p = PathMap::current().resolve(QStringLiteral("c:\\k%1.mem").arg(n));
    if (p.ok() && QFileInfo(p.native).isFile()) {
      globals::setNumber("std_ikp", Decimal::fromInt(n), 10, 0);
      break;
    }
  }
  return static_cast<int>(globals::integer("std_ikp"));
}

bool drk_kpw() {
  Table* t = workAreas().current();
  if (!t || t->eof()) return false;
  Printout p;
  voucherValues(*t, fieldDate(*t, oper::kData), fieldText(*t, oper::kOpis), &p);
  const int copies = voucherCopies();
  const int desk = static_cast<int>(fieldNumber(*t, oper::kKasa).toInt64());
  const int64_t branch = fieldNumber(*t, oper::kOddzial).toInt64();
  const Value moment = t->value(oper::kTimeRej);
  // A count of 2 gets kpw_dri, and so does zero or a negative count.
  p.layout = copies >= 3 ? "kpw_dr" : copies == 1 ? "kpw_dr1" : "kpw_dri";
  auto add = [&](const char* name, Value v) { p.values.emplace_back(name, std::move(v)); };
  add("k_dop", Value::text(fieldText(*t, oper::kOpisDod)));
  add("k_odz", Value::text(branch != 0 ? "(" + std::to_string(branch) + ")" : ""));
  add("k_kt1", Value::text(fieldText(*t, oper::kKat1)));
  add("k_kt2", Value::text(fieldText(*t, oper::kKat2)));
  // The registration time appears only when std_ktm is T and the field really holds a date with
  // time, since asDateTime is valid just for that type.
  add("k_tm", Value::text(textpl::trim(globals::text("std_ktm")) == "T" && moment.type() == ValueType::DateTime
                              ? moment.asDateTime().toText()
                              : ""));
  add("akt_wal", Value::text(deskCurrency(desk)));
  add("kpkw", Value::text(fieldText(*t, oper::kStrona) == side::kIn ? "KP" : "KW"));
  add("k_kopie", Value::number(Decimal::fromInt(copies)));
  add("to_kart", Value::logical(fieldText(*t, oper::kKarta) == kFlagSet));
  // The alias of the selected area marks a duplicate, so the caller must select KS for a reprint
  // and OPK for a fresh voucher before calling.
  add("k_dupl", Value::logical(workAreas().alias(workAreas().selected()) == "KS"));
  // At least one pass is made even when the copy count is zero, while k_kopie still carries the
  // count as it was read.
  RepeatedRow rows(report::tableRows(*t, report::Rows::Current), copies < 1 ? 1 : copies);
  return printOut(p, rows);
}

bool drk_csj() {
  // Takes OPK by its alias, so unlike the voucher it does not depend on which area is selected.
  Table* t = workAreas().byAlias("OPK");
  if (!t || t->eof()) return false;
  Printout p;
  p.layout = "kdp_dr";
  voucherValues(*t, fieldDate(*t, oper::kZDnia),
                cp1250::fromUtf8("Proszę o przekazanie środków z tytułu: ") + fieldText(*t, oper::kOpis) +
                    cp1250::fromUtf8(" na rzecz firmy leasingowej zgodnie z umową.") + "\r" +
                    cp1250::fromUtf8("Faktura korygująca: ") + fieldText(*t, oper::kSymbol) + "/" +
                    fieldText(*t, oper::kDokument) + "  z dnia: " + fieldDate(*t, oper::kZDnia).toText(),
                &p);
  // Uses std_ikp as it stands, without looking for the marker files again, and the row is passed
  // once whatever the number is.
  p.values.emplace_back("k_kopie", Value::number(globals::number("std_ikp")));
  std::unique_ptr<report::RowSource> rows = report::tableRows(*t, report::Rows::Current);
  return printOut(p, *rows);
}

bool drk_rap_kas(int desk, const Date& first, const Date& last, int kind) {
  WorkAreas& areas = workAreas();
  Table* opk = areas.byAlias("OPK");
  Table* stk = areas.byAlias("STK");
  if (!opk || !stk) return false;
  // The desk takes two places in the key, so desk 3 gives a blank and 3 and desk 12 gives 12. The
  // date text follows directly, to match the desk-and-date order.
  const std::string key = (desk < 10 ? " " : "") + std::to_string(desk);

  // The opening balance: the morning of the first day, else the first
  // morning after it.
  Decimal opening;
  // The seek may stop at the nearest later key, which can belong to the next desk. The desk is
  // therefore compared again before the balance is taken; otherwise the opening stays 0.
  if (stk->setOrder(kDeskDateTag).isOk() && stk->seekKey(key + first.toText(), true).isOk() && !stk->eof() &&
      fieldNumber(*stk, balance::kKasa).toInt64() == desk)
    opening = fieldNumber(*stk, balance::kKwota);

  // The report's cursor, made afresh.
  if (const int old = areas.areaOf("ROB"); old > 0) areas.closeArea(old);
  const std::vector<FieldSpec> fields = opk->structure();
  // Area 0 means that none is free. On failure OPK is selected again, because the selection may
  // already have moved.
  const int area = areas.lowestFree();
  if (area == 0 || !areas.select(area) || !areas.createCursor("ROB", fields).isOk()) {
    areas.selectAlias("OPK");
    return false;
  }
  Table* rob = areas.byAlias("ROB");
  // The nearest seek matters here too: with no operation on the first day, copying starts at the
  // next later one.
  bool copied = opk->setOrder(kDeskDateTag).isOk() && opk->seekKey(key + first.toText(), true).isOk();
  while (copied && !opk->eof()) {
    // Rows are ordered by desk and then date, so the first row of another desk or after the last
    // day ends the range. The last day itself is included.
    if (fieldNumber(*opk, oper::kKasa).toInt64() != desk || last < fieldDate(*opk, oper::kData)) break;
    // A deleted row is passed over but leaves copied true, so the skip below still moves on. A
    // failed append or gather stops the loop with the pointer on that row.
    if (!opk->deleted()) copied = rob->appendBlank().isOk() && rob->gather(opk->scatter()).isOk();
    if (copied) copied = opk->skip(1).isOk();
  }
  // Done before the result is examined, so the exits below also leave OPK selected.
  areas.selectAlias("OPK");
  // A partly filled cursor is not printed, since its totals would look complete.
  if (!copied) return false;
  if (rob->recCount() == 0) {
    ui::current().message(cp1250::fromUtf8("W podanym okresie nie ma żadnych danych do wydrukowania..."),
                          cp1250::fromUtf8("Nic z tego..."), ui::Icon::Information, ui::Buttons::Ok,
                          std::chrono::milliseconds(3000));
    return false;
  }

  Decimal obrWn, obrMa, obrkWn, obrkMa;
  bool card = false;
  int64_t lp = 0;
  for (Status st = rob->goTop(); st.isOk() && !rob->eof(); st = rob->skip(1)) {
    // The number is written to the copy in ROB, not to the journal. After the loop lp is also the
    // count of rows, which the layout receives.
    if (!rob->replace(oper::kLiczPorz, Value::number(Decimal::fromInt(++lp))).isOk()) return false;
    const Decimal kwota = fieldNumber(*rob, oper::kKwota);
    const bool in = fieldText(*rob, oper::kStrona) == side::kIn;
    // Card rows are taken out first, so they go to the card totals without the cash test. A row
    // that is neither card nor cash-effective is numbered but adds to no total.
    if (fieldText(*rob, oper::kKarta) == kFlagSet) {
      card = true;
      (in ? obrkWn : obrkMa) += kwota;
    } else if (isCashEffective(rob->row())) {
      (in ? obrWn : obrMa) += kwota;
    }
  }

  Printout p;
  p.layout = "kas_dr";
  auto add = [&](const char* name, Value v) { p.values.emplace_back(name, std::move(v)); };
  add("full_rap", Value::logical(kind == 1));
  add("d_day1", Value::date(first));
  add("d_day2", Value::date(last));
  add("kas_akt", Value::number(Decimal::fromInt(desk)));
  add("akt_wal", Value::text(textpl::trim(globals::text("kas_" + std::to_string(desk)))));
  add("stan_pocz", Value::number(opening));
  add("obr_wn", Value::number(obrWn));
  add("obr_ma", Value::number(obrMa));
  add("obrk_wn", Value::number(obrkWn));
  add("obrk_ma", Value::number(obrkMa));
  add("byl_kart", Value::logical(card));
  add("lp", Value::number(Decimal::fromInt(lp)));
  // Card turnover is left out, as it does not change the cash in the drawer. Opening 100.00, cash
  // in 50.00, cash out 20.00 and card in 30.00 give 130.00.
  add("stan_akt", Value::number(opening + obrWn - obrMa));
  std::unique_ptr<report::RowSource> rows = report::tableRows(*rob, report::Rows::All);
  return printOut(p, *rows);
}

namespace {

// The first invoice date that prints the shorter title.
const Date kPlainInvoiceTitleFrom = *Date::parse("2013.01.01");

// The name passes through the path mapping first, and a folder of that name does not count as a
// picture.
bool pictureExists(const std::string& file) {
  const ResolvedPath p = PathMap::current().resolve(cp1250::toQString(file));
  return p.ok() && QFileInfo(p.native).isFile();
}

// Gives the folder with exactly one closing backslash however many were typed, so that a file name
// can be appended directly. An empty setting stays empty instead of becoming the root folder.
std::string folderText(std::string_view setting) {
  std::string f = textpl::trim(globals::text(setting));
  while (!f.empty() && f.back() == '\\') f.pop_back();
  return f.empty() ? f : f + "\\";
}

// The three lines of a customer: from ODBS for a vehicle-sales invoice,
// else from ODB; empty when the register is not open or has no such code.
std::array<std::string, 3> customerLines(bool vhx, int64_t code, std::string* nip) {
  std::array<std::string, 3> out;
  Table* t = workAreas().byAlias(vhx ? "ODBS" : "ODB");
  // Seeking changes the order and the record pointer of the register, and they are not put back.
  // On this early exit nip is left untouched.
  if (!t || !t->setOrder(1).isOk() || !t->seekKey(siblings::keys::code6(code)).isOk() || t->eof()) return out;
  if (vhx) {
    out = {fieldText(*t, "NAZWISKO") + " " + fieldText(*t, "IMIE"),
           fieldText(*t, "KOD_POCZT") + " " + fieldText(*t, "MIASTO"), fieldText(*t, "ADRES")};
  } else {
    out = {fieldText(*t, "NAZWA_1"), fieldText(*t, "NAZWA_2"),
           fieldText(*t, "NAZWA_3") + " " + fieldText(*t, "NAZWA_4")};
  }
  if (nip) *nip = fieldText(*t, "NIP");
  return out;
}

}  // namespace

int invoiceSlot(int copy) { return copy < 3 ? copy : 3; }

bool fak_druk(bool dupl, bool org) {
  Table* fakt = workAreas().byAlias("FAKT");
  if (!fakt) return false;
  // 1. The logos, of the desk's own folder when it holds the first two.
  const int desk = static_cast<int>(fieldNumber(*fakt, "KASA").toInt64());
  std::string folder = folderText("lh_logo_pth");
  if (desk >= 1 && desk <= 8) {
    const std::string own = folderText("lh_logo_p" + std::to_string(desk));
    // The desk's folder replaces the general one as a whole. If it holds only logo1, then logo0
    // and logo2 print empty and are not taken from the general folder.
    if (!own.empty() && (pictureExists(own + "logo0.jpg") || pictureExists(own + "logo1.jpg"))) folder = own;
  }
  std::array<std::string, 3> logos;
  for (int i = 0; i < 3; ++i) {
    const std::string file = folder + "logo" + std::to_string(i) + ".jpg";
    logos[static_cast<size_t>(i)] = pictureExists(file) ? file : "";
  }
  // 2.-3. Something to print.
  if (fakt->recCount() == 0) {
    ui::current().message(cp1250::fromUtf8("W zbiorze faktur nie ma nic..."), cp1250::fromUtf8("Nic z tego..."),
                          ui::Icon::Information, ui::Buttons::Ok, std::chrono::milliseconds(3000));
    return false;
  }
  if (fakt->eof()) return false;
  // 5. Buyer and payer.
  const bool vhx = fieldText(*fakt, "SYSTEM") == "VHX";
  const int64_t buyer = fieldNumber(*fakt, "ODBIORCA").toInt64(), payer = fieldNumber(*fakt, "PLATNIK").toInt64();
  std::string nip;
  const std::array<std::string, 3> buyerLines = customerLines(vhx, buyer, &nip);
  std::string ops_plt;
  if (payer != buyer) {
    // The null pointer keeps the payer's tax number from replacing the buyer's, which is already
    // in nip.
    const std::array<std::string, 3> p = customerLines(vhx, payer, nullptr);
    ops_plt = cp1250::fromUtf8("Płatnik [") + std::to_string(payer) + "] " + p[0] + "\r\n" + p[1] + "\r\n" + p[2];
  }
  // 6.-7. Title and currency.
  const Date dated = fieldDate(*fakt, "DATA");
  const std::string currency = fieldText(*fakt, "WALUTA");
  const bool foreign = !currency.empty() && currency != "PLN" && currency != "ZLP";
  // 8. The VAT lines, from the currency columns of a foreign invoice.
  struct RateColumn {
    const char* rate;
    const char* net;
    const char* vat;
    const char* dNet;
    const char* dVat;
  };
  // The two columns without a percentage are given -1 and -2 as their rate. Rows without VAT have
  // a null column name, which the loop tests before reading.
  const RateColumn columns[] = {{"24", "NETTO_24", "VAT_24", "D_NET_24", "D_VAT_24"},
                                {"23", "NETTO_23", "VAT_23", "D_NET_23", "D_VAT_23"},
                                {"22", "NETTO_22", "VAT_22", "D_NET_22", "D_VAT_22"},
                                {"8", "NETTO_8", "VAT_8", "D_NET_8", "D_VAT_8"},
                                {"7", "NETTO_7", "VAT_7", "D_NET_7", "D_VAT_7"},
                                {"0", "NETTO_0", nullptr, "D_NET_0", nullptr},
                                {"-1", "NETTO_ZW", nullptr, "D_NET_ZW", nullptr},
                                {"-2", "NETTO_NP", nullptr, "D_NET_NP", nullptr}};
  std::vector<framework::VatInputRow> lines;
  for (const RateColumn& c : columns) {
    // The NETTO_ column decides whether a rate appears, for a foreign invoice too, though its
    // amounts are then read from the D_ columns.
    if (fieldNumber(*fakt, c.net).isZero()) continue;
    const Decimal net = fieldNumber(*fakt, foreign ? c.dNet : c.net);
    const Decimal vat = c.vat ? fieldNumber(*fakt, foreign ? c.dVat : c.vat) : Decimal();
    lines.push_back({*Decimal::parse(c.rate), net, vat});
  }
  const std::optional<framework::VatFooter> footer =
      framework::vatFooter(lines, "S", globals::number("glob_vat_a"), globals::number("glob_vat_b"));
  // Adds the VAT_ columns whatever the currency, whereas the lines given to the footer use D_VAT_
  // for a foreign invoice.
  const Decimal sumVat = fieldNumber(*fakt, "VAT_24") + fieldNumber(*fakt, "VAT_23") + fieldNumber(*fakt, "VAT_22") +
                         fieldNumber(*fakt, "VAT_8") + fieldNumber(*fakt, "VAT_7");
  const int copies = static_cast<int>(globals::integer("std_ifv"));
  // The foreign layout takes precedence, so the letterhead setting has no effect on such an
  // invoice.
  const std::string layout =
      foreign ? "fak_zald" : textpl::trim(globals::text("lh_logo_fak")) == "T" ? "fak_zall" : "fak_zal";
  bool all = true;
  for (int copy = 1; copy <= copies; ++copy) {
    Printout p;
    p.layout = layout;
    p.slot = invoiceSlot(copy);
    auto add = [&](std::string name, Value v) { p.values.emplace_back(std::move(name), std::move(v)); };
    for (int i = 0; i < 3; ++i) add("src_l" + std::to_string(i), Value::text(logos[static_cast<size_t>(i)]));
    for (int i = 0; i < 3; ++i)
      add("line_nbc" + std::to_string(i + 1), Value::text(buyerLines[static_cast<size_t>(i)]));
    add("nbc_nip", Value::text(nip));
    add("ops_plt", Value::text(ops_plt));
    add("fak_dupl", Value::logical(dupl));
    add("fak_org", Value::logical(org));
    // The comparison is strict: 2012.12.31 still prints the longer title, 2013.01.01 the shorter.
    add("fk_naz", Value::text(dated < kPlainInvoiceTitleFrom ? "FAKTURA VAT" : "FAKTURA"));
    add("sum_vat", Value::number(sumVat));
    add("nr_kopi", Value::number(Decimal::fromInt(copy)));
    add("il_kopi", Value::number(Decimal::fromInt(copies)));
    add("to_dew", Value::logical(foreign));
    for (size_t i = 0; i < 10; ++i) {
      // Without a footer the ten rows are still added with default contents, so the names the
      // layout refers to exist.
      const framework::VatFooterRow row = footer ? footer->rows[i] : framework::VatFooterRow{};
      add("vat_l" + std::to_string(i + 1), Value::text(row.label));
      add("vat_n" + std::to_string(i + 1), Value::number(row.net));
      add("vat_v" + std::to_string(i + 1), Value::number(row.vat));
    }
    add("vat_sum_netto", Value::number(footer ? footer->sumNetto : Decimal()));
    add("vat_sum_vat", Value::number(footer ? footer->sumVat : Decimal()));
    add("vat_sum_brutto", Value::number(footer ? footer->sumBrutto : Decimal()));
    std::unique_ptr<report::RowSource> rows = report::tableRows(*fakt, report::Rows::Current);
    // printOut stands before && so that it runs even after an earlier copy failed; one failure
    // still makes the final answer false. With std_ifv at zero the loop is not entered and the
    // answer is true.
    all = printOut(p, *rows) && all;
  }
  return all;
}

}  // namespace till::cashdesk
