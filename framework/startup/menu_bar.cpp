#include "framework/startup/menu_bar.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>

#include "framework/settings/common_init.h"
#include "framework/settings/globals.h"
#include "platform/tables/table.h"

namespace till::framework {

namespace {

using K = MenuEntry::Kind;
using A = MenuAction;

}  // namespace

const std::vector<MenuEntry>& menuTable() {
  static const std::vector<MenuEntry> table = {
      {0, K::Pad, "System Pelnor-ZORU ", 'S', "Alt+S", "Rozpoczęcie pracy z programem Pelnor-ZORU v.1.44p", A::None},
      {1, K::Item, "1 - START - ZORU", 'K', "Alt+K",
       "Uruchomienie programu Pelnor-ZORU v.1.44p (moduł ewidencji zapłat)", A::MainKasa},
      {1, K::Separator, "", 0, "", "", A::None},
      {1, K::Item, "Zakończenie pracy", 'Z', "Alt+Z",
       "Wyjście z programu  Pelnor-ZORU v.1.44p - powrót do Windows bez zapisywania parametrów położenia okna",
       A::Quit},
      {0, K::Pad, "Narzędzia pomocnicze", 'N', "Alt+N",
       "Opcje pomocnicze możliwe do wykonania bez uruchomienia systemu", A::None},
      {1, K::Item, "Informacje o programie", 'I', "Alt+I", "", A::SysInfo},
      {1, K::Separator, "", 0, "", "", A::None},
      {1, K::Popup, "Weryfikacja struktury programu", 'W', "Alt+W",
       "Sprawdzenie wewnętrznej struktury przechowywanych informacji", A::None},
      {2, K::Item, "Pliki indeksowe", 'P', "Alt+P", "", A::CheckSys1},
      {2, K::Item, "Struktura baz danych", 'S', "Alt+S", "", A::CheckSys2},
      {2, K::Item, "Porządkowanie wewnętrzne", 'w', "Alt+W", "", A::CheckSys3},
      {2, K::Popup, "Rozrywka", 'R', "Alt+R", "", A::None},
      {3, K::Item, "Biorytmy", 'B', "Alt+B", "", A::Game1},
      {3, K::Item, "Powinowactwa", 'P', "Alt+P", "", A::Game2},
      {1, K::Separator, "", 0, "", "", A::None},
      {1, K::Item, "Kody dostępu", 'K', "Alt+K", "Wprowadzanie indywidualnych haseł dostępu do programu", A::SysKody},
      {1, K::Item, "Ustaw drukarki", 'U', "Alt+D", "Określenie listy wykorzystywanych drukarek", A::UstawDruk},
      {0, K::Pad, "Koniec", 'K', "Alt+K", "Koniec pracy - powrót do systemu operacyjnego", A::None},
      {1, K::Item, "Zakończenie pracy programu - dokładne", 'Z', "Alt+Z",
       "Wyjście z programu  Pelnor-ZORU v.1.44p - powrót do Windows z zapisaniem parametrów położenia okna ",
       A::KoniecFull},
  };
  return table;
}

QString effectiveShortcut(size_t index) {
  const auto& t = menuTable();
  if (index >= t.size() || !*t[index].shortcut) return {};
  const QString key = QString::fromUtf8(t[index].shortcut);
  // Pads first: their Alt keys open them.
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].kind == K::Pad && QString::fromUtf8(t[i].shortcut) == key) return i == index ? key : QString();
  for (size_t i = 0; i < t.size(); ++i)
    if (QString::fromUtf8(t[i].shortcut) == key) return i == index ? key : QString();
  return {};
}

QString mnemonicPrompt(const MenuEntry& e) {
  QString p = QString::fromUtf8(e.prompt);
  p.replace(QLatin1Char('&'), QStringLiteral("&&"));
  if (!e.accessKey) return p;
  const QChar k = QLatin1Char(e.accessKey);
  // The letter that begins a word is the one meant ("w" of "wewnętrzne",
  // not the one inside "Porządkowanie"); then any of the same case; then any.
  qsizetype at = -1;
  for (qsizetype i = 0; i < p.size() && at < 0; ++i)
    if (p[i] == k && (i == 0 || p[i - 1] == QLatin1Char(' '))) at = i;
  if (at < 0) at = p.indexOf(k, 0, Qt::CaseSensitive);
  if (at < 0) at = p.indexOf(k, 0, Qt::CaseInsensitive);
  if (at >= 0) p.insert(at, QLatin1Char('&'));
  return p;
}

void SysPopup::keyPressEvent(QKeyEvent* e) {
  const QString typed = e->text();
  if (typed.size() == 1 && typed[0].isLetterOrNumber() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    for (QAction* a : actions()) {
      const QVariant key = a->property("tillAccessKey");
      // Only keys the prompt cannot mark; the marked ones Qt handles.
      if (!key.isValid() || !a->property("tillUnmarked").toBool()) continue;
      if (key.toString().compare(typed, Qt::CaseInsensitive) == 0) {
        e->accept();
        setActiveAction(a);
        a->trigger();
        close();
        // Close the whole chain of popups up to the bar, as a chosen item does.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
          if (auto* m = qobject_cast<QMenu*>(w)) m->close();
        return;
      }
    }
  }
  QMenu::keyPressEvent(e);
}

void declareMenuGlobals() {
  globals::setText("ap_name", commini::kApName);
  globals::setText("ap_ver", commini::kApVer);
  globals::setText("ap_ver_data", commini::kApVerData);
}

void sys_menu(QMenuBar* bar, QWidget* shortcutHost, std::function<void(MenuAction)> act) {
  declareMenuGlobals();
  // The menu's own share of the environment settings: the status bar of
  // its window shown (the frame puts its 24-hour clock there) and deleted
  // rows hidden. Its dates, overwriting, shared opening and field leaving
  // are fixed for the whole run (see all_sets).
  if (auto* window = qobject_cast<QMainWindow*>(bar->window())) window->statusBar()->show();
  tables::setDeletedHidden(true);
  QObject::connect(bar, &QMenuBar::hovered, bar, [bar](QAction* h) { h->showStatusText(bar); });
  const auto& t = menuTable();
  std::vector<QMenu*> open;  // open[d]: the popup that entries of depth d+1 go into
  for (size_t i = 0; i < t.size(); ++i) {
    const MenuEntry& e = t[i];
    open.resize(static_cast<size_t>(e.depth));
    QMenu* into = e.depth == 0 ? nullptr : open[static_cast<size_t>(e.depth) - 1];
    QAction* a = nullptr;
    if (e.kind == K::Separator) {
      if (into) a = into->addSeparator();
      if (a) a->setProperty("tillEntry", static_cast<int>(i));
      continue;
    }
    if (e.kind == K::Pad || e.kind == K::Popup) {
      auto* menu = new SysPopup(mnemonicPrompt(e), into ? static_cast<QWidget*>(into) : bar);
      // A popup is a window of its own: its items' messages go to the bar,
      // whose window shows them in the status bar.
      QObject::connect(menu, &QMenu::hovered, bar, [bar](QAction* h) { h->showStatusText(bar); });
      a = e.kind == K::Pad ? bar->addMenu(menu) : into->addMenu(menu);
      open.push_back(menu);
      const QString key = effectiveShortcut(i);
      // A pad's key comes from its mark in the bar; a popup's is opened here.
      if (e.kind == K::Popup && !key.isEmpty() && shortcutHost) {
        auto* opener = new QAction(shortcutHost);
        opener->setShortcut(QKeySequence(key));
        opener->setProperty("tillOpens", static_cast<int>(i));
        shortcutHost->addAction(opener);
        QObject::connect(opener, &QAction::triggered, bar, [bar, a, menu]() {
          // Open each popup of the chain from the bar down.
          std::vector<QAction*> chain{a};
          for (QWidget* w = menu->parentWidget(); auto* m = qobject_cast<QMenu*>(w); w = m->parentWidget())
            chain.insert(chain.begin(), m->menuAction());
          bar->setActiveAction(chain.front());
          for (size_t c = 1; c < chain.size(); ++c)
            if (QMenu* holder = chain[c - 1]->menu()) holder->setActiveAction(chain[c]);
        });
      }
    } else {
      a = into->addAction(mnemonicPrompt(e));
      const QString key = effectiveShortcut(i);
      if (!key.isEmpty()) a->setShortcut(QKeySequence(key));
      const MenuAction what = e.action;
      QObject::connect(a, &QAction::triggered, bar, [act, what]() {
        if (act) act(what);
      });
    }
    a->setProperty("tillEntry", static_cast<int>(i));
    a->setStatusTip(QString::fromUtf8(e.message));
    if (e.accessKey) {
      a->setProperty("tillAccessKey", QString(QLatin1Char(e.accessKey)));
      a->setProperty("tillUnmarked", !mnemonicPrompt(e).contains(QLatin1Char('&')));
    }
  }
}

}  // namespace till::framework
