/*
 * Stores the layout of a named list in the registry and reads it back checked against the current
 * column count. Order and widths are texts of numbers, each ended by its separator, as "2;0;1;"
 * and "100 80 60 "; the sort column and its direction are two DWORD values, the second under the
 * list name with a suffix. A stored order that is not a permutation of the columns is dropped,
 * missing widths take the fallback width, and an unknown sort column becomes column 0.
 */
#include "browser/column_layout.h"

#include <algorithm>
#include <cstdint>

#include "platform/numbers.h"
#include "platform/qt/registry.h"

namespace {

// The stored texts were always read into a buffer of 1024 bytes: 511 characters and a terminator.
constexpr std::size_t kLongestLayoutText = 511;

const wchar_t kDescendingSuffix[] = L"_asc";

// Works on a copy: once sorted, a permutation of 0..n-1 has each value at its own index, so a
// duplicate or an out-of-range value fails. Example: 1;1;0 sorts to 0,1,1 and fails at index 2.
bool IsPermutation(std::vector<int> order) {
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != static_cast<int>(i))
            return false;
    }
    return true;
}

// The entry of the text from `pos` up to the next separator; false when no separator follows.
bool NextEntry(std::wstring_view text, std::size_t& pos, wchar_t separator, long& value) {
    // A last entry without its separator is not read: "2;0;1" yields 2 and 0 only.
    const std::size_t end = text.find(separator, pos);
    if (end == std::wstring_view::npos)
        return false;
    value = platform::ParseLong(text.substr(pos, end - pos));
    pos = end + 1;
    return true;
}

// Each number followed by the separator, as NextEntry reads them back.
std::wstring Entries(const std::vector<int>& values, wchar_t separator) {
    std::wstring text;
    for (int value : values)
        text += platform::FormatLong(value) + separator;
    return text;
}

std::optional<std::wstring> ReadText(const std::wstring& key, const std::wstring& name) {
    std::wstring text;
    // A text over the length limit counts as absent, so that part of the layout is not restored.
    if (platform::ReadRegistryString(key, name, text) != platform::kRegistryOk || text.size() > kLongestLayoutText)
        return std::nullopt;
    return text;
}

}  // namespace

std::wstring FormatColumnOrder(const std::vector<int>& order) { return Entries(order, L';'); }

std::optional<std::vector<int>> ParseColumnOrder(std::wstring_view text, int columnCount) {
    if (columnCount <= 0 || text.size() > kLongestLayoutText)
        return std::nullopt;
    std::vector<int> order;
    std::size_t pos = 0;
    long value = 0;
    // Entries after the first columnCount are ignored. The clamp keeps the long within int, and
    // both ends, -1 and columnCount, are out of range, so such a value fails the permutation
    // check.
    while (static_cast<int>(order.size()) < columnCount && NextEntry(text, pos, L';', value))
        order.push_back(static_cast<int>(std::clamp<long>(value, -1, columnCount)));
    if (static_cast<int>(order.size()) != columnCount || !IsPermutation(order))
        return std::nullopt;
    return order;
}

std::wstring FormatColumnWidths(const std::vector<int>& widths) { return Entries(widths, L' '); }

std::optional<std::vector<int>> ParseColumnWidths(std::wstring_view text, int columnCount) {
    if (columnCount <= 0 || text.size() > kLongestLayoutText)
        return std::nullopt;
    // With fewer entries than columns the rest keep the fallback width, so the result always has
    // columnCount entries.
    std::vector<int> widths(static_cast<std::size_t>(columnCount), kFallbackColumnWidth);
    std::size_t pos = 0;
    long value = 0;
    for (int& width : widths) {
        if (!NextEntry(text, pos, L' ', value))
            break;
        width = static_cast<int>(std::clamp<long>(value, 0, 1 << 16));
    }
    return widths;
}

StoredColumnLayout LoadColumnLayout(const std::wstring& listName, int columnCount) {
    StoredColumnLayout layout;
    if (const auto text = ReadText(kListColOrderKey, listName))
        layout.order = ParseColumnOrder(*text, columnCount);
    if (const auto text = ReadText(kListColWidthKey, listName))
        layout.widths = ParseColumnWidths(*text, columnCount);
    std::uint32_t column = 0;
    std::uint32_t descending = 0;
    // The sort state is used only when both values were read; the column is compared unsigned, and
    // max keeps a negative count from wrapping.
    if (platform::ReadRegistryDword(kListColSortKey, listName, column) == platform::kRegistryOk &&
        platform::ReadRegistryDword(kListColSortKey, listName + kDescendingSuffix, descending) ==
            platform::kRegistryOk) {
        const bool known = column < static_cast<std::uint32_t>(std::max(columnCount, 0));
        layout.sort = ColumnSortState{known ? static_cast<int>(column) : 0, descending != 0};
    }
    return layout;
}

void SaveColumnLayout(const std::wstring& listName, const std::vector<int>& order, const std::vector<int>& widths,
                      ColumnSortState sort) {
    platform::WriteRegistryString(kListColOrderKey, listName, FormatColumnOrder(order));
    platform::WriteRegistryString(kListColWidthKey, listName, FormatColumnWidths(widths));
    if (platform::WriteRegistryDword(kListColSortKey, listName, static_cast<std::uint32_t>(sort.column)) ==
        platform::kRegistryOk)
        platform::WriteRegistryDword(kListColSortKey, listName + kDescendingSuffix, sort.descending ? 1 : 0);
}
