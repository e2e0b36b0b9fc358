// A run-time library as the program's libraries are built: one exported ordinal table,
// one optional named export, everything else hidden.
#include "platform/shared_library.h"

namespace {

int Add(int a, int b) {
    return a + b;
}

const wchar_t* Name() {
    return L"ordinals";
}

void* const kEntries[] = {
    nullptr,                              // 0: unused
    reinterpret_cast<void*>(&Add),        // 1
    nullptr,                              // 2: no entry
    reinterpret_cast<void*>(&Name),       // 3
};

const HgOrdinalTable kTable = {sizeof kEntries / sizeof kEntries[0], kEntries};

}  // namespace

extern "C" HG_EXPORT const HgOrdinalTable* hg_ordinal_table(void) {
    return &kTable;
}

extern "C" HG_EXPORT int hg_test_optional_export(void) {
    return 7;
}

extern "C" int hg_test_hidden_function(void) {
    return 8;
}
