#pragma once
// The library's place for the offline data streams (ordinal kGetFreshbooksStream).

namespace stowkeeper {

// The entry point of kGetFreshbooksStream; null while the library offers no offline stream.
void* OfflineStreamEntry();

// Deletes the offline streams still registered; runs before the database is given up (kShutdown
// and, once the database is in use, the library's unload). The registry sees to its own release
// at unload when it holds streams before the database was ever attached.
void ReleaseOfflineStreams();
// Makes the registry of offline streams now, so that a shutdown registered to run at unload after
// this call still finds it whole (statics end in the reverse order of their making).
void MakeOfflineStreamRegistry();

}  // namespace stowkeeper
