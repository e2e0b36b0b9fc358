#include "store/api/offline_streams.h"

// Without the offline data stream: its ordinal stays empty and there is nothing to release.
// libstowkeeper links the stream's own entries ahead of this file; what links hg_store_api alone
// (its unit tests) gets these.

namespace stowkeeper {

void* OfflineStreamEntry() { return nullptr; }

void ReleaseOfflineStreams() {}

}  // namespace stowkeeper
