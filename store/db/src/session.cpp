#include "store/db/session.h"

#include "base_script.h"
#include "handover.h"
#include "store/db/object.h"

#include "platform/oledate.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <system_error>
#include <vector>

namespace {

std::atomic<DatabaseSession*> g_current{nullptr};

// The OutsideBatch objects living on the thread.
thread_local int t_outsideBatch = 0;

// The one database object of the process and, while attached through the session, its address.
ibase::ibDatabase& TheDatabase() {
    static ibase::ibDatabase database;
    return database;
}
ibase::ibDatabase* g_attached = nullptr;
std::atomic<unsigned long> g_attachmentNumber{0};

const char* kUser = "SYSDBA";

// The per-user runtime folder when it is usable, else the cache folder: the base of the
// engine's lock files and of the hand-over files.
std::filesystem::path RuntimeBaseFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, ec))
        return runtime;
    return platform::UserBaseFolder("XDG_CACHE_HOME", ".cache");
}

std::function<void(const std::wstring&)>& NoticeSink() {
    static std::function<void(const std::wstring&)> sink;
    return sink;
}

std::wstring PathText(const std::filesystem::path& path) { return platform::Utf8ToWide(path.string()); }

// The statements of a script: "--" comments dropped, split at ";".
std::vector<std::string> SplitScript(const std::string& script) {
    std::string clean;
    bool inQuote = false;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\'')
            inQuote = !inQuote;
        if (!inQuote && c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            while (i < script.size() && script[i] != '\n')
                ++i;
            clean.push_back('\n');
            continue;
        }
        clean.push_back(c);
    }
    std::vector<std::string> statements;
    std::string current;
    inQuote = false;
    for (char c : clean) {
        if (c == '\'')
            inQuote = !inQuote;
        if (c == ';' && !inQuote) {
            if (current.find_first_not_of(" \t\r\n") != std::string::npos)
                statements.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos)
        statements.push_back(current);
    return statements;
}

// The engine opens the database file (and its lock files) without close-on-exec: a process
// started while the database is attached would inherit them, and with them the engine's lock on
// the file, which would keep every other process out until that child ends.
void KeepEngineFilesFromChildren(const std::string& databasePath) {
    std::error_code ec;
    const std::filesystem::path database = std::filesystem::weakly_canonical(databasePath, ec);
    const char* lockFolder = std::getenv("FIREBIRD_LOCK");
    const std::string lockPrefix = lockFolder && *lockFolder
        ? std::filesystem::weakly_canonical(lockFolder, ec).string() + "/" : std::string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
        if (linkError)
            continue;
        const std::string text = target.string();
        const bool engineFile = target == database || (!lockPrefix.empty() && text.rfind(lockPrefix, 0) == 0);
        if (!engineFile)
            continue;
        const int fd = std::atoi(entry.path().filename().c_str());
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Files and folders "<prefix><pid>" or "<prefix><pid>-<anything>" of the user that a process
// which has ended left behind: a database it was making, the copy its version check read.
void RemoveAbandonedFiles(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string digits = name.substr(prefix.size());
        digits.resize(std::min(digits.size(), digits.find('-')));
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0 || status.st_uid != ::geteuid())
            continue;  // another user's, in a shared folder
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code removeError;
            std::filesystem::remove_all(entry.path(), removeError);
        }
    }
}

// Copies the template into `to`, a new file private to the user, and writes it to the disk.
bool CopyTemplateFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    if (!std::filesystem::copy_file(from, to, ec))
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    const bool kept = out >= 0 && ::fchmod(out, 0600) == 0 && ::fsync(out) == 0;
    if (out >= 0 && ::close(out) != 0)
        return false;
    return kept;
}

// Whether the attached copy of a template holds exactly one setting, its version, of that text.
bool HoldsOnlyVersion(ibase::ibDatabase& database, const std::wstring& version) {
    ibase::ibReader reader(&database);
    reader.Execute(L"SELECT SETT_FIELD, SETT_VALUE FROM SETTINGS");
    int rows = 0;
    bool matches = false;
    while (reader.Fetch()) {
        const ibase::ibData data(&reader);
        matches = ++rows == 1 && data.GetString(0) == L"version" && data.GetString(1) == version;
    }
    reader.Close();
    return rows == 1 && matches;
}

// The file under the temporary name as a copy of the template, attached with forced writes on;
// false, with nothing left under the temporary name, when the template cannot be used.
bool CopyTemplate(const DatabaseTemplate& from, const std::filesystem::path& building, ibase::ibDatabase& database,
                  const std::string& user, const std::string& password) {
    std::error_code ec;
    if (from.file.empty() || from.version.empty())
        return false;
    if (CopyTemplateFile(from.file, building)) {
        try {
            database.Attach(building.string(), user, password, ibase::ibDatabase::ForcedWrites::On);
            KeepEngineFilesFromChildren(building.string());
            if (HoldsOnlyVersion(database, from.version))
                return true;
        } catch (const ibase::ibException&) {
        }
        try {
            database.Detach();
        } catch (...) {
        }
    }
    std::filesystem::remove(building, ec);
    return false;
}

// Any function of this file: its address tells the binary that holds the store.
void StoreAnchor() {}

}  // namespace

struct DatabaseSession::OpenTransaction {
    std::unique_ptr<TransactionGuard> guard;
};

// ---- environment and helpers ------------------------------------------------------------------

void PrepareFirebirdEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* set = std::getenv("FIREBIRD_LOCK");
        if (set && *set)
            return;
        // The engine's lock files: private, never the engine's shared default in /tmp.
        const std::filesystem::path base = RuntimeBaseFolder() / "LedgerWeave";
        platform::MakePrivateFolder(base);
        const std::filesystem::path folder = base / "firebird";
        platform::MakePrivateFolder(folder);
        setenv("FIREBIRD_LOCK", folder.c_str(), 0);
    });
}

void ThrowAsWide(const ibase::ibException& error) { throw platform::Utf8ToWide(error.GetMessage()); }

const std::wstring& GetUnexpectedErrorText() {
    static const std::wstring text = L"Unexpected error. We are sorry for the inconvenience.";
    return text;
}

std::wstring EscapeSqlText(const std::wstring& text) {
    if (text.find(L'\'') == std::wstring::npos)
        return text;
    std::wstring out;
    out.reserve(text.size() + 4);
    for (wchar_t c : text) {
        out.push_back(c);
        if (c == L'\'')
            out.push_back(L'\'');
    }
    return out;
}

long NonNegativeId(long id) { return id >= 0 ? id : 0; }

bool TryOleDateToTm(double oleDate, struct tm& out) { return platform::TmFromOleDate(oleDate, out); }

struct tm OleDateToTm(double oleDate) {
    struct tm out {};
    TryOleDateToTm(oleDate, out);
    return out;
}

double TmToOleDate(const struct tm& time) {
    const platform::CalendarTime t{time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                                   time.tm_hour, time.tm_min, time.tm_sec};
    return platform::OleDateFromCalendar(t);
}

std::wstring SqlTimestampFromTm(const struct tm& time) {
    wchar_t buffer[96];
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"CAST ('%4d-%02d-%02d %02d:%02d:%02d' AS TIMESTAMP)",
                  time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return buffer;
}

std::wstring SqlTimestampFromOleDate(double oleDate) {
    struct tm time {};
    return TryOleDateToTm(oleDate, time) ? SqlTimestampFromTm(time) : std::wstring();
}

struct tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    struct tm out {};
    out.tm_year = local.tm_year;
    out.tm_mon = local.tm_mon;
    out.tm_mday = local.tm_mday;
    out.tm_hour = local.tm_hour;
    out.tm_min = local.tm_min;
    out.tm_sec = local.tm_sec;
    return out;
}

std::wstring SqlTimestampNow() { return SqlTimestampFromTm(LocalTimeNow()); }

// ---- DatabaseSession --------------------------------------------------------------------------

DatabaseSession::DatabaseSession() : settings_(std::make_shared<MemoryDatabaseSettings>()) {
    // Made now, the database object outlives every session kept in a static: a session's
    // destructor still detaches through it.
    TheDatabase();
}

DatabaseSession::~DatabaseSession() {
    try {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        while (!transactions_.empty()) {
            OpenTransaction* open = transactions_.front();
            transactions_.pop_front();
            const bool held = open != batch_;  // a batch's transaction holds no lock
            delete open;  // rolls back
            ObjectIdRegistry::RollbackJournal();
            if (held)
                mutex_.unlock();
        }
        batch_ = nullptr;
    } catch (...) {
    }
    ReleaseDatabase();
    DatabaseSession* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

DatabaseSession* DatabaseSession::GetCurrent() { return g_current.load(); }

DatabaseSession& DatabaseSession::GetInstalled() {
    DatabaseSession* session = GetCurrent();
    if (!session)
        throw std::wstring(L"No database session is installed.");
    return *session;
}
void DatabaseSession::SetCurrent(DatabaseSession* session) { g_current.store(session); }

void DatabaseSession::SetName(const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    name_ = name;
}

std::wstring DatabaseSession::GetName() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return name_;
}

std::string& DatabaseSession::GetDatabasePathOverride() {
    static std::string path;
    return path;
}

void DatabaseSession::SetSettings(std::shared_ptr<DatabaseSettings> settings) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    settings_ = settings ? std::move(settings) : std::make_shared<MemoryDatabaseSettings>();
}

DatabaseSettings& DatabaseSession::GetSettings() const { return *settings_; }

void DatabaseSession::SetFileChooser(std::shared_ptr<DatabaseFileChooser> chooser) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    chooser_ = std::move(chooser);
}

void DatabaseSession::SetHandOverFolder(const std::filesystem::path& folder) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handOverFolder_ = folder;
}

std::filesystem::path DatabaseSession::GetHandOverFolder() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!handOverFolder_.empty())
        return handOverFolder_;
    return RuntimeBaseFolder() / "LedgerWeave";
}

void DatabaseSession::SetHandOverTimeout(int milliseconds) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handOverTimeout_ = milliseconds;
}

int DatabaseSession::GetHandOverTimeout() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return handOverTimeout_;
}

std::filesystem::path DatabaseSession::DefaultDatabasePath() {
    return platform::UserBaseFolder("XDG_DATA_HOME", ".local/share") / "LedgerWeave" / "LedgerWeave.fdb";
}

std::wstring DatabaseSession::ReadDatabaseFileSetting() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string& override = GetDatabasePathOverride();
    if (!override.empty())
        return platform::Utf8ToWide(override);
    if (std::optional<std::wstring> value = settings_->GetDatabaseFile())
        return *value;
    const std::filesystem::path defaultPath = DefaultDatabasePath();
    // The default place is the store's own: private, and refused when another user owns it.
    std::error_code ec;
    if (std::filesystem::exists(defaultPath, ec)) {
        platform::MakePrivateFolder(defaultPath.parent_path());
        return PathText(defaultPath);
    }
    if (chooser_) {
        std::optional<std::wstring> chosen = chooser_->ChooseDatabaseFile();
        if (!chosen)
            return std::wstring();
        settings_->SetDatabaseFile(*chosen);
        return *chosen;
    }
    platform::MakePrivateFolder(defaultPath.parent_path());
    MakeNewDatabase(defaultPath);
    return PathText(defaultPath);
}

void DatabaseSession::CreateDatabaseFile(const std::filesystem::path& path, const std::wstring& password,
                                         const std::function<void(ibase::ibDatabase&)>& complete,
                                         const DatabaseTemplate* from) {
    PrepareFirebirdEnvironment();
    const std::wstring shown = PathText(path);
    std::error_code ec;
    // A folder made here is private; one the user chose keeps its modes.
    if (!std::filesystem::exists(path.parent_path(), ec))
        platform::MakePrivateFolder(path.parent_path());
    // The new file is built under another name and appears under its own only when complete.
    const std::string buildingPrefix = path.filename().string() + ".new-";
    const std::filesystem::path building = path.parent_path() / (buildingPrefix + std::to_string(::getpid()));
    RemoveAbandonedFiles(path.parent_path(), buildingPrefix);
    std::filesystem::remove(building, ec);
    ibase::ibDatabase database;
    const std::string user = kUser;
    const std::string narrowPassword = platform::WideToUtf8(password);
    auto giveUp = [&] {
        try {
            database.Detach();
        } catch (...) {
        }
        std::filesystem::remove(building, ec);
    };
    try {
        if (from && CopyTemplate(*from, building, database, user, narrowPassword)) {
            // The copy is on the disk, and attached with forced writes on it writes them through.
            database.Detach();
        } else {
            // Nobody else knows the file yet: its pages need not reach the disk one by one. Should
            // the process end on the way, what is left is only the file under the temporary name.
            database.Create(building.string(), user, narrowPassword, ibase::ibDatabase::ForcedWrites::Off);
            KeepEngineFilesFromChildren(building.string());
            for (const std::string& statement : SplitScript(BaseDatabaseScript())) {
                ibase::ibTransaction transaction;
                database.SetCurrentTransaction(&transaction);
                TransactionGuard guard(&transaction, false);
                {
                    ibase::ibReader reader(&database);
                    reader.Execute(platform::Utf8ToWide(statement));
                }
                guard.Commit();
                database.SetCurrentTransaction(nullptr);
            }
            if (complete)
                complete(database);
            database.Detach();
            // Every database in use writes its pages through: switched on (and written to the
            // disk) before the file appears under its own name.
            database.Attach(building.string(), user, narrowPassword, ibase::ibDatabase::ForcedWrites::On);
            database.Detach();
        }
        // Only its user may read the logins kept in it.
        if (::chmod(building.c_str(), 0600) != 0)
            throw ibase::ibException(std::generic_category().message(errno));
    } catch (const ibase::ibException& e) {
        giveUp();
        throw L"Cannot create the database file \"" + shown + L"\":\n" + platform::Utf8ToWide(e.GetMessage());
    } catch (...) {
        giveUp();
        throw;
    }
    if (::link(building.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        const int error = errno;
        std::filesystem::remove(building, ec);
        throw L"Cannot create the database file \"" + shown + L"\": " +
            platform::Utf8ToWide(std::generic_category().message(error));
    }
    std::filesystem::remove(building, ec);
}

std::filesystem::path DatabaseSession::TemplateFile() {
    // The object file the loader took this code from: a shared library by the path it was loaded
    // under, or the program itself.
    Dl_info info{};
    struct link_map* object = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&StoreAnchor), &info, reinterpret_cast<void**>(&object),
                  RTLD_DL_LINKMAP) == 0 || object == nullptr)
        return {};
    std::error_code ec;
    std::filesystem::path binary;
    if (object->l_name == nullptr || object->l_name[0] == '\0')
        binary = std::filesystem::read_symlink("/proc/self/exe", ec);
    else
        binary = object->l_name;
    if (ec || !binary.is_absolute())
        return {};
    return binary.parent_path() / "stowkeeper-new.fdb";
}

void DatabaseSession::MakeNewDatabase(const std::filesystem::path& path) { MakeDatabase(path, true); }

void DatabaseSession::BuildNewDatabase(const std::filesystem::path& path) { MakeDatabase(path, false); }

void DatabaseSession::MakeDatabase(const std::filesystem::path& path, bool useTemplate) {
    std::function<void(ibase::ibDatabase&)> complete;
    if (GetCurrent() == this) {
        complete = [this](ibase::ibDatabase& made) {
            // The statements of the session run on the new file until it is complete.
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            g_attached = &made;
            ++g_attachmentNumber;
            try {
                CompleteNewDatabase();
            } catch (...) {
                g_attached = nullptr;
                throw;
            }
            g_attached = nullptr;
        };
    }
    // Only a database the session completes is at the version a template is made at.
    DatabaseTemplate from;
    if (complete && useTemplate)
        from = {TemplateFile(), NewDatabaseVersion()};
    CreateDatabaseFile(path, settings_->GetDatabasePassword(), complete, &from);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    madeFile_ = path;
}

ibase::ibDatabase* DatabaseSession::GetDatabase() {
    DatabaseSession& session = GetInstalled();
    std::lock_guard<std::recursive_mutex> lock(session.mutex_);
    if (g_attached)
        return g_attached;
    return session.Attach();
}

unsigned long DatabaseSession::AttachmentNumber() { return g_attachmentNumber.load(); }

bool DatabaseSession::IsAttached() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return g_attached != nullptr;
}

void DatabaseSession::SetNoticeSink(std::function<void(const std::wstring&)> sink) { NoticeSink() = std::move(sink); }

void DatabaseSession::Notice(const std::wstring& line) {
    if (NoticeSink()) {
        try {
            NoticeSink()(line);
        } catch (...) {
        }
        return;
    }
    std::fprintf(stderr, "%s\n", platform::WideToUtf8(line).c_str());
}

void DatabaseSession::KeepDatabaseFilePrivate(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;  // the engine reports the missing file
    if (platform::KeepFilePrivate(path))
        Notice(L"The database file \"" + platform::Utf8ToWide(path) +
               L"\" was open to other users; it is now readable by its owner only.");
}

ibase::ibDatabase* DatabaseSession::Attach() {
    PrepareFirebirdEnvironment();
    const std::wstring path = ReadDatabaseFileSetting();
    if (path.empty())
        throw std::wstring(L"Missing Database file");
    const std::string narrow = platform::WideToUtf8(path);
    if (narrow.size() > ibase::ibDatabase::kMaxPathBytes)
        throw L"The path of the database file is too long: \"" + path + L"\"";
    KeepDatabaseFilePrivate(narrow);
    const bool handOver = !name_.empty();
    if (handOver && !AcquireDatabase(handOverTimeout_))
        throw std::wstring(L"The database is currently in use, try later.");
    // After a hand-over the engine of the process that gave the file up may hold it open for a
    // moment longer: with the right to attach, an attach refused for that reason is tried again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(handOverTimeout_, 2000));
    try {
        for (;;) {
            try {
                TheDatabase().Attach(narrow, kUser, platform::WideToUtf8(settings_->GetDatabasePassword()));
                break;
            } catch (const ibase::ibException&) {
                if (!handOver || !TheDatabase().HasErrorCode(isc_already_opened) ||
                    std::chrono::steady_clock::now() >= deadline)
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (const ibase::ibException& e) {
        if (handOver) {
            // Give the right back: neither this process nor another may wait for it in vain.
            StopWatcher();
            handOver_->Release();
        }
        throw ibase::ibException("Cannot open the database file \"" + narrow + "\":\n" + e.GetMessage());
    }
    KeepEngineFilesFromChildren(narrow);
    g_attached = &TheDatabase();
    ++g_attachmentNumber;
    return g_attached;
}

namespace {

std::wstring ErrorText(int error) { return platform::Utf8ToWide(std::generic_category().message(error)); }

// A folder of its own under the system's temporary folder, private to the user, removed with
// what it holds. Its name carries the process id, so that the folder of a process that ended
// before it could remove it is known as abandoned.
class PrivateScratchFolder {
public:
    static constexpr const char* kPrefix = "hourglint-check-";

    // The folders that processes which have ended left in the temporary folder.
    static void RemoveAbandoned() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (!ec)
            RemoveAbandonedFiles(base, kPrefix);
    }

    PrivateScratchFolder() : base_(std::filesystem::temp_directory_path()) {
        std::string pattern = (base_ / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw L"Cannot make a temporary folder: " + ErrorText(errno);
        path_ = pattern;
    }
    ~PrivateScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateScratchFolder(const PrivateScratchFolder&) = delete;
    PrivateScratchFolder& operator=(const PrivateScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The system's temporary folder that holds it.
    const std::filesystem::path& Base() const { return base_; }

private:
    std::filesystem::path base_;
    std::filesystem::path path_;
};

// A file descriptor closed at the end of its scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Closes it now: 0, or the error of the close.
    int Close() {
        const int result = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Copies the database file into the scratch folder, private to the user. A file that cannot be
// read is the database's fault; a copy that cannot be written is the temporary folder's.
void CopyForCheck(const std::string& from, const PrivateScratchFolder& folder, const std::filesystem::path& to) {
    const std::wstring shown = platform::Utf8ToWide(from);
    const auto unreadable = [&](int error) { return L"Cannot read the database file \"" + shown + L"\": " + ErrorText(error); };
    const auto unwritable = [&](int error) {
        const std::wstring place = PathText(folder.Base());
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            return L"The temporary folder \"" + place + L"\" is full: the copy of the database file \"" + shown +
                   L"\" that the version check reads does not fit in it (" + ErrorText(error) + L").";
        return L"Cannot copy the database file \"" + shown + L"\" into the temporary folder \"" + place + L"\": " +
               ErrorText(error);
    };
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        throw unreadable(errno);
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        throw unwritable(errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw unreadable(errno);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.Get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                throw unwritable(errno);
            done += put;
        }
    }
    if (const int error = out.Close())
        throw unwritable(error);
}

// The engine's text about the copy, told of the file it was made from.
std::string NameTheOriginal(std::string text, const std::string& copy, const std::string& original) {
    for (std::size_t at = text.find(copy); at != std::string::npos; at = text.find(copy, at + original.size()))
        text.replace(at, copy.size(), original);
    return text;
}

}  // namespace

bool DatabaseSession::ReadDatabaseCopy(const std::function<void(ibase::ibDatabase&)>& read) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PrivateScratchFolder::RemoveAbandoned();  // whether or not a copy is read this time
    if (g_attached)
        return false;
    PrepareFirebirdEnvironment();
    const std::wstring path = ReadDatabaseFileSetting();
    if (path.empty())
        throw std::wstring(L"Missing Database file");
    const std::string narrow = platform::WideToUtf8(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(narrow, ec))
        return false;
    // A file this session has just made holds nothing the check could refuse.
    const bool justMade = !madeFile_.empty() && platform::PathFromText(path) == madeFile_;
    madeFile_.clear();
    if (justMade)
        return false;
    if (!name_.empty() && !AcquireDatabase(handOverTimeout_))
        throw std::wstring(L"The database is currently in use, try later.");

    const PrivateScratchFolder folder;
    const std::filesystem::path copy = folder.Path() / std::filesystem::path(narrow).filename();
    CopyForCheck(narrow, folder, copy);
    ibase::ibDatabase database;
    try {
        database.Attach(copy.string(), kUser, platform::WideToUtf8(settings_->GetDatabasePassword()));
        read(database);  // the database object ends its reading transaction and detaches
    } catch (const ibase::ibException& e) {
        throw platform::Utf8ToWide("Cannot open the database file \"" + narrow + "\":\n" +
                                   NameTheOriginal(e.GetMessage(), copy.string(), narrow));
    }
    return true;
}

bool DatabaseSession::AcquireDatabase(int timeoutMilliseconds) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!handOver_)
        handOver_ = std::make_unique<HandOverLock>(GetHandOverFolder(), platform::WideToUtf8(name_));
    if (!handOver_->IsHeld() && !handOver_->Acquire(timeoutMilliseconds))
        return false;
    StartWatcher();
    return true;
}

void DatabaseSession::StartWatcher() {
    StopWatcher();
    stop_ = false;
    handOver_->ClearInterrupt();
    watcher_ = std::thread([this] { WatchHandOverRequests(); });
}

void DatabaseSession::StopWatcher() {
    stop_ = true;
    if (handOver_)
        handOver_->Interrupt();
    if (watcher_.joinable()) {
        if (watcher_.get_id() == std::this_thread::get_id())
            watcher_.detach();
        else
            watcher_.join();
    }
}

void DatabaseSession::WatchHandOverRequests() {
    using namespace std::chrono_literals;
    while (!stop_) {
        if (!handOver_->RequestPending()) {
            // Idle, the watcher sleeps until the request file changes.
            handOver_->WaitForRequest(-1ms);
            continue;
        }
        // Never cut into a statement or a transaction of another thread: they hold the lock. A
        // busy holder hands over itself at its next boundary; until then the watcher looks again
        // now and then, in case the busy thread ends its work without passing one.
        handOverAsked_ = true;
        {
            std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
            if (lock.owns_lock() && transactions_.empty() && !stop_ && GiveUpDatabase()) {
                handOverAsked_ = false;
                return;
            }
        }
        handOver_->WaitForRequest(25ms);
    }
}

bool DatabaseSession::GiveUpDatabase() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (g_attached) {
        try {
            g_attached->Detach();
        } catch (...) {
            return false;  // still attached: keep the right and try again later
        }
        g_attached = nullptr;
    }
    if (handOver_)
        handOver_->Release();
    return true;
}

void DatabaseSession::HandOverIfAsked() {
    if (!handOverAsked_.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (accessDepth_ > 0 || !transactions_.empty() || !g_attached || !handOver_ || !handOver_->IsHeld())
        return;
    handOverAsked_ = false;
    if (!handOver_->RequestPending())
        return;  // the asker gave up waiting
    StopWatcher();  // the watcher never blocks on the session lock
    if (!GiveUpDatabase()) {
        StartWatcher();
        return;
    }
    // The asker takes the right within its next poll; asking again before would race it.
    handOver_->WaitWhileRequested(std::chrono::milliseconds(1000));
}

void DatabaseSession::ReleaseDatabase() {
    try {
        StopWatcher();
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        GiveUpDatabase();
    } catch (...) {
    }
}

// ---- transactions -----------------------------------------------------------------------------

void DatabaseSession::BeginTransaction() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    HandOverIfAsked();
    ibase::ibDatabase* database = nullptr;
    try {
        database = GetDatabase();
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
    ibase::ibTransaction* previous = database->PeekCurrentTransaction();
    auto transaction = std::make_unique<ibase::ibTransaction>();
    database->SetCurrentTransaction(transaction.get());
    auto open = std::make_unique<OpenTransaction>();
    try {
        open->guard = std::make_unique<TransactionGuard>(transaction.get(), true);
    } catch (const ibase::ibException& e) {
        database->SetCurrentTransaction(previous && previous->IsActive() ? previous : nullptr);
        ThrowAsWide(e);
    }
    transaction.release();
    transactions_.push_front(open.release());
    ObjectIdRegistry::OpenJournal();
    lock.release();  // the session lock stays held until the transaction ends
}

void DatabaseSession::EndTransaction(bool commit) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (transactions_.empty())
        throw std::wstring(L"No transaction is open.");
    OpenTransaction* open = transactions_.front();
    std::string failure;
    if (commit) {
        try {
            open->guard->Commit();
        } catch (const ibase::ibException& e) {
            ThrowAsWide(e);  // stays open
        }
        ObjectIdRegistry::CommitJournal();
    } else {
        try {
            open->guard->Rollback();
            ObjectIdRegistry::RollbackJournal();
        } catch (const ibase::ibException& e) {
            failure = e.GetMessage();
            ObjectIdRegistry::DropJournal();
        }
    }
    transactions_.pop_front();
    delete open;
    if (g_attached)
        g_attached->SetCurrentTransaction(transactions_.empty() ? nullptr
                                                                : transactions_.front()->guard->Transaction());
    mutex_.unlock();  // the hold taken by BeginTransaction
    if (!failure.empty())
        throw platform::Utf8ToWide(failure);
}

void DatabaseSession::BeginBatch() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (batchOpen_)
        throw std::wstring(L"A save batch is open already.");
    // Its transaction begins with its first save.
    batchOpen_ = true;
    batchThread_ = std::this_thread::get_id();
    batch_ = nullptr;
    savepointDepth_ = 0;
    batchFailure_.clear();
}

void DatabaseSession::EndBatch(bool commit) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!batchOpen_)
        return;
    if (savepointDepth_ > 0)
        throw std::wstring(L"A save batch cannot end while one of its saves is under way.");
    batchOpen_ = false;
    std::wstring earlier;
    earlier.swap(batchFailure_);
    if (batch_ && !transactions_.empty() && transactions_.front() == batch_) {
        batch_ = nullptr;
        mutex_.lock();  // the hold that EndTransaction gives back
        try {
            EndTransaction(commit);
        } catch (const std::wstring&) {
            // A commit that fails drops the batch: its transaction does not stay open.
            if (commit && !transactions_.empty())
                EndTransactionQuietly();
            throw;
        }
    }
    batch_ = nullptr;
    if (commit && !earlier.empty())
        throw earlier;
}

bool DatabaseSession::IsBatchWork() const {
    return batchOpen_ && std::this_thread::get_id() == batchThread_ && (savepointDepth_ > 0 || t_outsideBatch == 0);
}

void DatabaseSession::SettleBatch() {
    if (!batch_ || IsBatchWork() || savepointDepth_ > 0 || transactions_.empty() || transactions_.front() != batch_)
        return;
    batch_ = nullptr;
    mutex_.lock();  // the hold that EndTransaction gives back
    try {
        EndTransaction(true);
    } catch (const std::wstring& failure) {
        // The batch's work so far is lost: its owner learns it when it ends the batch, and the
        // other caller goes on.
        if (batchFailure_.empty())
            batchFailure_ = failure;
        EndTransactionQuietly();
    }
}

void DatabaseSession::EndTransactionQuietly() {
    try {
        EndTransaction(false);
    } catch (...) {
    }
}

DatabaseSession::OutsideBatch::OutsideBatch() { ++t_outsideBatch; }
DatabaseSession::OutsideBatch::~OutsideBatch() { --t_outsideBatch; }

namespace {

std::wstring SavepointName(int savepoint) { return L"HG_SCOPE_" + std::to_wstring(savepoint); }

}  // namespace

int DatabaseSession::OpenScope() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (!IsBatchWork() || (!batch_ && !transactions_.empty())) {
        SettleBatch();
        lock.unlock();
        BeginTransaction();
        return 0;
    }
    if (!batch_) {
        BeginTransaction();
        batch_ = transactions_.front();
        // Between its saves the batch keeps nobody out: its transaction holds no lock.
        mutex_.unlock();
    }
    const int savepoint = savepointDepth_ + 1;
    ExecuteSql(L"SAVEPOINT " + SavepointName(savepoint) + L";");
    savepointDepth_ = savepoint;
    ObjectIdRegistry::OpenJournal();
    lock.release();  // the session lock stays held until the scope ends
    return savepoint;
}

void DatabaseSession::CloseScope(int savepoint, bool commit) {
    if (savepoint == 0) {
        EndTransaction(commit);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    savepointDepth_ = savepoint - 1;
    if (commit) {
        ExecuteSql(L"RELEASE SAVEPOINT " + SavepointName(savepoint) + L" ONLY;");  // stays open when it fails
        ObjectIdRegistry::CommitJournal();
        mutex_.unlock();  // the hold taken by OpenScope
        return;
    }
    try {
        ExecuteSql(L"ROLLBACK TO SAVEPOINT " + SavepointName(savepoint) + L";");
        ObjectIdRegistry::RollbackJournal();
    } catch (...) {
        ObjectIdRegistry::DropJournal();
        mutex_.unlock();
        throw;
    }
    mutex_.unlock();
}

void DatabaseSession::CommitTransaction() { EndTransaction(true); }
void DatabaseSession::RollbackTransaction() { EndTransaction(false); }

bool DatabaseSession::IsInTransaction() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return !transactions_.empty();
}

void DatabaseSession::ExecuteSql(const std::wstring& statement) { ExecuteSql(statement, ibase::ibParams()); }

void DatabaseSession::ExecuteSql(const std::wstring& statement, const ibase::ibParams& params) {
    DatabaseAccess access(*this);
    try {
        access->Execute(statement, params);
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}

// ---- DatabaseAccess ---------------------------------------------------------------------------

DatabaseAccess::DatabaseAccess() : DatabaseAccess(DatabaseSession::GetInstalled()) {}

DatabaseAccess::DatabaseAccess(DatabaseSession& session)
    : session_(session), lock_(session.Mutex()), database_(nullptr) {
    session.SettleBatch();
    session.HandOverIfAsked();
    try {
        database_ = g_attached ? g_attached : session.Attach();
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
    ++session.accessDepth_;
}

DatabaseAccess::~DatabaseAccess() { --session_.accessDepth_; }
