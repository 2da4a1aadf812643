#pragma once
// The family's class library as this program carries it: the older
// data-folder dialog, the browser of the vehicle-sales customer register
// and the invoice-options dialog, each as the logic its window drives, and
// the two launchers that ask the library for classes it does not hold.
// Nothing in the program opens these classes.
//
// Texts are Windows-1250 bytes; messages and pickers go through the Ui
// service. Nothing here throws; a failed save is a false result with the
// files as they were. The windows at the end are thin faces over the logic
// classes; they need a QApplication and the GUI thread.

#include <QDialog>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error_handler.h"
#include "platform/base/decimal.h"

class QLineEdit;
class QTableWidget;

namespace till::framework::biblioteka {

// True for a class the library holds ("get_sys_dir", "kart_cent",
// "opcje_fak"; any letter case).
bool holds(std::string_view className);

// ---- the older data-folder dialog -----------------------------------------

class OldSysDir {
 public:
  // "Określ folder roboczy systemu " + the application name.
  static std::string systemLabel();
  // "Określ położenie foldera roboczego programu VHX".
  static std::string folderLabel();

  // "Przeglądaj...": the folder picker opened at the field's folder; a chosen
  // folder replaces the field (as the program holds paths), a cancel keeps it.
  void browse();
  // "Gotowe": `sys_dir` becomes the field and the dialog closes.
  void done();

  std::string field;
  bool closed = false;
};

// ---- the vehicle-sales customer browser ------------------------------------

class CustomerBrowser {
 public:
  // What the read-only fields show for the current row of ODBS (all empty
  // past the end or when ODBS is not open).
  struct Shown {
    std::string code, firstName, surname, address1, address2, nip, name, info;
  };
  Shown shown() const;

  // The user moved to row `recno` of the grid: a new search starts.
  void moveTo(uint32_t recno);
  // The search field now holds `text`: a new search starts, and the row
  // found becomes current: a text starting with a digit by the normalised
  // tax number, any other by the beginning of the upper-cased short name
  // (the first in key order, nothing current when none begins so).
  void typeSearch(std::string_view text);
  // "szukaj": the next row whose short name and four name lines, joined
  // and upper-cased, contain the search text; past the last one the
  // register stands at its end, and the press after that starts again from
  // the top. A wait text stands while it searches.
  void search();
  // "OK": `kod_wyb` gets the current row's code and the browser closes.
  void ok();
  // "Rezygnacja".
  void cancel() { closed = true; }

  std::string searchText;
  bool closed = false;
};

// ---- the invoice options -----------------------------------------------------

class InvoiceOptions {
 public:
  // On activation: the fields from `std_nip`, `std_nip2`, `std_konto`,
  // `std_opis`, `std_il_fak`, `num_fv`, `num_fvk`.
  void activate();
  // "Zapis": the fields back into the globals (tax numbers in capitals, at
  // most 14 characters; copies at most 9; counters of six digits), the
  // family `std_` saved to STD.MEM and every `num_` variable to NUM_DOK.MEM
  // in the data folder, and the dialog closed. False, with the message
  // shown and nothing changed, for a field that does not fit or a file that
  // cannot be written (a STD.MEM already written stays).
  bool save();
  // "Rezygnacja": STD.MEM read back over the family; the dialog closes.
  void cancel();

  std::string nip, nip2, konto, opis;
  Decimal copies, lastInvoice, lastCorrection;
  bool closed = false;
};

// ---- the launchers ---------------------------------------------------------

struct LaunchOutcome {
  bool shown = false;          // a window was shown
  std::string missingClass;    // the class the library does not hold
  std::string caption;         // the caption the window would have had
};

// Asks for the parameters class "Params2" (not held: no window, nothing
// said), then sets the colour and font schemes again from the data folder.
LaunchOutcome sys_params(ColourScheme* colours = nullptr, FontTexts* fonts = nullptr);
// Asks for the data import class "imp_vhx" (not held: no window).
LaunchOutcome imp_dat();

// ---- the windows -----------------------------------------------------------

// The older data-folder dialog: centred, always on top.
class OldSysDirWindow : public QDialog {
 public:
  explicit OldSysDirWindow(QWidget* parent = nullptr);
  void browse();
  void done();
  OldSysDir& logic() { return logic_; }

 private:
  OldSysDir logic_;
  ::QLineEdit* field_;
};

// The customer browser (a small dialog: centred, always on top, caption
// "..."): a grid over ODBS, the row's fields read-only, the search field
// and the buttons "szukaj", "OK", "Rezygnacja" and "?".
class CustomerBrowserWindow : public QDialog {
 public:
  explicit CustomerBrowserWindow(QWidget* parent = nullptr);
  void typeSearch(const QString& text);
  void search();
  void ok();
  void cancel();
  void moveTo(int gridRow);
  CustomerBrowser& logic() { return logic_; }

 private:
  void show(const CustomerBrowser::Shown& s);
  CustomerBrowser logic_;
  std::vector<uint32_t> recnos_;
  ::QTableWidget* grid_;
  std::vector<::QLineEdit*> fields_;
};

// The invoice options: centred, always on top.
class InvoiceOptionsWindow : public QDialog {
 public:
  explicit InvoiceOptionsWindow(QWidget* parent = nullptr);
  void activate();
  void save();
  void cancel();
  InvoiceOptions& logic() { return logic_; }

 protected:
  bool event(QEvent* e) override;

 private:
  InvoiceOptions logic_;
  ::QLineEdit *nip_, *nip2_, *konto_, *opis_, *copies_, *fv_, *fvk_;
};

}  // namespace till::framework::biblioteka
