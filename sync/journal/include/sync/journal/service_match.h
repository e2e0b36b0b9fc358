#pragma once
// How an upload whose answer never came is found at FreshBooks: by the fields that say whether
// FreshBooks already holds an item (a time entry by project, task, date, hours and notes; a task
// by name; a project by name and client), passing over every item whose id is already held (by a
// local row, or by another open note), so that look-alike sends settle on distinct items.
//
// Usage (a time-entry create outside a synchronisation):
//   const auto n = journal.Note(type, UploadKind::Create, account, database, key, NoteFingerprint(type, entry));
//   ... send; when the outcome is unknown:
//   const FreeMatch found = LookUpFreeMatch(service, type, fingerprint, entry.GetProjectId(), entry.GetDate(),
//       [&](const std::wstring& id) { return NoteHolds(journal, type, account, database, id, n) ||
//                                            LocalRowHolds(local, type, id); });

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ledgerweave/connection.h"
#include "ledgerweave/object.h"
#include "sync/journal/write_back_journal.h"

namespace syncrun {

// The fields that say whether FreshBooks already holds an item of the type (project, task, time
// entry). The same field numbers serve a single object and a row of its list.
std::vector<int> MatchFields(int type);
// Every field an upload of the type sends.
std::vector<int> SentFields(int type);

// The fingerprint of the fields of the object (row i of a list), as FreshBooks may spell them
// back: each text as the connector sends it (platform::XmlCarriable), line ends (CR LF, CR, LF)
// alike and hours read as a number.
std::string FingerprintOf(int type, const std::vector<int>& fields, const quillmere::ledgerWeave::Object& object,
                          int i = 0);
// A note's fingerprint: the match fields, a dot, every field sent.
std::string NoteFingerprint(int type, const quillmere::ledgerWeave::Object& object);
// The match fields' part of a note's fingerprint (a bare match fingerprint is its own part).
std::string MatchPart(const std::string& fingerprint);

// Whether a service id is already taken: a look-up never settles on such an item.
using IsHeld = std::function<bool(const std::wstring& serviceId)>;

struct FreeMatch {
    std::wstring id;     // the first free item that matches; empty when none does
    int free = 0;        // how many free items match
    int held = 0;        // how many matching items were passed over as held
};

// What FreshBooks holds of the type, listed through a connection that loads from FreshBooks:
// every project or task, or the time entries of the project on the date ("YYYY-MM-DD"), so that
// a project's other days are never paged through. A date that is empty or no such day lists
// the project's entries of every day.
std::shared_ptr<quillmere::ledgerWeave::Object> ListServiceItems(quillmere::ledgerWeave::Connection& service,
                                                                 int type, const std::wstring& projectId,
                                                                 const std::wstring& date);

// The ids of the items of the list (of ListServiceItems) whose match fields equal the
// fingerprint's match part, in the list's order.
std::vector<std::wstring> MatchingIds(const quillmere::ledgerWeave::Object& list, int type,
                                      const std::string& fingerprint);

// The items of the list (of ListServiceItems) whose match fields equal the fingerprint's match
// part, held ones passed over.
FreeMatch FindFreeMatch(const quillmere::ledgerWeave::Object& list, int type, const std::string& fingerprint,
                        const IsHeld& held);

// ListServiceItems then FindFreeMatch.
FreeMatch LookUpFreeMatch(quillmere::ledgerWeave::Connection& service, int type, const std::string& fingerprint,
                          const std::wstring& projectId, const std::wstring& date, const IsHeld& held);

// True when a row of the local store (a connection that loads from it) holds the service id.
bool LocalRowHolds(quillmere::ledgerWeave::Connection& local, int type, const std::wstring& serviceId);
// The run that stamped the local row holding the service id (0: no row, or one no run stamped).
long LocalRowSyncId(quillmere::ledgerWeave::Connection& local, int type, const std::wstring& serviceId);

// A local row that holds an item like the one the note sent is a copy of it when it came down
// after the send (a later run stamped it). A note that tells no run (of an earlier release, or
// whose run could not be had) takes no row: a row that came down before the send would count.
// Where rows of this database go up outside a synchronisation (a timer's log), the caller also
// checks that the run stamping the row was a download.
bool IsCopyOfSent(const UploadNote& note, long rowSyncId);

// True when the note lists the id among the equal entries that stood at FreshBooks before its
// send: such an entry is never the send's arrival.
bool StoodBefore(const UploadNote& note, const std::wstring& serviceId);

// A take of a free item for the note's lost send is a guess the user has to check only when
// more equal items are free (held by nothing, and for a note that listed them, not standing
// before its send) than there are lost sends of equal items waiting to be settled (open creates
// of the note's type, and for a time entry timers' logs, whose answer never came): only then can
// one of them be an item made elsewhere. Equal sends settling on equal items of their own are
// no guess.
bool TakeIsGuess(const WriteBackJournal& journal, const UploadNote& note, int free);

// True when an open note of the account's database other than `except` was answered with the id.
bool NoteHolds(const WriteBackJournal& journal, int type, const std::wstring& account, const std::wstring& database,
               const std::wstring& serviceId, std::uint64_t except = 0);

// The journal's types of what a timer's log sends outside a synchronisation: the log's note (its
// local id names the timer), and a time entry FreshBooks holds for a log already settled. Such an
// entry is kept (its id as the record's answer) while another note of the account's database is
// open, a log's or an upload's: the look-up of an equal send whose answer never came could take it
// for its own. Both writers' look-ups pass kept entries over, also after a restart.
inline constexpr int kTimerLogNote = 1020;
inline constexpr int kKeptLogEntry = 1021;

// True when a timer's log holds the time entry: an open log note other than `except` was answered
// with it, or it is kept for a settled log.
bool LogHolds(const WriteBackJournal& journal, const std::wstring& account, const std::wstring& database,
              const std::wstring& serviceId, std::uint64_t except = 0);
// True when a note of the account's database other than `except` is open (kept entries aside):
// an entry answered to a log is kept then.
bool KeptEntryNeeded(const WriteBackJournal& journal, const std::wstring& account, const std::wstring& database,
                     std::uint64_t except = 0);
// Strikes out the kept entries of the account's database when no other note of it is open.
void DropUnneededKeptEntries(WriteBackJournal& journal, const std::wstring& account, const std::wstring& database);

}  // namespace syncrun
