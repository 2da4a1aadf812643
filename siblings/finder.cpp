/*
 * Finds a customer, supplier or employee in one of five register tables and hands the chosen row
 * to the program through globals. The kind and glob_kart pick the table once, at construction;
 * later calls look it up again by alias and check for null. The table's own row and order are the
 * shared state: typed(), search() and picked() move them, card() and choose() read the row they
 * left. The global first_s links the searches: typed() and picked() set it so that the next text
 * search starts at the top. documents() and contactPersons() work from the card passed in, not
 * from the table.
 */
#include "siblings/finder.h"

#include <QFileInfo>

#include <chrono>

#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/shared_routines.h"
#include "siblings/table_fields.h"

namespace till::siblings {

namespace {

using rows::trimmed;
using rows::trimmedRight;

// A function-local static is built on first use, so the setter works even when called during
// another unit's static initialisation. The slot stays empty until then, which is why documents()
// tests it before calling.
ArchiveOpener& archiveSlot() {
  static ArchiveOpener slot;
  return slot;
}
ContactsOpener& contactsSlot() {
  static ContactsOpener slot;
  return slot;
}

// The five tables do not share one field list, so a missing field, like a value that is not text,
// reads as empty instead of failing. Reading goes through the row view and leaves the table's
// current row alone.
std::string fieldText(const tables::RowView& row, std::string_view name) {
  const int i = row.table().fieldIndex(name);
  if (i < 0) return "";
  Value v = row.field(i);
  return v.type() == ValueType::Text ? v.asText() : "";
}

// Two fields trimmed and joined by one blank, as the list's columns show them.
std::string joined(const std::string& a, const std::string& b) { return trimmed(a) + " " + trimmed(b); }

// The fields the list shows in "Nazwa" and "Adres", by table.
struct Columns {
  const char *name1, *name2, *addr1, *addr2;
};
Columns columnsOf(Listed l) {
  switch (l) {
    case Listed::Odb:
    case Listed::Dst: return {"NAZWA_1", "NAZWA_2", "NAZWA_3", "NAZWA_4"};
    case Listed::Odbs: return {"NAZWISKO", "IMIE", "MIASTO", "ADRES"};
    case Listed::Dsts: return {"NAZWA_1", "NAZWA_2", "MIASTO", "ADRES"};
    case Listed::Prac: return {"IMIE", "NAZWISKO", "MIASTO", "ADRES"};
  }
  // Reached only by a value outside the enumeration; the switch has no default, so the compiler
  // can warn when a new table is added without its columns.
  return {"NAZWA_1", "NAZWA_2", "NAZWA_3", "NAZWA_4"};
}

// Where a table stands, to be put back after a probe that must not move it.
struct Position {
  int order = 0;
  bool descending = false;
  bool eof = true;
  uint32_t recno = 0;
};
Position positionOf(const tables::Table& t) { return {t.order(), t.descendingOrder(), t.eof(), t.recno()}; }
// The order goes back first, then the row. With eof set, or when the row can no longer be reached,
// the table ends past its last row; typed() passes eof as true on purpose to get that state.
void restore(tables::Table& t, const Position& p) {
  (void)t.setOrder(p.order, p.descending);
  if (!p.eof && t.goTo(p.recno).isOk()) return;
  // Past the end: the bottom row, then one more.
  (void)t.goBottom();
  // An empty table may already be at its end after goBottom, and then needs no further step.
  if (!t.eof()) (void)t.skip(1);
}

// The text search's haystack: the names and the info the table carries,
// each at its full width, in upper case.
std::string haystack(const tables::Table& t) {
  // The fields are joined without a separator, so a needle can also match across the border of two
  // fields when the first one is filled to its end.
  std::string out;
  for (const char* f : {"NAZWA", "NAZWA_1", "NAZWA_2", "NAZWA_3", "NAZWA_4", "INFO"}) out += rows::text(t, f);
  return textpl::up_pl(out);
}

// The value of the text's leading digits (0 when it begins otherwise).
int64_t leadingDigits(std::string_view s) {
  // "12AB" gives 12, "007" gives 7 and "A12" gives 0. The limit is tested before each
  // multiplication, so v stays below 10^12 and cannot overflow.
  int64_t v = 0;
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v > 99999999999LL) return 9999999;  // far beyond any code: seeks nothing
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The order must be set before the seek, since the key is sought in the order in force. A miss is
// not an error, hence the separate found(). The table stays in code order even after a miss; a
// caller that needs the old order has to restore it.
bool seekCode(tables::Table& t, int64_t code) {
  return t.setOrder(tag::kCode).isOk() && t.seekKey(keys::register1(code)).isOk() && t.found();
}

// The texts are Windows-1250 bytes written as hex escapes. Such an escape swallows every hex digit
// that follows, so a letter from a to f straight after one needs a split literal.
const std::string kNoCardText = "Najpierw wska\xBF klienta...";
const std::string kNoCardTitle = "Nic z tego...";

void noCard() {
  ui::current().message(kNoCardText, kNoCardTitle, ui::Icon::Information, ui::Buttons::Ok,
                        std::chrono::milliseconds(4000));
}

}  // namespace

void setArchiveOpener(ArchiveOpener opener) { archiveSlot() = std::move(opener); }
void setContactsOpener(ContactsOpener opener) { contactsSlot() = std::move(opener); }

std::string_view aliasOf(Listed listed) {
  switch (listed) {
    case Listed::Odb: return "ODB";
    case Listed::Odbs: return "ODBS";
    case Listed::Dst: return "DST";
    case Listed::Dsts: return "DSTS";
    case Listed::Prac: return "PRAC";
  }
  return "ODB";
}

// Kinds are compared exactly after trimming: anything but "O" and "D", an empty kind or a
// lower-case "o" included, means the employees. glob_kart matters only for those two.
Listed listedFor(std::string_view kind, std::string_view globKart) {
  const bool local = trimmed(globKart) == code::kLocalRegisters;
  const std::string k = trimmed(kind);
  if (k == "O") return local ? Listed::Odbs : Listed::Odb;
  if (k == "D") return local ? Listed::Dsts : Listed::Dst;
  return Listed::Prac;
}

CounterpartyFinder::CounterpartyFinder(std::string_view kind, std::string_view source)
    : kind_(trimmed(kind)), source_(trimmed(source)), listed_(listedFor(kind, globals::text("glob_kart"))) {
  // listed_ is settled by now, so src gets the alias of the table really used. A later change of
  // glob_kart does not move this finder to another table.
  globals::setText("src", alias());
  if (select()) (void)table()->goTop();
}

tables::Table* CounterpartyFinder::table() const { return tables::workAreas().byAlias(alias()); }

bool CounterpartyFinder::select() const { return tables::workAreas().selectAlias(alias()); }

std::string CounterpartyFinder::caption() const {
  if (kind_ == "O") return "Znajd\x9F odbiorc\xEA";
  if (kind_ == "D") return "Znajd\x9F dostawc\xEA";
  return "Znajd\x9F pracownika";
}

bool CounterpartyFinder::unpaidShown() const { return source_ == code::kWhx || source_ == code::kWkx; }

int CounterpartyFinder::nipTag() const {
  return listed_ == Listed::Odbs || listed_ == Listed::Dsts ? tag::kLocalNip : tag::kNip;
}

// A table without KOD, or a row with no number there, leaves the first cell empty. The joined
// cells keep their middle blank even when one part is empty: "JAN" and "" show as "JAN ".
std::array<std::string, 4> CounterpartyFinder::cells(const tables::RowView& row) const {
  const Columns c = columnsOf(listed_);
  std::array<std::string, 4> out;
  const int kod = row.table().fieldIndex("KOD");
  if (kod >= 0) {
    std::optional<Decimal> n = row.number(kod);
    out[0] = n ? std::to_string(n->toInt64()) : "";
  }
  out[1] = trimmed(fieldText(row, "NAZWA"));
  out[2] = joined(fieldText(row, c.name1), fieldText(row, c.name2));
  out[3] = joined(fieldText(row, c.addr1), fieldText(row, c.addr2));
  return out;
}

// No value for the other tables leaves the colour to the caller. An employee whose TYP_PRAC is
// neither mark, or a table lacking the field, gets the grey.
std::optional<Rgb> CounterpartyFinder::rowColour(const tables::RowView& row) const {
  if (listed_ != Listed::Prac) return std::nullopt;
  const std::string typ = trimmed(fieldText(row, "TYP_PRAC"));
  if (typ == "AKT") return Rgb{0, 255, 0};
  if (typ == "OLD") return Rgb{255, 0, 0};
  return Rgb{227, 228, 232};
}

// Tries code, short name and tax number in turn, and the first hit wins: "12AB" goes to code 12 if
// it exists, and is sought as a name only otherwise. The order of the successful seek stays in
// force, so the list is then sorted by what was matched.
SearchHit CounterpartyFinder::typed(std::string_view text) {
  globals::setLogical("first_s", true);
  const std::string wanted = textpl::up_pl(trimmed(text));
  tables::Table* t = table();
  if (wanted.empty() || t == nullptr || !select()) return SearchHit::None;
  const int64_t code = leadingDigits(wanted);
  if (code != 0 && seekCode(*t, code)) return SearchHit::Code;
  if (t->setOrder(tag::kName).isOk() && t->seekKey(keys::typedText(wanted)).isOk() && t->found())
    return SearchHit::Name;
  // A text without a letter or digit would be the empty key, which every row begins with.
  const std::string nip = trimmed(keys::registerNip(wanted));
  if (t->setOrder(nipTag()).isOk() && !nip.empty()) {
    if (t->seekKey(nip).isOk() && t->found()) return SearchHit::Nip;
  }
  // After a miss the table is put past its last row, so no row of an earlier seek passes for the
  // result. The order last set is kept.
  if (!t->eof()) restore(*t, {t->order(), t->descendingOrder(), true, 0});
  return SearchHit::None;
}

void CounterpartyFinder::search(std::string_view text) {
  ui::current().showWait("Poczekaj chwil\xEA... szukam...");
  tables::Table* t = table();
  if (t != nullptr && select()) {
    // Only the first six characters decide on a code jump: "12345 ABC" gives "12345" and jumps,
    // while "123 ABC" gives "123 AB" and is searched as text.
    const std::string head = trimmed(text.substr(0, std::min<size_t>(6, text.size())));
    bool jumped = false;
    if (allDigits(head) && leadingDigits(head) != 0) {
      // A failed seek changes both order and row. Without the restore the text walk below would go
      // on from the wrong place and in code order.
      const Position before = positionOf(*t);
      jumped = seekCode(*t, leadingDigits(head));
      if (!jumped) restore(*t, before);
    }
    if (!jumped) {
      const std::string needle = textpl::up_pl(trimmed(text));
      bool walk = true;
      // The first search starts at the top row; a repeated one steps past the current row first,
      // or it would find the same row again. An empty needle matches at once, so it just moves on
      // by one row.
      if (globals::logical("first_s")) {
        globals::setLogical("first_s", false);
        (void)t->goTop();
      } else if (!t->eof()) {
        (void)t->skip(1);
      } else {
        // Standing past the end, this call only arms the restart; the next one begins at the top
        // again.
        globals::setLogical("first_s", true);
        walk = false;
      }
      while (walk && !t->eof() && haystack(*t).find(needle) == std::string::npos) {
        if (!t->skip(1)) break;
      }
    }
  }
  ui::current().clearWait();
}

void CounterpartyFinder::orderBy(int tag) {
  if (tables::Table* t = table(); t != nullptr && select()) (void)t->setOrder(tag);
}

void CounterpartyFinder::picked(uint32_t recno) {
  if (tables::Table* t = table(); t != nullptr && select()) (void)t->goTo(recno);
  // After a row is picked the next text search starts from the top, not from the picked row.
  globals::setLogical("first_s", true);
}

FinderCard CounterpartyFinder::card() const {
  FinderCard c;
  tables::Table* t = table();
  if (t != nullptr && !t->eof()) {
    using rows::text;
    c.code = rows::integer(*t, "KOD");
    c.shortName = trimmedRight(text(*t, "NAZWA"));
    const auto postalTown = [&] { return text(*t, "KOD_POCZT") + " " + trimmedRight(text(*t, "MIASTO")); };
    switch (listed_) {
      case Listed::Odb:
      case Listed::Dst: {
        for (int i = 0; i < 4; ++i) c.lines[size_t(i)] = trimmedRight(text(*t, "NAZWA_" + std::to_string(i + 1)));
        c.central = true;
        c.regon = trimmedRight(text(*t, "REGON"));
        c.kraj = trimmedRight(text(*t, "KRAJ"));
        c.kodBis = trimmedRight(text(*t, "KOD_BIS"));
        const std::string status = trimmed(text(*t, "STATUS"));
        // Any status other than "U" or "Z", a blank one included, counts as 'K'.
        c.status = status == "U" ? 'U' : status == "Z" ? 'Z' : 'K';
        const std::string pic = trimmed(text(*t, "PIC_PLK"));
        if (!pic.empty()) {
          // The stored path is resolved to a native one first; the picture stays empty unless it
          // names an existing file.
          const ResolvedPath where = PathMap::current().resolveCp1250(pic);
          if (where.ok() && QFileInfo(where.native).isFile()) c.picture = where.native.toStdString();
        }
        const std::string info = trimmedRight(text(*t, "INFO"));
        // The info text is built in a fixed sequence: what fun_zaleg returns for the tax number,
        // the row's INFO, then the unpaid documents added below. The other tables get only the
        // last part.
        c.info = fun_zaleg(text(*t, "NIP")) + info;
        break;
      }
      case Listed::Dsts:
        c.lines = {trimmedRight(text(*t, "NAZWA_1")), trimmedRight(text(*t, "NAZWA_2")), postalTown(),
                   trimmedRight(text(*t, "ADRES"))};
        break;
      case Listed::Odbs:
      case Listed::Prac:
        c.lines = {trimmedRight(text(*t, "NAZWISKO")), trimmedRight(text(*t, "IMIE")), postalTown(),
                   trimmedRight(text(*t, "ADRES"))};
        break;
    }
    c.nip = trimmedRight(text(*t, "NIP"));
  }
  if (listed_ == Listed::Odb) c.contacts = contacts(c.code);
  // With no current row the code is still 0, and unpaid() then returns an empty panel. Both
  // helpers select other work areas, so the register is selected again before returning.
  c.unpaid = unpaid(c.code);
  c.info += c.unpaid.lines;
  (void)select();
  return c;
}

UnpaidPanel CounterpartyFinder::unpaid(int64_t code) const {
  UnpaidPanel p;
  p.shown = unpaidShown();
  if (!p.shown) return p;
  const bool customer = kind_ == "O";
  const bool whx = source_ == code::kWhx;
  if (!customer && !whx) return p;  // suppliers' documents of WKX are not listed
  const bool invoices = customer;
  // Invoices are walked by buyer: FAKT_WHX's tag 5 keys the buyer, not the payer.
  const char* alias = customer ? (whx ? "FAKT_WHX" : "FAKT_WKX") : "DOST_WHX";
  // Order and owner field belong together: the loop below stops at the first row of another owner,
  // so the order must keep one owner's rows adjacent.
  const int order = customer ? (whx ? tag::kFaktWhxBuyer : tag::kFaktWkxBuyer) : tag::kDostWhxSupplier;
  const char* owner = customer ? "NABYWCA" : "DOSTAWCA";
  KeepSelectedArea keep;
  tables::Table* d = tables::workAreas().byAlias(alias);
  // Code 0 is an empty card, not a counterparty.
  if (d == nullptr || code == 0 || !tables::workAreas().selectAlias(alias)) return p;
  // A filter left on the table would hide documents from the walk and make the sums too small.
  d->clearFilter();
  if (!d->setOrder(order) || !d->seekKey(keys::counterparty(code)) || !d->found()) return p;
  const Date today = Clock::today();
  const std::string rule(50, '-');
  while (!d->eof() && rows::integer(*d, owner) == code) {
    using rows::number;
    // An invoice of 100.00 with ZAL_KWT 20.00, ZAPLACONO 50.00 and DOPLATA 10.00 leaves 80.00 -
    // 60.00 = 20.00 open. An overpaid document differs too, so it is listed with a negative amount
    // and lowers the totals.
    const Decimal value = invoices ? number(*d, "WARTOSC") - number(*d, "ZAL_KWT") : number(*d, "WARTOSC_Z");
    const Decimal paid = number(*d, "ZAPLACONO") + number(*d, "DOPLATA");
    if (value != paid) {
      const Decimal open = value - paid;
      const Date termin = rows::date(*d, "TERMIN");
      // A document without a due date is not overdue by days since year zero.
      const bool late = !termin.isEmpty() && termin < today;
      p.unpaid += open;
      if (late) p.overdue += open;
      std::string line = keys::date(rows::date(*d, "DATA")) + "  ";
      if (invoices) {
        line += std::to_string(rows::integer(*d, "FAKTURA")) + "/" +
                framework::strzero(rows::number(*d, "ROK"), 2) + "/" + rows::text(*d, "OPIS");
      } else {
        line += trimmed(rows::text(*d, "DOKUMENT"));
      }
      line += "    " + open.toFixed(2) + " z\xB3       ";
      // Julian day numbers make the difference whole days: due on the 10th, seen on the 15th,
      // gives 5. A document due today is not late yet.
      line += late ? "po terminie - dni: " + std::to_string(today.julian() - termin.julian())
                   : "termin: " + keys::date(termin);
      p.lines += line + "\r" + rule + "\r";
    }
    if (!d->skip(1)) break;
  }
  return p;
}

std::string CounterpartyFinder::contacts(int64_t code) const {
  if (listed_ != Listed::Odb) return "";
  KeepSelectedArea keep;
  tables::Table* k = tables::workAreas().byAlias("KNTK");
  if (k == nullptr || !tables::workAreas().selectAlias("KNTK")) return "";
  std::string out;
  if (!k->setOrder(tag::kKntkCounterparty) || !k->seekKey(keys::contact("O", code)) || !k->found()) return out;
  // Both parts of the key are checked on each row, because the seek only finds the first match and
  // the rows of the next counterparty follow directly.
  while (!k->eof() && trimmed(rows::text(*k, "RODZAJ")) == "O" && rows::integer(*k, "KOD") == code) {
    std::string line = trimmed(rows::text(*k, "IMIE"));
    for (const char* f : {"NAZWISKO", "TELEFON", "KOMORKA", "E_MAIL"}) line += " " + trimmed(rows::text(*k, f));
    out += line + "\r" + std::string(22, '-') + "\r";
    if (!k->skip(1)) break;
  }
  return out;
}

// Every global is written on each call, with 0 or empty text when the table is not open, so
// nothing of an earlier choice remains. Names go out as read, without trimming.
void CounterpartyFinder::choose() const {
  tables::Table* t = table();
  auto text = [&](const char* f) { return t != nullptr ? rows::text(*t, f) : std::string(); };
  auto number = [&](const char* f) { return t != nullptr ? rows::integer(*t, f) : 0; };
  const int64_t code = number("KOD");
  int64_t central = code;
  std::array<std::string, 4> names;
  switch (listed_) {
    case Listed::Odb:
    case Listed::Dst: names = {text("NAZWA_1"), text("NAZWA_2"), text("NAZWA_3"), text("NAZWA_4")}; break;
    case Listed::Dsts: names = {text("NAZWA_1"), text("NAZWA_2"), "", ""}; break;
    case Listed::Odbs:
      // Here the central code comes from the row's own KART_CENT; for the other tables it equals
      // the row's code.
      central = number("KART_CENT");
      names = {text("IMIE"), text("NAZWISKO"), "", ""};
      break;
    case Listed::Prac: names = {text("IMIE"), text("NAZWISKO"), "", ""}; break;
  }
  globals::setInt("glob_odb", code);
  globals::setInt("glob_cent", central);
  for (int i = 0; i < 4; ++i) globals::setText("glob_nazwa_" + std::to_string(i + 1), names[size_t(i)]);
  globals::setText("glob_nip", text("NIP"));
}

void CounterpartyFinder::documents(const FinderCard& shown) const {
  if (shown.code == 0) return noCard();
  std::string folder = globals::text("std_pth_dok");
  // std_pth_dok takes precedence; only when it is blank does the register's home setting choose
  // the folder. A home matching neither code passes an empty folder to the opener.
  if (trimmed(folder).empty()) {
    const std::string home = trimmed(globals::text(kRegisterHomeSetting));
    folder = home == code::kWhx ? globals::text("spth_whx") : home == code::kPnx ? globals::text("spth_odb") : "";
  }
  if (const ArchiveOpener& open = archiveSlot())
    open({folder, kind_, shown.code, joined(shown.lines[0], shown.lines[1])});
}

void CounterpartyFinder::contactPersons(const FinderCard& shown) const {
  // Kind and table are tested before the code, so for suppliers and employees the call ends
  // silently instead of asking for a card.
  if (kind_ != "O" || tables::workAreas().byAlias("KNTK") == nullptr) return;
  if (shown.code == 0) return noCard();
  const std::string title = joined(shown.lines[0], shown.lines[1]) + " " + joined(shown.lines[2], shown.lines[3]);
  if (const ContactsOpener& open = contactsSlot()) open({"O", shown.code, title});
}

}  // namespace till::siblings
