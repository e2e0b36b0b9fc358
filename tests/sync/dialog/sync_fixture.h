#pragma once
// A synchronisation setting on the real libraries: the local FreshBooks service (account
// "acme"), a database file of the test's own in a temporary folder behind libstowkeeper.so, an
// online FreshBooks connection open in the connection manager, and an upload journal in the
// test's own data folder. Helpers put objects on either side and print the local rows.

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/qt/message_box.h"
#include "platform/text.h"
#include "own_store_database.h"
#include "sync/dialog/sync_phases.h"
#include "sync/dialog/sync_run.h"
#include "testsupport/fb_service.h"

namespace synctest {

namespace lw = quillmere::ledgerWeave;
using testsupport::FbKind;
using Fields = apptest::StoreFields;

inline const std::wstring kAccount = L"acme";
inline const std::wstring kToken = L"tok-acme-1234";

inline std::wstring W(const std::string& text) { return platform::Utf8ToWide(text); }

// The progress a phase shows, as texts and bar moves; can stop the run after some items.
class RecordingProgress : public syncrun::SyncProgress {
public:
    void SetText(const std::wstring& text) override { texts.push_back(text); }
    void SetRange(int maximum) override { bar.push_back("range " + std::to_string(maximum)); }
    void SetPosition(int position) override { bar.push_back("at " + std::to_string(position)); }
    bool CancelRequested() override { return cancelAfterChecks >= 0 && checks++ >= cancelAfterChecks; }
    QWidget* Owner() const override { return nullptr; }

    std::vector<std::wstring> texts;
    std::vector<std::string> bar;
    int checks = 0;
    int cancelAfterChecks = -1;  // -1: never
};

// Answers the questions in order and runs each answer's action first (the user fixing what
// failed before pressing Try Again, say). Unanswered questions get Cancel.
class ActingBoxes : public platform::MessageBoxes {
public:
    struct Reply {
        platform::BoxAnswer answer;
        std::function<void()> action;
    };
    explicit ActingBoxes(std::deque<Reply> replies) : replies_(std::move(replies)), scope_(*this) {}
    void Show(QWidget*, platform::BoxIcon, const std::wstring&, const std::wstring& text) override { shown.push_back(text); }
    platform::BoxAnswer Ask(QWidget*, platform::BoxIcon, const std::wstring&, const std::wstring& text, platform::BoxButtons,
                  platform::BoxAnswer) override {
        asked.push_back(text);
        if (replies_.empty())
            return platform::BoxAnswer::Cancel;
        Reply reply = std::move(replies_.front());
        replies_.pop_front();
        if (reply.action)
            reply.action();
        return reply.answer;
    }
    std::vector<std::wstring> shown, asked;

private:
    std::deque<Reply> replies_;
    platform::ScopedMessageBoxes scope_;
};

class SyncFixture : public apptest::OwnStoreFixture {
protected:
    SyncFixture() : OwnStoreFixture("sync-dialog") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp());
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    }

    // The identity the store gave the test's database file.
    std::wstring Database() { return store.GetDatabaseIdentity(); }

    ConnectionEntry Conn(int kind) { return manager.GetConnection(kind, kAccount, kToken); }

    // Saves an object with the fields through a connection; returns the id it was saved under.
    static std::wstring Save(const ConnectionEntry& entry, int type, const Fields& fields) {
        return SaveObject(entry, type, fields)->ReadValue(1);
    }

    // Made offline: a local-only row with an id the store made up.
    std::wstring SaveOffline(int type, const Fields& fields) { return Save(Conn(PROVIDER_LOCAL_STORE), type, fields); }

    // A project made offline with links to the tasks, in this order.
    std::wstring SaveOfflineProject(const std::wstring& name, const std::vector<std::wstring>& tasks) {
        auto project = Conn(PROVIDER_LOCAL_STORE)->GetConnection()->Create<lw::FreshbooksProject>();
        project->SetName(name);
        for (const std::wstring& task : tasks)
            project->SetTaskId(project->InsertTask(-1), task);
        project->Save();
        return project->GetProjectId();
    }

    // A row as an earlier download left it, stamped with a sync id of its own.
    std::wstring SaveDownloaded(int type, const Fields& fields) {
        const long syncId = store.GetNewSyncID(false);
        Fields stamped = fields;
        stamped.emplace_back(SyncIdField(type), std::to_wstring(syncId));
        return Save(Conn(PROVIDER_FRESHBOOKS_DOWNLOAD), type, stamped);
    }

    static int SyncIdField(int type) {
        switch (type) {
        case lw::kFreshbooksProject: return lw::FreshbooksProject::kSyncId;
        case lw::kFreshbooksTask: return lw::FreshbooksTask::kSyncId;
        case lw::kFreshbooksTimeEntry: return lw::FreshbooksTimeEntry::kSyncId;
        default: return lw::FreshbooksClient::kSyncId;
        }
    }

    // The local row of the single type with that id, as the local store loads it.
    template <class T>
    std::shared_ptr<T> Local(const std::wstring& id) {
        auto object = Conn(PROVIDER_LOCAL_STORE)->GetConnection()->Create<T>();
        lw::FreshbooksParams params;
        params.clientId = params.projectId = params.taskId = params.timeEntryId = id;
        object->Load(&params);
        return object;
    }

    // The ids the local store lists for a list type (tasks: of one project when given).
    std::vector<std::wstring> LocalIds(int listType, const std::wstring& projectId = {}) {
        auto list = Conn(PROVIDER_LOCAL_STORE)->GetConnection()->CreateObject(listType);
        lw::FreshbooksParams params;
        params.projectId = projectId;
        list->Load(&params);
        std::vector<std::wstring> ids;
        for (int i = 0; i < list->GetReadData()->GetCount(1); ++i)
            ids.push_back(list->GetReadData()->GetValue(1, i));
        return ids;
    }

    // Every local project, task and time entry as one line each: id, sync id, local-only flag
    // and links, in the local store's order. Sync ids print as "sync" (stamped) or "0".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        const auto stamp = [](long syncId) { return syncId == 0 ? std::string("0") : std::string("sync"); };
        for (const std::wstring& id : LocalIds(lw::kFreshbooksProjects)) {
            auto p = Local<lw::FreshbooksProject>(id);
            std::string tasks;
            for (const std::wstring& task : LocalIds(lw::kFreshbooksTasks, id))
                tasks += (tasks.empty() ? "" : ",") + platform::WideToUtf8(task);
            rows.push_back("project " + platform::WideToUtf8(id) + " '" + platform::WideToUtf8(p->GetName()) +
                           "' sync " + stamp(p->GetSyncId()) + " local " + (p->IsLocalOnly() ? "1" : "0") +
                           " tasks [" + tasks + "]");
        }
        for (const std::wstring& id : LocalIds(lw::kFreshbooksTasks)) {
            auto t = Local<lw::FreshbooksTask>(id);
            rows.push_back("task " + platform::WideToUtf8(id) + " '" + platform::WideToUtf8(t->GetName()) +
                           "' sync " + stamp(t->GetSyncId()) + " local " + (t->IsLocalOnly() ? "1" : "0"));
        }
        for (const std::wstring& id : LocalIds(lw::kFreshbooksTimeEntries)) {
            auto e = Local<lw::FreshbooksTimeEntry>(id);
            rows.push_back("entry " + platform::WideToUtf8(id) + " project " + platform::WideToUtf8(e->GetProjectId()) +
                           " task " + platform::WideToUtf8(e->GetTaskId()) + " hours " +
                           platform::WideToUtf8(e->GetHours()) + " sync " + stamp(e->GetSyncId()) + " local " +
                           (e->IsLocalOnly() ? "1" : "0"));
        }
        return rows;
    }

    static std::string Print(const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& row : rows)
            text += "  " + row + "\n";
        return text;
    }

    // A context over the run's three connections with a sync id made for it.
    syncrun::SyncContext Context(bool upload) {
        syncrun::SyncContext context{progress, journal, tally, store.GetNewSyncID(upload), Database(),
                                     Conn(PROVIDER_FRESHBOOKS_DOWNLOAD)->GetConnection(),
                                     Conn(PROVIDER_FRESHBOOKS_UPLOAD)->GetConnection(),
                                     Conn(PROVIDER_LOCAL_STORE)->GetConnection(), &store};
        return context;
    }

    // Requests that change something at the service.
    std::size_t Writes() const {
        std::size_t n = 0;
        for (const auto& request : service.Requests())
            if (request.method.ends_with(".create") || request.method.ends_with(".update"))
                ++n;
        return n;
    }

    RecordingProgress progress;
    syncrun::SyncTally tally;
    syncrun::WriteBackJournal journal{database_.Folder() / "upload-journal"};
};

}  // namespace synctest
