#pragma once
// Explicit locks taken on behalf of a user: a row or the whole table of the
// selected work area, tried for as long as the table engine tries its
// automatic locks (tables::autoLockWaitMs()).
//
// framework::rec_lock and file_lock give up at the first refusal without a
// word, and an explicit lock refused later only fails quietly, so every
// routine that must change shared rows takes its locks through these: a lock
// still held elsewhere when the wait is over is told to the user ("Dane są w
// tej chwili zmieniane na innym stanowisku, spróbuj ponownie..." titled "Nic
// z tego...") and answered false, and the caller then leaves the rows as
// they are. No table in the selected area is reported to the error handler
// by rec_lock / file_lock and answered false without the notice. Neither
// moves the row pointer nor changes the selected area.

#include <functional>

namespace till::siblings {

// Tries `attempt` until it succeeds, for as long as the table engine tries
// its automatic locks; true once it did. Otherwise tells the user as above
// and answers false. For the locks of files that are not tables.
bool tryOrTell(const std::function<bool()>& attempt);

// Locks the current row of the selected area; true once it is held.
bool lockRowOrTell();

// Locks the whole table of the selected area; true once it is held.
bool lockTableOrTell();

}  // namespace till::siblings
