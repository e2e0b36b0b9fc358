// The Blinksale connector: Blinksale connections are not supported.

#include <string>

#include "ledgerweave/data_stream.h"
#include "platform/shared_library.h"

namespace billport {
namespace {

// Ordinal 3: the stream of a Blinksale account. Never returns: there is no Blinksale service
// to connect to.
quillmere::ledgerWeave::DataStream* GetBlinksaleStream(const wchar_t* /*account*/, const wchar_t* /*user*/,
                                                        const wchar_t* /*password*/) {
    throw std::wstring(L"Blinksale connections are not supported.");
}

void* const kEntries[] = {
    nullptr,                                        // 0: unused
    nullptr,                                        // 1
    nullptr,                                        // 2
    reinterpret_cast<void*>(&GetBlinksaleStream),  // 3
};
const HgOrdinalTable kTable{sizeof kEntries / sizeof kEntries[0], kEntries};

}  // namespace
}  // namespace billport

extern "C" HG_EXPORT const HgOrdinalTable* hg_ordinal_table(void) {
    return &billport::kTable;
}
