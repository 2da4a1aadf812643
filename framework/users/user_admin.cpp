// The user administration's logic.

#include "framework/users/user_admin.h"

#include "framework/errors/program_scope.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "framework/users/users.h"
#include "platform/base/cp1250.h"
#include "platform/report/report.h"
#include "platform/tables/expr.h"
#include "platform/tables/table.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

using namespace std::chrono_literals;

// The source literals are UTF-8 while the program's texts are Windows-1250 bytes, so a message or
// label with Polish letters passes through here before it is stored or shown.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

// Only trailing blanks go: "JAN  " gives "JAN", " JAN" stays as it is, and a text of nothing but
// blanks gives an empty one.
std::string rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// `text` cut to the width of field `name` of `t`.
Value cut(const tables::Table& t, std::string_view name, std::string_view text) {
  // A field the table lacks has a negative index, and its text is then left whole. Otherwise the
  // width counts bytes: 30 bytes for a field of width 25 keep the first 25, and shorter text is
  // not padded here.
  int i = t.fieldIndex(name);
  size_t width = i < 0 ? text.size() : static_cast<size_t>(t.field(i).width);
  return Value::text(std::string(text.substr(0, std::min(width, text.size()))));
}

// The fields a printout of the user list may read: every field but the
// password.
std::vector<tables::FieldSpec> printableFields(const tables::Table& t) {
  std::vector<tables::FieldSpec> out = t.structure();
  // Names are compared in upper case, so the field is dropped however the table spells its case.
  std::erase_if(out, [](const tables::FieldSpec& f) { return memUpper(f.name) == "PASWORD"; });
  return out;
}

}  // namespace

// "ABCDE" is kept as "ABC". An empty suffix leaves the code empty, which makes print() fall back
// to `glob_sys`.
UserAdmin::UserAdmin(std::string_view suffix) : printCode_(suffix.substr(0, std::min<size_t>(3, suffix.size()))) {}

std::string UserAdmin::caption(std::string_view suffix) {
  return pl("Definiowanie listy użytkowników systemu ") + std::string(suffix);
}

bool UserAdmin::databaseBuilt() {
  const std::string dir = fun_pth(globals::text("sys_dir"));
  const std::string native = nativePath(dir + "KODY.DBF");
  std::error_code ec;
  // The overload with an error code reports failure without throwing. A path that cannot be
  // examined counts as a missing file and leads to the message.
  if (!native.empty() && std::filesystem::is_regular_file(native, ec)) return true;
  ui::current().message(pl("Skorzystaj z opcji 'weryfikacja struktur', baza danych nie została zbudowana..."),
                        pl("Folder roboczy: ") + dir, ui::Icon::Warning, ui::Buttons::Ok, 5000ms);
  return false;
}

bool UserAdmin::open() {
  globals::setText("stat_kor", "N");
  input_ = Input::None;
  details_ = Details{};
  details_.folder = "c:\\";
  nameLabel_.clear();
  lastLogIn_.clear();
  passwordState_.clear();
  canAdd_ = true;
  // No user is shown yet, so nothing can be edited, cleared or blocked. show() turns these on once
  // the gate has passed.
  canEdit_ = canSave_ = canClearPassword_ = canBlock_ = false;
  if (!openKody()) {
    ui::current().message(pl("Nie udało się otworzyć pliku haseł w lokalizacji: ") + globals::text("sys_dir"),
                          pl("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok, 4000ms);
    closeRequested_ = true;
    return false;
  }
  // A row left with an empty login (an interrupted addition) goes first.
  std::vector<GridRow> rows = grid();
  // The grid is sorted by login and a blank one sorts first, so testing the front row is enough.
  // One such row is removed per opening.
  if (!rows.empty() && textpl::trim(rows.front().login).empty()) {
    tables::Table& t = *kodyTable();
    // The change is flushed only when both the move and the deletion worked, but the record lock
    // is released either way.
    if (t.goTo(rows.front().recno).isOk() && t.deleteRow().isOk()) (void)t.flush(true);
    t.unlockRecord(rows.front().recno);
  }
  return true;
}

bool UserAdmin::gate(std::string_view typed, bool chosenNow) {
  // Later calls repeat the first answer without checking anything again, so a second report of the
  // same gate cannot change the outcome.
  if (gateUsed_) return gatePassed_;
  gateUsed_ = true;
  // An identifier chosen just before skips the comparison, but not the need for an open table.
  if (!kodyTable() || (!chosenNow && !installSettings().verifyAdminId(typed))) {
    closeRequested_ = true;
    return false;
  }
  gatePassed_ = true;
  // With no users the gate still passes. The details then stay as open() left them and only adding
  // is available.
  if (std::vector<GridRow> rows = grid(); !rows.empty()) show(rows.front().recno);
  return true;
}

std::vector<UserAdmin::GridRow> UserAdmin::grid() const {
  std::vector<GridRow> rows;
  tables::Table* t = kodyTable();
  if (!t) return rows;
  // The walk moves the one cursor of the table, and save(), clearPassword() and block() act on the
  // row it stands on. The position is therefore put back at the end. 0 means there was no row to
  // return to.
  const uint32_t keep = t->eof() ? 0 : t->recno();
  for (tables::Status s = t->goTop(); s && !t->eof(); s = t->skip()) {
    UserRow u = readUserRow(*t);
    GridRow g;
    g.recno = u.recno;
    g.login = u.kod;
    g.imie = u.imie;
    g.blocked = isBlockedRights(u.accMod);
    g.nazwisko = textpl::trim(u.nazwisko) + (g.blocked ? "  -  blokada" : "");
    g.rights = u.accMod;
    g.folder = u.folder;
    rows.push_back(std::move(g));
  }
  // Logins compare byte by byte, and rows with equal logins keep their order in the table.
  std::stable_sort(rows.begin(), rows.end(), [](const GridRow& a, const GridRow& b) { return a.login < b.login; });
  if (keep != 0) (void)t->goTo(keep);
  return rows;
}

uint32_t UserAdmin::current() const {
  tables::Table* t = kodyTable();
  return t && !t->eof() ? t->recno() : 0;
}

void UserAdmin::show(uint32_t recno) {
  tables::Table* t = kodyTable();
  if (!t || recno == 0 || !t->goTo(recno).isOk()) return;
  const UserRow u = readUserRow(*t);
  // The values follow the declaration order of Details. The nine texts and the two numbers share
  // their types, so a swapped pair would still compile and show data in the wrong field.
  details_ = Details{rtrim(u.kod),     rtrim(u.imie), rtrim(u.nazwisko), rtrim(u.accMod),
                     rtrim(u.info),    baseFolderOf(u.folder), rtrim(u.folderPrt), rtrim(u.fakDop),
                     rtrim(u.magazyn), u.nrPrac,      u.kasa};
  nameLabel_ = displayName(u);
  lastLogIn_ = pl("ostatnie logowanie: ") + (u.logIn.isEmpty() ? std::string("brak danych") : u.logIn.toText());
  passwordState_ = u.hasPassword ? pl("ma swoje hasło") : pl("nie ma hasła");
  canClearPassword_ = u.hasPassword;
  input_ = Input::None;
  canAdd_ = canEdit_ = canBlock_ = true;
  canSave_ = false;
}

// The login, the printer folder and `fakDop` are left alone. The login has to stay because it is
// what the user is typing.
void UserAdmin::resetFound() {
  details_.imie.clear();
  details_.nazwisko.clear();
  details_.accMod.clear();
  details_.magazyn.clear();
  details_.info.clear();
  details_.kasa = 1;
  details_.nrPrac = 0;
  details_.folder = "c:\\";
}

void UserAdmin::lookup(std::string_view typedLogin) {
  details_.kod = std::string(typedLogin);
  tables::Table* t = kodyTable();
  // A match leaves the table on the found user, so current() and a following save() in editing
  // mode refer to that row.
  if (t && findLogin(*t, typedLogin) != 0) {
    const UserRow u = readUserRow(*t);
    details_.imie = rtrim(u.imie);
    details_.nazwisko = rtrim(u.nazwisko);
    details_.accMod = rtrim(u.accMod);
    details_.kasa = u.kasa;
    details_.nrPrac = u.nrPrac;
    details_.magazyn = rtrim(u.magazyn);
    details_.info = rtrim(u.info);
    details_.folder = baseFolderOf(u.folder);
  } else {
    resetFound();
  }
}

void UserAdmin::add() {
  // No row is appended here. The record comes into being in save(), so an abandoned addition
  // leaves nothing in the table.
  input_ = Input::Adding;
  globals::setText("stat_kor", "N");
  canAdd_ = canEdit_ = false;
  canSave_ = true;
  const std::string keptPrinterFolder = details_.folderPrt;
  details_ = Details{};
  details_.kasa = 1;
  details_.folder = "c:\\";
  details_.folderPrt = keptPrinterFolder;
  // The labels show the entry being made, not the user shown before.
  nameLabel_.clear();
  lastLogIn_ = pl("ostatnie logowanie: brak danych");
  passwordState_ = pl("nie ma hasła");
  canClearPassword_ = canBlock_ = false;
}

void UserAdmin::edit() {
  input_ = Input::Editing;
  globals::setText("stat_kor", "K");
  canAdd_ = canEdit_ = false;
  canSave_ = true;
}

bool UserAdmin::editable(Field f) const {
  if (input_ == Input::None) return false;
  // The printer folder opens for editing only. A new user gets the one that add() carried over.
  return f != Field::FolderPrt || input_ == Input::Editing;
}

bool UserAdmin::save(const Details& typed) {
  // The mode is used up before anything can fail, so each attempt ends the input, and after a
  // refusal the fields are read-only until add() or edit() is called.
  const Input was = input_;
  input_ = Input::None;
  canAdd_ = canEdit_ = true;
  canSave_ = false;
  tables::Table* t = kodyTable();
  if (!t || was == Input::None) return false;

  const bool adding = was == Input::Adding;
  // The limits are two and six digits: desk 99 passes, while 100 returns here before a row is
  // appended or changed.
  if (typed.kasa < 0 || typed.kasa > 99 || typed.nrPrac < 0 || typed.nrPrac > 999999) return false;
  if (adding) {
    const std::string key = textpl::up_pl(textpl::trim(typed.kod)).substr(0, 4);
    for (const GridRow& r : grid()) {
      // The first four bytes of the new login are tested as a prefix. "AN" is refused when "ANNA"
      // exists, but "ANNA" is accepted beside "AN". An empty key equals the start of any login.
      if (r.login.compare(0, key.size(), key) == 0) {
        details_ = typed;
        ui::current().message(pl("Wciśnij ENTER..."), pl("Podałeś istniejący identyfikator..."),
                              ui::Icon::Warning);
        return false;
      }
    }
    // The appended row is blank until replaceRow() fills it. An interruption in between leaves the
    // empty login that open() looks for.
    if (!t->appendBlank().isOk()) return false;
  } else if (t->eof()) {
    return false;  // the login typed matches no user
  }

  const uint32_t recno = t->recno();
  // The row goes out in one write. The password is not among the fields, so saving keeps it, and
  // the login joins only for a new user, so editing cannot rename one.
  std::vector<std::pair<int, Value>> row = {
      {t->fieldIndex("IMIE"), cut(*t, "IMIE", typed.imie)},
      {t->fieldIndex("NAZWISKO"), cut(*t, "NAZWISKO", typed.nazwisko)},
      {t->fieldIndex("NR_PRAC"), Value::number(Decimal::fromInt(typed.nrPrac))},
      {t->fieldIndex("ACC_MOD"), cut(*t, "ACC_MOD", textpl::up_pl(typed.accMod))},
      {t->fieldIndex("KASA"), Value::number(Decimal::fromInt(typed.kasa))},
      {t->fieldIndex("INFO"), cut(*t, "INFO", typed.info)},
      {t->fieldIndex("FAK_DOP"), cut(*t, "FAK_DOP", textpl::up_pl(typed.fakDop))},
      {t->fieldIndex("MAGAZYN"), cut(*t, "MAGAZYN", typed.magazyn)},
      {t->fieldIndex("FOLDER"), cut(*t, "FOLDER", baseFolderOf(typed.folder))},
      {t->fieldIndex("FOLDER_PRT"), cut(*t, "FOLDER_PRT", typed.folderPrt)},
  };
  if (adding) row.emplace_back(t->fieldIndex("KOD"), Value::text(loginKey(typed.kod)));
  const bool written = t->replaceRow(row).isOk();
  (void)t->flush(true);
  t->unlockRecord(recno);
  if (written) show(recno);
  return written;
}

void UserAdmin::clearPassword() {
  tables::Table* t = kodyTable();
  if (!t || t->eof() || !canClearPassword_) return;
  const uint32_t recno = t->recno();
  // Labels and button are updated by hand below, and only after a successful write, so a failed
  // one still shows the password as present.
  const bool done = t->replace("PASWORD", Value::text("")).isOk();
  (void)t->flush(true);
  t->unlockRecord(recno);
  if (!done) return;
  passwordState_ = pl("nie ma hasła");
  canClearPassword_ = false;
}

void UserAdmin::block() {
  // Set before the table is consulted, so the value stands in the field even when no row is
  // written, and a later save() stores it.
  details_.accMod = "BLOKADA";
  tables::Table* t = kodyTable();
  if (!t || t->eof()) return;
  // Both sides pass through loginKey(), the form in which save() stores a login, so the two are
  // compared alike.
  if (loginKey(readUserRow(*t).kod) != loginKey(details_.kod)) return;  // a new user: blocked by the save
  const uint32_t recno = t->recno();
  (void)t->replace("ACC_MOD", Value::text("BLOKADA"));
  (void)t->flush(true);
  t->unlockRecord(recno);
}

bool UserAdmin::print(const print::Target& target) {
  tables::Table* t = kodyTable();
  if (!t) return false;
  globals::setText("opis_sys", printCode_.empty() ? globals::text("glob_sys") : printCode_);

  // The list goes through a cursor without the password field, so no
  // layout can print one, in login order.
  std::unique_ptr<tables::Table> list;
  if (!tables::Table::createCursor(printableFields(*t), &list).isOk()) return false;
  const std::vector<tables::FieldSpec> fields = list->structure();
  // The copying below moves the table to every listed row, so the shown record is remembered and
  // restored, even when a copy fails.
  const uint32_t shown = current();
  bool copied = true;
  for (const GridRow& r : grid()) {
    copied = t->goTo(r.recno).isOk() && list->appendBlank().isOk();
    if (!copied) break;
    std::vector<std::pair<int, Value>> values;
    // Values are fetched by name because the cursor lacks one field, so its indexes need not match
    // those of the table.
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) values.emplace_back(i, t->value(fields[i].name));
    copied = list->replaceRow(values).isOk();
    if (!copied) break;
  }
  if (shown != 0) (void)t->goTo(shown);
  if (!copied) return false;
  std::unique_ptr<report::RowSource> rows = report::tableRows(*list, report::Rows::All);
  print::PrintResult result;
  report::ReportStatus st =
      report::printReport(report::layoutPath("dr_kody"), *rows, &programScope(), target, &result);
  return st.ok();
}

}  // namespace till::framework
