#include "store/api/offline_streams.h"

// The offline data stream is not part of the library yet: its ordinal stays empty and there is
// nothing to release. The stream's registry replaces this file.

namespace stowkeeper {

void* OfflineStreamEntry() { return nullptr; }

void ReleaseOfflineStreams() {}

}  // namespace stowkeeper
