#pragma once
// The store-wide lock: it serialises every export of the library and the operations of the
// offline data streams, which share one database session and its current transaction.

#include "platform/threading.h"

namespace stowkeeper {

// Recursive; lives from the library's load to its unload.
Threading::CriticalSection& ExportLock();

}  // namespace stowkeeper
