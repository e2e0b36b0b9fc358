/*
 * Declares the entity and collection classes for clients, projects, tasks and time entries, each a
 * thin Object subclass whose kType selects it in Connection::CreateObject. Single-entity getters
 * go through ReadValue, ReadLong, ReadCount or ReadFlag, so a pending write is seen before the
 * loaded value. Collection getters go through ItemValue and ItemCount, which read only the loaded
 * layer. Setters write pending changes; Save hands these to the connection's write stream and then
 * commits both layers. In every single-entity enum, field 1 is the service id, written through
 * WriteServiceId, and field 0 is a local id that has a getter but no setter.
 */
#pragma once
// Clients, projects, tasks and time entries of the FreshBooks service, and the Blinksale clients.
// Single entities read their fields by the read rule of Object; collections read item i of the
// loaded layer. The field numbers are shared with every stream that fills or stores the objects.

#include <string>

#include "ledgerweave/object.h"

namespace quillmere::ledgerWeave {

// One Blinksale client; its fields are the connector's business.
class BlinksaleClient : public Object {
public:
    // Type code returned by GetType and matched in the connection's NewObject switch, so every
    // class must keep a distinct constant.
    static constexpr int kType = kBlinksaleClient;
    // Only the connection is stored here. Connection::CreateObject attaches the write and read
    // layers after construction, and every accessor goes through those layers.
    explicit BlinksaleClient(Connection* connection) : Object(connection) {}
    int GetType() const override;
};

// Collection of Blinksale clients: items counted by field 1; two text fields per item.
class BlinksaleClients : public Object {
public:
    static constexpr int kType = kBlinksaleClients;
    explicit BlinksaleClients(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Counts the consecutive items 0, 1, 2, ... of the loaded collection that hold field 1, so the
    // first item without field 1 ends the count.
    int GetCount() const { return ItemCount(1); }
    std::wstring GetField1(int i) const { return ItemValue(1, i); }
    std::wstring GetField2(int i) const { return ItemValue(2, i); }
};

// The display name of a client: "Org (Last, First)", "Org (First)", "(Last)", "Org" ...
std::wstring ClientDisplayName(const std::wstring& organization, const std::wstring& firstName,
                               const std::wstring& lastName);

// One FreshBooks client with contact fields, two address groups prefixed P and S, and the local
// bookkeeping fields.
class FreshbooksClient : public Object {
public:
    static constexpr int kType = kFreshbooksClient;
    // These numbers are positions in the layers and are shared with the streams, so adding a
    // member in the middle shifts every later field. kClientId must stay 1 because SetClientId
    // writes through WriteServiceId, which always targets field 1. kLocalOnly and kSyncId sit at
    // 25 and 26.
    enum Field : int {
        kLocalId = 0, kClientId, kFirstName, kLastName, kOrganization, kEmail, kUsername, kField7,
        kWorkPhone, kHomePhone, kMobile, kFax, kNotes, kPStreet1, kPStreet2, kPCity, kPState,
        kPCountry, kPCode, kSStreet1, kSStreet2, kSCity, kSState, kSCountry, kSCode, kLocalOnly,
        kSyncId,
    };
    explicit FreshbooksClient(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Parsed by ReadLong from the text of field 0; no setter of this class writes it.
    long GetLocalId() const { return ReadLong(kLocalId); }
    std::wstring GetClientId() const { return ReadValue(kClientId); }
    std::wstring GetFirstName() const { return ReadValue(kFirstName); }
    std::wstring GetLastName() const { return ReadValue(kLastName); }
    std::wstring GetOrganization() const { return ReadValue(kOrganization); }
    std::wstring GetEmail() const { return ReadValue(kEmail); }
    std::wstring GetUsername() const { return ReadValue(kUsername); }
    std::wstring GetField7() const { return ReadValue(kField7); }
    std::wstring GetWorkPhone() const { return ReadValue(kWorkPhone); }
    std::wstring GetHomePhone() const { return ReadValue(kHomePhone); }
    std::wstring GetMobile() const { return ReadValue(kMobile); }
    std::wstring GetFax() const { return ReadValue(kFax); }
    std::wstring GetNotes() const { return ReadValue(kNotes); }
    std::wstring GetPStreet1() const { return ReadValue(kPStreet1); }
    std::wstring GetPStreet2() const { return ReadValue(kPStreet2); }
    std::wstring GetPCity() const { return ReadValue(kPCity); }
    std::wstring GetPState() const { return ReadValue(kPState); }
    std::wstring GetPCountry() const { return ReadValue(kPCountry); }
    std::wstring GetPCode() const { return ReadValue(kPCode); }
    std::wstring GetSStreet1() const { return ReadValue(kSStreet1); }
    std::wstring GetSStreet2() const { return ReadValue(kSStreet2); }
    std::wstring GetSCity() const { return ReadValue(kSCity); }
    std::wstring GetSState() const { return ReadValue(kSState); }
    std::wstring GetSCountry() const { return ReadValue(kSCountry); }
    std::wstring GetSCode() const { return ReadValue(kSCode); }
    // True only when the text is exactly "1"; "0", the empty text and "true" all read false.
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    // Goes through WriteServiceId, which sets field 1 in the pending set but, unlike the other
    // setters, leaves the modified flag as it was.
    void SetClientId(const std::wstring& v) { WriteServiceId(v); }
    void SetFirstName(const std::wstring& v) { WriteText(kFirstName, 0, v); }
    void SetLastName(const std::wstring& v) { WriteText(kLastName, 0, v); }
    void SetOrganization(const std::wstring& v) { WriteText(kOrganization, 0, v); }
    void SetEmail(const std::wstring& v) { WriteText(kEmail, 0, v); }
    void SetUsername(const std::wstring& v) { WriteText(kUsername, 0, v); }
    void SetField7(const std::wstring& v) { WriteText(kField7, 0, v); }
    void SetWorkPhone(const std::wstring& v) { WriteText(kWorkPhone, 0, v); }
    void SetHomePhone(const std::wstring& v) { WriteText(kHomePhone, 0, v); }
    void SetMobile(const std::wstring& v) { WriteText(kMobile, 0, v); }
    void SetFax(const std::wstring& v) { WriteText(kFax, 0, v); }
    void SetNotes(const std::wstring& v) { WriteText(kNotes, 0, v); }
    void SetPStreet1(const std::wstring& v) { WriteText(kPStreet1, 0, v); }
    void SetPStreet2(const std::wstring& v) { WriteText(kPStreet2, 0, v); }
    void SetPCity(const std::wstring& v) { WriteText(kPCity, 0, v); }
    void SetPState(const std::wstring& v) { WriteText(kPState, 0, v); }
    void SetPCountry(const std::wstring& v) { WriteText(kPCountry, 0, v); }
    void SetPCode(const std::wstring& v) { WriteText(kPCode, 0, v); }
    void SetSStreet1(const std::wstring& v) { WriteText(kSStreet1, 0, v); }
    void SetSStreet2(const std::wstring& v) { WriteText(kSStreet2, 0, v); }
    void SetSCity(const std::wstring& v) { WriteText(kSCity, 0, v); }
    void SetSState(const std::wstring& v) { WriteText(kSState, 0, v); }
    void SetSCountry(const std::wstring& v) { WriteText(kSCountry, 0, v); }
    void SetSCode(const std::wstring& v) { WriteText(kSCode, 0, v); }
    // Stored as text through FormatLong; GetSyncId parses it back with ParseLong.
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }

    // Organisation, then the contact name in parentheses (see ClientDisplayName).
    std::wstring GetDisplayName() const;
};

// Loaded list of clients; FindById looks up an id with a case-insensitive linear scan.
class FreshbooksClients : public Object {
public:
    static constexpr int kType = kFreshbooksClients;
    // Collection fields are numbered apart from FreshbooksClient's: organization is 2 here but 4
    // on the entity, so entity and collection numbers cannot be used interchangeably.
    enum Field : int { kClientId = 1, kOrganization, kUsername, kFirstName, kLastName, kEmail };
    explicit FreshbooksClients(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Items are counted on field 1, the id. GetCount100 counts the consecutive items holding field
    // 100 instead, and the two counts can differ.
    int GetCount() const { return ItemCount(1); }
    int GetCount100() const { return ItemCount(100); }
    // Reads the loaded collection only; pending writes are never consulted for collection items.
    std::wstring GetClientId(int i) const { return ItemValue(kClientId, i); }
    std::wstring GetOrganization(int i) const { return ItemValue(kOrganization, i); }
    std::wstring GetUsername(int i) const { return ItemValue(kUsername, i); }
    std::wstring GetFirstName(int i) const { return ItemValue(kFirstName, i); }
    std::wstring GetLastName(int i) const { return ItemValue(kLastName, i); }
    std::wstring GetEmail(int i) const { return ItemValue(kEmail, i); }
    std::wstring GetDisplayName(int i) const;
    // Index of the first item whose id equals the text, ignoring case; -1 when none.
    int FindById(const std::wstring& id) const;
};

// The task list is stored as kTaskId at indexes 0 to count-1, with the count in kTaskCount. That
// is field 8, the field a single-object layer answers GetCount for.
class FreshbooksProject : public Object {
public:
    static constexpr int kType = kFreshbooksProject;
    // kTaskCount must remain 8 to match the layer's item-count field for projects. kProjectId must
    // stay 1 for WriteServiceId.
    enum Field : int {
        kLocalId = 0, kProjectId, kName, kDescription, kRate, kBillMethod, kClientId, kTaskId,
        kTaskCount, kTasksModified, kLocalOnly, kSyncId,
    };
    explicit FreshbooksProject(Connection* connection) : Object(connection) {}
    int GetType() const override;

    long GetLocalId() const { return ReadLong(kLocalId); }
    std::wstring GetProjectId() const { return ReadValue(kProjectId); }
    std::wstring GetName() const { return ReadValue(kName); }
    std::wstring GetDescription() const { return ReadValue(kDescription); }
    std::wstring GetRate() const { return ReadValue(kRate); }
    std::wstring GetBillMethod() const { return ReadValue(kBillMethod); }
    std::wstring GetClientId() const { return ReadValue(kClientId); }
    // ReadCount answers the pending count once field 8 item 0 has a pending change, and the loaded
    // count otherwise. For example, a pending "4" gives 4 while the loaded value still says 3.
    int GetTaskCount() const { return ReadCount(kTaskCount); }
    // Each slot reads its pending value first, so ids written with SetTaskId show before the
    // object is saved.
    std::wstring GetTaskId(int i) const { return ReadValue(kTaskId, i); }
    std::wstring GetTasksModified() const { return ReadValue(kTasksModified); }
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    // Writes field 1 through WriteServiceId, as for clients, so this call does not set the
    // modified flag.
    void SetProjectId(const std::wstring& v) { WriteServiceId(v); }
    void SetName(const std::wstring& v) { WriteText(kName, 0, v); }
    void SetDescription(const std::wstring& v) { WriteText(kDescription, 0, v); }
    void SetRate(const std::wstring& v) { WriteText(kRate, 0, v); }
    void SetBillMethod(const std::wstring& v) { WriteText(kBillMethod, 0, v); }
    void SetClientId(const std::wstring& v) { WriteText(kClientId, 0, v); }
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }
    // Writes task slot i and marks the task list changed.
    void SetTaskId(int i, const std::wstring& id);

    // Makes a free task slot at the position (-1: at the end), moving the later ids up; returns
    // its index. The caller fills it with SetTaskId.
    int InsertTask(int position);
    // Removes the slot at 0 <= position < GetTaskCount(), moving the later ids down.
    void RemoveTask(int position);

private:
    void WriteTaskCount(int count);
};

// The collection's fields 1 to 6 carry the same numbers as FreshbooksProject's fields of the same
// names.
class FreshbooksProjects : public Object {
public:
    static constexpr int kType = kFreshbooksProjects;
    enum Field : int { kProjectId = 1, kName, kDescription, kRate, kBillMethod, kClientId };
    explicit FreshbooksProjects(Connection* connection) : Object(connection) {}
    int GetType() const override;

    int GetCount() const { return ItemCount(1); }
    int GetCount100() const { return ItemCount(100); }
    std::wstring GetProjectId(int i) const { return ItemValue(kProjectId, i); }
    std::wstring GetName(int i) const { return ItemValue(kName, i); }
    std::wstring GetDescription(int i) const { return ItemValue(kDescription, i); }
    std::wstring GetRate(int i) const { return ItemValue(kRate, i); }
    std::wstring GetBillMethod(int i) const { return ItemValue(kBillMethod, i); }
    std::wstring GetClientId(int i) const { return ItemValue(kClientId, i); }
};

// One FreshBooks task; billable and rate stay texts, exactly as the layers hold them.
class FreshbooksTask : public Object {
public:
    static constexpr int kType = kFreshbooksTask;
    // kTaskId must stay 1 for WriteServiceId; kLocalOnly and kSyncId are 6 and 7.
    enum Field : int { kLocalId = 0, kTaskId, kName, kBillable, kRate, kDescription, kLocalOnly, kSyncId };
    explicit FreshbooksTask(Connection* connection) : Object(connection) {}
    int GetType() const override;

    long GetLocalId() const { return ReadLong(kLocalId); }
    std::wstring GetTaskId() const { return ReadValue(kTaskId); }
    std::wstring GetName() const { return ReadValue(kName); }
    std::wstring GetBillable() const { return ReadValue(kBillable); }  // "1" or "0"
    std::wstring GetRate() const { return ReadValue(kRate); }
    std::wstring GetDescription() const { return ReadValue(kDescription); }
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    void SetTaskId(const std::wstring& v) { WriteServiceId(v); }
    void SetName(const std::wstring& v) { WriteText(kName, 0, v); }
    // The text is stored as given; nothing here restricts it to "1" or "0".
    void SetBillable(const std::wstring& v) { WriteText(kBillable, 0, v); }
    void SetRate(const std::wstring& v) { WriteText(kRate, 0, v); }
    void SetDescription(const std::wstring& v) { WriteText(kDescription, 0, v); }
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }
};

class FreshbooksTasks : public Object {
public:
    static constexpr int kType = kFreshbooksTasks;
    // Numbers 1 to 5 match FreshbooksTask's fields of the same names.
    enum Field : int { kTaskId = 1, kName, kBillable, kRate, kDescription };
    explicit FreshbooksTasks(Connection* connection) : Object(connection) {}
    int GetType() const override;

    int GetCount() const { return ItemCount(1); }
    int GetCount100() const { return ItemCount(100); }
    std::wstring GetTaskId(int i) const { return ItemValue(kTaskId, i); }
    std::wstring GetName(int i) const { return ItemValue(kName, i); }
    std::wstring GetBillable(int i) const { return ItemValue(kBillable, i); }
    std::wstring GetRate(int i) const { return ItemValue(kRate, i); }
    std::wstring GetDescription(int i) const { return ItemValue(kDescription, i); }
    // Index of the first item whose id equals the text, ignoring case; -1 when none.
    int FindById(const std::wstring& id) const;
};

// One time entry; it refers to its project and task by their service ids, held as text.
class FreshbooksTimeEntry : public Object {
public:
    static constexpr int kType = kFreshbooksTimeEntry;
    enum Field : int {
        // kTimeEntryId must stay 1 for WriteServiceId; kDate is 6, kLocalOnly 7 and kSyncId 8.
        kLocalId = 0, kTimeEntryId, kProjectId, kTaskId, kHours, kNotes, kDate, kLocalOnly, kSyncId,
    };
    explicit FreshbooksTimeEntry(Connection* connection) : Object(connection) {}
    int GetType() const override;

    long GetLocalId() const { return ReadLong(kLocalId); }
    std::wstring GetTimeEntryId() const { return ReadValue(kTimeEntryId); }
    std::wstring GetProjectId() const { return ReadValue(kProjectId); }
    std::wstring GetTaskId() const { return ReadValue(kTaskId); }
    std::wstring GetHours() const { return ReadValue(kHours); }
    std::wstring GetNotes() const { return ReadValue(kNotes); }
    std::wstring GetDate() const { return ReadValue(kDate); }  // "YYYY-MM-DD"
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    void SetTimeEntryId(const std::wstring& v) { WriteServiceId(v); }
    void SetProjectId(const std::wstring& v) { WriteText(kProjectId, 0, v); }
    void SetTaskId(const std::wstring& v) { WriteText(kTaskId, 0, v); }
    // Hours are kept as text, so nothing is rounded on the way to the layer.
    void SetHours(const std::wstring& v) { WriteText(kHours, 0, v); }
    void SetNotes(const std::wstring& v) { WriteText(kNotes, 0, v); }
    // Stored as given; nothing here checks the "YYYY-MM-DD" shape that GetDate documents.
    void SetDate(const std::wstring& v) { WriteText(kDate, 0, v); }
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }
};

class FreshbooksTimeEntries : public Object {
public:
    static constexpr int kType = kFreshbooksTimeEntries;
    // Numbers 1 to 6 match FreshbooksTimeEntry's fields of the same names.
    enum Field : int { kTimeEntryId = 1, kProjectId, kTaskId, kHours, kNotes, kDate };
    explicit FreshbooksTimeEntries(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Counts the consecutive loaded items holding field 1, the time entry id.
    int GetCount() const { return ItemCount(1); }
    int GetCount100() const { return ItemCount(100); }
    std::wstring GetTimeEntryId(int i) const { return ItemValue(kTimeEntryId, i); }
    std::wstring GetProjectId(int i) const { return ItemValue(kProjectId, i); }
    std::wstring GetTaskId(int i) const { return ItemValue(kTaskId, i); }
    std::wstring GetHours(int i) const { return ItemValue(kHours, i); }
    std::wstring GetNotes(int i) const { return ItemValue(kNotes, i); }
    std::wstring GetDate(int i) const { return ItemValue(kDate, i); }
};

}  // namespace quillmere::ledgerWeave
