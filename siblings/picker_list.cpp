/*
 * Builds the pickers' read-only lists, fills them with table texts and turns a chosen list row
 * back into a table record. visibleRows collects record numbers in the order the table shows them;
 * when the list is filled in that same order, the index from currentRow is the one standOn needs.
 * openCursor and closeCursor bracket a temporary table, which the second finds by area number and
 * alias together.
 */
#include "siblings/picker_list.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <algorithm>

#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/row_fields.h"
#include "platform/ui/window_rules.h"

namespace till::siblings {

namespace {

// Takes Enter from a list before the window sees it.
class EnterWatcher final : public QObject {
 public:
  EnterWatcher(QObject* parent, std::function<void()> choose) : QObject(parent), choose_(std::move(choose)) {}

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Enter with Ctrl, Shift
    // or Alt is left to the list.
    if (k->modifiers() & ~Qt::KeypadModifier) return false;
    choose_();
    return true;
  }

 private:
  std::function<void()> choose_;
};

}  // namespace

void formPicker(QDialog* dialog, bool onTop) {
  Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (onTop) f |= Qt::WindowStaysOnTopHint;
  dialog->setWindowFlags(f);
  dialog->setModal(true);
}

QTableWidget* makePickerList(QWidget* parent, const QStringList& captions) {
  auto* list = new QTableWidget(0, static_cast<int>(captions.size()), parent);
  list->setHorizontalHeaderLabels(captions);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setTabKeyNavigation(false);
  list->setWordWrap(false);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(true);
  return list;
}

void fillPickerList(QTableWidget* list, const std::vector<std::vector<std::string>>& rows, int current) {
  // Without the blocker, slots on the list's selection signals would run while the rows are only
  // partly filled.
  const QSignalBlocker quiet(list);
  list->clearContents();
  list->setRowCount(static_cast<int>(rows.size()));
  const int columns = list->columnCount();
  std::vector<QString> longest(columns);
  std::vector<int> widest(columns, 0);
  const QFontMetrics fm(list->font());
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < columns && c < static_cast<int>(rows[r].size()); ++c) {
      const QString text = cp1250::toQString(fields::trimRight(rows[r][c]));
      auto* item = new QTableWidgetItem(text);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      list->setItem(r, c, item);
      const int w = fm.horizontalAdvance(text);
      // Only a strictly wider text replaces the noted one, so a column of blank cells keeps the
      // empty text.
      if (w > widest[c]) {
        widest[c] = w;
        longest[c] = text;
      }
    }
  }
  for (int c = 0; c < columns; ++c) ui::fitColumn(list, c, longest[c]);
  if (current >= 0 && current < list->rowCount()) {
    list->setCurrentCell(current, 0);
    list->selectRow(current);
  } else {
    list->setCurrentCell(-1, -1);
    list->clearSelection();
  }
}

int currentRow(const QTableWidget* list) {
  const int r = list->currentRow();
  return r >= 0 && r < list->rowCount() ? r : -1;
}

void chooseOnEnter(QTableWidget* list, std::function<void()> choose) {
  // The list is the watcher's QObject parent and deletes it; a second call adds a watcher that
  // runs before the earlier one and keeps Enter from it.
  list->installEventFilter(new EnterWatcher(list, std::move(choose)));
}

std::vector<uint32_t> visibleRows(tables::Table& table) {
  std::vector<uint32_t> out;
  if (!table.goTop().isOk()) return out;
  while (!table.eof()) {
    out.push_back(table.recno());
    // Leaving on a failed step also keeps the loop from running forever on a pointer that does not
    // move.
    if (!table.skip(1).isOk()) break;
  }
  return out;
}

void standOn(tables::Table& table, const std::vector<uint32_t>& rows, int row) {
  if (row >= 0 && row < static_cast<int>(rows.size())) {
    (void)table.goTo(rows[row]);
    return;
  }
  (void)table.goBottom();
  // The extra step is made only from a real last row; a table already at its end has no current
  // row to leave.
  if (!table.eof()) (void)table.skip(1);
}

int openCursor(std::string_view alias, const std::vector<tables::FieldSpec>& fields) {
  KeepSelectedArea keep;
  tables::WorkAreas& areas = tables::workAreas();
  // Closing the old table first frees its alias, and its area too, before lowestFree looks.
  if (int was = areas.areaOf(alias)) areas.closeArea(was);
  const int area = areas.lowestFree();
  if (!area || !areas.select(area) || !areas.createCursor(alias, fields).isOk()) return 0;
  return area;
}

void closeCursor(int area, std::string_view alias) {
  tables::WorkAreas& areas = tables::workAreas();
  // The area may hold another table by now, so its alias must match the default form of the given
  // one.
  if (area && areas.table(area) && tables::WorkAreas::defaultAlias(alias) == areas.alias(area)) areas.closeArea(area);
}

}  // namespace till::siblings
