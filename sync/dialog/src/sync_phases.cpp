#include "sync/dialog/sync_phases.h"

#include <functional>

#include "app/catch_and_log.h"
#include "app/texts.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/qt/wait_cursor.h"

namespace syncrun {
namespace {

namespace lw = quillmere::ledgerWeave;

// How each single object is filtered, named and re-identified.
template <class T>
struct Kind;

template <>
struct Kind<lw::FreshbooksClient> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetClientId(id); }
    static std::wstring Id(const lw::FreshbooksClient& o) { return o.GetClientId(); }
    static void SetId(lw::FreshbooksClient& o, const std::wstring& id) { o.SetClientId(id); }
};
template <>
struct Kind<lw::FreshbooksProject> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetProjectId(id); }
    static std::wstring Id(const lw::FreshbooksProject& o) { return o.GetProjectId(); }
    static void SetId(lw::FreshbooksProject& o, const std::wstring& id) { o.SetProjectId(id); }
};
template <>
struct Kind<lw::FreshbooksTask> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetTaskId(id); }
    static std::wstring Id(const lw::FreshbooksTask& o) { return o.GetTaskId(); }
    static void SetId(lw::FreshbooksTask& o, const std::wstring& id) { o.SetTaskId(id); }
};
template <>
struct Kind<lw::FreshbooksTimeEntry> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetTimeEntryId(id); }
    static std::wstring Id(const lw::FreshbooksTimeEntry& o) { return o.GetTimeEntryId(); }
    static void SetId(lw::FreshbooksTimeEntry& o, const std::wstring& id) { o.SetTimeEntryId(id); }
};

lw::Connection& Need(lw::Connection* connection) {
    if (!connection)
        throw std::wstring(L"The synchronization has no connection for this step.");
    return *connection;
}

template <class T>
std::shared_ptr<T> LoadById(lw::Connection* connection, const std::wstring& id) {
    auto object = Need(connection).Create<T>();
    lw::FreshbooksParams params;
    Kind<T>::Filter(params, id);
    object->Load(&params);
    return object;
}

template <class List>
std::shared_ptr<List> LoadList(lw::Connection* connection, const std::wstring& projectId = {}) {
    auto list = Need(connection).Create<List>();
    lw::FreshbooksParams params;
    if (!projectId.empty())
        params.SetProjectId(projectId);
    list->Load(&params);
    return list;
}

// A local row with a FreshBooks id and no sync id holds a change made here that no upload has
// sent yet.
template <class T>
bool HoldsLocalChange(SyncContext& context, const std::wstring& id) {
    auto local = LoadById<T>(context.local, id);
    return local->GetLocalId() != 0 && local->GetSyncId() == 0;
}

template <class T>
void DownloadOne(SyncContext& context, const std::wstring& id) {
    if constexpr (!std::is_same_v<T, lw::FreshbooksClient>) {
        if (HoldsLocalChange<T>(context, id)) {
            ++context.tally.localChangesKept;
            return;
        }
    }
    auto object = LoadById<T>(context.download, id);
    object->SetSyncId(context.syncId);
    object->Save();
    ++context.tally.downloaded;
}

// Appends the ids of the list, in its order, to the project's task list (a loaded project carries
// none).
void AppendTasks(lw::FreshbooksProject& project, const lw::FreshbooksTasks& tasks) {
    for (int j = 0; j < tasks.GetCount(); ++j)
        project.SetTaskId(project.InsertTask(-1), tasks.GetTaskId(j));
}

// Writes the FreshBooks id and the run's sync id into the local row that still has the old id.
template <class T>
void WriteBack(SyncContext& context, const std::wstring& oldId, const std::wstring& newId) {
    auto copy = LoadById<T>(context.local, oldId);
    if (copy->GetLocalId() == 0) {
        // Done by an attempt whose note could not be struck out.
        if (oldId != newId && LoadById<T>(context.local, newId)->GetLocalId() != 0)
            return;
        throw std::wstring(L"The local copy of '" + oldId + L"' was not found.");
    }
    if constexpr (std::is_same_v<T, lw::FreshbooksProject>) {
        // The local store loads a project without its task list; saved so, it would lose its links.
        AppendTasks(*copy, *LoadList<lw::FreshbooksTasks>(context.local, oldId));
    }
    Kind<T>::SetId(*copy, newId);
    copy->SetSyncId(context.syncId);
    copy->Save();
}

// Sends the object when it was never synchronised and writes its new id back; an object that an
// earlier attempt sent but could not write back only gets the write-back. `prepare` runs just
// before the send.
template <class T>
void UploadOne(SyncContext& context, const std::wstring& id, const std::function<void(T&)>& prepare = {}) {
    const std::wstring account = Need(context.local).GetAccount();
    if (const auto sent = context.journal.Find(T::kType, account, id)) {
        WriteBack<T>(context, id, *sent);
        context.journal.StrikeOut(T::kType, account, id);
        return;
    }
    auto object = LoadById<T>(context.upload, id);
    if (object->GetSyncId() != 0)
        return;
    if (object->IsLocalOnly())
        Kind<T>::SetId(*object, L"");
    if (prepare)
        prepare(*object);
    object->SetSyncId(context.syncId);
    object->Save();
    ++context.tally.uploaded;
    const std::wstring newId = Kind<T>::Id(*object);
    context.journal.Note(T::kType, account, id, newId);
    WriteBack<T>(context, id, newId);
    context.journal.StrikeOut(T::kType, account, id);
}

// The frame's description of each phase.
struct PhaseInfo {
    int listType;
    bool fromService;   // the list comes through the download connection
    const wchar_t* verb;  // "Downloading"
    const wchar_t* noun;  // "clients"
    const wchar_t* head;  // "Download of client '"
};

PhaseInfo Info(PhaseId phase) {
    switch (phase) {
    case PhaseId::DownloadClients:
        return {lw::kFreshbooksClients, true, L"Downloading", L"clients", L"Download of client '"};
    case PhaseId::DownloadTasks: return {lw::kFreshbooksTasks, true, L"Downloading", L"tasks", L"Download of task '"};
    case PhaseId::DownloadProjects:
        return {lw::kFreshbooksProjects, true, L"Downloading", L"projects", L"Download of project '"};
    case PhaseId::DownloadTimeEntries:
        return {lw::kFreshbooksTimeEntries, true, L"Downloading", L"time entries",
                L"Download of time entry with id '"};
    case PhaseId::UploadProjects:
        return {lw::kFreshbooksProjects, false, L"Uploading", L"projects", L"Upload of project '"};
    case PhaseId::UploadTasks: return {lw::kFreshbooksTasks, false, L"Uploading", L"tasks", L"Upload of task '"};
    case PhaseId::UploadTimeEntries:
        return {lw::kFreshbooksTimeEntries, false, L"Uploading", L"time entries",
                L"Upload of time entry with id '"};
    }
    throw std::wstring(L"Unknown synchronization phase.");
}

// The name an item goes by in the question about it.
std::wstring ItemName(PhaseId phase, const lw::Object& list, int i) {
    switch (phase) {
    case PhaseId::DownloadClients: return static_cast<const lw::FreshbooksClients&>(list).GetDisplayName(i);
    case PhaseId::DownloadTasks:
    case PhaseId::UploadTasks: return static_cast<const lw::FreshbooksTasks&>(list).GetName(i);
    case PhaseId::DownloadProjects:
    case PhaseId::UploadProjects: return static_cast<const lw::FreshbooksProjects&>(list).GetName(i);
    default: return list.ReadValue(1, i);
    }
}

struct EntryNames {
    std::wstring project;
    std::wstring task;
};

void RunStep(PhaseId phase, SyncContext& context, const lw::Object& list, int i, EntryNames& names) {
    const std::wstring id = list.GetReadData()->GetValue(1, i);
    switch (phase) {
    case PhaseId::DownloadClients: return DownloadClient(context, id);
    case PhaseId::DownloadTasks: return DownloadTask(context, id);
    case PhaseId::DownloadProjects: return DownloadProject(context, id);
    case PhaseId::DownloadTimeEntries: return DownloadTimeEntry(context, id);
    case PhaseId::UploadProjects: return UploadProject(context, id);
    case PhaseId::UploadTasks: return UploadTask(context, id);
    case PhaseId::UploadTimeEntries: {
        const auto& entries = static_cast<const lw::FreshbooksTimeEntries&>(list);
        names.project = LoadById<lw::FreshbooksProject>(context.local, entries.GetProjectId(i))->GetName();
        names.task = LoadById<lw::FreshbooksTask>(context.local, entries.GetTaskId(i))->GetName();
        return UploadTimeEntry(context, id);
    }
    }
}

std::wstring Counted(const PhaseInfo& info, const wchar_t* tail) {
    return std::wstring(info.verb) + L" " + info.noun + L" ..." + tail;
}

}  // namespace

std::wstring CaptureItemFailure(std::wstring_view tag, const std::function<void()>& step) {
    try {
        step();
        return {};
    } catch (...) {
        std::wstring text = CurrentExceptionMessage();
        if (text.empty())
            text = GetCatchAllErrorText();
        LogFailure(tag, 0, text);
        return text;
    }
}

void DownloadClient(SyncContext& context, const std::wstring& id) { DownloadOne<lw::FreshbooksClient>(context, id); }
void DownloadTask(SyncContext& context, const std::wstring& id) { DownloadOne<lw::FreshbooksTask>(context, id); }
void DownloadTimeEntry(SyncContext& context, const std::wstring& id) {
    DownloadOne<lw::FreshbooksTimeEntry>(context, id);
}

void DownloadProject(SyncContext& context, const std::wstring& id) {
    if (HoldsLocalChange<lw::FreshbooksProject>(context, id)) {
        ++context.tally.localChangesKept;
        return;
    }
    auto project = LoadById<lw::FreshbooksProject>(context.download, id);
    auto tasks = LoadList<lw::FreshbooksTasks>(context.download, id);
    if (tasks->GetCount() > 0) {
        auto localTasks = LoadList<lw::FreshbooksTasks>(context.local);
        for (int j = 0; j < tasks->GetCount(); ++j) {
            const std::wstring taskId = tasks->GetTaskId(j);
            if (localTasks->FindById(taskId) == -1)
                DownloadTask(context, taskId);
            project->SetTaskId(project->InsertTask(-1), taskId);
        }
    }
    const std::wstring clientId = project->GetClientId();
    if (!clientId.empty() && LoadList<lw::FreshbooksClients>(context.local)->FindById(clientId) == -1)
        DownloadClient(context, clientId);
    project->SetSyncId(context.syncId);
    project->Save();
    ++context.tally.downloaded;
}

void UploadTask(SyncContext& context, const std::wstring& id) { UploadOne<lw::FreshbooksTask>(context, id); }
void UploadTimeEntry(SyncContext& context, const std::wstring& id) {
    UploadOne<lw::FreshbooksTimeEntry>(context, id);
}

void UploadProject(SyncContext& context, const std::wstring& id) {
    auto tasks = LoadList<lw::FreshbooksTasks>(context.local, id);
    for (int j = 0; j < tasks->GetCount(); ++j)
        UploadTask(context, tasks->GetTaskId(j));
    UploadOne<lw::FreshbooksProject>(context, id, [&](lw::FreshbooksProject& project) {
        // The tasks now carry the ids FreshBooks gave them.
        AppendTasks(project, *LoadList<lw::FreshbooksTasks>(context.local, id));
    });
}

void RunPhase(PhaseId phase, SyncContext& context) {
    const PhaseInfo info = Info(phase);
    SyncProgress& progress = context.progress;
    progress.SetText(Counted(info, L""));
    progress.SetRange(0);

    auto list = Need(info.fromService ? context.download : context.local).CreateObject(info.listType);
    lw::FreshbooksParams params;
    list->Load(&params);
    const int n = list->GetReadData()->GetCount(1);
    progress.SetRange(n);
    progress.SetPosition(0);

    for (int i = 0; i < n; ++i) {
        if (progress.CancelRequested())
            throw GetOperationCancelledText();
        const std::wstring name = ItemName(phase, *list, i);
        EntryNames names;
        for (;;) {
            progress.SetText(Counted(info, (L" " + platform::FormatLong(i + 1) + L"/" + platform::FormatLong(n)).c_str()));
            std::wstring error;
            {
                platform::WaitCursor wait;
                error = CaptureItemFailure(PhaseName(phase), [&] { RunStep(phase, context, *list, i, names); });
            }
            if (error.empty())
                break;
            std::wstring details = error;
            if (phase == PhaseId::UploadTimeEntries)
                details += L"\r\nProject: '" + names.project + L"'\r\nTask: '" + names.task + L"'";
            ++context.tally.failedAttempts;
            context.tally.failures += info.head + name + L"' failed with error: " + details + L"\r\n";
            const std::wstring question = info.head + name + L"' failed with error:\r\n" + details +
                                          L"\r\n\r\nHow would you like to proceed?";
            const platform::BoxAnswer answer =
                platform::AskMessageBox(progress.Owner(), platform::BoxIcon::Warning, GetAppName(), question,
                                        platform::BoxButtons::CancelTryContinue, platform::BoxAnswer::Cancel);
            if (answer == platform::BoxAnswer::TryAgain)
                continue;
            if (answer == platform::BoxAnswer::Continue) {
                ++context.tally.passedOver;
                break;
            }
            throw GetOperationCancelledText();
        }
        progress.SetPosition(i + 1);
    }
    progress.SetText(Counted(info, L" finished"));
    progress.SetRange(0);
}

}  // namespace syncrun
