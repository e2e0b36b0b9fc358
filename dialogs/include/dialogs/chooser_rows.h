#pragma once
// The rows of the "Choose a connection" dialog, without its widgets: one row per open
// connection of the kinds the filter lets through, "<provider>: <account>", with the key behind
// it. The user text of a key (for FreshBooks the authentication token) is never part of a row.

#include <list>
#include <string>
#include <vector>

#include "app/connection_manager.h"

struct ChooserRow {
    std::wstring text;
    ConnectionKey key;
};

// The rows for a filter (0: FreshBooks and local-store connections; PROVIDER_FRESHBOOKS or
// PROVIDER_LOCAL_STORE: only that kind), the FreshBooks rows first, each kind in the order given.
std::vector<ChooserRow> ChooserRows(int filter, const std::list<ConnectionEntry>& freshbooks,
                                    const std::list<ConnectionEntry>& localStore);

// The same for the connections open in the manager now.
std::vector<ChooserRow> ChooserRows(int filter, const ConnectionManager& manager);
