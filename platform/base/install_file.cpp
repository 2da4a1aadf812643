#include "platform/base/install_file.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace till {

QString installationFile(const QProcessEnvironment& env) {
  const QString named = env.value(QStringLiteral("TILL_INSTALL_FILE"));
  if (!named.isEmpty()) return named;
  QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
  if (!config.startsWith(u'/')) {
    QString home = env.value(QStringLiteral("HOME"));
    if (!home.startsWith(u'/')) home = QDir::homePath();
    config = home + QStringLiteral("/.config");
  }
  return config + QStringLiteral("/till/install.ini");
}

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
