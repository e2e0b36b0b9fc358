/*
 * Keeps a process-wide table that maps integer handles to object ids, each with a committed and a
 * current value and a reference count, plus a stack of journals; each table operation runs under a
 * NamedSignal lock. SharedObjectId holds one handle and counts references on it, so its copies
 * share one id and a SetId through one copy shows through all. A journal lists the handles whose
 * id changed while a transaction or savepoint was open, so ending it commits or restores just
 * those entries. FB::Object reads, writes and deletes its OBJECTS row through the installed
 * DatabaseSession, and TransactionScope opens a session scope and rolls it back on destruction
 * unless Commit ran first.
 */
#include "store/db/object.h"

#include "store/db/session.h"

#include "platform/named_signal.h"

#include <map>
#include <vector>

namespace {

// committed is the id as of the last commit and current the id readers get; a rollback copies
// committed back into current.
struct Entry {
    long committed = 0;
    long current = 0;
    int references = 0;
};

struct Registry {
    std::map<int, Entry> entries;
    int lastHandle = 0;
    // Each open transaction or savepoint pushes one list; a handle changed twice is listed twice,
    // which does no harm since settling it copies the same values again.
    std::vector<std::vector<int>> journals;  // innermost last
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Every registry operation holds the named lock for its whole run.
class RegistryLock {
public:
    RegistryLock() : signal_(LockName()) {}

private:
    static const std::wstring& LockName() {
        static const std::wstring name = L"lock_aqorx_trans_ids";
        return name;
    }
    NamedSignal signal_;
};

DatabaseSession& Session() { return DatabaseSession::GetInstalled(); }

}  // namespace

// ---- ObjectIdRegistry -------------------------------------------------------------------------

namespace ObjectIdRegistry {

int AddForId(long id) {
    RegistryLock lock;
    Registry& r = TheRegistry();
    // Handles start at 1 and only grow, so 0 is never live and doubles as the not-found answer of
    // AddRef, Release and GetId; a removed handle is never handed out again.
    const int handle = ++r.lastHandle;
    // The count starts at 0: the caller must AddRef the handle, as SharedObjectId's constructor
    // does, before any Release.
    r.entries[handle] = Entry{id, id, 0};
    return handle;
}

int AddRef(int handle) {
    RegistryLock lock;
    auto it = TheRegistry().entries.find(handle);
    // Returns the new count, e.g. 1 after the first AddRef of a fresh handle.
    return it == TheRegistry().entries.end() ? 0 : ++it->second.references;
}

int Release(int handle) {
    RegistryLock lock;
    auto it = TheRegistry().entries.find(handle);
    return it == TheRegistry().entries.end() ? 0 : --it->second.references;
}

void Remove(int handle) {
    RegistryLock lock;
    TheRegistry().entries.erase(handle);
}

long GetId(int handle) {
    RegistryLock lock;
    auto it = TheRegistry().entries.find(handle);
    return it == TheRegistry().entries.end() ? 0 : it->second.current;
}

void SetId(int handle, long id) {
    RegistryLock lock;
    Registry& r = TheRegistry();
    auto it = r.entries.find(handle);
    if (it == r.entries.end())
        return;
    it->second.current = id;
    // With no journal open the change is recorded nowhere, and only CommitAll or RollbackAll
    // settle it.
    if (!r.journals.empty())
        r.journals.back().push_back(handle);
}

void CommitAll() {
    RegistryLock lock;
    for (auto& [handle, entry] : TheRegistry().entries)
        entry.committed = entry.current;
}

void RollbackAll() {
    RegistryLock lock;
    for (auto& [handle, entry] : TheRegistry().entries)
        entry.current = entry.committed;
}

void OpenJournal() {
    RegistryLock lock;
    TheRegistry().journals.emplace_back();
}

namespace {
void EndJournal(bool commit) {
    RegistryLock lock;
    Registry& r = TheRegistry();
    if (r.journals.empty())
        return;
    // The list is moved out first because pop_back destroys the slot it lives in.
    std::vector<int> journal = std::move(r.journals.back());
    r.journals.pop_back();
    for (int handle : journal) {
        auto it = r.entries.find(handle);
        // An entry removed since it was changed is skipped.
        if (it == r.entries.end())
            continue;
        if (commit)
            it->second.committed = it->second.current;
        else
            it->second.current = it->second.committed;
    }
}
}  // namespace

void CommitJournal() { EndJournal(true); }
void RollbackJournal() { EndJournal(false); }

// Discards the innermost list without touching any entry, so the ids it recorded keep their
// current values.
void DropJournal() {
    RegistryLock lock;
    if (!TheRegistry().journals.empty())
        TheRegistry().journals.pop_back();
}

std::size_t EntryCount() {
    RegistryLock lock;
    return TheRegistry().entries.size();
}

}  // namespace ObjectIdRegistry

// ---- SharedObjectId ---------------------------------------------------------------------------

SharedObjectId::SharedObjectId(long id) : handle_(ObjectIdRegistry::AddForId(id)) {
    // AddForId left the count at 0; this makes it 1 for this owner.
    ObjectIdRegistry::AddRef(handle_);
}

SharedObjectId::SharedObjectId(const SharedObjectId& other) : handle_(other.handle_) {
    ObjectIdRegistry::AddRef(handle_);
}

SharedObjectId& SharedObjectId::operator=(const SharedObjectId& other) {
    Assign(other);
    return *this;
}

SharedObjectId::~SharedObjectId() {
    // The last owner's release brings the count to 0 and erases the entry.
    if (ObjectIdRegistry::Release(handle_) <= 0)
        ObjectIdRegistry::Remove(handle_);
}

void SharedObjectId::Assign(const SharedObjectId& other) {
    if (other.handle_ == handle_)
        return;
    ObjectIdRegistry::AddRef(other.handle_);
    if (ObjectIdRegistry::Release(handle_) <= 0)
        ObjectIdRegistry::Remove(handle_);
    handle_ = other.handle_;
}

void SharedObjectId::AssignId(long id) {
    // A fresh entry rather than a change of the shared one: other copies keep the old id, unlike
    // SetId, which all copies see.
    const int fresh = ObjectIdRegistry::AddForId(id);
    ObjectIdRegistry::AddRef(fresh);
    if (ObjectIdRegistry::Release(handle_) <= 0)
        ObjectIdRegistry::Remove(handle_);
    handle_ = fresh;
}

long SharedObjectId::GetId() const { return ObjectIdRegistry::GetId(handle_); }

void SharedObjectId::SetId(long id) { ObjectIdRegistry::SetId(handle_, id); }

// ---- FB::Object -------------------------------------------------------------------------------

namespace FB {

Object::Object() = default;

Object::Object(long id, bool modified) : modified_(modified) {
    // Id 0 stands for a new object whose row stays default; a nonzero id with no row makes
    // LoadObjectRow throw.
    if (id != 0)
        Session().LoadObjectRow(id, row_);
}

// The copied OBJECT_ID shares its handle, so an id that a later Save gives one object shows in the
// other.
Object::Object(const Object& other) : modified_(other.modified_), row_(other.row_) {}

Object::~Object() = default;

bool Object::Save() {
    BeforeSave();
    Session().SaveObjectRow(row_);
    return true;
}

void Object::Delete() {
    BeforeDelete();
    Session().DeleteObjectRow(row_.OBJECT_ID.GetId());
}

bool Object::IsPersistent() const { return row_.OBJECT_ID.GetId() != 0; }

}  // namespace FB

// ---- TransactionScope -------------------------------------------------------------------------

TransactionScope::TransactionScope() : session_(&Session()) {
    // 0 means the scope began its own transaction; a positive number names a savepoint inside the
    // batch's transaction.
    savepoint_ = session_->OpenScope();
    open_ = true;
}

void TransactionScope::Commit() {
    if (!open_)
        return;
    session_->CloseScope(savepoint_, true);  // commits the ids this transaction assigned
    open_ = false;
}

TransactionScope::~TransactionScope() {
    if (!open_)
        return;
    // A destructor must not throw, so a failing rollback is swallowed.
    try {
        session_->CloseScope(savepoint_, false);  // and sets the ids it assigned back
    } catch (...) {
    }
}

// ---- OBJECTS statements -----------------------------------------------------------------------

void DatabaseSession::LoadObjectRow(long id, FB::ObjectRow& row) {
    DatabaseAccess access(*this);
    bool found = false;
    try {
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT OBJECT_ID, CREATED_ON, MODIFIED_ON, CREATED_BY, MODIFIED_BY FROM OBJECTS "
                       L"WHERE OBJECT_ID = ?;\n",
                       ibase::ibParams().Long(id));
        if (reader.Fetch()) {
            found = true;
            ibase::ibData data(&reader);
            // AssignId puts the loaded id in a fresh entry outside every journal, so rolling back
            // the enclosing transaction does not clear it.
            row.OBJECT_ID.AssignId(data.GetLong(0));
            data.GetTimestamp(1, row.CREATED_ON);
            data.GetTimestamp(2, row.MODIFIED_ON);
            row.CREATED_BY = static_cast<int>(data.GetLong(3));
            row.MODIFIED_BY = static_cast<int>(data.GetLong(4));
        }
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
    if (!found)
        throw FB::DbException(L"");
}

void DatabaseSession::SaveObjectRow(FB::ObjectRow& row) {
    // A negative id counts as 0 and takes the insert path, e.g. -5 becomes 0.
    const long id = NonNegativeId(row.OBJECT_ID.GetId());
    row.MODIFIED_BY = 0;
    const struct tm now = LocalTimeNow();
    // An existing row only gets a new MODIFIED_ON; its creation columns stay as they are.
    if (id > 0) {
        ExecuteSql(L"UPDATE OBJECTS SET MODIFIED_ON = ?,MODIFIED_BY = NULL WHERE OBJECT_ID = ?;",
                   ibase::ibParams().Timestamp(now).Long(id));
        return;
    }
    row.CREATED_BY = 0;
    DatabaseAccess access(*this);
    // The returned id reaches the row through SetId and so into the innermost journal: a rollback
    // sets it back to the id it had before, 0 for a new object.
    if (!IsInTransaction())
        throw std::wstring(L"A new object can only be saved inside a transaction.");
    try {
        // The database hands out the id; RETURNING gives it back without a scan of OBJECTS.
        ibase::ibReader reader(access.Database());
        reader.Execute(L"INSERT INTO OBJECTS (CREATED_ON,MODIFIED_ON,CREATED_BY,MODIFIED_BY) "
                       L"VALUES (?,?,NULL,NULL) RETURNING OBJECT_ID;",
                       ibase::ibParams().Timestamp(now).Timestamp(now));
        if (reader.Fetch())
            row.OBJECT_ID.SetId(ibase::ibData(&reader).GetLong(0));
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}

void DatabaseSession::DeleteObjectRow(long id) {
    // The row's id is not cleared here, so IsPersistent stays true after a delete.
    ExecuteSql(L"DELETE FROM OBJECTS  WHERE OBJECT_ID = ?;\n", ibase::ibParams().Long(id));
}
