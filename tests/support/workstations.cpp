#include "tests/support/workstations.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>

namespace till::testsupport {

std::vector<QList<QByteArray>> runWorkstations(const QString& program, const std::vector<QProcessEnvironment>& envs,
                                               const QString& filter) {
  std::vector<std::unique_ptr<QProcess>> procs;
  for (const QProcessEnvironment& env : envs) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(program, {"--gtest_filter=" + filter});
    EXPECT_TRUE(p->waitForStarted()) << program.toStdString();
    procs.push_back(std::move(p));
  }
  // None is let go before all are set up; a copy that dies first ends the
  // wait for it with no ready line.
  for (auto& p : procs) {
    for (;;) {
      if (!p->canReadLine() && !p->waitForReadyRead(120000)) break;
      if (p->readLine().startsWith("READY")) break;
    }
  }
  for (auto& p : procs) {
    p->write("go\n");
    p->closeWriteChannel();
  }
  std::vector<QList<QByteArray>> out;
  for (auto& p : procs) {
    EXPECT_TRUE(p->waitForFinished(300000));
    const QByteArray output = p->readAllStandardOutput();
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString() << output.toStdString();
    out.push_back(output.split('\n'));
  }
  return out;
}

}  // namespace till::testsupport
