// A library that exports a function but no ordinal table.
#include "platform/shared_library.h"

extern "C" HG_EXPORT int hg_test_some_export(void) {
    return 1;
}
