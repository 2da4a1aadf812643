#pragma once
// The one mapping between the paths the program's data speaks (Windows
// forms such as "c:\pelnor\logs", "..\..\win_vhx\dane\logo.mem",
// "\\server\share\x", "C:/x/y") and the files of this machine.
//
// Every path that comes from a setting, a table field or the program's own
// constants goes through PathMap::resolve before it is opened, and every
// native path that the program stores or hands to an outside program goes
// through PathMap::storedForm / windowsForm.
//
// Rules:
// - Backslashes and forward slashes are both separators.
// - "X:..." names drive X. A drive maps to a configured folder; drive C:
//   defaults to $XDG_DATA_HOME/till/c (~/.local/share/till/c), created when
//   a path is resolved for writing. Any other drive is refused while it is
//   unmapped; so is a configured folder that does not exist (an unmounted
//   share must not turn into a fresh local folder).
// - "\\server\share\..." (or "//server/share/...") names a network share;
//   shares map to configured folders like drives and are refused likewise.
// - "/..." is a native absolute path, taken as it stands.
// - "\..." (one leading backslash) is the root of the current folder's
//   drive, or "/" when the current folder lies under no mapping.
// - Anything else is relative to the current folder. ".." never climbs
//   above the root of a drive or share (as on Windows).
// - Below the mapped folder, each component is looked up without regard to
//   letter case (ASCII and Polish letters, full Unicode case folding): an
//   exact match wins, a single case-insensitive match is taken, two or more
//   case-insensitive matches are an error naming them. From the first
//   component that does not exist on, the program's own spelling is kept,
//   so a new file gets the name as the program writes it.
//
// Where the text comes from decides its encoding: file names on disk and
// QStrings are Unicode (UTF-8 on disk); names read from table fields and
// memory variables are Windows-1250 bytes and go through the *Cp1250
// overloads, which convert at this boundary and nowhere else.
//
// Configuration (one place: PathMap::fromInstallation):
// - The installation files (platform/base/install_file.h): the system-wide
//   file when trusted, then the account's own, whose entries replace those
//   of the same prefix. In their section "[paths]" each line is "PREFIX = /native/folder", PREFIX being a
//   drive ("D:") or a share ("\\server\share" or "//server/share"). Lines
//   starting with '#' or ';' and other sections are ignored here.
// - Environment, overriding the file: TILL_DRIVE_<LETTER>=/native/folder
//   (TILL_DRIVE_C=/srv/kasa/c) and TILL_SHARE_<any tag>=\\server\share=/folder
//   (share names cannot hold '=', so the first '=' after the share splits).
// Nothing here throws; failures are results carrying a message.

#include <QList>
#include <QStringList>
#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace till {

// The outcome of resolving one path: ok() with the native path, or a
// message for the user (in Polish, naming the path) and an empty path.
struct ResolvedPath {
  QString native;
  QString error;
  bool ok() const { return error.isEmpty(); }
};

// What the caller means to do with the path. Write creates the default
// drive C: folder when it is missing; it creates nothing else.
enum class PathIntent { Read, Write };

class PathMap {
 public:
  // An empty map: drive C: has its default folder under the user's home;
  // nothing else is mapped.
  PathMap();

  // Reads the installation settings file (see above) and then the
  // environment `env`. A line it cannot use (bad prefix, relative folder)
  // makes `problems` receive a message per line (when given); that entry is
  // skipped and the others still apply. A missing file is not a problem.
  static PathMap fromInstallation(const QProcessEnvironment& env,
                                  QStringList* problems = nullptr);
  // As above with the file named explicitly (the environment still applies).
  static PathMap fromFiles(const QStringList& settingsFiles, const QProcessEnvironment& env,
                           QStringList* problems = nullptr);
  static PathMap fromFile(const QString& settingsFile, const QProcessEnvironment& env,
                          QStringList* problems = nullptr);

  // Maps drive `letter` (A-Z, either case) or a share ("\\server\share",
  // either slash; server and share compared without case) to the absolute
  // native folder `folder`. Returns false and changes nothing when the
  // letter, the share or the folder is not of that form.
  bool mapDrive(QChar letter, const QString& folder);
  bool mapShare(const QString& share, const QString& folder);

  // The native form of `path`, or a message. Never touches the disk beyond
  // reading folders (and creating the default C: folder for Write).
  ResolvedPath resolve(const QString& path, PathIntent intent = PathIntent::Read) const;
  // The same for a path held as Windows-1250 bytes (a table field, a
  // memory variable).
  ResolvedPath resolveCp1250(std::string_view path, PathIntent intent = PathIntent::Read) const;

  // The Windows form ("C:\PELNOR\LOGS" spelled as on disk, "\\srv\x\a") of a
  // native path lying under a mapped drive or share (the longest mapping
  // wins; a mapped folder reached through a symbolic link also owns the
  // paths below the link's target); nullopt when it lies under none.
  // Relative paths are taken from the current folder first. The folder need
  // not exist.
  std::optional<QString> windowsForm(const QString& native) const;
  // The form the program stores or passes on: the Windows form when there
  // is one, else the native path exactly as given.
  QString storedForm(const QString& native) const;
  // storedForm as Windows-1250 bytes; nullopt when a character of the path
  // has no Windows-1250 byte (storing it would name another file).
  std::optional<std::string> storedFormCp1250(const QString& native) const;

  // `folder` and `name` joined with one separator: the one `folder` already
  // uses (backslash for Windows forms, '/' for native ones); an empty folder
  // gives `name`; a trailing separator of `folder` is not doubled. Works on
  // the text only; resolve the result to reach the disk.
  static QString join(const QString& folder, const QString& name);

  // The process-wide map. Until setCurrent is called it is
  // fromInstallation(system environment), read on first use. Thread-safe;
  // the copy returned stays valid whatever happens later.
  static PathMap current();
  static void setCurrent(const PathMap& map);

 private:
  struct Mapping {
    QString prefix;  // "C:" or "\\server\share" as the program spells it
    QString key;     // upper-cased prefix for lookups
    QString folder;  // native, cleaned, absolute
    bool isDefault = false;
  };
  const Mapping* find(const QString& key) const;
  void put(Mapping m);
  QList<Mapping> maps_;
};

}  // namespace till
