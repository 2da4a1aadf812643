#pragma once
// The entry of the three database structure tools of the system menu:
// 1 "Pliki indeksowe" (drop and rebuild every index tag), 2 "Struktura baz
// danych" (the structure verification), 3 "Porządkowanie wewnętrzne" (pack
// every table, then verify twice). The passes themselves are in
// framework/database/structure_tools.h.
//
// Every tool first asks for the general administrator identifier; a wrong
// or cancelled identifier changes nothing and shows nothing. A tool that has
// run closes every database, tells the user to start the program again and
// asks for the end of the program. Nothing here throws.

namespace till::framework {

enum class ToolOutcome {
  NotIdentified,  // no identification (or no such tool): nothing changed, nothing shown
  Refused,        // tool 1 on an incomplete container: its message shown, nothing changed
  Ended,          // the tool ran: the program must end now, saving nothing
};

// Runs tool 1, 2 or 3 after the administrator identification (has_og).
// Tool 1 needs the three container files; without one of them it shows
// "Skorzystaj z opcji 'weryfikacja struktur" titled "Ta opcja nie
// wystarczy" and answers Refused. A tool that did its whole work shows
// "Operacja zakończona, uruchom program ponownie..." titled "Gotowe..."
// (closing itself after 10 s); one that could not has shown what was left
// as it was instead. Either way every database and work area is closed and
// the answer is Ended; the caller then leaves the event loop at once
// without saving the window geometry. When a table of the list had no
// definition the program ends after that table's message.
ToolOutcome check_sys(int tool);

}  // namespace till::framework
