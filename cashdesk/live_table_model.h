#pragma once
// A grid model that shows an open table of a work area live: the rows are
// read from the table itself, in its present order and under its present
// filter, starting around the area's current row and fetched page by page
// as the view scrolls down or up. Nothing is counted, copied or scanned, so
// opening a list costs the rows it shows however long the table is.
//
// The model keeps only the record numbers of the rows it has fetched; the
// texts and the colour of a row are computed from the row as the file
// holds it each time it is drawn. Walking moves the table's pointer for
// the length of the walk and puts it back on the row (or past the end)
// where it stood, so no other reader notices. Only moveTo() moves the
// area's current row for good. A table that closes or is replaced shows no
// rows. Every text is shown as plain text. Nothing throws.

#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cashdesk/work_area_model.h"
#include "platform/tables/table.h"

namespace till::cashdesk {

class LiveTableModel : public QAbstractTableModel {
 public:
  // Rows read at a time as the view scrolls, and before the anchor.
  static constexpr int kPage = 40;
  static constexpr int kBefore = 8;

  explicit LiveTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Binds the model to the table of `alias` ("" or an alias not open: no
  // rows and no columns) and anchors it on the table's current row.
  void bind(const std::string& alias, std::vector<GridColumn> columns,
            std::function<QColor(const tables::RowView& row)> background = {});
  void unbind() { bind({}, {}); }
  const std::string& alias() const { return alias_; }
  tables::Table* table() const;

  // Reads the rows again around the table's current row (searches, filters
  // and other windows move it). At the end of the table: its last rows.
  void reanchor();
  // The shown row of the area's current row, -1 when it stands past the
  // end or is not among the fetched rows.
  int anchorRow() const { return anchorRow_; }

  // Puts the table on the row shown at `row`; false for no such row.
  bool moveTo(int row);
  uint32_t recnoAt(int row) const;

  // True when row `recno` of `t` is one its present filter and the
  // deleted-rows switch let through (the pointer is put back).
  static bool visible(tables::Table& t, uint32_t recno);

  // Rows before the first fetched one, when the view reaches the top;
  // false when there are none.
  bool fetchBefore();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  // Up to n record numbers after (n > 0) or before (n < 0) `from`, in walk
  // order, nearest first; *ended when the walk ran out of rows.
  std::vector<uint32_t> walk(uint32_t from, int n, bool* ended) const;

  std::string alias_;
  std::vector<GridColumn> columns_;
  std::function<QColor(const tables::RowView&)> background_;
  std::deque<uint32_t> recnos_;
  int anchorRow_ = -1;
  bool atStart_ = true, atEnd_ = true;
};

}  // namespace till::cashdesk
