#include "sync/journal/write_back_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::wstring Failure(const std::filesystem::path& file, int error) {
    return L"The upload journal '" + platform::Utf8ToWide(file.string()) + L"' could not be written: " +
           platform::Utf8ToWide(std::strerror(error));
}

bool SameRow(const UploadNote& note, int objectType, const std::wstring& account, const std::wstring& database) {
    return note.objectType == objectType && note.account == Lower(account) && note.database == database;
}

}  // namespace

WriteBackJournal::WriteBackJournal(std::filesystem::path file) : file_(std::move(file)) {
    if (file_.has_parent_path())
        platform::MakePrivateFolder(file_.parent_path());
    fd_ = platform::OpenPrivateFile(file_, O_RDWR | O_CREAT | O_APPEND);
    Load();
}

WriteBackJournal::~WriteBackJournal() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::filesystem::path WriteBackJournal::DefaultPath() { return platform::UserDataFolder() / "upload-journal"; }

void WriteBackJournal::Load() {
    std::string content;
    char buffer[65536];
    ::lseek(fd_, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw L"The upload journal '" + platform::Utf8ToWide(file_.string()) + L"' could not be read: " +
                platform::Utf8ToWide(std::strerror(errno));
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream words(content.substr(start, end - start));
        std::string tag;
        std::uint64_t number = 0;
        if (!(words >> tag >> number))
            continue;
        next_ = std::max(next_, number + 1);
        if (tag == "I") {
            UploadNote note;
            int kind = 0;
            std::string account, database, localId, fingerprint;
            if (!(words >> note.objectType >> kind >> account >> database >> localId >> fingerprint))
                continue;
            const auto a = Unhex(account), d = Unhex(database), l = Unhex(localId);
            if (!a || !d || !l)
                continue;
            note.number = number;
            note.kind = kind == 2 ? UploadKind::Update : UploadKind::Create;
            note.account = *a;
            note.database = *d;
            note.localId = *l;
            note.fingerprint = fingerprint;
            notes_[number] = std::move(note);
        } else if (tag == "A") {
            std::string id;
            const auto it = notes_.find(number);
            if (words >> id && it != notes_.end())
                if (const auto serviceId = Unhex(id))
                    it->second.serviceId = *serviceId;
        } else if (tag == "S") {
            notes_.erase(number);
        }
    }
    // A tail cut short by a crash, or nothing left open: start the file afresh.
    if (notes_.empty() && !content.empty()) {
        if (::ftruncate(fd_, 0) != 0 || ::fdatasync(fd_) != 0)
            throw Failure(file_, errno);
    } else if (start != content.size()) {
        Append("", true);  // ends the cut line, so that the next record starts a line of its own
    }
}

void WriteBackJournal::Append(const std::string& line, bool sync) {
    const std::string record = line + "\n";
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Failure(file_, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (sync && ::fdatasync(fd_) != 0)
        throw Failure(file_, errno);
}

std::uint64_t WriteBackJournal::Note(int objectType, UploadKind kind, const std::wstring& account,
                                     const std::wstring& database, const std::wstring& localId,
                                     const std::string& fingerprint) {
    UploadNote note{next_, objectType, kind, Lower(account), database, localId, fingerprint.empty() ? "-" : fingerprint, {}};
    std::ostringstream line;
    line << "I " << note.number << ' ' << objectType << ' ' << static_cast<int>(kind) << ' ' << Hex(note.account) << ' '
         << Hex(database) << ' ' << Hex(localId) << ' ' << note.fingerprint;
    Append(line.str(), true);
    ++next_;
    notes_[note.number] = std::move(note);
    return next_ - 1;
}

void WriteBackJournal::NoteAnswer(std::uint64_t number, const std::wstring& serviceId) {
    Append("A " + std::to_string(number) + " " + Hex(serviceId), false);
    if (const auto it = notes_.find(number); it != notes_.end())
        it->second.serviceId = serviceId;
}

void WriteBackJournal::StrikeOut(std::uint64_t number) {
    if (!notes_.contains(number))
        return;
    notes_.erase(number);
    if (notes_.empty()) {
        // Nothing open: the file starts afresh.
        if (::ftruncate(fd_, 0) != 0)
            throw Failure(file_, errno);
        return;
    }
    Append("S " + std::to_string(number), false);
}

std::optional<UploadNote> WriteBackJournal::Find(int objectType, const std::wstring& account,
                                                 const std::wstring& database, const std::wstring& localId) const {
    for (const auto& [number, note] : notes_)
        if (SameRow(note, objectType, account, database) && note.localId == localId)
            return note;
    return std::nullopt;
}

std::optional<UploadNote> WriteBackJournal::FindAnswered(int objectType, const std::wstring& account,
                                                         const std::wstring& database,
                                                         const std::wstring& serviceId) const {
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
    const auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const std::wstring& field : fields) {
        for (unsigned char c : platform::WideToUtf8(field))
            mix(c);
        mix(0xff);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<std::size_t>(i)] = digits[hash & 15];
    return out;
}

}  // namespace syncrun
