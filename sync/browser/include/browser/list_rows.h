#pragma once
// The rows of a report-style list: rows of text cells in display order, the column they are
// sorted by and its direction, and the display position whose row is selected after a change.
//
// Rows are kept in the order they were added; a position index maps each display position to its
// row, so a sort reorders only the index. A sort is stable: rows whose cells in the sort column
// are equal keep the order they had before it. The selection follows the position, not the row:
// after a re-sort or a reload, the row now standing at the remembered position is selected.

#include <optional>
#include <vector>

#include "cellvalue/cell_value.h"

// The cells of one row, one per column, in column index order (not display order).
using ListRow = std::vector<CellValue>;

class BaseListRows {
public:
    // Appends a copy of the row at the end of the display order; returns its position.
    int AddRow(const ListRow& row);
    // The row at a display position, 0 <= position < GetRowCount().
    const ListRow& GetRow(int position) const;
    int GetRowCount() const { return static_cast<int>(positions_.size()); }
    // Removes every row; the sort column and direction stay.
    void ClearRows();

    // Sets the sort column; with toggle, also flips the direction.
    void SetSortColumn(int column, bool toggle);
    int GetSortColumn() const { return sortColumn_; }
    bool IsDescending() const { return descending_; }
    void SetDescending(bool descending) { descending_ = descending; }

    // Sets the sort column and sorts the rows by it (CellValue ordering), stably, in the current
    // direction. A column that the rows do not have sorts by the first one, and becomes the sort
    // column.
    void Sort(int column);

    // Before the rows change: the display position of the single selected row becomes the
    // remembered one; with none or several selected (nullopt) the earlier one stays (0 at first).
    void RememberSelection(std::optional<int> singleSelected);
    int GetRememberedPosition() const { return remembered_; }
    // After the rows changed: sorts them (unless `sort` is false or there are none) and returns
    // the position to select, when a row stands at the remembered position.
    std::optional<int> Refresh(bool sort);

private:
    std::vector<ListRow> rows_;
    std::vector<int> positions_;  // display position -> index into rows_
    int sortColumn_ = 0;
    bool descending_ = false;
    int remembered_ = 0;
};
