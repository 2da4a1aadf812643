#pragma once
// What the pickers share: their window form, their lists and the reading of
// a sibling table's rows for a list.
//
// A picker's list is a read-only grid of whole rows, one selected at a time,
// with no row marks and a vertical scroll bar only; its cells show their
// texts as plain text, whatever characters the tables hold. Texts are
// Windows-1250 bytes. GUI thread only; nothing throws.

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QTableWidget;

namespace till::tables {
class Table;
struct FieldSpec;
}

namespace till::siblings {

// A modal dialog with a title bar and no close box; `onTop` keeps it above
// the program's other windows.
void formPicker(QDialog* dialog, bool onTop);

// A picker's list with these column captions (UTF-8), in `parent`.
QTableWidget* makePickerList(QWidget* parent, const QStringList& captions);

// Replaces the list's rows with `rows` (one text a column), widens every
// column to its caption and its longest text, and makes row `current`
// current (none when it is outside the rows). Emits no row-change signal.
void fillPickerList(QTableWidget* list, const std::vector<std::vector<std::string>>& rows, int current);

// The list's current row, -1 when it has none.
int currentRow(const QTableWidget* list);

// Enter (or the keypad's Enter) in the list calls `choose` and goes no
// further, so that no button of the window takes it as well.
void chooseOnEnter(QTableWidget* list, std::function<void()> choose);

// The record numbers of the rows `table` shows, from its top in its present
// order (its filter and the deleted switch applied). The pointer is left at
// the end of the file; a failed step ends the walk with the rows read.
std::vector<uint32_t> visibleRows(tables::Table& table);

// Puts `table` on the record listed at `row` of `rows`, or past its last
// row (no current row) when `row` is not one of them.
void standOn(tables::Table& table, const std::vector<uint32_t>& rows, int row);

// A new empty cursor of `fields` under `alias` in the lowest free work
// area (a table open under that alias before is closed first); its area,
// 0 when none is free or the cursor could not be made (the handler saw
// why). The selected work area is left as found.
int openCursor(std::string_view alias, const std::vector<tables::FieldSpec>& fields);

// Closes `area` when it still holds `alias`.
void closeCursor(int area, std::string_view alias);

}  // namespace till::siblings
