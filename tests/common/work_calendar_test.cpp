// The work calendar opened as a host of the family opens it: its sheets,
// the day texts from DAY and the leave, the bars of an employee's day, and
// the clicks on its items through the shown view.

#include "common/work_calendar.h"

#include <QGraphicsSimpleTextItem>
#include <QListWidget>
#include <QTimer>

#include "common/calendar_text.h"
#include "platform/base/cp1250.h"
#include "common/day_type_editor.h"
#include "tests/common/calendar_fixture.h"

namespace caltest {
namespace {

using till::calendar::DayTypeEditor;
using till::calendar::ShapeKal;
using till::calendar::WorkCalendar;
namespace cal = till::calendar;

std::string smallOf(const WorkCalendar& c, const Date& d) {
  return till::cp1250::fromQString(c.days().at(d).smallText->text());
}
QColor fillOf(const WorkCalendar& c, const Date& d) { return c.days().at(d).cell->fill(); }
// A point of the day's cell that no bar covers.
QPointF cellPoint(const WorkCalendar& c, const Date& d) {
  return c.days().at(d).cell->sceneBoundingRect().topLeft() + QPointF(8, 8);
}

TEST(CalendarText, EscapesWeeksMonthsAndHours) {
  EXPECT_EQ(cal::s_xml("a<b & 'c'/d"), "a&lt;b &amp; &apos;c&apos;/d");
  EXPECT_EQ(cal::s_xml("\"x\\y>\""), "&quot;x\\y&gt;&quot;");
  EXPECT_EQ(cal::s_xml(""), "");
  QProcess py;
  py.start("/usr/bin/python3", {"-c",
                                "import sys,xml.etree.ElementTree as E\nprint(E.fromstring('<a>'+sys.argv[1]+'</a>').text)",
                                QString::fromStdString(cal::s_xml("a<b & 'c'/d"))});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.readAllStandardOutput().toStdString(), "a<b & 'c'/d\n") << py.readAllStandardError().toStdString();

  struct Week {
    Date d;
    int week;
  } weeks[] = {{*Date::fromYmd(2023, 1, 1), 1},  {*Date::fromYmd(2023, 1, 2), 2},  {*Date::fromYmd(2023, 1, 31), 6},
               {*Date::fromYmd(2024, 1, 7), 1},  {*Date::fromYmd(2024, 1, 8), 2},  {*Date::fromYmd(2026, 12, 31), 53}};
  for (const Week& w : weeks) EXPECT_EQ(cal::weekOfYear(w.d), w.week) << w.d.toText();

  using Months = std::vector<std::pair<int, int>>;
  EXPECT_EQ(cal::monthsShown(*Date::fromYmd(2026, 3, 20), 0), (Months{{2026, 3}}));
  EXPECT_EQ(cal::monthsShown(*Date::fromYmd(2026, 3, 14), 30), (Months{{2026, 3}, {2026, 4}}));
  EXPECT_EQ(cal::monthsShown(*Date::fromYmd(2026, 3, 14), 17), (Months{{2026, 3}}));
  EXPECT_EQ(cal::monthsShown(*Date::fromYmd(2026, 12, 14), 40), (Months{{2026, 12}, {2027, 1}}));

  for (const char* bad : {"", "7:30", "25:00", "10:60", "ab:cd", "10-00"}) EXPECT_FALSE(cal::minutesOf(bad)) << bad;
  EXPECT_EQ(cal::minutesOf("24:00"), 1440);
  EXPECT_EQ(cal::minutesOf("07:30"), 450);
  struct Hours {
    const char *from, *to, *storedFrom, *storedTo;
  } hours[] = {{"07:30", "24:00", "07:30", "23:59"}, {"00:00", "00:00", "00:00", "00:01"},
               {"10:00", "08:00", "10:00", "08:00"}};
  for (const Hours& h : hours) {
    const cal::WorkingHours s = cal::storedHours(h.from, h.to);
    EXPECT_EQ(s.from, h.storedFrom);
    EXPECT_EQ(s.to, h.storedTo);
  }
}

class Calendar : public CalendarRun {};

TEST_F(Calendar, SheetsFromTheStartMonthToTheOneHoldingTheLastDay) {
  {
    WorkCalendar c(day(2026, 3, 20), 0, "F", 0);
    ASSERT_EQ(c.headings().size(), 1u);
    EXPECT_EQ(c.headings()[0], QString::fromUtf8("MARZEC 2026"));
    EXPECT_EQ(c.days().size(), 31u);
    EXPECT_EQ(c.days().begin()->first, day(2026, 3, 1));
    EXPECT_EQ(c.windowTitle(), QString::fromUtf8("Kalendarz - firma: Auto Serwis ul. Polna 1 Opole"));
  }
  EXPECT_EQ(WorkCalendar(day(2026, 3, 14), 30, "F", 0).headings().size(), 2u);
  EXPECT_EQ(WorkCalendar(day(2026, 3, 14), 17, "F", 0).headings().size(), 1u);

  // January 2023 begins on a Sunday: one cell in the Sunday column, week 1.
  WorkCalendar jan(day(2023, 1, 10), 0, "F", 0);
  const auto& d = jan.days();
  EXPECT_EQ(d.at(day(2023, 1, 1)).column, 7);
  EXPECT_EQ(d.at(day(2023, 1, 1)).weekNumber, 1);
  EXPECT_EQ(d.at(day(2023, 1, 2)).column, 1);
  EXPECT_EQ(d.at(day(2023, 1, 2)).weekNumber, 2);
  EXPECT_EQ(d.at(day(2023, 1, 31)).weekNumber, 6);
  // The cell of the 1st stands alone in its row.
  EXPECT_LT(d.at(day(2023, 1, 1)).cell->sceneBoundingRect().bottom(),
            d.at(day(2023, 1, 2)).cell->sceneBoundingRect().top());
}

TEST_F(Calendar, FirmMonthTextsAndTheEmployeeCopyWithLeave) {
  // A record with no type is removed while the sheets are built.
  add("DAY", {{"ROK", N(2026)}, {"MIESIAC", N(5)}, {"KOD", N(0)}});
  {
    WorkCalendar c(day(2026, 5, 1), 0, "F", 0);
    EXPECT_EQ(smallOf(c, day(2026, 5, 3)), pl("święto"));
    EXPECT_EQ(fillOf(c, day(2026, 5, 3)), QColor(255, 0, 0));
    EXPECT_EQ(smallOf(c, day(2026, 5, 9)), pl("dzień wolny"));
    EXPECT_EQ(fillOf(c, day(2026, 5, 9)), QColor(200, 200, 200));
    EXPECT_EQ(smallOf(c, day(2026, 5, 6)), "08:00 - 16:00");
    EXPECT_EQ(fillOf(c, day(2026, 5, 6)), QColor(240, 240, 240));
  }
  EXPECT_EQ(python("DAY", "print([(int(r['MIESIAC']),r['TYP_GRAF'],r['D_09'],r['OD_09'],r['DO_09']) for r in t])"),
            "[(5, 'F', 'W', '10:00', '14:00')]\n");

  // The firm edits a day; an employee's new month copies it; leave covers a holiday.
  tables::Table& dayTable = table("DAY");
  ASSERT_TRUE(dayTable.goTo(2));
  ASSERT_TRUE(dayTable.replace("OD_06", C("09:00")));
  ASSERT_TRUE(dayTable.flush());
  add("PRAC", {{"NUMER", N(7)}, {"IMIE", C("Jan")}, {"NAZWISKO", C("Kowal")}, {"STANOWISKO", C("doradca")}});
  add("DWL", {{"PRACOWNIK", N(7)}, {"RODZAJ", N(1)}, {"DATA_OD", D(2026, 5, 1)}, {"DATA_DO", D(2026, 5, 4)}});
  add("DWL", {{"PRACOWNIK", N(8)}, {"RODZAJ", N(5)}, {"DATA_OD", D(2026, 5, 6)}, {"DATA_DO", D(2026, 5, 6)}});
  WorkCalendar c(day(2026, 5, 1), 0, "P", 7);
  EXPECT_EQ(c.windowTitle(), QString::fromUtf8("Kalendarz - pracownik: (7)  Jan Kowal  -  doradca"));
  EXPECT_EQ(smallOf(c, day(2026, 5, 3)), pl("urlop płatny"));
  EXPECT_EQ(fillOf(c, day(2026, 5, 3)), QColor(192, 192, 192));
  EXPECT_EQ(smallOf(c, day(2026, 5, 5)), "08:00 - 16:00");
  EXPECT_EQ(smallOf(c, day(2026, 5, 6)), "09:00 - 16:00");
  EXPECT_EQ(python("DAY", "print(sorted((r['TYP_GRAF'],int(r['KOD']),r['OD_06']) for r in t))"),
            "[('F', 0, '09:00'), ('P', 7, '09:00')]\n");
  closeTable("PRAC");
  EXPECT_EQ(WorkCalendar(day(2026, 5, 1), 0, "P", 7).windowTitle(), QString::fromUtf8("Kalendarz"));
}

class Bars : public CalendarRun {
 protected:
  void SetUp() override {
    CalendarRun::SetUp();
    globals::setText("grf_od", "08:00");
    globals::setText("grf_do", "18:00");
    add("PRAC", {{"NUMER", N(7)}, {"IMIE", C("Jan")}, {"NAZWISKO", C("Kowal")}});
    add("GRAF", {{"PRACOWNIK", N(7)}, {"DATA", D(2026, 3, 11)}, {"GODZINA", C("08:00")}, {"CZAS", N(600)}});
    add("KLI", {{"NUMER", N(55)}, {"NAZWISKO", C("Nowak")}, {"IMIE", C("Anna")}, {"TELEFON", C("77 111")},
                {"KOMORKA", C("600 100 200")}});
    add("KODY", {{"LOGIN", C("JK")}, {"IMIE", C("Jan")}, {"NAZWISKO", C("Kowal")}});
  }
  void entry(const char* at, int minutes, const char* typ = "", int64_t order = 0, int64_t client = 0) {
    add("SCH", {{"DATA", D(2026, 3, 11)}, {"PRACOWNIK", N(7)}, {"GODZINA", C(at)}, {"CZAS", N(minutes)}, {"TYP", C(typ)},
                {"ZLECENIE", N(order)}, {"KLIENT", N(client)}, {"KLN_OPIS", C("stały")}, {"OZNACZENIE", C("PO 1234")},
                {"OPIS", C("przegląd")}, {"UWAGI", C("olej")}, {"TIME_REJ", T(2026, 3, 1, 9, 5)}, {"USER_REJ", C("JK")},
                {"TIME_UPD", T(2026, 3, 2, 10, 0)}, {"USER_UPD", C("XY")}});
  }
};

TEST_F(Bars, ClippedToTheDayWindowColouredAndTipped) {
  entry("07:30", 60, "1", 0, 55);
  entry("17:30", 60, "2", 12);
  entry("18:30", 30, "3");
  entry("12:00", 30, "4");
  entry("13:00", 30, "9");
  WorkCalendar c(day(2026, 3, 11), 0, "P", 7);
  const cal::DayDrawing& d = c.days().at(day(2026, 3, 11));
  const QRectF cell = d.cell->sceneBoundingRect();
  const double perMinute = cell.width() / 600.0;
  ASSERT_NE(d.workingBar, nullptr);
  EXPECT_EQ(d.workingBar->fill(), QColor(255, 255, 0));
  EXPECT_NEAR(d.workingBar->path().boundingRect().width(), cell.width(), 1);
  ASSERT_EQ(d.bars.size(), 4u);  // 18:30 lies outside the window
  const QRectF first = d.bars[0]->path().boundingRect(), second = d.bars[1]->path().boundingRect();
  EXPECT_NEAR(first.left(), cell.left(), 0.5);
  EXPECT_NEAR(first.width(), std::round(30 * perMinute), 0.5);
  EXPECT_NEAR(second.right(), cell.left() + std::round(570 * perMinute) + std::round(30 * perMinute), 0.5);
  EXPECT_EQ(d.bars[0]->fill(), QColor(250, 128, 114));
  EXPECT_EQ(d.bars[1]->fill(), QColor(143, 188, 143));
  EXPECT_EQ(d.bars[2]->fill(), QColor(127, 127, 0));
  EXPECT_EQ(d.bars[3]->fill(), QColor(245, 222, 179));
  EXPECT_FALSE(d.bars[0]->rounded());
  EXPECT_TRUE(d.bars[1]->rounded());
  EXPECT_EQ(d.bars[0]->comment().left(10), QString("2026.03.11"));
  EXPECT_EQ(d.ticks, 10);  // 09:00 .. 18:00
  EXPECT_EQ(d.bars[0]->tip(), pl("2026.03.11\r07:30   PO 1234   Planowany czas: 60 min  tj.do: 08:30\r"
                                 "Nowak Anna  (stały) 77 111; 600 100 200\r\rprzegląd\r---\rolej\r"
                                 "Pracownik: Jan  Kowal\r\rZarejestrowano: 2026.03.01 09:05:00  Jan Kowal\r"
                                 "Korygowano: 2026.03.02 10:00:00\r"));

  // No day sheet of the employee: no working-hours bar.
  add("SCH", {{"DATA", D(2026, 3, 12)}, {"PRACOWNIK", N(7)}, {"GODZINA", C("09:00")}, {"CZAS", N(60)}});
  add("SCH", {{"DATA", D(2026, 3, 12)}, {"PRACOWNIK", N(7)}, {"GODZINA", C("10:00")}, {"CZAS", N(60)},
              {"TIME_SKS", T(2026, 3, 1, 8, 0)}});
  WorkCalendar again(day(2026, 3, 11), 0, "P", 7);
  EXPECT_EQ(again.days().at(day(2026, 3, 12)).workingBar, nullptr);
  EXPECT_EQ(again.days().at(day(2026, 3, 12)).bars.size(), 1u);  // the deleted entry is left out

  globals::setText("glob_sys", "WHX");
  WorkCalendar none(day(2026, 3, 11), 0, "P", 7);
  EXPECT_EQ(none.days().at(day(2026, 3, 11)).workingBar, nullptr);
  EXPECT_TRUE(none.days().at(day(2026, 3, 11)).bars.empty());
}

TEST_F(Bars, AttendanceAndTaskBarsByHostAndTheCaptionsOfDepartmentsAndWorkstations) {
  add("REJO", {{"DATA", D(2026, 3, 11)}, {"PRACOWNIK", N(7)}, {"TIME_IN", T(2026, 3, 11, 7, 45)},
               {"TIME_OUT", T(2026, 3, 11, 15, 10)}});
  add("CRM", {{"STATUS", C("NEW")}, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 11)}, {"TERMIN_G", C("09:00")},
              {"CZAS", N(45)}, {"KONTRAHENT", N(55)}, {"TRESC", C("oferta")}, {"KOMENTARZ", C("pilne")},
              {"TIME_REJ", T(2026, 3, 1, 9, 5)}, {"USER_REJ", C("JK")}, {"TIME_AKT", T(2026, 3, 2, 8, 0)}});
  add("CRM", {{"STATUS", C("NEW")}, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 11)}, {"TERMIN_G", C("11:00")},
              {"CZAS", N(45)}, {"TIME_DEL", T(2026, 3, 3, 8, 0)}});
  add("ODB", {{"KOD", N(55)}, {"NAZWISKO", C("Nowak")}, {"IMIE", C("Anna")}, {"NAZWA_1", C("Nowak")},
              {"NAZWA_2", C("Auto")}});
  struct Case {
    const char* host;
    const char* type;
    size_t bars;
    std::string tip;
  } cases[] = {
      {"WTX", "P", 1, "2026.03.11\r07:45 - 15:10\rPracownik: Jan  Kowal\r"},
      {"VHX", "M", 1,
       "2026.03.11\r09:00   Planowany czas: 45 min  tj.do: 09:45\rNowak Anna\r\roferta\r---\rpilne\r"
       "Pracownik: Jan  Kowal\r\rZarejestrowano: 2026.03.01 09:05:00  Jan Kowal\rPotwierdzono: 2026.03.02 08:00:00\r"},
      {"WKX", "P", 1, ""},
      {"HRX", "P", 0, ""},
      {"ZORU", "M", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    globals::setText("glob_sys", c.host);
    WorkCalendar w(day(2026, 3, 11), 0, c.type, 7);
    const cal::DayDrawing& d = w.days().at(day(2026, 3, 11));
    ASSERT_EQ(d.bars.size(), c.bars);
    if (!c.tip.empty()) EXPECT_EQ(d.bars[0]->tip(), c.tip);
    if (std::string(c.host) == "WKX") EXPECT_NE(d.bars[0]->tip().find("Nowak Auto"), std::string::npos);
  }
  add("MS", {{"KOD", N(3)}, {"NAZWA", C("Stanowisko A")}});
  EXPECT_EQ(WorkCalendar(day(2026, 3, 11), 0, "M", 3).windowTitle(), QString::fromUtf8("Kalendarz"));
  add("DZ", {{"NUMER", N(4)}, {"KOD", C("SRV")}, {"NAZWA_1", C("Serwis")}, {"NAZWA_2", C("mechanika")}});
  EXPECT_EQ(WorkCalendar(day(2026, 3, 11), 0, "D", 4).windowTitle(),
            QString::fromUtf8("Kalendarz - dział: (4)  (SRV) Serwis  -  mechanika"));
}

// ---- events ----

class Events : public Bars {};

TEST_F(Events, DatePickClosesWithTheDayAndTheHostsWithoutClicksIgnoreIt) {
  entry("10:00", 60);
  {
    WorkCalendar c(day(2026, 3, 11), 0, "P", 7, "D");
    c.show();
    clickAt(c.view(), c.days().at(day(2026, 3, 11)).bars[0]->sceneBoundingRect().center());
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(c.result(), QDialog::Accepted);
    EXPECT_EQ(globals::date("glob_data"), day(2026, 3, 11));
  }
  globals::setText("glob_sys", "HRX");
  WorkCalendar c(day(2026, 3, 11), 0, "F", 0, "D");
  c.show();
  clickAt(c.view(), cellPoint(c, day(2026, 3, 20)));
  EXPECT_TRUE(c.isVisible());
  EXPECT_EQ(globals::date("glob_data"), day(2026, 3, 11));
}

TEST_F(Events, AClickOpensTheEmployeesTaskOfTheDayAndASecondReplacesIt) {
  add("CRM", {{"STATUS", C("AKT"), }, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 11)}, {"TRESC", C("oddzwonić")}});
  add("CRM", {{"STATUS", C("OLD")}, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 12)}, {"TRESC", C("zamknięte")}});
  const uint32_t open12 =
      add("CRM", {{"STATUS", C("NEW")}, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 12)}, {"TRESC", C("wysłać")}});
  add("CRM", {{"STATUS", C("NEW")}, {"PRACOWNIK", N(8)}, {"TERMIN", D(2026, 3, 12)}, {"TRESC", C("cudze")}});
  WorkCalendar c(day(2026, 3, 11), 0, "F", 0);
  c.show();
  clickAt(c.view(), cellPoint(c, day(2026, 3, 11)));
  QPointer<cal::TaskClosingWindow> first = cal::crs_obj();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->recno(), 1u);
  EXPECT_EQ(first->taskText(), QString::fromUtf8("oddzwonić"));
  clickAt(c.view(), cellPoint(c, day(2026, 3, 12)));
  settle();
  EXPECT_FALSE(first);  // closed and gone
  ASSERT_TRUE(cal::crs_obj());
  EXPECT_EQ(cal::crs_obj()->recno(), open12);
  EXPECT_TRUE(c.isVisible());
  EXPECT_EQ(globals::date("glob_data"), day(2026, 3, 12));
  // Two tasks of a day are chosen from a list.
  const uint32_t second =
      add("CRM", {{"STATUS", C("AKT")}, {"PRACOWNIK", N(7)}, {"TERMIN", D(2026, 3, 12)}, {"TRESC", C("drugie")}});
  QString listTitle;
  whenModal<QDialog>([&](QDialog* list) {
    listTitle = list->windowTitle();
    auto* items = list->findChild<QListWidget*>();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 2);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_Down);
    QTest::keyClick(items, Qt::Key_Return);
  });
  clickAt(c.view(), cellPoint(c, day(2026, 3, 12)));
  settle();
  EXPECT_EQ(listTitle, QString::fromUtf8("Zadania z dnia 2026.03.12"));
  ASSERT_TRUE(cal::crs_obj());
  EXPECT_EQ(cal::crs_obj()->recno(), second);
  // A day without a task opens the window on no task.
  clickAt(c.view(), cellPoint(c, day(2026, 3, 13)));
  ASSERT_TRUE(cal::crs_obj());
  EXPECT_EQ(cal::crs_obj()->recno(), 0u);
  cal::crs_obj()->close();
}

TEST_F(Events, RightClickOpensTheEditorThenTheCalendarClosesAndADoubleClickFillsTheHostField) {
  {
    WorkCalendar c(day(2026, 3, 11), 0, "F", 0);
    c.show();
    QString seen;
    whenModal<DayTypeEditor>([&](DayTypeEditor* editor) {
      seen = editor->dayLabel();
      QTest::keyClick(editor, Qt::Key_Escape);
    });
    clickAt(c.view(), cellPoint(c, day(2026, 3, 18)), Qt::RightButton);
    QApplication::processEvents();
    EXPECT_EQ(seen, QString::fromUtf8("2026.03.18 - środa       "));
    EXPECT_FALSE(c.isVisible());
  }
  Date field;
  cal::setHostDateField([&](const Date& d) { field = d; });
  WorkCalendar c(day(2026, 3, 11), 0, "F", 0, "C");
  c.show();
  clickAt(c.view(), cellPoint(c, day(2026, 3, 25)), Qt::LeftButton, true);
  cal::setHostDateField({});
  EXPECT_EQ(field, day(2026, 3, 25));
  EXPECT_EQ(globals::date("glob_data"), day(2026, 3, 25));
  EXPECT_FALSE(c.isVisible());
  if (cal::crs_obj()) cal::crs_obj()->close();
}

}  // namespace
}  // namespace caltest
