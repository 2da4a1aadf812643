// Deleting a disposition and correcting an advance invoice number re-read
// the row under its lock: what another workstation wrote since the list
// was made decides.

#include "cashdesk/advance_rows.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/clock.h"
#include "platform/tables/table.h"
#include "siblings/openers.h"
#include "tests/cashdesk/journal_fixture.h"
#include "tests/cashdesk/payment_page_fixture.h"

namespace sibtest {
namespace {

using cashdesk::RowChange;

// Runs the deletion of a disposition and the correction of an invoice number against three
// advances in a sibling database, then reads the table file back with Python's dbfread, so results
// are judged from the file itself. Setup writes the rows and opens the sibling before a test calls
// into cashdesk. A forked child can change a row behind the back of the running process, which is
// how a stale row is made. The scripted answer has to be queued before the call that asks the
// question.
class AdvanceRows : public PaymentPageRun {
 protected:
  void SetUp() override {
    PaymentPageRun::SetUp();
    globals::setDate("akt_day", Clock::today());
    globals::setText("has_status", "K");
    whx_ = buildWhxWithRegister();
    auto advance = [](int num, const char* status) {
      return Row{{"MAGAZYN", N(1)},          {"NUM_EWID", N(num)},        {"KONTRAHENT", N(120)},
                 {"KWOTA", M("500.00")},     {"STATUS", C(status)},       {"F_ZAL_NR", N(15)}};
    };
    // Rows are added in NUM_EWID order to the new table, so record number and NUM_EWID agree:
    // takenElsewhere(1) hits the row with NUM_EWID 1.
    ASSERT_TRUE(whx_.add("wplaty", {advance(1, "BLK"), advance(2, "BLK"), advance(3, "ZWR")})) << whx_.error();
    pointSettings();
    ASSERT_TRUE(siblings::open_whx());
  }
  // Another workstation takes advance `recno`: its status becomes "ZAP".
  void takenElsewhere(uint32_t recno) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child opens the table through its own handle and leaves by _exit, so the copied test
    // runner never carries on or runs its exit handlers. Codes 1, 2 and 3 tell a failed open,
    // change and close apart.
    if (pid == 0) {
      std::unique_ptr<tables::Table> t;
      tables::OpenOptions opt;
      if (!tables::Table::open(whx_.tablePath("wplaty").string(), opt, &t).isOk()) ::_exit(1);
      if (!t->goTo(recno).isOk() || !t->replace("STATUS", Value::text("ZAP")).isOk()) ::_exit(2);
      ::_exit(t->close().isOk() ? 0 : 3);
    }
    // Waiting for the child guarantees that its change is finished before the test goes on.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string deletedFlags() const {
    return journaltest::runText(
        "/usr/bin/python3",
        {"-c",
         "import sys,dbfread\n"
         "t=dbfread.DBF(sys.argv[1],encoding='cp1250')\n"
         "print(len(list(t)), [(r['NUM_EWID'], r['STATUS']) for r in t.deleted])",
         QString::fromStdString(whx_.tablePath("wplaty").string())});
  }
  SiblingDb whx_;
};

TEST_F(AdvanceRows, ADispositionTakenByAnotherWorkstationAfterTheListingIsNotDeleted) {
  ASSERT_NO_FATAL_FAILURE(takenElsewhere(1));
  ui_.answerQuestion(true);
  // The question is still asked and answered yes, but the row now holds ZAP instead of BLK, so the
  // deletion is refused.
  EXPECT_EQ(cashdesk::deleteDisposition("WHX", 1), RowChange::Stale);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().title, "Nic z tego...");
  const auto questions = calls(ui::ScriptedUi::Kind::Question);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, testsupport::pl("Kontrah.[120] Kwota: 500.00zł"));

  ui_.answerQuestion(false);
  EXPECT_EQ(cashdesk::deleteDisposition("WHX", 2), RowChange::Declined);
  ui_.answerQuestion(true);
  EXPECT_EQ(cashdesk::deleteDisposition("WHX", 2), RowChange::Done);
  // Two rows stay live, 1 and 3; row 2 is only flagged as deleted and keeps its BLK status.
  EXPECT_EQ(deletedFlags(), "2 [(2, 'BLK')]\n");

  // Without the page's rights nothing is asked or changed.
  globals::setText("has_status", "D");
  EXPECT_EQ(cashdesk::deleteDisposition("WHX", 1), RowChange::Declined);
  EXPECT_EQ(messages().back().text, "Wymagane uprawnienia 'K'-kasjer...");
}

TEST_F(AdvanceRows, TheCorrectedNumberIsWrittenOnlyWhenItIsAWholeNumberThatFits) {
  // A letter, a fraction, an empty entry and seven digits are each refused as Invalid.
  for (const char* typed : {"12a", "1.5", "", "1234567"}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(cashdesk::correctAdvanceInvoiceNumber(3, typed), RowChange::Invalid);
  }
  EXPECT_EQ(cashdesk::correctAdvanceInvoiceNumber(3, " 42 "), RowChange::Done);
  const std::string py = journaltest::runText(
      "/usr/bin/python3", {"-c",
                           "import sys,dbfread\n"
                           "print([r['F_ZAL_NR'] for r in dbfread.DBF(sys.argv[1])])",
                           QString::fromStdString(whx_.tablePath("wplaty").string())});
  // Blanks around 42 are accepted, and only row 3 loses its initial 15.
  EXPECT_EQ(py, "[15, 15, 42]\n");
}

}  // namespace
}  // namespace sibtest
