/*
 * Holds the single store-wide critical section that ExportLock hands out by reference.
 */
#include "store/api/export_lock.h"

namespace stowkeeper {
namespace {

Threading::CriticalSection g_exportLock;

}  // namespace

Threading::CriticalSection& ExportLock() { return g_exportLock; }

}  // namespace stowkeeper
