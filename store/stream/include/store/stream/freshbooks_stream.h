#pragma once
// The offline data stream: reads and writes FreshBooks objects in the local database, for one
// account name and one user name, as the online connector would at FreshBooks.

#include <cstddef>
#include <string>

#include "ledgerweave/data_stream.h"
#include "platform/threading.h"

namespace quillmere::ledgerWeave::Freshbooks {

// Save, Delete and Load each hold the store lock (see SetStoreLock) and the process-wide named
// lock "stowkeeperfreshbooks", and run in one transaction: a failure rolls the whole operation
// back and reaches the caller as thrown (the stream's own messages as std::wstring). Objects of a
// type the stream does not keep are left alone (Load still empties both of their layers).
class FreshbooksStream final : public DataStream {
public:
    FreshbooksStream(std::wstring account, std::wstring user);
    ~FreshbooksStream() override;

    int Save(Object* object) override;
    int Delete(Object* object) override;
    void Load(Object* object, RequestParams* params) override;
    ObjectProviderData* CreateProviderData(int objectType) override;
    // Drops the registry entry of this stream's key when it is this stream (under the store lock),
    // then deletes the stream.
    void Release() override;

    const std::wstring& GetAccount() const { return account_; }
    const std::wstring& GetUser() const { return user_; }

private:
    std::wstring account_;
    std::wstring user_;
};

// The streams handed out, by (account, user), compared as whole texts with letter case counting.
// The first stream of a key is registered; a second one of the same key lives unregistered.
class OfflineStreamRegistry {
public:
    static FreshbooksStream* Create(const std::wstring& account, const std::wstring& user);
    // Deletes every registered stream and empties the registry (at library exit).
    static void ReleaseAll();
    // The number of registered streams. The first call makes the registry and its lock, which
    // end in the reverse order of their making.
    static std::size_t Count();
    static bool IsRegistered(const FreshbooksStream* stream);

private:
    friend class FreshbooksStream;
    static void Remove(const FreshbooksStream* stream);
};

// The lock that every stream operation and GetFreshbooksStream hold around their work: the
// library's store-wide lock, which also serialises the exports that share the database session.
// Until it is set the stream uses a recursive lock of its own.
void SetStoreLock(Threading::SyncObject* lock);

// The entry of the library's ordinal 4: a new stream for (account, user), registered when its key
// is free. Null texts count as empty.
DataStream* GetFreshbooksStream(const wchar_t* account, const wchar_t* user);

}  // namespace quillmere::ledgerWeave::Freshbooks
