#pragma once
// The testable program driven from a script, for tests that run real copies
// of it. The script (UTF-8, one line a step, in the order the prompts come):
//
//   sysdir ok | sysdir cancel | sysdir text <folder>   the data-folder dialog
//   question yes|no                                    a Yes/No box
//   message ok|cancel|yes|no|retry|abort|ignore        a box with a choice
//   folder <path>|cancel, phrase <text>|cancel         the pickers and prompts
//   menu <prompt>                                      chosen once the loop runs
//   waits shown                                        wait texts also on the screen
//
// Every call shown to the user is appended to the log as one line
// "kind<TAB>title<TAB>text" (UTF-8; a CR in a text is written as "\r"), and
// the way out as "exit<TAB><how>"; a prompt the script did not foresee, and
// a script line of no known kind, are logged as "FAIL<TAB><what>" (the
// prompt is answered as a refusal). Nothing throws.

#include <QString>

namespace till::testable {

// Runs the whole program in the current folder with the answers of
// `scriptFile`, logging to `logFile` (no log when empty); answers the
// program's exit code.
int runScripted(const QString& scriptFile, const QString& logFile);

}  // namespace till::testable
