#include "platform/base/install_file.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <mutex>
#include <vector>

namespace till {

namespace {

std::mutex& redirectMutex() {
  static std::mutex m;
  return m;
}
std::optional<InstallFileLocations>& redirected() {
  static std::optional<InstallFileLocations> where;
  return where;
}

bool inGroup(gid_t gid) {
  if (gid == getegid()) return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// By ownership and permission bits only (see the header).
bool mayWrite(const struct stat& st) {
  if (st.st_uid == geteuid()) return true;
  if (inGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

}  // namespace

InstallFileLocations installFileLocations(const QProcessEnvironment& env) {
  {
    std::lock_guard<std::mutex> lock(redirectMutex());
    if (redirected()) return *redirected();
  }
  QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
  if (!config.startsWith(u'/')) {
    QString home = env.value(QStringLiteral("HOME"));
    if (!home.startsWith(u'/')) home = QDir::homePath();
    config = home + QStringLiteral("/.config");
  }
  return {QStringLiteral("/etc/till/install.ini"), config + QStringLiteral("/till/install.ini")};
}

void redirectInstallFiles(const std::optional<InstallFileLocations>& where) {
  std::lock_guard<std::mutex> lock(redirectMutex());
  redirected() = where;
}

bool accountMayChange(const QString& path) {
  const QFileInfo info(path);
  // A link is judged by what it leads to, and by the folder of that.
  const QString real = info.canonicalFilePath();
  if (real.isEmpty()) return false;
  struct stat st {};
  if (::stat(QFile::encodeName(real).constData(), &st) != 0) return false;
  if (mayWrite(st)) return true;
  struct stat dir {};
  const QString folder = QFileInfo(real).absolutePath();
  if (::stat(QFile::encodeName(folder).constData(), &dir) != 0) return true;
  return mayWrite(dir);
}

QString InstallFiles::settingsFile() const {
  switch (systemState) {
    case SystemFile::Trusted: return system;
    case SystemFile::Absent: return account;
    default: return QString();
  }
}

QStringList InstallFiles::mappingFiles() const {
  QStringList out;
  if (systemState == SystemFile::Trusted) out << system;
  out << account;
  return out;
}

InstallFiles installFiles(const QProcessEnvironment& env) {
  const InstallFileLocations where = installFileLocations(env);
  InstallFiles f;
  f.system = where.system;
  f.account = where.account;
  const QFileInfo info(f.system);
  if (!info.exists() && !info.isSymLink()) return f;
  if (accountMayChange(f.system)) {
    f.systemState = SystemFile::Changeable;
    f.systemProblem = QStringLiteral(
                          "Plik ustawień instalacji %1 może zmienić bieżące konto użytkownika, więc nie jest "
                          "traktowany jako plik ogólny stanowiska: jego ustawienia i hasła są pomijane, a opcje "
                          "chronione hasłem pozostają zamknięte. Administrator systemu powinien nadać plikowi i jego "
                          "folderowi właściciela root i prawo zapisu tylko dla właściciela (np. chown root:root, "
                          "chmod 644), a program uruchamiać ze zwykłego konta.")
                          .arg(f.system);
    return f;
  }
  QFile probe(f.system);
  if (!probe.open(QIODevice::ReadOnly)) {
    f.systemState = SystemFile::Unreadable;
    f.systemProblem = QStringLiteral(
                          "Nie można odczytać pliku ustawień instalacji %1: opcje chronione hasłem pozostają "
                          "zamknięte. Administrator systemu powinien nadać plikowi prawo odczytu dla wszystkich "
                          "(chmod 644).")
                          .arg(f.system);
    return f;
  }
  f.systemState = SystemFile::Trusted;
  return f;
}

QString installationFile(const QProcessEnvironment& env) { return installFiles(env).settingsFile(); }

bool readInstallSection(const QString& file, const QString& section,
                        const std::function<void(const QString&, const QString&)>& line) {
  QFile f(file);
  if (file.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  const QString header = u'[' + section + u']';
  bool inside = false;
  int lineNo = 0;
  while (!in.atEnd()) {
    const QString text = in.readLine().trimmed();
    ++lineNo;
    if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';')) continue;
    if (text.startsWith(u'[')) {
      inside = text.compare(header, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (inside) line(text, QStringLiteral("%1:%2").arg(file).arg(lineNo));
  }
  return true;
}

}  // namespace till
