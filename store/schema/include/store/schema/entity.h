#pragma once
// The base of the local entity classes and the pattern every entity class follows.
//
// An entity wraps one row record of its table. It is new (ids 0), persistent (saved or loaded)
// or stale (deleted but still holding its ids). Entities open no transaction: their writers run
// inside a TransactionScope. Nothing is caught here: database errors leave as std::wstring, and
// loading an id that has no OBJECTS row throws the empty FB::DbException.

#include <list>
#include <string>

#include "store/db/object.h"
#include "store/db/session.h"
#include "store/schema/rows.h"
#include "store/schema/store_sql.h"

namespace STK {

class Object : public FB::Object {
public:
    Object() = default;
    Object(long id, bool modified) : FB::Object(id, modified) {}
    Object(const Object&) = default;
};

namespace detail {

// A column value as the entity's setters take it and its getters give it.
template <ColumnKind K>
void Store(ColumnField<K>& field, typename ColumnTraits<K>::Arg value, const wchar_t* column) {
    if constexpr (K == ColumnKind::Time || K == ColumnKind::TimeOrNull) {
        CheckColumnDate(column, value);
        field = OleDateToTm(value);
    } else if constexpr (K == ColumnKind::FlagInt01) {
        field = value ? 1 : 0;
    } else {
        field = value;
    }
}

template <ColumnKind K>
typename ColumnTraits<K>::Result Fetch(const ColumnField<K>& field) {
    if constexpr (K == ColumnKind::Time || K == ColumnKind::TimeOrNull) {
        return TmToOleDate(field);
    } else if constexpr (K == ColumnKind::FlagInt01) {
        return field != 0;
    } else {
        return field;
    }
}

}  // namespace detail

// The members every entity class shares. Derived is the entity class, Row its row record and
// the three member pointers its table's load, save and delete.
template <class Derived, class Row, void (StoreSql::*LoadOp)(long, Row&), void (StoreSql::*SaveOp)(Row&, long),
          void (StoreSql::*DeleteOp)(long)>
class Entity : public Object {
public:
    using RowType = Row;

    // A new entity: nothing is read or written.
    Entity() = default;
    // Loads the OBJECTS row and the table row of the id (id 0: a new entity).
    explicit Entity(long id) : Object(id, false) {
        if (id != 0) LoadRow(id);
    }
    // Shares the row's id between the OBJECTS row and the table row; copies the other fields.
    Entity(const Row& row, bool modified) : Object(0, modified), row_(row) {
        GetObjectRow().OBJECT_ID.Assign(row.OBJECT_ID);
    }
    Entity(const Entity&) = default;

    std::wstring GetTag() const override { return L"[000]"; }
    std::wstring GetTypeName() const override { return Derived::kTypeName; }

    // Writes nothing when unmodified; else the OBJECTS row, then the table row under its id.
    bool Save() override {
        if (!IsModified()) return false;
        FB::Object::Save();
        (StoreSql::GetInstance().*SaveOp)(row_, GetObjectRow().OBJECT_ID.GetId());
        return true;
    }

    // Deletes the table row and the OBJECTS row; the entity keeps its ids.
    void Delete() override {
        const long id = GetId();
        (StoreSql::GetInstance().*DeleteOp)(id);
        FB::Object::Delete();
    }

    // A new heap object sharing this one's ids; the caller owns it.
    FB::Object* Clone() const override { return new Derived(row_, IsModified()); }
    bool IsPersistent() const override { return FB::Object::IsPersistent() && row_.OBJECT_ID.GetId() != 0; }
    long GetId() const override { return row_.OBJECT_ID.GetId(); }

    void LoadRow(long id) { (StoreSql::GetInstance().*LoadOp)(id, row_); }
    const Row& GetRow() const { return row_; }

    // Runs fill(rows) on a new list of rows and appends one entity per row to `out`, in order,
    // not modified.
    template <class Fill>
    static void ListInto(std::list<Derived>& out, Fill fill) {
        std::list<Row> rows;
        fill(rows);
        for (const Row& row : rows) out.push_back(Derived(row, false));
    }

protected:
    Row row_;
};

}  // namespace STK

// One setter and one getter per column: Set<Accessor>(value) stores it and marks the entity
// modified; Get<Accessor>() returns it. Time columns take and give OLE dates.
#define STK_ENTITY_ACCESSORS(column, Accessor, kind)                                                \
    void Set##Accessor(::STK::ColumnTraits<::STK::ColumnKind::kind>::Arg value) {                   \
        ::STK::detail::Store<::STK::ColumnKind::kind>(row_.column, value, L"" #column);            \
        SetModified(true);                                                                          \
    }                                                                                               \
    ::STK::ColumnTraits<::STK::ColumnKind::kind>::Result Get##Accessor() const {                    \
        return ::STK::detail::Fetch<::STK::ColumnKind::kind>(row_.column);                          \
    }

// The head of an entity class: its base, constructors, type name and accessors.
#define STK_ENTITY_CLASS(Class, TYPE_NAME, COLUMNS)                                                  \
    class Class : public Entity<Class, Class##Row, &StoreSql::Load##Class##Row,                      \
                                &StoreSql::Save##Class##Row, &StoreSql::Delete##Class##Row> {        \
    public:                                                                                          \
        static constexpr const wchar_t* kTypeName = TYPE_NAME;                                       \
        using Entity::Entity;                                                                        \
        COLUMNS(STK_ENTITY_ACCESSORS)
