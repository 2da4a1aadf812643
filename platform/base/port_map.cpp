#include "platform/base/port_map.h"

#include <QString>
#include <cstdlib>

#include "platform/base/install_file.h"

namespace till {

std::optional<std::string> serialDevice(std::string_view name) {
  const QString port = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed().toUpper();
  if (port.isEmpty()) return std::nullopt;
  if (const char* v = std::getenv(("TILL_PORT_" + port.toStdString()).c_str()); v && *v) return std::string(v);
  std::optional<std::string> device;
  readInstallSection(installationFile(), "ports", [&](const QString& line, const QString&) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) return;
    if (line.left(eq).trimmed().toUpper() != port) return;
    const QString value = line.mid(eq + 1).trimmed();
    if (!value.isEmpty()) device = value.toStdString();
  });
  return device;
}

}  // namespace till
