#pragma once
// BaseListCtrl: the program's report-style list. It shows the rows of its ListTableModel one row
// per line, sorts by the column whose heading is clicked (every click flips the direction, also
// one on another column), keeps the selected position across a re-sort or a reload, and keeps per
// list, in the settings, the order and widths of its columns and the sort column and direction
// (see column_layout.h). Columns can be dragged into another order.
//
// An owner names the list (SetListName), inserts its columns (InsertColumns, which also applies
// the stored layout), and changes rows between RememberSelection and Refresh:
//
//     list.RememberSelection(); list.Rows().ClearRows(); ... AddRow ...; list.Refresh();
//
// The layout is saved when the list is destroyed.

#include <QTableView>

#include <string>
#include <vector>

#include "browser/column_layout.h"
#include "browser/list_model.h"

class BaseListCtrl : public QTableView {
    Q_OBJECT

public:
    explicit BaseListCtrl(bool sortingOff, QWidget* parent = nullptr);
    ~BaseListCtrl() override;

    void SetListName(const std::wstring& name) { listName_ = name; }
    const std::wstring& GetListName() const { return listName_; }

    // Inserts the columns with their headings, alignments and widths, then applies the stored layout.
    void InsertColumns(std::vector<ListColumn> columns);

    ListTableModel& Model() { return *model_; }
    BaseListRows& Rows() { return model_->Rows(); }

    // Before the rows change: remembers the position of the single selected row and shows no rows.
    void RememberSelection();
    // After the rows changed: sorts them (unless sorting is off), shows them, and selects and
    // scrolls into view the row at the remembered position, when there is one.
    void Refresh();

    // Applies the stored order, widths and sort state, each only where it is stored and fits.
    void LoadColumnState();
    void SaveColumnState() const;

    // Column indexes in display order, and widths by column index.
    std::vector<int> ColumnOrder() const;
    std::vector<int> ColumnWidths() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void OnColumnClick(int column);
    void UpdateRowHeight();
    void ShowSortIndicator();

    ListTableModel* model_;
    std::wstring listName_;
    bool sortingOff_;
};
