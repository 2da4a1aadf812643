#pragma once
// The import of counterparty cards that the family's other programs leave
// in an import folder: tab-separated exchange files "*.KOV" and tagged
// files "?????.XML". Each file read is renamed, its last character replaced
// by "$", so that it is read once.
//
// A file's values are data: each goes only into the customer-register field
// named for it, and only when it fits that field. A card with a value too
// wide (in the file or in the register) or a number that cannot be read is
// not written at all; the user is told which file and which field, and the
// file keeps its name so that it can be corrected and read again. Texts
// are Windows-1250 bytes. Nothing here throws.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/decimal.h"

namespace till::framework {

// The 21 values of an exchange file's first line, in file order.
struct KovCard {
  Decimal kod;
  std::string nazwa, kraj, kod_poczt, miasto, adres, nip, nip_ue, regon, konto;
  Decimal platnik, termin;
  std::string status, stan_k, tel_1, tel_2, faks_1, faks_2, strona, e_mail, rezerwa;
};

// The first line of an exchange file: tab-separated values, each optionally
// in double quotes (a doubled quote inside stands for one); missing trailing
// values are blank. nullopt, with `problem` naming the field, when a text is
// wider than its field or a number is not a number of its digits.
std::optional<KovCard> parseKovLine(std::string_view line, std::string* problem);

struct KovOutcome {
  enum class Kind {
    Written,     // the card was created or updated
    NoCard,      // the code is 0: nothing changed
    Unreadable,  // the file could not be read
    Refused,     // a value does not fit; nothing written
    NoRegister,  // the customer register is not open
    WriteFailed  // the register refused the write; nothing written
  };
  Kind kind = Kind::Unreadable;
  std::string problem;  // for Refused: the field and why
  // True when the file has been dealt with and may be renamed.
  bool consumed() const { return kind == Kind::Written || kind == Kind::NoCard; }
};

// Reads one exchange file (a path as the program holds it) into the
// customer register open under the alias ODB: the row with the file's code
// is updated, or a row with that code appended, and the register flushed.
// Shows nothing.
KovOutcome czyt_kov(std::string_view path);

// The reader of the tagged "?????.XML" files; it answers true when the file
// was read and may be renamed.
using KoxReader = std::function<bool(const std::string& path)>;

// Imports every file waiting in the folder named by `frst_pthi` (nothing
// when it is empty): the "*.KOV" files in the order the folder lists them,
// then the "?????.XML" files through `kox` (left in place when no reader is
// given). A wait text names each file while it is read; a refused card is
// reported through the Ui. Returns the number of files read and renamed.
int imp_kov(const KoxReader& kox = {});

}  // namespace till::framework
