/*
 * Keeps the 'Go to' links of the connected account as a fixed number of rows, each holding its
 * link's store id or 0, and turns edits of those rows into add, edit and delete calls. Load fills
 * the rows in the order the store's map lists the links. Save checks the rows with
 * PlanLinkChanges, writes the plan in row order, stores the menu flag, reloads the rows and runs
 * the menus loader. Without an account id, the rows stay empty and only the flag is saved.
 */
#include "dialogs/settings_page_links_model.h"

#include <QUrl>

#include <set>

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app/texts.h"
#include "app/timer_hooks.h"
#include "platform/qt/desktop_open.h"

namespace {

const std::wstring kProvider = L"freshbooks";

// An Add goes to the account, while Edit and Delete address the link by its own id.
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

// The first pass refuses any row that has only a name or only a link before anything is planned.
// The second pass plans a Delete for an emptied row that had an id, skips rows that are empty and
// never stored, and plans an Edit or an Add for filled rows. A bad address discards every change
// planned so far, so nothing is written in part.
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
            // The returned value is unused, and a thrown std::wstring carries the message shown to
            // the user.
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
    // With no data connection the id is 0, which Load and Save treat as no account.
    const ConnectionEntry connection = manager_.GetDataConnection(true);
    return connection ? manager_.GetStore().GetAccountId(kProvider, connection->GetAccount()) : 0;
}

void GotoLinksModel::LoadRows(long accountId) {
    StowkeeperDLL& store = manager_.GetStore();
    StowkeeperMap links(store);
    store.GetAllGotoLinks(accountId, &links);
    auto row = rows.begin();
    // The loop stops at whichever runs out first, so links beyond the number of rows are not
    // shown, and rows beyond the stored links keep the empty values that Load set.
    for (auto link = links.Get().begin(); link != links.Get().end() && row != rows.end(); ++link, ++row) {
        std::wstring name, address;
        store.GetGotoLinkInfo(link->first, name, address);
        *row = {link->first, name, address};
    }
}

void GotoLinksModel::Load() {
    // Clearing first keeps rows from an earlier account or an earlier load from surviving when
    // this load finds no account or fails.
    rows = {};
    showMenu = GetShowGotoMenu();
    CatchAndLog(L"GoToOptions_LoadData", [&] {
        if (const long accountId = AccountId())
            LoadRows(accountId);
    });
}

// Apply does not return the id of a new link, so Write compares these sets before and after each
// Add.
std::set<long> GotoLinksModel::StoredIds(long accountId) {
    StowkeeperMap links(manager_.GetStore());
    manager_.GetStore().GetAllGotoLinks(accountId, &links);
    std::set<long> ids;
    for (const auto& link : links.Get())
        ids.insert(link.first);
    return ids;
}

void GotoLinksModel::Write(long accountId, const LinkPlan& plan) {
    // The changes follow the rows in order, leaving out the rows that are and stay empty.
    auto change = plan.changes.begin();
    // The skip test mirrors PlanLinkChanges, which plans nothing for rows with id 0 and no name,
    // so each change stays paired with its row.
    for (LinkRow& row : rows) {
        if (change == plan.changes.end())
            break;
        if (row.id == 0 && row.name.empty())
            continue;
        // A row that is written shows what the store now holds for it, so that a save after a
        // later failure edits what this one added instead of adding it again.
        if (change->kind == LinkChange::Add) {
            // The new id is any id present after the Add that was not present before. If several
            // appear, the last one in set order is kept.
            const std::set<long> before = StoredIds(accountId);
            Apply(manager_.GetStore(), accountId, *change);
            for (long id : StoredIds(accountId))
                if (!before.contains(id))
                    row.id = id;
        } else {
            Apply(manager_.GetStore(), accountId, *change);
            if (change->kind == LinkChange::Delete)
                row.id = 0;
        }
        ++change;
    }
}

bool GotoLinksModel::Save(QWidget* owner) {
    bool refused = false;
    const bool ran = CatchAndLog(L"GoToOptions_SaveSettings", [&] {
        const long accountId = AccountId();
        // Without an account id, no rows are planned or written, but the menu flag below is still
        // stored.
        if (accountId) {
            const LinkPlan plan = PlanLinkChanges(rows);
            if (plan.refusal) {
                // The refusal is shown here, and neither the flag nor the rows are written.
                platform::ShowMessageBox(owner, plan.refusal->icon, GetAppName(), plan.refusal->message);
                refused = true;
                return;
            }
            Write(accountId, plan);
        }
        SetShowGotoMenu(showMenu);
        // Reloading gives the rows the ids that the store now holds.
        if (accountId)
            Load();
        RunGotoMenusLoader();
    });
    // The result is true only when CatchAndLog reports that the block ran and the plan was not
    // refused.
    return ran && !refused;
}
