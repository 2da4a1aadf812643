#pragma once
// Several workstations at once: copies of a test program, each running one
// test that stands for a workstation working on the shared data folder.
//
// A workstation test prints "READY" once it is set up and then waits for a
// line on its input before it works; runWorkstations starts every copy and
// waits until each is ready, then lets all go at once, so that their work
// overlaps however slowly any of them starts. A copy that cannot start or
// end, or ends with a failure, fails the calling test (never fatally); its
// output is still answered.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <vector>

namespace till::testsupport {

// Starts `program` with `--gtest_filter=filter` once per environment and
// answers each copy's lines of output, in the order of `envs`.
std::vector<QList<QByteArray>> runWorkstations(const QString& program, const std::vector<QProcessEnvironment>& envs,
                                               const QString& filter);

}  // namespace till::testsupport
