/*
 * Lists the record numbers of a table's visible rows once, at bind, and answers the grid from that
 * list. A grid row becomes a record number through recnoAt; data peeks that record's bytes and
 * passes them to gridCell, while headerData goes through gridHeader. Only moveTo shifts the
 * table's own position. Rows added to the table after a bind appear only after the next one.
 */
#include "cashdesk/work_area_model.h"

namespace till::cashdesk {

using namespace till::tables;

void WorkAreaModel::bind(Table* table, std::vector<GridColumn> columns,
                         std::function<QColor(const RowView&)> background) {
  // The reset encloses the whole swap of table, columns and record numbers, so that a view drops
  // its indexes into the old list before it reads the new one.
  beginResetModel();
  table_ = table;
  columns_ = table ? std::move(columns) : std::vector<GridColumn>();
  background_ = std::move(background);
  recnos_.clear();
  if (table_) {
    const bool hidden = deletedHidden();
    static_cast<void>(table_->scanRaw([&](const RowView& r) {
      if (!(hidden && r.deleted())) recnos_.push_back(static_cast<uint32_t>(r.recno()));
      return true;
    }));
  }
  endResetModel();
}

// Record number 0 stands for no row, so goTo is called only for a listed row; its failure also
// gives false.
bool WorkAreaModel::moveTo(int row) {
  const uint32_t recno = recnoAt(row);
  return recno != 0 && table_->goTo(recno).isOk();
}

uint32_t WorkAreaModel::recnoAt(int row) const {
  return row >= 0 && row < static_cast<int>(recnos_.size()) ? recnos_[static_cast<size_t>(row)] : 0;
}

bool WorkAreaModel::read(int row, std::vector<uint8_t>* bytes) const {
  const uint32_t recno = recnoAt(row);
  return recno != 0 && table_->peekRow(recno, bytes) == Table::Peek::Ok;
}

int WorkAreaModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(recnos_.size());
}

int WorkAreaModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant gridCell(const std::vector<GridColumn>& columns, const std::function<QColor(const RowView&)>& background,
                  const RowView& row, int column, int role) {
  if (column < 0 || column >= static_cast<int>(columns.size())) return {};
  const GridColumn& c = columns[static_cast<size_t>(column)];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.align);
  if (role == Qt::BackgroundRole) return background ? QVariant(background(row)) : QVariant();
  if (role == Qt::DisplayRole) return c.text ? c.text(row) : QString();
  return {};
}

QVariant gridHeader(const std::vector<GridColumn>& columns, int section, Qt::Orientation orientation, int role) {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(columns.size()))
    return {};
  return columns[static_cast<size_t>(section)].header;
}

bool isGridRole(int role) {
  return role == Qt::DisplayRole || role == Qt::BackgroundRole || role == Qt::TextAlignmentRole;
}

QVariant WorkAreaModel::data(const QModelIndex& index, int role) const {
  // The role is tested before the row is read, so that the other roles Qt asks for with each cell
  // cost no table access.
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()) || !isGridRole(role)) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].align);
  std::vector<uint8_t> bytes;
  if (!read(index.row(), &bytes)) return {};
  return gridCell(columns_, background_, RowView(table_, bytes, recnoAt(index.row())), index.column(), role);
}

QVariant WorkAreaModel::headerData(int section, Qt::Orientation orientation, int role) const {
  QVariant h = gridHeader(columns_, section, orientation, role);
  // Whatever gridHeader leaves unanswered, such as the vertical captions, gets Qt's default.
  return h.isValid() ? h : QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace till::cashdesk
