/*
 * Static tables map the connector's field numbers to FreshBooks XML element names for clients,
 * projects, tasks and time entries, and lookups on object type ids use them. KindOfType returns
 * one shared ObjectKind for both the single and the list id of a type and says which through
 * isList. TypeName names the types KindOfType returns null for, for messages. IsSingleObjectType
 * decides which FieldBag layers keep pending values apart from committed ones.
 */
#include "object_map.h"

namespace tallyport {
namespace {

// A client list item numbers its fields differently from a single client: organization is field 4
// alone but field 2 in a list. Both flags are false, so clients can be loaded but not saved or
// deleted.
const ObjectKind kClientKind{
    "client", "clients",
    {{1, "client_id"},   {2, "first_name"},  {3, "last_name"},   {4, "organization"}, {5, "email"},
     {6, "username"},    {7, "field7"},      {8, "work_phone"},  {9, "home_phone"},   {10, "mobile"},
     {11, "fax"},        {12, "notes"},      {13, "p_street1"},  {14, "p_street2"},   {15, "p_city"},
     {16, "p_state"},    {17, "p_country"},  {18, "p_code"},     {19, "s_street1"},   {20, "s_street2"},
     {21, "s_city"},     {22, "s_state"},    {23, "s_country"},  {24, "s_code"}},
    {{1, "client_id"}, {2, "organization"}, {3, "username"}, {4, "first_name"}, {5, "last_name"}, {6, "email"}},
    false, false, L"client", L"clients"};

// Projects can be saved but not deleted; their task fields 7 to 9 are not in this table and are
// handled by the stream itself.
const ObjectKind kProjectKind{
    "project", "projects",
    {{1, "project_id"}, {2, "name"}, {3, "description"}, {4, "rate"}, {5, "bill_method"}, {6, "client_id"}},
    {{1, "project_id"}, {2, "name"}, {3, "description"}, {4, "rate"}, {5, "bill_method"}, {6, "client_id"}},
    true, false, L"project", L"projects"};

// Tasks, like projects, can be saved but not deleted.
const ObjectKind kTaskKind{
    "task", "tasks",
    {{1, "task_id"}, {2, "name"}, {3, "billable"}, {4, "rate"}, {5, "description"}},
    {{1, "task_id"}, {2, "name"}, {3, "billable"}, {4, "rate"}, {5, "description"}},
    true, false, L"task", L"tasks"};

// Time entries are the only kind for which delete is offered.
const ObjectKind kTimeEntryKind{
    "time_entry", "time_entries",
    {{1, "time_entry_id"}, {2, "project_id"}, {3, "task_id"}, {4, "hours"}, {5, "notes"}, {6, "date"}},
    {{1, "time_entry_id"}, {2, "project_id"}, {3, "task_id"}, {4, "hours"}, {5, "notes"}, {6, "date"}},
    true, true, L"time entry", L"time entries"};

}  // namespace

const ObjectKind* KindOfType(int objectType, bool& isList) {
    // isList is set for every type, and it is false for types that are not known.
    isList = objectType == kClients || objectType == kProjects || objectType == kTasks || objectType == kTimeEntries;
    switch (objectType) {
    case kClient:
    case kClients:
        return &kClientKind;
    case kProject:
    case kProjects:
        return &kProjectKind;
    case kTask:
    case kTasks:
        return &kTaskKind;
    case kTimeEntry:
    case kTimeEntries:
        return &kTimeEntryKind;
    default:
        // A null result is turned into a message naming the type through TypeName.
        return nullptr;
    }
}

std::wstring TypeName(int objectType) {
    switch (objectType) {
    // Several ids share one message; for example, 6 and 7 both give "invoices".
    case 1: case 3: case 5: case 8: return L"Blinksale objects";
    case 6: case 7: return L"invoices";
    case 9: case 10: return L"items";
    case 11: case 12: return L"payments";
    case 13: case 14: return L"taxes";
    case kStaff: return L"staff records";
    // Any other id appears as a number, so 99 gives "objects of type 99".
    default: return L"objects of type " + std::to_wstring(objectType);
    }
}

bool IsSingleObjectType(int objectType) {
    switch (objectType) {
    // This covers kClient, kProject, kTask, kTimeEntry, kStaff and type 6; list ids such as 4, 15,
    // 17 and 19 give false.
    case 1: case 2: case 5: case 6: case 9: case 12: case 14: case 16: case 18: case 20: case 21:
        return true;
    default:
        return false;
    }
}

}  // namespace tallyport
