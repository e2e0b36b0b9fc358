#pragma once
// The write-ahead journal of uploads: what was about to be sent to FreshBooks and what came of it.
//
// Writes to FreshBooks are not idempotent, so an upload notes its intent here before it sends a
// create or update, notes the id FreshBooks answered with right after the answer, and strikes
// the note once the local row holds that id. A note left behind tells a later attempt (the same
// run, a later run, the next start after a crash) that the item may already be at FreshBooks:
// with an id, only the write-back is left; without one, the outcome is unknown and the item is
// looked up at FreshBooks before anything is sent again.
//
// Notes are keyed by account, the identity of the database file (a value stored in the
// database, so a new database under the same settings never meets the notes of another), the
// object type and the local row's id. They live in an append-only file of their own in the
// program's private data folder, apart from the database that may be what failed; every record
// is one line written at once (it outlives the process the moment it is written) that carries
// its length and a checksum, and the file is emptied once no note is left open. Loading cuts the
// file back to its last whole line (a line cut short by a crash is removed, never completed); a
// record damaged any other way is passed over, and the note whose answer it held counts as
// unanswered (its item is looked up before anything is sent again). Files of the release before,
// whose lines carry no check, are still read and written anew in the current form.
//
// An answer records where it came from: the service's own answer to the send, or an item found
// by a look-up (a guess by equal fields, which a later run may have to revise).
//
// The intent is synced to the disk before the send. An answer or a strike-out of an upload that
// a system crash loses leaves an intent behind, which the next attempt settles by looking the
// item up at FreshBooks (or, its row written back already, clears), so neither needs the cost;
// a strike-out that something else relies on at once (the log of a timer, whose time was taken
// off) asks for the sync.
//
// Every writing member throws a std::wstring when the record could not be made durable (saying
// that the synchronisation cannot keep its upload journal, the file and the reason): the caller
// must not send what it could not note.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace syncrun {

enum class UploadKind : int { Create = 1, Update = 2 };

struct UploadNote {
    std::uint64_t number = 0;  // the note's number in its journal
    int objectType = 0;
    UploadKind kind = UploadKind::Create;
    std::wstring account;
    std::wstring database;     // the identity of the database file
    std::wstring localId;      // the id the local row had when it was sent
    std::string fingerprint;   // of the fields sent
    std::wstring serviceId;    // empty until FreshBooks answered
    long runId = 0;            // the synchronisation run that sent it (0: not told)
    bool answeredBySend = false;  // the service id is the send's own answer, not a look-up's find
    // Where a time entry was sent: its project id and date as sent, so that a look-up finds it
    // whatever its row holds by then. Empty for other types and in notes of the release before.
    std::wstring projectId;
    std::wstring date;
    // A time entry's create: the ids of the entries equal to it that FreshBooks held before the
    // send, which are never its arrival. None in notes that did not list them (of the release
    // before, and of other types).
    std::optional<std::vector<std::wstring>> before;
};

class WriteBackJournal {
public:
    // Opens (making it when missing, 0600 in a 0700 folder) the journal file and reads its notes.
    // Throws a std::wstring when it cannot.
    explicit WriteBackJournal(std::filesystem::path file = DefaultPath());
    ~WriteBackJournal();
    WriteBackJournal(const WriteBackJournal&) = delete;
    WriteBackJournal& operator=(const WriteBackJournal&) = delete;

    // "upload-journal" in the program's per-user data folder.
    static std::filesystem::path DefaultPath();
    const std::filesystem::path& Path() const { return file_; }

    // Before a send: the intent, with where a time entry goes (its project id and date as sent)
    // and, for a create, the equal entries that stood at FreshBooks before it. Returns the note's
    // number.
    std::uint64_t Note(int objectType, UploadKind kind, const std::wstring& account, const std::wstring& database,
                       const std::wstring& localId, const std::string& fingerprint, long runId = 0,
                       const std::wstring& projectId = {}, const std::wstring& date = {},
                       std::optional<std::vector<std::wstring>> before = std::nullopt);
    // After the answer: the id FreshBooks gave the item.
    void NoteAnswer(std::uint64_t number, const std::wstring& serviceId);
    // A look-up found the item at FreshBooks under that id (empty: the note's answer is withdrawn,
    // the outcome counts as unknown again).
    void NoteFound(std::uint64_t number, const std::wstring& serviceId);
    // After the write-back (or when the item proved never to have been sent); with `sync` the
    // strike-out is on the disk before this returns.
    void StrikeOut(std::uint64_t number, bool sync = false);
    // The note now stands for the local id `localId` (its row took another id): one record, on
    // the disk before this returns, so that the note has the one id or the other, never both.
    void MoveNote(std::uint64_t number, const std::wstring& localId);

    // The open note of the local row, if any.
    std::optional<UploadNote> Find(int objectType, const std::wstring& account, const std::wstring& database,
                                   const std::wstring& localId) const;
    // The open note that FreshBooks answered with that id, if any.
    std::optional<UploadNote> FindAnswered(int objectType, const std::wstring& account, const std::wstring& database,
                                           const std::wstring& serviceId) const;
    // Every open note of the account's database, oldest first.
    std::vector<UploadNote> Open(const std::wstring& account, const std::wstring& database) const;
    std::size_t OpenCount() const { return notes_.size(); }
    // Records that the last load passed over as damaged.
    std::size_t DamagedRecords() const { return damaged_; }
    // True after a write failed, until one succeeds again.
    bool Broken() const { return broken_; }

    // Called right after a note is struck out (for tools that watch the uploads).
    void OnStrikeOut(std::function<void(std::uint64_t number)> hook) { onStrikeOut_ = std::move(hook); }

private:
    void Append(const std::string& payload, bool sync);
    void Answer(std::uint64_t number, const std::wstring& serviceId, bool bySend);
    void Load();
    void Rewrite();
    [[noreturn]] void Fail(const std::wstring& reason) const;

    std::filesystem::path file_;
    int fd_ = -1;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, UploadNote> notes_;
    bool empty_ = true;  // nothing written yet: the next record starts with the file's heading
    std::size_t damaged_ = 0;
    mutable bool broken_ = false;
    std::function<void(std::uint64_t)> onStrikeOut_;
};

// A fingerprint of field values, in order: equal fields give equal fingerprints.
std::string Fingerprint(const std::vector<std::wstring>& fields);

}  // namespace syncrun
