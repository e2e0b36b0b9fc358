/*
 * Rows stay in rows_ as they were added; positions_ holds their indexes in display order and is
 * all that Sort reorders.
 */
#include "browser/list_rows.h"

#include <algorithm>

// A new row goes to the end of the display order even when the rows are sorted; only the next Sort
// places it.
int BaseListRows::AddRow(const ListRow& row) {
    rows_.push_back(row);
    positions_.push_back(static_cast<int>(rows_.size()) - 1);
    return static_cast<int>(positions_.size()) - 1;
}

const ListRow& BaseListRows::GetRow(int position) const {
    // at throws std::out_of_range for a position outside the rows.
    return rows_[static_cast<std::size_t>(positions_.at(static_cast<std::size_t>(position)))];
}

void BaseListRows::ClearRows() {
    rows_.clear();
    positions_.clear();
}

void BaseListRows::SetSortColumn(int column, bool toggle) {
    sortColumn_ = column;
    if (toggle)
        descending_ = !descending_;
}

void BaseListRows::Sort(int column) {
    sortColumn_ = column;
    if (rows_.empty())
        return;
    // Every row has the same columns; one that is not among them never picks a cell.
    const std::size_t columns = rows_.front().size();
    if (column < 0 || static_cast<std::size_t>(column) >= columns) {
        if (columns == 0)
            return;
        sortColumn_ = column = 0;
    }
    const auto cell = [this, column](int row) -> const CellValue& {
        return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    };
    // Descending swaps the arguments rather than negating, so equal cells still compare false and
    // keep their prior order: cells 3, 1, 3' sort to 3, 3', 1.
    if (descending_)
        std::stable_sort(positions_.begin(), positions_.end(), [&](int a, int b) { return cell(b) < cell(a); });
    else
        std::stable_sort(positions_.begin(), positions_.end(), [&](int a, int b) { return cell(a) < cell(b); });
}

void BaseListRows::RememberSelection(std::optional<int> singleSelected) {
    if (singleSelected)
        remembered_ = *singleSelected;
}

std::optional<int> BaseListRows::Refresh(bool sort) {
    const int n = GetRowCount();
    if (n == 0)
        return std::nullopt;
    if (sort)
        Sort(sortColumn_);
    // A remembered position beyond the new row count selects nothing but is kept: remembered 5
    // with 3 rows returns nullopt.
    if (remembered_ >= 0 && remembered_ < n)
        return remembered_;
    return std::nullopt;
}
