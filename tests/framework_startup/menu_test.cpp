// The menu bar as the user meets it: pads, items, access keys, shortcuts and
// status-bar messages, on a real frame under the offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <map>
#include <set>

#include "framework/startup/frame_window.h"
#include "framework/startup/menu_bar.h"
#include "start_support.h"

namespace starttest {
namespace {

using till::framework::FrameWindow;
using till::framework::MenuAction;

// Builds the real menu on a FrameWindow and checks it through Qt's own actions, menus and events.
// sys_menu fills the frame's bar and reports a choice through a callback, which Built appends to
// chosen, so a test can act on the menu and then compare the list. describe turns a menu tree into
// text lines that are compared as a whole, while the other tests collect shortcuts, highlight
// entries, send keys or trigger an opener. Each test calls app() first, because Qt widgets need a
// QApplication before they are constructed.
struct Built {
  FrameWindow frame;
  std::vector<MenuAction> chosen;
  Built() {
    // The callback captures this, so a Built has to stay at the address where it was constructed
    // for as long as its menu can report choices.
    till::framework::sys_menu(frame.menuBar(), &frame, [this](MenuAction a) { chosen.push_back(a); });
  }
};

// The bar as text lines: depth-indented "[&]prompt | shortcut | message",
// separators as "-".
void describe(QMenu* menu, int depth, std::vector<std::string>* out) {
  for (QAction* a : menu->actions()) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    if (a->isSeparator()) {
      out->push_back(line + "-");
      continue;
    }
    out->push_back(line + a->text().toStdString() + " | " + a->shortcut().toString().toStdString() + " | " +
                   a->statusTip().toStdString());
    // A submenu's entries follow directly after its own line, one level deeper: &Biorytmy sits at
    // depth 3 and gets six blanks.
    if (a->menu()) describe(a->menu(), depth + 1, out);
  }
}

TEST(SysMenu, TheBarShowsEveryPadAndItemWithItsAccessKeyShortcutAndMessage) {
  app();
  Built b;
  std::vector<std::string> lines;
  for (QAction* pad : b.frame.menuBar()->actions()) {
    // Pads get two fields, without the shortcut column that describe writes for items.
    lines.push_back(pad->text().toStdString() + " | " + pad->statusTip().toStdString());
    describe(pad->menu(), 1, &lines);
  }
  // &Weryfikacja and &Rozrywka have an empty shortcut column although Alt+W and Alt+R reach them:
  // those shortcuts sit on separate actions of the frame, which the next test collects.
  const std::vector<std::string> expected = {
      "&System Pelnor-ZORU  | Rozpoczęcie pracy z programem Pelnor-ZORU v.1.44p",
      "  1 - START - ZORU |  | Uruchomienie programu Pelnor-ZORU v.1.44p (moduł ewidencji zapłat)",
      "  -",
      "  &Zakończenie pracy | Alt+Z | Wyjście z programu  Pelnor-ZORU v.1.44p - powrót do Windows bez zapisywania "
      "parametrów położenia okna",
      "&Narzędzia pomocnicze | Opcje pomocnicze możliwe do wykonania bez uruchomienia systemu",
      "  &Informacje o programie | Alt+I | ",
      "  -",
      "  &Weryfikacja struktury programu |  | Sprawdzenie wewnętrznej struktury przechowywanych informacji",
      "    &Pliki indeksowe | Alt+P | ",
      "    &Struktura baz danych |  | ",
      "    Porządkowanie &wewnętrzne |  | ",
      "    &Rozrywka |  | ",
      "      &Biorytmy | Alt+B | ",
      "      &Powinowactwa |  | ",
      "  -",
      "  &Kody dostępu |  | Wprowadzanie indywidualnych haseł dostępu do programu",
      "  &Ustaw drukarki | Alt+D | Określenie listy wykorzystywanych drukarek",
      "&Koniec | Koniec pracy - powrót do systemu operacyjnego",
      "  &Zakończenie pracy programu - dokładne |  | Wyjście z programu  Pelnor-ZORU v.1.44p - powrót do Windows z "
      "zapisaniem parametrów położenia okna ",
  };
  EXPECT_EQ(lines, expected);
}

TEST(SysMenu, EachShortcutReachesOneEntry) {
  app();
  Built b;
  std::map<std::string, std::string> reaches;  // key -> prompt
  auto claim = [&](const std::string& key, const std::string& who) {
    if (key.empty()) return;
    // emplace leaves an existing key untouched and returns false, so a duplicate fails here and
    // the message names both the first holder and the newcomer.
    EXPECT_TRUE(reaches.emplace(key, who).second) << key << " reaches " << reaches[key] << " and " << who;
  };
  for (QAction* pad : b.frame.menuBar()->actions()) {
    const QString t = pad->text();
    // A pad's key is the letter after its '&', so "&Koniec" claims Alt+K.
    claim("Alt+" + t.mid(t.indexOf('&') + 1, 1).toUpper().toStdString(), t.toStdString());
  }
  // findChildren searches recursively, so items in nested submenus such as &Biorytmy are found as
  // well.
  for (QAction* a : b.frame.menuBar()->findChildren<QAction*>())
    if (!a->shortcut().isEmpty()) claim(a->shortcut().toString().toStdString(), a->text().toStdString());
  // The tillOpens property is an index into menuTable(), and the prompt is taken from that row.
  // This is why the expected names of these two entries carry no '&'.
  for (QAction* a : b.frame.actions())  // the openers of the submenus
    claim(a->shortcut().toString().toStdString(),
          till::framework::menuTable()[static_cast<size_t>(a->property("tillOpens").toInt())].prompt);
  const std::map<std::string, std::string> expected = {
      {"Alt+S", "&System Pelnor-ZORU "},
      {"Alt+N", "&Narzędzia pomocnicze"},
      {"Alt+K", "&Koniec"},
      {"Alt+Z", "&Zakończenie pracy"},
      {"Alt+I", "&Informacje o programie"},
      {"Alt+W", "Weryfikacja struktury programu"},
      {"Alt+P", "&Pliki indeksowe"},
      {"Alt+R", "Rozrywka"},
      {"Alt+B", "&Biorytmy"},
      {"Alt+D", "&Ustaw drukarki"},
  };
  // Ten keys in all: three pads, five items and two submenu openers. Comparing the whole map also
  // catches a key that is missing or newly added.
  EXPECT_EQ(reaches, expected);
}

TEST(SysMenu, HighlightingAPadOrAnItemShowsItsMessageInTheStatusBar) {
  app();
  Built b;
  b.frame.show();
  QMenuBar* bar = b.frame.menuBar();
  const QList<QAction*> pads = bar->actions();
  till::Clock::set(*till::DateTime::parse("2023.03.14 10:00:00"));
  // A second frame is built after the clock is set, because b.frame was constructed under the
  // earlier time.
  FrameWindow clocked;
  EXPECT_EQ(clocked.clockText(), QStringLiteral("10:00:00"));  // the program's clock, 24-hour
  // There is no fixture here to restore the clock, so the test resets it itself.
  till::Clock::reset();
  bar->setActiveAction(pads[2]);
  EXPECT_EQ(b.frame.statusBar()->currentMessage(), QStringLiteral("Koniec pracy - powrót do systemu operacyjnego"));
  QAction* start = pads[0]->menu()->actions()[0];
  pads[0]->menu()->popup(QPoint(0, 0));
  // Making the item active replaces the message that the pad left in the status bar.
  pads[0]->menu()->setActiveAction(start);
  EXPECT_EQ(b.frame.statusBar()->currentMessage(),
            QStringLiteral("Uruchomienie programu Pelnor-ZORU v.1.44p (moduł ewidencji zapłat)"));
}

TEST(SysMenu, KeyKChoosesStartAlthoughItsPromptHasNoK) {
  app();
  Built b;
  QMenu* system = b.frame.menuBar()->actions()[0]->menu();
  QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
  // sendEvent delivers the key before it returns, so chosen can be checked on the next line.
  QApplication::sendEvent(system, &k);
  EXPECT_EQ(b.chosen, std::vector<MenuAction>{MenuAction::MainKasa});
  // The key works without being marked: the prompt must not gain an '&'.
  EXPECT_EQ(system->actions()[0]->text(), QStringLiteral("1 - START - ZORU"));

  // A marked key is Qt's own: Z in the same popup is "Zakończenie pracy".
  QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
  system->popup(QPoint(0, 0));
  QApplication::sendEvent(system, &z);
  // The list accumulates, so the earlier K choice is still in front. The extra parentheses keep
  // the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(b.chosen, (std::vector<MenuAction>{MenuAction::MainKasa, MenuAction::Quit}));
}


TEST(SysMenu, TheShortcutOfASubmenuOpensItThroughItsPopups) {
  app();
  Built b;
  b.frame.show();
  QAction* opener = nullptr;
  for (QAction* a : b.frame.actions())
    if (a->shortcut() == QKeySequence(QStringLiteral("Alt+R"))) opener = a;
  // Stops the test here if no action has Alt+R, since the pointer is used next.
  ASSERT_NE(opener, nullptr);
  // trigger() activates the action directly, so the test does not depend on the window having the
  // keyboard focus.
  opener->trigger();
  QMenu* tools = b.frame.menuBar()->actions()[1]->menu();
  // Separators count as actions: index 0 is &Informacje, 1 the separator and 2 &Weryfikacja. A new
  // entry above would shift these indexes.
  QMenu* structure = tools->actions()[2]->menu();
  QMenu* games = structure->actions()[3]->menu();
  EXPECT_TRUE(tools->isVisible());
  EXPECT_TRUE(structure->isVisible());
  EXPECT_TRUE(games->isVisible());
  EXPECT_EQ(games->actions()[0]->text(), QStringLiteral("&Biorytmy"));
  EXPECT_TRUE(b.chosen.empty());  // opening chooses nothing
}

}  // namespace
}  // namespace starttest
