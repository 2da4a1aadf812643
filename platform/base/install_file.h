#pragma once
// Where the installation settings file lives, and a reader of one of its
// sections. The file is UTF-8 text in sections ("[paths]", "[queues]" ...)
// of "key = value" lines; "#" and ";" begin comment lines.

#include <QProcessEnvironment>
#include <QString>
#include <functional>

namespace till {

// TILL_INSTALL_FILE when set, else $XDG_CONFIG_HOME/till/install.ini
// (~/.config/till/install.ini). The file need not exist.
QString installationFile(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Calls `line` for every non-comment line of section `section` (name without
// brackets, matched without regard to case), trimmed, with "file:line" as
// `where`. A missing or unreadable file calls nothing and answers false.
bool readInstallSection(const QString& file, const QString& section,
                        const std::function<void(const QString& line, const QString& where)>& line);

}  // namespace till
