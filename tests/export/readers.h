#pragma once
// The independent readers of the export tests: xlrd through the system's
// Python, run as a separate process, and small file helpers.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace till::xls::test {

inline const char* const kPython = "/usr/bin/python3";

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ran {
  int exitCode = -1;
  QString out, err;
};

inline Ran run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
  QProcess p;
  p.start(program, args);
  Ran r;
  if (!p.waitForStarted()) return r;
  p.waitForFinished(timeoutMs);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

inline QJsonObject readWithXlrd(const std::filesystem::path& file) {
  const QString script = QStringLiteral(TILL_SOURCE_DIR "/tests/export/read_xls.py");
  const Ran r = run(QString::fromLatin1(kPython), {script, QString::fromStdString(file.string())});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

inline std::string cellText(const QJsonObject& book, int row, int col) {
  const QJsonObject c = book["rows"].toArray()[row].toArray()[col].toObject();
  const QString t = c["t"].toString();
  if (t == "empty") return "(empty)";
  return t.toStdString() + ":" + c["v"].toVariant().toString().toStdString();
}

}  // namespace till::xls::test
