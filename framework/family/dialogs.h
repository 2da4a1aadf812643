#pragma once
// Small dialogs that ask one thing: the typed-phrase confirmation before a
// risky correction, the administrator identification before the database
// maintenance tools; the base class of the program's small windows; and the
// windows and routines nothing in the program opens or calls (a
// self-closing message window, a grid window, the header line, the
// supplier card).
//
// The confirmation and the identification reach the user only through the
// Ui service (platform/ui/ui.h), so tests answer them from a script; their
// decisions are plain functions. The windows need a QApplication and the GUI
// thread. Texts are Windows-1250 bytes. Nothing here throws.
//
// The old platform's command console is not offered: this program has no
// interpreter of its commands, and a console running arbitrary commands
// behind a phrase is unsafe.

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/settings/install_settings.h"
#include "platform/base/value.h"

class QLineEdit;
class QTableWidget;

namespace till::tables {
class Table;
}

namespace till::framework {

// The base of the small windows: a top-level dialog, always on top, centred
// on the screen when first shown, captioned "..." until a subclass or its
// caller sets a caption.
class MalyForm : public QDialog {
 public:
  explicit MalyForm(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool centred_ = false;
};

// Whether a typed text confirms `phrase`: its first n characters, n being
// the phrase's length, equal the phrase regardless of letter case (Polish
// letters included). Further characters do not matter; an empty phrase is
// confirmed by any text, even none.
bool phraseConfirmed(std::string_view typed, std::string_view phrase);

// The typed-phrase confirmation: `glob_tak` becomes false, then the prompt
// captioned `caption` with the text "Jeśli chcesz to zrobić to musisz wpisać
// poniżej (bez błędów) specjalne hasło...", a masked field and the buttons
// "Gotowe" and "Rezygnacja". "Gotowe" closes it only for a text `accepts`
// takes (otherwise the prompt stays open with the text typed so far);
// "Rezygnacja" or closing the window leaves `glob_tak` false. Returns
// `glob_tak`, which is true only when the prompt was confirmed.
bool tak_nie(const std::string& caption, const std::function<bool(std::string_view)>& accepts);
// The same with a phrase given in plain (phraseConfirmed decides).
bool tak_nie(const std::string& caption, const std::string& phrase);

// The longest administrator identifier the field takes.
inline constexpr size_t kAdminIdLength = kMaxSecretLength;

// The administrator identification: the prompt "Logowanie" with the label
// "Identyfikator administratora", a masked field and the buttons
// "Zatwierdź" and "Rezygnacja". The typed text (upper-cased and cut to the
// field's four characters, as the field takes it) is checked against the
// installation's hashed identifier. An installation without an identifier
// of its own first chooses one (secret_prompt.h) and counts as identified
// once it has; one whose identifier cannot be used asks nothing. Returns the
// caller's `is_ok`: "X" when identified, "" for a wrong identifier (no
// message), for a cancelled prompt and when nothing may open.
std::string has_og();

// The installation's header line: three blanks, the trimmed `line_adr1`,
// three blanks, the trimmed `line_adr2`, two blanks, the trimmed
// `line_adr3`.
std::string firm_header();

// A read-only one-line message window that closes on Enter or Esc, and by
// itself after six seconds. Nothing opens it.
class ShortInfo : public MalyForm {
 public:
  explicit ShortInfo(const std::string& text, QWidget* parent = nullptr);
  static constexpr int kCloseAfterMs = 6000;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* line_;
};

// A small window holding one grid and nothing else. Nothing opens it.
class HistZam : public MalyForm {
 public:
  explicit HistZam(QWidget* parent = nullptr);
  QTableWidget* grid() const { return grid_; }

 private:
  QTableWidget* grid_;
};

// The supplier card (nothing calls it): the columns of its grid over the
// supplier alias DST, and the read-only fields that show the current
// supplier.
struct GridColumn {
  std::string caption;
  std::string field;
  int widthPx;
  bool alignRight;
};
std::vector<GridColumn> dostawcyColumns();

struct SupplierCard {
  std::string nazwa, nazwa_1, nazwa_2, kod_poczt, miasto, adres, kod, inf_dod, nip, tel, fax;
  std::string deleteCaption;  // "Przywróć" for a supplier marked "A", else "Usuń"
};
// The card of the current row of `dst`: each field trimmed of trailing
// blanks, the code as four characters; a field the register's layout does
// not have reads as "" (never an error).
SupplierCard show_short_dst(const tables::Table& dst);

// Opens the supplier card over the table of alias DST modally: a read-only
// grid of its visible rows with dostawcyColumns(), captioned
// " Kartoteka dostawców". False, nothing shown, when DST is not open.
bool dostawcy(QWidget* parent = nullptr);

}  // namespace till::framework
