#pragma once
// The connector's data layer of an object.

#include <map>
#include <utility>

#include "ledgerweave/provider_data.h"

namespace tallyport {

// A single object's layer keeps committed values and pending changes; a collection's layer
// keeps one set of values (see ObjectProviderData).
class FieldBag final : public quillmere::ledgerWeave::ObjectProviderData {
public:
    explicit FieldBag(int objectType);

    std::wstring GetProviderName() const override;
    int GetCount(int field) const override;
    std::wstring GetValue(int field, int index) const override;
    void SetValue(int field, int index, const std::wstring& value) override;
    bool IsChanged(int field, int index) const override;
    void Clear() override;
    void Commit() override;

private:
    using Key = std::pair<int, int>;  // field, index
    bool single_;
    int countField_;  // the item-count field of a single object, 0 when it has none
    std::map<Key, std::wstring> committed_;
    std::map<Key, std::wstring> pending_;  // single objects only
};

}  // namespace tallyport
