#pragma once
// Base of every accounting entity and collection.

#include <string>

#include "ledgerweave/provider_data.h"

namespace quillmere::ledgerWeave {

class Connection;
class RequestParams;

// Object type ids: the factory, every GetType and the local store's stream use these numbers.
enum ObjectType : int {
    kBlinksaleClient = 1,
    kFreshbooksClient = 2,
    kBlinksaleClients = 3,
    kFreshbooksClients = 4,
    kBlinksaleInvoice = 5,
    kFreshbooksInvoice = 6,
    kFreshbooksInvoices = 7,
    kBlinksaleInvoices = 8,
    kFreshbooksItem = 9,
    kFreshbooksItems = 10,
    kFreshbooksPayments = 11,
    kFreshbooksPayment = 12,
    kFreshbooksTaxes = 13,
    kFreshbooksTax = 14,
    kFreshbooksProjects = 15,
    kFreshbooksProject = 16,
    kFreshbooksTasks = 17,
    kFreshbooksTask = 18,
    kFreshbooksTimeEntries = 19,
    kFreshbooksTimeEntry = 20,
    kFreshbooksStaff = 21,
};
inline constexpr int kFirstObjectType = kBlinksaleClient;
inline constexpr int kLastObjectType = kFreshbooksStaff;

// An object keeps all its data in two layers made by its connection's streams: the changes
// layer (written by every setter) and the loaded layer (filled by Load).
//
// Reading a key: the changes layer's value when it reports the key as changed, else the loaded
// layer's. Counting a field: the changes layer's count when it reports (field, 0) as changed,
// else the loaded layer's. Collections read the loaded layer only.
//
// Binary contract: the local store works on objects made in the program with its own build of
// this library, so the leading part stays as it is: the virtual table (destructor, GetType,
// FindNextIndex, in this order), then the connection, the changes layer, the loaded layer and
// the modified flag. Derived classes add no data members.
class Object {
public:
    virtual ~Object();
    virtual int GetType() const = 0;
    // The loaded layer's FindNextIndex.
    virtual int FindNextIndex(int field, const std::wstring& value, unsigned int* cursor) const;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The read stream fills the loaded layer; then the modified flag is cleared. Failures of the
    // stream pass unchanged and leave the flag as it was.
    void Load(RequestParams* params);
    // The write stream saves the object; then the loaded layer and the changes layer are
    // committed (in this order) and the modified flag is cleared. When the stream throws,
    // nothing is committed and the flag stays.
    void Save();
    // The write stream deletes the entity; the object itself is left as it is.
    void Delete();
    // Clears the loaded layer, then the changes layer.
    void Reset();

    ObjectProviderData* GetReadData() const { return readData_; }
    ObjectProviderData* GetWriteData() const { return writeData_; }
    Connection* GetConnection() const { return connection_; }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    std::wstring ReadValue(int field, int index = 0) const;
    int ReadCount(int field) const;

protected:
    explicit Object(Connection* connection);

    // Typed reads of one key by the read rule: an empty text gives 0, 0.0 and false.
    long ReadLong(int field, int index = 0) const;
    double ReadDouble(int field, int index = 0) const;
    bool ReadFlag(int field, int index = 0) const;  // true only for "1"

    // Setters: write the changes layer and mark the object modified.
    void WriteText(int field, int index, const std::wstring& value);
    void WriteLong(int field, int index, long value);      // "%ld"
    void WriteMoney(int field, int index, double value);   // "%.2f"
    // The service id (field 1): written without marking the object modified.
    void WriteServiceId(const std::wstring& id);

    // Collections: the loaded layer directly.
    int ItemCount(int field = 1) const;
    std::wstring ItemValue(int field, int index) const;
    // The first item whose field equals the text, ignoring case; -1 when none.
    int FindItemNoCase(int field, const std::wstring& text) const;

private:
    friend class Connection;

    Connection* connection_;
    ObjectProviderData* writeData_ = nullptr;  // changes layer, owned
    ObjectProviderData* readData_ = nullptr;   // loaded layer, owned
    bool modified_ = false;
};

}  // namespace quillmere::ledgerWeave
