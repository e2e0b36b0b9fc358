/*
 * Registers the five "Start new timer" hotkey rows from the settings as global hotkeys and finds
 * the row that belongs to a pressed key. It also loads the go-to links (name and address) for the
 * online FreshBooks account and opens the link that a menu command points to. Each Load starts
 * from empty, replacing what the last one set.
 */
#include "program/hotkeys_and_links.h"

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/hotkey_settings.h"
#include "app/library_binding.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app/texts.h"
#include "platform/desktop/global_hotkeys.h"
#include "platform/qt/desktop_open.h"
#include "platform/qt/message_box.h"
#include "program/timer_windows.h"

namespace program {
namespace {

// Row n is registered under id n + 1, so ids run from 1 to 5.
constexpr int kHotkeyRows = 5;

void Warn(const std::wstring& text) { platform::ShowMessageBox(platform::BoxIcon::Warning, GetAppName(), text); }

}  // namespace

void HotkeyRegistry::Load(bool hasMainWindow) {
    HG_TRACE_CALL();
    // Returning here leaves any earlier registrations in place.
    if (!hasMainWindow) {
        Warn(L"Failed to register 'Start new timer' hotkeys, main timer window missing");
        return;
    }
    // Earlier ids are released first, so loading again never registers a key twice.
    for (int id : registered_)
        keys_.Unregister(id);
    registered_.clear();
    rows_.clear();
    for (int row = 0; row < kHotkeyRows; ++row)
        rows_.push_back(GetHotkey(row));
    for (int row = 0; row < kHotkeyRows; ++row) {
        if (!rows_[row].Active)
            continue;
        // Availability is checked only once a row is active. When it is missing, no row is
        // registered, and toldUnavailable_ makes the warning appear once for the registry's
        // lifetime.
        if (!keys_.Available()) {
            if (!toldUnavailable_) {
                toldUnavailable_ = true;
                Warn(L"This desktop does not let programs register global hotkeys (for example under Wayland). "
                     L"The 'Start new timer' hotkeys are off; everything else works as usual.");
            }
            return;
        }
        if (keys_.Register(row + 1, rows_[row].Key) == platform::HotkeyResult::Registered)
            registered_.push_back(row + 1);
        else
            Warn(L"Failed to register 'Start new timer' hotkey");
    }
}

// The pointer points into rows_ and is valid only until the next Load clears it. If rows repeat a
// key, the first active one wins.
const quillmere::ledgerWeave::TMR_HOTKEY* HotkeyRegistry::RowFor(std::uint32_t keyWord) const {
    for (const auto& row : rows_)
        if (row.Active && row.Key == keyWord)
            return &row;
    return nullptr;
}

void GotoLinks::Load() {
    HG_TRACE_CALL();
    links_.clear();
    // links_ was cleared first, so a hidden menu or an offline program shows no links.
    if (!GetShowGotoMenu() || !manager_.HasOnlineConnection())
        return;
    CatchAndLog(L"TimerDlg_LoadGotoMenus", [&] {
        const ConnectionEntry entry = manager_.GetDataConnection(true);
        if (!entry)
            return;
        const long account = store_.GetAccountId(L"freshbooks", entry->GetAccount());
        // An id of 0 means the store knows no such account.
        if (account == 0)
            return;
        StowkeeperMap ids(store_);
        store_.GetAllGotoLinks(account, &ids);
        for (const auto& [id, name] : ids.Get()) {
            std::wstring linkName, address;
            store_.GetGotoLinkInfo(id, linkName, address);
            links_.emplace_back(linkName, address);
        }
    });
}

void GotoLinks::Open(int command) const {
    HG_TRACE_CALL();
    const auto n = GotoLinkOf(command);
    // GotoLinkOf gives no index for commands outside the link range. The size check covers a menu
    // built before links_ was reloaded shorter.
    if (!n || *n >= links_.size())
        return;
    CatchAndLog(L"GotoLink", [&] { platform::OpenWebAddress(links_[*n].second); });
}

}  // namespace program
