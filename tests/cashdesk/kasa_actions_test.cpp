// The cash window's own actions driven on screen: the log-out and log-in
// again, the operating date typed at the clock, the right clicks of the
// log-out and exit buttons, the branch buttons and the start-up rate check.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "cashdesk/kasa_window.h"
#include "framework/database/tag_build.h"
#include "framework/errors/error_handler.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "framework/users/users.h"
#include "platform/base/clock.h"
#include "platform/print/raw_queue.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::testsupport;
using namespace till::tables;

namespace {

// This is the date the sandbox clock is set to, so every limit below counts from it: a hundred
// days back is 2022-12-04, and the day before it is 2023-03-13, a Monday.
const Date kToday = day(2023, 3, 14);

// One row for the KODY table. The rights are single letters joined by commas, such as "B,A", and
// go into ACC_MOD as they stand.
struct User {
  const char* kod;
  const char* imie;
  const char* nazwisko;
  const char* rights;
};

// Each test gets its own folder tree standing in for drive C, a fixed clock, fresh globals and a
// scripted user interface that records messages. A test fills what it needs, calls open(), then
// drives the controls by object name with real mouse and key events. Work areas, page slots, the
// rate window opener and kas_obj outlive a single test, so TearDown puts them back by hand.
class KasaActions : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp("test_cashdesk");
    box_.emplace("till-kasaa");
    ASSERT_TRUE(box_->ok());
    driveC_ = box_->root() / "c";
    data_ = driveC_ / "zoru" / "dane";
    fs::create_directories(data_);
    // The module's start has made the data folder the current one.
    ASSERT_TRUE(box_->enter(data_));
    // With the drive mapped, "c:\zoru\dane" in sys_dir leads to the same folder as data_, so the
    // Windows paths kept in the globals stay inside the sandbox.
    ASSERT_TRUE(box_->mapDrive('C', driveC_));
    box_->useInstallFile(box_->root() / "install.ini");
    box_->setClock(*DateTime::fromParts(kToday, 10, 0, 0));
    // Work areas are shared by the whole process. Tables left open by an earlier test would still
    // point into that test's folder.
    workAreas().closeAll();
    framework::closeDatabases();
    box_->freshGlobals();
    framework::installErrorHandler();
    framework::all_sets();
    framework::setPause([](std::chrono::milliseconds) {});
    globals::declareLoggedUser();
    // The work globals take their date from the clock, so the clock has to be set before this
    // call.
    globals::declareWorkGlobals(Clock::today());
    globals::setText("sys_dir", "c:\\zoru\\dane");
    globals::setText("ap_name", "Kasa");
    globals::setText("ap_ver", "v.1");
    // The interface has to exist before ScopedInstall takes a reference to it, and TearDown
    // releases the two in the opposite order.
    ui_ = std::make_unique<ui::ScriptedUi>(failTest);
    install_ = std::make_unique<ui::ScopedInstall>(*ui_);
  }
  void TearDown() override {
    // The window goes first, while the tables, globals and scripted interface it may still use are
    // in place.
    window_.reset();
    cashdesk::pageSlots() = {};
    cashdesk::setRateWindowOpener({});
    // kas_obj holds a plain pointer and owns nothing. Left set, it would point at the window
    // destroyed above when the next test starts.
    globals::others().kas_obj = nullptr;
    workAreas().closeAll();
    framework::closeDatabases();
    framework::setPause({});
    install_.reset();
    ui_.reset();
  }

  void addUsers(const std::vector<User>& users) {
    ASSERT_TRUE(createDatabase(data_, {"KODY"}, /*contained=*/false));
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open((data_ / "KODY.DBF").string(), {}, &t).isOk());
    for (const User& u : users) {
      ASSERT_TRUE(t->appendBlank().isOk());
      // The four text fields are written from name and value pairs, while the password and desk
      // number need their own handling below.
      for (const auto& [field, value] :
           {std::pair{"KOD", u.kod}, std::pair{"IMIE", u.imie}, std::pair{"NAZWISKO", u.nazwisko},
            std::pair{"ACC_MOD", u.rights}})
        ASSERT_TRUE(t->replace(field, Value::text(value)).isOk());
      // All users share one password, saved in its stored form. logInAs() types the same word in
      // plain, so the two must change together.
      ASSERT_TRUE(t->replace("PASWORD", Value::text(framework::passwordStoredForm("tajne"))).isOk());
      ASSERT_TRUE(t->replace("KASA", Value::number(Decimal::fromInt(1))).isOk());
    }
    ASSERT_TRUE(t->close().isOk());
  }

  // The window as the logged user `rights` finds it, shown and active.
  cashdesk::KasaWindow& open(const char* rights, const char* imie = "Jan", const char* nazwisko = "Kowalski") {
    // The user's globals are set before the window is built, because the constructor already reads
    // the rights to decide which pages are enabled.
    globals::setText("has_imie", imie);
    globals::setText("has_nazwisko", nazwisko);
    globals::setText("has_status", rights);
    // The new window is built before the assignment destroys the old one. A reference returned by
    // an earlier open() is dead from here on, so tests that open twice must take the new one.
    window_ = std::make_unique<cashdesk::KasaWindow>();
    window_->show();
    window_->activateWindow();
    // Key presses are sent to whatever widget has the focus, and a window that is not active would
    // give them nowhere to go.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    globals::others().kas_obj = window_.get();
    return *window_;
  }

  template <typename T = QWidget>
  T* child(const char* name) {
    T* w = window_->findChild<T*>(QString::fromLatin1(name));
    // A fatal assertion cannot be used in a function that returns a value, so a wrong name is
    // reported here and the null pointer still goes back to the caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void rightClick(const char* name) {
    QWidget* w = child(name);
    QTest::mouseClick(w, Qt::RightButton, {}, w->rect().center());
  }
  static QColor textColour(QWidget* w) { return w->palette().color(QPalette::WindowText); }

  // Runs `script` on the log-in dialog once it is up, from inside the modal
  // loop the caller is about to start.
  static void whenLogIn(std::function<void(QWidget&)> script) {
    // The function holds a shared pointer to itself, so it stays alive after whenLogIn() returns
    // and can schedule itself again every 10 ms. Once the dialog is up and active it runs the
    // script and schedules nothing more.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [script, poll] {
      QWidget* m = QApplication::activeModalWidget();
      if (m && m->objectName() == QStringLiteral("get_user") && m->isActiveWindow()) {
        script(*m);
        return;
      }
      QTimer::singleShot(10, *poll);
    };
    // Nothing runs until an event loop does, so whenLogIn() must be called before the click that
    // opens the dialog. The click does not return until the dialog is closed.
    QTimer::singleShot(0, *poll);
  }
  static void logInAs(const char* login) {
    whenLogIn([login](QWidget&) {
      // The focused widget is asked for again at every step, because Tab moves from the login to
      // the password field.
      QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(login));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tajne"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
  }

  std::optional<Sandbox> box_;
  fs::path driveC_, data_;
  std::unique_ptr<ui::ScriptedUi> ui_;
  std::unique_ptr<ui::ScopedInstall> install_;
  std::unique_ptr<cashdesk::KasaWindow> window_;
};

}  // namespace

TEST_F(KasaActions, ALogOutFollowsTheNextUserAndOneEndedWithEscReleasesTheWindow) {
  // The second user differs in both visible ways: B opens the first page, which D alone leaves
  // disabled, and A turns the name from black to red.
  addUsers({{"JK", "Jan", "Kowalski", "D"}, {"EN", "Ewa", "Nowa", "B,A"}});
  cashdesk::KasaWindow& w = open("D");
  EXPECT_FALSE(w.pages()->isTabEnabled(0));
  EXPECT_EQ(textColour(child("lab_nazwisko")), QColor(Qt::black));

  // The login is typed in small letters although the table holds "EN", so the match has to ignore
  // case.
  logInAs("en");
  QTest::mouseClick(child("Command2"), Qt::LeftButton);
  EXPECT_EQ(child<QLabel>("lab_nazwisko")->text(), QStringLiteral("Ewa Nowa"));
  EXPECT_EQ(textColour(child("lab_nazwisko")), QColor(Qt::red));
  EXPECT_TRUE(w.pages()->isTabEnabled(0));
  EXPECT_EQ(globals::others().kas_obj, &w);

  // Esc at the dialog ends the session: the window hides itself and gives up kas_obj. The fixture
  // still owns the object, so w can be asked about it afterwards.
  whenLogIn([](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
  QTest::mouseClick(child("Command2"), Qt::LeftButton);
  EXPECT_EQ(globals::others().kas_obj, nullptr);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(ui_->calls().empty());
}

TEST_F(KasaActions, TheOperatingDateIsTypedAtTheClockByADOAndKeptWithinAHundredDays) {
  // A hundred days back is the last date accepted, and 101 days back or tomorrow fall back to
  // today. The third case follows one that kept 2022-12-04 and still ends on today, so a refused
  // date does not return to the previous one. The last case leaves yesterday set for the checks
  // after the loop.
  struct Case {
    Date typed, kept;
  } cases[] = {
      {kToday.addDays(-101), kToday},
      {kToday.addDays(-100), kToday.addDays(-100)},
      {kToday.addDays(1), kToday},
      {kToday.addDays(-1), kToday.addDays(-1)},
  };
  cashdesk::KasaWindow& w = open("A,D,O");
  auto* field = child<QLineEdit>("pole_data");
  auto* clock = child<QLabel>("lab_czas");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toText());
    rightClick("lab_czas");
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The field opens with the clock's date and not with the operating date, which by the third
    // case is 2022-12-04.
    EXPECT_EQ(field->text(), QStringLiteral("2023.03.14"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromStdString(c.typed.toDtos()));
    EXPECT_EQ(clock->text().left(10), QString::fromStdString(c.typed.toText()));  // at once, as typed
    // Leaving the field is what applies the limits. Until then the clock label shows even a date
    // that will be refused.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(w.operatingDate(), c.kept);
  }
  EXPECT_EQ(textColour(clock), QColor(Qt::black));
  // The colour and the full text follow at the next tick: the operating date with its weekday and
  // the clock's time, in red because it differs from today.
  w.tick();
  EXPECT_EQ(clock->text(), QString::fromUtf8("2023.03.13 - poniedziałek - 10:00"));
  EXPECT_EQ(textColour(clock), QColor(Qt::red));
}

TEST_F(KasaActions, TheClockAndTheExitButtonAnswerOnlyTheirRightsRightClick) {
  int rebuilt = 0;
  // The slot looks at window_ when it is called, so it keeps working after open() replaces the
  // window. It also captures a local counter, which is why TearDown has to clear it.
  cashdesk::pageSlots().ref_grid = [&](QWidget& page) {
    EXPECT_EQ(&page, window_->pageContent(3));
    ++rebuilt;
  };
  cashdesk::setPageFactory(3, [](cashdesk::KasaWindow&) { return new QWidget; });
  // "A,D" lacks O and "K,D,O" lacks A, so neither may open the date field. The last two also lack
  // the A that the exit button asks for.
  for (const char* rights : {"A,D", "K,D,O", "K"}) {
    SCOPED_TRACE(rights);
    cashdesk::KasaWindow& w = open(rights);
    rightClick("lab_czas");
    EXPECT_FALSE(child("pole_data")->isVisible());
    EXPECT_EQ(w.operatingDate(), kToday);
    // A user with A does switch the grid, so that half is left to the checks after the loop.
    if (std::string(rights).find('A') != std::string::npos) continue;
    rightClick("bt_end");
    EXPECT_EQ(w.pole_grid, 'N');
  }
  EXPECT_EQ(rebuilt, 0);
  cashdesk::KasaWindow& w = open("A");
  // Each right click flips pole_grid between N and S and calls the rebuild slot once, so two
  // clicks return to N with two rebuilds.
  rightClick("bt_end");
  EXPECT_EQ(w.pole_grid, 'S');
  rightClick("bt_end");
  EXPECT_EQ(w.pole_grid, 'N');
  EXPECT_EQ(rebuilt, 2);
  // TearDown clears the slots but not the page factories, so a test that sets one has to remove
  // it.
  cashdesk::setPageFactory(3, {});
  EXPECT_TRUE(ui_->calls().empty());
}

TEST_F(KasaActions, TheLogOutButtonsRightClickSendsTheStatusFrameOrTellsWhyNot) {
  const fs::path device = box_->root() / "fisk.bin";
  print::QueueMap map;
  // The "file:" target makes the queue write its raw bytes to a file, where the test can read
  // exactly what was sent.
  ASSERT_TRUE(map.add("Fiskalna", "file:" + device.string()));
  print::QueueMap::setCurrent(map);
  open("K");
  globals::setText("fisk_d_name", "Fiskalna");
  rightClick("Command2");
  EXPECT_EQ(readAll(device), std::string("\x1b\x50\x31\x24\x64\x38\x45\x1b\x5c\r\n"));
  EXPECT_EQ(print::rawOutput().selected(), "");  // the default printer current again

  // One queue name is not in the map and the other is empty. Each has to give one message, leave
  // no printer selected and send nothing.
  for (const char* queue : {"\\\\komp1\\brak", ""}) {
    SCOPED_TRACE(queue);
    globals::setText("fisk_d_name", queue);
    rightClick("Command2");
    EXPECT_EQ(print::rawOutput().selected(), "");
  }
  ASSERT_EQ(ui_->calls().size(), 2u);
  for (const auto& c : ui_->calls()) EXPECT_FALSE(c.text.empty());
  // Nine bytes of frame and the two of the line end make 11, the size left by the one successful
  // click.
  EXPECT_EQ(readAll(device).size(), 11u);  // nothing more went anywhere
  // The queue map is shared by the whole process, so an empty one is put back for later tests.
  print::QueueMap::setCurrent(print::QueueMap());
}

namespace {

// Adds five branches, numbered 0 to 4, each with a name, an address and four system folders on the
// mapped drive. The gaps are deliberate: branch 3 has a blank name and branch 2 misses one
// database file, so each kind of disabled button has a case.
class Branches : public KasaActions {
 protected:
  void SetUp() override {
    KasaActions::SetUp();
    globals::setText("spth_odz", "T");
    for (int n = 0; n < 5; ++n) {
      const std::string d = std::to_string(n);
      // The blanks around the names and addresses are there to be trimmed; the tests expect
      // "Oddział 1" without the trailing one.
      globals::setText("spth_naz" + d, n == 3 ? "" : pl("Oddział ") + d + " ");
      globals::setText("spth_adr" + d, pl(" ul. Oddziałowa ") + d);
      for (const char* sys : {"whx", "wkx", "vhx", "ivx"}) {
        const std::string folder = "c:\\o" + d + "\\" + sys;
        globals::setText(std::string("spth_") + sys + d, folder);
        fs::create_directories(driveC_ / ("o" + d) / sys);
        // Branch 2 has no workshop database.
        if (!(n == 2 && std::string(sys) == "wkx")) {
          std::string file = sys;
          // toupper() is defined only for values that fit an unsigned char, hence the casts. "whx"
          // becomes WHX.DBC, and an empty file is enough because a button depends on the file
          // being there.
          for (char& ch : file) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          writeAll(driveC_ / ("o" + d) / sys / (file + ".DBC"), "");
        }
      }
    }
    // The base folders all name c:\baza, which is not created here. A test that wants a system
    // found there has to make the folder and its file.
    for (const char* sys : {"whx", "wkx", "vhx", "ivx"}) globals::setText(std::string("spth_") + sys, "c:\\baza");
  }
  // The answers come in the order whx, wkx, vhx, ivx, which the expected lists have to follow.
  std::vector<bool> systemsEnabled() {
    std::vector<bool> out;
    for (const char* b : {"bt_whx", "bt_wkx", "bt_vhx", "bt_ivx"}) out.push_back(child(b)->isEnabled());
    return out;
  }
};

}  // namespace

TEST_F(Branches, OneSiteLeavesTheBranchButtonsOffAndFollowsTheBaseFolders) {
  globals::setText("spth_odz", "N");
  fs::create_directories(driveC_ / "baza");
  // Just one database exists in the shared base folder, so one button comes on although all four
  // systems point there.
  writeAll(driveC_ / "baza" / "WHX.DBC", "");
  cashdesk::KasaWindow& w = open("K");
  for (const char* b : {"bt_0", "bt_1", "bt_2", "bt_3", "bt_4"}) {
    EXPECT_FALSE(child(b)->isEnabled()) << b;
    EXPECT_EQ(child<QPushButton>(b)->text(), QString()) << b;
  }
  EXPECT_EQ(w.pole_test(), 0);
  EXPECT_EQ(systemsEnabled(), (std::vector<bool>{true, false, false, false}));
  // The tooltip names the folder searched even when the button is off.
  EXPECT_EQ(child("bt_wkx")->toolTip(), QStringLiteral("c:\\baza"));
  EXPECT_EQ(w.pages()->currentIndex(), 1);
}

TEST_F(Branches, AChosenBranchListsItsOwnDatabasesAndKeepsThemAfterTheBaseFoldersComeBack) {
  cashdesk::KasaWindow& w = open("K");
  EXPECT_EQ(w.pages()->currentIndex(), 1);  // the window opens on the day sheet all the same
  // The window starts on branch 0, which has all four databases, so all four system buttons are on
  // before any branch is chosen.
  EXPECT_EQ(w.pole_test(), 0);
  EXPECT_FALSE(child("bt_3")->isEnabled());
  EXPECT_TRUE(child("bt_2")->isEnabled());
  EXPECT_EQ(child<QPushButton>("bt_1")->text(), QString::fromUtf8("Oddział 1"));
  EXPECT_FALSE(child("lab_odz")->isVisible());
  EXPECT_EQ(systemsEnabled(), (std::vector<bool>{true, true, true, true}));

  QTest::mouseClick(child("bt_2"), Qt::LeftButton);
  EXPECT_EQ(w.pole_test(), 2);
  EXPECT_EQ(systemsEnabled(), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(child("bt_wkx")->toolTip(), QStringLiteral("c:\\o2\\wkx"));
  EXPECT_EQ(child<QLabel>("lab_odz")->text(), QString::fromUtf8("Oddział 2"));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("ul. Oddziałowa 2"));
  EXPECT_EQ(w.pages()->currentIndex(), 0);
  EXPECT_NE(child("bt_2")->palette().color(QPalette::Button), child("bt_1")->palette().color(QPalette::Button));
  // Choosing a branch puts its address in the title, and the next activation brings the usual
  // title back.
  w.activate();
  EXPECT_EQ(w.windowTitle().left(13), QStringLiteral("Kasa   v.1   "));

  // The parameters page puts the base folders back; the branch operation
  // that follows still takes branch 2's.
  for (const char* sys : {"spth_whx", "spth_wkx", "spth_vhx", "spth_ivx"}) globals::setText(sys, "c:\\baza");
  // The number is the one already chosen, yet the call must not be skipped as a repeat: it copies
  // branch 2's folders over the base ones again.
  w.setBranch(w.pole_test());
  EXPECT_EQ(systemsEnabled(), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(globals::text("spth_vhx"), "c:\\o2\\vhx");
}

TEST_F(Branches, AUserWithAWarehouseListGetsOnlyTheWarehouse) {
  // Branch 1 has all four databases, so the three buttons that stay off are held back by the
  // warehouse list alone.
  globals::setText("has_magazyn", "01");
  cashdesk::KasaWindow& w = open("K");
  QTest::mouseClick(child("bt_1"), Qt::LeftButton);
  EXPECT_EQ(w.pole_test(), 1);
  EXPECT_EQ(systemsEnabled(), (std::vector<bool>{true, false, false, false}));
}

namespace {

// Gives the start-up check a rate table with its two tags, open in its usual work area, and
// settings under which it should ask. The table starts empty; tests add days with rates() and then
// open the window.
class RateCheck : public KasaActions {
 protected:
  void SetUp() override {
    KasaActions::SetUp();
    ASSERT_TRUE(createDatabase(data_, {"TAB_KUR"}, /*contained=*/false));
    const std::string path = (data_ / "TAB_KUR.DBF").string();
    {
      std::unique_ptr<Table> t;
      OpenOptions opt;
      // Adding tags to the table's own index needs exclusive use. This handle is closed before the
      // table is opened again as shared.
      opt.access = Access::Exclusive;
      ASSERT_TRUE(Table::open(path, opt, &t).isOk());
      std::string problem;
      ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "tab_kur1", "waluta+dtoc(data)", &problem));
      ASSERT_TRUE(framework::structuralTag(framework::TagOp::Create, *t, "tab_kur2", "dtoc(data)+waluta", &problem));
      ASSERT_TRUE(t->close().isOk());
    }
    ASSERT_TRUE(workAreas().select(framework::area::kTabKur));
    ASSERT_TRUE(workAreas().use(path, Access::Shared, "TAB_KUR").isOk());
    globals::setText("wal_auto", "T");
    // A date long past means no offer has been accepted today, so this setting does not silence
    // the question.
    globals::setDate("wal_data", day(1958, 3, 14));
  }
  void rates(std::initializer_list<Date> days) {
    Table* t = workAreas().byAlias("TAB_KUR");
    for (const Date& d : days) {
      ASSERT_TRUE(t->appendBlank().isOk());
      ASSERT_TRUE(t->replace("DATA", Value::date(d)).isOk());
      ASSERT_TRUE(t->replace("WALUTA", Value::text("EUR")).isOk());
    }
    ASSERT_TRUE(t->flush().isOk());
  }
  // Opens the window and waits (as long as it takes) for its one check.
  void openAndWaitForTheCheck(bool expectQuestion) {
    open("K");
    // The count is taken at each opening, so a question from an earlier one cannot end the wait.
    const size_t before = ui_->calls().size();
    if (expectQuestion) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return ui_->calls().size() > before; }, 60000));
    }
    // The check has run once its timer is stopped for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isEnabled() && !rateTimerActive(); }, 60000));
  }
  bool rateTimerActive() {
    // The check's timer is recognised by being single-shot, and repeating timers are ignored.
    // Another active single-shot timer under the window would prolong the wait as well.
    for (QTimer* t : window_->findChildren<QTimer*>())
      if (t->isSingleShot() && t->isActive()) return true;
    return false;
  }
  static std::string question() { return pl("Masz niezaktualizowaną tabelę kursów, spróbować pobrać ją z internetu?"); }
};

}  // namespace

TEST_F(RateCheck, AnOldTableIsOfferedAndANoAsksAgainAtTheNextOpening) {
  // The newest rate is from yesterday, which already counts as old.
  rates({kToday.addDays(-5), kToday.addDays(-1)});
  for (int opening = 0; opening < 2; ++opening) {
    ui_->answerQuestion(false);
    openAndWaitForTheCheck(true);
  }
  ASSERT_EQ(ui_->calls().size(), 2u);
  EXPECT_EQ(ui_->calls()[0].text, question());
  EXPECT_EQ(ui_->calls()[0].title, pl("Wymagane połączenie z internetem!"));
  // A refusal is not remembered: neither the global nor the saved file changes, which is why the
  // second opening asks again.
  EXPECT_EQ(globals::date("wal_data"), day(1958, 3, 14));
  EXPECT_FALSE(fs::exists(data_ / "WALUTY.MEM"));
  // Order 2 is tab_kur2, the tag that sorts by date before currency.
  EXPECT_EQ(workAreas().byAlias("TAB_KUR")->order(), 2);
}

TEST_F(RateCheck, TodaysTableOrNoOfferAsksNothing) {
  rates({kToday.addDays(-1)});
  // Each opening leaves one reason for silence: the offer switched off, then an offer accepted
  // today, then a rate dated today.
  globals::setText("wal_auto", "N");
  openAndWaitForTheCheck(false);
  globals::setText("wal_auto", "T");
  globals::setDate("wal_data", kToday);  // accepted earlier today
  openAndWaitForTheCheck(false);
  // Yesterday's acceptance no longer counts, so the row added next has to be what stops the
  // question.
  globals::setDate("wal_data", kToday.addDays(-1));
  rates({kToday});
  openAndWaitForTheCheck(false);
  EXPECT_TRUE(ui_->calls().empty());
}

TEST_F(RateCheck, AnEmptyTableIsOfferedAndAYesIsKeptForTheDay) {
  ui_->answerQuestion(true);
  openAndWaitForTheCheck(true);
  EXPECT_EQ(globals::date("wal_data"), kToday);
  EXPECT_EQ(readMem(data_ / "WALUTY.MEM")["WAL_DATA"].value.asDate(), kToday);
  // No rate window in this program yet: the stand-by message.
  ASSERT_EQ(ui_->calls().size(), 2u);
  EXPECT_EQ(ui_->calls()[1].title, pl("OPCJA CHWILOWO NIEDOSTĘPNA !!!"));
  // The table is still empty, so the date kept from the first yes is what prevents a second
  // question.
  openAndWaitForTheCheck(false);
  EXPECT_EQ(ui_->calls().size(), 2u);
}

TEST_F(RateCheck, TheCheckWaitsForTheRateWindowToClose) {
  QPointer<QWidget> rateWindow;
  // The returned object is what the check waits on. This window closes itself on the next turn of
  // the event loop and is deleted by closing, so the null pointer below shows that the wait lasted
  // until then.
  cashdesk::setRateWindowOpener([&]() -> QObject* {
    rateWindow = new QWidget;
    rateWindow->setAttribute(Qt::WA_DeleteOnClose);
    rateWindow->show();
    QTimer::singleShot(0, rateWindow, [&] { rateWindow->close(); });
    return rateWindow;
  });
  ui_->answerQuestion(true);
  openAndWaitForTheCheck(true);
  EXPECT_TRUE(rateWindow.isNull());
  // With an opener set, the question is the one message; the stand-by notice does not follow.
  EXPECT_EQ(ui_->calls().size(), 1u);
}
