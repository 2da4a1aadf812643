#include "cashdesk/work_area_model.h"

namespace till::cashdesk {

using namespace till::tables;

void WorkAreaModel::bind(Table* table, std::vector<GridColumn> columns,
                         std::function<QColor(const RowView&)> background) {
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

QVariant WorkAreaModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::TextAlignmentRole) return {};
  const GridColumn& c = columns_[static_cast<size_t>(index.column())];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.align);
  std::vector<uint8_t> bytes;
  if (!read(index.row(), &bytes)) return {};
  const RowView row(table_, bytes, recnoAt(index.row()));
  if (role == Qt::BackgroundRole) return background_ ? QVariant(background_(row)) : QVariant();
  return c.text ? c.text(row) : QString();
}

QVariant WorkAreaModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  return columns_[static_cast<size_t>(section)].header;
}

}  // namespace till::cashdesk
