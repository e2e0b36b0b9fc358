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

// The client, project and task that a started timer is for. Its window's lists may lose them
// for a while: the connection is closed (the lists cannot be filled), the lists have not come
// yet, or FreshBooks no longer lists an item. The timer keeps them meanwhile: its lists choose
// them again when they are filled, its saved state keeps them, and a filled list that does not
// hold one is reported once. The user's own choice in the lists ends what was kept.
class KeptChoices {
public:
    // Before the lists are filled again by themselves: what each list shows now (a real row)
    // becomes the kept choice; a list that shows none, or lost its kept choice, keeps it.
    void Keep(ChoiceList list, const ListRow& shown);
    // A saved timer's choices, names not known.
    void Restore(const ChoiceIds& ids);
    // The id that the list chooses when it is filled again; empty when none is kept.
    std::wstring Wanted(ChoiceList list) const;
    // What a list shows when it cannot be filled: the kept choice, when its name is known.
    std::vector<ListRow> RowsWithoutData(ChoiceList list) const;
    // After the lists were filled from the data, with the ids they chose (`clients` false when
    // the client list is not shown). With `report` (the data are complete), the text that tells
    // of lost choices not told of before; empty when there are none.
    std::wstring Filled(const ChoiceIds& chosen, bool clients, bool report);
    // The line that tells of every lost choice the user was told of, until it is chosen again or
    // the user chooses; empty when there is none. `clients` false: the client list is not shown
    // and is not named.
    std::wstring LostLine(bool clients) const;
    // The id to save for the timer: the kept one while its list does not show it.
    std::wstring IdToSave(ChoiceList list, const std::wstring& chosen) const;
    // The user chose in the lists, or the timer ended: nothing is kept any more.
    void Clear() { *this = KeptChoices{}; }

private:
    struct Kept {
        ListRow row;
        bool lost = false;  // a filled list did not hold it
        bool told = false;  // the user was told
    };
    std::array<Kept, 3> kept_;
};

}  // namespace timer
