#pragma once
// The mailing-list dialog `dod_list`: one customer, supplier, employee or
// contact person, shown read-only, added to the run's mailing list A_LST.
//
// The entry is read from the row with the record number given of the table
// of its kind ("O" ODB, "D" DST, "P" PRAC, "K" KNTK), as its caller opened
// it; that table's row pointer and the selected work area are left as they
// were. A_LST is a cursor (e_mail C64, nazwisko C50, imie C50, kod N6,
// typ C1) made in the lowest free work area by the first entry added and
// kept for the rest of the run. Texts are Windows-1250 bytes. GUI thread
// only; nothing throws.

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>

class QLineEdit;

namespace till::siblings {

struct MailingEntry {
  int64_t kod = 0;
  std::string email, nazwisko, imie;
  std::string typ;  // the kind stored: "O", "D", "P", "K", or blank
};

// The entry of `kind` at record `recno`: the code, the address (`e_mail`, or
// `email` where the table has no `e_mail`), the surname or first name line
// and the first name or second name line, each trimmed and cut to A_LST's
// widths. An unknown kind, a table not open or a record outside it gives
// empty fields (code 0, kind blank).
MailingEntry mailingEntry(std::string_view kind, uint32_t recno);

// Appends `e` to A_LST, making the cursor first when the run has none.
// False (nothing added) when the cursor cannot be made or written; the
// handler saw why.
bool addToMailingList(const MailingEntry& e);

// The window "Dodaj do listy adresowej": modal, centred, its four fields
// read-only; "Dodaj do listy" adds the entry shown and closes, "Rezygnacja"
// and Esc close without adding.
class MailingListWindow final : public QDialog {
  Q_OBJECT
 public:
  MailingListWindow(std::string_view kind, uint32_t recno, QWidget* parent = nullptr);

  void add();  // "Dodaj do listy"
  const MailingEntry& entry() const { return entry_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  MailingEntry entry_;
};

// Opens the window modally for the entry of `kind` at record `recno`.
void dod_list(std::string_view kind, uint32_t recno);

}  // namespace till::siblings
