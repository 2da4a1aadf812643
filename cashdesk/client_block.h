#pragma once
// The payment panel's client block: who the loaded document's counterparty
// is, read from the register of its system and kind (suppliers for kind
// ZAK, customers otherwise; the vehicle-sales system's own registers, the
// central register for the others), and the second party a vehicle-sales
// invoice may name.
//
// Reads the register on its code tag and keeps the selected work area; a
// code not found (or a register not open) gives an empty block with only
// the register letter and the code. Texts are Windows-1250; they are shown
// as plain text. Nothing fails or throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace till::cashdesk {

struct ClientBlock {
  bool found = false;
  std::string registerLetter;  // `lab_t_ktr`: "L" for VHX, "C" otherwise
  std::string code;            // `lab_ktr`: the code without leading blanks
  std::string klient;          // three lines: name, address, "NIP: " and the tax number
  std::string kl_op;           // the same on one line, parts joined by blanks
  std::string nazwa_1, nazwa_2, kod_poczt, miasto, adres, nip;
};

ClientBlock clientBlockOf(std::string_view system, std::string_view kind, int64_t code);

// The lines appended to the client block for a vehicle-sales invoice's
// contractor (customer register ODBS): name, address and tax number, or
// nullopt when the contractor is not found.
std::optional<std::string> secondPartyLines(int64_t code);

}  // namespace till::cashdesk
