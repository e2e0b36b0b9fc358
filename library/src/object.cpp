/*
 * Implements Object's read and write rules over its two layers. Reads answer a pending change
 * before the loaded value, writes go to the pending layer and set the modified flag, and item
 * reads use the loaded layer only. Load, Save and Delete hand the object to its connection, and
 * Save then commits both layers.
 */
#include "ledgerweave/object.h"

#include <cwctype>

#include "ledgerweave/connection.h"
#include "platform/numbers.h"

namespace quillmere::ledgerWeave {

Object::Object(Connection* connection) : connection_(connection) {}

Object::~Object() {
    // The layers were made by the streams' libraries; their virtual destructors free them there.
    delete writeData_;
    delete readData_;
}

int Object::FindNextIndex(int field, const std::wstring& value, unsigned int* cursor) const {
    return readData_->FindNextIndex(field, value, cursor);
}

void Object::Load(RequestParams* params) {
    connection_->Load(this, params);
    modified_ = false;
}

void Object::Save() {
    connection_->Save(this);
    // The commits come after the connection's save, so the stream still sees the changes as
    // pending while it saves.
    readData_->Commit();
    writeData_->Commit();
    modified_ = false;
}

void Object::Delete() {
    connection_->Delete(this);
}

void Object::Reset() {
    readData_->Clear();
    writeData_->Clear();
}

std::wstring Object::ReadValue(int field, int index) const {
    if (writeData_->IsChanged(field, index))
        return writeData_->GetValue(field, index);
    return readData_->GetValue(field, index);
}

int Object::ReadCount(int field) const {
    // Only item 0 of the count field is checked; a pending count there overrides the loaded count.
    if (writeData_->IsChanged(field, 0))
        return writeData_->GetCount(field);
    return readData_->GetCount(field);
}

long Object::ReadLong(int field, int index) const {
    return platform::ParseLong(ReadValue(field, index));
}

double Object::ReadDouble(int field, int index) const {
    return platform::ParseDouble(ReadValue(field, index));
}

bool Object::ReadFlag(int field, int index) const {
    // Only the exact text "1" reads true.
    return ReadValue(field, index) == L"1";
}

void Object::WriteText(int field, int index, const std::wstring& value) {
    writeData_->SetValue(field, index, value);
    modified_ = true;
}

void Object::WriteLong(int field, int index, long value) {
    WriteText(field, index, platform::FormatLong(value));
}

void Object::WriteMoney(int field, int index, double value) {
    WriteText(field, index, platform::FormatFixed2(value));
}

// Writes field 1, item 0, in the pending set without setting modified_, unlike WriteText.
void Object::WriteServiceId(const std::wstring& id) {
    writeData_->SetValue(1, 0, id);
}

int Object::ItemCount(int field) const {
    return readData_->GetCount(field);
}

std::wstring Object::ItemValue(int field, int index) const {
    return readData_->GetValue(field, index);
}

namespace {

// Lengths are compared in wchar_t units first. Characters then match when they are equal or equal
// after towlower, so "Abc" equals "aBC".
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

// Linear scan that answers the first matching index, or -1 when nothing matches or the collection
// is empty.
int Object::FindItemNoCase(int field, const std::wstring& text) const {
    const int count = ItemCount();
    for (int i = 0; i < count; ++i) {
        if (EqualsNoCase(ItemValue(field, i), text))
            return i;
    }
    return -1;
}

}  // namespace quillmere::ledgerWeave
