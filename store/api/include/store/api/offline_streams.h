#pragma once
// The library's place for the offline data streams (ordinal kGetFreshbooksStream).

namespace stowkeeper {

// The entry point of kGetFreshbooksStream; null while the library offers no offline stream.
void* OfflineStreamEntry();

// Deletes the offline streams still registered; runs before the database is given up (kShutdown
// and, once the database is in use, the library's unload). The registry sees to its own release
// at unload when it holds streams before the database was ever attached.
void ReleaseOfflineStreams();

}  // namespace stowkeeper
