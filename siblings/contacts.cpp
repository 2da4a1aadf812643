/*
 * Holds one customer's contact persons as a cursor copied from KNTK and carries every change back
 * to the table. The constructor and save() copy the rows afresh, setCurrent() stands the cursor on
 * one of them, and record(), panel() and take() read wherever it stands. Writes go to KNTK through
 * the record number kept in REKORD. A save also passes the consents on to the customer's ODB row
 * and the search keys to KLUCZE, while the print hands its data over in global variables.
 * Questions are asked before a row is locked, so no lock waits for the user's answer.
 */
#include "siblings/contacts.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "framework/errors/program_scope.h"
#include "framework/settings/families.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "framework/textlib/phone_key.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/report/report.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/picker_list.h"
#include "siblings/row_write.h"
#include "siblings/table_fields.h"

namespace till::siblings {

namespace {

using rows::trimmed;
using rows::trimmedRight;
using tables::Table;
using tables::workAreas;

// The KNTK fields the working list holds, in its order; user_log and
// user_pas are left out on purpose.
constexpr std::string_view kListed[] = {
    "RODZAJ",  "KOD",     "IMIE",    "NAZWISKO", "KOD_POCZT", "MIASTO",  "ADRES",    "TELEFON", "KOMORKA",
    "E_MAIL",  "PLEC",    "PREZES",  "DATA_UR",  "DATA_IM",   "PJ_KAT",  "PJ_NUM",   "PJ_DAT",  "DW_NUM",
    "DW_DAT",  "HOBBYS",  "ZGODA_T", "ZGODA_S",  "ZGODA_E",   "ZGODA_P", "ZGODA_A",  "ZGODA_B", "ZGODA_C",
    "VIP",     "TIME_REJ", "USER_REJ", "TIME_UPD", "USER_UPD", "TIME_ROD"};
// The position is the link between these names and ContactPanel::channels, and setPersonalData()
// lists its rod_ names in the same order. Moving one entry alone would store or print one consent
// as another.
constexpr std::string_view kChannelFields[] = {"ZGODA_T", "ZGODA_S", "ZGODA_E", "ZGODA_P"};
constexpr std::string_view kConsentFields[] = {"ZGODA_A", "ZGODA_B", "ZGODA_C"};
// The ODB fields for the contact's three consents, paired by position with kConsentFields: ZGODA_A
// goes to ZGODA, ZGODA_B to ZGODA_2 and ZGODA_C to ZGODA_3.
constexpr std::string_view kCardConsents[] = {"ZGODA", "ZGODA_2", "ZGODA_3"};

// The panel's own input limits; the other fields take what KNTK allows.
struct Limit {
  std::string_view field;
  int chars;
};
// inputLimit() takes the smaller of this and the column's width: TELEFON gives 20 in a column of
// 30, but 15 in a column of 15.
constexpr Limit kPanelLimits[] = {{"TELEFON", 20}, {"KOMORKA", 20}, {"E_MAIL", 60},
                                  {"PJ_KAT", 5},   {"PJ_NUM", 10},  {"DW_NUM", 10}};

constexpr auto kNoticeTime = std::chrono::seconds(4);

// Literals here are UTF-8 while the texts handed to the user are Windows-1250, so a literal with
// Polish letters has to pass through this first.
std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

ConsentPrintTarget& targetSlot() {
  static ConsentPrintTarget chooser;
  return chooser;
}

Table* contacts() { return workAreas().byAlias("KNTK"); }

// lockRowOrTell() is given no table, so the callers select KNTK with this before they lock a row
// of it.
bool selectContacts() { return contacts() != nullptr && workAreas().selectAlias("KNTK"); }

// Changes only a to z. Bytes above 127, where Windows-1250 keeps the Polish letters, pass
// unchanged.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
  return s;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return s;
}

// Sets the fields a new and a corrected contact have in common; the kind, the code and the stamps
// are left to save(). The licence and identity card numbers are put in capitals here too, so the
// rule holds for a panel that was not typed in the window.
void panelInto(RowWrite& w, const ContactPanel& p) {
  w.text("IMIE", p.imie);
  w.text("NAZWISKO", p.nazwisko);
  w.text("KOD_POCZT", p.kodPoczt);
  w.text("MIASTO", p.miasto);
  w.text("ADRES", p.adres);
  w.text("TELEFON", p.telefon);
  w.text("KOMORKA", p.komorka);
  w.text("E_MAIL", p.eMail);
  w.value("DATA_UR", Value::date(p.dataUr));
  w.value("DATA_IM", Value::date(p.dataIm));
  w.text("PLEC", p.woman ? "K" : "M");
  w.text("PREZES", p.owner ? "T" : "N");
  w.text("PJ_KAT", upper(p.pjKat));
  w.text("PJ_NUM", upper(p.pjNum));
  w.value("PJ_DAT", Value::date(p.pjDat));
  w.text("DW_NUM", upper(p.dwNum));
  w.value("DW_DAT", Value::date(p.dwDat));
  w.text("HOBBYS", p.hobbys);
  for (size_t i = 0; i < 4; ++i) w.text(kChannelFields[i], p.channels[i]);
  for (size_t i = 0; i < 3; ++i) w.text(kConsentFields[i], p.consents[i]);
  w.number("VIP", p.vip);
}

// Anything but exactly "T" or "N", such as a blank or a small "t", reads as not stated, so a panel
// read from the list never holds a fourth value.
Consent consentOf(const Table& t, std::string_view field) {
  const std::string v = trimmed(rows::text(t, field));
  return v == "T" || v == "N" ? v : "";
}

// The empty time has to give an empty text: printed() takes an empty cell to mean that no form was
// printed.
std::string timeText(const DateTime& t) { return t.isEmpty() ? "" : t.toText(); }

// The outcome of the reload is dropped on purpose; consentText() looks at the variables themselves
// and tells the user which text is missing.
void reloadConsentTexts() {
  if (const settings::FamilyDef* rodo = settings::family("RODO")) (void)settings::reloadFamily(*rodo);
}

// A consent text the print needs; one neither memory nor RODO.MEM holds is
// told (closing itself) and prints empty.
std::string consentText(const char* name) {
  // The test is on the type, not the content: a variable that exists but holds an empty text is
  // accepted without a notice.
  if (globals::typeOf(name) == ValueType::Text) return globals::text(name);
  ui::current().message(pl("Brak tekstu zgody ") + name + pl(" w pliku RODO.MEM, ta część formularza będzie pusta..."),
                        pl("Uwaga..."), ui::Icon::Warning, ui::Buttons::Ok, kNoticeTime);
  return "";
}

// Copies the texts of the chosen form into fixed names. Kinds 'S' and 'Z' fill the same rod_info,
// rod_a, rod_b and rod_c, which is why they can share the layout dr_rodo; 'F' has two parts per
// consent, rod_a1 to rod_c2, and goes with dr_rodo2. All four 'Z' texts are checked for presence,
// for 'F' only the information text, for 'S' none.
void setConsentTexts(char formKind) {
  if (formKind == 'F') {
    globals::setText("rod_info", consentText("rodo_info_ivx"));
    for (const char* part : {"a1", "b1", "c1", "a2", "b2", "c2"})
      globals::setText(std::string("rod_") + part, globals::text(std::string("rodo_") + part + "_ivx"));
    return;
  }
  const bool z = formKind == 'Z';
  globals::setText("rod_info", z ? consentText("rodo_infoZ") : globals::text("rodo_info"));
  globals::setText("rod_a", z ? consentText("rodo_AZ") : globals::text("rodo_a"));
  globals::setText("rod_b", z ? consentText("rodo_BZ") : globals::text("rodo_b"));
  globals::setText("rod_c", z ? consentText("rodo_CZ") : globals::text("rodo_c"));
}

std::string mark(bool set) { return set ? "X" : ""; }

// Turns the panel into the marks of the form. A consent has a yes box and a no box: "T" puts the X
// into rod_at, "N" into rod_an, and not stated leaves both empty. A channel has one box, so "N"
// and not stated print alike. rod_tel gets the mobile number, not the landline.
void setPersonalData(const ContactPanel& p, const std::string& nip, const std::string& description, int64_t code) {
  globals::setText("rod_imie", trimmed(p.imie));
  globals::setText("rod_nazwisko", trimmed(p.nazwisko));
  globals::setText("rod_tel", trimmed(p.komorka));
  globals::setText("rod_email", trimmed(p.eMail));
  const char* channels[] = {"rod_t", "rod_s", "rod_e", "rod_p"};
  for (size_t i = 0; i < 4; ++i) globals::setText(channels[i], mark(p.channels[i] == "T"));
  const char* pairs[][2] = {{"rod_at", "rod_an"}, {"rod_bt", "rod_bn"}, {"rod_ct", "rod_cn"}};
  for (size_t i = 0; i < 3; ++i) {
    globals::setText(pairs[i][0], mark(p.consents[i] == "T"));
    globals::setText(pairs[i][1], mark(p.consents[i] == "N"));
  }
  globals::setText("rod_nip", nip);
  globals::setText("rod_opis", description);
  globals::setText("rod_num", std::to_string(code));
}

// Keeps the customer's search keys in KLUCZE for the saved contact.
void keepSearchKeys(int64_t code, const ContactPanel& p, const DateTime& at) {
  // Runs after the contact is already written, so nothing here can undo the save: a closed KLUCZE
  // ends it quietly and a key that fails is skipped while the others are still tried.
  Table* keysTable = workAreas().byAlias("KLUCZE");
  if (keysTable == nullptr || code == 0 || !workAreas().selectAlias("KLUCZE")) return;
  std::vector<std::string> wanted;
  // In small letters, so that one address typed in different case leads to the same key. Without
  // an "@" it gives no key.
  const std::string mail = lower(trimmed(p.eMail));
  if (mail.find('@') != std::string::npos) wanted.push_back(mail);
  if (!p.telefon.empty()) wanted.push_back(textpl::trans_9(p.telefon));
  if (!p.komorka.empty()) wanted.push_back(textpl::trans_9(p.komorka));
  for (std::string key : wanted) {
    if (key.empty()) continue;  // a number without digits keys nothing
    // The cut also protects the padding below: 50 - key.size() is unsigned and would wrap to a
    // huge count for a longer key.
    if (key.size() > 50) key.resize(50);
    // The index key has fixed columns: 50 for the text, then the kind, then the code. A key of 9
    // characters gets 41 blanks; without them the "O" and the code would be compared with the
    // wrong columns.
    const std::string sought = key + std::string(50 - key.size(), ' ') + "O" + keys::code6(code);
    if (!keysTable->setOrder(1).isOk() || !keysTable->seekKey(sought).isOk()) continue;
    RowWrite w(*keysTable);
    // Set before the branch because both cases need it: a key that is already there only has its
    // VIP mark refreshed, a new one gets the identifying fields as well.
    w.number("VIP", p.vip);
    if (!keysTable->found()) {
      w.text("KLUCZ", key);
      w.number("KOD_CENT", code);
      w.text("RODZAJ", "O");
      w.value("TIME_REJ", Value::dateTime(at));
      if (!w.append(*keysTable)) continue;
    } else if (!lockRowOrTell() || !w.write(*keysTable)) {
      keysTable->unlock();
      continue;
    }
    (void)keysTable->flush(true);
    keysTable->unlock();
  }
}

}  // namespace

void setConsentPrintTarget(ConsentPrintTarget chooser) { targetSlot() = std::move(chooser); }

// The order matters: the cursor must exist before rebuild() can fill it, and rebuild() leaves no
// row current, so setCurrent(0) comes last. On an empty list that call again leaves none.
ContactBook::ContactBook(std::string_view kind, int64_t code) : kind_(kind), code_(code) {
  KeepSelectedArea keep;
  reloadConsentTexts();
  if (Table* odb = workAreas().byAlias("ODB"); odb != nullptr && workAreas().selectAlias("ODB")) {
    if (odb->setOrder(tag::kCode).isOk() && odb->seekKey(keys::register1(code)).isOk() && odb->found()) {
      const auto line = [&](int n) { return trimmed(rows::text(*odb, "NAZWA_" + std::to_string(n))); };
      const auto joined = [](const std::string& a, const std::string& b) { return a + " " + b; };
      nip_ = trimmedRight(rows::text(*odb, "NIP"));
      // The joining blank is put in even beside an empty line: names "A", "B", "C" and "" give "A
      // B", CR, "C ".
      description_ = joined(line(1), line(2)) + "\r" + joined(line(3), line(4));
    }
  }
  std::vector<tables::FieldSpec> fields;
  if (Table* k = contacts()) {
    const std::vector<tables::FieldSpec> all = k->structure();
    // The outer loop runs over kListed, so the cursor takes its column order from there and not
    // from KNTK; a field KNTK lacks is simply left out.
    for (std::string_view name : kListed)
      for (const tables::FieldSpec& f : all)
        if (rows::trimmed(upper(f.name)) == name) fields.push_back(f);
  }
  // Ten digits hold any 32-bit record number, the largest being 4294967295.
  fields.push_back({"REKORD", 'N', 10});
  listArea_ = openCursor(kListAlias, fields);
  rebuild();
  setCurrent(0);
}

ContactBook::~ContactBook() { closeCursor(listArea_, kListAlias); }

// Refills the cursor from KNTK. Whatever happens it leaves current_ at -1, so every caller has to
// follow it with setCurrent().
void ContactBook::rebuild() {
  KeepSelectedArea keep;
  rows_.clear();
  current_ = -1;
  Table* list = workAreas().byAlias(kListAlias);
  Table* k = contacts();
  if (list == nullptr || !list->zap().isOk()) return;
  const std::vector<tables::FieldSpec> layout = list->structure();
  // The seek finds the first row of this kind and code. In this order the customer's other rows
  // follow directly, so the loop below ends at the first row that belongs to someone else.
  if (k != nullptr && selectContacts() && k->setOrder(tag::kKntkCounterparty).isOk() &&
      k->seekKey(keys::contact(kind_, code_)).isOk() && k->found()) {
    for (; !k->eof(); (void)k->skip(1)) {
      if (trimmed(rows::text(*k, "RODZAJ")) != kind_ || rows::integer(*k, "KOD") != code_) break;
      if (k->deleted()) continue;
      std::vector<std::pair<int, Value>> values;
      for (size_t i = 0; i < layout.size(); ++i) {
        const std::string& name = layout[i].name;
        // Fields are matched by name, not position, since the cursor has its own column order;
        // REKORD does not come from a field of KNTK but from the row's number.
        const Value v = upper(name) == "REKORD" ? Value::number(Decimal::fromInt(k->recno())) : k->value(name);
        values.emplace_back(static_cast<int>(i), v);
      }
      if (!list->appendRow(values).isOk()) break;
    }
  }
  rows_ = visibleRows(*list);
}

// Moves the cursor along with the index. record() and panel() read the row the cursor stands on,
// so setting current_ alone would make them answer for another contact.
void ContactBook::setCurrent(int row) {
  current_ = row >= 0 && row < size() ? row : -1;
  if (Table* list = workAreas().byAlias(kListAlias)) standOn(*list, rows_, current_);
}

uint32_t ContactBook::record() const {
  Table* list = workAreas().byAlias(kListAlias);
  if (list == nullptr || current_ < 0 || list->eof()) return 0;
  return static_cast<uint32_t>(rows::integer(*list, "REKORD"));
}

ContactPanel ContactBook::panel() const {
  ContactPanel p;
  Table* list = workAreas().byAlias(kListAlias);
  if (list == nullptr || current_ < 0 || list->eof()) return p;
  const auto text = [&](std::string_view f) { return trimmedRight(rows::text(*list, f)); };
  p.imie = text("IMIE");
  p.nazwisko = text("NAZWISKO");
  p.kodPoczt = text("KOD_POCZT");
  p.miasto = text("MIASTO");
  p.adres = text("ADRES");
  p.telefon = text("TELEFON");
  p.komorka = text("KOMORKA");
  p.eMail = text("E_MAIL");
  p.dataUr = rows::date(*list, "DATA_UR");
  p.dataIm = rows::date(*list, "DATA_IM");
  p.woman = trimmed(text("PLEC")) == "K";
  p.owner = trimmed(text("PREZES")) == "T";
  p.pjKat = text("PJ_KAT");
  p.pjNum = text("PJ_NUM");
  p.pjDat = rows::date(*list, "PJ_DAT");
  p.dwNum = text("DW_NUM");
  p.dwDat = rows::date(*list, "DW_DAT");
  p.hobbys = text("HOBBYS");
  for (size_t i = 0; i < 4; ++i) p.channels[i] = consentOf(*list, kChannelFields[i]);
  for (size_t i = 0; i < 3; ++i) p.consents[i] = consentOf(*list, kConsentFields[i]);
  p.vip = static_cast<int>(rows::integer(*list, "VIP"));
  return p;
}

std::array<std::string, ContactBook::kColumns> ContactBook::cells(int row) const {
  std::array<std::string, kColumns> c{};
  Table* list = workAreas().byAlias(kListAlias);
  if (list == nullptr || row < 0 || row >= size()) return c;
  // Reading another row moves the shared cursor off the current contact, so its place is noted and
  // restored at the end. Standing past the last row is noted separately, as there is no row to go
  // back to then.
  const uint32_t was = list->recno();
  const bool wasEof = list->eof();
  if (!list->goTo(rows_[size_t(row)]).isOk()) return c;
  const auto text = [&](std::string_view f) { return trimmedRight(rows::text(*list, f)); };
  const int64_t vip = rows::integer(*list, "VIP");
  // This order is that of the captions in ContactsWindow, and printed() relies on index 18. The
  // outer trim of the name removes the joining blank when one part is missing: "Jan" without a
  // surname stays "Jan".
  c = {std::to_string(rows::integer(*list, "KOD")),
       trimmed(trimmed(text("IMIE")) + " " + trimmed(text("NAZWISKO"))),
       trimmed(text("PREZES")) == "T" ? "prezes" : "pracownik",
       text("TELEFON"),
       text("KOMORKA"),
       text("E_MAIL"),
       vip == 1 ? "VIP" : vip == -1 ? "@" : "",
       timeText(rows::dateTime(*list, "TIME_REJ")),
       text("USER_REJ"),
       timeText(rows::dateTime(*list, "TIME_UPD")),
       text("USER_UPD"),
       text("ZGODA_T"),
       text("ZGODA_S"),
       text("ZGODA_E"),
       text("ZGODA_P"),
       text("ZGODA_A"),
       text("ZGODA_B"),
       text("ZGODA_C"),
       timeText(rows::dateTime(*list, "TIME_ROD")),
       text("HOBBYS")};
  if (wasEof) standOn(*list, rows_, -1);
  else (void)list->goTo(was);
  return c;
}

// Column 18 is "RODO", the time of the first print.
bool ContactBook::printed(int row) const { return !cells(row)[18].empty(); }

std::string ContactBook::firstName() const { return trimmed(panel().imie); }
std::string ContactBook::surname() const { return trimmed(panel().nazwisko); }

int ContactBook::inputLimit(std::string_view field) const {
  Table* k = contacts();
  const int i = k != nullptr ? k->fieldIndex(field) : -1;
  if (i < 0) return 0;
  int limit = k->field(i).width;
  for (const Limit& l : kPanelLimits)
    if (l.field == field) limit = std::min(limit, l.chars);
  return limit;
}

// Stops at the first refusal, so the user hears of one field at a time. An empty landline passes
// silently, while an empty mobile number or e-mail needs a yes; a no counts as a refusal and sends
// the cursor to that field.
ContactField ContactBook::check(const ContactPanel& p) const {
  ui::Ui& u = ui::current();
  const std::string fix = pl("Popraw lub wyczyść pole...");
  const auto refuse = [&](const std::string& text) {
    u.message(text, fix, ui::Icon::Warning, ui::Buttons::Ok, kNoticeTime);
  };
  if (!p.telefon.empty()) {
    // Measures the trans_9 form, the same one keepSearchKeys() stores, not the characters as
    // typed.
    const size_t digits = textpl::trans_9(p.telefon).size();
    if (digits < 9) {
      refuse(pl("Telefon stacjonarny powinien mieć wraz z prefiksem co najmniej 9 znaków a ma tylko: ") +
             std::to_string(digits) + "...");
      return ContactField::Telefon;
    }
  }
  if (p.komorka.empty()) {
    if (!u.question(pl("Chcesz zapisać osobę kontaktową bez podania numeru komórki?"), pl("Na pewno?!")))
      return ContactField::Komorka;
  } else if (const size_t digits = textpl::trans_9(p.komorka).size(); digits < 9) {
    refuse(pl("Telefon komórkowy powinien mieć co najmniej 9 znaków a ma tylko: ") + std::to_string(digits) + "...");
    return ContactField::Komorka;
  }
  // Only a truly empty text is asked about; one made of blanks has no "@" and is refused.
  if (p.eMail.empty()) {
    if (!u.question(pl("Chcesz zapisać osobę kontaktową bez adresu e-mail?"), pl("Na pewno?!")))
      return ContactField::EMail;
  } else if (p.eMail.find('@') == std::string::npos) {
    refuse(pl("Adres e-mail powinien zawierać znak '@'..."));
    return ContactField::EMail;
  }
  return ContactField::None;
}

bool ContactBook::save(bool isNew, const ContactPanel& p, ContactField* focus) {
  KeepSelectedArea keep;
  const ContactField refused = check(p);
  // Set even when all checks pass: false together with None tells the caller that the contact
  // itself could not be reached, locked or written.
  if (focus != nullptr) *focus = refused;
  if (refused != ContactField::None) return false;
  Table* k = contacts();
  const uint32_t rekord = record();
  if (k == nullptr || (!isNew && rekord == 0) || !selectContacts()) return false;
  // Read once, so that the stamps in KNTK and those of new search keys carry the same time.
  const DateTime now = Clock::now();
  const std::string user = globals::text("has_user");
  const int64_t prac = globals::integer("has_prac");
  RowWrite w(*k);
  if (isNew) {
    w.text("RODZAJ", kind_);
    w.number("KOD", code_);
    w.value("TIME_REJ", Value::dateTime(now));
    w.text("USER_REJ", user);
    w.number("PRAC_REJ", prac);
    w.text("USER_LOG", "");
    w.text("USER_PAS", "");
  } else {
    if (!k->goTo(rekord).isOk() || k->eof()) return false;
    // The lock comes before the test for deletion. Tested the other way round, another workstation
    // could delete the row between the test and the write.
    if (!lockRowOrTell()) return false;
    if (k->deleted()) {
      // Another workstation deleted the contact: a correction written into
      // the hidden row would be lost without a word.
      k->unlock();
      ui::current().message(pl("Ten kontakt został w międzyczasie usunięty na innym stanowisku..."),
                            pl("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok, kNoticeTime);
      rebuild();
      setCurrent(0);
      if (focus != nullptr) *focus = ContactField::Gone;
      return false;
    }
    w.value("TIME_UPD", Value::dateTime(now));
    w.text("USER_UPD", user);
    w.number("PRAC_UPD", prac);
    // A row that never got a registration stamp is given one now, with "S_AUT" and -1 in place of
    // the user, who only corrects the contact and did not enter it.
    if (rows::dateTime(*k, "TIME_REJ").isEmpty()) {
      w.value("TIME_REJ", Value::dateTime(now));
      w.text("USER_REJ", "S_AUT");
      w.number("PRAC_REJ", -1);
    }
  }
  panelInto(w, p);
  // A new contact is appended whole in one step, so that no blank row is
  // left behind when the write fails.
  const bool written = (isNew ? w.append(*k) : w.write(*k)) && k->flush(true).isOk();
  k->unlock();
  if (!written) return false;

  rebuild();
  // The last row becomes current whichever contact was corrected: with three contacts, correcting
  // row 0 leaves row 2 current.
  setCurrent(size() - 1);

  // The customer's card follows the contact saved last. The contact is already stored, so a card
  // that is missing, locked or not written does not change the result.
  if (Table* odb = workAreas().byAlias("ODB"); odb != nullptr && workAreas().selectAlias("ODB")) {
    if (odb->setOrder(tag::kCode).isOk() && odb->seekKey(keys::register1(code_)).isOk() && odb->found() &&
        lockRowOrTell()) {
      RowWrite card(*odb);
      for (size_t i = 0; i < 3; ++i) card.text(kCardConsents[i], p.consents[i]);
      (void)card.write(*odb);
      (void)odb->flush(true);
      odb->unlockRecord(odb->recno());
    }
  }
  keepSearchKeys(code_, p, now);
  return true;
}

bool ContactBook::remove() {
  KeepSelectedArea keep;
  const uint32_t rekord = record();
  Table* k = contacts();
  if (rekord == 0 || k == nullptr) return false;
  const std::string title = firstName() + "  " + surname();
  if (!ui::current().question(pl("Czy aby na pewno usunąć ten kontakt z kartoteki?"), title)) return false;
  // KNTK must be selected and standing on the record before the lock is asked for; the first step
  // that fails ends the chain with nothing deleted.
  if (!selectContacts() || !k->goTo(rekord).isOk() || k->eof() || !lockRowOrTell()) return false;
  const bool deleted = k->deleteRow().isOk() && k->flush(true).isOk();
  k->unlockRecord(rekord);
  if (!deleted) return false;
  Table* list = workAreas().byAlias(kListAlias);
  const int row = current_;
  if (list != nullptr && workAreas().selectAlias(kListAlias) && !list->eof()) (void)list->deleteRow();
  if (list != nullptr) rows_ = visibleRows(*list);
  // The next contact moves up into the freed index and becomes current. Deleting the last of three
  // gives min(2, 1) = 1, the one before it; deleting the only one gives -1, none.
  setCurrent(std::min(row, size() - 1));
  return true;
}

bool ContactBook::printConsent(char formKind, const ContactPanel& p) {
  KeepSelectedArea keep;
  reloadConsentTexts();
  // Any letter other than 'S' and 'Z' counts as 'F', so the choices further down need no case for
  // an unknown kind.
  if (formKind != 'S' && formKind != 'Z') formKind = 'F';
  const uint32_t rekord = record();
  if (rekord == 0) return false;
  setConsentTexts(formKind);
  setPersonalData(p, nip_, description_, code_);
  const std::string title = trimmed(p.imie) + "  " + trimmed(p.nazwisko);
  if (!ui::current().question(pl("Czy mam wydrukować formularz zgody na przetwarzanie?"), title)) return false;
  Table* list = workAreas().byAlias(kListAlias);
  if (list == nullptr) return false;
  // The layout prints the working list's row, which holds no login or
  // password, so no layout can print them.
  std::unique_ptr<report::RowSource> source = report::tableRows(*list, report::Rows::Current);
  const ConsentPrintTarget& chooser = targetSlot();
  const print::Target target = chooser ? chooser() : print::Target::prompt();
  print::PrintResult result;
  const report::ReportStatus st = report::printReport(report::layoutPath(formKind == 'F' ? "dr_rodo2" : "dr_rodo"),
                                                      *source, &framework::programScope(), target, &result);
  // The report read its row through the working list, so its source is let go first and the cursor
  // is then stood on the current contact again.
  source.reset();
  setCurrent(current_);
  if (!st.ok() || !result.ok()) return false;
  Table* k = contacts();
  // The form has been printed by now, so a record that cannot be reached or locked only loses its
  // stamps and the answer is still true.
  if (k == nullptr || !selectContacts() || !k->goTo(rekord).isOk() || k->eof() || !lockRowOrTell()) return true;
  const DateTime now = Clock::now();
  const std::string user = globals::text("has_user");
  RowWrite w(*k);
  // TIME_ROD and USER_ROD keep the first print and are never overwritten here; TIME_RDR and
  // USER_RDR are renewed by each print.
  if (rows::dateTime(*k, "TIME_ROD").isEmpty()) {
    w.value("TIME_ROD", Value::dateTime(now));
    w.text("USER_ROD", user);
  }
  w.value("TIME_RDR", Value::dateTime(now));
  w.text("USER_RDR", user);
  (void)w.write(*k);
  (void)k->flush(true);
  k->unlockRecord(rekord);
  return true;
}

void ContactBook::take() const {
  const ContactPanel p = panel();
  globals::setText("glob_nazwa_1", trimmedRight(p.nazwisko));
  globals::setText("glob_nazwa_2", trimmedRight(p.imie));
}

}  // namespace till::siblings
