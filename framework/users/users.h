#pragma once
// Users and the log-in: the users table KODY (opened shared in its fixed
// work area under its own name), the stored password form, the logged-user
// variables (`has_*`, framework/settings/globals.h) and the workstation's day login
// cache, plus the log-in dialog's logic as a class the thin window drives.
//
// Passwords: PASWORD holds nothing (the user has none yet), a salted
// Argon2id hash (platform/base/secret.h) of the normalised password
// (trimmed, upper-cased, so the check ignores letter case and surrounding
// blanks), or, from older data, the password in clear. A clear value is
// accepted once and replaced by its hash at that successful log-in. A
// table whose PASWORD is still too narrow for a hash keeps its clear values
// (those users still log in) and takes no new password, since a password is
// never stored in clear. No password, hashed or plain, is ever shown,
// logged or returned here.
//
// The logged-user variables change only when a log-in dialog ends: filled
// from the user's row on success, set to "nobody" on any failure or cancel.
// A user whose rights contain "BLOKADA" is refused.
//
// Texts are Windows-1250 bytes. Nothing here throws; table failures have
// gone to the error handler and are reported as false / a failed outcome,
// with nothing written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/date.h"

namespace till::tables {
class Table;
}

namespace till::framework {

// ---- pure helpers ---------------------------------------------------------

// The key a typed login is sought by: trimmed, letters upper-cased, blank
// filled (or cut) to the 4 characters of KOD. "AB" gives "AB  ", which is
// never taken for "ABCD".
std::string loginKey(std::string_view typed);

// The password as it is hashed and compared: trimmed, letters upper-cased.
std::string normalisedPassword(std::string_view typed);

// True when `typed` matches the stored form `stored` (a PASWORD value, its
// padding blanks included or not): an empty stored form never matches; a
// hash is checked against the normalised typed text; an old clear value
// matches when both, trimmed and upper-cased, are equal.
bool decr_pas(std::string_view typed, std::string_view stored);

// The stored form of a newly chosen or upgraded password: the hash of the
// normalised text. "" when hashing failed; the caller must then store
// nothing.
std::string passwordStoredForm(std::string_view typed);

// A character shift kept for the sibling programs' data; it hides nothing
// and protects nothing. Of `text`, the first n characters are kept, n being
// the length of the text without its leading and trailing blanks, and the
// i-th of them (from the very first, leading blanks counted) has its code
// raised (crypt_wki) or lowered (decrypt_wki) by i, wrapping within the
// byte range 0..255 so that each undoes the other. "" gives "".
std::string crypt_wki(std::string_view text);
std::string decrypt_wki(std::string_view text);

// True when the rights text `accMod` blocks its user: it contains
// "BLOKADA" anywhere (rights are substring tests, so a blocked user with
// other letters must not pass them).
bool isBlockedRights(std::string_view accMod);

// The base folder to use for a FOLDER value: the value trimmed, or "c:\"
// when that is empty or holds a blank.
std::string baseFolderOf(std::string_view folderField);

// ---- the users table ------------------------------------------------------

// The table open under the alias KODY, nullptr when none.
tables::Table* kodyTable();

// Opens KODY of the database ZORU in the data folder `sys_dir` shared into
// its work area, unless it is open already. The selected work area is
// restored afterwards. False, nothing shown by this routine, when it could
// not be opened.
bool openKody();

// The record number of the visible row whose KOD equals loginKey(typed),
// 0 when none (the table's record pointer is left where it was).
uint32_t findLogin(tables::Table& t, std::string_view typed);

// One user's row as the log-in and the administration read it (no password
// value: only whether there is one). Texts as the record holds them, blank
// filled to their widths.
struct UserRow {
  uint32_t recno = 0;
  std::string kod, imie, nazwisko, accMod, magazyn, fakDop, folder, folderPrt, info;
  int64_t kasa = 0, nrPrac = 0;
  DateTime logIn;
  bool hasPassword = false;
};

// The current row of `t` (recno 0 and empty fields at end-of-file).
UserRow readUserRow(const tables::Table& t);

// "first-name surname", each trimmed.
std::string displayName(const UserRow& u);

// ---- the logged-user variables -------------------------------------------

// Fills the `has_*` variables from `u`: has_user, has_status, has_dop and
// has_magazyn at field width, the names trimmed, has_kasa the desk (0 is
// desk 1), has_prac, has_folder by baseFolderOf, has_fol_prt trimmed.
void setLoggedUser(const UserRow& u);

// Nobody logged in: names, login and rights empty, desk and employee
// number 1, warehouse list, suffix and printer folder empty, base folder
// "c:\".
void clearLoggedUser();

// ---- the day login cache --------------------------------------------------

// The workstation's folder of the cache, as the program names it.
inline constexpr std::string_view kDayCacheFolder = "c:\\pelnor\\logs";

// The login confirmed at this workstation today (trimmed), nullopt when the
// folder or today's file is missing or the file is unreadable. A file that
// still holds a password value is rewritten at once with the login alone
// (when that rewrite fails the file is erased), so no password stays there.
std::optional<std::string> readDayLogin();

// Erases every "*.has" file of the folder, then writes today's file holding
// `day_has_login` = `login` (trimmed). False when the folder is missing or
// the file could not be written (no file of today is left then).
bool writeDayLogin(std::string_view login);

// Erases today's cache file, when there is one.
void eraseDayLogin();

// ---- the log-in dialog's logic -------------------------------------------

// One log-in: what the dialog shows and does between opening and closing.
// The window shows initialLogin() in its login field, nameLabel() in its
// name label, the repetition field while repeatShown(), moves the focus to
// focus(), and closes once finished(). Every message goes through the Ui
// service. A session gives one password attempt.
class LoginSession {
 public:
  enum class Focus { Login, Password, Repeat };

  // The opening steps: today's cached login, the dots of the name label,
  // KODY opened when needed. False when KODY could not be opened: the
  // message was shown (4 s), the session has finished with no user, and
  // the dialog must not appear.
  bool open();

  // The focus left the login field holding `typed`: the name label shows
  // the user's name (and the focus belongs to the password) or "nieznany
  // użytkownik..." (the focus stays where the user sent it). A blocked
  // user, or KODY no longer open, shows its message and finishes the
  // session with no user.
  void leaveLogin(std::string_view typed);

  // "Zatwierdź...". Either waits (a message shown, the repetition asked
  // for, or the fields to be emptied: fieldsCleared() tells), or finishes:
  // on success the row has its log-in stamp (and a hash in place of a clear
  // or empty password), the logged-user variables are filled, the user's
  // settings copies are read and the day cache updated. A wrong password
  // erases today's cache; a first password that cannot be stored (hashing
  // failed, the field too narrow, the row not written) ends with no user.
  void confirm(std::string_view login, std::string_view password, std::string_view repeat);

  // "Rezygnacja", Esc: finishes with no user.
  void cancel();

  bool finished() const { return finished_; }
  bool succeeded() const { return succeeded_; }
  const std::string& initialLogin() const { return initialLogin_; }
  const std::string& nameLabel() const { return nameLabel_; }
  bool repeatShown() const { return repeatShown_; }
  Focus focus() const { return focus_; }
  // The last confirm asked the window to empty its three fields.
  bool fieldsCleared() const { return fieldsCleared_; }

  // The caption of the dialog.
  static std::string caption();

 private:
  void fail();
  void succeed(const UserRow& u);
  // True when blocked (message shown, session failed).
  bool refuseBlocked(const UserRow& u);

  bool finished_ = false;
  bool succeeded_ = false;
  bool repeatShown_ = false;
  bool fieldsCleared_ = false;
  Focus focus_ = Focus::Login;
  std::optional<std::string> cachedLogin_;
  std::string initialLogin_;
  std::string nameLabel_;
};

}  // namespace till::framework
