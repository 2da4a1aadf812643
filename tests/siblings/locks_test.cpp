// The explicit locks taken for a user: another workstation holding the row
// or the table (a real second process) is waited for, then told.

#include <QProcess>

#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "siblings/locks.h"
#include "tests/siblings/siblings_fixture.h"

namespace sibtest {
namespace {

using siblings::lockRowOrTell;
using siblings::lockTableOrTell;

class Locks : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    ASSERT_TRUE(createOwnDatabase(data_));
    std::string err;
    ASSERT_TRUE(addRowsTo(tableIn(data_, "NUM_PAR"), {{{"KASA", N(1)}}, {{"KASA", N(2)}}}, &err)) << err;
    openCashModule();
    tables::workAreas().select(framework::area::kNpr);
    savedWait_ = tables::autoLockWaitMs();
  }
  void TearDown() override {
    tables::setAutoLockWaitMs(savedWait_);
    SiblingRun::TearDown();
  }
  std::string npr() const { return tableIn(data_, "NUM_PAR").string(); }
  // Another workstation holding row `recno` of NUM_PAR; `command` runs
  // the locker (through the shell, so that its input can end by itself).
  void hold(QProcess& other, const QString& command) {
    other.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(other.waitForReadyRead(60000));
    ASSERT_EQ(other.readLine().trimmed().toStdString(), "LOCKED");
  }
  QString locker(int recno) const {
    return QString("exec '%1/rowlocker' '%2' %3").arg(TILL_BIN_DIR, QString::fromStdString(npr())).arg(recno);
  }
  void gotoRow(int recno) { ASSERT_TRUE(tables::workAreas().current()->goTo(recno).isOk()); }
  int savedWait_ = 0;
};

TEST_F(Locks, ALockHeldElsewhereIsToldOnceTheWaitIsOverAndNothingElseIsRefused) {
  QProcess other;
  ASSERT_NO_FATAL_FAILURE(hold(other, locker(1)));
  tables::setAutoLockWaitMs(150);

  ASSERT_NO_FATAL_FAILURE(gotoRow(1));
  EXPECT_FALSE(lockRowOrTell());
  EXPECT_FALSE(lockTableOrTell()) << "one row held elsewhere keeps the whole table";
  ASSERT_EQ(messages().size(), 2u);
  for (const auto& m : messages()) {
    EXPECT_EQ(cp1250::toUtf8(m.text), "Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie...");
    EXPECT_EQ(cp1250::toUtf8(m.title), "Nic z tego...");
  }
  EXPECT_EQ(tables::workAreas().current()->recno(), 1u);
  EXPECT_EQ(tables::workAreas().selected(), framework::area::kNpr);

  ASSERT_NO_FATAL_FAILURE(gotoRow(2));
  EXPECT_TRUE(lockRowOrTell()) << "the other rows are free";
  EXPECT_EQ(messages().size(), 2u);
  tables::workAreas().current()->unlock();

  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  ASSERT_NO_FATAL_FAILURE(gotoRow(1));
  EXPECT_TRUE(lockRowOrTell());
  EXPECT_TRUE(lockTableOrTell());
  EXPECT_EQ(messages().size(), 2u);
}

TEST_F(Locks, ALockLetGoWhileWaitingIsTakenWithoutAWord) {
  // The other workstation lets go a second after it took the row; the wait
  // allowed is far longer.
  QProcess other;
  ASSERT_NO_FATAL_FAILURE(hold(other, "sleep 1 | " + locker(1)));
  tables::setAutoLockWaitMs(120000);
  ASSERT_NO_FATAL_FAILURE(gotoRow(1));
  EXPECT_TRUE(lockRowOrTell());
  EXPECT_TRUE(messages().empty());
  ASSERT_TRUE(other.waitForFinished(60000));
  EXPECT_EQ(other.exitCode(), 0);
}

}  // namespace
}  // namespace sibtest
