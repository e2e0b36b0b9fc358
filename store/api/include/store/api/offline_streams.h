#pragma once
// The library's place for the offline data streams (ordinal kGetFreshbooksStream).

namespace stowkeeper {

// The entry point of kGetFreshbooksStream; null while the library offers no offline stream.
void* OfflineStreamEntry();

// Deletes the offline streams still registered; runs before the database is given up.
void ReleaseOfflineStreams();

}  // namespace stowkeeper
