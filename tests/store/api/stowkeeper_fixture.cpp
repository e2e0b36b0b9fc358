/*
 * Sets up each library test. The process's per-user folders point into one temporary folder, a
 * fresh copy of the built library is loaded, and its prompt hook records each message box while
 * answering with answer_. NewDatabase and UseCurrentDatabase make a database file in the test's
 * folder and name it in the DatabaseFile setting; File then opens a second session of the test's
 * own on that file. TearDown lets go in reverse order: the test's session, then the hook, then the
 * library, then the folder.
 */
#include "stowkeeper_fixture.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <dlfcn.h>

#include "platform/text.h"
#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/schema_upgrade.h"

namespace stowkeeper_test {
namespace {

// The context is the pair set in SetUp. The reply is read at each call, so a test that changes
// answer_ changes the answers that follow.
int RecordPrompt(int kind, const wchar_t* caption, const wchar_t* text, void* context) {
    auto* test = static_cast<std::pair<std::vector<Prompt>*, int*>*>(context);
    test->first->push_back({kind, caption, text});
    return *test->second;
}

// A namespace-scope object, so the pointer given to the hook stays valid between calls; SetUp
// refills it for each test.
std::pair<std::vector<Prompt>*, int*> g_hookContext;

// The per-user settings and data folders of the whole test process (Qt reads the settings
// folder once per process).
void UseProcessFolders() {
    // Static, so the folders are made once per process, matching Qt's single read of the settings
    // folder.
    static const testsupport::TempDir folders("stowkeeper-user");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        const std::filesystem::path place = folders.path() / variable;
        std::filesystem::create_directories(place);
        setenv(variable, place.c_str(), 1);
    }
}

}  // namespace

std::filesystem::path LibraryPath() { return std::filesystem::path(HG_TEST_BIN_DIR) / "libstowkeeper.so"; }

StoreFile::StoreFile(const std::filesystem::path& path) {
    auto settings = std::make_shared<MemoryDatabaseSettings>();
    settings->SetDatabaseFile(platform::Utf8ToWide(path.string()));
    session_.SetSettings(settings);
    // Made current because TransactionScope and SetSettingText, below, are not given a session.
    DatabaseSession::SetCurrent(&session_);
}

StoreFile::~StoreFile() {
    session_.ReleaseDatabase();
    DatabaseSession::SetCurrent(nullptr);
}

long StoreFile::Number(const std::wstring& query) {
    DatabaseAccess access(session_);
    ibase::ibReader reader(access.Database());
    reader.Execute(query);
    // -1 when the query returns no row.
    const long value = reader.Fetch() ? ibase::ibData(&reader).GetLong(0) : -1;
    reader.Close();
    return value;
}

std::wstring StoreFile::Text(const std::wstring& query) {
    DatabaseAccess access(session_);
    ibase::ibReader reader(access.Database());
    reader.Execute(query);
    std::wstring value = reader.Fetch() ? ibase::ibData(&reader).GetString(0) : L"<no row>";
    reader.Close();
    return value;
}

std::vector<unsigned char> StoreFile::Bytes(const std::wstring& query) {
    DatabaseAccess access(session_);
    ibase::ibReader reader(access.Database());
    reader.Execute(query);
    std::vector<unsigned char> value;
    if (reader.Fetch())
        ibase::ibData(&reader).GetBlob(0, value);
    reader.Close();
    return value;
}

void StoreFile::Execute(const std::wstring& statement) {
    TransactionScope scope;
    session_.ExecuteSql(statement);
    scope.Commit();
}

void StoreFile::SetSetting(const std::wstring& name, const std::wstring& value) {
    TransactionScope scope;
    SetSettingText(name, value);
    scope.Commit();
}

void StowkeeperLibrary::SetUp() {
    UseProcessFolders();
    folder_ = std::make_unique<testsupport::TempDir>("stowkeeper");
    library_ = std::make_unique<platform::SharedLibrary>(LibraryPath());
#ifdef HG_KEEP_LIBRARY_LOADED
    // The leak checker cannot follow memory that an unloaded library kept for the life of the
    // process (the named-lock table of the platform layer); its unload is shown by a child process.
    dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
    g_hookContext = {&prompts_, &answer_};
    Entry<SetPromptHookFn>(kSetPromptHook)(&RecordPrompt, &g_hookContext);
}

void StowkeeperLibrary::TearDown() {
    // The test's session goes first, so it has let go of the database before the library shuts
    // down or unloads.
    file_.reset();
#ifdef HG_KEEP_LIBRARY_LOADED
    // A resident library is not unloaded: it gives the database up as its unload would, so the
    // next test's library attaches that test's file.
    if (library_)
        Entry<ShutdownFn>(kShutdown)();
#endif
    // The hook is cleared, so no later call reaches the context of a finished test.
    if (library_)
        Entry<SetPromptHookFn>(kSetPromptHook)(nullptr, nullptr);
    library_.reset();
    folder_.reset();
}

void StowkeeperLibrary::WriteSetting(const char* name, const std::wstring& value) {
    // sync writes the value out at once, so the setting is in place before the library's next
    // call.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                       QStringLiteral("LedgerWeave"));
    settings.setValue(QStringLiteral("Settings/") + QString::fromLatin1(name), QString::fromStdWString(value));
    settings.sync();
}

std::filesystem::path StowkeeperLibrary::NewDatabase(const std::string& name) {
    database_ = folder_->path() / (name + ".fdb");
    DatabaseSession::CreateDatabaseFile(database_, MemoryDatabaseSettings::DefaultPassword());
    WriteSetting("DatabaseFile", platform::Utf8ToWide(database_.string()));
    return database_;
}

void StowkeeperLibrary::UseCurrentDatabase(const std::string& name) {
    // Copied from the template of new databases, as the library makes its own.
    database_ = folder_->path() / (name + ".fdb");
    // The template is paired with the program's schema version text.
    const DatabaseTemplate from{DatabaseSession::TemplateFile(), kProgramSchemaVersionText};
    DatabaseSession::CreateDatabaseFile(database_, MemoryDatabaseSettings::DefaultPassword(), {}, &from);
    WriteSetting("DatabaseFile", platform::Utf8ToWide(database_.string()));
    // Answers yes to any prompt of the version check, then clears the recorded prompts and resets
    // the answer, so the test starts with no prompts and with answer 0.
    answer_ = 1;
    ASSERT_EQ(Entry<CheckDbVersionFn>(kCheckDbVersion_HG)(), 1);
    prompts_.clear();
    answer_ = 0;
}

StoreFile& StowkeeperLibrary::File() {
    // Opened lazily, on whatever database_ names at the first call.
    if (!file_)
        file_ = std::make_unique<StoreFile>(database_);
    return *file_;
}

// The test's session closes first, so the shutdown leaves no session on the file.
void StowkeeperLibrary::ReleaseDatabases() {
    file_.reset();
    Entry<ShutdownFn>(kShutdown)();
}

}  // namespace stowkeeper_test
