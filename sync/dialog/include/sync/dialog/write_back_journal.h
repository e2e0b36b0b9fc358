#pragma once
// Items that FreshBooks has received but whose new id has not reached the local store yet.
//
// An upload sends an item to FreshBooks and then writes the id FreshBooks gave it back into the
// local row. When that write-back fails, the local row still looks unsent; sending it again would
// make a second project, task or time entry at FreshBooks. So the id is noted here right after
// the send, before the write-back, and struck out once the write-back is done; an upload that
// finds a note repeats only the write-back. The notes are kept in the user's settings, apart from
// the local database that may be what failed, so that they outlive the program.

#include <optional>
#include <string>

namespace syncrun {

class WriteBackJournal {
public:
    // Notes under the settings key (the program's own by default; tests give their own).
    explicit WriteBackJournal(std::wstring registryKey = DefaultKey());

    static std::wstring DefaultKey();  // "Software\Quillmere\LedgerWeave\PendingWriteBacks"

    // The FreshBooks id noted for the object type, account and the id the local row has.
    std::optional<std::wstring> Find(int objectType, const std::wstring& account, const std::wstring& localId) const;
    // False when the note could not be written.
    bool Note(int objectType, const std::wstring& account, const std::wstring& localId, const std::wstring& newId);
    void StrikeOut(int objectType, const std::wstring& account, const std::wstring& localId);

private:
    std::wstring key_;
};

}  // namespace syncrun
