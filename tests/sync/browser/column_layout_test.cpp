// The column layout texts of a list, and their round trip through the settings of a fresh user.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "browser/column_layout.h"
#include "platform/qt/registry.h"

namespace {

using Ints = std::vector<int>;

const std::wstring kLongTail(506, L' ');  // with "0;1;2;" a text of 512 characters

TEST(ColumnLayoutTest, AStoredOrderIsAppliedOnlyWhenItNamesEveryColumnOnce) {
    const struct {
        std::wstring text;
        int columns;
        std::optional<Ints> order;
    } cases[] = {
        {L"0;1;2;3;4;5;", 6, Ints{0, 1, 2, 3, 4, 5}},
        {L"5;3;4;0;1;2;", 6, Ints{5, 3, 4, 0, 1, 2}},
        {L" 2; 0;1;", 3, Ints{2, 0, 1}},            // blanks before the digits are skipped
        {L"1;0;2;3;4;", 3, Ints{1, 0, 2}},          // more entries: the first ones
        {L"0;1;2;", 6, std::nullopt},               // fewer entries than columns
        {L"0;1;2", 3, std::nullopt},                // the last entry has no ";"
        {L"0;0;1;", 3, std::nullopt},               // a column twice
        {L"0;1;7;", 3, std::nullopt},               // no such column
        {L"0;-1;1;", 3, std::nullopt},
        {L"x;1;2;", 3, Ints{0, 1, 2}},              // an entry without digits reads 0 ...
        {L"x;0;1;", 3, std::nullopt},               // ... so here column 0 comes twice
        {L"", 1, std::nullopt},
        {L"0;", 0, std::nullopt},
        {L"0;1;2;" + kLongTail.substr(1), 3, Ints{0, 1, 2}},  // 511 characters
        {L"0;1;2;" + kLongTail, 3, std::nullopt},              // 512
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.text.begin(), c.text.end()) << "\", " << c.columns);
        EXPECT_EQ(ParseColumnOrder(c.text, c.columns), c.order);
    }
    EXPECT_EQ(FormatColumnOrder({2, 0, 1}), L"2;0;1;");
}

TEST(ColumnLayoutTest, StoredWidthsFillMissingEntriesWithFiftyPixels) {
    const struct {
        std::wstring text;
        int columns;
        std::optional<Ints> widths;
    } cases[] = {
        {L"100 100 100 150 60 60 ", 6, Ints{100, 100, 100, 150, 60, 60}},
        {L"120 80 ", 4, Ints{120, 80, 50, 50}},
        {L"120 80", 3, Ints{120, 50, 50}},  // no blank after the last entry
        {L"abc 70 ", 2, Ints{0, 70}},        // no digits: 0
        {L"-5 70 ", 2, Ints{0, 70}},
        {L"", 2, Ints{50, 50}},
        {L"10 ", 0, std::nullopt},
        {L"10 " + std::wstring(509, L' '), 1, std::nullopt},  // 512 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.text.begin(), c.text.end()) << "\", " << c.columns);
        EXPECT_EQ(ParseColumnWidths(c.text, c.columns), c.widths);
    }
    EXPECT_EQ(FormatColumnWidths({100, 60}), L"100 60 ");
}

std::wstring ReadText(const std::wstring& key, const std::wstring& name) {
    std::wstring text;
    platform::ReadRegistryString(key, name, text);
    return text;
}

std::uint32_t ReadNumber(const std::wstring& name) {
    std::uint32_t value = 0xFFFF;
    return platform::ReadRegistryDword(kListColSortKey, name, value) == platform::kRegistryOk ? value : 0xFFFF;
}

TEST(ColumnLayoutTest, TheLayoutRoundTripsThroughTheSettingsUnderTheListsName) {
    apptest::UserFolders folders;
    StoredColumnLayout none = LoadColumnLayout(L"Orders", 3);
    EXPECT_FALSE(none.order || none.widths || none.sort);

    SaveColumnLayout(L"Orders", {2, 0, 1}, {10, 20, 30}, {2, true});
    EXPECT_EQ(ReadText(kListColOrderKey, L"Orders"), L"2;0;1;");
    EXPECT_EQ(ReadText(kListColWidthKey, L"Orders"), L"10 20 30 ");
    EXPECT_EQ(ReadNumber(L"Orders"), 2u);
    EXPECT_EQ(ReadNumber(L"Orders_asc"), 1u);  // 1: descending

    const StoredColumnLayout stored = LoadColumnLayout(L"Orders", 3);
    EXPECT_EQ(stored.order, (Ints{2, 0, 1}));
    EXPECT_EQ(stored.widths, (Ints{10, 20, 30}));
    EXPECT_EQ(stored.sort, (ColumnSortState{2, true}));
    EXPECT_FALSE(LoadColumnLayout(L"Other", 3).sort);

    // For a list of two columns the order does not fit and the sort column is none of them.
    const StoredColumnLayout fewer = LoadColumnLayout(L"Orders", 2);
    EXPECT_FALSE(fewer.order);
    EXPECT_EQ(fewer.widths, (Ints{10, 20}));
    EXPECT_EQ(fewer.sort, (ColumnSortState{0, true}));

    // A sort column without its direction, or the reverse, is no sort state.
    ASSERT_EQ(platform::DeleteRegistryValue(L"Orders_asc", kListColSortKey), platform::kRegistryOk);
    EXPECT_FALSE(LoadColumnLayout(L"Orders", 3).sort);
    platform::WriteRegistryDword(kListColSortKey, L"Orders_asc", 0);
    ASSERT_EQ(platform::DeleteRegistryValue(L"Orders", kListColSortKey), platform::kRegistryOk);
    EXPECT_FALSE(LoadColumnLayout(L"Orders", 3).sort);
}

}  // namespace
