/*
 * Saves cards in the register that a kind selects, looks up NIP numbers and changes single flags
 * of the current ODB card. saveCard runs the longest path: it locks the register, lets chooseCode
 * find a free code, saves the counter, finds or appends the row and writes what cardValues has
 * collected. writeFlag changes a flag only after a row with the old values is in LB, and adds the
 * new values afterwards. The selected work area is shared state: the lock and append helpers take
 * no table, so the right one must be selected before they are called.
 */
#include "siblings/registration.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "framework/errors/table_access.h"
#include "framework/settings/families.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/row_write.h"
#include "siblings/table_fields.h"
#include "siblings/uncalled_routines.h"

namespace till::siblings {

namespace {

using rows::trimmed;
using rows::trimmedRight;
using tables::Table;
using tables::workAreas;

constexpr int64_t kHighestCode = 999999;

void tell(const char* text, const char* title, ui::Timeout timeout = std::nullopt) {
  ui::current().message(cp1250::fromUtf8(text), cp1250::fromUtf8(title), ui::Icon::Warning, ui::Buttons::Ok, timeout);
}

bool hasKey(std::string_view nip) { return trimmed(textpl::cnv_nip(nip)) != ""; }

// Success leaves the register selected, which the locking and appending in saveCard depend on;
// callers hold a KeepSelectedArea to undo it. Null means that the table is not open or could not
// be selected.
Table* selectRegister(std::string_view kind) {
  const std::string_view alias = registerOfKind(kind);
  Table* t = workAreas().byAlias(alias);
  return t != nullptr && workAreas().selectAlias(alias) ? t : nullptr;
}

// Leaves the table ordered by code and, on true, standing on the card. A seek can succeed without
// a match, hence the separate found test.
bool seekCode(Table& t, int64_t code) {
  return t.setOrder(tag::kCode).isOk() && t.seekKey(keys::register1(code)).isOk() && t.found();
}

// Any kind other than O and D gets the third counter, just as registerOfKind sends it to PRAC; the
// two choices must stay in step.
std::string counterOf(std::string_view kind) {
  return kind == "O" ? "stp_nr_odb" : kind == "D" ? "stp_nr_dst" : "stp_nr_prac";
}

int width(const Table& t, std::string_view field) {
  const int i = t.fieldIndex(field);
  return i < 0 ? 0 : t.field(i).width;
}

// The short name as the registers key it: capitals, Polish letters folded.
std::string foldedName(std::string_view typed) {
  std::string s = textpl::cnv_pl(textpl::up_pl(trimmed(typed)), 'W', 'A');
  // Only plain a to z are raised here; bytes above ASCII fall outside the range and stay as the
  // two calls above left them.
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
  return s;
}

// Only gathers the values for the row; the table is unchanged until saveCard calls write on the
// result.
RowWrite cardValues(const Table& t, bool employee, const CardInput& in) {
  RowWrite v(t);
  v.text("NAZWA", foldedName(in.shortName));
  if (employee) {
    v.text("NAZWISKO", trimmedRight(in.lines[0]));
    v.text("IMIE", trimmedRight(in.lines[1]));
    // Line 3 is shown as the postal code at its field's width, one blank
    // and the town: split where it was joined.
    const std::string& line3 = in.lines[2];
    // With a field 6 wide, "00-950 Warszawa" splits into "00-950" and, from position 7,
    // "Warszawa". A line of 7 characters or fewer gives an empty town.
    const auto codeWidth = static_cast<size_t>(width(t, "KOD_POCZT"));
    v.text("KOD_POCZT", line3.substr(0, std::min(codeWidth, line3.size())));
    std::string town = line3.size() > codeWidth + 1 ? trimmed(line3.substr(codeWidth + 1)) : "";
    if (town.size() > 40) town.resize(40);
    v.text("MIASTO", town);
    v.text("ADRES", trimmedRight(in.lines[3]));
    return v;
  }
  const DateTime now = Clock::now();
  const std::string nip = trimmedRight(in.nip);
  // flagsOfCurrentCard reads "G" in FORMA as cashOnly, so saving a card that is not an employee's
  // sets that flag.
  v.text("FORMA", "G");
  for (int i = 0; i < 4; ++i) v.text("NAZWA_" + std::to_string(i + 1), trimmedRight(in.lines[size_t(i)]));
  v.text("NIP", nip);
  v.text("NIP_0", textpl::cnv_nip(nip));
  v.text("REGON", trimmedRight(in.regon));
  v.value("DATA_REJ", Value::date(now.date()));
  v.text("SYSTEM", std::string(code::kOwnSystem));
  v.value("TIME_REJ", Value::dateTime(now));
  v.text("USER", globals::text("has_user"));
  v.value("DATA_OPR", Value::date(now.date()));
  v.text("SYSTEM_OPR", std::string(code::kOwnSystem));
  // Any status other than U or Z is stored as K.
  v.text("STATUS", std::string(1, in.status == 'U' || in.status == 'Z' ? in.status : 'K'));
  v.text("KRAJ", trimmedRight(in.kraj));
  v.text("KOD_BIS", trimmedRight(in.kodBis));
  return v;
}

void syncOnline(std::string_view kind, int64_t code) {
  if (trimmed(globals::text("stp_online")) == "T") syn_online(kind, code);
}

}  // namespace

std::string_view registerOfKind(std::string_view kind) { return kind == "O" ? "ODB" : kind == "D" ? "DST" : "PRAC"; }

NipLookup lookupNip(std::string_view typed) {
  NipLookup out;
  KeepSelectedArea keep;
  Table* odc = workAreas().byAlias("ODC");
  const std::string key = trimmed(textpl::cnv_nip(trimmed(typed)));
  // An empty key ends the lookup before the seek, so a blank entry cannot match a row without a
  // number.
  if (odc == nullptr || key.empty() || !workAreas().selectAlias("ODC")) return out;
  if (!odc->setOrder(tag::kOdcNip).isOk() || !odc->seekKey(key).isOk() || !odc->found()) return out;
  using rows::text;
  out.found = true;
  out.nip = trimmedRight(text(*odc, "NIP"));
  out.shortName = trimmedRight(text(*odc, "NAZWA"));
  for (int i = 0; i < 4; ++i) out.lines[size_t(i)] = trimmedRight(text(*odc, "NAZWA_" + std::to_string(i + 1)));
  const auto joined = [](const std::string& a, const std::string& b) {
    const std::string l = trimmed(a), r = trimmed(b);
    // The blank goes in only between two non-empty parts; otherwise the one that has text stands
    // alone.
    return l.empty() || r.empty() ? l + r : l + " " + r;
  };
  out.info = "NIP: " + out.nip + "\r" + joined(out.lines[0], out.lines[1]) + "\r" + joined(out.lines[2], out.lines[3]) +
             "\r";
  // A zero code skips the entry, and a zero debt leaves out its part. KOD_2 = 15 with ZALEGA_2 =
  // 12.5 adds " - oddz.2 kod: 15  zalega: 12.50 zł".
  for (int n = 0; n <= 4; ++n) {
    const int64_t code = rows::integer(*odc, "KOD_" + std::to_string(n));
    if (code == 0) continue;
    out.info += " - oddz." + std::to_string(n) + " kod: " + std::to_string(code);
    const Decimal due = rows::number(*odc, "ZALEGA_" + std::to_string(n));
    if (!due.isZero()) out.info += "  zalega: " + due.toFixed(2) + cp1250::fromUtf8(" zł");
    out.info += "\r";
  }
  return out;
}

// Returns the code of the card found under this number. 0 stands for no such card, for an empty
// number and for a register that cannot be searched.
int64_t nipOwner(std::string_view kind, std::string_view nip) {
  KeepSelectedArea keep;
  if (!hasKey(nip)) return 0;
  Table* t = selectRegister(kind);
  if (t == nullptr || !t->setOrder(tag::kNip).isOk()) return 0;
  if (!t->seekKey(keys::registerNip(trimmed(nip))).isOk() || !t->found()) return 0;
  return rows::integer(*t, "KOD");
}

// Finds the first free code above the counter. With counter 10 and codes 11, 12 and 14 in use,
// wanted moves from 11 to 13, then 14 is greater and 13 is returned. It only reads, so the caller
// must hold the table lock until the code is in a row.
std::optional<int64_t> chooseCode(Table& t, int64_t counter) {
  if (!t.setOrder(tag::kCode).isOk()) return std::nullopt;
  int64_t highest = 0;
  if (t.goBottom().isOk() && !t.eof()) highest = rows::integer(t, "KOD");
  // Used only when no code from the counter up to the limit is free. With counter 999999, highest
  // code 500 and 480 records it gives 501.
  const int64_t fallBack = std::max<int64_t>(highest, t.recCount()) + 1;
  int64_t wanted = std::max<int64_t>(counter, 0) + 1;
  if (wanted <= kHighestCode) {
    // Walk the codes from the first one wanted; the first gap is free.
    if (!t.seekKey(keys::register1(wanted), true).isOk()) return std::nullopt;
    while (!t.eof() && wanted <= kHighestCode) {
      const int64_t held = rows::integer(t, "KOD");
      if (held > wanted) break;
      // A code held by two rows does no harm: the second is below wanted by then and is stepped
      // over.
      if (held == wanted) ++wanted;
      if (!t.skip(1).isOk()) return std::nullopt;
    }
    if (wanted <= kHighestCode) return wanted;
  }
  if (fallBack <= kHighestCode) return fallBack;
  return std::nullopt;
}

// Code 0 in the input asks for a new card; any other code updates its card, or appends one when
// the register lacks it. Returns the card's code, or 0 when nothing was completed.
int64_t saveCard(std::string_view kind, const CardInput& in) {
  KeepSelectedArea keep;
  if (trimmed(in.shortName).empty() || trimmed(in.lines[0]).empty()) {
    tell("Nie założyłem, za mało danych", "Ble...");
    return 0;
  }
  const settings::FamilyDef* stp = settings::family("STP");
  // A missing file leaves the counters in memory; the save creates it.
  if (stp != nullptr) (void)settings::reloadFamily(*stp);
  Table* t = selectRegister(kind);
  if (t == nullptr) return 0;
  const bool employee = registerOfKind(kind) == "PRAC";
  // Runs before the table lock is taken and again after it is released, so the register is not
  // held during the exchange.
  syncOnline(kind, in.code);
  // The whole register is held while the code is chosen and the row
  // appended, so that no other workstation takes the same code meanwhile.
  if (!lockTableOrTell()) return 0;
  int64_t code = in.code;
  bool ok = true;
  if (code == 0) {
    // Read again under the lock, because another workstation may have moved the counter since the
    // first reading.
    if (stp != nullptr) (void)settings::reloadFamily(*stp);
    const std::string counter = counterOf(kind);
    const std::optional<int64_t> chosen = chooseCode(*t, globals::integer(counter));
    if (!chosen) {
      // Unlocked before the message, so that the register is not held while the box waits for an
      // answer.
      t->unlock();
      tell("Nie ma wolnego kodu, najwyższy możliwy to 999999...", "Nie założyłem");
      return 0;
    }
    code = *chosen;
    // The counter is saved before the row exists; if the append then fails, the next search starts
    // above this code.
    globals::setInt(counter, code);
    if (stp != nullptr) (void)settings::saveFamily(*stp);
  }
  if (!seekCode(*t, code)) {
    framework::app_bl();
    // A zero KOD shows that the current row is the fresh blank one. Without the test a failed
    // append could put the new code and texts over another card.
    ok = t->recCount() > 0 && !t->eof() && rows::integer(*t, "KOD") == 0 &&
         t->replace("KOD", Value::number(Decimal::fromInt(code))).isOk();
  }
  ok = ok && cardValues(*t, employee, in).write(*t) && t->flush(true).isOk();
  // Reached on success and failure alike, so a failed write does not leave the register locked.
  t->unlock();
  if (!ok) return 0;
  syncOnline(kind, code);
  (void)seekCode(*t, code);
  // The seek just made is for the caller, who finds the register on the saved card; a miss there
  // does not undo the save.
  return code;
}

// Reads the row ODB stands on without moving it. With the table closed or at its end the default
// Flags come back.
Flags flagsOfCurrentCard() {
  Flags f;
  Table* t = workAreas().byAlias("ODB");
  if (t == nullptr || t->eof()) return f;
  f.vip = static_cast<int>(rows::integer(*t, "VIP"));
  f.block = trimmed(rows::text(*t, "TEST_2"));
  f.cashOnly = trimmed(rows::text(*t, "FORMA")) == "G";
  return f;
}

bool writeFlag(FlagField field, const Flags& now) {
  KeepSelectedArea keep;
  Table* odb = workAreas().byAlias("ODB");
  Table* lb = workAreas().byAlias("LB");
  if (odb == nullptr || odb->eof() || !workAreas().selectAlias("ODB")) return false;
  if (!lockRowOrTell()) return false;
  const uint32_t card = odb->recno();
  // Read after the row is locked, so the old values logged are those this change replaces.
  const Flags before = flagsOfCurrentCard();
  const int64_t code = rows::integer(*odb, "KOD");
  const auto number = [](int64_t n) { return Value::number(Decimal::fromInt(n)); };
  bool logged = false;
  if (lb != nullptr && workAreas().selectAlias("LB")) {
    const uint32_t rows = lb->recCount();
    framework::app_bl();
    const DateTime at = Clock::now();
    // Unless the count rose by exactly one, the current LB row may be an older entry, and it is
    // not written over.
    logged = lb->recCount() == rows + 1 && lb->fieldIndex("KONTRAHENT") >= 0 &&
             lb->replaceRow({{lb->fieldIndex("DATA"), Value::date(at.date())},
                             {lb->fieldIndex("TIME_REJ"), Value::dateTime(at)},
                             {lb->fieldIndex("USER"), Value::text(globals::text("has_user").substr(0, 4))},
                             {lb->fieldIndex("KONTRAHENT"), number(code)},
                             {lb->fieldIndex("TYP_KTR"), Value::text("O")},
                             {lb->fieldIndex("VIP_1"), number(before.vip)},
                             {lb->fieldIndex("BLOK_1"), Value::text(before.block.substr(0, 1))}})
                 .isOk();
  }
  // No flag is changed without its log row, so a closed LB also ends here, with the card's lock
  // released.
  if (!logged) {
    if (lb != nullptr) lb->unlock();
    odb->unlockRecord(card);
    return false;
  }
  tables::Status written = tables::Status::ok();
  // Only the field named is written; the other members of now are ignored.
  switch (field) {
    case FlagField::Vip: written = odb->replace("VIP", number(now.vip)); break;
    case FlagField::Block: written = odb->replace("TEST_2", Value::text(now.block.substr(0, 1))); break;
    case FlagField::CashOnly: written = odb->replace("FORMA", Value::text(now.cashOnly ? "G" : " ")); break;
  }
  const bool ok = written.isOk() && odb->flush(true).isOk();
  // Read back from the card, not taken from now, so the log shows what the row really holds, even
  // after a failed write.
  const Flags after = flagsOfCurrentCard();
  (void)lb->replaceRow({{lb->fieldIndex("VIP_2"), number(after.vip)},
                        {lb->fieldIndex("BLOK_2"), Value::text(after.block.substr(0, 1))}});
  (void)lb->flush(true);
  lb->unlock();
  odb->unlockRecord(card);
  return ok;
}

}  // namespace till::siblings
