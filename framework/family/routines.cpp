/*
 * Serves the business side of the program from tables found by alias in the shared work areas and
 * from named global variables. It turns task codes into labels and colours, copies task records,
 * keeps the attendance register, follows replacement parts and writes ledger rows as tagged text.
 * Appends share one path that checks the values first, and text comparisons mostly drop trailing
 * blanks. The attendance routines need openAttendance to have opened the register first. The parts
 * search is a recursion between get_in_z and followChain, whose depth lives in a global variable.
 */
#include "framework/family/routines.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>

#include "framework/text/amounts.h"
#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"

namespace till::framework {

using tables::Table;
using tables::workAreas;

namespace {

// Strips blanks only at the end, so that a padded field value and a typed one compare equal;
// leading blanks stay significant.
std::string rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Zero, an empty date and a false logical count as blank too, not just empty text. cldxText relies
// on this to leave out tags such as a quantity of 0.
bool blank(const Value& v) {
  switch (v.type()) {
    case ValueType::Text: return rtrim(v.asText()).empty();
    case ValueType::Number: return v.asNumber().isZero();
    case ValueType::Date: return v.asDate().isEmpty();
    case ValueType::DateTime: return v.asDateTime().isEmpty();
    case ValueType::Logical: return !v.asLogical();
    case ValueType::Null: return true;
  }
  return true;
}

// A value ready for its field: texts without their trailing blanks, which
// the field's padding restores.
Value stored(const Value& v) {
  // Comparisons pass both sides through here, so "AB  " from a padded field equals "AB".
  if (v.type() == ValueType::Text) return Value::text(rtrim(v.asText()));
  return v;
}

// Replaces the current row's fields with `values` (field name, value) in one
// write, after checking that every field exists and every value fits.
bool fitsAll(const Table& t, const std::vector<std::pair<std::string, Value>>& values,
             std::vector<std::pair<int, Value>>* out) {
  // Only checks and collects; the write itself is left to appendRow. On false, `out` may already
  // hold the leading pairs, so the caller must drop it.
  for (const auto& [name, v] : values) {
    int i = t.fieldIndex(name);
    if (i < 0 || !valueFits(t.field(i), v)) return false;
    out->emplace_back(i, stored(v));
  }
  return true;
}

// Appends one row holding `values`; nothing is appended when a value does
// not fit. The new row is unlocked afterwards.
bool appendRow(Table& t, const std::vector<std::pair<std::string, Value>>& values) {
  std::vector<std::pair<int, Value>> row;
  // The check comes before appendBlank, so a missing field or an oversized value leaves the table
  // without a new row.
  if (!fitsAll(t, values, &row)) return false;
  if (!t.appendBlank()) return false;
  bool ok = t.replaceRow(row).isOk();
  if (!ok) (void)t.deleteRow();  // a blank row must not stand in for the record
  // Reached after success and after a failed write alike, so the lock does not outlive the call.
  t.unlock();
  return ok;
}

// Text already at or over the width is returned whole, not cut: "7" at width 2 gives " 7", while
// "123" stays "123".
std::string padLeft(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Brings a stored colour part into the range of a byte: -5 becomes 0 and 300 becomes 255.
int clampByte(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

// Decides by the kind of value and the field's type letter. A null fits nowhere, so one null makes
// appendRow refuse the whole row. Text is measured without trailing blanks, a memo takes text of
// any length, and a date may go into a date-time field but not the reverse, which would lose the
// time.
bool valueFits(const tables::FieldDesc& f, const Value& v) {
  switch (v.type()) {
    case ValueType::Null: return false;
    case ValueType::Text:
      if (f.isMemo()) return true;
      return (f.type == 'C' || f.type == 'V' || f.type == 'Q') &&
             rtrim(v.asText()).size() <= static_cast<size_t>(f.width);
    case ValueType::Number:
      if (f.type == 'N' || f.type == 'F') return v.asNumber().toField(f.width, f.decimals).has_value();
      return f.type == 'I' || f.type == 'Y';
    case ValueType::Date: return f.type == 'D' || f.type == 'T';
    case ValueType::DateTime: return f.type == 'T';
    case ValueType::Logical: return f.type == 'L';
  }
  return false;
}

// ---- contact tasks ---------------------------------------------------------

std::string def_kat(int64_t category) {
  // Codes start at 1, hence the index category - 1. The texts are Windows-1250 bytes; a literal is
  // split after an escape when the next letter is also a hex digit, as in "wp\xB3" "ata", because
  // the compiler would otherwise read that letter as part of the escape.
  static constexpr std::array<std::string_view, 12> names = {
      "follow-up po sprzeda\xBFy", "kontakt", "oferta", "umowa", "reklamacja", "jazda testowa",
      "wizyta w serwisie", "sprzeda\xBF", "wydanie pojazdu", "stracona sprzeda\xBF", "inne",
      "wp\xB3" "ata zaliczki"};
  if (category >= 1 && category <= 12) return std::string(names[category - 1]);
  // The unknown number is padded to six places, so 13 ends the text as four blanks and "13".
  return "brak definicji - " + padLeft(std::to_string(category), 6);
}

// Works like def_kat for codes 1 to 15, but an unknown number is appended without padding.
std::string def_skat(int64_t subCategory) {
  static constexpr std::array<std::string_view, 15> names = {
      "rozmowa handlowa", "wizyta u klienta", "wizyta u nas", "kont.po je\x9F" "dzie pr\xF3" "bn.",
      "kontakt po ofercie", "kontakt po zdarzeniu", "akcja serwis.info.", "mailing", "korespondencja",
      "ankieta", "impreza (zaproszenie)", "dni otwarte", "monit", "podzi\xEAk.za zam\xF3w.",
      "podzi\xEAk.za zakup"};
  if (subCategory >= 1 && subCategory <= 15) return std::string(names[subCategory - 1]);
  return "niezdefiniowany - " + std::to_string(subCategory);
}

// The label is not fixed here: category 3 gives " [ 3]  " followed by the global text op_kat3.
// Outside 1 to 10 no global is read.
std::string fun_crmk(int64_t category) {
  if (category < 1 || category > 10) return "niezdefiniowana";
  return " [" + padLeft(std::to_string(category), 2) + "]  " +
         globals::text("op_kat" + std::to_string(category));
}

// The due date matters only for status NEW: red for a past day, dark yellow for today with the
// hour gone by, yellow for later today, green for a later day. AKT and DEL have fixed colours, and
// only the remaining statuses look at `system`.
Rgb fun_kol_stat(std::string_view status, const Date& due, std::string_view dueTime,
                 std::string_view system) {
  const std::string st = textpl::trim(status);
  if (st == "NEW") {
    // The clock is read once, so the date and the time compared below belong to the same moment
    // even around midnight.
    const DateTime now = Clock::now();
    const Date today = now.date();
    // The hours are compared as text, which gives the right order only when both are written in
    // the same zero-padded form.
    const bool overdue = due < today || (due == today && std::string(dueTime) < now.timeText());
    if (overdue) return due == today ? Rgb{192, 128, 0} : Rgb{255, 0, 0};
    return due == today ? Rgb{255, 255, 0} : Rgb{0, 255, 0};
  }
  if (st == "AKT") return {0, 255, 255};
  if (st == "DEL") return {192, 192, 192};
  const std::string sys = rtrim(system);
  // The empty test is needed because find reports an empty string at position 0, which would count
  // as a match.
  if (!sys.empty() && std::string_view("VHX,WKX").find(sys) != std::string_view::npos) return {255, 255, 255};
  return {240, 240, 240};
}

// Copies the current row of the source into a new row of the target. All fields are read before
// anything is written, so a missing alias or field returns false with the target and the selected
// area untouched.
bool czyt_crm(std::string_view sourceAlias, std::string_view targetAlias) {
  static constexpr std::string_view fields[] = {
      "time_rej", "user_rej", "kontrahent", "ktr_opis", "kontr_lok", "system", "status", "osoba",
      "tel_osoba", "tresc", "tresc_akt", "tresc_kon", "termin", "termin_g", "przeznacz", "pracownik",
      "prac_opis", "kategoria", "sub_kat", "kat_opis", "priorytet", "dotyczy", "poziom", "jak_in",
      "jak_out", "user_upd", "time_upd", "czas", "klasa_1", "klasa_2", "klasa_3", "klasa_4",
      "klasa_5", "zlecenie", "kontr_kat", "time_prev", "time_next", "time_kon"};
  Table* src = workAreas().byAlias(sourceAlias);
  Table* dst = workAreas().byAlias(targetAlias);
  if (!src || !dst) return false;
  std::vector<std::pair<std::string, Value>> values;
  for (std::string_view f : fields) {
    Value v;
    if (!src->get(f, &v)) return false;
    values.emplace_back(std::string(f), v);
  }
  // Keeps the way back to the source row; 0 stands for a source positioned past its end.
  values.emplace_back("rekord", Value::number(Decimal::fromInt(src->eof() ? 0 : src->recno())));
  values.emplace_back("typ_crm", Value::text(globals::text(family::kCrmTypeVariable)));
  workAreas().selectAlias(targetAlias);
  bool ok = appendRow(*dst, values);
  // The source is left selected whether or not the append succeeded, whatever area was selected
  // before the call.
  workAreas().selectAlias(sourceAlias);
  return ok;
}

// True when at least one of the three times is filled and no filled one falls before `day`. With
// `day` the 10th, the 12th and two empty times give true; adding the 9th gives false. Only dates
// count, not hours.
bool test_first_c(const DateTime& a, const DateTime& b, const DateTime& c, const Date& day) {
  if (a.isEmpty() && b.isEmpty() && c.isEmpty()) return false;
  for (const DateTime* t : {&a, &b, &c})
    if (!t->isEmpty() && t->date() < day) return false;
  return true;
}

// ---- attendance register ---------------------------------------------------

namespace {

// The layout used when openAttendance has to create the register. The names must stay in step with
// those that allRecords looks up and rej_ob writes.
std::vector<tables::FieldSpec> attendanceLayout() {
  return {{.name = "USER", .type = 'C', .width = family::kAttendanceUserWidth},
          {.name = "TIME_REJ", .type = 'T', .width = 8},
          {.name = "DIR", .type = 'C', .width = 1}};
}

// Every visible record, in the order of the table's first index (the day,
// then the record number).
std::vector<AttendanceRecord> allRecords(Table& t) {
  std::vector<AttendanceRecord> out;
  const int fu = t.fieldIndex("USER"), ft = t.fieldIndex("TIME_REJ"), fd = t.fieldIndex("DIR");
  // A table lacking one of the three fields gives an empty list, which callers cannot tell from an
  // empty register.
  if (fu < 0 || ft < 0 || fd < 0) return out;
  (void)t.scan({}, [&](const tables::RowView& r) {
    AttendanceRecord a;
    a.recno = static_cast<uint32_t>(r.recno());
    Value u = r.field(fu), tm = r.field(ft), d = r.field(fd);
    // A value of an unexpected type is skipped, leaving the default in the record, and the record
    // is still listed.
    if (u.type() == ValueType::Text) a.user = u.asText();
    if (tm.type() == ValueType::DateTime) a.time = tm.asDateTime();
    if (d.type() == ValueType::Text) a.dir = d.asText();
    out.push_back(std::move(a));
    return true;
  });
  // Only the day is compared, not the hour; the stable sort keeps the scan's order among records
  // of one day.
  std::stable_sort(out.begin(), out.end(), [](const AttendanceRecord& x, const AttendanceRecord& y) {
    return x.time.date() < y.time.date();
  });
  return out;
}

// Searches the users table for the login and joins first name and surname with one blank. The
// result is empty when the table is not open, a field is missing or no row matches.
std::string nameOf(std::string_view login) {
  Table* kody = workAreas().byAlias(family::kUsersAlias);
  if (!kody) return "";
  const int fk = kody->fieldIndex("KOD"), fi = kody->fieldIndex("IMIE"), fn = kody->fieldIndex("NAZWISKO");
  if (fk < 0 || fi < 0 || fn < 0) return "";
  const std::string key = rtrim(login);
  std::string name;
  (void)kody->scan({}, [&](const tables::RowView& r) {
    Value k = r.field(fk);
    if (k.type() != ValueType::Text || rtrim(k.asText()) != key) return true;
    Value i = r.field(fi), n = r.field(fn);
    name = textpl::trim(i.type() == ValueType::Text ? i.asText() : "") + " " +
           textpl::trim(n.type() == ValueType::Text ? n.asText() : "");
    return false;
  });
  return name;
}

}  // namespace

// Returns the register if its alias is already open; otherwise creates the table when it is absent
// and opens it shared in its own work area. Null means that the path, the creation or the opening
// failed.
tables::Table* openAttendance() {
  if (Table* t = workAreas().byAlias(family::kAttendanceAlias)) return t;
  const std::string programPath = fun_pth(globals::text("sys_dir")) + std::string(family::kAttendanceTable);
  const std::string native = nativePath(programPath);
  if (native.empty()) return nullptr;
  std::error_code ec;
  if (!std::filesystem::exists(native, ec)) {
    tables::CreateOptions opt;
    // The existence test also answers false on an error, and another station may create the table
    // in between, so creation must not replace an existing one.
    opt.overwrite = false;
    if (!Table::create(native, attendanceLayout(), opt, nullptr)) return nullptr;
  }
  // Opening works on the selected area, so the caller's selection is remembered and put back. The
  // table pointer has to be taken from current() before that.
  const int selected = workAreas().selected();
  workAreas().select(family::kAttendanceArea);
  Table* t = workAreas().use(native, tables::Access::Shared, family::kAttendanceAlias).isOk()
                 ? workAreas().current()
                 : nullptr;
  workAreas().select(selected);
  return t;
}

// Records an entry ("I") or an exit (other values) of the logged-in user, provided it alternates
// with the user's last record of today. Earlier days do not count, so each day must begin with an
// entry. Without a user the default outcome is returned and nothing is written.
AttendanceOutcome rej_ob(std::string_view direction) {
  AttendanceOutcome out;
  const std::string user = globals::text("has_user");
  if (rtrim(user).empty()) return out;
  Table* t = workAreas().byAlias(family::kAttendanceAlias);
  if (!t) {
    out.kind = AttendanceOutcome::Kind::NoTable;
    return out;
  }
  const DateTime now = Clock::now();
  std::optional<AttendanceRecord> last;
  // The latest record is the one with the highest record number, not the latest hour.
  for (const AttendanceRecord& r : allRecords(*t))
    if (rtrim(r.user) == rtrim(user) && r.time.date() == now.date() && (!last || r.recno > last->recno))
      last = r;

  const std::string dir(direction);
  std::string refusal;
  static const std::string kEnterFirst = "\xAF" "eby WYJ\x8C\xC6 nale\xBFy najpierw WEJ\x8C\xC6";
  static const std::string kExitFirst = "\xAF" "eby WEJ\x8C\xC6 nale\xBFy najpierw WYJ\x8C\xC6";
  if (!last) {
    if (dir != "I") refusal = kEnterFirst;
  } else if (now.date() == last->time.date() &&
             now.secondsOfDay() - last->time.secondsOfDay() < 60) {
    // Checked before the direction, so it holds for entry and exit alike. After a record at
    // 08:00:30, one at 08:01:10 is 40 seconds later and refused, while 08:01:30 passes. A clock
    // set back gives a negative difference and is refused too.
    refusal = "Pomi\xEA" "dzy zapisami tego samego u\xBFytkownika musi up\xB3yn\xB9\xE6 co najmniej jedna minuta";
  } else if (dir == "I" && rtrim(last->dir) == "I") {
    refusal = kExitFirst;
  } else if (dir != "I" && rtrim(last->dir) == "O") {
    refusal = kEnterFirst;
  }

  if (!refusal.empty()) {
    out.kind = AttendanceOutcome::Kind::Refused;
    out.refusal = refusal;
  } else {
    // A login wider than the USER field is stopped by the fit check and ends as WriteFailed, with
    // no row added.
    bool ok = appendRow(*t, {{"USER", Value::text(user)},
                             {"TIME_REJ", Value::dateTime(now)},
                             {"DIR", Value::text(dir)}});
    out.kind = ok ? AttendanceOutcome::Kind::Accepted : AttendanceOutcome::Kind::WriteFailed;
  }
  (void)t->flush(true);
  return out;
}

// Gives one line per record of today, so an entry and its exit stand on separate lines, each with
// only one of the two times filled.
std::vector<AttendanceLine> ref_ob() {
  std::vector<AttendanceLine> out;
  Table* t = workAreas().byAlias(family::kAttendanceAlias);
  if (!t) return out;
  const Date today = Clock::today();
  for (const AttendanceRecord& r : allRecords(*t)) {
    if (r.time.date() != today) continue;
    AttendanceLine line;
    line.name = nameOf(r.user);
    (rtrim(r.dir) == "I" ? line.entry : line.exit) = r.time.timeText();
    out.push_back(std::move(line));
  }
  return out;
}

// Only the exact text "ON" gives these values; anything else, "on" included, gives the default
// ones.
AttendanceTimers ref_tim(std::string_view onOff) {
  if (onOff == "ON") return {250, 20000, 100000};
  return {};
}

std::vector<AttendanceRecord> admin_opc() {
  Table* t = workAreas().byAlias(family::kAttendanceAlias);
  if (!t) return {};
  std::vector<AttendanceRecord> all = allRecords(*t);
  // The list runs from the oldest day to the newest, so the surplus is cut from the front: of 14
  // records the first 4 go.
  if (all.size() > 10) all.erase(all.begin(), all.end() - 10);
  return all;
}

// ---- replacement parts -----------------------------------------------------

namespace {

// The first visible row of `t` whose field `field` equals `code` (trailing
// blanks not counted); 0 when none.
uint32_t findCode(Table& t, std::string_view field, const Value& code) {
  const int f = t.fieldIndex(field);
  if (f < 0) return 0;
  uint32_t found = 0;
  (void)t.scan({}, [&](const tables::RowView& r) {
    Value v = r.field(f);
    // The types must agree before the values are compared, so a text code does not match a numeric
    // field.
    if (v.type() == code.type() && stored(v) == stored(code)) {
      found = static_cast<uint32_t>(r.recno());
      return false;
    }
    return true;
  });
  return found;
}

// Adds the direct replacements of `code` to the result table and calls get_in_z for each new one,
// so the search goes depth first. False means a missing table or field, or a failed move or
// append; rows added before that stay.
bool followChain(const Value& code) {
  Table* zam = workAreas().byAlias(family::kReplacementAlias);
  Table* cnz = workAreas().byAlias(family::kPriceListAlias);
  Table* tmp = workAreas().byAlias(family::kChainResultAlias);
  if (!zam || !cnz || !tmp) return false;
  const int fCode = zam->fieldIndex("kod_prod");
  if (fCode < 0) return false;
  // Record numbers are gathered before any is handled, because the recursion below scans and moves
  // this same table.
  std::vector<uint32_t> rows;
  (void)zam->scan({}, [&](const tables::RowView& r) {
    Value v = r.field(fCode);
    if (v.type() == code.type() && stored(v) == stored(code)) rows.push_back(static_cast<uint32_t>(r.recno()));
    return true;
  });
  // get_in_z has already raised the counter, so the direct replacements of the starting part get
  // level 1 when the counter began at 0.
  const int64_t depth = globals::integer(family::kChainDepthVariable);
  for (uint32_t recno : rows) {
    if (!zam->goTo(recno)) return false;
    Value repl, supplier, price;
    if (!zam->get("kod_prod_z", &repl) || !zam->get("dostawca", &supplier) || !zam->get("cenaz", &price))
      return false;
    // A part already listed is neither added nor followed again, which also ends loops. If A is
    // replaced by B and B by A, starting from A lists B, then A, and then finds B present and
    // stops.
    if (findCode(*tmp, family::kPartCodeField, repl) != 0) continue;
    const uint32_t inList = findCode(*cnz, family::kPartCodeField, repl);
    // These stand for a part absent from the price list, whose `rekord` is then 0 and whose
    // supplier comes from the replacement row.
    Value name = Value::text("---"), index = Value::number(Decimal());
    if (inList != 0) {
      if (!cnz->goTo(inList) || !cnz->get("nazwa", &name) || !cnz->get("indeks", &index)) return false;
      Table* cn = workAreas().byAlias(family::kPriceListSupplierAlias);
      // Read only after the price list has moved to the part's row. The price still comes from the
      // replacement row.
      if (!cn || !cn->get("dostawca", &supplier)) return false;
    }
    if (!appendRow(*tmp, {{"indeks", index},
                          {"nazwa", name},
                          {"kod_prod", repl},
                          {"dostawca", supplier},
                          {"cenaz", price},
                          {"lev", Value::number(Decimal::fromInt(depth))},
                          {"rekord", Value::number(Decimal::fromInt(inList))}}))
      return false;
    // The row is appended before this call, so deeper levels already see the part. A numeric code
    // travels as text and get_in_z turns it back into a number.
    if (!get_in_z(repl.type() == ValueType::Text ? repl.asText() : repl.asNumber().toString())) return false;
  }
  return true;
}

}  // namespace

// One step down the chain: raises the global depth, follows the replacements of `partCode` and
// restores the depth. Entered at 0 it works at level 1; entered at 10 it would reach 11, so it
// follows nothing and returns true, because the limit is not a failure.
bool get_in_z(std::string_view partCode) {
  const Decimal entered = globals::number(family::kChainDepthVariable);
  globals::setNumber(family::kChainDepthVariable, entered + Decimal::fromInt(1));
  bool ok = true;
  if (entered + Decimal::fromInt(1) <= Decimal::fromInt(10)) {
    Value code = Value::text(std::string(partCode));
    if (Table* zam = workAreas().byAlias(family::kReplacementAlias)) {
      int f = zam->fieldIndex("kod_prod");
      // The code must have the field's type to match in followChain. Text that does not parse as a
      // number is searched as 0.
      if (f >= 0 && zam->field(f).type == 'N') {
        std::optional<Decimal> n = Decimal::parse(partCode);
        code = Value::number(n.value_or(Decimal()));
      }
    }
    ok = followChain(code);
  }
  // Restored after a failure as well, so the next part on the same level starts from the same
  // depth.
  globals::setNumber(family::kChainDepthVariable, entered);
  return ok;
}

// ---- ledger posting package --------------------------------------------------

namespace {

// `decimals` applies to numbers only. A date-time is reduced to its date, and null gives empty
// text.
std::string textOf(const Value& v, int decimals = 2) {
  switch (v.type()) {
    case ValueType::Text: return v.asText();
    case ValueType::Number: return v.asNumber().toFixed(decimals);
    case ValueType::Date: return amounts::dto_(v.asDate());
    case ValueType::DateTime: return amounts::dto_(v.asDateTime().date());
    case ValueType::Logical: return v.asLogical() ? "T" : "F";
    case ValueType::Null: return "";
  }
  return "";
}

// An identifier such as dok_id: a number without blanks or decimals it
// does not have, a text as stored.
std::string idText(const Value& v) {
  if (v.type() == ValueType::Number) return v.asNumber().toString();
  return textOf(v);
}

// One source row copied into memory; `v` is indexed by LdxField and has kLdxCount entries even
// when nr_dok is absent.
struct LdxRow {
  std::vector<Value> v;
};

// The order must match LdxField, since position i here is looked up for enumerator i.
constexpr std::string_view kLdxFields[] = {
    "symbol", "dokument", "z_dnia", "wskaznik", "data_plat", "forma_plat", "kurs", "dok_id",
    "konto", "strona", "kwota", "ilosc", "waluta", "opis", "opis_2", "kat_1", "kat_2",
    "symbol_k", "dokument_k", "z_dnia_k", "nazwa", "nazwa_1", "nazwa_2", "nazwa_3", "nazwa_4", "nip"};
// kNrDok stands after the 26 names because it is looked up separately and may be missing;
// kLdxCount is the size, not a field.
enum LdxField {
  kSymbol, kDokument, kZDnia, kWskaznik, kDataPlat, kFormaPlat, kKurs, kDokId, kKonto, kStrona,
  kKwota, kIlosc, kWaluta, kOpis, kOpis2, kKat1, kKat2, kSymbolK, kDokumentK, kZDniaK, kNazwa,
  kNazwa1, kNazwa2, kNazwa3, kNazwa4, kNip, kNrDok, kLdxCount
};

}  // namespace

// Builds the whole package as text. Neighbouring rows with the same symbol, number and date form
// one document, each row giving one DEKRET block. The result is empty when the source is not open
// or a required field is missing; a source without rows still gives a package with its header and
// end.
std::optional<std::string> cldxText(std::string_view sourceAlias, std::string_view fileName,
                                    const std::optional<LdxOptions>& options) {
  Table* src = workAreas().byAlias(sourceAlias);
  if (!src) return std::nullopt;
  // Options with `compact` off force out most tags that are otherwise left out when blank. Without
  // options the short form is used.
  const bool optional = options && !options->compact;
  Table* vat = options && !options->vatAlias.empty() ? workAreas().byAlias(options->vatAlias) : nullptr;

  std::array<int, kLdxCount> idx{};
  for (int i = 0; i < kNrDok; ++i)
    if ((idx[i] = src->fieldIndex(kLdxFields[i])) < 0) return std::nullopt;
  idx[kNrDok] = src->fieldIndex("nr_dok");
  // The document number is required only when there is a VAT table to join by it.
  if (vat && idx[kNrDok] < 0) return std::nullopt;

  std::vector<LdxRow> rows;
  (void)src->scan({}, [&](const tables::RowView& r) {
    LdxRow row;
    for (int i = 0; i < kLdxCount; ++i) row.v.push_back(idx[i] >= 0 ? r.field(idx[i]) : Value());
    rows.push_back(std::move(row));
    return true;
  });

  struct VatRow {
    Value nrDok, stawka, netto, vat, nettoPln, vatPln;
  };
  std::vector<VatRow> vatRows;
  if (vat) {
    static constexpr std::string_view vf[] = {"nr_dok", "stawka", "netto", "vat", "netto_pln", "vat_pln"};
    std::array<int, 6> vi{};
    for (int i = 0; i < 6; ++i)
      if ((vi[i] = vat->fieldIndex(vf[i])) < 0) return std::nullopt;
    (void)vat->scan({}, [&](const tables::RowView& r) {
      vatRows.push_back({r.field(vi[0]), r.field(vi[1]), r.field(vi[2]), r.field(vi[3]), r.field(vi[4]),
                         r.field(vi[5])});
      return true;
    });
  }

  std::string out;
  auto line = [&](int indent, std::string_view text) {
    out.append(static_cast<size_t>(indent), ' ');
    out.append(text);
    out.append("\r\n");
  };
  auto tag = [&](int indent, std::string_view name, const std::string& value) {
    line(indent, "<#" + std::string(name) + "=" + value);
  };

  const std::string name(fileName);
  line(0, "<#PAKIET-START");
  // The mark is the first two characters, four blanks, "20" and up to six characters from the
  // third on: FK250131 gives "FK    20250131".
  line(0, "<#oznaczenie=" + name.substr(0, std::min<size_t>(2, name.size())) + "    20" +
              (name.size() > 2 ? name.substr(2, 6) : std::string()));

  for (size_t i = 0; i < rows.size();) {
    const std::vector<Value>& h = rows[i].v;
    // The header takes its values from the group's first row. Only adjacent rows are joined, so
    // the source must be ordered by document: rows A, A, B, A give three documents.
    size_t end = i + 1;
    while (end < rows.size() && stored(rows[end].v[kSymbol]) == stored(h[kSymbol]) &&
           stored(rows[end].v[kDokument]) == stored(h[kDokument]) && rows[end].v[kZDnia] == h[kZDnia])
      ++end;

    line(3, "<#DOKUMENT-START");
    tag(6, "symbol", textOf(h[kSymbol]));
    tag(6, "dokument", textOf(h[kDokument]));
    tag(6, "z_dnia", textOf(h[kZDnia]));
    if (!blank(h[kWskaznik]) || optional) tag(6, "wskaznik", textpl::trim(textOf(h[kWskaznik])));
    if (!blank(h[kDataPlat]) || optional) {
      tag(6, "data_plat", textOf(h[kDataPlat]));
      tag(6, "forma_plat", textOf(h[kFormaPlat]));
    }
    // The rate is written with six decimals. Neither this tag nor dok_id is forced out by the full
    // form.
    if (!blank(h[kKurs])) tag(6, "kurs", textOf(h[kKurs], 6));
    if (!blank(h[kDokId])) tag(6, "dok_id", idText(h[kDokId]));

    for (size_t j = i; j < end; ++j) {
      const std::vector<Value>& r = rows[j].v;
      line(6, "<#DEKRET-START");
      tag(9, "konto", textOf(r[kKonto]));
      tag(9, "strona", textOf(r[kStrona]));
      tag(9, "kwota", textOf(r[kKwota]));
      // Quantity and currency go together: a quantity of 0 drops the currency as well in the short
      // form.
      if (!blank(r[kIlosc]) || optional) {
        tag(9, "ilosc", textOf(r[kIlosc]));
        tag(9, "waluta", textOf(r[kWaluta]));
      }
      tag(9, "opis", textOf(r[kOpis]));
      if (!blank(r[kOpis2]) || optional) tag(9, "opis_2", textOf(r[kOpis2]));
      if (!blank(r[kKat1]) || optional) {
        tag(9, "kat_1", textOf(r[kKat1]));
        tag(9, "kat_2", textOf(r[kKat2]));
      }
      if (!blank(r[kSymbolK]) || !blank(r[kDokumentK]) || optional) {
        tag(9, "symbol_k", textOf(r[kSymbolK]));
        tag(9, "dokument_k", textOf(r[kDokumentK]));
        tag(9, "z_dnia_k", textOf(r[kZDniaK]));
      }
      // The contractor block depends only on the names, even in the full form.
      if (!blank(r[kNazwa]) || !blank(r[kNazwa1])) {
        line(9, "<#KONTRAHENT-START");
        tag(12, "konto", textOf(r[kKonto]));
        tag(12, "nazwa", textOf(r[kNazwa]));
        tag(12, "nazwa_1", textOf(r[kNazwa1]));
        tag(12, "nazwa_2", textOf(r[kNazwa2]));
        tag(12, "nazwa_3", textOf(r[kNazwa3]));
        tag(12, "nazwa_4", textOf(r[kNazwa4]));
        tag(12, "nip", textOf(r[kNip]));
        line(9, "<#KONTRAHENT-STOP");
      }
      line(6, "<#DEKRET-STOP");
    }

    for (const VatRow& v : vatRows) {
      // VAT rows are joined by the number in the document's first row, so two documents with the
      // same number both receive them.
      if (v.nrDok.type() != h[kNrDok].type() || stored(v.nrDok) != stored(h[kNrDok])) continue;
      line(6, "<#VAT-START");
      tag(9, "data", textOf(h[kZDnia]));
      // A numeric rate is rounded to a whole number and padded to two places, so 8 becomes " 8"; a
      // text rate is written as stored.
      tag(9, "stawka", v.stawka.type() == ValueType::Number ? padLeft(v.stawka.asNumber().toFixed(0), 2)
                                                            : textOf(v.stawka));
      tag(9, "netto", textOf(v.netto));
      tag(9, "vat", textOf(v.vat));
      tag(9, "waluta", "PLN");
      tag(9, "netto_pln", textOf(v.nettoPln));
      tag(9, "vat_pln", textOf(v.vatPln));
      line(6, "<#VAT-STOP");
    }
    line(3, "<#DOKUMENT-STOP");
    // The loop header has no step; this moves on to the first row of the next document.
    i = end;
  }
  line(0, "<#PAKIET-STOP");
  return out;
}

// Writes the package beside the given path with the extension replaced: out\FK250131.txt is
// written as out\FK250131.cLDX, and FK250131 also supplies the package mark. False when the name
// is empty, the text cannot be built or the write fails.
bool gen_cLDX(std::string_view sourceAlias, std::string_view path, const std::optional<LdxOptions>& options) {
  const std::string p(path);
  const size_t sep = p.find_last_of("\\/:");
  const std::string folder = sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
  std::string stem = sep == std::string::npos ? p : p.substr(sep + 1);
  if (size_t dot = stem.find_last_of('.'); dot != std::string::npos) stem.erase(dot);
  if (stem.empty()) return false;

  // The text is complete before the file is opened, so a source error leaves an existing file
  // alone.
  std::optional<std::string> text = cldxText(sourceAlias, stem, options);
  if (!text) return false;
  const std::string native = nativePath(folder + stem + ".cLDX");
  if (native.empty()) return false;
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
  // incomplete write does not damage an earlier package.
  QSaveFile file(QString::fromStdString(native));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(text->data(), static_cast<qint64>(text->size())) != static_cast<qint64>(text->size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// ---- colours --------------------------------------------------------------

Rgb line_kol(std::string_view number) {
  // Empty input needs its own test, since find would report it as present.
  if (number.empty() || std::string_view("123456789").find(number) == std::string_view::npos)
    return {240, 240, 240};
  // For "3" the parts are read from the globals kol_3r, kol_3g and kol_3b.
  const std::string base = "kol_" + std::string(number);
  return {clampByte(globals::integer(base + "r")), clampByte(globals::integer(base + "g")),
          clampByte(globals::integer(base + "b"))};
}

}  // namespace till::framework
