#pragma once
// Running statements of the SQL layer: every database failure leaves as a std::wstring.

#include <string>
#include <utility>

#include "store/db/ibase.h"
#include "store/db/session.h"

namespace store_sql {

// Runs a statement that returns no rows in the session's current transaction.
inline void Execute(const std::wstring& sql, const ibase::ibParams& params) {
    try {
        DatabaseAccess access;
        access->Execute(sql, params);
    } catch (const ibase::ibException& error) {
        ThrowAsWide(error);
    }
}

// Runs a query and calls onRow(ibase::ibData&) for each row until it returns false.
template <class OnRow>
void Query(const std::wstring& sql, const ibase::ibParams& params, OnRow&& onRow) {
    try {
        DatabaseAccess access;
        ibase::ibReader reader(access.Database());
        reader.Execute(sql, params);
        ibase::ibData data(&reader);
        while (reader.Fetch()) {
            if (!onRow(data)) break;
        }
    } catch (const ibase::ibException& error) {
        ThrowAsWide(error);
    }
}

// The first column of the first row as a long; 0 when there is no row.
inline long QueryLong(const std::wstring& sql, const ibase::ibParams& params) {
    long result = 0;
    Query(sql, params, [&](ibase::ibData& data) {
        result = data.GetLong(0);
        return false;
    });
    return result;
}

inline ibase::ibParams Params() { return ibase::ibParams(); }

}  // namespace store_sql
