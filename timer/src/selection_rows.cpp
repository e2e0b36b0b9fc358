/*
 * Builds the rows of the client, project and task drop-down lists from cached data and chooses
 * which row each list shows selected. Client and project rows are sorted through a multimap whose
 * key is the name, a marker and the id, so that equal names keep separate rows, ordered by their
 * id text; each key is then cut back at the marker to give the row's text. Task rows are made
 * unique by name instead. BuildSelectionList puts the fixed rows (header, create) first, then the
 * data rows, and selects by wanted id, else by typed text, else a lone data row.
 */
#include "timer/selection_rows.h"

#include <cwctype>
#include <map>
#include <set>

namespace timer {

namespace {

// Case-blind comparison of the first `length` characters; the caller makes sure both strings have
// at least that many.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && SameIgnoringCase(a, b, a.size());
}

// Rows in the order of their keys; each row shows its key up to the marker.
std::vector<ListRow> RowsByKey(const std::multimap<std::wstring, std::wstring>& keyed, const std::wstring& marker) {
    std::vector<ListRow> rows;
    for (const auto& [key, id] : keyed)
        rows.push_back({key.substr(0, key.find(marker)), id});
    return rows;
}

}  // namespace

// Header and create rows, like an empty id, stand for no real choice.
bool IsRealId(const std::wstring& id) { return !id.empty() && id != kHeaderId && id != kCreateId; }

std::vector<ListRow> ClientDataRows(const CachedClients& clients) {
    static const std::wstring marker = L"[CLIENTID-";
    std::multimap<std::wstring, std::wstring> keyed;
    for (const auto& [id, client] : clients)
        keyed.emplace(client.displayName + marker + client.clientId, client.clientId);
    return RowsByKey(keyed, marker);
}

std::vector<ListRow> ProjectDataRows(const CachedProjects& projects, const std::wstring& clientFilter) {
    static const std::wstring marker = L"[PROJID-";
    // An empty filter or the header's id lists every project.
    const bool filtered = !clientFilter.empty() && clientFilter != kHeaderId;
    std::multimap<std::wstring, std::wstring> keyed;
    for (const auto& [id, project] : projects)
        if (!filtered || project.clientId == clientFilter)
            keyed.emplace(project.name + marker + project.projectId, project.projectId);
    return RowsByKey(keyed, marker);
}

std::vector<ListRow> TaskDataRows(const CachedTasks& tasks) {
    // std::map::emplace never replaces, so the task met first in the cache's order keeps the name.
    std::map<std::wstring, std::wstring> byName;  // the first task of each name wins
    for (const auto& [id, task] : tasks)
        byName.emplace(task.name, task.taskId);
    std::vector<ListRow> rows;
    for (const auto& [name, id] : byName)
        rows.push_back({name, id});
    return rows;
}

int FindRowIgnoringCase(const std::vector<ListRow>& rows, const std::wstring& text) {
    const int count = static_cast<int>(rows.size());
    // Checks row 1 onwards and row 0 last (with 3 rows: 1, 2, 0), so the first row, usually the
    // header, matches only when no other row does; an empty list skips the loop.
    for (int k = 1; k <= count; ++k) {
        const int i = k % count;
        if (rows[i].id != kCreateId && EqualsIgnoringCase(rows[i].text, text))
            return i;
    }
    return -1;
}

int FindRowByPrefix(const std::vector<ListRow>& rows, const std::wstring& prefix) {
    // An empty prefix matches nothing rather than the first row.
    if (prefix.empty())
        return -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id != kCreateId && rows[i].text.size() >= prefix.size() &&
            SameIgnoringCase(rows[i].text, prefix, prefix.size()))
            return static_cast<int>(i);
    return -1;
}

SelectionList BuildSelectionList(std::vector<ListRow> fixedRows, const std::vector<ListRow>& dataRows,
                                 const std::wstring& idToSelect, const std::wstring& typedText) {
    SelectionList list;
    list.fixedRows = static_cast<int>(fixedRows.size());
    list.rows = std::move(fixedRows);
    // The first fixed row is the default; with no fixed rows nothing is selected unless an id
    // matches below.
    list.selected = list.rows.empty() ? -1 : 0;
    for (const ListRow& row : dataRows) {
        list.rows.push_back(row);
        // With duplicate ids the last matching row wins.
        if (row.id == idToSelect)
            list.selected = static_cast<int>(list.rows.size()) - 1;
    }
    // Typed text counts only when no id is wanted, and text equal to a fixed row's (for instance
    // the header's) keeps the default.
    if (idToSelect.empty() && !typedText.empty()) {
        bool isFixedText = false;
        for (int i = 0; i < list.fixedRows; ++i)
            isFixedText = isFixedText || EqualsIgnoringCase(list.rows[i].text, typedText);
        if (!isFixedText) {
            const int found = FindRowIgnoringCase(list.rows, typedText);
            if (found >= 0)
                list.selected = found;
        }
    }
    // The only row stands in for no choice, never for a wanted one that the rows lack: that list
    // chooses nothing until the user picks.
    if (dataRows.size() == 1 && list.selected < list.fixedRows && !IsRealId(idToSelect))
        list.selected = static_cast<int>(list.rows.size()) - 1;
    return list;
}

}  // namespace timer
