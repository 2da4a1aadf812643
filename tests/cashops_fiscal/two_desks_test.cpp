// Two processes printing receipts on one old-protocol queue at once: every
// receipt reaches it whole, never mixed with the other's frames.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>

#include "cashops/fiscal/old_protocol.h"
#include "tests/cashops_fiscal/fiscal_fixture.h"

using namespace fiscaltest;

namespace {

constexpr int kReceipts = 40;
const char* kQueueVariable = "TILL_FISCAL_CHILD_QUEUE";
const char* kNameVariable = "TILL_FISCAL_CHILD_NAME";

}  // namespace

using OldProtocolChild = FiscalRun;

// Run only as a child of the test below: prints its receipts to the queue
// file it is given.
TEST_F(OldProtocolChild, PrintsItsReceipts) {
  const char* queue = std::getenv(kQueueVariable);
  const char* name = std::getenv(kNameVariable);
  if (!queue || !name) GTEST_SKIP() << "started by TwoProcesses only";
  print::QueueMap map;
  ASSERT_TRUE(map.add("\\\\kasa\\fiskalna", std::string("file:") + queue));
  print::RawOutput out{nullptr, &map};
  for (int i = 0; i < kReceipts; ++i) {
    fill({{"Towar", "1", "1.00", 23}, {"Usluga", "1", "2.00", 8}, {"Olej", "1", "3.00", 23}});
    ASSERT_TRUE(till::fiscal::fisk_fak(name, "B", Decimal(), nullptr, out));
  }
}

using TwoDesks = FiscalRun;

TEST_F(TwoDesks, TwoProcessesPrintWholeReceipts) {
  QProcess children[2];
  const char* names[] = {"Kasa 1", "Kasa 2"};
  for (int c = 0; c < 2; ++c) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kQueueVariable, QString::fromStdString(queueFile_.string()));
    env.insert(kNameVariable, names[c]);
    children[c].setProcessEnvironment(env);
    children[c].setProcessChannelMode(QProcess::ForwardedChannels);
    children[c].start(QString::fromStdString((fs::path(TILL_BIN_DIR) / "test_cashops_fiscal").string()),
                      {"--gtest_filter=OldProtocolChild.PrintsItsReceipts"});
  }
  for (auto& child : children) {
    ASSERT_TRUE(child.waitForFinished(300000));
    EXPECT_EQ(child.exitCode(), 0);
  }
  const auto f = frames();
  ASSERT_EQ(f.size(), 2u * kReceipts * 7);
  int counts[2] = {0, 0};
  for (std::size_t at = 0; at + 7 <= f.size(); at += 7) {
    EXPECT_EQ(f[at].body, "0$e");
    const std::string header = f[at + 1].body;
    const int who = header.find("Kasa 1") != std::string::npos ? 0 : 1;
    ++counts[who];
    EXPECT_NE(header.find(names[who]), std::string::npos) << at;
    for (int line = 0; line < 3; ++line) EXPECT_EQ(f[at + 2 + line].body.substr(0, 4), "0" + std::to_string(line + 1) + "$l");
    EXPECT_TRUE(f[at + 5].body.starts_with("1;0;3$e")) << at;
    EXPECT_NE(f[at + 5].body.find(names[who]), std::string::npos) << at;
    EXPECT_TRUE(f[at + 5].body.ends_with("0/6.00/")) << at;
    EXPECT_EQ(f[at + 6].body, "3$d");
  }
  EXPECT_EQ(counts[0], kReceipts);
  EXPECT_EQ(counts[1], kReceipts);
}
