#pragma once
// The menu bar of the application frame: the pads "System Pelnor-ZORU ",
// "Narzędzia pomocnicze" and "Koniec" with their popups, declared once as a
// table (menuTable) and built from it into a QMenuBar (sys_menu). The bar is
// built once and never changed; no item is disabled or hidden.
//
// Each entry keeps its prompt exactly, its access key (the underlined letter;
// a key that the prompt does not hold, as K of "1 - START - ZORU", still
// chooses the item inside its popup), its declared shortcut and its
// status-bar message. Some shortcuts are declared more than once; each key
// reaches one entry (effectiveShortcut): a pad's Alt key opens its pad, and
// among the items the first one declaring a key in menu order takes it.
// The others keep their access keys. Texts here are UTF-8.

#include <QMenu>
#include <QString>
#include <functional>
#include <vector>

class QMenuBar;
class QAction;

namespace till::framework {

enum class MenuAction {
  None,        // opens a popup
  MainKasa,    // the cash module
  SysInfo,     // the about window
  CheckSys1,   // rebuild the index tags
  CheckSys2,   // verify and upgrade the structure
  CheckSys3,   // pack, then verify twice
  Game1,       // biorhythm chart
  Game2,       // biorhythm compatibility
  SysKody,     // user administration
  UstawDruk,   // the workstation's printer list
  Quit,        // quits at once, nothing saved
  KoniecFull,  // ends the event loop; the geometry is saved
};

struct MenuEntry {
  enum class Kind { Pad, Popup, Item, Separator };
  int depth = 0;  // 0 for a pad, 1 for an entry of a pad's popup, ...
  Kind kind = Kind::Item;
  const char* prompt = "";
  char accessKey = 0;            // as declared; 0 for none
  const char* shortcut = "";     // as declared ("Alt+K"); "" for none
  const char* message = "";      // status-bar message; "" for none
  MenuAction action = MenuAction::None;
};

// The whole bar in order. Never changes.
const std::vector<MenuEntry>& menuTable();

// The shortcut the entry at `index` of menuTable() really gets: its declared
// one when that key reaches it, else "" (the key reaches another entry).
QString effectiveShortcut(size_t index);

// The prompt as Qt shows it: '&' before the access key where it begins a
// word, else before its first occurrence (the same letter case preferred);
// no mark when the prompt lacks the letter.
QString mnemonicPrompt(const MenuEntry& e);

// A popup that also honours access keys its prompts do not hold.
class SysPopup : public QMenu {
  Q_OBJECT
 public:
  using QMenu::QMenu;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// Builds the bar into `bar` (replacing nothing: it expects an empty bar),
// after showing the status bar of the bar's main window (when it is one)
// and hiding deleted rows, its part of the environment settings.
// `act` is called with an item's action when it is chosen. The actions of
// the entries carry the property "tillEntry" (their index in menuTable()).
// Entries with a shortcut that opens a popup get it on `shortcutHost`.
void sys_menu(QMenuBar* bar, QWidget* shortcutHost, std::function<void(MenuAction)> act);

// The version texts that the menu's texts carry, into the globals:
// `ap_name`, `ap_ver`, `ap_ver_data`.
void declareMenuGlobals();

}  // namespace till::framework
