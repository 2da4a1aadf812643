#pragma once
// The user administration: the logic behind the window that lists the
// users of KODY, adds, corrects and blocks them, clears a forgotten password
// and prints the list. It works without a logged-in user and is guarded by
// a gate of its own, the installation's administrator identifier (kept
// hashed, checked by installSettings().verifyAdminId). The administrator
// never sees nor sets a password: the only password operation is clearing
// one, after which the user chooses a new one at the next log-in.
//
// The window (framework/users/user_admin_window.h) shows details(), the labels,
// the grid and the button states, and calls one operation per user action.
// Every message goes through the Ui service. Rows are written one at a time
// with the table engine's automatic record locks and flushed at once; a
// write that fails has gone to the error handler and leaves its row as it
// was. Texts are Windows-1250 bytes. Nothing here throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/printing.h"

namespace till::framework {

class UserAdmin {
 public:
  // The detail fields of the window, as typed or as shown (texts without
  // their filling blanks).
  struct Details {
    std::string kod, imie, nazwisko, accMod, info, folder, folderPrt, fakDop, magazyn;
    int64_t nrPrac = 0;
    int64_t kasa = 0;
  };
  enum class Field { Kod, Imie, Nazwisko, NrPrac, AccMod, Kasa, Info, Folder, FolderPrt, FakDop, Magazyn };

  // One line of the user grid. `nazwisko` carries "  -  blokada" and
  // `blocked` makes the row grey whenever the rights block the user (the
  // test the log-in refuses by).
  struct GridRow {
    uint32_t recno = 0;
    std::string login, imie, nazwisko, rights, folder;
    bool blocked = false;
  };

  // `suffix`: what the menu passes (nothing); its first three characters
  // head the printout in place of the system code.
  explicit UserAdmin(std::string_view suffix = {});

  // The window's caption for `suffix`.
  static std::string caption(std::string_view suffix);

  // True when the data folder holds KODY.DBF; otherwise the message asking
  // for the structure verification is shown (5 s) and the window must not
  // open.
  static bool databaseBuilt();

  // Opening: KODY opened when needed (on failure the message is shown, 4 s,
  // and closeRequested() becomes true); a first row in login order with an
  // empty login is deleted; mode "N" in `stat_kor`; details empty (base
  // folder "c:\"), only adding available.
  bool open();

  // The focus left the gate field holding `typed`. Only the first call
  // counts (the field is read-only afterwards). A wrong identifier, or KODY
  // not open, sets closeRequested(); a right one shows the first user.
  // `chosenNow`: the identifier was chosen just before the window opened,
  // which identifies the administrator without typing it again.
  bool gate(std::string_view typed, bool chosenNow = false);
  bool gatePassed() const { return gatePassed_; }
  bool closeRequested() const { return closeRequested_; }

  // The users in login order, read afresh.
  std::vector<GridRow> grid() const;
  // The record the details belong to, 0 when none.
  uint32_t current() const;

  // Shows the user of row `recno` (a grid click or row change): details,
  // labels and password state from the row, every field read-only,
  // unsaved input abandoned.
  void show(uint32_t recno);
  // A change typed into the login field: moves to the user of that login
  // and shows its data, or resets the data when no user has it.
  void lookup(std::string_view typedLogin);

  // "Dopisz nowego": the adding fields editable, details reset (the printer
  // folder of the user last shown is kept), mode "N".
  void add();
  // "Edytuj": the editing fields editable, mode "K".
  void edit();
  // "Zapisz do bazy" with the fields as typed. Mode "N": a login that is a
  // prefix of an existing one (an empty login matches every user) is
  // refused with its message; otherwise a row is appended. Mode "K": the
  // row of the login shown, nothing when none. Texts are cut to their
  // fields; the base folder is "c:\" when empty or holding a blank. A
  // number beyond its field's digits writes nothing. True when a row was
  // written; it is then shown.
  bool save(const Details& typed);
  // "Usuń hasło": empties the shown user's password at once.
  void clearPassword();
  // "BLOKADA": the rights field becomes "BLOKADA"; the shown user, when it
  // is the login in the field, is blocked at once.
  void block();
  // "Wydrukuj": prints the layout dr_kody over the users in login order (no
  // password field reaches the layout) on `target`, with `opis_sys` set to
  // the printout code or `glob_sys`. False when the printout failed (the
  // failure was shown); a cancelled printer prompt is not a failure.
  bool print(const print::Target& target);

  const Details& details() const { return details_; }
  // "first-name surname" of the user shown.
  const std::string& nameLabel() const { return nameLabel_; }
  // "ostatnie logowanie: yyyy.mm.dd hh:mm:ss" or "... brak danych".
  const std::string& lastLogIn() const { return lastLogIn_; }
  // "ma swoje hasło", "nie ma hasła", or "" before any user is shown.
  const std::string& passwordState() const { return passwordState_; }

  bool editable(Field f) const;
  bool canAdd() const { return canAdd_; }
  bool canEdit() const { return canEdit_; }
  bool canSave() const { return canSave_; }
  bool canClearPassword() const { return canClearPassword_; }
  bool canBlock() const { return canBlock_; }

 private:
  enum class Input { None, Adding, Editing };
  void resetFound();

  std::string printCode_;
  bool gatePassed_ = false, gateUsed_ = false, closeRequested_ = false;
  Input input_ = Input::None;
  Details details_;
  std::string nameLabel_, lastLogIn_, passwordState_;
  bool canAdd_ = false, canEdit_ = false, canSave_ = false, canClearPassword_ = false, canBlock_ = false;
};

}  // namespace till::framework
