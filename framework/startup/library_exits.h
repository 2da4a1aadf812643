#pragma once
// Two ways out kept in the family's shared library for its other programs.
// Both end the running program through its plain exit, so the loop really
// ends (merely ending event processing would leave it running) and nothing
// is saved.

#include <string_view>

namespace till::framework {

// Closes every table of every work area and ends the running program at
// once, saving nothing (WayOut::PlainExit). With no program object only the
// tables are closed. Never fails.
void QUIT_FUN();

// Tells the user that `file` (Windows-1250) cannot be reached: "Wciśnij
// ENTER a potem uruchom program ponownie..." titled "BRAK DOSTĘPU DO PLIKU: "
// followed by the name, until answered; then ends the program as QUIT_FUN.
void bldbf(std::string_view file);

}  // namespace till::framework
