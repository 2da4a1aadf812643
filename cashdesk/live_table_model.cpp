/*
 * Keeps a list of record numbers and turns it into grid rows. Binding or reanchoring rebuilds the
 * list around the table's current row; scrolling lengthens it at either end through short walks
 * that start from its outermost record number. Drawing a cell looks up the number for its row and
 * reads that record afresh. The end flags tell the fetching methods when a side has run out, and
 * the anchor index has to shift whenever rows are put in front of it.
 */
#include "cashdesk/live_table_model.h"

#include "platform/tables/workareas.h"

namespace till::cashdesk {

using namespace till::tables;

namespace {

// The table's pointer as it stood, put back when the walk is over.
class KeepPosition {
 public:
  explicit KeepPosition(Table& t) : t_(t), recno_(t.recno()), eof_(t.eof()) {}
  ~KeepPosition() {
    // Past the end is no row to go back to by number, so it is reached again by stepping one
    // beyond the last row.
    if (eof_) {
      if (t_.goBottom().isOk() && !t_.eof()) static_cast<void>(t_.skip(1));
    } else if (t_.recno() != recno_ || t_.eof()) {
      static_cast<void>(t_.goTo(recno_));
    }
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  Table& t_;
  uint32_t recno_;
  bool eof_;
};

}  // namespace

// Looked up by alias on each call, so a table closed in the meantime gives null here rather than a
// stale pointer.
Table* LiveTableModel::table() const { return alias_.empty() ? nullptr : workAreas().byAlias(alias_); }

void LiveTableModel::bind(const std::string& alias, std::vector<GridColumn> columns,
                          std::function<QColor(const RowView&)> background) {
  beginResetModel();
  // An alias that is not open is stored as empty, so opening it later shows nothing until bind()
  // is called again.
  alias_ = workAreas().byAlias(alias) ? alias : std::string();
  columns_ = alias_.empty() ? std::vector<GridColumn>() : std::move(columns);
  background_ = std::move(background);
  recnos_.clear();
  anchorRow_ = -1;
  atStart_ = atEnd_ = true;
  endResetModel();
  reanchor();
}

std::vector<uint32_t> LiveTableModel::walk(uint32_t from, int n, bool* ended) const {
  // The flag starts true so that each early return reports the end; only a walk that made all its
  // steps clears it. With exactly 40 rows left, a walk of 40 reports false and the next one
  // returns nothing and true.
  std::vector<uint32_t> out;
  *ended = true;
  Table* t = table();
  if (!t || n == 0) return out;
  KeepPosition keep(*t);
  if (!t->goTo(from).isOk()) return out;
  const int step = n > 0 ? 1 : -1;
  for (int i = 0; i < std::abs(n); ++i) {
    if (!t->skip(step).isOk() || t->eof() || (step < 0 && t->bof())) return out;
    out.push_back(t->recno());
  }
  *ended = false;
  return out;
}

// goTo() reaches a record directly, while skip() passes over hidden ones, so a step back and a
// step forward returns only to a row that is let through. With 5 and 7 shown and 6 hidden, 6 goes
// to 5 and then 7, which is not 6: false.
bool LiveTableModel::visible(Table& t, uint32_t recno) {
  KeepPosition keep(t);
  if (!t.goTo(recno).isOk() || !t.skip(-1).isOk()) return false;
  if (t.bof()) {
    if (!t.goTop().isOk()) return false;
  } else if (!t.skip(1).isOk()) {
    return false;
  }
  return !t.eof() && t.recno() == recno;
}

void LiveTableModel::reanchor() {
  Table* t = table();
  if (!t) {
    if (!recnos_.empty()) {
      beginResetModel();
      recnos_.clear();
      endResetModel();
    }
    anchorRow_ = -1;
    atStart_ = atEnd_ = true;
    return;
  }
  std::deque<uint32_t> rows;
  bool startEnded = true, endEnded = true;
  int anchor = -1;
  if (!t->eof()) {
    // A current row the filter hides is not shown; the rows around it are.
    const uint32_t at = t->recno();
    const bool shown = visible(*t, at);
    std::vector<uint32_t> before = walk(at, -kBefore, &startEnded);
    std::vector<uint32_t> after = walk(at, kPage, &endEnded);
    // The walk gives the nearest row first, so pushing 9, 8, 7 to the front leaves 7, 8, 9. The
    // anchor is then the number of rows before it, at most 8.
    for (uint32_t r : before) rows.push_front(r);
    if (shown) {
      anchor = static_cast<int>(rows.size());
      rows.push_back(at);
    }
    rows.insert(rows.end(), after.begin(), after.end());
  } else {
    // Past the end: the last rows, none of them current.
    uint32_t last = 0;
    {
      KeepPosition keep(*t);
      if (t->goBottom().isOk() && !t->eof()) last = t->recno();
    }
    if (last != 0) {
      // 39 rows before the last one, plus that one, make a page of 40. The end flag stays true, as
      // nothing follows.
      std::vector<uint32_t> before = walk(last, -(kPage - 1), &startEnded);
      for (uint32_t r : before) rows.push_front(r);
      rows.push_back(last);
    }
  }
  beginResetModel();
  recnos_ = std::move(rows);
  anchorRow_ = anchor;
  atStart_ = startEnded;
  atEnd_ = endEnded;
  endResetModel();
}

bool LiveTableModel::moveTo(int row) {
  Table* t = table();
  const uint32_t recno = recnoAt(row);
  if (!t || recno == 0 || !t->goTo(recno).isOk()) return false;
  anchorRow_ = row;
  return true;
}

// 0 stands for no such row, and callers test for it before they touch the table.
uint32_t LiveTableModel::recnoAt(int row) const {
  return row >= 0 && row < static_cast<int>(recnos_.size()) ? recnos_[static_cast<size_t>(row)] : 0;
}

bool LiveTableModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_ && !recnos_.empty() && table();
}

void LiveTableModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  bool ended = true;
  std::vector<uint32_t> more = walk(recnos_.back(), kPage, &ended);
  // Stored before the empty check, so that a walk finding nothing also stops the view from asking
  // again.
  atEnd_ = ended;
  if (more.empty()) return;
  const int first = static_cast<int>(recnos_.size());
  beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
  recnos_.insert(recnos_.end(), more.begin(), more.end());
  endInsertRows();
}

bool LiveTableModel::fetchBefore() {
  if (atStart_ || recnos_.empty() || !table()) return false;
  bool ended = true;
  std::vector<uint32_t> more = walk(recnos_.front(), -kPage, &ended);
  atStart_ = ended;
  if (more.empty()) return false;
  beginInsertRows({}, 0, static_cast<int>(more.size()) - 1);
  for (uint32_t r : more) recnos_.push_front(r);
  // The current row keeps its record but moves down: anchor 8 with 40 rows put in front becomes
  // 48. An anchor of -1 stays as it is.
  if (anchorRow_ >= 0) anchorRow_ += static_cast<int>(more.size());
  endInsertRows();
  return true;
}

int LiveTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(recnos_.size());
}

int LiveTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant LiveTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()) || !isGridRole(role)) return {};
  // Alignment depends on the column alone, so it is answered without reading the row.
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].align);
  Table* t = table();
  const uint32_t recno = recnoAt(index.row());
  std::vector<uint8_t> bytes;
  if (!t || recno == 0 || t->peekRow(recno, &bytes) != Table::Peek::Ok) return {};
  return gridCell(columns_, background_, RowView(t, bytes, recno), index.column(), role);
}

QVariant LiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  QVariant h = gridHeader(columns_, section, orientation, role);
  return h.isValid() ? h : QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace till::cashdesk
