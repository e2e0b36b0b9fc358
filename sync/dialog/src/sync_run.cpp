/*
 * Carries out one synchronization. It plans the run, opens the needed connections on the account
 * of the chosen online FreshBooks connection, reads the database identity and new sync ids, then
 * runs the phases in plan order. Cancel is checked before each phase. Every failure is thrown as a
 * std::wstring message. The journal, tally and progress are handed to every phase through a fresh
 * SyncContext, and SummaryText turns the tally into the closing message.
 */
#include "sync/dialog/sync_run.h"

#include <algorithm>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "platform/numbers.h"

namespace syncrun {

SyncRun::SyncRun(ConnectionManager& manager, WriteBackJournal& journal, SyncProgress& progress)
    : manager_(manager), journal_(journal), progress_(progress) {}

void SyncRun::Run(const SyncChoice& choice) {
    // Only the count of FreshBooks connections matters to the plan.
    const SyncPlan plan = PlanSync(choice, manager_.ListConnections(PROVIDER_FRESHBOOKS).size());
    // The refusal text itself is thrown, so callers catch std::wstring.
    if (!plan.refusal.empty())
        throw plan.refusal;
    // The manager can still return no connection here, so this is checked again.
    const ConnectionEntry online = manager_.ChooseOnlineConnection();
    if (!online)
        throw GetNoOnlineConnectionText();

    ConnectionEntry download, local, upload;
    // Download and local use the online connection's account and user; upload takes local's, which
    // is already set because the plan lists local first.
    for (int kind : plan.connectionKinds) {
        if (kind == PROVIDER_FRESHBOOKS_DOWNLOAD)
            download = manager_.GetConnection(kind, online->GetAccount(), online->GetUser());
        else if (kind == PROVIDER_LOCAL_STORE)
            local = manager_.GetConnection(kind, online->GetAccount(), online->GetUser());
        else
            upload = manager_.GetConnection(kind, local->GetAccount(), local->GetUser());
    }

    // An upload asks FreshBooks through a download connection whether a send whose answer never
    // came has arrived.
    if (plan.upload && !download)
        download = manager_.GetConnection(PROVIDER_FRESHBOOKS_DOWNLOAD, online->GetAccount(), online->GetUser());
    // Upload notes belong to one database file; what it is called is stored in it.
    std::wstring database;
    // Any exception while reading the identity is treated like an empty identity.
    try {
        database = manager_.GetStore().GetDatabaseIdentity();
    } catch (...) {
    }
    if (database.empty())
        throw GetNoSyncIdText();

    // Entries kept for timers' logs go once no note needs them any more, however the run ends.
    struct DropKeptEntries {
        WriteBackJournal& journal;
        std::wstring account, database;
        // The destructor swallows exceptions, because it may run while another exception is
        // unwinding, and throwing then would terminate the program.
        ~DropKeptEntries() {
            try {
                DropUnneededKeptEntries(journal, account, database);
            } catch (...) {
            }
        }
    } dropKeptEntries{journal_, local->GetConnection()->GetAccount(), database};

    // Each id stays 0 unless the plan asked for it; a phase only uses the id of its own direction,
    // which the plan then requested.
    long downloadId = 0, uploadId = 0;
    for (int argument : plan.syncIdArguments) {
        // An argument of 1 asks for an upload id, and any other asks for a download id.
        const long id = manager_.GetStore().GetNewSyncID(argument == 1);
        if (id == 0)
            throw GetNoSyncIdText();  // rows are never stamped with no run
        (argument == 1 ? uploadId : downloadId) = id;
    }

    bool straysCleared = false;
    const bool tasksAndProjects =
        std::count(plan.phases.begin(), plan.phases.end(), PhaseId::DownloadTasks) > 0 &&
        std::count(plan.phases.begin(), plan.phases.end(), PhaseId::DownloadProjects) > 0;
    // Cleared at the start of each run, so no entries carry over from an earlier run.
    deferredTasks_.clear();
    for (PhaseId phase : plan.phases) {
        if (progress_.CancelRequested())
            throw GetOperationCancelledText();
        // Connections that were not opened are passed as null.
        SyncContext context{progress_, journal_, tally_, IsDownload(phase) ? downloadId : uploadId, database,
                            download ? download->GetConnection() : nullptr,
                            upload ? upload->GetConnection() : nullptr, local->GetConnection(),
                            &manager_.GetStore()};
        // The deferred list is shared only when both DownloadTasks and DownloadProjects run, so
        // that one of these phases can leave entries for the other.
        if (tasksAndProjects && (phase == PhaseId::DownloadTasks || phase == PhaseId::DownloadProjects))
            context.deferredTasks = &deferredTasks_;
        // Stray notes are cleared once, just before the first upload phase, which comes after
        // every download phase.
        if (!IsDownload(phase) && !straysCleared) {
            ClearStrayNotes(context);
            straysCleared = true;
        }
        RunPhase(phase, context);
    }
}

std::wstring SummaryText(const SyncTally& tally, bool finished) {
    using platform::FormatLong;
    std::wstring text = finished ? L"Synchronization finished." : L"Synchronization stopped.";
    text += L" Downloaded: " + FormatLong(tally.downloaded) + L", uploaded: " + FormatLong(tally.uploaded) + L".";
    // Each extra line appears only when its count is above zero.
    if (tally.localChangesKept > 0)
        text += L"\nLocal changes kept for upload: " + FormatLong(tally.localChangesKept) + L".";
    if (tally.notesCleared > 0)
        text += L"\nItems an interrupted synchronization had left half sent, found already at FreshBooks or "
                L"deleted here: " + FormatLong(tally.notesCleared) + L".";
    if (tally.copiesRemoved > 0)
        text += L"\nLocal copies of items sent from here removed (each is once at FreshBooks): " +
                FormatLong(tally.copiesRemoved) + L".";
    if (tally.takenIdsSettled > 0)
        text += L"\nItems linked to a FreshBooks id that another local item holds, looked for anew: " +
                FormatLong(tally.takenIdsSettled) + L".";
    if (tally.ambiguousMatches > 0)
        text += L"\nItems whose answer was lost and taken as arrived among look-alike items at FreshBooks "
                L"(check at FreshBooks that none is missing): " +
                FormatLong(tally.ambiguousMatches) + L".";
    // One line covers both counts and shows both of them once either is above zero.
    if (tally.passedOver > 0 || tally.failedAttempts > 0)
        text += L"\nPassed over with Continue: " + FormatLong(tally.passedOver) +
                L", failed attempts: " + FormatLong(tally.failedAttempts) + L".";
    return text;
}

}  // namespace syncrun
