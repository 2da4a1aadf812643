#pragma once
// The independent barcode reader zbarimg (zbar-tools), for reading back the
// pictures the barcode routines draw.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace commontest {

inline bool zbarPresent() { return std::filesystem::exists("/usr/bin/zbarimg"); }

// The code zbarimg reads off the picture `file`, "" when it reads none.
inline std::string zbarRead(const std::filesystem::path& file) {
  QProcess p;
  p.start("/usr/bin/zbarimg", {"--quiet", "--raw", QString::fromStdString(file.string())});
  if (!p.waitForFinished(120000)) return "";
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace commontest
