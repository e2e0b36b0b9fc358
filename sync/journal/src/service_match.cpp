/*
 * Matches an upload whose answer never came against what FreshBooks already holds, by comparing
 * fingerprints of the few fields that identify an item. MatchFields and SentFields choose the
 * fields, and FingerprintOf normalises each value and hashes it with Fingerprint. ListServiceItems
 * loads the candidates, MatchingIds keeps those whose match fingerprint equals the note's match
 * part, and FindFreeMatch skips ids the caller's IsHeld reports as taken. The journal helpers
 * (NoteHolds, LogHolds, TakeIsGuess, kept entries) read the WriteBackJournal's open notes to
 * decide what counts as held and whether a take is only a guess.
 */
#include "sync/journal/service_match.h"

#include <algorithm>
#include <optional>

#include "ledgerweave/provider_data.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/numbers.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace syncrun {
namespace {

namespace lw = quillmere::ledgerWeave;

// Line ends as line feeds: an XML parser reads a literal CR LF or lone CR as one, so FreshBooks
// may keep "a\r\nb" as "a\nb" or give it back so.
std::wstring WithLineFeeds(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    // Each CR followed by LF is dropped and the LF is kept; a lone CR becomes LF. So "a\r\nb" and
    // "a\rb" both give "a\nb".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\r')
            out += text[i];
        else if (i + 1 == text.size() || text[i + 1] != L'\n')
            out += L'\n';
    }
    return out;
}

// A field as FreshBooks may spell it back: as the connector sends it (what XML cannot carry a
// blank), line ends alike, hours as a number, whatever digits the side that wrote them kept
// ("2.5" is "2.50").
std::wstring FieldText(int type, int field, const lw::Object& object, int i) {
    std::wstring value = WithLineFeeds(platform::XmlCarriable(object.ReadValue(field, i)));
    // Hours go through ParseDouble and then FormatDouble, so "2.5" and "2.50" come out as the same
    // text and fingerprint alike; empty hours stay empty.
    if (type == lw::kFreshbooksTimeEntry && field == lw::FreshbooksTimeEntry::kHours && !value.empty())
        value = platform::FormatDouble(platform::ParseDouble(value));
    return value;
}

// The day of a "YYYY-MM-DD" text; none when the text is not one.
std::optional<platform::CalendarTime> DayOf(const std::wstring& text) {
    // Only the exact 10-character shape with dashes at positions 4 and 7 passes on to the digit
    // check.
    if (text.size() != 10 || text[4] != L'-' || text[7] != L'-')
        return std::nullopt;
    // A non-digit makes that component -1, which is left for IsValidCalendarTime to judge together
    // with out-of-range months and days.
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < L'0' || text[i] > L'9')
                return -1;
            value = value * 10 + (text[i] - L'0');
        }
        return value;
    };
    const platform::CalendarTime day{number(0, 4), number(5, 2), number(8, 2), 0, 0, 0};
    if (!platform::IsValidCalendarTime(day))
        return std::nullopt;
    return day;
}

}  // namespace

// Any type other than time entry or task is treated as a project here, and the same default
// appears in SentFields, ListServiceItems and the local look-ups.
std::vector<int> MatchFields(int type) {
    switch (type) {
    case lw::kFreshbooksTimeEntry:
        return {lw::FreshbooksTimeEntry::kProjectId, lw::FreshbooksTimeEntry::kTaskId, lw::FreshbooksTimeEntry::kDate,
                lw::FreshbooksTimeEntry::kHours, lw::FreshbooksTimeEntry::kNotes};
    case lw::kFreshbooksTask: return {lw::FreshbooksTask::kName};
    default: return {lw::FreshbooksProject::kName, lw::FreshbooksProject::kClientId};
    }
}

std::vector<int> SentFields(int type) {
    switch (type) {
    case lw::kFreshbooksTimeEntry: return MatchFields(type);
    case lw::kFreshbooksTask:
        return {lw::FreshbooksTask::kName, lw::FreshbooksTask::kBillable, lw::FreshbooksTask::kRate,
                lw::FreshbooksTask::kDescription};
    default:
        return {lw::FreshbooksProject::kName, lw::FreshbooksProject::kDescription, lw::FreshbooksProject::kRate,
                lw::FreshbooksProject::kBillMethod, lw::FreshbooksProject::kClientId};
    }
}

std::string FingerprintOf(int type, const std::vector<int>& fields, const lw::Object& object, int i) {
    std::vector<std::wstring> values;
    for (int field : fields)
        values.push_back(FieldText(type, field, object, i));
    return Fingerprint(values);
}

std::string NoteFingerprint(int type, const lw::Object& object) {
    // The match part comes before the dot, so MatchPart can recover it from a note's fingerprint.
    // Fingerprint only emits hex digits, so neither part ever holds a dot.
    return FingerprintOf(type, MatchFields(type), object) + "." + FingerprintOf(type, SentFields(type), object);
}

// With no dot, find returns npos and substr keeps the whole string, so a bare match fingerprint is
// its own match part.
std::string MatchPart(const std::string& fingerprint) { return fingerprint.substr(0, fingerprint.find('.')); }

std::shared_ptr<lw::Object> ListServiceItems(lw::Connection& service, int type, const std::wstring& projectId,
                                             const std::wstring& date) {
    lw::FreshbooksParams params;
    int listType = lw::kFreshbooksProjects;
    // Only time entries are narrowed, by project and, when the date parses, to that one day. Tasks
    // and projects are loaded with empty params, that is, the whole list.
    if (type == lw::kFreshbooksTimeEntry) {
        listType = lw::kFreshbooksTimeEntries;
        params.SetProjectId(projectId);
        if (const auto day = DayOf(date)) {
            params.SetDateFrom(*day);
            params.SetDateTo(*day);
        }
    } else if (type == lw::kFreshbooksTask) {
        listType = lw::kFreshbooksTasks;
    }
    auto list = service.CreateObject(listType);
    list->Load(&params);
    return list;
}

std::vector<std::wstring> MatchingIds(const lw::Object& list, int type, const std::string& fingerprint) {
    const std::string match = MatchPart(fingerprint);
    const std::vector<int> fields = MatchFields(type);
    std::vector<std::wstring> ids;
    // The row count and each row's id are both read from field 1 of the loaded list.
    const int n = list.GetReadData()->GetCount(1);
    for (int i = 0; i < n; ++i)
        if (FingerprintOf(type, fields, list, i) == match)
            ids.push_back(list.ReadValue(1, i));
    return ids;
}

FreeMatch FindFreeMatch(const lw::Object& list, int type, const std::string& fingerprint, const IsHeld& held) {
    FreeMatch found;
    for (const std::wstring& id : MatchingIds(list, type, fingerprint)) {
        // A null IsHeld counts every match as free. Example: matches [a, b, c] with b held give id
        // a, free 2, held 1.
        if (held && held(id)) {
            ++found.held;
            continue;
        }
        // The post-increment tests the count before it rises, so only the first free id is kept
        // while every free match is still counted.
        if (found.free++ == 0)
            found.id = id;
    }
    return found;
}

FreeMatch LookUpFreeMatch(lw::Connection& service, int type, const std::string& fingerprint,
                          const std::wstring& projectId, const std::wstring& date, const IsHeld& held) {
    return FindFreeMatch(*ListServiceItems(service, type, projectId, date), type, fingerprint, held);
}

namespace {

// The local row that holds the service id; none when no row does.
std::shared_ptr<lw::Object> LocalRowHolding(lw::Connection& local, int type, const std::wstring& serviceId) {
    // An empty service id never matches a row, so nothing is loaded for it.
    if (serviceId.empty())
        return nullptr;
    lw::FreshbooksParams params;
    switch (type) {
    case lw::kFreshbooksTimeEntry: params.SetTimeEntryId(serviceId); break;
    case lw::kFreshbooksTask: params.SetTaskId(serviceId); break;
    default: params.SetProjectId(serviceId); break;
    }
    auto row = local.CreateObject(type);
    row->Load(&params);
    const std::wstring localId = row->ReadValue(0);
    // A load that found no row leaves field 0 empty or "0"; both are taken as no row.
    if (localId.empty() || localId == L"0")
        return nullptr;
    return row;
}

}  // namespace

bool LocalRowHolds(lw::Connection& local, int type, const std::wstring& serviceId) {
    return LocalRowHolding(local, type, serviceId) != nullptr;
}

long LocalRowSyncId(lw::Connection& local, int type, const std::wstring& serviceId) {
    const auto row = LocalRowHolding(local, type, serviceId);
    if (!row)
        return 0;
    // Each type keeps its run stamp in its own field. An empty stamp reads as 0, the same as no
    // row.
    int field = lw::FreshbooksProject::kSyncId;
    if (type == lw::kFreshbooksTimeEntry)
        field = lw::FreshbooksTimeEntry::kSyncId;
    else if (type == lw::kFreshbooksTask)
        field = lw::FreshbooksTask::kSyncId;
    const std::wstring value = row->ReadValue(field);
    return value.empty() ? 0 : platform::ParseLong(value);
}

bool IsCopyOfSent(const UploadNote& note, long rowSyncId) {
    // Both stamps must be known. Example: row stamped by run 12 and note sent in run 10 gives
    // true; a note with run 0, or a row stamped 10 in run 10, gives false.
    return rowSyncId != 0 && note.runId != 0 && rowSyncId > note.runId;
}

bool StoodBefore(const UploadNote& note, const std::wstring& serviceId) {
    return note.before && std::find(note.before->begin(), note.before->end(), serviceId) != note.before->end();
}

bool TakeIsGuess(const WriteBackJournal& journal, const UploadNote& note, int free) {
    const std::string match = MatchPart(note.fingerprint);
    int waiting = 0;
    for (const UploadNote& open : journal.Open(note.account, note.database)) {
        // A timer's log note counts as a waiting send only when the note being settled is a time
        // entry.
        const bool send = (open.objectType == note.objectType && open.kind == UploadKind::Create) ||
                          (note.objectType == lw::kFreshbooksTimeEntry && open.objectType == kTimerLogNote);
        // Answered notes are excluded, and the note itself counts while it is still open and
        // unanswered.
        if (send && open.serviceId.empty() && MatchPart(open.fingerprint) == match)
            ++waiting;
    }
    // Example: one lost send and two free equal items give 2 > 1, a guess; two lost sends and two
    // free items give no guess.
    return free > waiting;
}

bool NoteHolds(const WriteBackJournal& journal, int type, const std::wstring& account, const std::wstring& database,
               const std::wstring& serviceId, std::uint64_t except) {
    // An unanswered note has an empty service id, so without this check it would appear to hold an
    // empty id.
    if (serviceId.empty())
        return false;
    for (const UploadNote& note : journal.Open(account, database))
        if (note.objectType == type && note.number != except && note.serviceId == serviceId)
            return true;
    return false;
}

bool LogHolds(const WriteBackJournal& journal, const std::wstring& account, const std::wstring& database,
              const std::wstring& serviceId, std::uint64_t except) {
    // `except` only skips a log note. Kept entries are checked with no exception, so a kept entry
    // always counts as held.
    return NoteHolds(journal, kTimerLogNote, account, database, serviceId, except) ||
           NoteHolds(journal, kKeptLogEntry, account, database, serviceId);
}

bool KeptEntryNeeded(const WriteBackJournal& journal, const std::wstring& account, const std::wstring& database,
                     std::uint64_t except) {
    const std::vector<UploadNote> open = journal.Open(account, database);
    // Any open note other than a kept entry and `except` is enough to keep the entries.
    return std::any_of(open.begin(), open.end(), [&](const UploadNote& note) {
        return note.objectType != kKeptLogEntry && note.number != except;
    });
}

void DropUnneededKeptEntries(WriteBackJournal& journal, const std::wstring& account, const std::wstring& database) {
    // Past this check every open note of the database is a kept entry, so striking out all open
    // notes removes only those.
    if (KeptEntryNeeded(journal, account, database))
        return;
    for (const UploadNote& note : journal.Open(account, database))
        journal.StrikeOut(note.number);
}

}  // namespace syncrun
