/*
 * Implements the offline stream and its registry. Streams live in a function-local map keyed by
 * (account, user), and every operation serialises on StoreLock(), which is either the lock given
 * to SetStoreLock or a lock of its own. Save, Delete and Load each take the named lock, look up
 * the account by provider and name, and hand the object to the detail functions inside a
 * TransactionScope. They commit only when those functions return, after which Save writes the new
 * service id back into the object.
 */
#include "store/stream/freshbooks_stream.h"

#include <map>
#include <utility>

#include "offline_operations.h"
#include "ledgerweave/object.h"
#include "ledgerweave/request_params.h"
#include "platform/named_signal.h"
#include "store/schema/entities.h"
#include "store/stream/field_map.h"
#include "store/stream/provider_data.h"

namespace quillmere::ledgerWeave::Freshbooks {
namespace {

using Key = std::pair<std::wstring, std::wstring>;

std::map<Key, FreshbooksStream*>& Streams() {
    // The map is built on the first call. Count takes StoreLock() before calling here, so the
    // lock's own static is built first and therefore outlives the map.
    static std::map<Key, FreshbooksStream*> streams;
    return streams;
}

// Not owned: nothing here deletes it, and every StoreLock() call reads it without holding a lock.
Threading::SyncObject* g_storeLock = nullptr;

Threading::SyncObject& StoreLock() {
    static Threading::CriticalSection own;
    return g_storeLock ? *g_storeLock : own;
}

const wchar_t kStreamLock[] = L"stowkeeperfreshbooks";
const wchar_t kProvider[] = L"Freshbooks";

// The account's id; when it has no row, a new ACCOUNTS row inside the open transaction.
long CreateAccount(const std::wstring& name) {
    // Only called with the transaction open, so a later failure rolls the new account back along
    // with the rest.
    STK::Account account;
    account.SetName(name);
    account.SetProvider(kProvider);
    account.Save();
    return account.GetId();
}

}  // namespace

FreshbooksStream::FreshbooksStream(std::wstring account, std::wstring user)
    : account_(std::move(account)), user_(std::move(user)) {}

FreshbooksStream::~FreshbooksStream() = default;

int FreshbooksStream::Save(Object* object) {
    Threading::ScopedLock store(StoreLock());
    NamedSignal lock(kStreamLock);
    const int type = object->GetType();
    if (!detail::SavesType(type))
        return 0;
    long account = STK::Account::FindId(kProvider, account_);
    std::wstring remoteId;
    {
        TransactionScope transaction;
        if (account == 0)
            account = CreateAccount(account_);
        remoteId = detail::SaveObject(*object, type, account);
        transaction.Commit();
    }
    // A tax is known by its name, so it gets no id. Other types get the new id in both layers, so
    // a read answers it at once without a reload.
    if (type != kFreshbooksTax) {
        object->GetWriteData()->SetValue(kServiceIdField, 0, remoteId);
        object->GetReadData()->SetValue(kServiceIdField, 0, remoteId);
    }
    return 0;
}

int FreshbooksStream::Delete(Object* object) {
    Threading::ScopedLock store(StoreLock());
    NamedSignal lock(kStreamLock);
    const int type = object->GetType();
    // Types that DeletesType refuses, payments among them, return 0 without touching the store.
    if (!detail::DeletesType(type))
        return 0;
    const long account = STK::Account::FindId(kProvider, account_);
    TransactionScope transaction;
    if (account == 0)
        throw std::wstring(L"Account is not known.");
    detail::DeleteObject(*object, type, account);
    transaction.Commit();
    return 0;
}

void FreshbooksStream::Load(Object* object, RequestParams* params) {
    Threading::ScopedLock store(StoreLock());
    NamedSignal lock(kStreamLock);
    // Object::Reset, skipping a layer that the object does not have (types the store keeps no bag for).
    if (ObjectProviderData* loaded = object->GetReadData())
        loaded->Clear();
    if (ObjectProviderData* changes = object->GetWriteData())
        changes->Clear();
    const int type = object->GetType();
    if (!detail::LoadsType(type))
        return;
    TransactionScope transaction;
    long account = STK::Account::FindId(kProvider, account_);
    if (account == 0)
        account = CreateAccount(account_);
    static const FreshbooksParams kNoFilter;
    // A null params means no filter at all; a non-null one is cast to FreshbooksParams without any
    // check.
    const auto* filter = params ? static_cast<const FreshbooksParams*>(params) : &kNoFilter;
    detail::LoadObject(*object, type, account, *filter);
    transaction.Commit();
}

ObjectProviderData* FreshbooksStream::CreateProviderData(int objectType) {
    return CreateOfflineProviderData(objectType);
}

void FreshbooksStream::Release() {
    {
        // Streams are made and given back on more than one thread (the program's list loader).
        Threading::ScopedLock store(StoreLock());
        // Only the erase needs the lock; the delete runs after the lock is released.
        OfflineStreamRegistry::Remove(this);
    }
    delete this;
}

FreshbooksStream* OfflineStreamRegistry::Create(const std::wstring& account, const std::wstring& user) {
    auto* stream = new FreshbooksStream(account, user);
    // emplace leaves an occupied key untouched, so a second stream of the same key is returned
    // unregistered, and ReleaseAll does not delete it.
    Streams().emplace(Key(account, user), stream);  // an occupied key keeps its stream
    return stream;
}

void OfflineStreamRegistry::ReleaseAll() {
    // Not while a stream operation of another thread runs: it would go on in a deleted stream.
    Threading::ScopedLock store(StoreLock());
    auto& streams = Streams();
    for (auto& entry : streams)
        delete entry.second;
    streams.clear();
}

std::size_t OfflineStreamRegistry::Count() {
    Threading::ScopedLock store(StoreLock());
    return Streams().size();
}

bool OfflineStreamRegistry::IsRegistered(const FreshbooksStream* stream) {
    // Takes no lock itself; Remove calls it while holding the store lock.
    const auto it = Streams().find(Key(stream->GetAccount(), stream->GetUser()));
    return it != Streams().end() && it->second == stream;
}

void OfflineStreamRegistry::Remove(const FreshbooksStream* stream) {
    // A twin of the registered stream must not take the registered one's entry with it.
    if (IsRegistered(stream))
        Streams().erase(Key(stream->GetAccount(), stream->GetUser()));
}

void SetStoreLock(Threading::SyncObject* lock) { g_storeLock = lock; }

DataStream* GetFreshbooksStream(const wchar_t* account, const wchar_t* user) {
    Threading::ScopedLock store(StoreLock());
    return OfflineStreamRegistry::Create(account ? account : L"", user ? user : L"");
}

}  // namespace quillmere::ledgerWeave::Freshbooks
