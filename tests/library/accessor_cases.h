#pragma once
// Table-driven checks of the objects' accessors: each row names a field number as the providers
// know it and the accessors that must read and write exactly that key.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ledgerweave/connection.h"
#include "platform/numbers.h"
#include "testsupport/fakes.h"

namespace accessor_cases {

namespace lw = quillmere::ledgerWeave;

// One field of a single entity.
template <class T>
struct FieldCase {
    int field;
    const char* name;
    std::wstring loaded;    // text in the loaded layer
    std::wstring read;      // what the getter makes of it (as text)
    std::wstring empty;     // what the getter gives when nothing is stored
    std::function<std::wstring(const T&)> get;
    std::function<void(T&)> set;  // none: the field has no setter
    std::wstring written;         // what the setter stores in the changes layer
    bool marksModified = true;
};

inline std::wstring Num(long v) { return platform::FormatLong(v); }
inline std::wstring Money(double v) { return platform::FormatFixed2(v); }
inline std::wstring Flag(bool v) { return v ? L"1" : L"0"; }

// Text field n with getter Get<Name> and setter Set<Name>.
#define HG_TEXT(n, Name) \
    {n, #Name, L"text " #n, L"text " #n, L"", [](const auto& o) { return o.Get##Name(); }, \
     [](auto& o) { o.Set##Name(L"new " #Name); }, L"new " #Name, true}
// Text field n without a setter.
#define HG_TEXT_RO(n, Name) \
    {n, #Name, L"text " #n, L"text " #n, L"", [](const auto& o) { return o.Get##Name(); }, nullptr, L"", true}
// The service id in field 1: its setter leaves the modified flag alone.
#define HG_SERVICE_ID(Name) \
    {1, #Name, L"ID-1", L"ID-1", L"", [](const auto& o) { return o.Get##Name(); }, \
     [](auto& o) { o.Set##Name(L"ID-new"); }, L"ID-new", false}
#define HG_LOCAL_ID \
    {0, "LocalId", L"42", L"42", L"0", [](const auto& o) { return accessor_cases::Num(o.GetLocalId()); }, nullptr, L"", true}
#define HG_LOCAL_ONLY(n) \
    {n, "LocalOnly", L"1", L"1", L"0", [](const auto& o) { return accessor_cases::Flag(o.IsLocalOnly()); }, nullptr, L"", true}
#define HG_SYNC_ID(n) \
    {n, "SyncId", L"17", L"17", L"0", [](const auto& o) { return accessor_cases::Num(o.GetSyncId()); }, \
     [](auto& o) { o.SetSyncId(-3); }, L"-3", true}

template <class T>
void CheckEntity(const std::vector<FieldCase<T>>& cases) {
    testsupport::FakeDataStream stream("stream");
    lw::Connection connection(&stream, &stream, 2, L"acct", L"user");
    for (const FieldCase<T>& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " (field " << c.field << ")");
        auto object = connection.Create<T>();
        ASSERT_TRUE(object);
        EXPECT_EQ(c.get(*object), c.empty);

        object->GetReadData()->SetValue(c.field, 0, c.loaded);
        EXPECT_EQ(c.get(*object), c.read);
        if (!c.set)
            continue;
        c.set(*object);
        EXPECT_TRUE(object->GetWriteData()->IsChanged(c.field, 0));
        EXPECT_EQ(object->GetWriteData()->GetValue(c.field, 0), c.written);
        EXPECT_EQ(object->IsModified(), c.marksModified);
        EXPECT_EQ(c.get(*object), c.written);
        EXPECT_EQ(object->GetReadData()->GetValue(c.field, 0), c.loaded);
    }
}

// One item field of a collection.
template <class T>
struct ItemCase {
    int field;
    const char* name;
    std::function<std::wstring(const T&, int)> get;
};

#define HG_ITEM(n, Name) {n, #Name, [](const auto& o, int i) { return o.Get##Name(i); }}

// Items 0 and 1 of every field in the loaded layer; the getters read them there. The count is
// the run of consecutive indexes of countField.
template <class T>
void CheckCollection(const std::vector<ItemCase<T>>& cases, int countField = 1) {
    testsupport::FakeDataStream stream("stream");
    lw::Connection connection(&stream, &stream, 2, L"acct", L"user");
    auto object = connection.Create<T>();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetCount(), 0);
    lw::ObjectProviderData* loaded = object->GetReadData();
    for (const ItemCase<T>& c : cases) {
        for (int i = 0; i < 2; ++i)
            loaded->SetValue(c.field, i, L"f" + Num(c.field) + L"i" + Num(i));
    }
    loaded->SetValue(countField, 3, L"after a gap");
    EXPECT_EQ(object->GetCount(), 2);
    for (const ItemCase<T>& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " (field " << c.field << ")");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(c.get(*object, i), L"f" + Num(c.field) + L"i" + Num(i));
        EXPECT_EQ(c.get(*object, 2), L"");
    }
}

// GetCount100 counts field 100 of the loaded layer.
template <class T>
void CheckCount100() {
    testsupport::FakeDataStream stream("stream");
    lw::Connection connection(&stream, &stream, 2, L"acct", L"user");
    auto object = connection.Create<T>();
    for (int i = 0; i < 3; ++i)
        object->GetReadData()->SetValue(100, i, L"x");
    EXPECT_EQ(object->GetCount100(), 3);
    EXPECT_EQ(object->GetCount(), 0);
}

}  // namespace accessor_cases
