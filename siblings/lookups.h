#pragma once
// Small lookups over the sibling tables: the ledger account pattern under
// which categories are defined, the tagged counterparty file reader used by
// the card import, the parts category names and the voivodeship of a postal
// code. Texts are Windows-1250 bytes. Nothing here throws or shows anything.

#include <string>
#include <string_view>
#include <vector>

namespace till::siblings {

// The account pattern of `account` (15 characters, dashes at 4 and 9) that
// KATS (tag 1: type + account) holds for the category type: the account
// itself when it is there, else the account with "?" put in place of its
// characters from the right, one more each time, the dashes passed over;
// the first pattern found wins, so the most specific one. " " when none is
// held or KATS is not open. KATS's order is left as found; its row moves.
// The selected work area is selected again.
std::string test_kat(std::string_view account, std::string_view type);

// The same lookup as the category picker asks for it: type first; the third
// value is accepted and not used. The selected work area is unchanged.
std::string get_kat_pattern(std::string_view type, std::string_view account, std::string_view unused);

// Reads one tagged counterparty file (a path as the program holds it: one
// "<TAG>value</TAG>" a line, lines up to 250 characters) into the customer
// register open as ODB. A card is written only for the type "16" or "24"
// and a number other than 0 (a number that is not digits counts as 0): the
// row with that code (tag 1) is updated or a row appended; each value goes
// into its own field only, cut to the field's width. The register is
// flushed in any case. True once the file was read, also when it names no
// card; false when ODB is not open, the file cannot be read or the register
// refused the write, so that the caller leaves the file in place.
bool czyt_kox(const std::string& path);

// The name of a parts category by its two-character code ("05" "Akcesoria");
// "" for any other code.
std::string kat_fun(std::string_view code);

// The postal-code patterns, each "NN-NNN:voivodeship" with "*" for any
// character, in the order they are tried; no two overlap. Built once.
const std::vector<std::string>& fill_kod();

// The voivodeship of a postal code ("38-245" malopolskie), in plain letters.
// "" for an empty text, one without the dash as its third character, one
// with a blank, or one that no pattern matches.
std::string ask_kod(std::string_view code);

}  // namespace till::siblings
