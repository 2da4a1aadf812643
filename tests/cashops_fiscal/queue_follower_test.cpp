// The old-protocol stand-in printer following the queue file: what a device
// makes of the driver's frames.

#include <gtest/gtest.h>

#include <QProcess>
#include <fstream>
#include <thread>

#include "cashops/fiscal/old_protocol.h"
#include "tests/cashops_fiscal/fiscal_fixture.h"

using namespace fiscaltest;

namespace {

class QueueFollower : public FiscalRun {
 protected:
  void SetUp() override {
    FiscalRun::SetUp();
    printer_.setProcessChannelMode(QProcess::ForwardedChannels);
    printer_.start(QString::fromStdString((fs::path(TILL_BIN_DIR) / "fiscal_printer").string()),
                   {"--follow", QString::fromStdString(queueFile_.string()), "--journal",
                    QString::fromStdString(journal_.string())});
    ASSERT_TRUE(printer_.waitForStarted(30000));
  }
  void TearDown() override {
    printer_.kill();
    printer_.waitForFinished(30000);
    FiscalRun::TearDown();
  }
  // The journal once it holds `count` lines (it follows the file on its own time).
  std::vector<std::string> journal(std::size_t count) {
    std::vector<std::string> out;
    for (int i = 0; i < 3000; ++i) {
      out.clear();
      std::ifstream in(journal_);
      for (std::string l; std::getline(in, l);) out.push_back(l);
      if (out.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return out;
  }
  fs::path journal_ = root_ / "journal.jsonl";
  QProcess printer_;
};

}  // namespace

TEST_F(QueueFollower, TheWorkedReceiptAndTheReportsAsADeviceSeesThem) {
  fill({{"Faktura zaliczkowa: VHX12/2024", "1", "123.00", 23}});
  ASSERT_TRUE(till::fiscal::fisk_fak("12/2024", "B", Decimal(), nullptr, out_));
  globals::setInt("lp_fisk", -1);
  ASSERT_TRUE(till::fiscal::fisk_fak("", "N", Decimal(), nullptr, out_));
  fill({{"Towar", "1", "10.00", 23}, {"Zwrot", "1", "-10.00", 23}});
  globals::setInt("fisk_zbi", 1);
  ASSERT_TRUE(till::fiscal::fisk_fak("Zero", "B", Decimal(), nullptr, out_));
  const auto j = journal(3);
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0],
            "{\"kind\":\"receipt\",\"description\":\"12/2024\",\"lines\":[{\"text\":\"Faktura zaliczkowa: VHX12/2024  "
            "    1.00\",\"letter\":\"A\",\"gross\":\"123.00\"}],\"total\":\"123.00\"}");
  EXPECT_EQ(j[1], "{\"kind\":\"report\",\"body\":\"0#r\"}");
  EXPECT_EQ(j[2],
            "{\"kind\":\"receipt\",\"description\":\"Zero\",\"lines\":[{\"text\":\"Zero                            "
            "    1.00\",\"letter\":\"A\",\"gross\":\"0.00\"}],\"total\":\"0.00\"}");
}

TEST_F(QueueFollower, AFaultyFrameIsJournalledAsAFault) {
  std::ofstream out(queueFile_, std::ios::binary);
  out << "\x12\x1BP0#r00\x1B\\\r\n";  // a wrong check
  out.close();
  const auto j = journal(1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_TRUE(j[0].starts_with("{\"kind\":\"fault\",\"why\":\"check\"")) << j[0];
}
