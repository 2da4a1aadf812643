#include "platform/base/paths.h"

#include "platform/base/install_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <mutex>

#include "platform/base/cp1250.h"

namespace till {
namespace {

bool isAsciiLetter(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString driveKey(QChar letter) { return QString(letter.toUpper()) + u':'; }

// "\\server\share" in either slash form -> {"server", "share"}; empty when
// the text is not exactly a share (nothing after the share allowed).
bool splitShare(const QString& text, QString* server, QString* share) {
  QString t = text;
  t.replace(u'\\', u'/');
  if (!t.startsWith(u"//")) return false;
  QStringList parts = t.mid(2).split(u'/');
  while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
  *server = parts[0];
  *share = parts[1];
  return true;
}

QString shareKey(const QString& server, const QString& share) {
  return QStringLiteral("\\\\") + server.toUpper() + u'\\' + share.toUpper();
}

QString defaultDriveC(const QProcessEnvironment& env) {
  QString data = env.value(QStringLiteral("XDG_DATA_HOME"));
  if (!data.startsWith(u'/')) {
    QString home = env.value(QStringLiteral("HOME"));
    if (!home.startsWith(u'/')) home = QDir::homePath();
    data = home + QStringLiteral("/.local/share");
  }
  return QDir::cleanPath(data + QStringLiteral("/till/c"));
}

QString appendComponent(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The components of `path` below `root` (root must be cleaned); nullopt
// when path is not root itself or inside it.
std::optional<QStringList> below(const QString& root, const QString& path) {
  if (path == root) return QStringList{};
  const QString lead = root.endsWith(u'/') ? root : root + u'/';
  if (!path.startsWith(lead)) return std::nullopt;
  return path.mid(lead.size()).split(u'/', Qt::SkipEmptyParts);
}

// Applies "." and ".." (never above the root) and drops empty components.
QStringList normalised(const QStringList& comps) {
  QStringList out;
  for (const QString& c : comps) {
    if (c.isEmpty() || c == u".") continue;
    if (c == u"..") {
      if (!out.isEmpty()) out.removeLast();
      continue;
    }
    out.append(c);
  }
  return out;
}

// below() against a mapped folder as configured or, when that is reached
// through a symbolic link, as the system spells it (getcwd gives that form).
std::optional<QStringList> belowFolder(const QString& folder, const QString& path) {
  if (auto b = below(folder, path)) return b;
  const QString real = QFileInfo(folder).canonicalFilePath();
  if (!real.isEmpty() && real != folder) return below(real, path);
  return std::nullopt;
}

std::mutex g_currentMutex;
std::optional<PathMap> g_current;

}  // namespace

PathMap::PathMap() {
  put({QStringLiteral("C:"), QStringLiteral("C:"),
       defaultDriveC(QProcessEnvironment::systemEnvironment()), true});
}

void PathMap::put(Mapping m) {
  for (Mapping& old : maps_) {
    if (old.key == m.key) {
      old = std::move(m);
      return;
    }
  }
  maps_.append(std::move(m));
}

const PathMap::Mapping* PathMap::find(const QString& key) const {
  for (const Mapping& m : maps_)
    if (m.key == key) return &m;
  return nullptr;
}

bool PathMap::mapDrive(QChar letter, const QString& folder) {
  if (!isAsciiLetter(letter) || !folder.startsWith(u'/')) return false;
  put({driveKey(letter), driveKey(letter), QDir::cleanPath(folder), false});
  return true;
}

bool PathMap::mapShare(const QString& share, const QString& folder) {
  QString server, name;
  if (!splitShare(share, &server, &name) || !folder.startsWith(u'/')) return false;
  put({QStringLiteral("\\\\") + server + u'\\' + name, shareKey(server, name), QDir::cleanPath(folder), false});
  return true;
}

PathMap PathMap::fromInstallation(const QProcessEnvironment& env, QStringList* problems) {
  return fromFiles(installFiles(env).mappingFiles(), env, problems);
}

PathMap PathMap::fromFile(const QString& settingsFile, const QProcessEnvironment& env,
                          QStringList* problems) {
  return fromFiles({settingsFile}, env, problems);
}

PathMap PathMap::fromFiles(const QStringList& settingsFiles, const QProcessEnvironment& env,
                           QStringList* problems) {
  PathMap map;
  map.put({QStringLiteral("C:"), QStringLiteral("C:"), defaultDriveC(env), true});
  auto complain = [&](const QString& what) {
    if (problems) problems->append(what);
  };
  // One entry, from the file or the environment: a drive or a share.
  auto apply = [&](const QString& prefix, const QString& folder, const QString& where) {
    bool ok;
    if (prefix.size() == 2 && prefix[1] == u':')
      ok = map.mapDrive(prefix[0], folder);
    else
      ok = map.mapShare(prefix, folder);
    if (!ok)
      complain(QStringLiteral("%1: nieprawidłowe przypisanie \"%2\" -> \"%3\" (oczekiwano dysku "
                              "\"D:\" lub udziału \"\\\\serwer\\udział\" i folderu "
                              "bezwzględnego)")
                   .arg(where, prefix, folder));
  };

  for (const QString& settingsFile : settingsFiles)
    readInstallSection(settingsFile, QStringLiteral("paths"), [&](const QString& line, const QString& where) {
      const qsizetype eq = line.indexOf(u'=');
      if (eq < 0) {
        complain(QStringLiteral("%1: brak znaku \"=\" w wierszu \"%2\"").arg(where, line));
        return;
      }
      apply(line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), where);
    });

  const QString drivePrefix = QStringLiteral("TILL_DRIVE_");
  const QString sharePrefix = QStringLiteral("TILL_SHARE_");
  for (const QString& name : env.keys()) {
    if (name.startsWith(drivePrefix)) {
      const QString letter = name.mid(drivePrefix.size());
      const QString folder = env.value(name);
      if (letter.size() == 1)
        apply(letter + u':', folder, name);
      else
        complain(QStringLiteral("%1: po TILL_DRIVE_ oczekiwano jednej litery dysku").arg(name));
    } else if (name.startsWith(sharePrefix)) {
      const QString value = env.value(name);
      const qsizetype eq = value.indexOf(u'=');
      if (eq < 0) {
        complain(QStringLiteral("%1: oczekiwano \"\\\\serwer\\udział=/folder\"").arg(name));
        continue;
      }
      apply(value.left(eq).trimmed(), value.mid(eq + 1).trimmed(), name);
    }
  }
  return map;
}

ResolvedPath PathMap::resolveCp1250(std::string_view path, PathIntent intent) const {
  return resolve(cp1250::toQString(path), intent);
}

ResolvedPath PathMap::resolve(const QString& path, PathIntent intent) const {
  auto fail = [](const QString& message) { return ResolvedPath{QString(), message}; };
  if (path.isEmpty()) return fail(QStringLiteral("Pusta ścieżka."));

  QString t = path;
  t.replace(u'\\', u'/');
  const Mapping* mapping = nullptr;
  QString root;
  QStringList comps;

  if (t.startsWith(u"//")) {
    QStringList parts = t.mid(2).split(u'/');
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
      return fail(QStringLiteral("Niepełna ścieżka sieciowa \"%1\" (oczekiwano "
                                 "\\\\serwer\\udział\\...).")
                      .arg(path));
    mapping = find(shareKey(parts[0], parts[1]));
    if (!mapping)
      return fail(QStringLiteral("Udział sieciowy \\\\%1\\%2 nie ma przypisanego folderu na tym "
                                 "komputerze (ścieżka \"%3\"). Przypisz go w ustawieniach "
                                 "instalacji, sekcja [paths], lub zmienną TILL_SHARE_....")
                      .arg(parts[0], parts[1], path));
    comps = parts.mid(2);
  } else if (t.size() >= 2 && t[1] == u':' && isAsciiLetter(t[0])) {
    mapping = find(driveKey(t[0]));
    if (!mapping)
      return fail(QStringLiteral("Dysk %1 nie ma przypisanego folderu na tym komputerze "
                                 "(ścieżka \"%2\"). Przypisz go w ustawieniach instalacji, "
                                 "sekcja [paths], lub zmienną TILL_DRIVE_%3.")
                      .arg(driveKey(t[0]), path, QString(t[0].toUpper())));
    comps = t.mid(2).split(u'/');
  } else if (path.startsWith(u'/')) {
    root = QStringLiteral("/");
    comps = t.split(u'/');
  } else {
    // Relative, or "\..." from the root of the current folder's drive.
    const QString cwd = QDir::cleanPath(QDir::currentPath());
    const Mapping* best = nullptr;
    QStringList bestBelow;
    for (const Mapping& m : maps_) {
      if (auto b = belowFolder(m.folder, cwd); b && (!best || m.folder.size() > best->folder.size())) {
        best = &m;
        bestBelow = *b;
      }
    }
    if (best) {
      mapping = best;
      if (!path.startsWith(u'\\')) comps = bestBelow;
    } else {
      root = QStringLiteral("/");
      if (!path.startsWith(u'\\')) comps = cwd.split(u'/');
    }
    comps += t.split(u'/');
  }
  comps = normalised(comps);

  if (mapping) {
    root = mapping->folder;
    if (!QFileInfo(root).isDir()) {
      if (!mapping->isDefault)
        return fail(QStringLiteral("Folder %1 przypisany do %2 nie istnieje (ścieżka \"%3\").")
                        .arg(root, mapping->prefix, path));
      if (intent == PathIntent::Write && !QDir().mkpath(root))
        return fail(QStringLiteral("Nie można utworzyć folderu %1 dla dysku C: (ścieżka \"%2\").")
                        .arg(root, path));
    }
  }

  // Fast way: the path exists as spelled, and an exact match always wins.
  QString full = root;
  for (const QString& c : comps) full = appendComponent(full, c);
  if (comps.isEmpty() || QFileInfo::exists(full)) return {full, QString()};

  QString cur = root;
  bool existing = QFileInfo(cur).isDir();
  for (const QString& c : comps) {
    if (existing && !QFileInfo::exists(appendComponent(cur, c))) {
      const QStringList entries =
          QDir(cur).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      QStringList hits;
      for (const QString& e : entries)
        if (e.compare(c, Qt::CaseInsensitive) == 0) hits.append(e);
      if (hits.size() > 1) {
        hits.sort();
        return fail(QStringLiteral("Ścieżka \"%1\": w folderze %2 jest kilka nazw różniących się "
                                   "tylko wielkością liter (%3); nie wiadomo, o którą chodzi.")
                        .arg(path, cur, hits.join(QStringLiteral(", "))));
      }
      if (hits.size() == 1) {
        cur = appendComponent(cur, hits.first());
        continue;
      }
      existing = false;
    }
    cur = appendComponent(cur, c);
  }
  return {cur, QString()};
}

std::optional<QString> PathMap::windowsForm(const QString& native) const {
  const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(native));
  const Mapping* best = nullptr;
  QStringList rest;
  for (const Mapping& m : maps_) {
    if (auto b = belowFolder(m.folder, path); b && (!best || m.folder.size() > best->folder.size())) {
      best = &m;
      rest = *b;
    }
  }
  if (!best) return std::nullopt;
  return best->prefix + u'\\' + rest.join(u'\\');
}

QString PathMap::storedForm(const QString& native) const {
  if (auto w = windowsForm(native)) return *w;
  return native;
}

std::optional<std::string> PathMap::storedFormCp1250(const QString& native) const {
  std::size_t replaced = 0;
  std::string bytes = cp1250::fromQString(storedForm(native), &replaced);
  if (replaced != 0) return std::nullopt;
  return bytes;
}

QString PathMap::join(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  if (folder.endsWith(u'\\') || folder.endsWith(u'/')) return folder + name;
  const bool windows = folder.contains(u'\\') ||
                       (folder.size() >= 2 && folder[1] == u':' && isAsciiLetter(folder[0]));
  return folder + (windows ? u'\\' : u'/') + name;
}

PathMap PathMap::current() {
  std::lock_guard<std::mutex> lock(g_currentMutex);
  if (!g_current) g_current = fromInstallation(QProcessEnvironment::systemEnvironment());
  return *g_current;
}

void PathMap::setCurrent(const PathMap& map) {
  std::lock_guard<std::mutex> lock(g_currentMutex);
  g_current = map;
}

}  // namespace till
