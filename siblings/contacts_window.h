#pragma once
// The contact window of a customer (get_ktnt): a thin Qt face over
// ContactBook (siblings/contacts.h). The list of the customer's contacts
// above, the detail panel of the current one below; modes "S" viewing, "N"
// a new contact and "K" a correction. Every text read from a table or a
// setting is shown as plain text; the ordering-system login and password
// are shown as fixed asterisks and never read. Needs a QApplication; GUI
// thread only; nothing throws.
//
// Enter or a double click in the list and "OK" take the current contact
// into glob_nazwa_1 / glob_nazwa_2 and accept the window; "Rezygnacja", Esc
// and the frame close it without touching a mailbox.

#include <QCheckBox>
#include <QDialog>

#include <array>
#include <string_view>

#include "siblings/contacts.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace till::siblings {

// A consent's box: ticked yes, unticked no, the third (undetermined) state
// not stated. A click gives yes or no, never back the third state.
class ConsentBox : public QCheckBox {
  Q_OBJECT
 public:
  ConsentBox(const QString& text, QWidget* parent);
  Consent value() const;
  void setValue(const Consent& v);

 protected:
  void nextCheckState() override;
};

class ContactsWindow : public QDialog {
  Q_OBJECT
 public:
  // The window over the customer's contacts, its first one shown, mode "S".
  ContactsWindow(std::string_view kind, int64_t code, std::string_view description, QWidget* parent = nullptr);

  // Named operations, as the controls trigger them.
  void pole_pok();         // the current row into the panel; mode "S"
  void pole_typ(char m);   // the fields' read-only state for the mode
  void newContact();       // "Nowy kontakt"
  void correct();          // "Popraw dane"
  void save();             // "Zapisz"
  void removeContact();    // "Usuń kontakt"
  void printConsent();     // "Zgody RODO"
  void take();             // "OK", Enter and a double click in the list

  char mode() const { return mode_; }
  ContactBook& book() { return book_; }
  QTableWidget* list() const { return list_; }
  // The panel's values as shown.
  ContactPanel panel() const;
  // Whether the check boxes take clicks (modes "N" and "K").
  bool boxesEditable() const { return boxesEditable_; }

  static constexpr const char* kListName = "lista_ktnt";

 private:
  QLineEdit* edit(const char* name, std::string_view field);
  void fillList();
  void setBoxesEditable(bool on);
  void setButtons(bool viewing);
  void pairTicked(QCheckBox* ticked, QCheckBox* other, bool exclusiveBoth);
  void showMark();
  void guessSex();

  ContactBook book_;
  char mode_ = 'S';
  bool boxesEditable_ = false;
  bool filling_ = false;
  QTableWidget* list_;
  QLineEdit *imie_, *nazwisko_, *telefon_, *komorka_, *eMail_, *kodPoczt_, *miasto_, *adres_;
  QLineEdit *dataUr_, *dataIm_, *pjKat_, *pjNum_, *pjDat_, *dwNum_, *dwDat_, *login_, *haslo_, *hobbys_;
  QCheckBox *woman_, *man_, *owner_, *employee_, *vip_, *at_;
  std::array<ConsentBox*, 4> channels_{};
  std::array<ConsentBox*, 3> consents_{};
  QLabel* markLabel_;
  std::array<QRadioButton*, 3> formKinds_{};  // "S", "F", "Z"
  QPushButton *new_, *correct_, *remove_, *save_, *print_, *ok_, *cancel_;
};

// Opens the contact window modally for the customer (`kind` "O", `code` not
// 0, KNTK and ODB open), titled "LISTA KONTAKTÓW - " and the description,
// and returns when it closes.
void get_ktnt(std::string_view kind, int64_t code, std::string_view description);

}  // namespace till::siblings
