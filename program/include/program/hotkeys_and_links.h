#pragma once
// The two process-wide tables that every timer window shares: the five hotkey rows of the
// settings, registered as global hotkeys, and the "Go to" links of the connected account.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ledgerweave/hotkey.h"

class ConnectionManager;
class StowkeeperDLL;

namespace platform {
class GlobalHotkeys;
}

namespace program {

class HotkeyRegistry {
public:
    explicit HotkeyRegistry(platform::GlobalHotkeys& keys) : keys_(keys) {}

    // Unregisters the hotkeys registered before, re-reads the five rows and registers the active
    // ones. A row the system refuses gets the box "Failed to register 'Start new timer' hotkey"
    // and stays unregistered; where the desktop has no global hotkeys at all one warning says so,
    // once per process. Without a main window nothing changes but a box that says so.
    void Load(bool hasMainWindow);
    // The first active row with this key word, or null.
    const quillmere::ledgerWeave::TMR_HOTKEY* RowFor(std::uint32_t keyWord) const;
    const std::vector<quillmere::ledgerWeave::TMR_HOTKEY>& Rows() const { return rows_; }
    const std::vector<int>& RegisteredIds() const { return registered_; }

private:
    platform::GlobalHotkeys& keys_;
    std::vector<quillmere::ledgerWeave::TMR_HOTKEY> rows_;
    std::vector<int> registered_;
    bool toldUnavailable_ = false;
};

// The "Go to" links: link n of the connected FreshBooks account (in the order of the links'
// store ids) has the command GotoCommand(n).
class GotoLinks {
public:
    GotoLinks(ConnectionManager& manager, StowkeeperDLL& store) : manager_(manager), store_(store) {}

    // Empties the links, then, when the "Go to" menu is on and a FreshBooks connection is open,
    // reads the account's links from the local store. Failures are logged and shown; the links
    // read so far stay.
    void Load();
    const std::vector<std::pair<std::wstring, std::wstring>>& Links() const { return links_; }
    // Opens the link of a menu command through the desktop (web addresses only); a refused
    // address is logged and shown.
    void Open(int command) const;

private:
    ConnectionManager& manager_;
    StowkeeperDLL& store_;
    std::vector<std::pair<std::wstring, std::wstring>> links_;
};

}  // namespace program
