#pragma once
// The data layer of an accounting object: a bag of texts addressed by (field number, index).

#include <string>

namespace quillmere::ledgerWeave {

// Implemented by every provider (the connector libraries, the local store). An object owns two
// of these, made by its connection's streams, and deletes them through the virtual destructor,
// so the library that allocated a bag also frees it.
//
// Two forms exist, and the library relies on their rules:
// - a single object's layer keeps committed values and pending changes: GetValue answers the
//   pending value first, then the committed one; SetValue makes a pending change; IsChanged tells
//   whether a key has a pending change; Commit makes the pending set the committed set (what was
//   committed before is dropped) and empties the pending set. GetCount answers the integer held in
//   the object's item-count field (invoice 29, project 8), 0 for any other field.
// - a collection's layer keeps one set of values: SetValue stores at once, IsChanged is false,
//   Commit does nothing, GetCount counts the consecutive indexes 0, 1, 2, ... holding the field.
// A key that holds nothing reads as the empty text.
class ObjectProviderData {
public:
    virtual ~ObjectProviderData();
    // A name for the implementation; informative only.
    virtual std::wstring GetProviderName() const = 0;
    virtual int GetCount(int field) const = 0;
    virtual std::wstring GetValue(int field, int index) const = 0;
    virtual void SetValue(int field, int index, const std::wstring& value) = 0;
    virtual bool IsChanged(int field, int index) const = 0;
    // Drops all committed values and pending changes.
    virtual void Clear() = 0;
    // Enumerates, in ascending item order, the items whose field holds the value: *cursor counts
    // the matches already returned (start it at 0). Answers the next matching item index and adds
    // 1 to *cursor, or -1 when none is left. Only layers that keep such an index answer
    // (invoices: field 2; payments: fields 2 and 6); this default answers -1.
    virtual int FindNextIndex(int field, const std::wstring& value, unsigned int* cursor) const;
    virtual void Commit() = 0;

protected:
    ObjectProviderData() = default;
    ObjectProviderData(const ObjectProviderData&) = default;
    ObjectProviderData& operator=(const ObjectProviderData&) = default;
};

}  // namespace quillmere::ledgerWeave
