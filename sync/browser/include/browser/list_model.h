#pragma once
// The table model of a BaseListCtrl: its columns (heading, alignment, first width) and its rows,
// shown by display position. Every cell shows its CellValue::ToString.
//
// Owners change the rows between BeginRowChange and EndRowChange; in between the model has no
// rows for its views, so no view asks for one while they change (also when a message box shows
// meanwhile and the views paint).

#include <QAbstractTableModel>
#include <QString>

#include <vector>

#include "browser/list_rows.h"

struct ListColumn {
    QString heading;
    Qt::Alignment alignment = Qt::AlignLeft;
    int width = 100;
};

class ListTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ListTableModel(QObject* parent = nullptr);

    void SetColumns(std::vector<ListColumn> columns);
    const std::vector<ListColumn>& Columns() const { return columns_; }

    BaseListRows& Rows() { return rows_; }
    const BaseListRows& Rows() const { return rows_; }

    void BeginRowChange();
    void EndRowChange();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ListColumn> columns_;
    BaseListRows rows_;
    bool changing_ = false;
};
