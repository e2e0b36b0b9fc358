#include "timer/log_sender.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "app/catch_and_log.h"
#include "app/connector_exports.h"
#include "app/library_binding.h"
#include "app/session_log.h"
#include "ledgerweave/provider_data.h"
#include "ledgerweave/work_objects.h"
#include "platform/numbers.h"
#include "platform/qt/held_input.h"
#include "platform/qt/wait_cursor.h"
#include "platform/text.h"
#include "sync/journal/service_match.h"
#include "sync/journal/write_back_journal.h"
#include "timer/clock.h"
#include "timer/dialogs.h"

namespace timer {

namespace lw = quillmere::ledgerWeave;

namespace {

// The requests of the process still running.
std::mutex runningMutex;
std::condition_variable runningChanged;
int running = 0;

// The callers that wait for a request now (on the GUI thread only).
int callersWaiting = 0;

const wchar_t* const kLeftOverWait = L"Asking FreshBooks about a log left unanswered...";

const wchar_t* const kMayHaveArrived =
    L"\r\nThe time entry may already have reached FreshBooks: before the time is sent again, FreshBooks is asked "
    L"whether it holds it.";

const wchar_t* const kLookedUpOnline =
    L"The last log of this timer may already have reached FreshBooks: it is looked up there once you are "
    L"online again, before the time is logged.";

const wchar_t* const kNotSent = L"\r\nThe time entry was not sent; the timer keeps its time.";

std::wstring NotePrefix(const std::wstring& key) { return L"timer " + key + L" project "; }

// What follows the project id in a note's local id (notes of the release before end with the id),
// then the timer's first start and its local time (notes of the release before end with the
// seconds; earlier ones keep no local time), then the entry's date (notes of earlier releases keep none: their look-up lists every day of the
// project), then the equal entries at FreshBooks before the send (notes of earlier releases keep
// none).
const wchar_t* const kSecondsMark = L" seconds ";
const wchar_t* const kStartedMark = L" started ";
const wchar_t* const kLocalMark = L" local ";
const wchar_t* const kDateMark = L" date ";
const wchar_t* const kBeforeMark = L" before";

// A note's local id: "timer <key> project <project id> seconds <n>", " started <first start>
// local <its local time>" when the timer had one, " date <YYYY-MM-DD>" when the entry has a date,
// then " before" followed by " <id>" for each equal entry at FreshBooks before the send.
std::wstring NoteLocalId(const std::wstring& key, const LogEntry& entry, const std::vector<std::wstring>& before) {
    std::wstring id = NotePrefix(key) + entry.projectId + kSecondsMark + std::to_wstring(entry.seconds);
    if (entry.started)
        id += kStartedMark + std::to_wstring(*entry.started) + kLocalMark + std::to_wstring(LocalSeconds(*entry.started));
    if (!entry.date.empty())
        id += kDateMark + entry.date;
    id += kBeforeMark;
    for (const std::wstring& entryId : before)
        id += L" " + entryId;
    return id;
}

// The ids that follow the before mark in a note's local id.
std::set<std::wstring> EntriesBefore(const std::wstring& ids) {
    std::set<std::wstring> before;
    for (std::size_t at = 0; at < ids.size();) {
        const std::size_t end = std::min(ids.find(L' ', at + 1), ids.size());
        if (end > at + 1)
            before.insert(ids.substr(at + 1, end - at - 1));
        at = end;
    }
    return before;
}

// The store's code of a download run.
constexpr int kDownloadRun = 0;

// A test of the whole program holds a log that FreshBooks answered at one moment before its note
// is struck out (HG_TEST_LOG_HOLD: "answered" before the timer is reset, "finished" after;
// "settled" after an earlier send found at FreshBooks was settled on the timer), or a timer's
// first save while it holds notes ("moving" before they take the saved timer's key, "moved"
// after, both before the saved timer is listed as active): the process
// stands still there for three seconds, as on a slow disk, after a line in the session log.
void HoldForTest(const char* moment) {
#ifdef HG_TEST_HOLDS
    static const std::string wanted = [] {
        const char* value = std::getenv("HG_TEST_LOG_HOLD");
        return std::string(value ? value : "");
    }();
    if (wanted != moment)
        return;
    GetLogger().Write(std::string("Log held: ") + moment, kLogWarning);
    std::this_thread::sleep_for(std::chrono::seconds(3));
#else
    (void)moment;  // a build without the tests holds nothing
#endif
}

// The hours of the listed entry with the id, as a number text.
std::wstring HoursOf(const quillmere::ledgerWeave::Object& list, const std::wstring& id) {
    const int n = list.GetReadData()->GetCount(1);
    for (int i = 0; i < n; ++i)
        if (list.ReadValue(1, i) == id)
            return platform::FormatDouble(platform::ParseDouble(
                list.ReadValue(quillmere::ledgerWeave::FreshbooksTimeEntry::kHours, i)));
    return {};
}

bool Online(const ConnectionEntry& connection) { return connection->GetKind() == PROVIDER_FRESHBOOKS; }

// The log of the note `number` is settled: FreshBooks holds its entry `id`, or (empty) nothing of
// it. The note is struck out. An equal send whose answer never came (another log's, or an
// upload's) could take that entry for its own when it looks it up: while another note is open,
// the entry is kept in the journal, where the look-ups of both pass it over, also after a
// restart; once no other note is open, such entries go.
void SettleNote(syncrun::WriteBackJournal& journal, const std::wstring& account, const std::wstring& database,
                std::uint64_t number, const std::wstring& id) {
    if (!id.empty() && syncrun::KeptEntryNeeded(journal, account, database, number))
        journal.NoteAnswer(journal.Note(syncrun::kKeptLogEntry, syncrun::UploadKind::Create, account, database,
                                        L"entry " + id, {}),
                           id);
    journal.StrikeOut(number, true);
    syncrun::DropUnneededKeptEntries(journal, account, database);
}

}  // namespace

void ThrowFailure(const LogResult& result) {
    if (result.outcome == LogOutcome::Failed || result.outcome == LogOutcome::Unknown)
        throw result.message;
}

std::shared_ptr<syncrun::WriteBackJournal> ProcessUploadJournal() {
    static std::mutex mutex;
    static std::shared_ptr<syncrun::WriteBackJournal> journal;
    std::lock_guard lock(mutex);
    // The file follows the user's data folder (which only tests move).
    const std::filesystem::path file = syncrun::WriteBackJournal::DefaultPath();
    if (!journal || journal->Path() != file)
        journal = std::make_shared<syncrun::WriteBackJournal>(file);
    return journal;
}

namespace {

// An object and the connection it was made by, which must outlive it (members go in reverse).
struct Held {
    ConnectionEntry connection;
    std::shared_ptr<lw::Object> object;
};

}  // namespace

// A send noted in the journal and still open.
struct LogSender::Noted {
    std::shared_ptr<syncrun::WriteBackJournal> journal;
    std::wstring database;
    syncrun::UploadNote note;
    std::wstring projectId;
    std::wstring date;  // the entry's date; empty for a note of an earlier release
    std::optional<std::int64_t> seconds;  // the timer's seconds that the send carried
    std::optional<std::int64_t> started;  // the timer's first start then
    std::optional<std::int64_t> startedLocal;  // and its local time then
    // The equal entries that stood at FreshBooks before the send; none for a note of an earlier
    // release, which did not list them.
    std::optional<std::set<std::wstring>> before;
};

// One request on its thread, shared by the thread and the caller: the thread writes the outcome,
// the caller (on its own thread) the rest.
struct LogSender::Job {
    std::function<void()> work;
    bool failed = false;
    std::wstring failure;
    bool done = false;  // read and written on the caller's thread only
    QEventLoop* waiting = nullptr;
};

// Where the thread sends the answer: the sender's context object, cleared (under the lock) once
// nobody waits for it any more.
struct Mailbox {
    std::mutex mutex;
    QObject* context = nullptr;
};

LogSender::LogSender(ConnectionManager& manager) : manager_(manager), context_(std::make_unique<QObject>()) {}

LogSender::~LogSender() = default;

namespace {

// The start of the keys of this process's timers that have no saved timer: a random 128-bit id
// of the process, which no other process has, before or after a reboot. (The release before
// keyed them by the process id, which a later boot gives again: a note of that form is never
// this process's.)
const std::wstring& OwnUnsavedKeys() {
    static const std::wstring start = [] {
        std::random_device random;
        std::wstring id = L"unsaved ";
        for (int part = 0; part < 4; ++part) {
            wchar_t hex[9];
            std::swprintf(hex, 9, L"%08x", static_cast<unsigned>(random()));
            id += hex;
        }
        return id + L"-";
    }();
    return start;
}

}  // namespace

std::wstring LogSender::Key() {
    if (const long id = savedTimerId_ ? savedTimerId_() : 0; id > 0)
        return std::to_wstring(id);
    static std::atomic<long> next{0};
    if (unsavedKey_.empty())
        unsavedKey_ = OwnUnsavedKeys() + std::to_wstring(++next);
    return unsavedKey_;
}

LogResult LogSender::Run(const std::function<void()>& work) {
    auto job = std::make_shared<Job>();
    job->work = work;
    auto mailbox = std::make_shared<Mailbox>();
    mailbox->context = context_.get();
    {
        std::lock_guard lock(runningMutex);
        ++running;
    }
    const auto uncount = [] {
        {
            std::lock_guard lock(runningMutex);
            --running;
        }
        runningChanged.notify_all();
    };
    std::thread thread;
    try {
        thread = std::thread([job, mailbox, uncount] {
            try {
                job->work();
            } catch (...) {
                job->failed = true;
                job->failure = CurrentExceptionMessage();
            }
            job->work = nullptr;  // what the request held goes here, before the count drops
            {
                std::lock_guard lock(mailbox->mutex);
                if (mailbox->context) {
                    QMetaObject::invokeMethod(
                        mailbox->context,
                        [job] {
                            job->done = true;
                            if (job->waiting)
                                job->waiting->quit();
                        },
                        Qt::QueuedConnection);
                }
            }
            uncount();
        });
    } catch (...) {
        uncount();
        throw;
    }
    thread.detach();

    // The user's input waits for the answer (it is handled right after): a click that closed or
    // deleted windows would pull the window that waits here from under its caller. The global
    // hotkeys are held as well, also from a question that a tick opens meanwhile.
    QEventLoop loop;
    {
        // However the wait ends (an exception out of its loop too), the request's answer no longer
        // reaches it.
        const struct Reached {
            ~Reached() {
                job->waiting = nullptr;
                std::lock_guard lock(mailbox->mutex);
                mailbox->context = nullptr;
            }
            Job* job;
            Mailbox* mailbox;
        } reached{job.get(), mailbox.get()};
        job->waiting = &loop;
        if (!job->done) {
            const WaitingScope waiting;
            const platform::InputHold held;
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (!job->done)
        return {LogOutcome::Ended, {}};
    if (!job->failed)
        return {LogOutcome::Logged, {}};
    const bool unknown = connector_exports::IsOutcomeUnknown(job->failure);
    return {unknown ? LogOutcome::Unknown : LogOutcome::Failed, job->failure};
}

bool LogSender::Waiting() { return callersWaiting > 0; }

LogSender::WaitingScope::WaitingScope() { ++callersWaiting; }
LogSender::WaitingScope::~WaitingScope() { --callersWaiting; }

int LogSender::SendsRunningAfter(std::chrono::milliseconds limit) {
    std::unique_lock lock(runningMutex);
    runningChanged.wait_for(lock, limit, [] { return running == 0; });
    return running;
}

std::wstring LogSender::KeyOf(const std::wstring& localId) {
    const std::wstring head = L"timer ";
    const std::size_t project = localId.find(L" project ");
    if (!localId.starts_with(head) || project == std::wstring::npos || project < head.size())
        return {};
    return localId.substr(head.size(), project - head.size());
}

LogSender::Noted LogSender::NotedOf(const syncrun::UploadNote& note) const {
    Noted noted;
    noted.journal = ProcessUploadJournal();
    noted.database = manager_.GetStore().GetDatabaseIdentity();
    noted.note = note;
    const std::size_t project = note.localId.find(L" project ");
    noted.projectId = project == std::wstring::npos ? std::wstring() : note.localId.substr(project + 9);
    if (const std::size_t mark = noted.projectId.find(kBeforeMark); mark != std::wstring::npos) {
        noted.before = EntriesBefore(noted.projectId.substr(mark + std::wcslen(kBeforeMark)));
        noted.projectId.resize(mark);
    }
    if (const std::size_t mark = noted.projectId.find(kDateMark); mark != std::wstring::npos) {
        noted.date = noted.projectId.substr(mark + std::wcslen(kDateMark));
        noted.projectId.resize(mark);
    }
    if (const std::size_t mark = noted.projectId.find(kLocalMark); mark != std::wstring::npos) {
        noted.startedLocal = platform::ParseLong(noted.projectId.substr(mark + std::wcslen(kLocalMark)));
        noted.projectId.resize(mark);
    }
    if (const std::size_t mark = noted.projectId.find(kStartedMark); mark != std::wstring::npos) {
        noted.started = platform::ParseLong(noted.projectId.substr(mark + std::wcslen(kStartedMark)));
        noted.projectId.resize(mark);
    }
    if (const std::size_t mark = noted.projectId.find(kSecondsMark); mark != std::wstring::npos) {
        noted.seconds = platform::ParseLong(noted.projectId.substr(mark + std::wcslen(kSecondsMark)));
        noted.projectId.resize(mark);
    }
    return noted;
}

std::vector<syncrun::UploadNote> LogSender::UnsavedNotes() {
    std::vector<syncrun::UploadNote> notes;
    if (unsavedKey_.empty())
        return notes;
    const ConnectionEntry connection = manager_.GetDataConnection(false);
    if (!connection)
        return notes;
    for (const syncrun::UploadNote& note :
         ProcessUploadJournal()->Open(connection->GetAccount(), manager_.GetStore().GetDatabaseIdentity()))
        if (note.objectType == kTimerLogNote && KeyOf(note.localId) == unsavedKey_)
            notes.push_back(note);
    return notes;
}

bool LogSender::HoldsUnsavedNotes() { return !UnsavedNotes().empty(); }

void LogSender::MoveNotesTo(long savedTimerId) {
    HoldForTest("moving");
    const auto journal = ProcessUploadJournal();
    const std::size_t keyed = NotePrefix(unsavedKey_).size();
    for (const syncrun::UploadNote& note : UnsavedNotes())
        journal->MoveNote(note.number, NotePrefix(std::to_wstring(savedTimerId)) + note.localId.substr(keyed));
    HoldForTest("moved");
}

std::optional<LogSender::Noted> LogSender::FindNote(const ConnectionEntry& connection) {
    const auto journal = ProcessUploadJournal();
    const std::wstring key = Key();
    for (const syncrun::UploadNote& note :
         journal->Open(connection->GetAccount(), manager_.GetStore().GetDatabaseIdentity())) {
        if (note.objectType != kTimerLogNote || note.localId.find(L" project ") == std::wstring::npos)
            continue;
        if (KeyOf(note.localId) == key || (lastUnknown_ && *lastUnknown_ == note.number))
            return NotedOf(note);
    }
    return std::nullopt;
}

std::optional<LogResult> LogSender::LookUp(const ConnectionEntry& connection, const Noted& noted,
                                           const LogFinish& finish) {
    std::shared_ptr<lw::Object> list;
    const LogResult asked = ListEntries(connection, noted.projectId, noted.date, list);
    if (asked.outcome == LogOutcome::Ended)
        return asked;
    if (asked.outcome != LogOutcome::Logged)
        return LogResult{LogOutcome::Failed, asked.message + kMayHaveArrived};
    const std::wstring& account = connection->GetAccount();
    const std::uint64_t number = noted.note.number;
    const ConnectionEntry local = manager_.GetConnection(PROVIDER_LOCAL_STORE, account, connection->GetUser());
    std::vector<std::wstring> heldByRows;
    int stoodBefore = 0;
    const auto held = [&](const std::wstring& id) {
        if (noted.before && noted.before->contains(id)) {
            ++stoodBefore;  // not this send's, nor a rival of it
            return true;
        }
        if (syncrun::NoteHolds(*noted.journal, lw::kFreshbooksTimeEntry, account, noted.database, id) ||
            syncrun::LogHolds(*noted.journal, account, noted.database, id, number))
            return true;
        if (!local || !syncrun::LocalRowHolds(*local->GetConnection(), lw::kFreshbooksTimeEntry, id))
            return false;
        heldByRows.push_back(id);
        return true;
    };
    const syncrun::FreeMatch found =
        syncrun::FindFreeMatch(*list, lw::kFreshbooksTimeEntry, noted.note.fingerprint, held);
    std::wstring id = found.id;
    // Failing a free one, a copy that a download brought here after the send is the entry itself.
    // A row this database sent (an upload stamped it) holds an entry of its own.
    for (std::size_t i = 0; id.empty() && i < heldByRows.size(); ++i) {
        const long run = syncrun::LocalRowSyncId(*local->GetConnection(), lw::kFreshbooksTimeEntry, heldByRows[i]);
        if (syncrun::IsCopyOfSent(noted.note, run) && manager_.GetStore().GetSyncOperation(run) == kDownloadRun)
            id = heldByRows[i];
    }
    lastUnknown_.reset();
    if (id.empty()) {
        SettleNote(*noted.journal, account, noted.database, number, {});  // it never arrived
        return std::nullopt;
    }
    noted.journal->NoteFound(number, id);
    const bool unsure = !noted.before || found.free + found.held - stoodBefore > 1;
    finish(LogOutcome::Arrived, Arrival{noted.seconds, HoursOf(*list, id), noted.started, unsure, noted.startedLocal});
    HoldForTest("settled");
    SettleNote(*noted.journal, account, noted.database, number, id);
    return LogResult{LogOutcome::Arrived, {}};
}

LogResult LogSender::ListEntries(const ConnectionEntry& connection, const std::wstring& projectId,
                                 const std::wstring& date, std::shared_ptr<lw::Object>& list) {
    auto held = std::make_shared<Held>(Held{connection, nullptr});
    const LogResult result = Run([held, projectId, date] {
        held->object =
            syncrun::ListServiceItems(*held->connection->GetConnection(), lw::kFreshbooksTimeEntry, projectId, date);
    });
    if (result.outcome != LogOutcome::Ended)  // else the request may still be filling it
        list = held->object;
    return result;
}

LogResult LogSender::Send(const ConnectionEntry& connection, const LogEntry& entry, const LogFinish& finish) {
    auto object = connection->GetConnection()->Create<lw::FreshbooksTimeEntry>();
    object->SetProjectId(entry.projectId);
    object->SetTaskId(entry.taskId);
    object->SetHours(entry.hours);
    object->SetNotes(entry.notes);
    object->SetDate(entry.date);
    std::shared_ptr<syncrun::WriteBackJournal> journal;
    std::uint64_t number = 0;
    if (Online(connection)) {
        // Equal entries that stand at FreshBooks already are never taken for this send's arrival.
        const std::string fingerprint = syncrun::NoteFingerprint(lw::kFreshbooksTimeEntry, *object);
        std::shared_ptr<lw::Object> list;
        LogResult listed = ListEntries(connection, entry.projectId, entry.date, list);
        if (listed.outcome == LogOutcome::Ended)
            return listed;
        if (listed.outcome != LogOutcome::Logged)
            return {LogOutcome::Failed, listed.message + kNotSent};
        journal = ProcessUploadJournal();
        // The send takes a run of its own: rows that a later download stamps came down after it.
        const long run = manager_.GetStore().GetNewSyncID(true);
        // Without one a download of the entry could not be told from the entry itself, and the
        // next log would send it again.
        if (run <= 0)
            return {LogOutcome::Failed, std::wstring(L"The local store could not note the log.") + kNotSent};
        number = journal->Note(kTimerLogNote, syncrun::UploadKind::Create, connection->GetAccount(),
                               manager_.GetStore().GetDatabaseIdentity(),
                               NoteLocalId(Key(), entry,
                                           syncrun::MatchingIds(*list, lw::kFreshbooksTimeEntry, fingerprint)),
                               fingerprint, run);
    }
    // Set on the request's thread just before the entry goes out: a failure before it sent nothing.
    auto sent = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<Held>(Held{connection, object});
    LogResult result = Run([held, sent, entry] {
        if (entry.attachTask)
            AttachTaskToProject(*held->connection->GetConnection(), entry.projectId, entry.taskId, true);
        *sent = true;
        held->object->Save();
    });
    if (result.outcome == LogOutcome::Unknown && !*sent)
        result.outcome = LogOutcome::Failed;
    switch (result.outcome) {
    case LogOutcome::Logged:
        if (journal)
            journal->NoteAnswer(number, object->GetTimeEntryId());
        HoldForTest("answered");
        finish(LogOutcome::Logged, Arrival{});
        HoldForTest("finished");
        if (journal)
            SettleNote(*journal, connection->GetAccount(), manager_.GetStore().GetDatabaseIdentity(), number,
                       object->GetTimeEntryId());
        break;
    case LogOutcome::Failed:
        if (journal)
            SettleNote(*journal, connection->GetAccount(), manager_.GetStore().GetDatabaseIdentity(), number, {});
        break;
    case LogOutcome::Unknown:
        result.message += kMayHaveArrived;
        [[fallthrough]];
    default:
        if (journal)
            lastUnknown_ = number;
        break;
    }
    return result;
}

LogResult LogSender::Log(const ConnectionEntry& connection, const LogEntry& entry, const LogFinish& finish) {
    if (busy_)
        return {LogOutcome::Failed, {}};
    busy_ = true;
    LogResult result;
    try {
        std::optional<LogResult> settled;
        if (const auto noted = FindNote(connection)) {
            // Offline FreshBooks cannot be asked; the time would reach it a second time through
            // the next upload.
            settled = Online(connection) ? LookUp(connection, *noted, finish)
                                         : LogResult{LogOutcome::Failed, kLookedUpOnline};
        }
        result = settled ? *settled : Send(connection, entry, finish);
    } catch (...) {
        result = {LogOutcome::Failed, CurrentExceptionMessage()};
    }
    busy_ = false;
    return result;
}

bool LogSender::SettleLeftOver(const std::function<bool(const std::wstring& key)>& owned,
                               const std::function<void(const std::wstring& waitsFor)>& waiting) {
    // Never inside another log's wait, which would wait for it in turn.
    if (busy_ || Waiting())
        return false;
    busy_ = true;
    bool done = false;
    // The user's input is held while a note is looked up: the cursor and the caller's line say so.
    std::optional<platform::WaitCursor> cursor;
    try {
        const ConnectionEntry connection = manager_.GetDataConnection(false);
        if (connection && Online(connection)) {
            done = true;
            const auto journal = ProcessUploadJournal();
            for (const syncrun::UploadNote& note :
                 journal->Open(connection->GetAccount(), manager_.GetStore().GetDatabaseIdentity())) {
                const std::wstring key = KeyOf(note.localId);
                // A timer of this process that has no saved timer yet may still own its note.
                if (note.objectType != kTimerLogNote || key.empty() || key.starts_with(OwnUnsavedKeys()) ||
                    owned(key))
                    continue;
                std::wstring what;
                if (!note.serviceId.empty()) {
                    SettleNote(*journal, connection->GetAccount(), note.database, note.number, note.serviceId);
                    what = L"FreshBooks had answered with entry " + note.serviceId;
                } else {
                    if (!cursor) {
                        cursor.emplace();
                        if (waiting)
                            waiting(kLeftOverWait);
                    }
                    const Noted noted = NotedOf(note);
                    std::wstring found;
                    const auto looked = LookUp(connection, noted, [&](LogOutcome, const Arrival&) {
                        for (const syncrun::UploadNote& open : journal->Open(connection->GetAccount(), noted.database))
                            if (open.number == note.number)
                                found = open.serviceId;
                    });
                    if (looked && looked->outcome == LogOutcome::Ended) {
                        done = false;
                        break;
                    }
                    if (!looked) {
                        what = L"FreshBooks holds no entry of it";
                    } else if (looked->outcome == LogOutcome::Arrived) {
                        what = L"FreshBooks holds it as entry " + found;
                    } else {
                        journal->StrikeOut(note.number, true);
                        what = L"it could not be looked up (" + looked->message.substr(0, looked->message.find(L'\r')) + L")";
                    }
                }
                GetLogger().Write(platform::WideToUtf8(L"The log of timer " + key +
                                                       L", which no longer exists, is settled: " + what + L"."),
                                  kLogWarning);
            }
        }
    } catch (...) {
        done = false;
        GetLogger().Write(platform::WideToUtf8(L"Logs of timers that no longer exist: " + CurrentExceptionMessage()),
                          kLogWarning);
    }
    if (cursor) {
        // The keys pressed while it waited are dropped and a click on the tray handed on, as after a log;
        // the timers that fall due meanwhile are still inside the wait.
        const WaitingScope stillWaiting;
        platform::DropHeldInput(nullptr);
    }
    if (cursor && waiting)
        waiting(L"");
    busy_ = false;
    return done;
}

LogResult LogSender::Settle(const LogFinish& finish) {
    LogResult result{LogOutcome::Nothing, {}};
    if (busy_)
        return result;
    busy_ = true;
    try {
        const ConnectionEntry connection = manager_.GetDataConnection(false);
        if (connection && Online(connection))
            if (const auto noted = FindNote(connection))
                result = LookUp(connection, *noted, finish).value_or(result);
    } catch (...) {
        result = {LogOutcome::Failed, CurrentExceptionMessage()};
    }
    busy_ = false;
    return result;
}

}  // namespace timer
