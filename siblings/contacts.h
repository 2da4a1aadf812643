#pragma once
// The contact persons of one customer of the central register (KNTK, kind
// "O"), apart from their window: the working list KN_TP, the save of a new
// or corrected contact with its checks, stamps, the customer's consents and
// the search keys, the deletion, the consent-form print and the taking of a
// contact into the mailboxes.
//
// The working list is a cursor under the alias KN_TP holding the customer's
// rows in KNTK tag-1 order with their record number in REKORD; the fields
// take KNTK's own widths. The ordering-system login and password (user_log,
// user_pas) never enter it, nor any value this class hands out or prints.
// Texts are Windows-1250 bytes. Every routine selects again the work area
// that was selected before; table failures went to the error handler;
// whatever the user must hear goes through the Ui service. Nothing throws.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/print/printing.h"

namespace till::siblings {

// A consent value: "T" yes, "N" no, "" not stated.
using Consent = std::string;

// What the detail panel holds.
struct ContactPanel {
  std::string imie, nazwisko, kodPoczt, miasto, adres, telefon, komorka, eMail;
  Date dataUr, dataIm;
  bool woman = false;  // plec "K", else "M"
  bool owner = false;  // prezes "T", else "N"
  std::string pjKat, pjNum, dwNum;
  Date pjDat, dwDat;
  std::string hobbys;
  std::array<Consent, 4> channels{};  // zgoda_t, zgoda_s, zgoda_e, zgoda_p
  std::array<Consent, 3> consents{};  // zgoda_A, zgoda_B, zgoda_C
  int vip = 0;                        // 1 VIP, -1 the "@" mark, 0 neither
};

// The field a refused save puts the cursor into; Gone: the corrected
// contact was deleted meanwhile (the list was read again).
enum class ContactField { None, Telefon, Komorka, EMail, Gone };

// Where the consent form is printed; the printer prompt unless a caller
// (a test) chose otherwise. An empty chooser brings back the prompt.
using ConsentPrintTarget = std::function<print::Target()>;
void setConsentPrintTarget(ConsentPrintTarget chooser);

class ContactBook {
 public:
  static constexpr std::string_view kListAlias = "KN_TP";
  static constexpr int kColumns = 20;

  // Reads the consent texts of RODO.MEM again, takes the customer's tax
  // number and description from ODB and fills the working list from KNTK
  // (the first contact current). KNTK or ODB not open: an empty list.
  ContactBook(std::string_view kind, int64_t code);
  // Closes the working list; KNTK and ODB stay on tag 1.
  ~ContactBook();
  ContactBook(const ContactBook&) = delete;
  ContactBook& operator=(const ContactBook&) = delete;

  const std::string& kind() const { return kind_; }
  int64_t code() const { return code_; }
  const std::string& nip() const { return nip_; }
  // nazwa_1 and nazwa_2 joined by a blank, CR, nazwa_3 and nazwa_4.
  const std::string& description() const { return description_; }

  int size() const { return static_cast<int>(rows_.size()); }
  int current() const { return current_; }
  // Makes list row `row` current; a row outside the list leaves none.
  void setCurrent(int row);
  // The KNTK record number of the current row, 0 when there is none.
  uint32_t record() const;
  // The current row's values, empty ones (consents not stated) without one.
  ContactPanel panel() const;
  // The 20 cells of list row `row` and whether its consent form was printed.
  std::array<std::string, kColumns> cells(int row) const;
  bool printed(int row) const;
  // The first name and surname of the current row, trimmed ("" without one).
  std::string firstName() const;
  std::string surname() const;

  // How many characters an edit field of `field` (a KNTK field name) may
  // take: the panel's own limit where it has one, never more than the
  // field's width in KNTK (0: the field is missing).
  int inputLimit(std::string_view field) const;

  // The checks of a save in their order, each refusal told or asked; the
  // field to go to when one refuses, None when all passed.
  ContactField check(const ContactPanel& p) const;
  // check(), then the contact written as a new row (`isNew`) or into the
  // current row's KNTK record (none: nothing, silently; a row held by
  // another workstation: the lock helper's message, nothing; a row deleted
  // meanwhile: told, nothing written, the list read again), the list
  // rebuilt with its last row current, the customer's consents written from
  // the contact's, and the search keys kept when KLUCZE is open. True once
  // the contact is written; *focus (when given) says where a refused check
  // wants the cursor.
  bool save(bool isNew, const ContactPanel& p, ContactField* focus = nullptr);
  // Asks, then deletes the current row's KNTK record and drops it from the
  // list. True once deleted.
  bool remove();
  // The consent form of kind 'S', 'F' or 'Z' for the current contact with
  // the panel's values, after its question; the print stamps are written
  // only when the printout was made. True once printed.
  bool printConsent(char formKind, const ContactPanel& p);
  // The current row's surname into glob_nazwa_1 and first name into
  // glob_nazwa_2 (empty texts without one).
  void take() const;

 private:
  void rebuild();

  std::string kind_;
  int64_t code_ = 0;
  std::string nip_, description_;
  int listArea_ = 0;
  std::vector<uint32_t> rows_;  // KN_TP records of the list rows
  int current_ = -1;
};

}  // namespace till::siblings
