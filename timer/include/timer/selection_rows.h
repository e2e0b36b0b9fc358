#pragma once
// The rows of the timer window's client, project and task lists, without widgets.
//
// Each list starts with fixed rows (a header with id "0", and for projects and tasks a creation
// row with id "-1") followed by the data rows of the cache in a fixed order:
//   clients  by display name + "[CLIENTID-" + id,
//   projects by name + "[PROJID-" + id,
//   tasks    by name alone, one row per name (the task that comes first in the cache's order).
// Names are compared ordinally and with case, code unit by code unit, so "Acme Corp" sorts
// before "Acme" (a blank is below "[") and "Acme" before "Acmeway".

#include <array>
#include <string>
#include <vector>

#include "app/data_cache.h"

namespace timer {

struct ListRow {
    std::wstring text;
    std::wstring id;
};

inline const std::wstring kHeaderId = L"0";
inline const std::wstring kCreateId = L"-1";

// True for an id that names a real item (not empty, not the header, not the creation row).
bool IsRealId(const std::wstring& id);

std::vector<ListRow> ClientDataRows(const CachedClients& clients);
// Projects of the client only, when the filter is neither empty nor "0" (exact comparison).
std::vector<ListRow> ProjectDataRows(const CachedProjects& projects, const std::wstring& clientFilter);
std::vector<ListRow> TaskDataRows(const CachedTasks& tasks);

// A filled list: its rows and the selected row (-1: none).
struct SelectionList {
    std::vector<ListRow> rows;
    int selected = -1;
    int fixedRows = 1;
};

// Puts a list together: the fixed rows, then the data rows; selects the row of `idToSelect`
// (exact comparison); with no id to select, the row whose text equals the typed text ignoring
// case (the rows after the header first, the header last), unless the typed text is a fixed
// row's; and when exactly one data row came, nothing real is selected and no real id was asked
// for, that row. A real id that the rows lack leaves the list with no choice (the header).
SelectionList BuildSelectionList(std::vector<ListRow> fixedRows, const std::vector<ListRow>& dataRows,
                                 const std::wstring& idToSelect, const std::wstring& typedText);

// Text typed into a list never finds the creation row: its dialog opens only when the row itself
// is picked.
// The first row after the header whose text equals the text ignoring case, searching on from
// the top and ending with the header; -1 when none.
int FindRowIgnoringCase(const std::vector<ListRow>& rows, const std::wstring& text);
// The first row from the top whose text begins with the prefix ignoring case; -1 when none or
// the prefix is empty.
int FindRowByPrefix(const std::vector<ListRow>& rows, const std::wstring& prefix);

// The three lists of a timer window.
enum class ChoiceList { Client = 0, Project = 1, Task = 2 };
// One id per list, indexed by ChoiceList.
using ChoiceIds = std::array<std::wstring, 3>;

}  // namespace timer
