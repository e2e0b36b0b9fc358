/*
 * Keeps upload notes in an append-only file of sealed text lines and mirrors the open ones in the
 * notes_ map keyed by note number. Note, NoteAnswer/NoteFound, MoveNote and StrikeOut each append
 * one record ("I", "A"/"F", "M", "S") through Append, then update the map; Append writes the
 * file's heading first whenever the file is empty. Load replays the file into the map at
 * construction: it trims a torn tail, checks seals, and then either truncates, rewrites or keeps
 * the file. Rewrite replaces the file with only the open notes, written under a new name and
 * renamed into place. Every I/O failure goes through Fail, which marks the journal broken and
 * throws the message.
 */
#include "sync/journal/write_back_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <sstream>

#include "platform/private_files.h"
#include "platform/qt/user_folders.h"
#include "platform/text.h"

namespace syncrun {
namespace {

// Records are lines of words: wide texts go as hex digits of their UTF-8 bytes ("-" when empty).
std::string Hex(const std::wstring& text) {
    // "-" stands for an empty text so each field stays a single whitespace-free word. Example: "A"
    // is "41".
    if (text.empty())
        return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : platform::WideToUtf8(text)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Only the lowercase digits Hex writes are accepted; odd length or any other character makes the
// word unreadable rather than wrong.
std::optional<std::wstring> Unhex(const std::string& word) {
    if (word == "-")
        return std::wstring();
    if (word.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < word.size(); i += 2) {
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        const int high = nibble(word[i]), low = nibble(word[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return platform::Utf8ToWide(bytes);
}

// Accounts are the same whatever their letter case, as the connection manager compares them.
std::wstring Lower(std::wstring text) {
    // Account names are lowered when a note is made and again on every comparison, so lookups
    // ignore letter case.
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The first line of a file whose records carry their check.
constexpr std::string_view kHeading = "hourglint upload journal 2";
// Settled records a file may hold behind its open notes before the next load leaves only those.
constexpr std::size_t kSettledRecordsKept = 256;

std::uint32_t Checksum(std::string_view bytes) {
    // Seals records only; the hash detects damage and carries no secret.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// A record line: the payload, then " ~" with its length in bytes and its checksum.
std::string Sealed(const std::string& payload) {
    char seal[32];
    // Example: payload "S 7" gets " ~3." followed by its checksum as 8 lowercase hex digits, then
    // the newline.
    std::snprintf(seal, sizeof seal, " ~%zu.%08x", payload.size(), static_cast<unsigned>(Checksum(payload)));
    return payload + seal + "\n";
}

// The payload of a sealed line; none when its check fails.
std::optional<std::string> Unsealed(std::string_view line) {
    // The last " ~" is taken, so a payload that itself contains " ~" still parses.
    const std::size_t at = line.rfind(" ~");
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view payload = line.substr(0, at);
    char seal[32];
    std::snprintf(seal, sizeof seal, " ~%zu.%08x", payload.size(), static_cast<unsigned>(Checksum(payload)));
    // The seal is rebuilt from the payload and compared exactly, so a wrong length, a wrong
    // checksum or trailing bytes all mark the line damaged.
    if (line.substr(at) != seal)
        return std::nullopt;
    return std::string(payload);
}

std::wstring PathText(const std::filesystem::path& file) { return platform::Utf8ToWide(file.string()); }

bool SameRow(const UploadNote& note, int objectType, const std::wstring& account, const std::wstring& database) {
    // Only the caller's account is lowered, because stored accounts were lowered when their notes
    // were made.
    return note.objectType == objectType && note.account == Lower(account) && note.database == database;
}

}  // namespace

WriteBackJournal::WriteBackJournal(std::filesystem::path file) : file_(std::move(file)) {
    try {
        // Folder and file creation helpers throw a bare reason; Fail wraps it in the full journal
        // message.
        if (file_.has_parent_path())
            platform::MakePrivateFolder(file_.parent_path());
        fd_ = platform::OpenPrivateFile(file_, O_RDWR | O_CREAT | O_APPEND);
    } catch (const std::wstring& reason) {
        Fail(reason);
    }
    // Load reads from offset 0 even though the descriptor is O_APPEND; writes still always go to
    // the end.
    Load();
}

WriteBackJournal::~WriteBackJournal() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::filesystem::path WriteBackJournal::DefaultPath() { return platform::UserDataFolder() / "upload-journal"; }

void WriteBackJournal::Fail(const std::wstring& reason) const {
    // broken_ is mutable so this const member can set it. It stays set until an Append succeeds.
    broken_ = true;
    throw L"The synchronization cannot keep its upload journal \"" + PathText(file_) +
        L"\", so nothing more is sent to FreshBooks: " + reason +
        L"\nMake sure that the file and its folder can be written (and that the disk has room), then "
        L"synchronize again.";
}

void WriteBackJournal::Load() {
    std::string content;
    char buffer[65536];
    ::lseek(fd_, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // An interrupted read is retried; any other error aborts the load.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(platform::Utf8ToWide(std::strerror(errno)));
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // A tail cut short by a crash is no record: the file is cut back to its last whole line, so
    // that nothing written later can complete it.
    const std::size_t whole = content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1;
    if (whole != content.size()) {
        content.resize(whole);
        // The cut is synced before anything new is appended, so a later record can never join the
        // torn bytes.
        if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0 || ::fdatasync(fd_) != 0)
            Fail(platform::Utf8ToWide(std::strerror(errno)));
    }
    // sealed is decided by the first line alone; a file without the heading is read as unsealed
    // lines and never checked.
    bool sealed = false, first = true;
    std::size_t records = 0;
    for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(content.data() + start, end - start);
        // The count includes the heading and damaged lines; it feeds the rewrite threshold below.
        ++records;
        if (first) {
            first = false;
            if (line == kHeading) {
                sealed = true;
                continue;
            }
        }
        std::string payload(line);
        bool damaged = false;
        // A damaged sealed line still keeps its full text, seal included, so its tag and number
        // can be read to withdraw an answer.
        if (sealed) {
            if (auto checked = Unsealed(line))
                payload = std::move(*checked);
            else
                damaged = true;
        }
        std::istringstream words(payload);
        std::string tag;
        std::uint64_t number = 0;
        // A line without a tag and number is skipped; it counts as damaged only when its seal
        // failed.
        if (!(words >> tag >> number)) {
            damaged_ += damaged ? 1 : 0;
            continue;
        }
        if (damaged) {
            // Nothing of it can be trusted; an answer it may have held is unknown now.
            ++damaged_;
            // A damaged answer line clears the answer only of a note already read above it.
            // Damaged intent, move or strike-out lines are skipped, so a note whose strike-out was
            // damaged stays open.
            if (const auto it = notes_.find(number); it != notes_.end() && (tag == "A" || tag == "F")) {
                it->second.serviceId.clear();
                it->second.answeredBySend = false;
            }
            continue;
        }
        // Undamaged numbers, struck-out ones included, raise next_, so numbers are never reused
        // while their records remain in the file.
        next_ = std::max(next_, number + 1);
        if (tag == "I") {
            UploadNote note;
            int kind = 0;
            std::string account, database, localId, fingerprint;
            // An intent missing one of its six fixed words, or with an unreadable hex word, is
            // dropped and its note never opens.
            if (!(words >> note.objectType >> kind >> account >> database >> localId >> fingerprint))
                continue;
            const auto a = Unhex(account), d = Unhex(database), l = Unhex(localId);
            if (!a || !d || !l)
                continue;
            note.number = number;
            // Any kind value other than 2 reads as Create.
            note.kind = kind == 2 ? UploadKind::Update : UploadKind::Create;
            note.account = *a;
            note.database = *d;
            note.localId = *l;
            note.fingerprint = fingerprint;
            if (!(words >> note.runId))
                note.runId = 0;  // a line of the release before
            // Where a time entry went; lines of the release before, and of other types, tell none.
            std::string projectId, date;
            // Project and date are optional trailing words. The count of earlier entries is read
            // only when both of them decode.
            if (words >> projectId >> date)
                if (const auto p = Unhex(projectId), when = Unhex(date); p && when) {
                    note.projectId = *p;
                    note.date = *when;
                    // Then the count of the equal entries that stood before the send and their
                    // ids; lines of the release before end here.
                    std::size_t count = 0;
                    if (words >> count) {
                        std::vector<std::wstring> before;
                        std::string word;
                        for (std::size_t i = 0; i < count && words >> word; ++i)
                            if (const auto id = Unhex(word))
                                before.push_back(*id);
                        // If fewer ids decode than the count names, before is left empty (no list
                        // at all), so no entry is judged to have stood before the send.
                        if (before.size() == count)
                            note.before = std::move(before);
                    }
                }
            // A repeated intent number replaces the earlier note in the map.
            notes_[number] = std::move(note);
        } else if (tag == "A" || tag == "F") {
            std::string id;
            const auto it = notes_.find(number);
            // Answers and moves for notes that are not open, such as ones already struck out, are
            // ignored.
            if (words >> id && it != notes_.end())
                if (const auto serviceId = Unhex(id)) {
                    it->second.serviceId = *serviceId;
                    // The lines of the release before do not tell a send's answer from a find.
                    it->second.answeredBySend = sealed && tag == "A" && !serviceId->empty();
                }
        } else if (tag == "M") {
            std::string id;
            const auto it = notes_.find(number);
            if (words >> id && it != notes_.end())
                if (const auto localId = Unhex(id))
                    it->second.localId = *localId;
        } else if (tag == "S") {
            // Erasing an unknown number does nothing.
            notes_.erase(number);
        }
    }
    // With nothing open the file is emptied on disk, and empty_ makes the next Append begin with
    // the heading.
    if (notes_.empty()) {
        if (!content.empty() && (::ftruncate(fd_, 0) != 0 || ::fdatasync(fd_) != 0))
            Fail(platform::Utf8ToWide(std::strerror(errno)));
        empty_ = true;
    } else if (!sealed || damaged_ > 0 || records > kSettledRecordsKept + 2 * notes_.size()) {
        // In the current form, without what was passed over; and without the settled records
        // that a note left open for good would otherwise keep in the file for ever.
        Rewrite();
    } else {
        // The file is kept as it is and appends go on after its last whole line.
        empty_ = false;
    }
}

namespace {

// Word order is fixed: tag, number, type, kind, account, database, local id, fingerprint, run.
// Load reads them back in this order.
std::string IntentPayload(const UploadNote& note) {
    std::ostringstream line;
    line << "I " << note.number << ' ' << note.objectType << ' ' << static_cast<int>(note.kind) << ' '
         << Hex(note.account) << ' ' << Hex(note.database) << ' ' << Hex(note.localId) << ' ' << note.fingerprint << ' ' << note.runId;
    // The where-words are written whenever a list of earlier entries is present, even when both
    // are empty as "-", because Load reads the count only after them.
    if (!note.projectId.empty() || !note.date.empty() || note.before)
        line << ' ' << Hex(note.projectId) << ' ' << Hex(note.date);
    if (note.before) {
        line << ' ' << note.before->size();
        for (const std::wstring& id : *note.before)
            line << ' ' << Hex(id);
    }
    return line.str();
}

std::string AnswerPayload(std::uint64_t number, const std::wstring& serviceId, bool bySend) {
    // "A" marks the send's own answer and "F" a look-up's find. Load turns only a non-empty "A"
    // back into answeredBySend.
    return std::string(bySend ? "A " : "F ") + std::to_string(number) + " " + Hex(serviceId);
}

}  // namespace

// Writes the open notes to a new file and puts it in the old one's place.
void WriteBackJournal::Rewrite() {
    // Each open note gives its intent and, when answered, one answer record; moves are folded in
    // because the intent carries the current local id.
    std::string text = std::string(kHeading) + "\n";
    for (const auto& [number, note] : notes_) {
        text += Sealed(IntentPayload(note));
        if (!note.serviceId.empty())
            text += Sealed(AnswerPayload(number, note.serviceId, note.answeredBySend));
    }
    std::filesystem::path fresh = file_;
    // The new file is written beside the old one and then renamed over it, so the journal on disk
    // is either the old file or the new one.
    fresh += ".new";
    int fd = -1;
    try {
        std::error_code ignored;
        // A leftover ".new" from an interrupted rewrite is removed first; failure to remove it is
        // ignored because the truncating open follows.
        std::filesystem::remove(fresh, ignored);
        fd = platform::OpenPrivateFile(fresh, O_RDWR | O_CREAT | O_TRUNC | O_APPEND);
    } catch (const std::wstring& reason) {
        Fail(reason);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            Fail(platform::Utf8ToWide(std::strerror(error)));
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is synced before the rename, so the renamed file is never shorter than what was
    // written.
    if (::fdatasync(fd) != 0 || ::rename(fresh.c_str(), file_.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(platform::Utf8ToWide(std::strerror(error)));
    }
    // Syncing the folder makes the rename itself durable. If the folder cannot be opened this step
    // is skipped without failing.
    if (const int folder = ::open(file_.has_parent_path() ? file_.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    ::close(fd_);
    // From here on appends go to the new file, which is already O_APPEND.
    fd_ = fd;
    empty_ = false;
}

void WriteBackJournal::Append(const std::string& payload, bool sync) {
    // A record and the heading it may need go out in one buffer, written in a loop until every
    // byte is out.
    const std::string record = (empty_ ? std::string(kHeading) + "\n" : std::string()) + Sealed(payload);
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(platform::Utf8ToWide(std::strerror(n < 0 ? errno : EIO)));
        done += static_cast<std::size_t>(n);
    }
    empty_ = false;
    // Without sync the record is left to the system's own flushing; see the class notes on which
    // records need it.
    if (sync && ::fdatasync(fd_) != 0)
        Fail(platform::Utf8ToWide(std::strerror(errno)));
    // Only a fully successful write clears the broken state left by an earlier Fail.
    broken_ = false;
}

std::uint64_t WriteBackJournal::Note(int objectType, UploadKind kind, const std::wstring& account,
                                     const std::wstring& database, const std::wstring& localId,
                                     const std::string& fingerprint, long runId, const std::wstring& projectId,
                                     const std::wstring& date, std::optional<std::vector<std::wstring>> before) {
    // An empty fingerprint is stored as "-" so the intent line keeps one word in that position and
    // the run id is not read in its place.
    UploadNote note{next_, objectType, kind, Lower(account), database, localId, fingerprint.empty() ? "-" : fingerprint,
                    {}, runId, false, projectId, date, std::move(before)};
    // The intent is synced to disk before the map or next_ change, so a throw leaves both as they
    // were.
    Append(IntentPayload(note), true);
    ++next_;
    notes_[note.number] = std::move(note);
    return next_ - 1;
}

void WriteBackJournal::Answer(std::uint64_t number, const std::wstring& serviceId, bool bySend) {
    // The answer record is appended even for a number that is not open; only an open note's fields
    // are updated.
    Append(AnswerPayload(number, serviceId, bySend), false);
    if (const auto it = notes_.find(number); it != notes_.end()) {
        it->second.serviceId = serviceId;
        // An empty id clears the answer, and the note then counts as unanswered and
        // unsent-by-answer.
        it->second.answeredBySend = bySend && !serviceId.empty();
    }
}

void WriteBackJournal::NoteAnswer(std::uint64_t number, const std::wstring& serviceId) { Answer(number, serviceId, true); }

void WriteBackJournal::NoteFound(std::uint64_t number, const std::wstring& serviceId) { Answer(number, serviceId, false); }

void WriteBackJournal::MoveNote(std::uint64_t number, const std::wstring& localId) {
    const auto it = notes_.find(number);
    if (it == notes_.end())
        return;
    // Synced at once, so after a crash the note carries either the old local id or the new one.
    Append("M " + std::to_string(number) + " " + Hex(localId), true);
    it->second.localId = localId;
}

void WriteBackJournal::StrikeOut(std::uint64_t number, bool sync) {
    // Striking out an unknown number writes nothing and does not call the hook.
    if (!notes_.contains(number))
        return;
    // For the last open note the file is truncated instead of gaining an "S" record; that also
    // drops every settled record behind it.
    if (notes_.size() == 1) {
        // Nothing open: the file starts afresh.
        if (::ftruncate(fd_, 0) != 0 || (sync && ::fdatasync(fd_) != 0))
            Fail(platform::Utf8ToWide(std::strerror(errno)));
        empty_ = true;
    } else {
        Append("S " + std::to_string(number), sync);
    }
    notes_.erase(number);
    // The hook runs only after the note has left the map, so Open and Find no longer report it.
    if (onStrikeOut_)
        onStrikeOut_(number);
}

std::optional<UploadNote> WriteBackJournal::Find(int objectType, const std::wstring& account,
                                                 const std::wstring& database, const std::wstring& localId) const {
    // notes_ is ordered by number, so the oldest matching note is returned.
    for (const auto& [number, note] : notes_)
        if (SameRow(note, objectType, account, database) && note.localId == localId)
            return note;
    return std::nullopt;
}

std::optional<UploadNote> WriteBackJournal::FindAnswered(int objectType, const std::wstring& account,
                                                         const std::wstring& database,
                                                         const std::wstring& serviceId) const {
    // Unanswered notes have empty ids; returning nothing here keeps them from matching an empty
    // id.
    if (serviceId.empty())
        return std::nullopt;
    for (const auto& [number, note] : notes_)
        if (SameRow(note, objectType, account, database) && note.serviceId == serviceId)
            return note;
    return std::nullopt;
}

std::vector<UploadNote> WriteBackJournal::Open(const std::wstring& account, const std::wstring& database) const {
    std::vector<UploadNote> open;
    for (const auto& [number, note] : notes_)
        if (note.account == Lower(account) && note.database == database)
            open.push_back(note);
    return open;
}

std::string Fingerprint(const std::vector<std::wstring>& fields) {
    // FNV-1a over the UTF-8 of each field and a separator that UTF-8 never holds.
    std::uint64_t hash = 14695981039346656037ull;
    // Hashes each field's UTF-8 bytes with 64-bit FNV-1a.
    const auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const std::wstring& field : fields) {
        for (unsigned char c : platform::WideToUtf8(field))
            mix(c);
        // A 0xff byte after each field keeps the boundaries: ["ab","c"] and ["a","bc"] hash
        // different byte streams.
        mix(0xff);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // The hash is written as 16 hex digits, most significant first, filled from the right one
    // nibble at a time.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<std::size_t>(i)] = digits[hash & 15];
    return out;
}

}  // namespace syncrun
