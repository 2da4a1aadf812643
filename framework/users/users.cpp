// Users and the log-in: stored password form, the users table, the logged
// user, the day login cache and the log-in dialog's logic.

#include "framework/users/users.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "framework/errors/table_access.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/base/secret.h"
#include "platform/memvars/memstore.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

std::string rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string textField(const tables::Table& t, std::string_view name) {
  Value v = t.value(name);
  return v.type() == ValueType::Text ? v.asText() : std::string();
}

int64_t numberField(const tables::Table& t, std::string_view name) {
  Value v = t.value(name);
  return v.type() == ValueType::Number ? v.asNumber().toInt64() : 0;
}

void say(std::string_view text, std::string_view title, ui::Timeout timeout, ui::Icon icon = ui::Icon::Warning) {
  ui::current().message(std::string(text), std::string(title), icon, ui::Buttons::Ok, timeout);
}

// Shifts each kept character by +i or -i (see crypt_wki), wrapping in the
// byte range so that the two routines undo each other.
std::string shifted(std::string_view text, int direction) {
  if (text.empty()) return {};
  const size_t n = textpl::trim(text).size();
  std::string out(text.substr(0, n));
  for (size_t i = 0; i < n; ++i) {
    int code = static_cast<unsigned char>(out[i]) + direction * static_cast<int>((i + 1) % 256);
    out[i] = static_cast<char>(((code % 256) + 256) % 256);
  }
  return out;
}

// Today's cache file as a native path (found regardless of letter case),
// nullopt when the cache folder is missing or cannot be reached.
std::optional<fs::path> todayCacheFile() {
  const PathMap map = PathMap::current();
  ResolvedPath folder = map.resolveCp1250(kDayCacheFolder);
  std::error_code ec;
  if (!folder.ok() || !fs::is_directory(folder.native.toStdString(), ec)) return std::nullopt;
  ResolvedPath file =
      map.resolveCp1250(std::string(kDayCacheFolder) + "\\" + Clock::today().toDtos() + ".has");
  if (!file.ok()) return std::nullopt;
  return fs::path(file.native.toStdString());
}

// The stored form of `password` when it fits the table's PASWORD field
// (a table not yet widened by the structure verification cannot hold it),
// "" otherwise.
std::string fittingStoredForm(const tables::Table& t, std::string_view password) {
  const int field = t.fieldIndex("PASWORD");
  if (field < 0) return {};
  std::string hash = passwordStoredForm(password);
  return hash.size() <= static_cast<size_t>(t.field(field).width) ? hash : std::string();
}

bool isCacheFileName(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".has";
}

}  // namespace

// ---- pure helpers ---------------------------------------------------------

std::string loginKey(std::string_view typed) {
  std::string key = textpl::up_pl(textpl::trim(typed));
  key.resize(4, ' ');
  return key;
}

std::string normalisedPassword(std::string_view typed) { return textpl::up_pl(textpl::trim(typed)); }

bool decr_pas(std::string_view typed, std::string_view stored) {
  const std::string storedText = textpl::trim(stored);
  if (storedText.empty()) return false;
  if (isHashed(storedText)) return verifySecret(storedText, normalisedPassword(typed));
  // An old value kept in clear: accepted this once, replaced at the log-in.
  return textpl::up_pl(storedText) == normalisedPassword(typed);
}

std::string passwordStoredForm(std::string_view typed) { return hashSecret(normalisedPassword(typed)); }

std::string crypt_wki(std::string_view text) { return shifted(text, +1); }
std::string decrypt_wki(std::string_view text) { return shifted(text, -1); }

bool isBlockedRights(std::string_view accMod) { return accMod.find("BLOKADA") != std::string_view::npos; }

std::string baseFolderOf(std::string_view folderField) {
  std::string f = textpl::trim(folderField);
  if (f.empty() || f.find(' ') != std::string::npos) return "c:\\";
  return f;
}

// ---- the users table ------------------------------------------------------

tables::Table* kodyTable() { return tables::workAreas().byAlias("KODY"); }

bool openKody() {
  if (kodyTable()) return true;
  auto& wa = tables::workAreas();
  const int previous = wa.selected();
  const std::string dir = fun_pth(globals::text("sys_dir"));
  wa.select(area::kKody);
  const bool ok = open_dbc(dir + "ZORU", dir + "KODY", "S", "KODY");
  wa.select(previous);
  return ok && kodyTable() != nullptr;
}

uint32_t findLogin(tables::Table& t, std::string_view typed) {
  const std::string key = loginKey(typed);
  const int kod = t.fieldIndex("KOD");
  if (kod < 0) return 0;
  tables::Status s = t.locate([&](const tables::RowView& r) {
    auto raw = r.rawField(kod);
    return std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()) == key;
  });
  return s.isOk() && t.found() && !t.eof() ? t.recno() : 0;
}

UserRow readUserRow(const tables::Table& t) {
  UserRow u;
  if (t.eof()) return u;
  u.recno = t.recno();
  u.kod = textField(t, "KOD");
  u.imie = textField(t, "IMIE");
  u.nazwisko = textField(t, "NAZWISKO");
  u.accMod = textField(t, "ACC_MOD");
  u.magazyn = textField(t, "MAGAZYN");
  u.fakDop = textField(t, "FAK_DOP");
  u.folder = textField(t, "FOLDER");
  u.folderPrt = textField(t, "FOLDER_PRT");
  u.info = textField(t, "INFO");
  u.kasa = numberField(t, "KASA");
  u.nrPrac = numberField(t, "NR_PRAC");
  Value in = t.value("LOG_IN");
  if (in.type() == ValueType::DateTime) u.logIn = in.asDateTime();
  u.hasPassword = !textpl::trim(textField(t, "PASWORD")).empty();
  return u;
}

std::string displayName(const UserRow& u) { return textpl::trim(u.imie) + " " + textpl::trim(u.nazwisko); }

// ---- the logged-user variables -------------------------------------------

void setLoggedUser(const UserRow& u) {
  globals::setText("has_user", u.kod);
  globals::setText("has_imie", rtrim(u.imie));
  globals::setText("has_nazwisko", rtrim(u.nazwisko));
  globals::setText("has_status", u.accMod);
  globals::setInt("has_kasa", u.kasa == 0 ? 1 : u.kasa);
  globals::setInt("has_prac", u.nrPrac);
  globals::setText("has_magazyn", u.magazyn);
  globals::setText("has_dop", u.fakDop);
  globals::setText("has_folder", baseFolderOf(u.folder));
  globals::setText("has_fol_prt", textpl::trim(u.folderPrt));
}

void clearLoggedUser() {
  globals::declareLoggedUser();
  globals::setInt("has_kasa", 1);
  globals::setInt("has_prac", 1);
}

// ---- the day login cache --------------------------------------------------

std::optional<std::string> readDayLogin() {
  std::optional<fs::path> file = todayCacheFile();
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  MemStore cache;
  if (!cache.restore(*file).ok()) return std::nullopt;
  const MemVar* login = cache.find("day_has_login");
  std::optional<std::string> result;
  if (login && login->value.type() == ValueType::Text) result = textpl::trim(login->value.asText());
  if (cache.find("day_has_pass")) {
    // Older programs kept the password beside the login: drop it now.
    if (!result || !writeDayLogin(*result)) eraseDayLogin();
  }
  return result;
}

bool writeDayLogin(std::string_view login) {
  std::optional<fs::path> file = todayCacheFile();
  if (!file) return false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(file->parent_path(), ec))
    if (entry.is_regular_file(ec) && isCacheFileName(entry.path())) fs::remove(entry.path(), ec);
  MemStore cache;
  if (!cache.set("day_has_login", Value::text(textpl::trim(login))).ok()) return false;
  if (!cache.save("day_has_login", *file).ok()) {
    fs::remove(*file, ec);
    return false;
  }
  return true;
}

void eraseDayLogin() {
  if (std::optional<fs::path> file = todayCacheFile()) {
    std::error_code ec;
    fs::remove(*file, ec);
  }
}

// ---- the log-in dialog's logic -------------------------------------------

std::string LoginSession::caption() { return pl("Logowanie użytkownika systemu ") + globals::text("glob_sys"); }

bool LoginSession::open() {
  finished_ = succeeded_ = repeatShown_ = fieldsCleared_ = false;
  focus_ = Focus::Login;
  cachedLogin_ = readDayLogin();
  initialLogin_ = cachedLogin_.value_or("");
  nameLabel_ = std::string(18, '.');
  if (!openKody()) {
    say(pl("Nie udało się otworzyć pliku haseł w lokalizacji: ") + globals::text("sys_dir"),
        pl("Spróbuj ponownie..."), 4000ms);
    fail();
    return false;
  }
  return true;
}

void LoginSession::leaveLogin(std::string_view typed) {
  if (finished_) return;
  tables::Table* t = kodyTable();
  if (!t) {
    say(pl("Spróbuj ponownie..."), pl("Nie udało się dostać do pliku haseł"), std::nullopt);
    fail();
    return;
  }
  if (!textpl::trim(typed).empty() && findLogin(*t, typed) != 0) {
    UserRow u = readUserRow(*t);
    nameLabel_ = displayName(u);
    if (!refuseBlocked(u)) focus_ = Focus::Password;
  } else {
    nameLabel_ = pl("nieznany użytkownik...");
    focus_ = Focus::Login;
  }
}

void LoginSession::confirm(std::string_view login, std::string_view password, std::string_view repeat) {
  if (finished_) return;
  fieldsCleared_ = false;
  if (textpl::trim(login).empty() || textpl::trim(password).empty()) {
    say(pl("Musisz podać identyfikator i hasło... (jeśli nie znasz, wciśnij ESC)"), pl("Nic z tego"),
        std::nullopt);
    focus_ = Focus::Login;
    return;
  }
  tables::Table* t = kodyTable();
  if (!t) {
    say(pl("Spróbuj ponownie za chwilę..."), pl("Nie udało się dostać do pliku haseł"), std::nullopt);
    fail();
    return;
  }
  if (findLogin(*t, login) == 0) {
    nameLabel_ = pl("nieznany użytkownik...");
    fieldsCleared_ = true;
    focus_ = Focus::Login;
    return;
  }
  const UserRow u = readUserRow(*t);
  if (refuseBlocked(u)) return;

  const std::string stored = textpl::trim(textField(*t, "PASWORD"));
  std::vector<std::pair<int, Value>> write = {{t->fieldIndex("LOG_IN"), Value::dateTime(Clock::now())}};
  if (stored.empty()) {
    // First log-in: the password is chosen now and must be typed twice alike.
    if (textpl::trim(password) != textpl::trim(repeat)) {
      repeatShown_ = true;
      focus_ = Focus::Repeat;
      return;
    }
    std::string hash = fittingStoredForm(*t, password);
    if (hash.empty()) {
      say(pl("Nie udało się zapisać hasła..."), pl("Nic z tego"), std::nullopt);
      fail();
      return;
    }
    write.emplace_back(t->fieldIndex("PASWORD"), Value::text(std::move(hash)));
  } else if (!decr_pas(password, stored)) {
    say(pl("Wiesz co... włamywaczu? ...spadaj! :)"), pl("Błędne hasło..."), std::nullopt);
    eraseDayLogin();
    fail();
    return;
  } else if (!isHashed(stored)) {
    // An old clear value: replaced by its hash in the same write. Should
    // that be impossible, the clear value stays until a later log-in.
    if (std::string hash = fittingStoredForm(*t, password); !hash.empty())
      write.emplace_back(t->fieldIndex("PASWORD"), Value::text(std::move(hash)));
  }

  const bool written = t->replaceRow(write).isOk();
  (void)t->flush(true);
  t->unlockRecord(u.recno);
  if (!written && stored.empty()) {
    // The chosen password is not stored, so there is nothing to log in with;
    // the error handler has told the user why.
    fail();
    return;
  }
  succeed(u);
}

void LoginSession::cancel() {
  if (!finished_) fail();
}

bool LoginSession::refuseBlocked(const UserRow& u) {
  if (!isBlockedRights(u.accMod)) return false;
  say(pl("Twój identyfikator został zablokowany przez administratora..."), pl("Nic z tego..."), 4000ms);
  fail();
  return true;
}

void LoginSession::fail() {
  clearLoggedUser();
  finished_ = true;
  succeeded_ = false;
}

void LoginSession::succeed(const UserRow& u) {
  nameLabel_ = displayName(u);
  setLoggedUser(u);
  if (MemStatus st = settings::reloadAfterLogIn(); !st.ok()) say(st.message(), "", std::nullopt);
  const std::string login = textpl::trim(u.kod);
  if (!cachedLogin_ || *cachedLogin_ != login) (void)writeDayLogin(login);
  finished_ = true;
  succeeded_ = true;
}

}  // namespace till::framework
