#pragma once
// One synchronisation run over the connection manager: plans it for the dialog's choice, opens
// (or finds) the connections of the online FreshBooks connection's account, asks the local store
// for the run's sync ids and runs the phases in order. The connections stay the manager's; a run
// uses them only for its length.

#include "sync/dialog/sync_phases.h"
#include "sync/dialog/sync_plan.h"
#include "sync/journal/write_back_journal.h"

class ConnectionManager;

namespace syncrun {

class SyncRun {
public:
    SyncRun(ConnectionManager& manager, WriteBackJournal& journal, SyncProgress& progress);

    // Runs the choice to its end. Throws a std::wstring when the run cannot start (nothing
    // chosen, no single online FreshBooks connection, no sync id), when a phase's list cannot be
    // loaded and when the user cancels; whatever was saved before stays saved.
    void Run(const SyncChoice& choice);

    // What this run has done, also after it threw.
    const SyncTally& Tally() const { return tally_; }

private:
    ConnectionManager& manager_;
    WriteBackJournal& journal_;
    SyncProgress& progress_;
    SyncTally tally_;
    std::vector<DeferredTask> deferredTasks_;
};

// The summary of a run for the user: what went where, and what was passed over or failed.
std::wstring SummaryText(const SyncTally& tally, bool finished);

}  // namespace syncrun
