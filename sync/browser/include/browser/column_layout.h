#pragma once
// The column layout of a list as the settings keep it, per list under the list's name:
//   "Software\Quillmere\LedgerWeave\ListColOrder"  the column indexes in display order, "%ld;" each
//                                                  ("0;1;2;3;4;5;")
//   "Software\Quillmere\LedgerWeave\ListColWidth"  the widths in pixels by column index, "%d " each
//                                                  ("100 100 100 150 60 60 ")
//   "Software\Quillmere\LedgerWeave\ListColSort"   the sort column as a number; under the name
//                                                  followed by "_asc": 1 for a descending sort, 0
//                                                  for an ascending one
// A stored text of 512 characters or more is not applied. A stored order is applied only when it
// names every column once; a stored sort column that is not a column of the list sorts by the
// first one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline const std::wstring kListColOrderKey = L"Software\\Quillmere\\LedgerWeave\\ListColOrder";
inline const std::wstring kListColWidthKey = L"Software\\Quillmere\\LedgerWeave\\ListColWidth";
inline const std::wstring kListColSortKey = L"Software\\Quillmere\\LedgerWeave\\ListColSort";

// The width given to a column that the stored width text has no entry for.
inline constexpr int kFallbackColumnWidth = 50;

struct ColumnSortState {
    int column = 0;
    bool descending = false;
    bool operator==(const ColumnSortState&) const = default;
};

std::wstring FormatColumnOrder(const std::vector<int>& order);
// The display order of `columnCount` columns: the first `columnCount` entries of the text, each
// ended by ";" and read from its leading digits (an entry without any reads 0). None when the
// text is too long, ends before every column has an entry, or does not name each column once.
std::optional<std::vector<int>> ParseColumnOrder(std::wstring_view text, int columnCount);

std::wstring FormatColumnWidths(const std::vector<int>& widths);
// The widths of `columnCount` columns: entries ended by a blank, read from their leading digits
// (an entry without any reads 0, a negative one 0); from the first entry that no blank ends, that
// column and the rest get kFallbackColumnWidth. None when the text is too long or there are no
// columns.
std::optional<std::vector<int>> ParseColumnWidths(std::wstring_view text, int columnCount);

// What the settings hold for one list; each part is missing when it is not stored or cannot be
// applied to `columnCount` columns.
struct StoredColumnLayout {
    std::optional<std::vector<int>> order;
    std::optional<std::vector<int>> widths;
    // Present only when both the column and the direction are stored.
    std::optional<ColumnSortState> sort;
};

StoredColumnLayout LoadColumnLayout(const std::wstring& listName, int columnCount);

// Writes the order and the widths, then the sort column, and the
// direction only when the column could be written. Failed writes are not reported.
void SaveColumnLayout(const std::wstring& listName, const std::vector<int>& order, const std::vector<int>& widths,
                      ColumnSortState sort);
