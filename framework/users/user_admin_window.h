#pragma once
// The user administration window `get_users` and its entry `SYS_KODY`: a
// thin window over UserAdmin (framework/users/user_admin.h), which holds every
// rule. The window shows the gate first, then the user grid, the detail
// fields and the buttons, and hands each user action to the logic; messages
// go through the Ui service. Needs a QApplication; GUI thread only. Nothing
// throws.

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "framework/users/user_admin.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace till::framework {

// The window `get_users` (its object name).
class UserAdminWindow final : public QDialog {
  Q_OBJECT
 public:
  // Opens the logic at once (a failure closes the window 600 ms after it
  // is shown).
  explicit UserAdminWindow(std::string_view suffix = {}, QWidget* parent = nullptr);

  // The named operations, as the controls trigger them.
  // The focus left the gate field (the first time only).
  void passGate();
  // The identifier was chosen just now: the gate opens without it.
  void admitChosen();
  // A click on, or a move to, row `row` of the grid.
  void showUser(int row);
  // A change typed into the login field.
  void lookUpLogin();
  void addUser();      // "Dopisz nowego"
  void editUser();     // "Edytuj"
  void saveUser();     // "Zapisz do bazy"
  void clearPassword();  // "Usuń hasło"
  void blockUser();    // "BLOKADA"
  void printList();    // "Wydrukuj", on the printer chosen in the prompt
  void help();         // "?"

  const UserAdmin& admin() const { return admin_; }
  QLineEdit* gateField() const { return gate_; }
  QTableWidget* grid() const { return grid_; }
  QLineEdit* loginField() const { return kod_; }
  QWidget* content() const { return content_; }

  // What "?" opens: the help window with a topic code ("HASLA" here). Until
  // it is set, "?" does nothing.
  static void setHelpOpener(std::function<void(const std::string& topic)> open);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool chosen_ = false;  // admitted by an identifier chosen just now
  void refreshGrid();
  void refreshDetails();
  UserAdmin::Details typed() const;
  void closeSoon();

  UserAdmin admin_;
  bool syncing_ = false;
  QLabel* prompt_;
  QLineEdit* gate_;
  QWidget* content_;
  QTableWidget* grid_;
  QLabel *name_, *lastLogIn_, *passwordState_;
  QLineEdit *kod_, *imie_, *nazwisko_, *nrPrac_, *accMod_, *kasa_, *folder_, *folderPrt_, *fakDop_, *magazyn_;
  QPlainTextEdit* info_;
  QPushButton *add_, *edit_, *save_, *clearPassword_, *block_, *print_, *help_, *close_;
};

// "Kody dostępu": opens the window modally with the caption suffix
// `suffix`, unless the data folder has no KODY.DBF (then only the message).
// An installation whose administrator identifier is not chosen yet chooses
// it first (secret_prompt.h); the window then opens past its gate. One whose
// identifier cannot be used opens nothing.
void SYS_KODY(std::string_view suffix = {});

}  // namespace till::framework
