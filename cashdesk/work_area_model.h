#pragma once
// The windows' grid model: a Qt table model over the rows of an open table
// or cursor of a work area, shown through columns and a row-colour rule
// given by the window. It reads rows through a position of its own (the
// record numbers it listed), so painting never moves the table; the
// table's current row moves only when the window asks for it on a click.
// Every text taken from a table is shown as plain text.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <functional>
#include <vector>

#include "platform/tables/table.h"

namespace till::cashdesk {

struct GridColumn {
  QString header;
  std::function<QString(const tables::RowView& row)> text;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

// What a grid of `columns` shows of `row` in `column` for `role` (the
// text, the alignment, the colour rule's background), and its header
// captions; the models below answer through these.
QVariant gridCell(const std::vector<GridColumn>& columns,
                  const std::function<QColor(const tables::RowView&)>& background, const tables::RowView& row,
                  int column, int role);
QVariant gridHeader(const std::vector<GridColumn>& columns, int section, Qt::Orientation orientation, int role);
// The roles gridCell answers.
bool isGridRole(int role);

class WorkAreaModel : public QAbstractTableModel {
 public:
  explicit WorkAreaModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Binds the model to `table` (null: no rows and no columns) and lists
  // its visible rows in physical order (deleted rows left out while they
  // are hidden). The table must outlive the binding.
  void bind(tables::Table* table, std::vector<GridColumn> columns,
            std::function<QColor(const tables::RowView& row)> background = {});
  tables::Table* table() const { return table_; }

  // Puts the table on the row shown at `row`; false for no such row.
  bool moveTo(int row);
  // The record number shown at `row`, 0 for none.
  uint32_t recnoAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool read(int row, std::vector<uint8_t>* bytes) const;
  tables::Table* table_ = nullptr;
  std::vector<GridColumn> columns_;
  std::function<QColor(const tables::RowView&)> background_;
  std::vector<uint32_t> recnos_;
};

}  // namespace till::cashdesk
