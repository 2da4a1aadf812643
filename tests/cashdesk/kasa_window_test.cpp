// The cash window's shell driven on screen: its pages by the user's
// rights, the user's name, the title and the exit button.

#include "cashdesk/kasa_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <optional>

#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/ui/scripted_ui.h"
#include "platform/base/clock.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

using namespace till;
using namespace till::testsupport;

namespace {

// A lighter setting than one with tables: a fixed clock and the globals that the name, title and
// pages are made from. Each test owns the window open() returns. No scripted interface is
// installed, so a test that expects a message has to install its own.
class KasaShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp("test_cashdesk");
    box_.emplace("till-kasaw");
    ASSERT_TRUE(box_->ok());
    box_->setClock(*DateTime::fromParts(day(2023, 3, 14), 10, 0, 0));
    box_->freshGlobals();
    // The stray blanks are deliberate: the name and title tests expect them trimmed, as in "Anna
    // Nowak".
    globals::setText("has_imie", " Anna ");
    globals::setText("has_nazwisko", "Nowak ");
    globals::setText("ap_name", "Kasa");
    globals::setText("ap_ver", "v.1");
    globals::setText("line_adr1", "Firma ");
    globals::setText("line_adr2", " Ulica 1");
    globals::setText("line_adr3", "Miasto");
    globals::setText("tkb_cent_dop", "/S");
  }
  // The exit hook is shared by the whole process and may capture a test's local variables, so it
  // must not outlast the test.
  void TearDown() override { cashdesk::setExitHook({}); }

  std::unique_ptr<cashdesk::KasaWindow> open(const char* rights) {
    globals::setText("has_status", rights);
    auto w = std::make_unique<cashdesk::KasaWindow>();
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Activation sets the title and the report pages. Calling it directly means the tests need the
    // window to be exposed but not made active by the desktop.
    w->activate();
    return w;
  }
  static QString name(cashdesk::KasaWindow& w) { return w.findChild<QLabel*>("lab_nazwisko")->text(); }
  static QColor nameColour(cashdesk::KasaWindow& w) {
    return w.findChild<QLabel*>("lab_nazwisko")->palette().color(QPalette::WindowText);
  }

  std::optional<Sandbox> box_;
};

// The rights under test and what they should give: the first page, the two report pages, and the
// name in red.
struct RightsCase {
  const char* rights;
  bool page1, reports, red;
};

}  // namespace

TEST_F(KasaShell, PagesInOrderOpeningOnTheSecondAndEnabledByRights) {
  // Single letters show what each right does alone: B or K opens the first page, D or A the report
  // pages, and A also colours the name. X gives nothing, and the last case checks that rights add
  // up.
  const RightsCase cases[] = {
      {"B", true, false, false}, {"K", true, false, false}, {"X", false, false, false},
      {"D", false, true, false}, {"A", false, true, true},  {"KBDA", true, true, true},
  };
  for (const RightsCase& c : cases) {
    SCOPED_TRACE(c.rights);
    auto w = open(c.rights);
    QTabWidget* pages = w->pages();
    ASSERT_EQ(pages->count(), 5);
    EXPECT_EQ(pages->tabText(0), QString::fromUtf8("Bieżące płatności"));
    EXPECT_EQ(pages->tabText(1), QString::fromUtf8("Inne operacje kasowe"));
    EXPECT_EQ(pages->tabText(2), QString::fromUtf8("Archiwum dokumentów"));
    EXPECT_EQ(pages->tabText(3), QString::fromUtf8("Rozliczenia i inne raporty"));
    EXPECT_EQ(pages->tabText(4), QString::fromUtf8("Parametry"));
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(pages->isTabEnabled(0), c.page1);
    EXPECT_TRUE(pages->isTabEnabled(1));
    EXPECT_TRUE(pages->isTabEnabled(2));
    EXPECT_EQ(pages->isTabEnabled(3), c.reports);
    EXPECT_EQ(pages->isTabEnabled(4), c.reports);
    EXPECT_EQ(name(*w), QStringLiteral("Anna Nowak"));
    EXPECT_EQ(nameColour(*w), c.red ? QColor(Qt::red) : QColor(Qt::black));
  }
}

TEST_F(KasaShell, ReportPagesFollowTheRightsAtTheNextActivation) {
  auto w = open("D");
  // K would open the first page in a new window and takes the report pages away, so one change
  // shows which pages are decided again and which are not.
  globals::setText("has_status", "K");
  w->activate();
  EXPECT_FALSE(w->pages()->isTabEnabled(3));
  EXPECT_FALSE(w->pages()->isTabEnabled(4));
  EXPECT_FALSE(w->pages()->isTabEnabled(0));  // page 1 is decided only when the window opens
}

TEST_F(KasaShell, TitleNamesTheCentralAddressOrTheOwnerLines) {
  auto w = open("K");
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Kasa   v.1    Firma Ulica 1 Miasto /S"));
  // A central address replaces the three owner lines in the title, while the suffix stays at the
  // end.
  globals::setText("tkb_cent_adr", " Centrala 5 ");
  w->activate();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Kasa   v.1     > Centrala 5 < /S"));
}

TEST_F(KasaShell, SharedControlsStartAsTheyShould) {
  auto w = open("K");
  EXPECT_EQ(w->findChild<QLabel*>("lab_kurs")->text(), QStringLiteral("kurs euro:"));
  // The label starts with the date and weekday alone; the time is added by tick().
  EXPECT_EQ(w->findChild<QLabel*>("lab_czas")->text(), QStringLiteral("2023.03.14 - wtorek "));
  for (const char* hidden : {"lab_kw1", "lab_kw2", "lab_ro1", "lab_ro2"})
    EXPECT_FALSE(w->findChild<QLabel*>(hidden)->isVisible()) << hidden;
  EXPECT_FALSE(w->findChild<QPushButton*>("Command1")->isVisible());
  EXPECT_EQ(w->findChild<QPushButton*>("bt_end")->text(), QStringLiteral("KONIEC PRACY"));
  EXPECT_EQ(w->findChild<QPushButton*>("Command2")->text(), QString::fromUtf8("Wyloguj użytkownika"));
  EXPECT_EQ(w->operatingDate(), day(2023, 3, 14));
  EXPECT_EQ(w->ktr_flt, 0);
}

TEST_F(KasaShell, TheHiddenCrcTestReportsAnUnmappedPort) {
  auto w = open("K");
  // Declared after the window, so the scripted interface is uninstalled before the window is
  // destroyed.
  ui::ScriptedUi ui{failTest};
  ui::ScopedInstall installed(ui);
  // A mapping inherited from the environment would let the port open and no message would appear.
  unsetenv("TILL_PORT_COM8");
  auto* crc = w->findChild<QPushButton*>("Command1");
  crc->show();  // shown only here: a user never sees it
  QTest::mouseClick(crc, Qt::LeftButton);
  ASSERT_EQ(ui.calls().size(), 1u);
  EXPECT_EQ(ui.calls()[0].text, cp1250::fromUtf8("Nie mogę otworzyć portu COM8..."));
}

TEST_F(KasaShell, TabNeverLandsOnTheLogOutOrExitButton) {
  auto w = open("K");
  w->pages()->setFocus();
  for (int i = 0; i < 12; ++i) {
    // The focus is looked up before each Tab, with the window itself as the target when nothing
    // has it yet.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->objectName(), QStringLiteral("bt_end"));
    EXPECT_NE(f->objectName(), QStringLiteral("Command2"));
  }
}

TEST_F(KasaShell, TheExitButtonTakesThePlainWayOut) {
  int exits = 0;
  // The hook takes the place of really ending the program, so the click can be counted.
  cashdesk::setExitHook([&] { ++exits; });
  auto w = open("K");
  QTest::mouseClick(w->findChild<QPushButton*>("bt_end"), Qt::LeftButton);
  EXPECT_EQ(exits, 1);
}

TEST_F(KasaShell, PagesHandedInTakeTheirPlaces) {
  cashdesk::setPageFactory(3, [](cashdesk::KasaWindow&) {
    auto* w = new QLabel(QStringLiteral("archiwum"));
    return w;
  });
  auto w = open("K");
  // The factory is used while the window is being built, so it can be removed at once and the page
  // stays.
  cashdesk::setPageFactory(3, {});
  // Page numbers start at 1 and tab indexes at 0, so page 3 sits at index 2. The next check makes
  // sure its neighbour was not filled as well.
  EXPECT_EQ(qobject_cast<QLabel*>(w->pages()->widget(2))->text(), QStringLiteral("archiwum"));
  EXPECT_EQ(qobject_cast<QLabel*>(w->pages()->widget(3)), nullptr);
}

TEST_F(KasaShell, ThePagesSlotsHearTheOpeningTheDeskAndTheParametersPage) {
  std::vector<std::string> heard;
  auto& hooks = cashdesk::pageSlots();
  // The slots write into one list, so the checks cover the order of the calls as well as their
  // arguments.
  hooks.setDay = [&](QWidget&, const Date& d) { heard.push_back("day " + d.toText()); };
  hooks.setDesk = [&](QWidget&, int desk) { heard.push_back("desk " + std::to_string(desk)); };
  hooks.currencyChanged = [&](QWidget&) { heard.push_back("currency"); };
  hooks.settingsDesk = [&](QWidget&, int desk, const std::string& c) {
    heard.push_back("settings " + std::to_string(desk) + " " + c);
  };
  hooks.pole_ref_par = [&](QWidget&) { heard.push_back("parameters"); };
  for (int page : {1, 2, 5}) cashdesk::setPageFactory(page, [](cashdesk::KasaWindow&) { return new QWidget; });
  globals::setNumber("has_kasa", Decimal(), 2, 0);  // desk 0 starts the day sheet on desk 1
  auto w = open("D");
  EXPECT_EQ(heard, (std::vector<std::string>{"day 2023.03.14", "desk 1"}));
  heard.clear();

  EXPECT_EQ(w->deskShown(), 0);
  EXPECT_EQ(w->findChild<QLabel*>("lab_kasa")->text(), QStringLiteral("?"));
  // The list is not cleared between the two calls, so the exact comparison below also proves that
  // desk 17 reached no slot.
  w->showDesk(17, "PLN");  // the payment page keeps desks 1 to 16 only
  EXPECT_EQ(w->deskShown(), 0);
  w->showDesk(3, "EUR");
  EXPECT_EQ(w->deskShown(), 3);
  EXPECT_EQ(w->pole_wal(), "EUR");
  EXPECT_EQ(heard, (std::vector<std::string>{"currency", "settings 3 EUR"}));
  heard.clear();

  QTabBar* tabs = w->pages()->tabBar();
  // The tab is clicked as a user would do it, which works here because right D enables the
  // parameters page.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
  EXPECT_EQ(w->pages()->currentIndex(), 4);
  EXPECT_EQ(heard, (std::vector<std::string>{"parameters"}));
  for (int page : {1, 2, 5}) cashdesk::setPageFactory(page, {});
  // TearDown resets just the exit hook, and these slots refer to the local list, so they have to
  // be emptied before the test ends.
  hooks = {};
}

TEST_F(KasaShell, TheCollectiveAmountShowsWhatIsLeftRightAlignedUntilStopped) {
  auto w = open("B");
  w->kw_zb = dec("1000.00");
  w->kw_ro = dec("400.00");
  w->startCollectiveDisplay();
  EXPECT_TRUE(w->findChild<QLabel*>("lab_kw1")->isVisible());
  // The first figure is the whole amount and the second what remains, 1000.00 - 400.00 = 600.00.
  // Both are padded on the left to ten characters so that they line up.
  EXPECT_EQ(w->findChild<QLabel*>("lab_kw2")->text(), QStringLiteral("   1000.00"));
  EXPECT_EQ(w->findChild<QLabel*>("lab_ro2")->text(), QStringLiteral("    600.00"));
  w->stopCollectiveDisplay();
  for (const char* hidden : {"lab_kw1", "lab_kw2", "lab_ro1", "lab_ro2"})
    EXPECT_FALSE(w->findChild<QLabel*>(hidden)->isVisible()) << hidden;
  // Stopping also clears both amounts, so the next collective payment starts from zero.
  EXPECT_EQ(w->kw_zb, Decimal());
  EXPECT_EQ(w->kw_ro, Decimal());
}
