#pragma once
// What a synchronisation run does for the choices made in the synchronisation dialog: which
// phases run in which order, which connections the run opens and which sync ids it asks the
// local store for. Plain data, decided before anything is opened, so that a run that cannot
// start says why before it touches a connection.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace syncrun {

// The direction radios of the dialog.
enum class SyncDirection : int { Download = 0, Upload = 1, BothWays = 2 };

// The seven phases, in the order a run may take them.
enum class PhaseId {
    DownloadClients,
    DownloadTasks,
    DownloadProjects,
    DownloadTimeEntries,
    UploadProjects,
    UploadTasks,
    UploadTimeEntries,
};

// The phase's name: its log tag.
std::wstring_view PhaseName(PhaseId phase);
bool IsDownload(PhaseId phase);

struct SyncChoice {
    bool projects = false;
    bool tasks = false;
    bool timeEntries = false;
    SyncDirection direction = SyncDirection::Download;
};

// What the dialog shows first for the caller's flags: both flags give both ways, upload alone
// gives upload, anything else download; time entries take part unless it is a download.
SyncChoice InitialChoice(bool download, bool upload);

struct SyncPlan {
    // Not empty: the run does not start, and this says why.
    std::wstring refusal;
    bool download = false;
    bool upload = false;
    std::vector<PhaseId> phases;
    // The connection kinds the run opens, in this order (ProviderType values).
    std::vector<int> connectionKinds;
    // The arguments of the sync ids the run asks for, in this order: 0 download, 1 upload.
    std::vector<int> syncIdArguments;
};

// The plan for the choice with that many online FreshBooks connections open.
SyncPlan PlanSync(const SyncChoice& choice, std::size_t onlineConnections);

const std::wstring& GetNothingSelectedText();        // "Nothing selected to sync."
const std::wstring& GetNoOnlineConnectionText();
const std::wstring& GetSeveralOnlineConnectionsText();
const std::wstring& GetOperationCancelledText();      // "Operation cancelled."
const std::wstring& GetNoSyncIdText();

}  // namespace syncrun
