/*
 * Turns the user's sync choice and the number of open FreshBooks connections into a plan. The plan
 * is either a refusal message, or the connection kinds to open, the arguments for new sync ids and
 * the ordered phases to run. InitialChoice gives the dialog's starting choice, and PlanSync checks
 * a choice and builds the lists. PhaseName and IsDownload describe single phases. The Get...Text
 * functions return fixed messages held in function-local statics, so the returned references stay
 * valid for the life of the program.
 */
#include "sync/dialog/sync_plan.h"

#include "app/connection_manager.h"

namespace syncrun {

std::wstring_view PhaseName(PhaseId phase) {
    switch (phase) {
    case PhaseId::DownloadClients: return L"DownloadClients";
    case PhaseId::DownloadTasks: return L"DownloadTasks";
    case PhaseId::DownloadProjects: return L"DownloadProjects";
    case PhaseId::DownloadTimeEntries: return L"DownloadTimeEntries";
    case PhaseId::UploadProjects: return L"UploadProjects";
    case PhaseId::UploadTasks: return L"UploadTasks";
    case PhaseId::UploadTimeEntries: return L"UploadTimeEntries";
    }
    // Any value outside the listed enumerators gets an empty name.
    return L"";
}

bool IsDownload(PhaseId phase) {
    return phase == PhaseId::DownloadClients || phase == PhaseId::DownloadTasks ||
           phase == PhaseId::DownloadProjects || phase == PhaseId::DownloadTimeEntries;
}

SyncChoice InitialChoice(bool download, bool upload) {
    SyncChoice choice;
    // Both flags give BothWays and upload alone gives Upload; every other case, including both
    // flags false, falls to Download.
    choice.direction = download && upload ? SyncDirection::BothWays
                       : upload           ? SyncDirection::Upload
                                          : SyncDirection::Download;
    choice.projects = true;
    choice.tasks = true;
    // Time entries start selected only when the run uploads.
    choice.timeEntries = choice.direction != SyncDirection::Download;
    return choice;
}

SyncPlan PlanSync(const SyncChoice& choice, std::size_t onlineConnections) {
    SyncPlan plan;
    // The refusals are checked in this order and the first that applies wins, leaving every other
    // field of the plan empty.
    if (!choice.projects && !choice.tasks && !choice.timeEntries) {
        plan.refusal = GetNothingSelectedText();
        return plan;
    }
    if (onlineConnections == 0) {
        plan.refusal = GetNoOnlineConnectionText();
        return plan;
    }
    if (onlineConnections > 1) {
        plan.refusal = GetSeveralOnlineConnectionsText();
        return plan;
    }
    // BothWays sets both flags.
    plan.download = choice.direction != SyncDirection::Upload;
    plan.upload = choice.direction != SyncDirection::Download;

    if (plan.download)
        plan.connectionKinds.push_back(PROVIDER_FRESHBOOKS_DOWNLOAD);
    // The local store is always listed, between the download and upload kinds; SyncRun opens the
    // upload connection from the local one's account, so local must stay before upload.
    plan.connectionKinds.push_back(PROVIDER_LOCAL_STORE);
    if (plan.upload)
        plan.connectionKinds.push_back(PROVIDER_FRESHBOOKS_UPLOAD);

    if (plan.download) {
        // 0 asks for a download sync id; SyncRun treats 1 as upload.
        plan.syncIdArguments.push_back(0);
        // Example: BothWays with only tasks selected gives DownloadClients, DownloadTasks,
        // UploadTasks, because clients are always downloaded first.
        plan.phases.push_back(PhaseId::DownloadClients);
        if (choice.tasks)
            plan.phases.push_back(PhaseId::DownloadTasks);
        if (choice.projects)
            plan.phases.push_back(PhaseId::DownloadProjects);
        if (choice.timeEntries)
            plan.phases.push_back(PhaseId::DownloadTimeEntries);
    }
    if (plan.upload) {
        plan.syncIdArguments.push_back(1);
        if (choice.projects)
            plan.phases.push_back(PhaseId::UploadProjects);
        if (choice.tasks)
            plan.phases.push_back(PhaseId::UploadTasks);
        if (choice.timeEntries)
            plan.phases.push_back(PhaseId::UploadTimeEntries);
    }
    return plan;
}

const std::wstring& GetNothingSelectedText() {
    static const std::wstring text = L"Nothing selected to sync.";
    return text;
}

const std::wstring& GetNoOnlineConnectionText() {
    static const std::wstring text =
        L"There is no open connection to a FreshBooks account. Connect to your FreshBooks account, then "
        L"synchronize.";
    return text;
}

const std::wstring& GetSeveralOnlineConnectionsText() {
    static const std::wstring text =
        L"Connections to several FreshBooks accounts are open. Close all but the one to synchronize, then "
        L"synchronize.";
    return text;
}

const std::wstring& GetOperationCancelledText() {
    static const std::wstring text = L"Operation cancelled.";
    return text;
}

const std::wstring& GetNoSyncIdText() {
    static const std::wstring text =
        L"The local database could not start a synchronization. Nothing was synchronized.";
    return text;
}

}  // namespace syncrun
