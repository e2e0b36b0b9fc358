// What libstowkeeper takes from the offline stream: the entry of ordinal 4, which runs under the
// store-wide lock like every export, and the release of the registered streams at unload.

#include "store/api/export_lock.h"
#include "store/api/offline_streams.h"
#include "store/stream/freshbooks_stream.h"

namespace stowkeeper {

void* OfflineStreamEntry() {
    // Stream operations share the library's database session with the exports.
    quillmere::ledgerWeave::Freshbooks::SetStoreLock(&ExportLock());
    return reinterpret_cast<void*>(&quillmere::ledgerWeave::Freshbooks::GetFreshbooksStream);
}

void ReleaseOfflineStreams() { quillmere::ledgerWeave::Freshbooks::OfflineStreamRegistry::ReleaseAll(); }

void MakeOfflineStreamRegistry() { quillmere::ledgerWeave::Freshbooks::OfflineStreamRegistry::Count(); }

}  // namespace stowkeeper
