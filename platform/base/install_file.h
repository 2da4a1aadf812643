#pragma once
// The installation files and a reader of one of their sections. Each file is
// UTF-8 text in sections ("[paths]", "[queues]" ...) of "key = value" lines;
// "#" and ";" begin comment lines.
//
// Two places, one rule. The system-wide file (/etc/till/install.ini), which
// only the system's administrator can change, holds the installation's
// settings and secrets for every account of the workstation whenever it
// exists; an account's own file ($XDG_CONFIG_HOME/till/install.ini, else
// ~/.config/till/install.ini) may then add only [paths] and [queues]. Only
// where no system-wide file exists is the account's own file the
// installation file, secrets included.
//
// A file the current account could change is never taken for the
// system-wide one: one it owns (an owner can always give itself write
// permission), one whose permission bits let it write, or one in a folder it
// could write (it could put another file there). The current account is
// judged by the permission bits alone, root included: root's power to write
// anything regardless is not counted, so a file owned by root is not the
// system-wide one for root, and the program run as root keeps the secrets
// shut (see InstallFiles::systemProblem). Access control lists are not read.
// Nothing throws.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace till {

// Where the two files are looked for.
struct InstallFileLocations {
  QString system;   // "/etc/till/install.ini"
  QString account;  // the account's own file
};

// The fixed system-wide path and the account's own file by `env` (XDG
// configuration folder, else the home folder), unless redirected.
InstallFileLocations installFileLocations(
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// Puts both files elsewhere for the rest of the process (nullopt: back to the
// usual places). Only the testable program and tests call this.
void redirectInstallFiles(const std::optional<InstallFileLocations>& where);

// What the system-wide place holds.
enum class SystemFile {
  Absent,      // no file: the account's own file is the installation file
  Trusted,     // the system-wide file
  Changeable,  // a file the current account could change: not trusted
  Unreadable,  // a file that cannot be read
};

// The files in force for the current account.
struct InstallFiles {
  QString system, account;
  SystemFile systemState = SystemFile::Absent;
  // For Changeable and Unreadable: which file, what is wrong and what to do
  // (Polish); empty otherwise.
  QString systemProblem;

  // The file of the installation's settings and secrets: the system-wide
  // file when trusted, the account's own when there is none, "" when the
  // system-wide place holds a file that cannot be trusted or read (then no
  // file's settings or secrets count).
  QString settingsFile() const;
  // The files whose [paths] and [queues] count, in the order they are read
  // (an entry of a later file replaces one of an earlier file).
  QStringList mappingFiles() const;
  // True when the system-wide place holds a file (trusted or not).
  bool systemWide() const { return systemState != SystemFile::Absent; }
};

InstallFiles installFiles(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// The installation file of installFiles(env).settingsFile().
QString installationFile(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// True when the current account could change the file at `path` or the
// folder holding it (see the rule above); false for a missing file.
bool accountMayChange(const QString& path);

// Calls `line` for every non-comment line of section `section` (name without
// brackets, matched without regard to case), trimmed, with "file:line" as
// `where`. A missing or unreadable file calls nothing and answers false.
bool readInstallSection(const QString& file, const QString& section,
                        const std::function<void(const QString& line, const QString& where)>& line);

}  // namespace till
