#pragma once
// The phases of a synchronisation run and their per-item steps.
//
// Every phase has one frame: it loads one list (from FreshBooks through the download connection,
// or from the local store through the local-store connection), walks it item by item, runs the
// item's step inside an error capture of its own, shows its progress, and asks the user
// (Cancel / Try Again / Continue) when an item fails. A download step copies one FreshBooks
// object into the local store stamped with the run's download sync id; an upload step sends one
// local object that was never synchronised to FreshBooks and writes the id FreshBooks gave it,
// with the run's upload sync id, back into the local row.
//
// Rules beyond copying:
// - a local row that has a FreshBooks id and sync id 0 was changed here and not uploaded yet:
//   a download passes it over (counted as a local change kept) and the upload sends it;
// - an upload notes each create or update in the WriteBackJournal before it is sent and the id
//   FreshBooks answered with after; a later attempt (this run, a later one, after a crash) that
//   finds the note repeats only the write-back, or, when no answer was noted, sends an update
//   again as it stands and, for a create, first asks FreshBooks whether it holds the item (one
//   that no local row and no other note holds) and sends it only when it does not;
// - an answer whose id another local row holds is settled: a copy of the item goes (when it
//   holds nothing unsent), a guessed or wrong answer is withdrawn and the item looked for anew,
//   so no write-back fails for ever;
// - a download that meets an item noted so links the local row to it instead of copying it into
//   a second row, stamped by the run that sent it (so that it never passes for a copy of another
//   equal send); a time entry goes with the FreshBooks ids of its project and task when their
//   write-backs are still pending;
// - a time entry's create is sent knowing the equal entries that FreshBooks held before it: the
//   project's entries of the day are listed once per project and day in the phase (a list that
//   fails sends none of them) and the note keeps the equal ones; a look-up or a download never
//   takes one of them for the send's arrival;
// - a create whose answer never came that a look-up or a download takes as arrived while more
//   equal items are free at FreshBooks than equal sends wait to be settled is counted in the
//   tally: one of them may have been made elsewhere, so the user is asked to check them;
// - a task for which FreshBooks gives no task under the id it lists (it lists none, lists one
//   twice, answers with another one or refuses to give one) is not stored: the user is asked
//   about it once, naming it and its project (in a run that downloads projects too, the task
//   phase leaves the question to the project phase), and the project is stored with its other
//   tasks. Any other failure of a project's task (no answer in time, a broken answer) fails the
//   project's item: the project stays as it was and Try Again or a later run takes it anew. A
//   time entry whose project or task is not in the local store fails naming it;
// - an upload of a project that FreshBooks holds sends FreshBooks' task list for it with the
//   local links it lacks appended: nothing here takes a task off a project, so a task that
//   failed to come down, or was added at FreshBooks since, stays linked there;
// - an id that FreshBooks answers a create with is written back only when FreshBooks holds the
//   item sent under it; otherwise it is refused by name and the item is looked up at FreshBooks
//   on the next attempt, as after a lost answer. A local row that holds a right answer's id goes
//   only when it holds nothing that FreshBooks lacks (a run's stamp, no row referring to it);
// - a row changed after its noted send is written back with sync id 0 and sent as an update;
// - a project's write-back keeps the project's task links in the local store;
// - a failure with an empty message counts as a failure ("Unexpected error occurred.").
//
// Everything runs on the calling thread; between items the phase asks the progress whether the
// user has asked to cancel (where the dialog lets its widgets repaint).
// A phase commits its saves together, a page of items or about 200 ms of work at a time, and
// before it asks about a failed item or stops; what was saved before a Cancel or a failure stays
// stored. An upload note is struck out only once its write-back is committed.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledgerweave/connection.h"
#include "sync/dialog/sync_plan.h"
#include "sync/journal/service_match.h"
#include "sync/journal/write_back_journal.h"

class QWidget;
class StowkeeperDLL;

namespace syncrun {

// Where a phase shows its progress: the dialog's progress text and bar.
class SyncProgress {
public:
    virtual ~SyncProgress() = default;
    virtual void SetText(const std::wstring& text) = 0;
    // The bar's range is 0..maximum.
    virtual void SetRange(int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    // Called between items: the view may repaint and take input; true when the user has asked to
    // stop the run.
    virtual bool CancelRequested() = 0;
    // The owner of the question box about a failed item.
    virtual QWidget* Owner() const = 0;
};

// What a run has done so far.
struct SyncTally {
    int downloaded = 0;      // objects saved into the local store
    int uploaded = 0;        // objects FreshBooks has taken
    int localChangesKept = 0;  // downloads passed over to keep a change not uploaded yet
    int passedOver = 0;      // failed items left with Continue
    int failedAttempts = 0;  // attempts that failed, each put to the user
    int notesCleared = 0;    // upload notes that matched no local row
    int copiesRemoved = 0;   // local rows removed as second copies of an item sent from here
    int takenIdsSettled = 0;  // guessed answers withdrawn because another local row held the id
    // Unknown creates taken as arrived (by an upload's look-up or a download's link) while other
    // items equal to the one taken stood at FreshBooks.
    int ambiguousMatches = 0;
    // One block per failed attempt: what failed and why.
    std::wstring failures;
};

// A task that the task phase of a run that also downloads projects could not take: its
// question waits for the project phase, where its project is known (a task of no project is
// asked about when that phase ends).
struct DeferredTask {
    std::wstring id;    // as FreshBooks listed it (may be empty)
    std::wstring name;
};

// The connections and numbers a phase works with. The connections belong to the caller.
struct SyncContext {
    SyncProgress& progress;
    WriteBackJournal& journal;
    SyncTally& tally;
    long syncId = 0;
    std::wstring database;  // the identity of the local database file
    quillmere::ledgerWeave::Connection* download = nullptr;  // PROVIDER_FRESHBOOKS_DOWNLOAD
    quillmere::ledgerWeave::Connection* upload = nullptr;    // PROVIDER_FRESHBOOKS_UPLOAD
    quillmere::ledgerWeave::Connection* local = nullptr;     // PROVIDER_LOCAL_STORE
    // The local store's library: a download commits its saves in batches through it (none: each
    // save commits by itself).
    StowkeeperDLL* store = nullptr;
    // While a save batch is open: the notes whose write-back waits for its commit (struck out
    // once it is committed, so that a lost batch leaves them to settle the item again), and how
    // to commit it at once.
    bool inBatch = false;
    std::vector<std::uint64_t> settled;
    std::function<void()> commitBatch;
    // Set when the run downloads both tasks and projects: the tasks that the task phase passed
    // over for the project phase to ask about.
    std::vector<DeferredTask>* deferredTasks = nullptr;
    // The time entries FreshBooks holds, listed once per project id and date that the phase
    // creates time entries on (the look-up of a lost create lists its day anew and leaves that
    // list here), and why a list failed: the creates of that project and day fail so, until
    // the user tries again.
    std::map<std::pair<std::wstring, std::wstring>, std::shared_ptr<quillmere::ledgerWeave::Object>> dayLists;
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> dayListFailures;
};

// Runs the step inside an item's error capture: "" when it ran through, else the failure text
// (an empty message counts as GetCatchAllErrorText()), logged under the tag.
std::wstring CaptureItemFailure(std::wstring_view tag, const std::function<void()>& step);

// Runs the phase's frame. Throws when its list cannot be loaded, and GetOperationCancelledText()
// when the user cancels; item failures are put to the user.
void RunPhase(PhaseId phase, SyncContext& context);

// The per-item steps, by the FreshBooks id of the item (an upload: the id the local store lists).
// They throw on failure and show nothing.
void DownloadClient(SyncContext& context, const std::wstring& id);
void DownloadTask(SyncContext& context, const std::wstring& id);
void DownloadProject(SyncContext& context, const std::wstring& id);
void DownloadTimeEntry(SyncContext& context, const std::wstring& id);
void UploadProject(SyncContext& context, const std::wstring& id);
void UploadTask(SyncContext& context, const std::wstring& id);
void UploadTimeEntry(SyncContext& context, const std::wstring& id);

// Strikes the notes of the context's account and database whose local row the store no longer
// holds under the noted id (written back by an attempt that could not strike the note, or
// deleted). Returns how many; also counted in the tally.
int ClearStrayNotes(SyncContext& context);

}  // namespace syncrun
