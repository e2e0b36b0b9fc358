/*
 * Out-of-line virtual destructors for both interfaces, plus the default FindNextIndex, which
 * answers -1.
 */
#include "ledgerweave/data_stream.h"
#include "ledgerweave/provider_data.h"

namespace quillmere::ledgerWeave {

ObjectProviderData::~ObjectProviderData() = default;

int ObjectProviderData::FindNextIndex(int, const std::wstring&, unsigned int*) const {
    return -1;
}

DataStream::~DataStream() = default;

}  // namespace quillmere::ledgerWeave
