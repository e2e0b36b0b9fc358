#include "dialogs/settings_page_links_model.h"

#include <QUrl>

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app/texts.h"
#include "app/timer_hooks.h"
#include "platform/qt/desktop_open.h"

namespace {

const std::wstring kProvider = L"freshbooks";

void Apply(StowkeeperDLL& store, long accountId, const LinkChange& change) {
    switch (change.kind) {
        case LinkChange::Add:
            store.AddGotoLinkInfo(accountId, change.name, change.link);
            break;
        case LinkChange::Edit:
            store.EditGotoLinkInfo(change.id, change.name, change.link);
            break;
        case LinkChange::Delete:
            store.DeleteGotoLink(change.id);
            break;
    }
}

}  // namespace

LinkPlan PlanLinkChanges(const LinkRows& rows) {
    LinkPlan plan;
    for (const LinkRow& row : rows)
        if (row.name.empty() != row.link.empty()) {
            plan.refusal = PageRefusal{L"Either both Name and Link must be present or none.", platform::BoxIcon::Error};
            return plan;
        }
    for (const LinkRow& row : rows) {
        if (row.name.empty()) {
            if (row.id != 0)
                plan.changes.push_back({LinkChange::Delete, row.id, {}, {}});
            continue;
        }
        try {
            platform::CheckedWebAddress(row.link);
        } catch (const std::wstring& message) {
            plan.changes.clear();
            plan.refusal = PageRefusal{message, platform::BoxIcon::Error};
            return plan;
        }
        plan.changes.push_back({row.id != 0 ? LinkChange::Edit : LinkChange::Add, row.id, row.name, row.link});
    }
    return plan;
}

long GotoLinksModel::AccountId() {
    const ConnectionEntry connection = manager_.GetDataConnection(true);
    return connection ? manager_.GetStore().GetAccountId(kProvider, connection->GetAccount()) : 0;
}

void GotoLinksModel::LoadRows(long accountId) {
    StowkeeperDLL& store = manager_.GetStore();
    StowkeeperMap links(store);
    store.GetAllGotoLinks(accountId, &links);
    auto row = rows.begin();
    for (auto link = links.Get().begin(); link != links.Get().end() && row != rows.end(); ++link, ++row) {
        std::wstring name, address;
        store.GetGotoLinkInfo(link->first, name, address);
        *row = {link->first, name, address};
    }
}

void GotoLinksModel::Load() {
    rows = {};
    showMenu = GetShowGotoMenu();
    CatchAndLog(L"GoToOptions_LoadData", [&] {
        if (const long accountId = AccountId())
            LoadRows(accountId);
    });
}

bool GotoLinksModel::Save() {
    long accountId = 0;
    std::size_t written = 0;
    bool refused = false;
    const bool ran = CatchAndLog(L"GoToOptions_SaveSettings", [&] {
        accountId = AccountId();
        if (accountId) {
            const LinkPlan plan = PlanLinkChanges(rows);
            if (plan.refusal) {
                platform::ShowMessageBox(plan.refusal->icon, GetAppName(), plan.refusal->message);
                refused = true;
                return;
            }
            for (const LinkChange& change : plan.changes) {
                Apply(manager_.GetStore(), accountId, change);
                ++written;
            }
        }
        SetShowGotoMenu(showMenu);
        if (accountId)
            Load();
        RunGotoMenusLoader();
    });
    if (!ran && written > 0) {
        // What was written is stored under ids the rows do not know yet: show what is stored.
        rows = {};
        CatchAndLog(L"GoToOptions_LoadData", [&] { LoadRows(accountId); });
    }
    return ran && !refused;
}
