#include "sync/dialog/sync_phases.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "app/catch_and_log.h"
#include "app/connector_exports.h"
#include "app/library_binding.h"
#include "app/texts.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/qt/wait_cursor.h"
#include "sync/journal/service_match.h"

namespace syncrun {
namespace {

namespace lw = quillmere::ledgerWeave;

// How each single object is filtered, named and re-identified.
template <class T>
struct Kind;

template <>
struct Kind<lw::FreshbooksClient> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetClientId(id); }
    static std::wstring Id(const lw::FreshbooksClient& o) { return o.GetClientId(); }
    static void SetId(lw::FreshbooksClient& o, const std::wstring& id) { o.SetClientId(id); }
};
template <>
struct Kind<lw::FreshbooksProject> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetProjectId(id); }
    static std::wstring Id(const lw::FreshbooksProject& o) { return o.GetProjectId(); }
    static void SetId(lw::FreshbooksProject& o, const std::wstring& id) { o.SetProjectId(id); }
};
template <>
struct Kind<lw::FreshbooksTask> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetTaskId(id); }
    static std::wstring Id(const lw::FreshbooksTask& o) { return o.GetTaskId(); }
    static void SetId(lw::FreshbooksTask& o, const std::wstring& id) { o.SetTaskId(id); }
};
template <>
struct Kind<lw::FreshbooksTimeEntry> {
    static void Filter(lw::FreshbooksParams& p, const std::wstring& id) { p.SetTimeEntryId(id); }
    static std::wstring Id(const lw::FreshbooksTimeEntry& o) { return o.GetTimeEntryId(); }
    static void SetId(lw::FreshbooksTimeEntry& o, const std::wstring& id) { o.SetTimeEntryId(id); }
};

lw::Connection& Need(lw::Connection* connection) {
    if (!connection)
        throw std::wstring(L"The synchronization has no connection for this step.");
    return *connection;
}

template <class T>
std::shared_ptr<T> LoadById(lw::Connection* connection, const std::wstring& id) {
    auto object = Need(connection).Create<T>();
    lw::FreshbooksParams params;
    Kind<T>::Filter(params, id);
    object->Load(&params);
    return object;
}

template <class List>
std::shared_ptr<List> LoadList(lw::Connection* connection, const std::wstring& projectId = {}) {
    auto list = Need(connection).Create<List>();
    lw::FreshbooksParams params;
    if (!projectId.empty())
        params.SetProjectId(projectId);
    list->Load(&params);
    return list;
}

// A local row with a FreshBooks id and no sync id holds a change made here that no upload has
// sent yet.
template <class T>
bool HoldsLocalChange(SyncContext& context, const std::wstring& id) {
    auto local = LoadById<T>(context.local, id);
    return local->GetLocalId() != 0 && local->GetSyncId() == 0;
}

// Failures after which FreshBooks may have taken the write: it went out, no readable answer came.
bool OutcomeUnknown(const std::wstring& failure) { return connector_exports::IsOutcomeUnknown(failure); }

const std::wstring& MayHaveArrivedText() {
    static const std::wstring text =
        L"\r\nThe item may already have reached FreshBooks: before it is sent again, FreshBooks is asked "
        L"whether it holds it.";
    return text;
}

const std::wstring& ChangeMayHaveArrivedText() {
    static const std::wstring text =
        L"\r\nThe change may already have reached FreshBooks: it is sent again as it stands.";
    return text;
}

// Appends the ids of the list, in its order, to the project's task list (a loaded project carries
// none).
void AppendTasks(lw::FreshbooksProject& project, const lw::FreshbooksTasks& tasks) {
    for (int j = 0; j < tasks.GetCount(); ++j)
        project.SetTaskId(project.InsertTask(-1), tasks.GetTaskId(j));
}

// Writes the FreshBooks id and the sync id into the local row that still has the old id.
template <class T>
void WriteBack(SyncContext& context, const std::wstring& oldId, const std::wstring& newId, long syncId) {
    auto copy = LoadById<T>(context.local, oldId);
    if (copy->GetLocalId() == 0) {
        // Done by an attempt whose note could not be struck out.
        if (oldId != newId && LoadById<T>(context.local, newId)->GetLocalId() != 0)
            return;
        throw std::wstring(L"The local copy of '" + oldId + L"' was not found.");
    }
    if constexpr (std::is_same_v<T, lw::FreshbooksProject>) {
        // The local store loads a project without its task list; saved so, it would lose its links.
        AppendTasks(*copy, *LoadList<lw::FreshbooksTasks>(context.local, oldId));
    }
    Kind<T>::SetId(*copy, newId);
    copy->SetSyncId(syncId);
    copy->Save();
}

// The note's item is written back: struck out now, or in a save batch once the batch is committed.
void Settle(SyncContext& context, std::uint64_t number) {
    if (context.inBatch)
        context.settled.push_back(number);
    else
        context.journal.StrikeOut(number);
}

// The id under which FreshBooks knows a local project or task: an id made up here gives way to
// the one FreshBooks answered with when its write-back is still pending.
std::wstring SentId(SyncContext& context, int type, const std::wstring& id) {
    const auto note = context.journal.Find(type, Need(context.local).GetAccount(), context.database, id);
    return note && !note->serviceId.empty() ? note->serviceId : id;
}

// The local row as an upload sends it: loaded through the upload connection, without a made-up
// id. What it is compared with (its fingerprint) is all here; a kind's own preparation for the
// send comes later, only when it is sent.
template <class T>
std::shared_ptr<T> ToSend(SyncContext& context, const std::wstring& id) {
    // A download-only run has no upload connection; the local store's gives the same fields.
    auto object = LoadById<T>(context.upload ? context.upload : context.local, id);
    if (object->GetLocalId() == 0)
        return object;
    if (object->IsLocalOnly())
        Kind<T>::SetId(*object, L"");
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        object->SetProjectId(SentId(context, lw::kFreshbooksProject, object->GetProjectId()));
        object->SetTaskId(SentId(context, lw::kFreshbooksTask, object->GetTaskId()));
    }
    return object;
}

// True when the local store holds a row under the id.
template <class T>
bool RowExists(SyncContext& context, const std::wstring& id) {
    return LoadById<T>(context.local, id)->GetLocalId() != 0;
}

// Removes the local row that holds the id.
void RemoveLocal(SyncContext& context, int type, const std::wstring& id) {
    auto row = Need(context.local).CreateObject(type);
    row->GetWriteData()->SetValue(1, 0, id);
    row->Delete();
}

// What the user calls the item: "task 'Design'", "project 'Site'", "time entry 'TimeEntry 3'"
// (a time entry goes by its id).
template <class T>
std::wstring Named(const T& object, const std::wstring& id) {
    if constexpr (std::is_same_v<T, lw::FreshbooksTask>)
        return L"task '" + object.GetName() + L"'";
    else if constexpr (std::is_same_v<T, lw::FreshbooksProject>)
        return L"project '" + object.GetName() + L"'";
    else
        return L"time entry '" + id + L"'";
}

template <class T>
const wchar_t* Noun() {
    if constexpr (std::is_same_v<T, lw::FreshbooksTask>)
        return L"task";
    else if constexpr (std::is_same_v<T, lw::FreshbooksProject>)
        return L"project";
    else
        return L"time entry";
}

// The local row other than `except` that holds the service id, named; "" when none does.
template <class T>
std::wstring HolderName(SyncContext& context, const std::wstring& serviceId, const std::wstring& except) {
    if (serviceId.empty() || serviceId == except)
        return L"";
    auto row = LoadById<T>(context.local, serviceId);
    return row->GetLocalId() == 0 ? L"" : Named<T>(*row, serviceId);
}

// The item FreshBooks holds under the id; none when it answers with another id or none. A failure
// to ask is thrown.
template <class T>
std::shared_ptr<T> ServiceItem(SyncContext& context, const std::wstring& serviceId) {
    auto item = LoadById<T>(context.download, serviceId);
    return Kind<T>::Id(*item) == serviceId ? item : nullptr;
}

// True when a timer's log holds the time entry (an open log's answer, or one kept for a settled
// log while notes are open): the synchronisation never takes it for an item it sent.
template <class T>
bool LogHeld(SyncContext& context, const std::wstring& serviceId) {
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>)
        return LogHolds(context.journal, Need(context.local).GetAccount(), context.database, serviceId);
    else
        return false;
}

// True when the item's match fields are those of the fingerprint, as FreshBooks spells them.
template <class T>
bool HasSentFields(const T& item, const std::string& fingerprint) {
    return FingerprintOf(T::kType, MatchFields(T::kType), item) == MatchPart(fingerprint);
}

// True when FreshBooks holds, under the id, an item whose match fields are those of the
// fingerprint: the id it answered a create with names what was sent. A failure to ask is thrown.
template <class T>
bool ServiceHoldsSent(SyncContext& context, const std::string& fingerprint, const std::wstring& serviceId) {
    if (!context.download)
        return true;  // nothing here can ask FreshBooks
    const auto item = ServiceItem<T>(context, serviceId);
    return item && HasSentFields(*item, fingerprint);
}

// True when FreshBooks holds an item with the fields of the note's send under another id than
// `answered`, one that no local row, no other open note and no timer's log holds and that did not
// stand there before the send.
template <class T>
bool ServiceHoldsSentElsewhere(SyncContext& context, const UploadNote& note, const T& sent,
                               const std::wstring& answered) {
    lw::Connection& local = Need(context.local);
    std::wstring projectId, date;
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        projectId = sent.GetProjectId();
        date = sent.GetDate();
    }
    return LookUpFreeMatch(Need(context.download), T::kType, note.fingerprint, projectId, date,
                           [&](const std::wstring& id) {
                               return id == answered || StoodBefore(note, id) ||
                                      NoteHolds(context.journal, T::kType, local.GetAccount(), context.database, id,
                                                note.number) ||
                                      LogHeld<T>(context, id) || LocalRowHolds(local, T::kType, id);
                           })
               .free > 0;
}

// True when the local row under the id holds nothing that FreshBooks lacks: it carries a run's
// stamp and no other local row refers to it (a time entry to its project or task, a project to
// its task). Only such a row may give way to an item sent from here.
template <class T>
bool HoldsNothingUnsent(SyncContext& context, const std::wstring& id) {
    auto row = LoadById<T>(context.local, id);
    if (row->GetLocalId() == 0)
        return true;
    if (row->GetSyncId() == 0)
        return false;
    if constexpr (!std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        const auto entries = LoadList<lw::FreshbooksTimeEntries>(context.local);
        for (int i = 0; i < entries->GetCount(); ++i) {
            const std::wstring refers = std::is_same_v<T, lw::FreshbooksTask> ? entries->GetTaskId(i)
                                                                               : entries->GetProjectId(i);
            if (refers == id)
                return false;
        }
    }
    if constexpr (std::is_same_v<T, lw::FreshbooksTask>) {
        const auto projects = LoadList<lw::FreshbooksProjects>(context.local);
        for (int i = 0; i < projects->GetCount(); ++i)
            if (LoadList<lw::FreshbooksTasks>(context.local, projects->GetProjectId(i))->FindById(id) != -1)
                return false;
    }
    return true;
}

// The time entries FreshBooks holds in the project on the date: listed once per phase, shared by
// every create there. A list that failed fails every create there until the user tries again.
std::shared_ptr<lw::Object> DayList(SyncContext& context, const std::wstring& projectId, const std::wstring& date) {
    const std::pair key{projectId, date};
    if (const auto it = context.dayLists.find(key); it != context.dayLists.end())
        return it->second;
    if (const auto it = context.dayListFailures.find(key); it != context.dayListFailures.end())
        throw it->second;
    try {
        return context.dayLists[key] = ListServiceItems(Need(context.download), lw::kFreshbooksTimeEntry, projectId, date);
    } catch (...) {
        throw context.dayListFailures[key] = L"FreshBooks could not list the time entries of its project on " + date +
            L", so it was not sent: " + CurrentExceptionMessage();
    }
}

// Notes the id FreshBooks answered the create of `sent` (the local row `localId`) with, unless
// what is seen contradicts it: FreshBooks holds no item of the kind under the id, or one with other
// fields while another local row holds the id, or while FreshBooks holds an item with the sent
// fields elsewhere. (A free id whose item differs from the one sent and nothing like the sent one
// elsewhere: the item was edited at FreshBooks since its create, and is not sent again.) A refused
// answer is named and left out of the note, so that the next attempt looks the item up at
// FreshBooks as after a lost answer; nothing here changes. An id right at FreshBooks that a stale
// local row holds is noted and left for the next attempt, which removes that row when it holds
// nothing unsent.
template <class T>
void NoteCheckedAnswer(SyncContext& context, const UploadNote& note, const T& sent, const std::wstring& localId,
                       const std::wstring& answered) {
    const std::string& fingerprint = note.fingerprint;
    const std::wstring name = Named<T>(sent, localId);
    const std::wstring holder = HolderName<T>(context, answered, localId);
    bool holds = true;
    try {
        if (context.download) {  // else nothing here can ask FreshBooks
            const auto item = ServiceItem<T>(context, answered);
            holds = item && (HasSentFields(*item, fingerprint) ||
                             (holder.empty() && !ServiceHoldsSentElsewhere<T>(context, note, sent, answered)));
        }
    } catch (...) {
        throw name + L": FreshBooks answered with the id '" + answered + L"', which it could not then give: " +
            CurrentExceptionMessage() + MayHaveArrivedText();
    }
    if (!holds)
        throw name + L": FreshBooks answered with " +
            (holder.empty() ? L"the id '" + answered + L"' of another " + Noun<T>() : L"the id of " + holder) +
            MayHaveArrivedText();
    context.journal.NoteAnswer(note.number, answered);
    if (!holder.empty()) {
        ++context.tally.uploaded;
        throw name + L": FreshBooks gave it the id that " + holder + L" has here.";
    }
}

// Settles a create whose outcome is unknown: asks FreshBooks for an item like the one sent that
// nothing here holds yet (no local row, no other note), so that look-alike sends settle on
// distinct items one note at a time. Failing that, a local copy of the item that came down after
// the send gives way to the row that sent it. The id the item has at FreshBooks, noted; "" when
// it never arrived.
template <class T>
std::wstring FindSent(SyncContext& context, const UploadNote& note, const T& sent) {
    lw::Connection& local = Need(context.local);
    // A time entry is looked for in the project and on the day it was sent with, as its note
    // keeps them, whatever the row holds now. A note of the release before keeps neither: then
    // the row's project, on the row's own date unless the row changed what is matched since (then
    // on every day of the project).
    std::wstring projectId, date;
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        if (!note.projectId.empty()) {
            projectId = note.projectId;
            date = note.date;
        } else {
            projectId = sent.GetProjectId();
            if (MatchPart(NoteFingerprint(T::kType, sent)) == MatchPart(note.fingerprint))
                date = sent.GetDate();
        }
    }
    const auto list = ListServiceItems(Need(context.download), T::kType, projectId, date);
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        // What a send made after this look-up finds standing before it.
        context.dayLists[{projectId, date}] = list;
        context.dayListFailures.erase({projectId, date});
    }
    std::vector<std::wstring> heldByRows;
    const FreeMatch found = FindFreeMatch(*list, T::kType, note.fingerprint,
                                            [&](const std::wstring& id) {
                                                if (StoodBefore(note, id))
                                                    return true;  // never this send's
                                                if (NoteHolds(context.journal, T::kType, local.GetAccount(),
                                                              context.database, id, note.number) ||
                                                    LogHeld<T>(context, id))
                                                    return true;
                                                if (!LocalRowHolds(local, T::kType, id))
                                                    return false;
                                                heldByRows.push_back(id);
                                                return true;
                                            });
    // Other items equal to the one taken, sent from here or made elsewhere: fields alone cannot
    // tell which of them is this send's, so the take may be a guess the user has to check. A note
    // that did not list the items standing before its send cannot tell them from its rivals.
    const auto guess = [&](int free) {
        return note.before ? TakeIsGuess(context.journal, note, free) : found.free + found.held > 1;
    };
    if (!found.id.empty()) {
        if (guess(found.free))
            ++context.tally.ambiguousMatches;
        context.journal.NoteFound(note.number, found.id);
        return found.id;
    }
    std::vector<std::wstring> copies;
    for (const std::wstring& id : heldByRows)
        if (IsCopyOfSent(note, LoadById<T>(context.local, id)->GetSyncId()))
            copies.push_back(id);
    for (const std::wstring& id : copies) {
        // Sending again would make a second item at FreshBooks: the copy stays until what it holds
        // is sent or moved.
        if (!HoldsNothingUnsent<T>(context, id))
            throw Named<T>(sent, note.localId) + L": FreshBooks holds it as " +
                HolderName<T>(context, id, note.localId) + L" here, which holds work not sent yet.";
        if (guess(static_cast<int>(copies.size())))
            ++context.tally.ambiguousMatches;
        context.journal.NoteFound(note.number, id);
        RemoveLocal(context, T::kType, id);
        ++context.tally.copiesRemoved;
        return id;
    }
    return L"";
}

// The id a note was answered with is held by another local row. When FreshBooks itself answered
// the send with it, that row is a second copy of the item and goes; otherwise the answer was a
// guess, and it is withdrawn: the item counts as unknown again. The id to write back, or "".
template <class T>
std::wstring SettleTakenId(SyncContext& context, const UploadNote& note) {
    // FreshBooks' own answer is taken only when FreshBooks holds the item sent under it; the row
    // holding the id then copies what FreshBooks no longer has, and goes unless it holds work
    // not sent yet.
    if (note.answeredBySend && ServiceHoldsSent<T>(context, note.fingerprint, note.serviceId)) {
        if (!HoldsNothingUnsent<T>(context, note.serviceId)) {
            auto row = LoadById<T>(context.local, note.localId);
            throw Named<T>(*row, note.localId) + L": FreshBooks gave it the id that " +
                HolderName<T>(context, note.serviceId, note.localId) + L" has here, which holds work not sent yet.";
        }
        RemoveLocal(context, T::kType, note.serviceId);
        ++context.tally.copiesRemoved;
        return note.serviceId;
    }
    context.journal.NoteFound(note.number, L"");
    ++context.tally.takenIdsSettled;
    return L"";
}

// True when the note's row is still there and another local row holds the id it was answered with.
template <class T>
bool AnswerTaken(SyncContext& context, const UploadNote& note) {
    return !note.serviceId.empty() && note.serviceId != note.localId && RowExists<T>(context, note.localId) &&
           RowExists<T>(context, note.serviceId);
}

// Sends the local row when it holds what FreshBooks has not seen (never synchronised, or changed
// here since) and writes the id FreshBooks gave it back, noting the intent before the send and
// the answer right after it. A note left by an earlier attempt is settled first: with an id,
// only the write-back is left; a create without one is looked for at FreshBooks before anything
// is sent again; an update without one is sent again (it changes nothing twice). An edit made
// after the noted send goes as an update after the write-back. `prepare` runs on the object just
// before the send, with the id of its local row: only for a row that is sent, so that what it
// asks of FreshBooks costs nothing where nothing changed.
template <class T>
void UploadOne(SyncContext& context, const std::wstring& id,
               const std::function<void(T&, const std::wstring&)>& prepare = {}) {
    const std::wstring account = Need(context.local).GetAccount();
    std::wstring localId = id;
    if (auto note = context.journal.Find(T::kType, account, context.database, id)) {
        auto sent = ToSend<T>(context, id);
        std::wstring serviceId = note->serviceId;
        if (note->kind == UploadKind::Create && AnswerTaken<T>(context, *note))
            serviceId = SettleTakenId<T>(context, *note);
        if (serviceId.empty() && sent->GetLocalId() != 0 && note->kind == UploadKind::Create) {
            serviceId = FindSent<T>(context, *note, *sent);
            if (!serviceId.empty())
                ++context.tally.uploaded;  // the failed attempt that sent it did not count it
        }
        if (!serviceId.empty()) {
            // A row changed since its noted send keeps sync id 0 and goes again as an update.
            const bool changed = sent->GetLocalId() != 0 && NoteFingerprint(T::kType, *sent) != note->fingerprint;
            WriteBack<T>(context, id, serviceId, changed ? 0 : context.syncId);
            Settle(context, note->number);
            if (!changed)
                return;
            // The write-back is committed before the edit goes out: a lost batch would leave the
            // note looking for the item as first sent while FreshBooks holds it edited.
            if (context.commitBatch)
                context.commitBatch();
            localId = serviceId;
        } else {
            context.journal.StrikeOut(note->number);  // it never arrived, or it is sent again
        }
    }
    auto object = ToSend<T>(context, localId);
    if (object->GetLocalId() == 0 || object->GetSyncId() != 0)
        return;
    if (prepare)
        prepare(*object, localId);
    const UploadKind kind = Kind<T>::Id(*object).empty() ? UploadKind::Create : UploadKind::Update;
    const std::string fingerprint = NoteFingerprint(T::kType, *object);
    std::wstring projectId, date;  // where a time entry goes, for a look-up after a lost answer
    std::optional<std::vector<std::wstring>> before;  // the equal entries standing there already
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        projectId = object->GetProjectId();
        date = object->GetDate();
        if (kind == UploadKind::Create && context.download)
            before = MatchingIds(*DayList(context, projectId, date), T::kType, fingerprint);
    }
    const std::uint64_t number = context.journal.Note(T::kType, kind, account, context.database, localId, fingerprint,
                                                      context.syncId, projectId, date, std::move(before));
    object->SetSyncId(context.syncId);
    try {
        object->Save();
    } catch (...) {
        std::wstring failure = CurrentExceptionMessage();
        if (OutcomeUnknown(failure))
            throw failure + (kind == UploadKind::Create ? MayHaveArrivedText() : ChangeMayHaveArrivedText());
        context.journal.StrikeOut(number);
        throw;
    }
    const std::wstring newId = Kind<T>::Id(*object);
    if (kind == UploadKind::Create)
        NoteCheckedAnswer<T>(context, *context.journal.Find(T::kType, account, context.database, localId), *object,
                             localId, newId);
    else
        context.journal.NoteAnswer(number, newId);
    ++context.tally.uploaded;
    WriteBack<T>(context, localId, newId, context.syncId);
    Settle(context, number);
}

// True when linking the note's lost send to the downloaded item (row i of `service`) is a guess
// the user has to check (TakeIsGuess): other equal items at FreshBooks are free. A note that did
// not list the items standing before its send counts every equal item that no timer's log holds.
template <class T>
bool LinkIsGuess(SyncContext& context, const UploadNote& note, const lw::Object& service, int i) {
    std::wstring projectId, date;
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>) {
        projectId = service.ReadValue(lw::FreshbooksTimeEntry::kProjectId, i);
        date = service.ReadValue(lw::FreshbooksTimeEntry::kDate, i);
    }
    lw::Connection& local = Need(context.local);
    const FreeMatch found =
        LookUpFreeMatch(Need(context.download), T::kType, note.fingerprint, projectId, date, [&](const std::wstring& id) {
            if (LogHeld<T>(context, id))
                return true;
            if (!note.before)
                return false;
            return StoodBefore(note, id) ||
                   NoteHolds(context.journal, T::kType, local.GetAccount(), context.database, id, note.number) ||
                   LocalRowHolds(local, T::kType, id);
        });
    return note.before ? TakeIsGuess(context.journal, note, found.free) : found.free > 1;
}

// A download meets an item that an upload sent but could not write back: the local row takes the
// FreshBooks id instead of a second row being made. An item that a local row or another note
// holds already is no unanswered send's. An unanswered send linked while other equal items stand
// at FreshBooks may have been linked to one made elsewhere: it is counted for the user to check.
// True when it linked.
template <class T>
bool LinkPending(SyncContext& context, const lw::Object& service, int i = 0) {
    lw::Connection& local = Need(context.local);
    const std::wstring account = local.GetAccount();
    const std::wstring serviceId = service.ReadValue(1, i);
    const bool taken = LocalRowHolds(local, T::kType, serviceId) ||
                       NoteHolds(context.journal, T::kType, account, context.database, serviceId) ||
                       LogHeld<T>(context, serviceId);
    std::string match;
    for (const UploadNote& note : context.journal.Open(account, context.database)) {
        if (note.objectType != T::kType || note.kind != UploadKind::Create)
            continue;
        if (note.serviceId.empty()) {
            if (taken || StoodBefore(note, serviceId))
                continue;
            if (match.empty())
                match = FingerprintOf(T::kType, MatchFields(T::kType), service, i);
            if (MatchPart(note.fingerprint) != match)
                continue;
            if (LinkIsGuess<T>(context, note, service, i))
                ++context.tally.ambiguousMatches;
            context.journal.NoteFound(note.number, serviceId);
        } else if (note.serviceId != serviceId) {
            continue;
        } else if (AnswerTaken<T>(context, note) && SettleTakenId<T>(context, note).empty()) {
            continue;  // the upload looks for its item anew
        }
        auto sent = ToSend<T>(context, note.localId);
        const bool changed = sent->GetLocalId() != 0 && NoteFingerprint(T::kType, *sent) != note.fingerprint;
        // Stamped by the run that sent it, as its own write-back would have: a row stamped by a
        // download after another equal send would pass for a copy of that send, which would take
        // it from the row that made it.
        WriteBack<T>(context, note.localId, serviceId, changed ? 0 : note.runId != 0 ? note.runId : context.syncId);
        Settle(context, note.number);
        if (changed)
            ++context.tally.localChangesKept;
        return true;
    }
    return false;
}

// Thrown by a task's download when FreshBooks gives no task under the id it listed: it listed
// none, answered with another one than asked for, or refused to give one. Nothing of the task is
// stored, since no local row or project link could hold it; asking again would meet the same.
struct TaskWithoutId {
    std::wstring name;     // as FreshBooks answered it
    std::wstring refusal;  // FreshBooks' refusal, when it refused
};

// "task 'X' of project 'Y'"; without a project, "task 'X'".
std::wstring TaskOf(const std::wstring& task, const std::wstring& project) {
    return L"task '" + task + (project.empty() ? L"" : L"' of project '" + project) + L"'";
}

// "task 'X' of project 'Y': FreshBooks gave no id"; without a project, "task 'X': ...".
std::wstring TaskWithoutIdText(const std::wstring& task, const std::wstring& project) {
    return TaskOf(task, project) + L": FreshBooks gave no id";
}

// "task 'X' of project 'Y': FreshBooks gave it the id of task 'Z'" when task j of the list holds
// the id of a task listed before it; "" otherwise.
std::wstring ListedWithEarlierId(const lw::FreshbooksTasks& tasks, int j, const std::wstring& project) {
    const std::wstring id = tasks.GetTaskId(j);
    const int earlier = id.empty() ? -1 : tasks.FindById(id);
    if (earlier < 0 || earlier >= j)
        return L"";
    return TaskOf(tasks.GetName(j), project) + L": FreshBooks gave it the id of task '" + tasks.GetName(earlier) +
        L"'";
}

// Thrown by a project's download that stored the project without tasks it could not take: the
// question is about the (first) task, named with its project.
struct TasksNotTaken {
    std::wstring task;  // the first task's name
    std::wstring text;  // a line per task
};

// The name FreshBooks gives the task, or its id when it gives none.
std::wstring ServiceTaskName(SyncContext& context, const std::wstring& id) {
    try {
        const std::wstring name = LoadById<lw::FreshbooksTask>(context.download, id)->GetName();
        if (!name.empty())
            return name;
    } catch (...) {
    }
    return id;
}

// A time entry is stored only with its project and task: one whose project or task could not
// be taken fails naming it, before the engine refuses the save.
void NeedEntryLinks(SyncContext& context, const lw::FreshbooksTimeEntry& entry) {
    lw::Connection& local = Need(context.local);
    const std::wstring project = entry.GetProjectId();
    if (!LocalRowHolds(local, lw::kFreshbooksProject, project))
        throw L"its project (id '" + project + L"') could not be taken from FreshBooks.";
    const std::wstring task = entry.GetTaskId();
    if (!LocalRowHolds(local, lw::kFreshbooksTask, task))
        throw L"its task '" + ServiceTaskName(context, task) + L"' (id '" + task +
            L"') could not be taken from FreshBooks.";
}

template <class T>
void DownloadOne(SyncContext& context, const std::wstring& id) {
    if constexpr (std::is_same_v<T, lw::FreshbooksTask>) {
        if (id.empty())
            throw TaskWithoutId{};
    }
    if constexpr (!std::is_same_v<T, lw::FreshbooksClient>) {
        if (HoldsLocalChange<T>(context, id)) {
            ++context.tally.localChangesKept;
            return;
        }
    }
    std::shared_ptr<T> object;
    try {
        object = LoadById<T>(context.download, id);
    } catch (...) {
        if constexpr (std::is_same_v<T, lw::FreshbooksTask>) {
            const std::wstring failure = CurrentExceptionMessage();
            if (connector_exports::IsRefused(failure))
                throw TaskWithoutId{L"", failure};
        }
        throw;
    }
    if constexpr (std::is_same_v<T, lw::FreshbooksTask>) {
        if (object->GetTaskId() != id)
            throw TaskWithoutId{object->GetName()};
    }
    if constexpr (!std::is_same_v<T, lw::FreshbooksClient>) {
        if (LinkPending<T>(context, *object)) {
            ++context.tally.downloaded;
            return;
        }
    }
    if constexpr (std::is_same_v<T, lw::FreshbooksTimeEntry>)
        NeedEntryLinks(context, *object);
    object->SetSyncId(context.syncId);
    object->Save();
    ++context.tally.downloaded;
}

// The frame's description of each phase.
struct PhaseInfo {
    int listType;
    bool fromService;   // the list comes through the download connection
    const wchar_t* verb;  // "Downloading"
    const wchar_t* noun;  // "clients"
    const wchar_t* head;  // "Download of client '"
};

PhaseInfo Info(PhaseId phase) {
    switch (phase) {
    case PhaseId::DownloadClients:
        return {lw::kFreshbooksClients, true, L"Downloading", L"clients", L"Download of client '"};
    case PhaseId::DownloadTasks: return {lw::kFreshbooksTasks, true, L"Downloading", L"tasks", L"Download of task '"};
    case PhaseId::DownloadProjects:
        return {lw::kFreshbooksProjects, true, L"Downloading", L"projects", L"Download of project '"};
    case PhaseId::DownloadTimeEntries:
        return {lw::kFreshbooksTimeEntries, true, L"Downloading", L"time entries",
                L"Download of time entry with id '"};
    case PhaseId::UploadProjects:
        return {lw::kFreshbooksProjects, false, L"Uploading", L"projects", L"Upload of project '"};
    case PhaseId::UploadTasks: return {lw::kFreshbooksTasks, false, L"Uploading", L"tasks", L"Upload of task '"};
    case PhaseId::UploadTimeEntries:
        return {lw::kFreshbooksTimeEntries, false, L"Uploading", L"time entries",
                L"Upload of time entry with id '"};
    }
    throw std::wstring(L"Unknown synchronization phase.");
}

// The name an item goes by in the question about it.
std::wstring ItemName(PhaseId phase, const lw::Object& list, int i) {
    switch (phase) {
    case PhaseId::DownloadClients: return static_cast<const lw::FreshbooksClients&>(list).GetDisplayName(i);
    case PhaseId::DownloadTasks:
    case PhaseId::UploadTasks: return static_cast<const lw::FreshbooksTasks&>(list).GetName(i);
    case PhaseId::DownloadProjects:
    case PhaseId::UploadProjects: return static_cast<const lw::FreshbooksProjects&>(list).GetName(i);
    default: return list.ReadValue(1, i);
    }
}

struct EntryNames {
    std::wstring project;
    std::wstring task;
};

// A task of the task phase: one that cannot be taken is left to the project phase when it
// follows, else the failure names it as listed.
void DownloadListedTask(SyncContext& context, const std::wstring& id, const std::wstring& name) {
    try {
        DownloadOne<lw::FreshbooksTask>(context, id);
    } catch (...) {
        if (context.deferredTasks) {
            context.deferredTasks->push_back({id, name});
            return;
        }
        try {
            throw;
        } catch (const TaskWithoutId& task) {
            if (!task.refusal.empty())
                throw task.refusal;
            throw TaskWithoutIdText(task.name.empty() ? name : task.name, L"");
        }
    }
}

void RunStep(PhaseId phase, SyncContext& context, const lw::Object& list, int i, EntryNames& names) {
    const std::wstring id = list.GetReadData()->GetValue(1, i);
    switch (phase) {
    case PhaseId::DownloadClients: return DownloadClient(context, id);
    case PhaseId::DownloadTasks:
        return DownloadListedTask(context, id, static_cast<const lw::FreshbooksTasks&>(list).GetName(i));
    case PhaseId::DownloadProjects: return DownloadProject(context, id);
    case PhaseId::DownloadTimeEntries: return DownloadTimeEntry(context, id);
    case PhaseId::UploadProjects: return UploadProject(context, id);
    case PhaseId::UploadTasks: return UploadTask(context, id);
    case PhaseId::UploadTimeEntries: {
        const auto& entries = static_cast<const lw::FreshbooksTimeEntries&>(list);
        names.project = LoadById<lw::FreshbooksProject>(context.local, entries.GetProjectId(i))->GetName();
        names.task = LoadById<lw::FreshbooksTask>(context.local, entries.GetTaskId(i))->GetName();
        return UploadTimeEntry(context, id);
    }
    }
}

// The saves of a phase, committed together: a page of items or about 200 ms of work at a time.
// Notes settled inside the batch are struck out after its commit.
class SaveBatch {
public:
    static constexpr int kItems = 100;
    static constexpr std::chrono::milliseconds kWork{200};

    explicit SaveBatch(SyncContext& context) : context_(context) {
        context_.commitBatch = [this] { Commit(); };
    }
    ~SaveBatch() {
        // Stopped by a Cancel or a failure: what was done stays stored.
        try {
            Commit();
        } catch (...) {
        }
        context_.commitBatch = nullptr;
        context_.inBatch = false;
    }
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

    void Open() {
        if (!context_.store || context_.inBatch)
            return;
        context_.store->BeginSaveBatch();
        context_.inBatch = true;
        items_ = 0;
        started_ = std::chrono::steady_clock::now();
    }
    void ItemDone() {
        if (context_.inBatch && (++items_ >= kItems || std::chrono::steady_clock::now() - started_ >= kWork))
            Commit();
    }
    void Commit() {
        if (!context_.inBatch)
            return;
        context_.inBatch = false;
        std::vector<std::uint64_t> settled;
        settled.swap(context_.settled);
        context_.store->EndSaveBatch(true);
        for (std::uint64_t number : settled)
            context_.journal.StrikeOut(number);
    }

private:
    SyncContext& context_;
    int items_ = 0;
    std::chrono::steady_clock::time_point started_;
};

std::wstring Counted(const PhaseInfo& info, const wchar_t* tail) {
    return std::wstring(info.verb) + L" " + info.noun + L" ..." + tail;
}

}  // namespace

std::wstring CaptureItemFailure(std::wstring_view tag, const std::function<void()>& step) {
    try {
        step();
        return {};
    } catch (...) {
        std::wstring text = CurrentExceptionMessage();
        if (text.empty())
            text = GetCatchAllErrorText();
        LogFailure(tag, 0, text);
        return text;
    }
}

void DownloadClient(SyncContext& context, const std::wstring& id) { DownloadOne<lw::FreshbooksClient>(context, id); }
void DownloadTask(SyncContext& context, const std::wstring& id) { DownloadListedTask(context, id, id); }
void DownloadTimeEntry(SyncContext& context, const std::wstring& id) {
    DownloadOne<lw::FreshbooksTimeEntry>(context, id);
}

void DownloadProject(SyncContext& context, const std::wstring& id) {
    if (HoldsLocalChange<lw::FreshbooksProject>(context, id)) {
        ++context.tally.localChangesKept;
        return;
    }
    auto project = LoadById<lw::FreshbooksProject>(context.download, id);
    auto tasks = LoadList<lw::FreshbooksTasks>(context.download, id);
    // Tasks for which FreshBooks gives no task under the id it lists (none, one listed twice,
    // another one, a refusal): asking again meets the same, so the project goes without them and
    // the item fails naming them once the rest is stored. Any other failure of a task's download
    // fails the item at once: the project stays as it was, the tasks stored before stay.
    TasksNotTaken notTaken;
    if (tasks->GetCount() > 0) {
        auto localTasks = LoadList<lw::FreshbooksTasks>(context.local);
        for (int j = 0; j < tasks->GetCount(); ++j) {
            const std::wstring taskId = tasks->GetTaskId(j);
            // The task is asked about here, if at all: the task phase's question about it is off.
            const auto met = [&] {
                if (context.deferredTasks)
                    std::erase_if(*context.deferredTasks, [&](const DeferredTask& task) {
                        return taskId.empty() ? task.id.empty() && task.name == tasks->GetName(j) : task.id == taskId;
                    });
            };
            if (const std::wstring failure = ListedWithEarlierId(*tasks, j, project->GetName()); !failure.empty()) {
                met();
                if (notTaken.text.empty())
                    notTaken.task = tasks->GetName(j);
                notTaken.text += (notTaken.text.empty() ? L"" : L"\r\n") + failure;
                continue;
            }
            if (taskId.empty() || localTasks->FindById(taskId) == -1) {
                met();
                std::wstring failure;
                try {
                    DownloadOne<lw::FreshbooksTask>(context, taskId);
                } catch (const TaskWithoutId& task) {
                    failure = task.refusal.empty() ? TaskWithoutIdText(tasks->GetName(j), project->GetName())
                                                   : TaskOf(tasks->GetName(j), project->GetName()) + L": " + task.refusal;
                } catch (...) {
                    throw TaskOf(tasks->GetName(j), L"") + L": " + CurrentExceptionMessage();
                }
                if (!failure.empty()) {
                    if (notTaken.text.empty())
                        notTaken.task = tasks->GetName(j);
                    notTaken.text += (notTaken.text.empty() ? L"" : L"\r\n") + failure;
                    continue;
                }
            }
            project->SetTaskId(project->InsertTask(-1), taskId);
        }
    }
    const std::wstring clientId = project->GetClientId();
    if (!clientId.empty() && LoadList<lw::FreshbooksClients>(context.local)->FindById(clientId) == -1)
        DownloadClient(context, clientId);
    if (!LinkPending<lw::FreshbooksProject>(context, *project)) {
        project->SetSyncId(context.syncId);
        project->Save();
    }
    ++context.tally.downloaded;
    if (!notTaken.text.empty())
        throw notTaken;
}

void UploadTask(SyncContext& context, const std::wstring& id) { UploadOne<lw::FreshbooksTask>(context, id); }
void UploadTimeEntry(SyncContext& context, const std::wstring& id) {
    UploadOne<lw::FreshbooksTimeEntry>(context, id);
}

void UploadProject(SyncContext& context, const std::wstring& id) {
    auto tasks = LoadList<lw::FreshbooksTasks>(context.local, id);
    for (int j = 0; j < tasks->GetCount(); ++j) {
        // The project's failure names the task that failed.
        const std::wstring task = L"task '" + tasks->GetName(j) + L"'";
        try {
            UploadTask(context, tasks->GetTaskId(j));
        } catch (...) {
            const std::wstring failure = CurrentExceptionMessage();
            throw failure.starts_with(task + L":") ? failure : task + L": " + failure;
        }
    }
    UploadOne<lw::FreshbooksProject>(context, id, [&](lw::FreshbooksProject& project, const std::wstring& rowId) {
        // The task list sent replaces FreshBooks'. Nothing here takes a task off a project, so a
        // task that FreshBooks links to it and the local store does not (its download failed, or
        // it was added at FreshBooks since) is no removal: an update keeps FreshBooks' list and
        // appends the local links it lacks. A list that names a task without its own id cannot
        // be kept: the update is not sent, and a later attempt reads the list again.
        std::vector<std::wstring> ids;
        if (!project.GetProjectId().empty()) {
            const auto held = LoadList<lw::FreshbooksTasks>(context.download, project.GetProjectId());
            std::wstring unreadable;
            for (int j = 0; j < held->GetCount(); ++j) {
                std::wstring failure = held->GetTaskId(j).empty()
                                           ? TaskWithoutIdText(held->GetName(j), project.GetName())
                                           : ListedWithEarlierId(*held, j, project.GetName());
                if (!failure.empty())
                    unreadable += failure + L"\r\n";
                else
                    ids.push_back(held->GetTaskId(j));
            }
            if (!unreadable.empty())
                throw unreadable + L"The project is not sent, so that FreshBooks keeps every task of it.";
        }
        // The local tasks now carry the ids FreshBooks gave them.
        const auto tasks = LoadList<lw::FreshbooksTasks>(context.local, rowId);
        for (int j = 0; j < tasks->GetCount(); ++j) {
            const std::wstring taskId = SentId(context, lw::kFreshbooksTask, tasks->GetTaskId(j));
            if (std::find(ids.begin(), ids.end(), taskId) == ids.end())
                ids.push_back(taskId);
        }
        for (const std::wstring& taskId : ids)
            project.SetTaskId(project.InsertTask(-1), taskId);
    });
}

int ClearStrayNotes(SyncContext& context) {
    const std::wstring account = Need(context.local).GetAccount();
    int cleared = 0;
    for (const UploadNote& note : context.journal.Open(account, context.database)) {
        bool held = true;
        switch (note.objectType) {
        case lw::kFreshbooksProject: held = LoadById<lw::FreshbooksProject>(context.local, note.localId)->GetLocalId() != 0; break;
        case lw::kFreshbooksTask: held = LoadById<lw::FreshbooksTask>(context.local, note.localId)->GetLocalId() != 0; break;
        case lw::kFreshbooksTimeEntry:
            held = LoadById<lw::FreshbooksTimeEntry>(context.local, note.localId)->GetLocalId() != 0;
            break;
        default: break;
        }
        if (held)
            continue;
        // The row was written back by an attempt that could not strike its note, or is gone: there
        // is nothing left here to link to what FreshBooks may hold.
        context.journal.StrikeOut(note.number);
        ++cleared;
    }
    context.tally.notesCleared += cleared;
    return cleared;
}

void RunPhase(PhaseId phase, SyncContext& context) {
    const PhaseInfo info = Info(phase);
    SyncProgress& progress = context.progress;
    progress.SetText(Counted(info, L""));
    progress.SetRange(0);

    auto list = Need(info.fromService ? context.download : context.local).CreateObject(info.listType);
    lw::FreshbooksParams params;
    list->Load(&params);
    const int n = list->GetReadData()->GetCount(1);
    progress.SetRange(n);
    progress.SetPosition(0);

    SaveBatch batch(context);
    // Runs the item's step until it is done or passed over; the user decides after each failure.
    const auto attempt = [&](const std::wstring& counter, const std::wstring& head, const std::wstring& name,
                             const std::function<void(EntryNames&)>& step) {
        EntryNames names;
        for (;;) {
            batch.Open();
            progress.SetText(Counted(info, counter.c_str()));
            std::wstring error;
            // A project stored without tasks it could not take asks about the task.
            std::wstring itemHead = head, itemName = name;
            {
                platform::WaitCursor wait;
                error = CaptureItemFailure(PhaseName(phase), [&] {
                    try {
                        step(names);
                    } catch (const TasksNotTaken& tasks) {
                        itemHead = L"Download of task '";
                        itemName = tasks.task;
                        throw tasks.text;
                    }
                });
            }
            if (error.empty())
                return;
            if (context.journal.Broken())
                throw error;  // nothing more goes out that could not be noted
            batch.Commit();  // nothing stays uncommitted while the user decides
            std::wstring details = error;
            if (phase == PhaseId::UploadTimeEntries)
                details += L"\r\nProject: '" + names.project + L"'\r\nTask: '" + names.task + L"'";
            ++context.tally.failedAttempts;
            context.tally.failures += itemHead + itemName + L"' failed with error: " + details + L"\r\n";
            const std::wstring question = itemHead + itemName + L"' failed with error:\r\n" + details +
                                          L"\r\n\r\nHow would you like to proceed?";
            const platform::BoxAnswer answer =
                platform::AskMessageBox(progress.Owner(), platform::BoxIcon::Warning, GetAppName(), question,
                                        platform::BoxButtons::CancelTryContinue, platform::BoxAnswer::Cancel);
            if (answer == platform::BoxAnswer::TryAgain) {
                context.dayListFailures.clear();  // what failed to list is listed anew
                continue;
            }
            if (answer == platform::BoxAnswer::Continue) {
                ++context.tally.passedOver;
                return;
            }
            throw GetOperationCancelledText();
        }
    };
    for (int i = 0; i < n; ++i) {
        if (progress.CancelRequested())
            throw GetOperationCancelledText();
        const std::wstring counter = L" " + platform::FormatLong(i + 1) + L"/" + platform::FormatLong(n);
        attempt(counter, info.head, ItemName(phase, *list, i),
                [&](EntryNames& names) { RunStep(phase, context, *list, i, names); });
        batch.ItemDone();
        progress.SetPosition(i + 1);
    }
    // Tasks the task phase left for a project that no project listed: asked about on their own.
    if (phase == PhaseId::DownloadProjects && context.deferredTasks) {
        std::vector<DeferredTask> left;
        left.swap(*context.deferredTasks);
        context.deferredTasks = nullptr;  // from here on a task's failure is asked about at once
        for (const DeferredTask& task : left) {
            if (progress.CancelRequested())
                throw GetOperationCancelledText();
            attempt(L"", L"Download of task '", task.name,
                    [&](EntryNames&) { DownloadListedTask(context, task.id, task.name); });
            batch.ItemDone();
        }
    }
    batch.Commit();
    progress.SetText(Counted(info, L" finished"));
    progress.SetRange(0);
}

}  // namespace syncrun
