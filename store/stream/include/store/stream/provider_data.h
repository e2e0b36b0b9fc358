#pragma once
// The local store's data layers: bags of texts keyed by (field, index), one class per object type.
// A bag is made inside the local store and handed to the program's object, which deletes it
// through the virtual destructor; so the program must give back every object (and stream) that
// came from the store before it unloads the store's library.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ledgerweave/provider_data.h"

namespace quillmere::ledgerWeave::Freshbooks {

using FieldKey = std::pair<int, int>;  // (field, index), ordered by field, then index
using FieldValues = std::map<FieldKey, std::wstring>;

// Every bag of the local store answers the same provider name.
class FreshbooksProviderData : public ObjectProviderData {
public:
    ~FreshbooksProviderData() override;
    std::wstring GetProviderName() const override;
};

// A collection's layer: what is set is at once what is read; GetCount counts the consecutive
// indexes 0, 1, 2, ... that hold the field.
class ListProviderData : public FreshbooksProviderData {
public:
    int GetCount(int field) const override;
    std::wstring GetValue(int field, int index) const override;
    void SetValue(int field, int index, const std::wstring& value) override;
    bool IsChanged(int field, int index) const override;
    void Clear() override;
    void Commit() override;

protected:
    FieldValues values_;
};

// A single object's layer: committed values and pending changes. GetCount answers only the
// object's item-count field (none when countField is negative), with the integer it holds.
class SingleProviderData : public FreshbooksProviderData {
public:
    explicit SingleProviderData(int countField = -1) : countField_(countField) {}
    int GetCount(int field) const override;
    std::wstring GetValue(int field, int index) const override;
    void SetValue(int field, int index, const std::wstring& value) override;
    bool IsChanged(int field, int index) const override;
    void Clear() override;
    void Commit() override;

private:
    int countField_;
    FieldValues committed_;
    FieldValues pending_;
};

// An index from a field's text to the items that carry it, in the order they were indexed.
class ItemIndex {
public:
    void Add(const std::wstring& text, int item);  // an empty text is not indexed
    int Next(const std::wstring& text, unsigned* cursor) const;
    void Clear() { items_.clear(); }

private:
    std::map<std::wstring, std::vector<int>> items_;
};

class ClientProviderData final : public SingleProviderData {};
class ClientsProviderData final : public ListProviderData {};
class InvoiceProviderData final : public SingleProviderData {
public:
    InvoiceProviderData() : SingleProviderData(29) {}  // number of invoice lines
};
// Invoices, indexed by client service id (field 2). Clear also empties the index, so a reload
// indexes every item once.
class InvoicesProviderData final : public ListProviderData {
public:
    void IndexItem(int item, const std::wstring& clientId);
    int FindNextIndex(int field, const std::wstring& value, unsigned* cursor) const override;
    void Clear() override;

private:
    ItemIndex clientIndex_;
};
class ItemProviderData final : public SingleProviderData {};
class ItemsProviderData final : public ListProviderData {};
// Payments, indexed by invoice service id (field 2) and client service id (field 6). Clear also
// empties the indexes.
class PaymentsProviderData final : public ListProviderData {
public:
    void IndexItem(int item, const std::wstring& invoiceId, const std::wstring& clientId);
    int FindNextIndex(int field, const std::wstring& value, unsigned* cursor) const override;
    void Clear() override;

private:
    ItemIndex invoiceIndex_;
    ItemIndex clientIndex_;
};
class PaymentProviderData final : public SingleProviderData {};
class TaxesProviderData final : public ListProviderData {};
class TaxProviderData final : public SingleProviderData {};
class ProjectsProviderData final : public ListProviderData {};
class ProjectProviderData final : public SingleProviderData {
public:
    ProjectProviderData() : SingleProviderData(8) {}  // number of task ids
};
class TasksProviderData final : public ListProviderData {};
class TaskProviderData final : public SingleProviderData {};
class TimeEntriesProviderData final : public ListProviderData {};
class TimeEntryProviderData final : public SingleProviderData {};

// A new, empty bag for the object type; null for a type the local store does not keep.
ObjectProviderData* CreateOfflineProviderData(int objectType);

}  // namespace quillmere::ledgerWeave::Freshbooks
