/*
 * Builds the panel's counterparty texts by finding one register row and joining its trimmed
 * fields. Both public functions set up KeepSelectedArea and then call seekCode, which leaves the
 * register standing on the found row. joined and nipLine read that current row, so nothing may
 * move the table before the texts are built. clientBlockOf has a branch for each register layout,
 * because the central one keeps postal code and town inside a name line.
 */
#include "cashdesk/client_block.h"

#include <initializer_list>

#include "framework/textlib/polish_text.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

namespace {

namespace f = siblings::fields;
using tables::Table;

// The register row of `code`, null when it is not open or has no such row.
const Table* seekCode(std::string_view alias, int64_t code) {
  Table* t = tables::workAreas().byAlias(alias);
  // The seek needs the code tag active, so the order is set first; neither the former tag nor the
  // former row is put back here.
  if (!t || !t->setOrder(siblings::tag::kCode).isOk()) return nullptr;
  if (!t->seekKey(siblings::keys::register1(code)).isOk() || !t->found()) return nullptr;
  return t;
}

std::string joined(const Table& t, std::initializer_list<const char*> fields) {
  std::string out;
  bool first = true;
  for (const char* name : fields) {
    if (!first) out += ' ';
    // An empty field still adds its separator, so "A", "" and "B" give "A", two blanks and "B".
    out += textpl::trim(f::text(t, name));
    first = false;
  }
  return out;
}

std::string nipLine(const Table& t) { return "NIP: " + textpl::trim(f::text(t, "nip")); }

}  // namespace

ClientBlock clientBlockOf(std::string_view system, std::string_view kind, int64_t code) {
  siblings::KeepSelectedArea keep;
  ClientBlock b;
  const bool vhx = system == "VHX", suppliers = kind == "ZAK";
  b.registerLetter = vhx ? "L" : "C";
  b.code = std::to_string(code);
  const char* alias = vhx ? (suppliers ? "DSTS" : "ODBS") : (suppliers ? "DST" : "ODB");
  const Table* t = seekCode(alias, code);
  if (!t) return b;
  b.found = true;
  b.nip = f::trimmedRight(*t, "nip");
  if (!vhx) {
    // The central register keeps the postal code in the first six
    // characters of the third name line, then a blank and the town.
    const std::string third = f::text(*t, "nazwa_3");
    b.klient = joined(*t, {"nazwa_1", "nazwa_2"}) + "\n" + joined(*t, {"nazwa_3", "nazwa_4"}) + "\n" + nipLine(*t);
    b.kl_op = joined(*t, {"nazwa_1", "nazwa_2", "nazwa_3", "nazwa_4"});
    b.nazwa_1 = f::trimmedRight(*t, "nazwa_1");
    b.nazwa_2 = f::trimmedRight(*t, "nazwa_2");
    b.kod_poczt = third.substr(0, 6);
    // A third line "00-950 Warszawa" gives "00-950" and "Warszawa". The size test matters because
    // substr throws when it starts past the end of a shorter text.
    b.miasto = textpl::trim(third.size() > 6 ? third.substr(6, 50) : std::string());
    b.adres = f::trimmedRight(*t, "nazwa_4");
    return b;
  }
  // Only the two name fields differ between VHX customers and suppliers; the address fields have
  // the same names in both registers.
  const bool person = !suppliers;
  const char* first = person ? "nazwisko" : "nazwa_1";
  const char* second = person ? "imie" : "nazwa_2";
  b.klient = joined(*t, {first, second}) + "\n" + joined(*t, {"kod_poczt", "miasto", "adres"}) + "\n" + nipLine(*t);
  b.kl_op = joined(*t, {first, second, "kod_poczt", "miasto", "adres"});
  b.nazwa_1 = f::trimmedRight(*t, first);
  b.nazwa_2 = f::trimmedRight(*t, second);
  b.kod_poczt = f::trimmedRight(*t, "kod_poczt");
  b.miasto = f::trimmedRight(*t, "miasto");
  b.adres = f::trimmedRight(*t, "adres");
  return b;
}

std::optional<std::string> secondPartyLines(int64_t code) {
  siblings::KeepSelectedArea keep;
  const Table* t = seekCode("ODBS", code);
  if (!t) return std::nullopt;
  return joined(*t, {"nazwisko", "imie"}) + "\n" + joined(*t, {"kod_poczt", "miasto", "adres"}) + "\n" + nipLine(*t);
}

}  // namespace till::cashdesk
