#pragma once
// Persistent objects: the OBJECTS row every stored thing has, the shared ids that follow a
// transaction's commit or rollback, the unit of work and the store's exception for missing rows.

#include <cstddef>
#include <ctime>
#include <string>

// The process-wide table of shared object ids. Each entry holds a committed id, a current id and
// a reference count. Ids set while a transaction is open are journalled with that transaction:
// its commit makes them committed, its rollback sets them back; nested transactions keep journals
// of their own.
namespace ObjectIdRegistry {
int AddForId(long id);
int AddRef(int handle);
int Release(int handle);
void Remove(int handle);
long GetId(int handle);
// Sets the current id and journals the entry with the innermost open transaction.
void SetId(int handle, long id);
// Every entry whose current id differs from its committed id.
void CommitAll();
void RollbackAll();

// Journals, one per open transaction (innermost last).
void OpenJournal();
void CommitJournal();    // committed id = current id for the entries of the innermost journal
void RollbackJournal();  // current id = committed id for them
void DropJournal();      // forgets the innermost journal and changes nothing
std::size_t EntryCount();
}  // namespace ObjectIdRegistry

// A handle to a registry entry; copies share the entry.
class SharedObjectId {
public:
    explicit SharedObjectId(long id = 0);
    SharedObjectId(const SharedObjectId& other);
    SharedObjectId& operator=(const SharedObjectId& other);  // as Assign
    ~SharedObjectId();

    void Assign(const SharedObjectId& other);
    void AssignId(long id);
    long GetId() const;
    long Value() const { return GetId(); }
    void SetId(long id);
    int Handle() const { return handle_; }

private:
    int handle_;
};

namespace FB {

// The store's exception for missing rows and similar failures.
class DbException {
public:
    explicit DbException(const std::wstring& message) : message_(message) {}
    std::wstring GetMessage() const { return message_; }

private:
    std::wstring message_;
};

// A row of OBJECTS.
struct ObjectRow {
    SharedObjectId OBJECT_ID{0};
    struct tm CREATED_ON {};
    struct tm MODIFIED_ON {};
    int CREATED_BY = 0;
    int MODIFIED_BY = 0;
};

// Base of every persistent class.
class Object {
public:
    Object();
    Object(long id, bool modified);  // loads the OBJECTS row when the id is not 0
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual void Hook() {}
    virtual void BeforeSave() {}
    virtual void BeforeDelete() {}
    virtual std::wstring GetTag() const = 0;
    virtual std::wstring GetTypeName() const = 0;
    virtual std::wstring GetLabel() const { return std::wstring(); }
    virtual bool Save();
    virtual void Delete();
    virtual Object* Clone() const = 0;
    virtual bool IsPersistent() const;
    virtual bool IsValid() const { return true; }
    virtual long GetId() const = 0;

    void SetModified(bool modified) { modified_ = modified; }
    bool IsModified() const { return modified_; }
    ObjectRow& GetObjectRow() { return row_; }
    const ObjectRow& GetObjectRow() const { return row_; }

private:
    bool modified_ = false;
    ObjectRow row_;
};

}  // namespace FB

// One transaction of the installed session (in a save batch, a savepoint of the batch).
// Committing also commits the ids it assigned; destroying it uncommitted rolls the transaction
// and those ids back (errors swallowed).
class TransactionScope {
public:
    TransactionScope();
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    void Commit();
    bool IsOpen() const { return open_; }

private:
    class DatabaseSession* session_;
    int savepoint_ = 0;  // in a save batch: the savepoint it stands for
    bool open_ = false;
};
