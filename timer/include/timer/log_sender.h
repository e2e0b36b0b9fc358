#pragma once
// The sending of a timer window's log: the time entry of its hours goes to the data connection
// without holding the program up, and reaches FreshBooks at most once.
//
// Waiting: the request runs on a thread of its own while the caller waits in an event loop of
// its own, so that every window goes on redrawing and ticking, and signals and the end of the
// session are handled. The user's input is held back until the answer is there (so no command
// can close or delete the waiting window under its caller); the caller shows its window
// disabled meanwhile, and drops what was held for it before it enables it again
// (platform::DropHeldInput): a click given to the waiting window must not act on what the log
// made of it. When the program is asked to end during the wait, the wait ends at once
// with LogOutcome::Ended; the request runs on unanswered and is never waited for, and
// SendsRunningAfter tells the end of the program whether one still runs (it must then end the
// process without unloading the libraries that the request is inside).
//
// At most once: FreshBooks writes are not idempotent. Before an online send, the log is noted in
// the synchronisation's upload journal under the timer's key (its saved timer's id, so that the
// next start finds the note of a timer it restores; a timer noted before it had one takes its
// notes along when it is saved, MoveNotesTo). When the send is answered, or refused, the
// note is struck out; when it went out without an answer (a time-out, a connection lost after
// sending, the program ended), the note stays and the timer keeps its time. The next Log or
// Settle of that timer first looks the noted entry up at FreshBooks, by the fields the
// synchronisation matches on, passing over entries that a row of the local store or another note
// already holds, entries answered to another log of this program while the note was open (kept in
// the journal for as long as another log's or an upload's note is open, so also after a restart),
// and those that stood at FreshBooks before the send (equal logs on one day are
// ordinary: the send lists them first and keeps their ids with the note; when they cannot be
// listed nothing is sent): found, the log is finished as if it had been answered
// (LogOutcome::Arrived); not found, the note is struck out and Log sends the entry. A local row
// that holds the entry is the entry itself when a download brought it here after the send (a run
// of a later number than the one the note took, and a download's: a row that a synchronisation
// sent from here holds an entry of its own; a note without a run takes no row): that too is the
// arrival, and nothing is sent. A take among other equal entries that came after the send (or by
// a note of an earlier release, which kept no list) is a guess, and the caller is told so
// (Arrival::unsure). The note keeps the seconds of the timer that the send carried, so that an
// arrival found after the timer counted on settles only those (Arrival). Offline the entry goes
// into the local store, whose write is all or nothing, and nothing is noted; a timer with an open
// note is not logged offline (FreshBooks cannot be asked, and the next upload would send it again).
//
// A log that FreshBooks took (Logged or Arrived) calls `finish` (with that outcome) before its
// note is struck out: the caller resets the timer and removes its saved timer there (or takes the
// seconds sent off and saves it), so that a crash in between leaves the note to settle the timer
// at the next start rather than a timer to send again. `finish` throws (a std::wstring) when it
// could not write that to the local store: the note then stays open and the log fails with that
// message. The note keeps the timer's first start (in UTC, and as the local time a saved timer
// keeps it in), which a take-off moves on: a note whose
// timer has started since (its seconds taken off already, or a new timer under the same saved
// timer) takes nothing off again. The strike-out that settles a log is on the disk before
// anything goes on.
//
// A note whose timer no longer exists (the timer was reset or its saved timer removed while the
// note was open) is settled by SettleLeftOver at the next start or once online, never while a log
// of the process waits (it would hold that log up), and with its own wait shown.
//
// Everything but the request itself runs on the caller's thread. Failures never throw: they come
// back as LogOutcome::Failed with their message.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection_manager.h"
#include "sync/journal/service_match.h"

class QObject;

namespace syncrun {
class WriteBackJournal;
struct UploadNote;
}

namespace timer {

// What a log sends.
struct LogEntry {
    std::wstring projectId, taskId, hours, notes, date;
    // The window carries a hotkey binding: the task is made part of the project first.
    bool attachTask = false;
    // The timer's seconds that the hours stand for (the hours may be rounded).
    std::int64_t seconds = 0;
    // The timer's first start (UTC seconds), if it has one.
    std::optional<std::int64_t> started;
};

// What an earlier send that reached FreshBooks carried.
struct Arrival {
    // The timer's seconds at that send; none for a note of the release before, which did not keep
    // them.
    std::optional<std::int64_t> seconds;
    std::wstring hours;  // the hours of the entry at FreshBooks, as a number text
    // The timer's first start at that send; none for a note that did not keep it.
    std::optional<std::int64_t> started;
    // The take may be wrong (other equal entries came after the send, or the note is of an
    // earlier release, which kept no list of the entries before it): the user should check at
    // FreshBooks that none is missing.
    bool unsure = false;
    // The first start as local time then (LocalSeconds), the form a saved timer keeps it in;
    // none for a note that did not keep it.
    std::optional<std::int64_t> startedLocal;
};

enum class LogOutcome {
    Logged,   // the data connection took the entry
    Arrived,  // an earlier send of this timer whose answer never came had reached FreshBooks
    Failed,   // refused, or not sent: the timer keeps its time and the next log sends again
    Unknown,  // went out without an answer: the next log or start of the timer looks it up first
    Ended,    // the program is ending: the outcome is left to the next start
    Nothing,  // Settle: nothing to settle
};

struct LogResult {
    LogOutcome outcome = LogOutcome::Failed;
    std::wstring message;  // why it failed or is unknown
};

// Throws the result's message (a std::wstring) when it failed or its outcome is unknown.
void ThrowFailure(const LogResult& result);

// The journal every log of this process notes its sends in (opened on first use; the
// synchronisation dialog is given the same one, so that neither misses the other's notes).
// Throws std::wstring when it cannot be opened.
std::shared_ptr<syncrun::WriteBackJournal> ProcessUploadJournal();

// The journal's object type of a timer's log; its notes' local ids begin "timer <key> project <id>".
inline constexpr int kTimerLogNote = syncrun::kTimerLogNote;

// Given the outcome, and with Arrived what the earlier send carried.
using LogFinish = std::function<void(LogOutcome, const Arrival&)>;
// A log or settle of the sender, given what to do when FreshBooks took the entry.
using LogSend = std::function<LogResult(const LogFinish&)>;

class LogSender {
public:
    // `manager` gives the local store (its database identity, the rows that hold FreshBooks ids).
    explicit LogSender(ConnectionManager& manager);
    // A request still running is left to run out; its answer is dropped.
    ~LogSender();
    LogSender(const LogSender&) = delete;
    LogSender& operator=(const LogSender&) = delete;

    // The timer's saved timer id (below 1: not saved), the key of its notes; a timer without one
    // has a key of its own, which no timer of another process has (before or after a reboot).
    void SetSavedTimerSource(std::function<long()> savedTimerId) { savedTimerId_ = std::move(savedTimerId); }

    // Logs the entry through `connection` (see above) and waits for the outcome. `finish` runs
    // on Logged and Arrived.
    LogResult Log(const ConnectionEntry& connection, const LogEntry& entry, const LogFinish& finish);
    // Looks up a send of the timer whose answer never came, if one was noted, through the data
    // connection (never asking the user to connect); sends nothing. Nothing when nothing was
    // noted, the entry never arrived (the note is struck out) or there is no FreshBooks connection.
    LogResult Settle(const LogFinish& finish);

    // The notes of this timer's sends whose answer never came that it holds under the key of a
    // timer without a saved timer: the saved timer made for it takes them along (MoveNotesTo),
    // so that the next start restores it with them and settles them as its own.
    bool HoldsUnsavedNotes();
    // Gives those notes the key of the saved timer `savedTimerId` (each in one record of the
    // journal, on the disk before this returns). Throws std::wstring when the journal cannot
    // keep that.
    void MoveNotesTo(long savedTimerId);

    // The timer was reset without a log: a later timer of this sender is a new one, which a send
    // of the earlier one that went unanswered must not settle. (Notes stay with the saved timer
    // that a closing path may have kept.)
    void Forget() {
        lastUnknown_.reset();
        unsavedKey_.clear();
    }

    // Settles the notes of timers that no longer exist: `owned` tells the keys that a timer of
    // this program or a saved timer still has ("14"); the notes of this process's timers without
    // a saved timer are passed over. A note that FreshBooks answered is struck out; any other is
    // looked up once at FreshBooks and struck out, whatever the look-up found. Each goes to the
    // session log. While it looks notes up (the user's input held), the wait cursor shows, and
    // `waiting` is told what it waits for, then an empty text once that is over; the keys
    // pressed meanwhile are dropped then, and a click on the tray handed on (platform::DropHeldInput). False when it
    // cannot be done now (no FreshBooks connection, the program ends, the sender is busy, a log of
    // the process waits: the settling would hold that log up), true once done.
    bool SettleLeftOver(const std::function<bool(const std::wstring& key)>& owned,
                        const std::function<void(const std::wstring& waitsFor)>& waiting = {});

    // The key of a note's local id; empty when it is no note of a timer's log.
    static std::wstring KeyOf(const std::wstring& localId);

    // True while a request of this sender runs and its caller waits for it.
    bool Busy() const { return busy_; }
    // True while a caller in the process waits for a request of any sender.
    static bool Waiting();
    // Counts as a waiting caller for as long as it lives: a window that finishes its log (hands
    // on the input held during the wait, and with it the timers that fell due) is still inside
    // the log.
    class WaitingScope {
    public:
        WaitingScope();
        ~WaitingScope();
        WaitingScope(const WaitingScope&) = delete;
        WaitingScope& operator=(const WaitingScope&) = delete;
    };

    // How many requests of the process are still running, after waiting at most `limit` for them.
    static int SendsRunningAfter(std::chrono::milliseconds limit);

private:
    struct Noted;
    struct Job;
    // Runs `work` on a thread of its own and waits for it; Ended when the program ends first.
    LogResult Run(const std::function<void()>& work);
    std::wstring Key();
    std::optional<Noted> FindNote(const ConnectionEntry& connection);
    std::vector<syncrun::UploadNote> UnsavedNotes();
    Noted NotedOf(const syncrun::UploadNote& note) const;
    // The outcome of the noted send: Arrived when FreshBooks holds it (free, or held by a local
    // row that came down after the send), none when it never arrived (the note is struck out), or
    // the look-up's own failure or end.
    std::optional<LogResult> LookUp(const ConnectionEntry& connection, const Noted& noted, const LogFinish& finish);
    // The project's time entries at FreshBooks on the date (of every day when it is empty),
    // through `connection`, into `list`: the send and the look-up ask for the entry's own day (the
    // note keeps it), so that a project's other days cost no requests.
    LogResult ListEntries(const ConnectionEntry& connection, const std::wstring& projectId, const std::wstring& date,
                          std::shared_ptr<quillmere::ledgerWeave::Object>& list);
    LogResult Send(const ConnectionEntry& connection, const LogEntry& entry, const LogFinish& finish);

    ConnectionManager& manager_;
    std::unique_ptr<QObject> context_;  // answers come back through its queue
    // The note of this sender's last send whose answer never came (the timer may have had no
    // saved id then).
    std::optional<std::uint64_t> lastUnknown_;
    std::function<long()> savedTimerId_;
    std::wstring unsavedKey_;
    bool busy_ = false;
};

}  // namespace timer
