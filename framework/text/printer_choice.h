#pragma once
// Which printer serves which printout: the workstation's printer list
// lista_drukarek.csv (one tab-separated line per printer slot: system code,
// slot number, printer name), the answer for one slot, and the label
// printing call that sits beside it.
//
// A printer is always handed on by its name to the print API; nothing here
// builds command text from it. Texts are Windows-1250 bytes. Nothing throws;
// a list that cannot be read is an empty list, never a stopped printout.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/printing.h"

namespace till::framework {

// The workstation's own copy of the list, in the Windows form the family
// shares.
inline constexpr const char* kPrinterListPath = "c:\\pelnor\\lista_drukarek.csv";
inline constexpr const char* kPrinterListName = "lista_drukarek.csv";

// One line of the list as read.
struct PrinterListLine {
  std::string system;  // at most 3 characters
  int slot = 0;        // 0 when the field holds no number
  std::string name;    // at most 200 characters, trailing blanks dropped
};

// The lines of the list file `file` (a native path) in file order. Fields
// are separated by TAB; double quotes around a field are dropped (they may
// be missing); a text longer than its field is cut to 3 or 200 characters;
// lines may end in CR LF or LF; an empty line is skipped. A file that does
// not exist or cannot be read gives no lines.
std::vector<PrinterListLine> readPrinterList(const std::filesystem::path& file);

// The list file that `ask_druk` reads: lista_drukarek.csv in the logged
// user's printer folder `has_fol_prt` when that is set and holds one, else
// the workstation's copy when it exists; empty when there is neither.
std::filesystem::path activePrinterList();

// The printer of slot `slot` of system `system`: the name on the first line
// of the active list with exactly that code and slot, trimmed; "" (the
// printer prompt) when there is no list, no such line, or that line's name
// is empty (a later line for the same slot is not looked at).
std::string ask_druk(std::string_view system, int slot);

// Where a printout of that slot goes: the named printer, or the printer
// prompt when the slot has no name or its printer is no longer installed.
print::Target printTargetFor(std::string_view system, int slot, int copies = 1, std::string promptTitle = {});

// The family's label printing: when the setting `std_lab_pth` names a
// folder, runs QZ_LAB_PRINT.EXE of that folder (when it is there) with the
// arguments `kind`, `labelFile` and the label printer `std_lab_drk`, as an
// argument list, waiting for it; then deletes the label file, whether the
// program ran or not. While `std_lab_pth` is empty (this program declares
// neither setting) nothing is run and nothing deleted. Always true.
bool dymo_lab_dr(std::string_view kind, std::string_view labelFile);

}  // namespace till::framework
