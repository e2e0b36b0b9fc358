// A program that synchronises the way the dialog does, for the kill loop: started with
//     sync_kill_child init|work|final|strike|question|rows <life> <journal file>
// and the store's folders and the service's address in its environment. "init" downloads the
// service's projects and tasks; "work" makes a task, a project with it and two time entries
// offline, edits the entry of the life before, then runs uploads and runs both ways until it is
// killed (or three rounds have passed), saying "working" when it starts and "end" at the end; "final" runs both ways once and prints every local row
// and the number of open upload notes; "rows" only prints them. Questions are answered Cancel and
// written to stderr. "strike" and "question" make items as "work" does and upload them, and kill
// themselves right after the first upload note is struck out, or when the first question is asked.
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "quiet_progress.h"
#include "platform/qt/message_box.h"
#include "platform/text.h"
#include "sync/dialog/sync_run.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using synctest::QuietProgress;

const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";

class CancellingBoxes : public platform::MessageBoxes {
public:
    bool killAtQuestion = false;
    void Show(QWidget*, platform::BoxIcon, const std::wstring&, const std::wstring& text) override {
        std::cerr << "shown: " << platform::WideToUtf8(text) << "\n";
    }
    platform::BoxAnswer Ask(QWidget*, platform::BoxIcon, const std::wstring&, const std::wstring& text,
                            platform::BoxButtons, platform::BoxAnswer) override {
        std::cerr << "asked: " << platform::WideToUtf8(text) << "\n";
        if (killAtQuestion)
            ::raise(SIGKILL);  // the user's box open, the process dies
        return platform::BoxAnswer::Cancel;
    }
};

std::vector<std::wstring> Ids(lw::Connection& local, int listType) {
    auto list = local.CreateObject(listType);
    lw::FreshbooksParams params;
    list->Load(&params);
    std::vector<std::wstring> ids;
    for (int i = 0; i < list->GetReadData()->GetCount(1); ++i)
        ids.push_back(list->GetReadData()->GetValue(1, i));
    return ids;
}

template <class T>
std::shared_ptr<T> Load(lw::Connection& local, const std::wstring& id) {
    auto object = local.Create<T>();
    lw::FreshbooksParams params;
    params.projectId = params.taskId = params.timeEntryId = id;
    object->Load(&params);
    return object;
}

void MakeOffline(lw::Connection& local, int life) {
    const std::wstring n = std::to_wstring(life);
    auto task = local.Create<lw::FreshbooksTask>();
    task->SetName(L"T" + n);
    task->Save();
    auto project = local.Create<lw::FreshbooksProject>();
    project->SetName(L"P" + n);
    project->SetTaskId(project->InsertTask(-1), task->GetTaskId());
    project->Save();
    const struct {
        std::wstring notes, project, task;
    } entries[] = {{L"E" + n, project->GetProjectId(), task->GetTaskId()}, {L"F" + n, L"1", L"1"}};
    for (const auto& e : entries) {
        auto entry = local.Create<lw::FreshbooksTimeEntry>();
        entry->SetProjectId(e.project);
        entry->SetTaskId(e.task);
        entry->SetHours(L"1.00");
        entry->SetNotes(e.notes);
        entry->SetDate(L"2024-03-01");
        entry->Save();
    }
    // The entry of the life before gets new hours, whatever state its upload was left in.
    for (const std::wstring& id : Ids(local, lw::kFreshbooksTimeEntries)) {
        auto entry = Load<lw::FreshbooksTimeEntry>(local, id);
        if (entry->GetNotes() == L"F" + std::to_wstring(life - 1)) {
            entry->SetHours(n + L".50");
            entry->Save();
        }
    }
}

void PrintRows(lw::Connection& local) {
    const auto flags = [](long syncId, bool localOnly) {
        return std::string(syncId ? " synced" : " unsynced") + (localOnly ? " local" : " linked");
    };
    for (const std::wstring& id : Ids(local, lw::kFreshbooksProjects)) {
        auto p = Load<lw::FreshbooksProject>(local, id);
        std::cout << "project " << platform::WideToUtf8(id) << " " << platform::WideToUtf8(p->GetName())
                  << flags(p->GetSyncId(), p->IsLocalOnly()) << "\n";
    }
    for (const std::wstring& id : Ids(local, lw::kFreshbooksTasks)) {
        auto t = Load<lw::FreshbooksTask>(local, id);
        std::cout << "task " << platform::WideToUtf8(id) << " " << platform::WideToUtf8(t->GetName())
                  << flags(t->GetSyncId(), t->IsLocalOnly()) << "\n";
    }
    for (const std::wstring& id : Ids(local, lw::kFreshbooksTimeEntries)) {
        auto e = Load<lw::FreshbooksTimeEntry>(local, id);
        std::cout << "entry " << platform::WideToUtf8(id) << " " << platform::WideToUtf8(e->GetNotes()) << " "
                  << platform::WideToUtf8(e->GetHours()) << " " << platform::WideToUtf8(e->GetProjectId())
                  << flags(e->GetSyncId(), e->IsLocalOnly()) << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Like the program, which always runs under a UTF-8 locale: the database engine turns file
    // names into the locale's characters, and "C" has none for a non-ASCII folder.
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    const int life = std::stoi(argv[2]);
    const std::filesystem::path bin = std::filesystem::absolute(argv[0]).parent_path();
    try {
        StowkeeperDLL store{bin / "libstowkeeper.so"};
        TallyportDLL tallyport{bin / "libtallyport.so"};
        BillportDLL billport{bin / "libbillport.so"};
        apptest::ScriptedDialogs dialogs;
        ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
        CancellingBoxes boxes;
        platform::ScopedMessageBoxes scope(boxes);
        QuietProgress progress;
        syncrun::WriteBackJournal journal(argv[3]);
        if (store.CheckDbVersion_HG() != 1)
            return 3;
        lw::DataStream* held = store.GetFreshbooksStream(kAccount, kToken);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
        lw::Connection& local = *manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken)->GetConnection();
        const auto run = [&](syncrun::SyncDirection direction) {
            syncrun::SyncRun sync(manager, journal, progress);
            try {
                sync.Run({true, true, true, direction});
            } catch (const std::wstring& message) {
                std::cerr << "stopped: " << platform::WideToUtf8(message) << "\n";
            }
        };
        if (mode == "init") {
            run(syncrun::SyncDirection::Download);
        } else if (mode == "work") {
            std::cout << "working" << std::endl;
            MakeOffline(local, life);
            for (int round = 0; round < 3; ++round) {
                run(syncrun::SyncDirection::Upload);
                run(syncrun::SyncDirection::BothWays);
            }
            std::cout << "end" << std::endl;
        } else if (mode == "strike" || mode == "question") {
            if (mode == "strike")
                journal.OnStrikeOut([](std::uint64_t) { ::raise(SIGKILL); });
            boxes.killAtQuestion = mode == "question";
            std::cout << "working" << std::endl;
            MakeOffline(local, life);
            run(syncrun::SyncDirection::Upload);
            std::cout << "end" << std::endl;
        } else {
            if (mode == "final")
                run(syncrun::SyncDirection::BothWays);
            PrintRows(local);
            std::cout << "open " << journal.OpenCount() << "\nend" << std::endl;
        }
        manager.DisconnectAll();
        if (held)
            held->Release();
    } catch (const std::wstring& message) {
        std::cerr << "failed: " << platform::WideToUtf8(message) << "\n";
        return 1;
    }
    std::cout.flush();
    std::_Exit(0);  // the store's unload at exit is not what this program tests
}
