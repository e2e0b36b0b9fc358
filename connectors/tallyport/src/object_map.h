#pragma once
// Which API methods and XML elements carry each object type, field by field.

#include <string>
#include <vector>

namespace tallyport {

// Object type ids of the accounting library.
enum ObjectTypeId {
    kClient = 2,
    kClients = 4,
    kProjects = 15,
    kProject = 16,
    kTasks = 17,
    kTask = 18,
    kTimeEntries = 19,
    kTimeEntry = 20,
    kStaff = 21,
};

// Project fields that carry its task list.
inline constexpr int kProjectTaskIdField = 7;
inline constexpr int kProjectTaskCountField = 8;
inline constexpr int kProjectTasksModifiedField = 9;
inline constexpr const wchar_t* kTasksModifiedMarker = L"tasks_modified";

struct FieldElement {
    int field;
    const char* element;
};

struct ObjectKind {
    const char* prefix;       // method prefix and element of one object: "time_entry"
    const char* listElement;  // "time_entries"
    std::vector<FieldElement> single;  // fields of one object; field 1, the service id, first
    std::vector<FieldElement> items;   // fields of a list item; field 1 first
    bool saves;               // create and update are offered
    bool deletes;             // delete is offered
    const wchar_t* singular;  // for messages: "time entry"
    const wchar_t* plural;    // "time entries"
};

// The kind of an object type and whether the type is its list; null for a type that this
// connector does not exchange with the service (invoices, items, ..., Blinksale objects; staff
// is handled apart).
const ObjectKind* KindOfType(int objectType, bool& isList);

// For messages about a type that the connector does not exchange: "invoices", "Blinksale objects".
std::wstring TypeName(int objectType);

// True for the types whose data layer keeps committed and pending values (single objects).
bool IsSingleObjectType(int objectType);

}  // namespace tallyport
