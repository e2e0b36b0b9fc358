/*
 * Helpers for the work object classes: each reports its class's kType, clients get a display name
 * from organization and person, client and task lists are searched by id ignoring case, and a
 * project keeps its task ids in indexed slots beside a count. Every change to those slots or the
 * count also writes the tasks-modified mark.
 */
#include "ledgerweave/work_objects.h"

#include "platform/numbers.h"

namespace quillmere::ledgerWeave {

namespace {
const wchar_t kTasksModifiedMark[] = L"tasks_modified";
}

int BlinksaleClient::GetType() const { return kType; }
int BlinksaleClients::GetType() const { return kType; }
int FreshbooksClient::GetType() const { return kType; }
int FreshbooksClients::GetType() const { return kType; }
int FreshbooksProject::GetType() const { return kType; }
int FreshbooksProjects::GetType() const { return kType; }
int FreshbooksTask::GetType() const { return kType; }
int FreshbooksTasks::GetType() const { return kType; }
int FreshbooksTimeEntry::GetType() const { return kType; }
int FreshbooksTimeEntries::GetType() const { return kType; }

// The organization comes first, then the person in parentheses, last name before first. ("Studio",
// "Ann", "Lee") gives "Studio (Lee, Ann)", ("", "Ann", "") gives "(Ann)", and three empty strings
// give an empty string.
std::wstring ClientDisplayName(const std::wstring& organization, const std::wstring& firstName,
                               const std::wstring& lastName) {
    std::wstring person;
    if (!firstName.empty() && !lastName.empty())
        person = L"(" + lastName + L", " + firstName + L")";
    else if (!firstName.empty())
        person = L"(" + firstName + L")";
    else if (!lastName.empty())
        person = L"(" + lastName + L")";

    if (!organization.empty() && !person.empty())
        return organization + L" " + person;
    return organization.empty() ? person : organization;
}

std::wstring FreshbooksClient::GetDisplayName() const {
    return ClientDisplayName(GetOrganization(), GetFirstName(), GetLastName());
}

std::wstring FreshbooksClients::GetDisplayName(int i) const {
    return ClientDisplayName(GetOrganization(i), GetFirstName(i), GetLastName(i));
}

int FreshbooksClients::FindById(const std::wstring& id) const {
    return FindItemNoCase(kClientId, id);
}

int FreshbooksTasks::FindById(const std::wstring& id) const {
    return FindItemNoCase(kTaskId, id);
}

void FreshbooksProject::SetTaskId(int i, const std::wstring& id) {
    WriteText(kTaskId, i, id);
    WriteText(kTasksModified, 0, kTasksModifiedMark);
}

void FreshbooksProject::WriteTaskCount(int count) {
    WriteLong(kTaskCount, 0, count);
    WriteText(kTasksModified, 0, kTasksModifiedMark);
}

// The count grows first, then ids shift up from the end so none is overwritten before it moves.
// With 3 tasks and position 1, slot 2 goes to 3, slot 1 goes to 2, slot 1 is blanked, and 1 is
// returned. Position -1 appends, returning the old count 3 without writing slot 3.
int FreshbooksProject::InsertTask(int position) {
    const int n = GetTaskCount();
    WriteTaskCount(n + 1);
    if (position == -1)
        return n;
    for (int k = n - 1; k >= position; --k)
        SetTaskId(k + 1, GetTaskId(k));
    SetTaskId(position, L"");
    return position;
}

// Later ids shift down over position, then the last slot is blanked and the count shrinks. With 3
// tasks and position 0, slots 0 and 1 end up holding the old 1 and 2.
void FreshbooksProject::RemoveTask(int position) {
    const int n = GetTaskCount();
    for (int k = position + 1; k < n; ++k)
        SetTaskId(k - 1, GetTaskId(k));
    SetTaskId(n - 1, L"");
    WriteTaskCount(n - 1);
}

}  // namespace quillmere::ledgerWeave
