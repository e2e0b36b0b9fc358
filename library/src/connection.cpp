/*
 * Builds library objects by type code and gives each one a pending layer from the write stream and
 * a loaded layer from the read stream. Loads then go to the read stream, while saves and deletes
 * go to the write stream, so reading and writing can use different providers. The connection owns
 * both streams and releases each one once when it is destroyed.
 */
#include "ledgerweave/connection.h"

#include <utility>

#include "ledgerweave/objects.h"

namespace quillmere::ledgerWeave {

namespace {

// An unknown type code answers nullptr, which CreateObject passes on before touching either
// stream.
Object* NewObject(int type, Connection* c) {
    switch (type) {
    case kBlinksaleClient: return new BlinksaleClient(c);
    case kFreshbooksClient: return new FreshbooksClient(c);
    case kBlinksaleClients: return new BlinksaleClients(c);
    case kFreshbooksClients: return new FreshbooksClients(c);
    case kBlinksaleInvoice: return new BlinksaleInvoice(c);
    case kFreshbooksInvoice: return new FreshbooksInvoice(c);
    case kFreshbooksInvoices: return new FreshbooksInvoices(c);
    case kBlinksaleInvoices: return new BlinksaleInvoices(c);
    case kFreshbooksItem: return new FreshbooksItem(c);
    case kFreshbooksItems: return new FreshbooksItems(c);
    case kFreshbooksPayments: return new FreshbooksPayments(c);
    case kFreshbooksPayment: return new FreshbooksPayment(c);
    case kFreshbooksTaxes: return new FreshbooksTaxes(c);
    case kFreshbooksTax: return new FreshbooksTax(c);
    case kFreshbooksProjects: return new FreshbooksProjects(c);
    case kFreshbooksProject: return new FreshbooksProject(c);
    case kFreshbooksTasks: return new FreshbooksTasks(c);
    case kFreshbooksTask: return new FreshbooksTask(c);
    case kFreshbooksTimeEntries: return new FreshbooksTimeEntries(c);
    case kFreshbooksTimeEntry: return new FreshbooksTimeEntry(c);
    case kFreshbooksStaff: return new FreshbooksStaff(c);
    default: return nullptr;
    }
}

}  // namespace

Connection::Connection(DataStream* writeStream, DataStream* readStream, int providerKind,
                       std::wstring account, std::wstring user)
    : writeStream_(writeStream),
      readStream_(readStream),
      providerKind_(providerKind),
      account_(std::move(account)),
      user_(std::move(user)) {}

Connection::~Connection() {
    // Each stream goes back exactly once, also when only one is set or both sides share one.
    DataStream* write = std::exchange(writeStream_, nullptr);
    DataStream* read = std::exchange(readStream_, nullptr);
    if (write)
        write->Release();
    // When both pointers name the same stream, this check keeps it from being released twice.
    if (read && read != write)
        read->Release();
}

// The object keeps a raw pointer to this connection for Load, Save and Delete, so the connection
// must outlive every object it creates.
std::shared_ptr<Object> Connection::CreateObject(int objectType) {
    std::shared_ptr<Object> object(NewObject(objectType, this));
    if (!object)
        return nullptr;
    // Both layers are made for the object's own type code, so each stream can supply the layer
    // that fits that type.
    object->writeData_ = writeStream_->CreateProviderData(objectType);
    object->readData_ = readStream_->CreateProviderData(objectType);
    return object;
}

void Connection::Load(Object* object, RequestParams* params) {
    readStream_->Load(object, params);
}

void Connection::Save(Object* object) {
    writeStream_->Save(object);
}

void Connection::Delete(Object* object) {
    writeStream_->Delete(object);
}

}  // namespace quillmere::ledgerWeave
