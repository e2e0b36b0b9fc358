/*
 * Builds the chooser's rows. Each row's text is the provider's display name, ": " and the account,
 * and its key is the connection's kind, account and user.
 */
#include "dialogs/chooser_rows.h"

#include "app/texts.h"

namespace {

void AddRows(std::vector<ChooserRow>& rows, const std::wstring& provider, const std::list<ConnectionEntry>& entries) {
    for (const ConnectionEntry& entry : entries)
        rows.push_back({provider + L": " + entry->GetAccount(), {entry->GetKind(), entry->GetAccount(), entry->GetUser()}});
}

}  // namespace

std::vector<ChooserRow> ChooserRows(int filter, const std::list<ConnectionEntry>& freshbooks,
                                    const std::list<ConnectionEntry>& localStore) {
    std::vector<ChooserRow> rows;
    // Filter 0 takes both providers, with the FreshBooks rows first. Any other value matches only
    // its own provider, and an unknown value gives no rows.
    if (filter == 0 || filter == PROVIDER_FRESHBOOKS)
        AddRows(rows, GetFreshbooksDisplayName(), freshbooks);
    if (filter == 0 || filter == PROVIDER_LOCAL_STORE)
        AddRows(rows, GetOfflineDisplayName(), localStore);
    return rows;
}

std::vector<ChooserRow> ChooserRows(int filter, const ConnectionManager& manager) {
    return ChooserRows(filter, manager.ListConnections(PROVIDER_FRESHBOOKS),
                       manager.ListConnections(PROVIDER_LOCAL_STORE));
}
