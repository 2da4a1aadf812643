#pragma once
// The counterparty finder's logic, apart from its window: which register it
// lists, the incremental search and the "szukaj" search over that table,
// the card that the detail panel shows (arrears line, unpaid documents,
// contacts), the choice into the mailboxes and the two buttons that open a
// counterparty's documents and contact persons.
//
// The finder works on tables the caller opened (the registers ODB, DST,
// ODBS, DSTS, PRAC; ODC, KNTK; FAKT_WHX, FAKT_WKX, DOST_WHX); it opens,
// locks and writes nothing. A table that is not open reads as empty: the
// list has no rows, choosing hands back code 0, a box it would fill stays
// empty. Texts are Windows-1250 bytes. Nothing throws; the only things it
// shows go through the Ui service (the wait text, the "no card" message).
//
// The listed table is left as the user left it: selected, in the order of
// the last search or ordering, on the last current row (past its end after
// a search that found nothing). Every other table the finder reads has its
// work area selected again afterwards.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/decimal.h"
#include "platform/tables/table.h"

namespace till::siblings {

// The register a finder lists, chosen from the kind and glob_kart.
enum class Listed { Odb, Odbs, Dst, Dsts, Prac };

// "ODB", "ODBS", "DST", "DSTS", "PRAC".
std::string_view aliasOf(Listed listed);

// Kind "O" customers, "D" suppliers, any other employees; glob_kart "L"
// the vehicle-sales system's own registers, any other value the central
// ones (employees always PRAC).
Listed listedFor(std::string_view kind, std::string_view globKart);

// The unpaid-documents panel: shown for the sources "WHX" and "WKX" only.
struct UnpaidPanel {
  bool shown = false;
  Decimal unpaid;   // "Niezapłacone f-ry"
  Decimal overdue;  // "w tym po terminie"
  std::string lines;  // one block per open document, each ending CR, 50 dashes, CR
};

// What the detail panel shows of the current row. At end-of-file (no
// current row) every field is empty and the code 0.
struct FinderCard {
  int64_t code = 0;
  std::string shortName;               // nazwa
  std::array<std::string, 4> lines{};  // name lines 1 and 2, postal code and town, address
  std::string nip;
  // Loaded from ODB and DST only (central() true); empty otherwise.
  bool central = false;
  std::string regon, kraj, kodBis;
  char status = 'K';  // 'K' kraj, 'U' unia, 'Z' zagranica
  std::string picture;  // the native path of pic_plk when that file exists, else ""
  // The info box: the arrears line and info (ODB, DST), then the unpaid
  // documents; CR (13) breaks lines.
  std::string info;
  std::string contacts;  // the contacts box (ODB only)
  UnpaidPanel unpaid;
};

// Which field a search hit turns red.
enum class SearchHit { None, Code, Name, Nip };

// A row colour of the list (employees only).
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What "dokumenty klienta" hands the counterparty's document archive.
struct ArchiveRequest {
  std::string folder;  // std_pth_dok, else the central register's folder, else ""
  std::string kind;
  int64_t code = 0;
  std::string name;  // name lines 1 and 2, trimmed, joined by one blank
};
// What "kontakty klienta" hands the contacts window.
struct ContactsRequest {
  std::string kind;  // "O"
  int64_t code = 0;
  std::string title;  // the four name lines, trimmed, joined by one blank each
};
// The windows the two buttons open; the entry point fills these slots with
// the archive and the contacts window. Empty: the button does nothing.
using ArchiveOpener = std::function<void(const ArchiveRequest&)>;
using ContactsOpener = std::function<void(const ContactsRequest&)>;
void setArchiveOpener(ArchiveOpener opener);
void setContactsOpener(ContactsOpener opener);

class CounterpartyFinder {
 public:
  // Keeps the kind and the source (trimmed), chooses the listed table from
  // the kind and glob_kart, puts its alias into the global `src`, selects it
  // and goes to its first row in its present order.
  CounterpartyFinder(std::string_view kind, std::string_view source = "");

  const std::string& kind() const { return kind_; }
  const std::string& source() const { return source_; }
  Listed listed() const { return listed_; }
  std::string_view alias() const { return aliasOf(listed_); }
  // The listed table; null when it is not open.
  tables::Table* table() const;
  // "Znajdź odbiorcę" / "dostawcę" / "pracownika".
  std::string caption() const;
  // The sources with the unpaid-documents panel: "WHX" and "WKX".
  bool unpaidShown() const;
  // The tag of the tax number in the listed table: 3 for ODBS and DSTS, 6 otherwise.
  int nipTag() const;

  // The list: the four cells of a row ("Kod", "Nazwa skrócona", "Nazwa",
  // "Adres"), and an employee row's colour by typ_prac.
  std::array<std::string, 4> cells(const tables::RowView& row) const;
  std::optional<Rgb> rowColour(const tables::RowView& row) const;

  // The incremental search at a change of the search text: sets first_s;
  // an empty text leaves the current row. Otherwise the code (the text's
  // leading digits) on tag 1, the upper-cased text on tag 2, the tax number
  // reduced to letters and digits on the tax-number tag, each a prefix,
  // the first hit winning; the table stays in the order of the last tag
  // tried, past its end when nothing matched.
  SearchHit typed(std::string_view text);

  // "szukaj": a text whose first six characters, trimmed, are digits with
  // a value other than 0 jumps to that code on tag 1 when a card has it;
  // otherwise the text search: from the top when first_s (which it then
  // clears), else the next match after the current row; from past the end
  // it only sets first_s. Shows the wait text meanwhile. A code that is not
  // found leaves the table's order and row as they were before the jump.
  void search(std::string_view text);

  // A header click: order by tag 1 ("Kod") or tag 2 ("Nazwa skrócona");
  // the row stays.
  void orderBy(int tag);

  // The user moved to row `recno` of the list: it becomes current and the
  // next "szukaj" starts from the top.
  void picked(uint32_t recno);

  // The detail panel of the current row (pole_ref): the card, its unpaid
  // documents and its contacts; the listed table selected again.
  FinderCard card() const;
  // The unpaid-documents panel of `code` (pok_roz). The document table is
  // left without a filter, in the order of its counterparty tag, past the
  // counterparty's last document; the selected area is selected again.
  UnpaidPanel unpaid(int64_t code) const;
  // The contacts box of `code` (pole_p_knt): "" unless ODB is listed and
  // KNTK open.
  std::string contacts(int64_t code) const;

  // The choice: the mailboxes from the current row, texts at their fields'
  // full width (code 0 and empty texts past the end or with no table).
  void choose() const;

  // "dokumenty klienta" and "kontakty klienta" for the shown card: with
  // code 0 the message "Najpierw wskaż klienta..." titled "Nic z tego..."
  // (4 s); otherwise the opener's slot. The contacts button does nothing
  // while KNTK is closed, and nothing for a kind other than "O".
  void documents(const FinderCard& shown) const;
  void contactPersons(const FinderCard& shown) const;

 private:
  bool select() const;

  std::string kind_, source_;
  Listed listed_;
};

}  // namespace till::siblings
