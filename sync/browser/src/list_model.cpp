/*
 * Serves the rows of a BaseListRows and the column descriptions to Qt views as a flat table.
 * BeginRowChange and EndRowChange each reset the model around a flag; while it is set rowCount is
 * 0, so no view calls data for a row that may be removed meanwhile.
 */
#include "browser/list_model.h"

ListTableModel::ListTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ListTableModel::SetColumns(std::vector<ListColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// The reset also makes the views drop their selection and current index.
void ListTableModel::BeginRowChange() {
    beginResetModel();
    changing_ = true;
    endResetModel();
}

void ListTableModel::EndRowChange() {
    beginResetModel();
    changing_ = false;
    endResetModel();
}

int ListTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || changing_ ? 0 : rows_.GetRowCount();
}

int ListTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// A row shorter than the columns shows empty text in the missing cells; the alignment adds
// vertical centring to the column's own.
QVariant ListTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const ListRow& row = rows_.GetRow(index.row());
        return column < row.size() ? QString::fromStdWString(row[column].ToString()) : QString();
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(columns_[column].alignment | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    const ListColumn& column = columns_[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole: return column.heading;
    case Qt::TextAlignmentRole: return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    default: return {};
    }
}
