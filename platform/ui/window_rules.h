#pragma once
// The program's conventions for its windows, shared by all of them.
//
// installWindowRules (the QtUi does it at start; tests of windows call it)
// applies to every window of the program from then on:
// - Enter presses only the button a window made its default one before it
//   was shown, from anywhere in the window; every other button loses the
//   default role that Qt would give the first one. Enter on a focused
//   button presses that button.
// - Enter in a one-line field confirms the field: its own handlers run,
//   then the focus moves on as with Tab. Enter in a grid or a list does
//   nothing beyond what the grid itself does with it.
// It also loads Qt's Polish texts (qtbase_pl), so that Qt's own dialogs
// speak Polish; without the translation files they stay as they are.
//
// Needs a QApplication; GUI thread only. Installing twice has no further
// effect. Nothing throws.

#include <QString>

class QLineEdit;
class QTableView;
class QWidget;

namespace till::ui {

void installWindowRules();

// True once Qt's Polish texts are loaded.
bool polishQtTexts();

// The room a title needs in a window's title bar: its text in the bold
// title font plus the bar's icon and buttons, at most the width of the
// screen `near` lies on (the primary screen when null).
int titleRoom(const QString& title, const QWidget* near = nullptr);

// Moves a window whose frame leaves its screen (it grew, or was placed so)
// back onto it, centred on the screen. A window that fits stays where it is.
void keepOnScreen(QWidget* window);

// Centres a window (its frame) on its screen, wholly on it where it fits.
void centreOnScreen(QWidget* window);

// The widest text of `chars` characters a field can hold in any font: that
// many capital W's.
QString widestText(int chars);

// Makes a one-line field at least as wide as it needs to show `longest`
// whole in its own font.
void fitField(QLineEdit* field, const QString& longest);

// Makes column `column` of `view` at least as wide as its header and
// `longest` need to show whole in the view's font.
void fitColumn(QTableView* view, int column, const QString& longest);

// The width a cell of `view` leaves for its text (the column's width less
// the item's margins); a text wider than this is cut with "...".
int cellTextRoom(const QTableView* view, int column);

}  // namespace till::ui
