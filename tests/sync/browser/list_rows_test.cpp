// The rows of the list: stable sorts by a clicked column, the direction that every click flips,
// and the selection that follows the position.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "browser/list_rows.h"

namespace {

ListRow Row(const std::wstring& first, const std::wstring& second) {
    return {CellValue(first.c_str()), CellValue(second.c_str())};
}

// The second cells of the rows, in display order.
std::vector<std::wstring> Seconds(const BaseListRows& rows) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < rows.GetRowCount(); ++i)
        texts.push_back(rows.GetRow(i)[1].AsString());
    return texts;
}

// Rows whose first cells tie when A-Z are folded; their second cells tell them apart.
BaseListRows TiedRows() {
    const std::pair<const wchar_t*, const wchar_t*> cells[] = {{L"b", L"1"}, {L"A", L"2"}, {L"a", L"3"}, {L"B", L"4"},
                                                               {L"_", L"5"}};
    BaseListRows rows;
    for (const auto& [first, second] : cells)
        rows.AddRow(Row(first, second));
    return rows;
}

TEST(ListRowsTest, EveryHeaderClickFlipsTheDirectionAndTiesKeepTheOrderOfTheSortBefore) {
    const struct {
        int clickedColumn;
        bool descending;
        std::vector<std::wstring> order;
    } clicks[] = {
        // From ascending, the first click sorts descending; ties keep the order in which they were added.
        {0, true, {L"1", L"4", L"2", L"3", L"5"}},
        // The underscore sorts below the letters; the ties keep the order of the descending sort.
        {0, false, {L"5", L"2", L"3", L"1", L"4"}},
        // Another column flips the direction too.
        {1, true, {L"5", L"4", L"3", L"2", L"1"}},
        {0, false, {L"5", L"3", L"2", L"4", L"1"}},
    };
    BaseListRows rows = TiedRows();
    EXPECT_EQ(rows.GetSortColumn(), 0);
    EXPECT_FALSE(rows.IsDescending());
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << "column " << click.clickedColumn << ", descending " << click.descending);
        rows.SetSortColumn(click.clickedColumn, true);
        rows.Refresh(true);
        EXPECT_EQ(rows.GetSortColumn(), click.clickedColumn);
        EXPECT_EQ(rows.IsDescending(), click.descending);
        EXPECT_EQ(Seconds(rows), click.order);
    }

    // Clearing keeps the sort state; rows added later go to the end until the next sort.
    rows.ClearRows();
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(rows.AddRow(Row(L"z", L"6")), 0);
    EXPECT_EQ(rows.AddRow(Row(L"y", L"7")), 1);
    EXPECT_EQ(Seconds(rows), (std::vector<std::wstring>{L"6", L"7"}));
    rows.Refresh(true);
    EXPECT_EQ(Seconds(rows), (std::vector<std::wstring>{L"7", L"6"}));
    EXPECT_EQ(rows.GetSortColumn(), 0);
}

// Longer lists too: a sort of more rows than a small insertion sort covers keeps every tie in order.
TEST(ListRowsTest, TiesKeepTheirOrderInALongList) {
    const wchar_t* firsts[] = {L"b", L"A", L"c", L"a", L"B", L"C"};
    BaseListRows rows;
    for (int i = 0; i < 60; ++i)
        rows.AddRow(Row(firsts[i % 6], std::to_wstring(i)));
    for (bool descending : {true, false}) {
        SCOPED_TRACE(descending);
        rows.SetSortColumn(0, true);
        rows.Refresh(true);
        ASSERT_EQ(rows.IsDescending(), descending);
        // Within each group of equal first cells the second cells stay ascending, as added.
        std::wstring group;
        int last = -1;
        for (int i = 0; i < rows.GetRowCount(); ++i) {
            std::wstring first = rows.GetRow(i)[0].AsString();
            for (wchar_t& c : first)
                c = static_cast<wchar_t>(std::towlower(c));
            const int second = std::stoi(rows.GetRow(i)[1].AsString());
            if (first != group) {
                group = first;
                last = -1;
            }
            EXPECT_LT(last, second) << "row " << i;
            last = second;
        }
    }
}

TEST(ListRowsTest, AColumnTheRowsDoNotHaveSortsByTheFirstAndSortingOffKeepsTheAddedOrder) {
    for (int column : {2, -1, 1000}) {
        SCOPED_TRACE(column);
        BaseListRows rows = TiedRows();
        rows.Sort(column);
        EXPECT_EQ(rows.GetSortColumn(), 0);
        EXPECT_EQ(Seconds(rows), (std::vector<std::wstring>{L"5", L"2", L"3", L"1", L"4"}));
    }
    BaseListRows rows = TiedRows();
    rows.SetSortColumn(1, true);
    EXPECT_EQ(rows.Refresh(false), 0);
    EXPECT_EQ(Seconds(rows), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
}

TEST(ListRowsTest, TheSelectionFollowsThePositionNotTheRow) {
    BaseListRows rows = TiedRows();
    EXPECT_EQ(rows.GetRememberedPosition(), 0);
    EXPECT_EQ(rows.Refresh(true), 0);  // nothing was ever selected: the first row

    // The row "4" stands at position 3; after a re-sort the row now at position 3 is selected.
    rows.SetSortColumn(1, false);
    rows.Refresh(true);
    rows.RememberSelection(3);
    rows.SetSortColumn(1, true);
    EXPECT_EQ(rows.Refresh(true), 3);
    EXPECT_EQ(rows.GetRow(3)[1].AsString(), L"2");

    // None or several rows selected: the position remembered earlier stays.
    rows.RememberSelection(std::nullopt);
    EXPECT_EQ(rows.Refresh(true), 3);

    // A reload with fewer rows than the position selects nothing; an empty list neither.
    rows.ClearRows();
    rows.AddRow(Row(L"a", L"1"));
    EXPECT_EQ(rows.Refresh(true), std::nullopt);
    rows.ClearRows();
    EXPECT_EQ(rows.Refresh(true), std::nullopt);
}

}  // namespace
