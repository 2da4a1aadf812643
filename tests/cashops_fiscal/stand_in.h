#pragma once
// The stand-in HD printer (tools/fiscal_printer) run for one test.

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fiscaltest {

namespace fs = std::filesystem;
inline const fs::path kBin = TILL_BIN_DIR;

// The stand-in printer, running for one test.
class StandIn {
 public:
  StandIn(const fs::path& dir, bool pty, const QStringList& extra) : ready_(dir / "ready.txt"), journal_(dir / "journal.jsonl") {
    QStringList args{pty ? "--pty" : "--tcp", QString::fromStdString(ready_.string()), "--journal",
                     QString::fromStdString(journal_.string())};
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QString::fromStdString((kBin / "fiscal_printer").string()), args + extra);
  }
  ~StandIn() {
    process_.kill();
    process_.waitForFinished(30000);
  }
  // What it wrote when ready (its port or its terminal), "" if it never got ready.
  std::string ready() {
    for (int i = 0; i < 3000 && !fs::exists(ready_); ++i) {
      if (process_.state() == QProcess::NotRunning) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(ready_);
    std::string line;
    std::getline(in, line);
    return line;
  }
  // The commands it received, in order (with "--log" given as root/log.txt).
  static std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::vector<std::string> journal() const {
    std::vector<std::string> out;
    std::ifstream in(journal_);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

 private:
  fs::path ready_, journal_;
  QProcess process_;
};

}  // namespace fiscaltest
