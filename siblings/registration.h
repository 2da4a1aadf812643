#pragma once
// Entering and correcting a counterparty card, and the flags of a customer
// card, apart from the finder's window: the tax-number lookup in the
// multi-branch balance table ODC, the tax-number checks against the kind's
// register, the save of a card with the choice of a new code, and a change
// of the VIP / block / cash-only flags with its row in the flag log LB.
//
// A card is always written into the register of its kind (customers ODB,
// suppliers DST, anyone else PRAC), whatever the finder lists. Texts are
// Windows-1250 bytes. Every routine selects again the work area that was
// selected before; table failures went to the error handler; whatever the
// user must hear goes through the Ui service. Nothing throws.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tables/table.h"

namespace till::siblings {

// "ODB" for kind "O", "DST" for "D", "PRAC" for any other kind.
std::string_view registerOfKind(std::string_view kind);

// What the lookup of a typed tax number found in ODC.
struct NipLookup {
  bool found = false;
  std::string info;  // the info box: the entry's names and its branches, CR after every line
  std::string nip, shortName;
  std::array<std::string, 4> lines{};
};
// Seeks the letters and digits of `typed` as a prefix on ODC's tax-number
// tag; ODC not open, or a text with no letter or digit, is "not found".
NipLookup lookupNip(std::string_view typed);

// The code of the card of the kind's register whose normalised tax number
// is that of `nip`, 0 when none has it (also when `nip` has no letter or
// digit or the register is not open). Leaves the register in tax-number
// order.
int64_t nipOwner(std::string_view kind, std::string_view nip);

// The first code above `counter` that no row of `t` holds (walking tag 1),
// else the larger of the highest code and the row count, plus 1. Nothing
// above 999999 is given: an empty answer then. The row pointer moves.
std::optional<int64_t> chooseCode(tables::Table& t, int64_t counter);

// What the edit fields hold at "zapisz".
struct CardInput {
  int64_t code = 0;  // 0: a new card
  std::string shortName;
  std::array<std::string, 4> lines{};
  std::string nip, regon, kraj, kodBis;
  char status = 'K';  // 'K', 'U', 'Z'
};

// Saves `in` into the kind's register and answers the card's code, 0 when
// nothing was written. Short name or name line 1 empty: the message "Nie
// założyłem, za mało danych" titled "Ble...". A new card gets its code under
// a lock of the whole register (the lock helper's message when another
// workstation holds it), with the code counter of STP.MEM read again first
// and the whole stp_ family saved once the code is chosen; no free code up
// to 999999: "Nie ma wolnego kodu, najwyższy możliwy to 999999..." titled
// "Nie założyłem". A correction whose code no row has appends the card
// under that code. With stp_online "T" the online synchronisation runs
// before the code is chosen and after the card is written. The register is
// left on the saved card in code order.
int64_t saveCard(std::string_view kind, const CardInput& in);

// The three flag fields of a customer card.
struct Flags {
  int vip = 0;            // 1 VIP, -1 the "@" marker, 0 neither
  std::string block;      // "1" warning block, "2" (anything above "1") full block, "" none
  bool cashOnly = false;  // forma "G"
};
// The flags of the current row of ODB (all cleared without a row).
Flags flagsOfCurrentCard();

// Which flag field a change writes.
enum class FlagField { Vip, Block, CashOnly };
// Writes `field` of `now` into the current row of ODB, with one row of LB
// holding the card's vip and test_2 before and after the change. The card's
// row is locked first through the lock helper: a lock not had, no card or
// a log row that cannot be appended writes nothing at all. True once the
// card is written.
bool writeFlag(FlagField field, const Flags& now);

}  // namespace till::siblings
