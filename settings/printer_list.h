#pragma once
// The workstation's printer list as the window "Ustawienia drukarek" edits
// it: 25 printer slots of the family's five programs, each either "wybór
// przed wydrukiem" (the printer prompt at each printout) or a named
// printer, loaded from and saved to c:\pelnor\lista_drukarek.csv.
//
// The form is plain data with the window's operations, so it is used and
// tested without a screen; the window (printer_list_window.h) only shows
// it. The file as written: 25 lines in the fixed slot order, each
// "CODE" TAB number TAB "printer name", Windows-1250, CR LF. A user's own
// copy of the list in the printer folder is never read or written here.
// Nothing throws.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace till::printerlist {

// One printer slot of the window.
struct PrinterSlot {
  std::string system;   // code in the file: "WHX", "WKX", "VHX", "IVX", "KAS"
  std::string heading;  // heading of its group in the window ("ZORU" for "KAS")
  int number = 0;       // 1-based within the system
  std::string caption;  // Windows-1250: "faktura - oryginał", ...
  bool ticked = true;   // "wybór przed wydrukiem"
  std::string printer;  // Windows-1250, at most 200 characters
  // Control names: check box, text, button ("cwhx_1", "twhx_1", "bwhx_1").
  std::string controlName(char prefix) const;
};

class PrinterListForm {
 public:
  // The 25 slots in the file's order, all ticked and empty.
  PrinterListForm();

  // Sets the slots from the list `file` (native path) in its line order:
  // a line of a known code and an offered slot sets that slot's printer
  // (the last such line wins) and ticks it exactly when the name is empty;
  // other lines are skipped. A missing file leaves every slot as it is.
  void load(const std::filesystem::path& file);

  const std::vector<PrinterSlot>& entries() const { return slots_; }
  // The index of a slot, -1 when the window does not offer it.
  int indexOf(std::string_view system, int number) const;

  // Ticks or unticks slot `i`; its printer name stays as it is.
  void setTicked(int i, bool ticked);
  // The "?" of slot `i` is usable exactly while its box is unticked.
  bool chooserEnabled(int i) const;
  // "?": the printer prompt of the installed Ui; the chosen printer
  // replaces the slot's name, a cancel empties it. False, nothing asked,
  // when the slot does not exist or its "?" is disabled.
  bool choosePrinter(int i);

  // The bytes the save writes: one line per slot in the fixed order, an
  // empty name for a ticked slot.
  std::string fileBytes() const;
  // Replaces `file` (native path) with fileBytes() in one step: the old
  // file stays whole when the write fails, which returns false with a
  // message for the user in `error` (Windows-1250).
  bool save(const std::filesystem::path& file, std::string* error = nullptr) const;

 private:
  std::vector<PrinterSlot> slots_;
};

// The workstation's list file, native (the Windows path
// c:\pelnor\lista_drukarek.csv through the path map); nullopt when that
// drive is not to be had.
std::optional<std::filesystem::path> workstationListFile();

// The first steps of `ustaw_druk`: creates c:\pelnor when it is missing.
// When it cannot be had, shows "Opcja wymaga utworzenia foldera c:\pelnor,
// w którym zostaną zapisane ustawienia drukarek..." titled "Nie mogę
// utworzyć foldera c:\pelnor..." (closing after 4 s) and returns nullopt;
// otherwise the list file's native path.
std::optional<std::filesystem::path> preparePrinterFolder();

}  // namespace till::printerlist
