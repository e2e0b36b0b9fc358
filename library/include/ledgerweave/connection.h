#pragma once
// An open provider session and the factory of every accounting object.

#include <memory>
#include <string>

#include "ledgerweave/data_stream.h"
#include "ledgerweave/object.h"

namespace quillmere::ledgerWeave {

class RequestParams;

// Pairs a write stream (saves and deletes) with a read stream (loads); both may be the same
// stream. The connection does not delete its streams: it gives each one back with Release when
// it is destroyed, exactly once, also when it holds only one of them or one stream on both sides.
class Connection {
public:
    Connection(DataStream* writeStream, DataStream* readStream, int providerKind,
               std::wstring account, std::wstring user);
    virtual ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A new object of the type (kFirstObjectType .. kLastObjectType) bound to this connection,
    // its changes layer made by the write stream and its loaded layer by the read stream; null
    // for any other id. Needs both streams. The object must go before the connection does.
    std::shared_ptr<Object> CreateObject(int objectType);

    // The same, typed: Create<FreshbooksClient>().
    template <class T>
    std::shared_ptr<T> Create() {
        return std::static_pointer_cast<T>(CreateObject(T::kType));
    }

    void Load(Object* object, RequestParams* params);  // read stream
    void Save(Object* object);                         // write stream
    void Delete(Object* object);                       // write stream

    DataStream* GetWriteStream() const { return writeStream_; }
    DataStream* GetReadStream() const { return readStream_; }
    int GetProviderKind() const { return providerKind_; }
    const std::wstring& GetAccount() const { return account_; }
    const std::wstring& GetUser() const { return user_; }

private:
    DataStream* writeStream_;
    DataStream* readStream_;
    int providerKind_;
    std::wstring account_;
    std::wstring user_;
};

}  // namespace quillmere::ledgerWeave
