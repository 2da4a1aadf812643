/*
 * Each test gets its own set of table files, built from definitions held in code. SetUp() goes
 * through hostTables(): it creates a file and its tags, closes it, notes the path under the alias
 * in paths_ and opens it again shared through the work areas. That map is then the link between
 * the helpers: open() uses it to bring back a table that closeTable() shut, and python() to hand
 * the file to a separate process. Rows put in by add() are flushed and unlocked before it returns,
 * so other users of the file can read and change them.
 */
#pragma once
// A run for the calendar windows' tests: the sibling run's sandbox with
// the host's tables made in the family's layouts (only the fields and tags
// the windows read), opened shared under their aliases, and helpers that
// click items of a shown graphics view with real mouse events.

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "framework/settings/globals.h"
#include "platform/tables/index_maint.h"
#include "tests/siblings/siblings_fixture.h"

namespace caltest {

using namespace sibtest;
using till::testsupport::pl;

// The work area number differs in every entry of hostTables(), so all the tables can stay open
// side by side. A new entry needs a number of its own.
struct TableDef {
  const char* alias;
  int area;
  std::vector<tables::FieldSpec> fields;
  std::vector<std::string> tags;  // key expressions, tag n = tags[n-1]
};

// One record holds a whole month: four key fields, then three fields for each of 31 days, 97 in
// all. Day 4 gives D_04, OD_04 and DO_04; the zero keeps names two digits wide. Shorter months
// have the fields for the missing days too.
inline std::vector<tables::FieldSpec> dayFields() {
  std::vector<tables::FieldSpec> f{{"ROK", 'N', 4}, {"MIESIAC", 'N', 2}, {"TYP_GRAF", 'C', 1}, {"KOD", 'N', 8}};
  for (int d = 1; d <= 31; ++d) {
    const std::string n = (d < 10 ? "0" : "") + std::to_string(d);
    f.push_back({"D_" + n, 'C', 1});
    f.push_back({"OD_" + n, 'C', 5});
    f.push_back({"DO_" + n, 'C', 5});
  }
  return f;
}

// Tag order matters, as SetUp() names tags by position. Repeated keys hold places: seven times
// "status" in CRM puts employee and date at T8 and the visit at T9. str(pracownik,6) pads on the
// left, so 7 sorts before 10 as text.
inline std::vector<TableDef> hostTables() {
  const std::string six = "str(pracownik,6)";
  return {
      {"DAY", 30, dayFields(), {"str(rok,4)+str(miesiac,2)+typ_graf+str(kod,8)"}},
      {"PRAC", 31, {{"NUMER", 'N', 6}, {"IMIE", 'C', 20}, {"NAZWISKO", 'C', 30}, {"STANOWISKO", 'C', 30}},
       {"str(numer,6)"}},
      {"SCH", 32,
       {{"DATA", 'D'}, {"PRACOWNIK", 'N', 6}, {"GODZINA", 'C', 5}, {"CZAS", 'N', 4}, {"TYP", 'C', 1},
        {"ZLECENIE", 'N', 8}, {"ZLEC_TIME", 'T'}, {"KLIENT", 'N', 6}, {"KLN_OPIS", 'C', 30},
        {"OZNACZENIE", 'C', 20}, {"OPIS", 'C', 40}, {"UWAGI", 'C', 40}, {"VIP", 'N', 1}, {"WIZYTA", 'C', 20},
        {"TIME_REJ", 'T'}, {"USER_REJ", 'C', 4}, {"TIME_POT", 'T'}, {"USER_POT", 'C', 4}, {"TIME_UPD", 'T'},
        {"USER_UPD", 'C', 4}, {"TIME_SKS", 'T'}},
       {six, "dtoc(data)+" + six, six + "+dtoc(data)"}},
      {"CRM", 33,
       {{"STATUS", 'C', 3}, {"TIME_REJ", 'T'}, {"USER_REJ", 'C', 4}, {"KTR_OPIS", 'C', 40}, {"TRESC", 'C', 60},
        {"TRESC_KON", 'C', 60}, {"USER_KON", 'C', 4}, {"TIME_KON", 'T'}, {"TIME_UPD", 'T'}, {"USER_UPD", 'C', 4},
        {"STAMP_UPD", 'C', 14}, {"JAK_OUT", 'C', 1}, {"POZIOM", 'C', 1}, {"TERMIN", 'D'}, {"TERMIN_G", 'C', 5},
        {"CZAS", 'N', 4}, {"PRACOWNIK", 'N', 6}, {"KONTRAHENT", 'N', 6}, {"KOMENTARZ", 'C', 40}, {"TIME_AKT", 'T'},
        {"USER_AKT", 'C', 4}, {"TIME_DEL", 'T'}, {"WIZYTA", 'C', 20}},
       {"status", "status", "status", "status", "status", "status", "status", six + "+dtoc(termin)", "wizyta"}},
      {"DWL", 34, {{"PRACOWNIK", 'N', 6}, {"RODZAJ", 'N', 2}, {"DATA_OD", 'D'}, {"DATA_DO", 'D'}},
       {six, six, six, six + "+dtoc(data_od)"}},
      {"GRAF", 35, {{"PRACOWNIK", 'N', 6}, {"DATA", 'D'}, {"GODZINA", 'C', 5}, {"CZAS", 'N', 4}},
       {six + "+dtoc(data)"}},
      {"KLI", 36,
       {{"NUMER", 'N', 6}, {"NAZWISKO", 'C', 30}, {"IMIE", 'C', 20}, {"TELEFON", 'C', 20}, {"KOMORKA", 'C', 20}},
       {"str(numer,6)"}},
      {"KODY", 37, {{"LOGIN", 'C', 4}, {"IMIE", 'C', 20}, {"NAZWISKO", 'C', 30}}, {"login"}},
      {"PJ", 38, {{"NUMER", 'N', 6}, {"MARKA", 'C', 20}, {"MODEL", 'C', 20}, {"WERSJA", 'C', 20}}, {"str(numer,6)"}},
      {"ODB", 39, {{"KOD", 'N', 6}, {"NAZWISKO", 'C', 30}, {"IMIE", 'C', 20}, {"NAZWA_1", 'C', 40}, {"NAZWA_2", 'C', 40}},
       {"str(kod,6)"}},
      {"REJO", 41, {{"DATA", 'D'}, {"PRACOWNIK", 'N', 6}, {"TIME_IN", 'T'}, {"TIME_OUT", 'T'}},
       {six, "dtoc(data)+" + six}},
      {"DZ", 42, {{"NUMER", 'N', 6}, {"KOD", 'C', 6}, {"NAZWA_1", 'C', 30}, {"NAZWA_2", 'C', 30}},
       {"str(numer,6)", "str(numer,6)", "str(numer,6)"}},
      {"MS", 40, {{"KOD", 'N', 8}, {"NAZWA", 'C', 30}, {"BAR_ID", 'C', 10}}, {"str(kod,8)"}},
  };
}

class CalendarRun : public SiblingRun {
 protected:
  void SetUp() override {
    SiblingRun::SetUp();
    testsupport::ensureApp("test_common");
    for (const TableDef& d : hostTables()) {
      const std::string path = (root_ / "host" / (std::string(d.alias) + ".dbf")).string();
      std::filesystem::create_directories(root_ / "host");
      std::unique_ptr<tables::Table> t;
      ASSERT_TRUE(tables::Table::create(path, d.fields, {}, &t)) << d.alias;
      // Numbers the tags from 1 in the order of the list, giving T1, T2 and so on.
      int n = 1;
      for (const std::string& key : d.tags)
        ASSERT_TRUE(tables::createTag(*t, {"T" + std::to_string(n++), key, ""})) << d.alias << " " << key;
      ASSERT_TRUE(t->close());
      // Must be set before open(), which looks the path up by alias.
      paths_[d.alias] = path;
      open(d.alias, d.area);
    }
    // Area 4 belongs to none of the tables above, so a test starts with no host table selected.
    ASSERT_TRUE(tables::workAreas().select(4));
    globals::setText("glob_sys", "ZORU");
    globals::setText("has_user", "JK");
    globals::setInt("has_prac", 7);
    // The stray blanks at the end of this line and the start of the next are deliberate input: the
    // editor's caption is expected as "Auto Serwis ul. Polna 1 Opole", with single blanks.
    globals::setText("line_adr1", "Auto Serwis ");
    globals::setText("line_adr2", " ul. Polna 1");
    globals::setText("line_adr3", "Opole");
  }
  // Closes windows a test left open, and lets their close events run, before the base class takes
  // the run down.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QApplication::processEvents();
    SiblingRun::TearDown();
  }

  // A failed ASSERT here ends this helper alone, not the test that called it. The alias must
  // already be in paths_.
  void open(const char* alias, int area) {
    ASSERT_TRUE(tables::workAreas().select(area));
    ASSERT_TRUE(tables::workAreas().use(paths_[alias], tables::Access::Shared, alias));
  }
  // Leaves the entry in paths_, so open() with the same alias and area brings the table back.
  void closeTable(const char* alias) { tables::workAreas().closeArea(tables::workAreas().areaOf(alias)); }
  // The alias must be open, since the pointer is dereferenced without a check.
  tables::Table& table(const char* alias) { return *tables::workAreas().byAlias(alias); }

  // Appends one row; the values by field name.
  uint32_t add(const char* alias, const std::vector<std::pair<std::string, Value>>& values) {
    tables::Table& t = table(alias);
    EXPECT_TRUE(t.appendBlank());
    for (const auto& [name, v] : values) EXPECT_TRUE(t.replace(name, v)) << alias << "." << name;
    // python() reads the file from another process, so the row has to be written out here.
    EXPECT_TRUE(t.flush());
    t.unlock();  // the append's own lock
    return t.recno();
  }

  static Value C(const std::string& utf8) { return Value::text(pl(utf8)); }
  static Value N(int64_t n) { return Value::number(Decimal::fromInt(n)); }
  // The parts must form a real date: the result of fromYmd is dereferenced unchecked, here and in
  // T() and day().
  static Value D(int y, int m, int d) { return Value::date(*Date::fromYmd(y, m, d)); }
  static Value T(int y, int m, int d, int h, int mi, int s = 0) {
    return Value::dateTime(*DateTime::fromParts(*Date::fromYmd(y, m, d), h, mi, s));
  }
  static Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

  // What python3-dbfread reads from a table: the script gets the table as
  // `t` (a list of records) and prints.
  std::string python(const char* alias, const std::string& body) {
    // The path travels as an argument, not inside the script text, so it needs no quoting. The
    // body runs at the top level of the script and must carry its own Python indentation. A script
    // that raises an error fails the test and shows its error output.
    QProcess py;
    const std::string script = "import sys,dbfread\nt=list(dbfread.DBF(sys.argv[1],encoding='cp1250'))\n" + body;
    py.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::fromStdString(paths_[alias])});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return py.readAllStandardOutput().toStdString();
  }

  // Real mouse events on the view at `at` (scene coordinates).
  static void clickAt(QGraphicsView* view, QPointF at, Qt::MouseButton button = Qt::LeftButton, bool twice = false) {
    // Mouse events go to viewport pixels, so the point is scrolled into view first. It is mapped
    // to pixels afterwards, because scrolling changes that mapping.
    view->ensureVisible(QRectF(at, QSizeF(1, 1)), 20, 20);
    QApplication::processEvents();
    const QPoint p = view->mapFromScene(at);
    if (twice)
      QTest::mouseDClick(view->viewport(), button, {}, p);
    else
      QTest::mouseClick(view->viewport(), button, {}, p);
    QApplication::processEvents();
  }

  // Runs `act` on the first modal window of type W that comes up while
  // the caller goes on (a nested exec), then stops looking.
  template <typename W, typename Act>
  static void whenModal(Act act) {
    // Call this before the step that opens the window: exec() blocks the caller, and the timer
    // fires inside its event loop. If no window of type W comes up, the timer goes on polling.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
        // Stopped before act runs, since act may itself spin an event loop in which the timer
        // would fire again on the same window.
        timer->stop();
        timer->deleteLater();
        act(w);
      }
    });
    timer->start(5);
  }
  // processEvents() alone does not carry out deleteLater() requests, so these are sent explicitly
  // for all objects.
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // File path of each host table by alias, filled in SetUp().
  std::map<std::string, std::string> paths_;
};

}  // namespace caltest
