#pragma once
// Changes a test's own database file behind the real local store (an exception or trigger the
// engine then raises, say): the store gives the file up, a session of the test's own runs the
// statement, and the store attaches again. Needs hg_store_db.

#include <string>

#include "own_store_database.h"
#include "platform/paths.h"
#include "store/db/object.h"
#include "store/db/session.h"

namespace apptest {

// Runs `statement` on the store's file once `manager`'s connections are closed and `database`'s
// store has given the file up; the caller holds the registered stream again afterwards.
inline void RunOnStoreFile(ConnectionManager& manager, OwnStoreDatabase& database, const std::wstring& statement) {
    manager.DisconnectAll();
    database.ShutDownStore();
    DatabaseSession session;
    auto settings = std::make_shared<MemoryDatabaseSettings>();
    settings->SetDatabaseFile(platform::PathText(DatabaseSession::DefaultDatabasePath()));
    session.SetSettings(settings);
    struct Installed {
        explicit Installed(DatabaseSession& s) : session(s) { DatabaseSession::SetCurrent(&session); }
        ~Installed() {
            session.ReleaseDatabase();
            DatabaseSession::SetCurrent(nullptr);
        }
        DatabaseSession& session;
    } installed(session);
    TransactionScope scope;
    session.ExecuteSql(statement);
    scope.Commit();
}

}  // namespace apptest
