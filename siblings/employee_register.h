#pragma once
// The employee register `get_prac` "Kartoteka pracowników": the family's
// employees of PRAC listed, looked up by short name, added, corrected,
// marked inactive or deleted, printed, and one chosen into glob_ktr,
// glob_nazwa_1 and glob_nazwa_2.
//
// PRAC is used as its caller opened it (the program's own layout or a
// sibling's); nothing here opens or closes it. While the register is open
// PRAC stands in tag 2 (the short name), which the search uses and leaves
// in force; closing gives the caller's order and selected work area back.
// PRAC not open: the list is empty and nothing can be written. A field the
// table lacks reads empty and is not written.
//
// EmployeeRegister holds every rule; EmployeeRegisterWindow shows it and
// hands each user action on. Writes are flushed at once; a write the table
// refuses has gone to the error handler and leaves the row as it was. A
// lock held on another workstation is told by the lock helper
// (siblings/locks.h) and changes nothing. Messages go through the Ui
// service. Texts are Windows-1250 bytes. GUI thread only; nothing throws.

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/print/printing.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace till::siblings {

class EmployeeRegister {
 public:
  // The fields of one entry, as typed or as shown (texts without their
  // filling blanks).
  struct Details {
    int64_t kod = 0;
    std::string imie, nazwisko, stanowisko, nazwa, grupa, dzial;
    std::string infDod, telefon, komorka, email, kodPoczt, miasto, adres;
    Date dataZat, dataZwol, lastBad, nextBad, dataUr;
  };
  // One line of the list; `stanowisko` upper-cased for an entry marked for
  // planning ("T"), else lower-cased.
  struct Line {
    uint32_t recno = 0;
    std::string imie, nazwisko, stanowisko, nazwa, dzial;
    int64_t kod = 0;
    bool inactive = false;  // stat_acc "A"
  };
  enum class Mode { View, New, Edit };
  enum class Field { Kod, Imie, Nazwisko, Stanowisko, Nazwa, Grupa, Dzial, Telefon, Komorka, Email, Miasto, Adres };

  EmployeeRegister() = default;
  ~EmployeeRegister();  // close()

  // PRAC in tag 2 on its first row, shown.
  void open();
  // The caller's order and area back. Safe twice.
  void close();
  bool isOpen() const { return open_; }

  // The entries in tag 2 order, read afresh.
  std::vector<Line> lines() const;
  // The record shown, 0 when none.
  uint32_t current() const { return shown_; }

  // A click on, or a move to, a row: view mode, that row shown, unsaved
  // input dropped.
  void show(uint32_t recno);
  // The search text: its trimmed, upper-cased form sought as the beginning
  // of the short name; found: that row shown; a miss (or an empty text)
  // shows the row shown before again.
  void search(std::string_view typed);
  // "<" and ">": the row before and after in the list; ">" stays on the last.
  void previous();
  void next();

  // "Nowy": every field empty, the planning mark unset, the code proposed as
  // the table's highest plus one.
  void startNew();
  // "Edycja": every field but the code editable.
  void startEdit();
  // "Zapisz" with the fields typed. A new entry is written only under a
  // lock of the whole table and only when no row holds its code ("Taki kod
  // ma już inny pracownik..." otherwise); an edit writes into the row of the
  // shown code, appending one when none holds it any more. Texts are cut to
  // their fields, short name, group and department upper-cased, the
  // planning mark "T" when the row held "T", else blank. True when written:
  // the row is shown in view mode; false keeps the entry open.
  bool save(const Details& typed);
  // "Usuń" under the row's lock: an entry without first name and surname is
  // deleted and the next row shown; any other toggles the inactive mark
  // (stat_acc "A" with plan "N", or stat_acc blank again).
  void remove();
  // "drukuj listę": the layout prac_dr over PRAC in tag 4 order from its
  // first row on `target`; PRAC's order and row come back. False when the
  // printout failed (shown); a cancelled prompt is no failure.
  bool print(const print::Target& target);
  // "OK", a double click: glob_ktr receives the code, glob_nazwa_1 the first
  // name, glob_nazwa_2 the surname (as stored). False, nothing set, when no
  // row is shown.
  bool choose();

  // The short name of a surname: Polish letters folded to plain ones, upper
  // case, cut to the short name's width.
  std::string shortName(std::string_view surname) const;
  // How many characters the field takes: its stated width, or fewer where
  // the table's field holds fewer.
  int width(Field f) const;

  const Details& details() const { return details_; }
  Mode mode() const { return mode_; }
  bool canNew() const;
  bool canEdit() const;
  bool canSave() const { return mode_ != Mode::View; }
  bool canRemove() const;

 private:
  uint32_t findCode(int64_t kod) const;
  bool write(uint32_t recno, const Details& d, bool withCode);

  bool open_ = false;
  Mode mode_ = Mode::View;
  uint32_t shown_ = 0;
  std::string plan_;  // the shown row's planning mark
  Details details_;
  int callerArea_ = 0, callerOrder_ = 0;
  bool callerDescending_ = false;
};

// The window "Kartoteka pracowników" (object name get_prac).
class EmployeeRegisterWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit EmployeeRegisterWindow(bool modal, QWidget* parent = nullptr);
  ~EmployeeRegisterWindow() override;

  void showRow(int row);  // a click on, or a move to, a row of the list
  void search();          // a change of the search field
  void startNew();        // "Nowy"
  void startEdit();       // "Edycja"
  void save();            // "Zapisz"
  void remove();          // "Usuń"
  void previous();        // "<"
  void next();            // ">"
  void printList();       // "drukuj listę", on the printer chosen in the prompt
  void choose();          // "OK", a double click

  const EmployeeRegister& reg() const { return reg_; }
  QTableWidget* list() const { return list_; }

 protected:
  void done(int r) override;

 private:
  void refreshList();
  void refreshDetails();
  EmployeeRegister::Details typed() const;
  bool typedDates(EmployeeRegister::Details* d) const;

  EmployeeRegister reg_;
  bool syncing_ = false;
  QTableWidget* list_;
  QTabWidget* pages_;
  QLineEdit *search_, *kod_, *imie_, *nazwisko_, *stanowisko_, *nazwa_, *grupa_, *dzial_;
  QLineEdit *telefon_, *komorka_, *email_, *kodPoczt_, *miasto_, *adres_;
  QLineEdit *dataZat_, *dataZwol_, *lastBad_, *nextBad_, *dataUr_;
  QPlainTextEdit* infDod_;
  QPushButton *new_, *edit_, *save_, *remove_, *prev_, *next_, *print_, *ok_, *close_;
};

// Opens the register: modal (returns when it closes) or not (returns at once;
// the window deletes itself when closed).
void get_prac(bool modal);

}  // namespace till::siblings
