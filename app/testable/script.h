#pragma once
// The testable program driven from a script, for tests that run real copies
// of it. The script (UTF-8, one line a step, in the order the prompts come):
//
//   sysdir ok | sysdir cancel | sysdir text <folder>   the data-folder dialog
//   question yes|no                                    a Yes/No box
//   message ok|cancel|yes|no|retry|abort|ignore        a box with a choice
//   folder <path>|cancel, phrase <text>|cancel         the pickers and prompts
//   login <login> <password> | login cancel            the log-in dialog
//   menu <prompt>                                      chosen once the loop runs
//   waits shown                                        wait texts also on the screen
//   click <object name>                                a button of the active window
//
// The menu and click steps run in their order once the loop runs, each
// after the one before has returned; the other answers are taken in their
// order by the prompts they answer.
//
// Every call shown to the user is appended to the log as one line
// "kind<TAB>title<TAB>text" (UTF-8; a CR in a text is written as "\r"), and
// a click as "click<TAB><window title><TAB><button>", an answered log-in as
// "login<TAB><dialog title><TAB><login>" and the way out as
// "exit<TAB><how>"; a prompt the script did not foresee, and a script line
// of no known kind, are logged as "FAIL<TAB><what>" (the prompt is
// answered as a refusal). Nothing throws.

#include <QString>

namespace till::testable {

// Runs the whole program in the current folder with the answers of
// `scriptFile`, logging to `logFile` (no log when empty); answers the
// program's exit code.
int runScripted(const QString& scriptFile, const QString& logFile);

}  // namespace till::testable
