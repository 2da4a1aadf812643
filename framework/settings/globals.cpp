/*
 * Keeps the program's global variables by name in one store and serves them through typed reads
 * and writes. Reads go through one lookup and check the stored type, so a missing or differently
 * typed variable comes back as an empty value. Writes pass to the store and report whether it
 * accepted them. A fixed list of reserved names sits beside the store and is consulted by name
 * alone, whether or not the variable exists yet. At start-up declareLoggedUser() has to run before
 * declareWorkGlobals(), which derives a value from the user's variables.
 */
#include "framework/settings/globals.h"

#include <unordered_set>

#include "platform/base/cp1250.h"

namespace till::globals {

namespace {

// Built on the first call, so code that runs during static initialisation elsewhere also finds a
// finished store.
MemStore& theStore() {
  static MemStore s;
  return s;
}

Others& theOthers() {
  static Others o;
  return o;
}

// Gives a pointer to the value inside the found variable, not a copy. The accessors below read it
// at once; do not hold it across a write.
const Value* valueOf(std::string_view name) {
  const MemVar* v = theStore().find(name);
  return v ? &v->value : nullptr;
}

// No zero padding: stem "nzw_" with 1 gives "nzw_1", with 11 "nzw_11".
std::string numbered(std::string_view stem, int n) { return std::string(stem) + std::to_string(n); }

// Every name the program keeps outside the settings families, upper-case.
const std::unordered_set<std::string>& programGlobals() {
  static const std::unordered_set<std::string> names = [] {
    std::unordered_set<std::string> s;
    // Names go in upper-cased by memUpper(), and isProgramGlobal() folds its argument the same
    // way; the two must stay alike or lookups miss.
    auto add = [&](std::string_view n) { s.insert(memUpper(n)); };
    // Both ends are included: "glob_nazwa_" from 1 to 4 adds four names.
    auto addRange = [&](std::string_view stem, int from, int to) {
      for (int i = from; i <= to; ++i) add(numbered(stem, i));
    };
    // The logged user.
    for (auto n : {"has_user", "has_imie", "has_nazwisko", "has_status", "has_kasa", "has_prac", "has_dop",
                   "has_magazyn", "has_folder", "has_fol_prt"})
      add(n);
    // The installation data.
    for (auto n : {"line_adr1", "line_adr2", "line_adr3", "line_biuro", "line_haslo", "adf_1", "adf_2", "adf_3",
                   "tkb_cent_adr", "tkb_cent_dop", "tkb_dod_adr"})
      add(n);
    // The mailboxes.
    for (auto n : {"glob_odb", "glob_cent", "glob_nip", "glob_kart", "glob_sam", "glob_seek", "glob_kod",
                   "glob_konto", "glob_kat", "glob_ktr", "k_syn", "k_an1", "k_an2", "p_t", "p_l", "glob_b_nr", "glob_b_ne",
                   "glob_b_dt", "glob_b_opis", "glob_tab", "glob_tad", "glob_tak", "glob_data", "glob_kasa"})
      add(n);
    addRange("glob_nazwa_", 1, 4);
    // The work values, the version constants and the globals of the common
    // initialisation.
    for (auto n : {"sys_dir", "cur_dir", "glob_sys", "glob_err", "glob_file", "kas_obj", "fak_gotowka",
                   "fak_karta", "fak_przelew", "fak_termin", "tb_fisk", "lp_fisk", "kto", "full_rap", "na_dzien",
                   "zakr_druk", "first_s", "ver_sys", "ver_opis", "ap_name", "ap_ver", "ap_ver_data", "glob_elp", "err_info", "glob_out",
                   "rep_this", "glob_open", "glob_er_ops", "glob_dzis", "glob_lang", "glob_bar", "glob_line",
                   "fisk_ek", "scr_800", "pri_prn", "pd_tppl", "stat_kor", "letters", "glob_vat_a", "glob_vat_b",
                   "glob_vat_c", "glob_vat_lista", "vat_stopka", "vat_tr", "vat_tr_lp", "vat_tr_typ",
                   "vat_sum_netto", "vat_sum_vat", "vat_sum_brutto", "s_win", "s_lat", "s_maz", "s_npl",
                   "hopen", "hftpsession", "llsuccess"})
      add(n);
    addRange("dr_zam_", 0, 9);
    // The calendar windows' host values.
    for (auto n : {"glob_kal", "grf_od", "grf_do", "glob_del"}) add(n);
    // Same range as the loop in declareWorkGlobals(); widen both together, or the extra variables
    // would not be reserved.
    addRange("grf_nrp", 1, 22);
    for (auto n : {"rod_nip", "rod_num", "rod_opis", "rod_imie", "rod_nazwisko", "rod_tel", "rod_email", "rod_t",
                   "rod_s", "rod_e", "rod_p", "rod_at", "rod_an", "rod_bt", "rod_bn", "rod_ct", "rod_cn", "rod_info",
                   "rod_a", "rod_b", "rod_c", "rod_a1", "rod_b1", "rod_c1", "rod_a2", "rod_b2", "rod_c2"})
      add(n);
    addRange("op_kat", 1, 12);
    addRange("kt_kat", 1, 15);
    addRange("nzw_", 1, 11);
    return s;
  }();
  return names;
}

}  // namespace

MemStore& store() { return theStore(); }

Others& others() { return theOthers(); }

void reset() {
  // Assigns into the existing objects, so references taken from store() and others() stay valid.
  // The fresh Others brings back 5,000 empty receipt rows and no cash window.
  theStore() = MemStore();
  theOthers() = Others();
}

std::string text(std::string_view name) {
  const Value* v = valueOf(name);
  // No conversion takes place: a variable holding the number 5 reads as "", not "5".
  return v && v->type() == ValueType::Text ? v->asText() : std::string();
}

QString qtext(std::string_view name) { return cp1250::toQString(text(name)); }

Decimal number(std::string_view name) {
  const Value* v = valueOf(name);
  return v && v->type() == ValueType::Number ? v->asNumber() : Decimal();
}

int64_t integer(std::string_view name) { return number(name).truncate(0).toInt64(); }

Date date(std::string_view name) {
  const Value* v = valueOf(name);
  return v && v->type() == ValueType::Date ? v->asDate() : Date();
}

bool logical(std::string_view name) {
  const Value* v = valueOf(name);
  // False can mean missing, of another type, or really false; exists() and typeOf() tell these
  // apart.
  return v && v->type() == ValueType::Logical && v->asLogical();
}

bool exists(std::string_view name) { return valueOf(name) != nullptr; }

ValueType typeOf(std::string_view name) {
  const Value* v = valueOf(name);
  return v ? v->type() : ValueType::Null;
}

bool setText(std::string_view name, std::string_view value) {
  // The view is copied into a string first, so the stored value does not depend on the caller's
  // buffer.
  return theStore().set(name, Value::text(std::string(value))).ok();
}

bool setNumber(std::string_view name, const Decimal& value, int width, int decimals) {
  // With negative decimals the value's own scale is recorded: a value of scale 2 gets 2 decimals.
  return theStore().setNumber(name, value, width, decimals < 0 ? value.scale() : decimals).ok();
}

bool setInt(std::string_view name, int64_t value) { return setNumber(name, Decimal::fromInt(value), 10, 0); }

bool setDate(std::string_view name, const Date& value) { return theStore().set(name, Value::date(value)).ok(); }

bool setLogical(std::string_view name, bool value) { return theStore().set(name, Value::logical(value)).ok(); }

bool setValue(std::string_view name, const Value& value) { return theStore().set(name, value).ok(); }

bool isProgramGlobal(std::string_view name) { return programGlobals().count(memUpper(name)) > 0; }

void declareLoggedUser() {
  // Nobody is logged in until a log-in says so: empty names and rights, so
  // the "no user" test holds and no right is granted by default.
  for (auto n : {"has_user", "has_imie", "has_nazwisko", "has_status", "has_dop", "has_magazyn", "has_fol_prt"})
    setText(n, "");
  // declareWorkGlobals() copies this into `glob_kasa`, so it must be set first.
  setInt("has_kasa", 1);
  setInt("has_prac", 0);
  setText("has_folder", "c:\\");
}

// Overwrites whatever the variables held, so a call in mid-run discards pending picker results and
// the receipt in preparation.
void declareWorkGlobals(const Date& today) {
  // Mailboxes.
  setInt("glob_odb", 0);
  setInt("glob_cent", 0);
  for (int i = 1; i <= 4; ++i) setText(numbered("glob_nazwa_", i), "");
  setText("glob_nip", "");
  setText("glob_kart", "C");
  setInt("glob_sam", 0);
  setInt("glob_seek", 0);
  setText("glob_kod", "");
  setText("glob_konto", "");
  setText("glob_kat", "");
  setInt("glob_ktr", 0);
  // Texts, not numbers, so that the leading zeros survive.
  setText("k_syn", "000");
  setText("k_an1", "0000");
  setText("k_an2", "000000");
  setInt("p_t", 0);
  setInt("p_l", 0);
  setInt("glob_b_nr", 0);
  setInt("glob_b_ne", 0);
  setDate("glob_b_dt", Date());
  setText("glob_b_opis", "");
  setText("glob_tab", "");
  setDate("glob_tad", Date());
  setLogical("glob_tak", false);
  setDate("glob_data", today);
  // A missing `has_kasa` reads as 0 and a negative one is raised to 0; after declareLoggedUser()
  // the result is 1.
  setInt("glob_kasa", std::max<int64_t>(integer("has_kasa"), 0));

  // Work values.
  setText("glob_sys", "ZORU");
  setLogical("glob_err", true);
  setText("glob_file", "");
  // setInt() would record no decimals; these need two, in a field of 17.
  for (auto n : {"fak_gotowka", "fak_karta", "fak_przelew"}) setNumber(n, Decimal::fromInt(0), 17, 2);
  setDate("fak_termin", today);
  setInt("lp_fisk", 0);
  for (auto n : {"kto", "full_rap", "na_dzien", "zakr_druk"}) setLogical(n, false);
  setLogical("first_s", true);
  // The index is the digit, so `dr_zam_3` holds "drei". \xFC is the Windows-1250 byte for
  // u-umlaut; the escape ends there because "n" is not a hex digit.
  static const char* const digits[] = {"null", "eins", "zwei", "drei", "vier",
                                       "f\xFCnf", "sechs", "sieben", "acht", "neun"};
  for (int i = 0; i <= 9; ++i) setText(numbered("dr_zam_", i), digits[i]);
  for (auto n : {"rod_nip", "rod_num", "rod_opis", "rod_imie", "rod_nazwisko", "rod_tel", "rod_email", "rod_t",
                 "rod_s", "rod_e", "rod_p", "rod_at", "rod_an", "rod_bt", "rod_bn", "rod_ct", "rod_cn", "rod_info",
                 "rod_a", "rod_b", "rod_c", "rod_a1", "rod_b1", "rod_c1", "rod_a2", "rod_b2", "rod_c2"})
    setText(n, "");
  setInt("glob_kal", 0);
  setText("grf_od", "");
  setText("grf_do", "");
  // Date-times have no typed setter of their own, hence setValue() with an empty one.
  setValue("glob_del", Value::dateTime(DateTime()));
  for (int i = 1; i <= 22; ++i) setInt(numbered("grf_nrp", i), 0);
  // Drops the reference only; the window itself is not deleted.
  theOthers().kas_obj = nullptr;
  // Empties every row and restores the count of 5,000, in step with `lp_fisk` set to 0 above.
  theOthers().tb_fisk.assign(5000, {});
}

}  // namespace till::globals
