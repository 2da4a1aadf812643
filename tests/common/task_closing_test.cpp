// The CRM task closing: what it writes when a task is closed (read back
// with an independent reader), a task closed elsewhere meanwhile, and the
// window on no task.

#include "common/task_closing.h"

#include <QButtonGroup>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/common/calendar_fixture.h"

namespace caltest {
namespace {

using till::calendar::TaskClosingWindow;
namespace cal = till::calendar;

class TaskClosing : public CalendarRun {
 protected:
  uint32_t task(const char* status) {
    return add("CRM", {{"STATUS", C(status)}, {"TIME_REJ", T(2026, 3, 1, 9, 5, 7)}, {"KTR_OPIS", C("Nowak Anna")},
                       {"TRESC", C("zadzwonić w sprawie oferty")}, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 14)}});
  }
  static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(TaskClosing, AnActiveTaskClosedWithTheChosenWayAndLevel) {
  for (const char* note : {"klient zadowolony", ""}) {
    SCOPED_TRACE(note);
    const uint32_t r = task("AKT");
    QPointer<TaskClosingWindow> w = cal::crm_old(r);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Zadanie z dnia: 2026.03.01 09:05:07"));
    EXPECT_EQ(w->customer(), QString::fromUtf8("Nowak Anna"));
    EXPECT_EQ(w->taskText(), QString::fromUtf8("zadzwonić w sprawie oferty"));
    EXPECT_EQ(w->ways()->checkedId(), 1);
    EXPECT_EQ(w->levels()->checkedId(), 3);
    click(w->ways()->button(5));
    click(w->levels()->button(5));
    w->note()->setFocus();
    QTest::keyClicks(w->note(), QString::fromUtf8(note));
    click(w->saveButton());
    settle();
    EXPECT_FALSE(w);
  }
  EXPECT_EQ(python("CRM", "for r in t: print(r['STATUS'], r['JAK_OUT'], r['POZIOM'], r['USER_KON'], repr(r['TRESC_KON']),"
                          " r['STAMP_UPD'], r['TIME_KON'].strftime('%Y%m%d%H%M%S')==r['STAMP_UPD'], r['TIME_UPD']==r['TIME_KON'])"),
            "OLD 5 5 JK 'klient zadowolony' 20260314100000 True True\n"
            "OLD 5 5 JK '' 20260314100000 True True\n");
}

TEST_F(TaskClosing, ATaskClosedElsewhereIsNotWrittenAgainAndNoTaskWritesNothing) {
  const uint32_t r = task("NEW");
  QPointer<TaskClosingWindow> w = cal::crm_old(r);
  // Another workstation closes it meanwhile, through its own handle.
  std::unique_ptr<tables::Table> other;
  tables::OpenOptions o;
  o.access = tables::Access::Shared;
  ASSERT_TRUE(tables::Table::open(paths_["CRM"], o, &other));
  ASSERT_TRUE(other->goTo(r));
  ASSERT_TRUE(other->lockRecord());
  ASSERT_TRUE(other->replace("STATUS", Value::text("OLD")));
  ASSERT_TRUE(other->replace("USER_KON", Value::text("AB")));
  ASSERT_TRUE(other->flush());
  other->unlock();
  ASSERT_TRUE(other->close());
  click(w->saveButton());
  settle();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(python("CRM", "print(t[0]['STATUS'], t[0]['USER_KON'], t[0]['STAMP_UPD'])"), "OLD AB \n");
  click(w->cancelButton());
  settle();
  EXPECT_FALSE(w);

  QPointer<TaskClosingWindow> none = cal::crm_old(0);
  EXPECT_EQ(none->windowTitle(), QString::fromUtf8("Zapis"));
  EXPECT_EQ(none->customer(), QString());
  click(none->saveButton());
  settle();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isVisible());
  QTest::keyClick(none, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace caltest
