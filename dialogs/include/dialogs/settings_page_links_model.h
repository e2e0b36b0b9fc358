#pragma once
// The "Go to" links page without its widgets: five rows of named web links of the account of the
// current data connection, kept in the local store, and the switch that shows the "Go to"
// sub-menu. Each row remembers the store's id of the link it shows (0: none).
//
// Saving turns the rows into writes (PlanLinkChanges): a row with an id is edited or, emptied,
// deleted; a new filled row is added. A half-filled row, or an address that is not http or https
// with a host, refuses the whole save before anything is written. After a save the rows are
// loaded again, so new links carry their ids and a second save edits them instead of adding them
// again. When a write fails after others succeeded, the rows keep what the user typed, each row
// written marked with the id the store holds it under (0 for a deleted one), so that a retry
// repeats nothing and loses nothing. Links after the fifth are never shown nor touched.

#include <array>
#include <set>
#include <string>
#include <vector>

#include "dialogs/settings_page_refusal.h"

class ConnectionManager;
class QWidget;

inline constexpr int kLinkRows = 5;
inline constexpr int kLinkNameMax = 50;      // what the store holds
inline constexpr int kLinkAddressMax = 500;

struct LinkRow {
    long id = 0;
    std::wstring name;
    std::wstring link;

    bool operator==(const LinkRow&) const = default;
};
using LinkRows = std::array<LinkRow, kLinkRows>;

struct LinkChange {
    enum Kind { Add, Edit, Delete };
    Kind kind = Add;
    long id = 0;  // Edit and Delete
    std::wstring name;
    std::wstring link;

    bool operator==(const LinkChange&) const = default;
};

struct LinkPlan {
    std::vector<LinkChange> changes;  // in row order
    PageSaveResult refusal;           // set: nothing may be written
};

// The writes that make the store hold what the rows show, or why the rows are refused.
LinkPlan PlanLinkChanges(const LinkRows& rows);

class GotoLinksModel {
public:
    explicit GotoLinksModel(ConnectionManager& manager) : manager_(manager) {}

    // Reads the switch and the first five links of the data connection's account (asking the
    // user to connect when online with no connection). Failures are logged and shown; the rows
    // then hold what was read before.
    void Load();

    // Writes the rows and the switch, reloads, and has the timer rebuild its "Go to" menus; false
    // when the rows were refused (after their message, over owner) or a write failed (after the
    // failure box).
    bool Save(QWidget* owner = nullptr);

    LinkRows rows;
    bool showMenu = true;

private:
    long AccountId();
    void LoadRows(long accountId);
    std::set<long> StoredIds(long accountId);
    // Carries out the plan row by row, marking each row written as it goes.
    void Write(long accountId, const LinkPlan& plan);

    ConnectionManager& manager_;
};
